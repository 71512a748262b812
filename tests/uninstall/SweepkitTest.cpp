/*
 * Tests the Sweepkit uninstall entry point in two ways: in this process through
 * CFakeInstall::CallEntry, and as the sweepkit-run host started with posix_spawn. Each test builds
 * a CFakeInstall and runs a command line of three quoted values: install folder, product name and
 * settings key. ExpectUntouched or ExpectUninstalled then checks the targets, other programs'
 * files and the settings text. The cases cover the answer given, nobody to ask, rejected command
 * lines, missing targets, moved folders, the dialog tools and the start-up delay.
 */
#include "Sweepkit.h"
#include "CFakeInstall.h"
#include "CScopedEnv.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// The prompt written to standard error. The tests expect it to be followed by the answer it
// settled on, either yes or no.
const char* const kQuestion = "Uninstall Tarnwick\nDo you want to uninstall Tarnwick [y/N] ";

// Every target and every other file still exists, and the settings text is byte-identical.
void ExpectUntouched(const CFakeInstall& install)
{
    for (const std::string& path : install.ProductTargets())
        EXPECT_TRUE(CFakeInstall::Exists(path)) << path;
    for (const std::string& path : install.OtherFiles())
        EXPECT_TRUE(CFakeInstall::Exists(path)) << path;
    EXPECT_EQ(CTempDir::ReadFile(install.SettingsFile()), CFakeInstall::SettingsBefore);
}

// All the product's targets are gone, everything else stays, and the settings text is exactly
// SettingsAfter.
void ExpectUninstalled(const CFakeInstall& install)
{
    for (const std::string& path : install.ProductTargets())
        EXPECT_FALSE(CFakeInstall::Exists(path)) << path;
    for (const std::string& path : install.OtherFiles())
        EXPECT_TRUE(CFakeInstall::Exists(path)) << path;
    EXPECT_EQ(CTempDir::ReadFile(install.SettingsFile()), CFakeInstall::SettingsAfter);
}

// Runs the host with the given arguments; its standard error lands in errorText.
int RunHost(const std::vector<std::string>& args, std::string& errorText, const std::string& errorFile)
{
    // argv[0] is the host path itself. posix_spawn takes a null-terminated array of non-const
    // pointers, hence the casts.
    std::vector<char*> argv = {const_cast<char*>(SWEEPKIT_RUN)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the host finds no terminal. Standard error goes to a
    // file, truncated on each run, which is read back after the child exits.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, SWEEPKIT_RUN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    errorText = CTempDir::ReadFile(errorFile);
    // A child ended by a signal is reported as -1, the same as a spawn failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Sweepkit, YesRemovesEveryTargetAndNothingElse)
{
    CFakeInstall install("yes");
    EXPECT_EQ(CFakeInstall::CallEntry(install.CommandLine()), std::string(kQuestion) + "yes\n");
    ExpectUninstalled(install);
}

TEST(Sweepkit, NoLeavesEverythingInPlace)
{
    for (const char* answer : {"no", "N", "maybe"})
    {
        SCOPED_TRACE(answer);
        CFakeInstall install(answer);
        // Anything but yes, including N and an unknown word, is taken as no.
        EXPECT_EQ(CFakeInstall::CallEntry(install.CommandLine()), std::string(kQuestion) + "no\n");
        ExpectUntouched(install);
    }
}

TEST(Sweepkit, WithoutAnyoneToAskNothingIsRemoved)
{
    // No display, no answer variable and no terminal on standard input.
    CFakeInstall install("");
    std::string shown = CFakeInstall::CallEntry(install.CommandLine(), CFakeInstall::NoTerminal);
    // With no way to ask, not even the question is printed.
    EXPECT_EQ(shown, "");
    ExpectUntouched(install);
}

TEST(Sweepkit, BrokenCommandLinesDoNothingAndShowNothing)
{
    CFakeInstall install("yes");
    const std::string folder = install.InstallFolder();
    const std::string key = CFakeInstall::SettingsKey;
    // Each line must be rejected before anything is touched. The lines cover: too few values, an
    // empty or root folder, the home folder or a folder above it, and a relative folder.
    const std::string commandLines[] = {
        "\"" + folder + "\" \"Tarnwick\"",
        "",
        "\"\" \"Tarnwick\" \"" + key + "\"",
        "\"/\" \"Tarnwick\" \"" + key + "\"",
        "\"" + install.Home() + "\" \"Tarnwick\" \"" + key + "\"",
        "\"" + install.Home() + "/..\" \"Tarnwick\" \"" + key + "\"",
        "\"opt/Tarnwick\" \"Tarnwick\" \"" + key + "\"",
    };
    for (const std::string& commandLine : commandLines)
    {
        SCOPED_TRACE(commandLine);
        EXPECT_EQ(CFakeInstall::CallEntry(commandLine), "");
        ExpectUntouched(install);
    }
    // Null pointers and a zero must also change nothing.
    Sweepkit(nullptr, nullptr, nullptr, 0);
    ExpectUntouched(install);
}

TEST(Sweepkit, AMissingTargetDoesNotStopTheOthers)
{
    CFakeInstall install("yes");
    // Removing some targets beforehand checks that a missing one is skipped and the rest still go.
    std::filesystem::remove_all(install.InstallFolder());
    std::filesystem::remove_all(install.Applications() + "/Tarnwick");
    std::filesystem::remove(install.Desktop() + "/Tarnwick.desktop");
    CFakeInstall::CallEntry(install.CommandLine());
    ExpectUninstalled(install);

    // And the reverse: no settings file and no desktop folder at all.
    CFakeInstall second("yes");
    // The settings file must stay absent rather than be created.
    std::filesystem::remove(second.SettingsFile());
    std::filesystem::remove_all(second.Desktop());
    CFakeInstall::CallEntry(second.CommandLine());
    EXPECT_FALSE(CFakeInstall::Exists(second.InstallFolder()));
    EXPECT_FALSE(CFakeInstall::Exists(second.Applications() + "/Tarnwick.desktop"));
    EXPECT_FALSE(CFakeInstall::Exists(second.SettingsFile()));
}

TEST(Sweepkit, ATwoComponentKeyRemovesOnlyItsSecondComponent)
{
    CFakeInstall install("yes");
    // Only the key and its subkey go. Software\Tarnwicks stays because matching is by whole
    // component, and the header and blank lines survive.
    CTempDir::WriteFile(install.SettingsFile(),
                        "Windows Registry Editor Version 5.00\n\n[Software]\n\"A\"=\"1\"\n\n"
                        "[Software\\Tarnwick]\n\"B\"=\"2\"\n\n[Software\\Tarnwick\\Advanced]\n"
                        "\"C\"=dword:00000001\n\n[Software\\Tarnwicks]\n\"D\"=\"4\"\n");
    const std::string commandLine = "\"" + install.InstallFolder() + "\" \"Tarnwick\" \"Software\\Tarnwick\"";
    CFakeInstall::CallEntry(commandLine);
    EXPECT_EQ(CTempDir::ReadFile(install.SettingsFile()),
              "Windows Registry Editor Version "
              "5.00\n\n[Software]\n\"A\"=\"1\"\n\n[Software\\Tarnwicks]\n\"D\"=\"4\"\n");

    // A key without a backslash names no parent: nothing is removed from the file.
    CTempDir::WriteFile(install.SettingsFile(), CFakeInstall::SettingsBefore);
    CFakeInstall::CallEntry("\"" + install.InstallFolder() + "\" \"Tarnwick\" \"Software\"");
    EXPECT_EQ(CTempDir::ReadFile(install.SettingsFile()), CFakeInstall::SettingsBefore);
}

TEST(Sweepkit, AProductNameThatIsNoPlainNameTouchesNoMenuOrDesktopFile)
{
    // None of these is a single plain name, so no menu or desktop path is built from it. The
    // install folder still goes, since it comes from the first value.
    for (const char* product : {"..", ".", "../Desktop/Tarnwick", "Tarnwick/.."})
    {
        SCOPED_TRACE(product);
        CFakeInstall install("yes");
        CFakeInstall::CallEntry("\"" + install.InstallFolder() + "\" \"" + product +
                                "\" \"Software\\Other\"");
        EXPECT_FALSE(CFakeInstall::Exists(install.InstallFolder()));
        for (const std::string& path : install.OtherFiles())
            EXPECT_TRUE(CFakeInstall::Exists(path)) << path;
        EXPECT_TRUE(CFakeInstall::Exists(install.Applications() + "/Tarnwick"));
        EXPECT_TRUE(CFakeInstall::Exists(install.Desktop() + "/Tarnwick.desktop"));
    }
}

TEST(Sweepkit, FindsTheDesktopAndMenuWhereTheUserMovedThem)
{
    // The moved desktop is only found through xdg-user-dir reading HOME/.config/user-dirs.dirs, so
    // the test is skipped without that tool.
    if (::access("/usr/bin/xdg-user-dir", X_OK) != 0)
        GTEST_SKIP() << "xdg-user-dir is not installed";
    CFakeInstall install("yes");
    const std::string desktop = install.Home() + "/Schreibtisch";
    const std::string data = install.Root() + "/data";
    CTempDir::WriteFile(install.Home() + "/.config/user-dirs.dirs",
                        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    CTempDir::WriteFile(desktop + "/Tarnwick.desktop", "[Desktop Entry]\n");
    CTempDir::WriteFile(data + "/applications/Tarnwick.desktop", "[Desktop Entry]\n");
    CScopedEnv dataHome("XDG_DATA_HOME", data);

    CFakeInstall::CallEntry(install.CommandLine());

    EXPECT_FALSE(CFakeInstall::Exists(desktop + "/Tarnwick.desktop"));
    EXPECT_FALSE(CFakeInstall::Exists(data + "/applications/Tarnwick.desktop"));
    // The default locations keep their files, so only the locations named by the user's settings
    // were searched.
    EXPECT_TRUE(CFakeInstall::Exists(install.Desktop() + "/Tarnwick.desktop"));
    EXPECT_TRUE(CFakeInstall::Exists(install.Applications() + "/Tarnwick.desktop"));
}

// Stand-ins for the dialog tools: each records its arguments and exits with the
// given status, as the real tools do for Yes (0), No (1) or a failure.
void WriteTool(const std::string& folder, const std::string& name, int status)
{
    // The script writes each argument on its own line to a file next to itself with .args
    // appended, then exits with the given status.
    const std::string path = folder + "/" + name;
    CTempDir::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit " +
                                  std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
}

TEST(Sweepkit, AsksThroughTheDesktopsDialogTool)
{
    // zenity's text is expected with <, & and > as entities, while its title and all of kdialog's
    // arguments keep them as typed.
    const std::string zenityArgs =
        "--question\n--title=Uninstall T<&>\n--text=Do you want to uninstall T&lt;&amp;&gt;\n";
    const std::string kdialogArgs = "--title\nUninstall T<&>\n--yesno\nDo you want to uninstall T<&>\n";
    struct
    {
        int zenity; // -1: not installed
        int kdialog;
        bool removed;
        bool kdialogAsked;
    } cases[] = {
        {0, 1, true, false},  {1, 0, false, false},   {255, 0, true, true},
        {-1, 1, false, true}, {-1, -1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.zenity) + " " + std::to_string(c.kdialog));
        CFakeInstall install("");
        const std::string bin = install.Root() + "/bin";
        ::mkdir(bin.c_str(), 0755);
        if (c.zenity >= 0)
            WriteTool(bin, "zenity", c.zenity);
        if (c.kdialog >= 0)
            WriteTool(bin, "kdialog", c.kdialog);
        // PATH holds only this folder, so only the tools written here can be found.
        CScopedEnv path("PATH", bin);
        CScopedEnv display("DISPLAY", ":99");
        std::string shown = CFakeInstall::CallEntry("\"" + install.InstallFolder() + "\" \"T<&>\" \"A\\B\"",
                                                    CFakeInstall::NoTerminal);

        EXPECT_EQ(shown, "");
        EXPECT_EQ(CFakeInstall::Exists(install.InstallFolder()), !c.removed);
        if (c.zenity >= 0)
        {
            EXPECT_EQ(CTempDir::ReadFile(bin + "/zenity.args"), zenityArgs);
        }
        EXPECT_EQ(CFakeInstall::Exists(bin + "/kdialog.args"), c.kdialogAsked);
        if (c.kdialogAsked)
        {
            EXPECT_EQ(CTempDir::ReadFile(bin + "/kdialog.args"), kdialogArgs);
        }
    }
}

TEST(Sweepkit, WaitsTwoSecondsUnlessTold)
{
    CFakeInstall install("yes");
    // With an empty value and with 5000, the call takes at least two seconds. The command line is
    // rejected, so nothing else happens.
    for (const char* wait : {"", "5000"})
    {
        SCOPED_TRACE(wait);
        CScopedEnv env("SWEEPKIT_WAIT_MS", std::string(wait));
        auto start = std::chrono::steady_clock::now();
        CFakeInstall::CallEntry("\"only\" \"two\"");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    }
}

TEST(SweepkitRun, RemovesAFakeInstallationAndNothingElse)
{
    CFakeInstall install("yes");
    std::string errorText;
    // A completed uninstall exits with 0 and shows the same question and answer on standard error.
    EXPECT_EQ(RunHost({install.CommandLine()}, errorText, install.Root() + "/stderr"), 0);
    EXPECT_EQ(errorText, std::string(kQuestion) + "yes\n");
    ExpectUninstalled(install);
}

TEST(SweepkitRun, JoinsItsArgumentsAndAnswersUsage)
{
    CFakeInstall install("no");
    std::string errorText;
    const std::string errorFile = install.Root() + "/stderr";
    // The three arguments must be joined into one command line that parses as three quoted values.
    EXPECT_EQ(RunHost({"\"" + install.InstallFolder() + "\"", "\"Tarnwick\"", "\"Software\\Other\""},
                      errorText, errorFile),
              0);
    EXPECT_EQ(errorText, std::string(kQuestion) + "no\n");
    ExpectUntouched(install);

    // No argument is a usage error with status 2 and a usage text; --help exits with 0.
    EXPECT_EQ(RunHost({}, errorText, errorFile), 2);
    EXPECT_NE(errorText.find("Usage: sweepkit-run"), std::string::npos);
    EXPECT_EQ(RunHost({"--help"}, errorText, errorFile), 0);
}
} // namespace
