#include "Sweepkit.h"

#include "CCommandLineFields.h"
#include "CConfirmPrompt.h"
#include "CRegFileEditor.h"
#include "CTreeRemover.h"
#include "CUserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace
{
const long kWaitMs = 2000;

// Tests shorten the wait; it never grows beyond the usual two seconds.
long WaitMs()
{
    const char* text = std::getenv("SWEEPKIT_WAIT_MS");
    if (!text || !*text)
        return kWaitMs;
    char* end = nullptr;
    errno = 0;
    long ms = std::strtol(text, &end, 10);
    return (errno || *end || ms < 0 || ms > kWaitMs) ? kWaitMs : ms;
}

void Wait(long ms)
{
    timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

// The product name becomes a file and folder name; anything that could reach
// outside its folder disables those steps.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Every step stands alone: whatever goes wrong in one, the next still runs, and
// nothing may escape into the host that called us.
void RunStep(const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (...)
    {
    }
}

void RemoveEverything(const CCommandLineFields& fields)
{
    std::optional<std::pair<std::string, std::string>> key = CCommandLineFields::SplitKey(fields.settingsKey);
    RunStep([&] { CTreeRemover::RemoveTree(fields.installFolder); });
    RunStep(
        [&]
        {
            if (key)
                CRegFileEditor::DeleteKeyTreeInFile(CRegFileEditor::SettingsPath(),
                                                    key->first + "\\" + key->second);
        });
    if (!IsPlainName(fields.productName))
        return;
    RunStep(
        [&]
        {
            // The menu entry stands for the installed-programs entry: one file, no recursion.
            std::string menu = CUserFolders::ApplicationsFolder();
            if (!menu.empty())
                CTreeRemover::RemoveFile(menu + "/" + fields.productName + ".desktop");
        });
    RunStep(
        [&]
        {
            std::string menu = CUserFolders::ApplicationsFolder();
            if (!menu.empty())
                CTreeRemover::RemoveTree(menu + "/" + fields.productName);
        });
    RunStep(
        [&]
        {
            std::string desktop = CUserFolders::DesktopFolder();
            if (!desktop.empty())
                CTreeRemover::RemoveFile(desktop + "/" + fields.productName + ".desktop");
        });
}

void Uninstall(void* window, const char* commandLine)
{
    Wait(WaitMs());
    std::optional<CCommandLineFields> fields = CCommandLineFields::Parse(commandLine);
    if (!fields)
        return;
    // A broken command line must not wipe the user's files: refuse before asking.
    if (CTreeRemover::IsRefused(fields->installFolder, CUserFolders::Homes()))
        return;
    const std::string& product = fields->productName;
    if (!CConfirmPrompt::Ask(window, "Uninstall " + product, "Do you want to uninstall " + product))
        return;
    RemoveEverything(*fields);
}
} // namespace

extern "C" void Sweepkit(void* window, void* instance, const char* commandLine, int show)
{
    RunStep([&] { Uninstall(window, commandLine); });
}
