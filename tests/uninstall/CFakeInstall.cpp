/*
 * Builds a fake installed copy of the product under a scratch home for uninstaller tests, and
 * calls the uninstaller's entry point against it. The constructor overrides environment variables
 * through scoped objects kept in m_env for the object's lifetime. It then writes program files, an
 * empty folder, a settings file in registry-export form, and desktop entries, some belonging to
 * the product and some not. ProductTargets lists the product's paths and OtherFiles the unrelated
 * files beside them. SettingsBefore and SettingsAfter give the settings text before and after the
 * key is removed. CallEntry runs Sweepkit with CommandLine's arguments and returns what it printed
 * to stderr.
 */
#include "CFakeInstall.h"

#include "Sweepkit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const CFakeInstall::Product = "Tarnwick";
const char* const CFakeInstall::SettingsKey = "Software\\Kelvane\\Tarnwick2.0";

// Beside the key and its subkeys, this holds a sibling whose name only starts with the key, a
// subkey section written in capitals, a parent section and an unrelated one. SettingsAfter keeps
// only the parent, the sibling and the unrelated section, so the capitalised section counts as
// part of the key.
const char* const CFakeInstall::SettingsBefore = "Windows Registry Editor Version 5.00\n"
                                                 "\n"
                                                 "[Software\\Kelvane]\n"
                                                 "\"Shared\"=\"kept\"\n"
                                                 "\n"
                                                 "[Software\\Kelvane\\Tarnwick2.0\\Advanced]\n"
                                                 "\"ConnectTimeout\"=dword:0000001e\n"
                                                 "\n"
                                                 "[Software\\Kelvane\\Tarnwick2.0Beta]\n"
                                                 "\"Name\"=\"a neighbour with the same prefix\"\n"
                                                 "\n"
                                                 "[SOFTWARE\\Kelvane\\Tarnwick2.0\\User]\n"
                                                 "\"Name\"=\"written in capitals\"\n"
                                                 "\n"
                                                 "[Software\\Kelvane\\Tarnwick2.0]\n"
                                                 "\"Version\"=\"2.0\"\n"
                                                 "\n"
                                                 "[Software\\Other]\n"
                                                 "\"Name\"=\"x\"\n";

const char* const CFakeInstall::SettingsAfter = "Windows Registry Editor Version 5.00\n"
                                                "\n"
                                                "[Software\\Kelvane]\n"
                                                "\"Shared\"=\"kept\"\n"
                                                "\n"
                                                "[Software\\Kelvane\\Tarnwick2.0Beta]\n"
                                                "\"Name\"=\"a neighbour with the same prefix\"\n"
                                                "\n"
                                                "[Software\\Other]\n"
                                                "\"Name\"=\"x\"\n";

CFakeInstall::CFakeInstall(const std::string& answer)
{
    const std::string home = Home();
    // HOME points at the scratch area and XDG_CONFIG_HOME lies under it. XDG_DATA_HOME and both
    // display variables are given no value, the wait is set to 0 and the test's answer is passed
    // in.
    m_env.push_back(std::make_unique<CScopedEnv>("HOME", home));
    m_env.push_back(std::make_unique<CScopedEnv>("XDG_CONFIG_HOME", home + "/.config"));
    m_env.push_back(std::make_unique<CScopedEnv>("XDG_DATA_HOME", std::nullopt));
    m_env.push_back(std::make_unique<CScopedEnv>("DISPLAY", std::nullopt));
    m_env.push_back(std::make_unique<CScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
    m_env.push_back(std::make_unique<CScopedEnv>("SWEEPKIT_WAIT_MS", "0"));
    m_env.push_back(std::make_unique<CScopedEnv>("SWEEPKIT_ANSWER", answer));

    // Nested files and an empty subfolder, so removing the install folder has to recurse and
    // handle an empty directory.
    CTempDir::WriteFile(InstallFolder() + "/tarnwick", "program");
    CTempDir::WriteFile(InstallFolder() + "/help/index.htm", "help");
    CTempDir::WriteFile(InstallFolder() + "/Base/deep/news.mdb", "db");
    ::mkdir((InstallFolder() + "/empty").c_str(), 0755);
    CTempDir::WriteFile(SettingsFile(), SettingsBefore);
    CTempDir::WriteFile(Applications() + "/Tarnwick.desktop", "[Desktop Entry]\n");
    CTempDir::WriteFile(Applications() + "/Tarnwick/Tarnwick Help.desktop", "[Desktop Entry]\n");
    // Other.desktop in both folders, notes.txt and a second program under opt are unrelated files
    // placed next to the product's.
    CTempDir::WriteFile(Applications() + "/Other.desktop", "[Desktop Entry]\n");
    CTempDir::WriteFile(Desktop() + "/Tarnwick.desktop", "[Desktop Entry]\n");
    CTempDir::WriteFile(Desktop() + "/Other.desktop", "[Desktop Entry]\n");
    CTempDir::WriteFile(Home() + "/notes.txt", "mine");
    CTempDir::WriteFile(m_root / "opt/Other/other", "another program");
}

std::string CFakeInstall::CommandLine() const
{
    // Three arguments, each in double quotes: the install folder, the product name and the
    // settings key.
    return "\"" + InstallFolder() + "\" \"" + Product + "\" \"" + SettingsKey + "\"";
}

std::vector<std::string> CFakeInstall::ProductTargets() const
{
    // The entry folder under Applications is listed as a whole, which covers the help entry
    // written inside it.
    return {InstallFolder(), Applications() + "/Tarnwick.desktop", Applications() + "/Tarnwick",
            Desktop() + "/Tarnwick.desktop"};
}

std::vector<std::string> CFakeInstall::OtherFiles() const
{
    return {Applications() + "/Other.desktop", Desktop() + "/Other.desktop", Home() + "/notes.txt",
            m_root / "opt/Other/other"};
}

bool CFakeInstall::Exists(const std::string& path)
{
    struct stat info;
    // lstat does not follow symbolic links, so a link counts as existing even when its target is
    // gone.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string CFakeInstall::CallEntry(const std::string& commandLine, Input input)
{
    int savedStdin = -1;
    // NoTerminal puts /dev/null on stdin so the entry point gets no interactive input; the
    // original descriptor is duplicated first so it can be restored.
    if (input == NoTerminal)
    {
        savedStdin = ::dup(STDIN_FILENO);
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::close(devNull);
    }
    ::testing::internal::CaptureStderr();
    // Everything Sweepkit prints to stderr between capture and retrieval is returned to the test.
    Sweepkit(nullptr, nullptr, commandLine.c_str(), 1);
    std::string shown = ::testing::internal::GetCapturedStderr();
    // Restores stdin only when it was replaced above.
    if (savedStdin >= 0)
    {
        ::dup2(savedStdin, STDIN_FILENO);
        ::close(savedStdin);
    }
    return shown;
}
