// Loads libsweepkit.so and calls its entry point with the command-line text, the
// way the system's library-entry host does on the original platform.
#include "Sweepkit.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
const char* const kLibrary = "libsweepkit.so";

std::string OwnFolder()
{
    char path[PATH_MAX];
    // One byte is kept spare since readlink does not terminate the text; a failure leaves the
    // folder empty, which skips both local candidates.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string self(path, static_cast<size_t>(length));
    // Drops the executable name, e.g. /opt/x/bin/sweepkit-run gives /opt/x/bin.
    return self.substr(0, self.rfind('/'));
}

// Beside the host first, then where an installation puts libraries, then the
// loader's own search.
void* LoadLibrary()
{
    std::string folder = OwnFolder();
    for (std::string candidate : {folder + "/" + kLibrary, folder + "/../lib/" + kLibrary})
        if (!folder.empty())
            if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
                return handle;
    return ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
}

int Usage(FILE* out)
{
    std::fprintf(out, "Usage: sweepkit-run '\"INSTALL-FOLDER\" \"PRODUCT-NAME\" \"SETTINGS-KEY\"'\n"
                      "Calls the uninstall helper with the arguments as its command-line text.\n"
                      "SWEEPKIT_ANSWER=yes|no answers its question; SWEEPKIT_WAIT_MS shortens its\n"
                      "initial wait of 2000 ms.\n");
    // An explicit help request exits 0; a missing argument prints to stderr and exits 2.
    return out == stdout ? 0 : 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage(stderr);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    std::string commandLine = argv[1];
    // Separate arguments are joined with single spaces into one command-line text; quotes the
    // shell already stripped are not restored.
    for (int i = 2; i < argc; ++i)
        commandLine += std::string(" ") + argv[i];

    void* library = LoadLibrary();
    if (!library)
    {
        std::fprintf(stderr, "sweepkit-run: cannot load %s: %s\n", kLibrary, ::dlerror());
        return 1;
    }
    // The symbol is cast to the shared entry type from Sweepkit.h, so the call below matches the
    // exported signature.
    auto entry = reinterpret_cast<SweepkitEntry>(::dlsym(library, "Sweepkit"));
    if (!entry)
    {
        std::fprintf(stderr, "sweepkit-run: %s has no entry point Sweepkit\n", kLibrary);
        return 1;
    }
    // No owner window or instance is passed, and the result is always 0 here since the entry
    // reports nothing.
    entry(nullptr, nullptr, commandLine.c_str(), 1);
    return 0;
}
