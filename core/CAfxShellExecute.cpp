/*
 * Starts xdg-open on a file and maps the outcome to result codes numbered like the system "open"
 * verb's, where any value above 32 means success. StartOpener checks the file first, starts the
 * opener through the PATH, and collects the child's exit on a detached thread. Open raises a
 * program error for any code of 32 or less, using the text from ResultText.
 */
#include "core/CAfxShellExecute.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
// The result codes of the system's "open" verb that we can tell apart here.
int StartOpener(const std::string& file)
{
    // A missing file gives 2 when its folder passes FileExists or the name has no folder part, and
    // 3 otherwise; for example "docs/a.txt" with no "docs" gives 3.
    if (!FileExists(file))
        return FileExists(FolderOf(file)) || FolderOf(file).empty() ? 2 : 3;
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", file.c_str(), nullptr};
    // posix_spawnp searches the PATH for xdg-open and gives the child this process's environment;
    // a nonzero return is the spawn error itself, not errno.
    int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (error == ENOENT)
        return 31; // nothing is registered to open files
    if (error == EACCES)
        return 5;
    if (error == ENOMEM)
        return 8;
    // Any other spawn error maps to 0, whose text speaks of memory or resources.
    if (error != 0)
        return 0;
    // The opener may run as long as the program it starts; reap it aside.
    std::thread(
        [pid]
        {
            int status = 0;
            ::waitpid(pid, &status, 0);
        })
        .detach();
    // 33 is above 32, so Open takes it as success without waiting for the opener's exit status.
    return 33;
}
} // namespace

std::string CAfxShellExecute::ResultText(int result)
{
    // Codes without a case, including 33 and above, give an empty text.
    switch (result)
    {
    case 0:
        return "The operating system is out of memory or resources.";
    case 2:
        return "The specified file was not found.";
    case 3:
        return "The specified path was not found.";
    case 5:
        return "The operating system denied access to the specified file.";
    case 8:
        return "There was not enough memory to complete the operation.";
    case 11:
        return "The .exe file is invalid (non-Win32\xC2\xAE .exe or error in .exe image).";
    case 26:
        return "A sharing violation occurred.";
    case 27:
        return "The file name association is incomplete or invalid.";
    case 28:
        return "The DDE transaction could not be completed because the request timed out.";
    case 29:
        return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not be completed because other DDE transactions were being "
               "processed.";
    case 31:
        return "There is no application associated with the given file name extension. This error will also "
               "be "
               "returned if you attempt to print a file that is not printable.";
    case 32:
        return "The specified dynamic-link library was not found.";
    default:
        return "";
    }
}

void CAfxShellExecute::Open(const std::string& file) const
{
    int result = StartOpener(file);
    // StartOpener returns only 0, 2, 3, 5, 8, 31 or 33, so only the first six reach RaiseError.
    if (result <= 32)
        RaiseError(ResultText(result));
}
