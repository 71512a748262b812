#pragma once
#include "CScopedEnv.h"
#include "support/CTempDir.h"

#include <memory>
#include <string>
#include <vector>

// A throw-away user account with an installed product: HOME, XDG config folder
// and settings folder inside a temporary folder, an install folder, settings of
// the product and of neighbours, menu entries and desktop files of the product
// and of another program. No display, so no dialog tool ever runs.
class CFakeInstall
{
public:
    static const char* const Product;
    static const char* const SettingsKey;
    // The settings file before the uninstall, and what must be left of it.
    static const char* const SettingsBefore;
    static const char* const SettingsAfter;

    explicit CFakeInstall(const std::string& answer = "yes");

    std::string Home() const { return m_root / "home"; }
    std::string InstallFolder() const { return m_root / "opt/Tarnwick"; }
    std::string SettingsFile() const { return m_root / "config/settings.reg"; }
    std::string Applications() const { return Home() + "/.local/share/applications"; }
    std::string Desktop() const { return Home() + "/Desktop"; }
    std::string Root() const { return m_root.Path(); }
    std::string CommandLine() const;

    // The product's own targets, and what belongs to others and must stay.
    std::vector<std::string> ProductTargets() const;
    std::vector<std::string> OtherFiles() const;
    static bool Exists(const std::string& path);

    // Calls the entry point in this process; returns what it wrote to standard error.
    // NoTerminal puts /dev/null on standard input for the call, so nobody can answer there.
    enum Input
    {
        Inherited,
        NoTerminal,
    };
    static std::string CallEntry(const std::string& commandLine, Input input = Inherited);

private:
    CTempDir m_root{CTempDir::OwnSettings};
    std::vector<std::unique_ptr<CScopedEnv>> m_env;
};
