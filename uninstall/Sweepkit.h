#pragma once

#if defined(SWEEPKIT_BUILDING)
#define SWEEPKIT_EXPORT __attribute__((visibility("default")))
#else
#define SWEEPKIT_EXPORT
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    // The uninstall entry point, called by a library-entry host such as sweepkit-run.
    // commandLine holds three double-quoted values: the install folder, the product
    // name and the settings key. After a Yes to "Do you want to uninstall <product>"
    // it removes the install folder, the settings key with everything below it, the
    // application menu entry and the desktop file. window is the owner's window id or
    // null; instance and show are accepted for the host's calling form and unused.
    // Waits SWEEPKIT_WAIT_MS milliseconds first (at most, and by default, 2000) so
    // that the uninstaller and the program have ended. Reports nothing, always returns.
    SWEEPKIT_EXPORT void Sweepkit(void* window, void* instance, const char* commandLine, int show);

    typedef void (*SweepkitEntry)(void* window, void* instance, const char* commandLine, int show);

#ifdef __cplusplus
}
#endif
