/*
 * Finds the current user's home, application-menu and desktop folders. It tries environment
 * variables or xdg-user-dir first, then falls back to the user database or fixed paths under home;
 * answers built on home are empty when no home is known.
 */
#include "CUserFolders.h"

#include "CChildProcess.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace
{
std::string HomeFromEnvironment()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string();
}

std::string HomeOfAccount()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir && *entry->pw_dir ? std::string(entry->pw_dir) : std::string();
}
} // namespace

std::vector<std::string> CUserFolders::Homes()
{
    std::vector<std::string> homes;
    // $HOME comes first. Empty values are skipped and exact string duplicates dropped, so
    // "/home/a" from both sources gives one entry, while "/home/a/" and "/home/a" stay two.
    for (std::string home : {HomeFromEnvironment(), HomeOfAccount()})
        if (!home.empty() && std::find(homes.begin(), homes.end(), home) == homes.end())
            homes.push_back(home);
    return homes;
}

std::string CUserFolders::Home()
{
    std::string home = HomeFromEnvironment();
    return home.empty() ? HomeOfAccount() : home;
}

std::string CUserFolders::ApplicationsFolder()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/applications";
    std::string home = Home();
    return home.empty() ? home : home + "/.local/share/applications";
}

std::string CUserFolders::DesktopFolder()
{
    std::string output;
    if (CChildProcess::Run({"xdg-user-dir", "DESKTOP"}, &output) == 0)
    {
        // Keeps only the first output line; a relative or empty answer falls back to ~/Desktop.
        output = output.substr(0, output.find('\n'));
        if (!output.empty() && output.front() == '/')
            return output;
    }
    std::string home = Home();
    return home.empty() ? home : home + "/Desktop";
}
