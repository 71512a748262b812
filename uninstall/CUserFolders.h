#pragma once
#include <string>
#include <vector>

// Where this platform keeps what the installer created for the current user.
class CUserFolders
{
public:
    // $HOME and the account's home folder from the user database; either may be
    // missing, duplicates are dropped.
    static std::vector<std::string> Homes();
    // $HOME, else the account's home folder; empty when there is none.
    static std::string Home();
    // The application menu: $XDG_DATA_HOME/applications, else
    // ~/.local/share/applications.
    static std::string ApplicationsFolder();
    // What "xdg-user-dir DESKTOP" names, else ~/Desktop.
    static std::string DesktopFolder();
};
