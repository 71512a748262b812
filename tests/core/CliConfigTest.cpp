/*
 * Runs the built command-line tool as a child process against a private settings file and checks
 * its exit status, its printed text and what it stored. Exit status 0 means done, 1 means a value
 * missing on get, and 2 means a refused command, section, name or value. Numbers are kept in the
 * settings file as eight-digit hex dwords.
 */
#include "core/CEditReg.h"
#include "core/CSettingsFile.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace
{
struct CRun
{
    int status;
    std::string out;
};

CRun RunCli(const std::string& args)
{
    // Stderr is merged into the captured text, so error messages can be found in out.
    std::string command = std::string(TW_BINARY_DIR) + "/app/tarnwick-cli " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    int status = ::pclose(pipe);
    // WEXITSTATUS takes the program's own exit code out of the wait status that pclose returns.
    return {WEXITSTATUS(status), out};
}
} // namespace

TEST(CliConfig, SetThenGetKeepsTheKind)
{
    CTempDir dir(CTempDir::OwnSettings);
    EXPECT_EQ(RunCli("config set Advanced ConnectTimeout 45").status, 0);
    CRun get = RunCli("config get Advanced ConnectTimeout");
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "45\n");
    // 45 is stored as dword:0000002d, eight lower-case hex digits.
    EXPECT_NE(CTempDir::ReadFile(CSettingsFile::Path())
                  .find("[Software\\Kelvane\\Tarnwick2.0\\Advanced]\n"
                        "\"ConnectTimeout\"=dword:0000002d"),
              std::string::npos);
    // Name is a text setting, so "12" stays text and reads back as "12" rather than becoming a
    // number.
    EXPECT_EQ(RunCli("config set User Name 12").status, 0);
    EXPECT_EQ(CEditReg().ReadText(CEditReg::UserKey(), "Name"), "12");
    EXPECT_EQ(RunCli("config set Advanced ConnectTimeout soon").status, 2);
    // A known section whose value is absent gives 1, while an unknown section or command gives 2.
    EXPECT_EQ(RunCli("config get Advanced NoSuchValue").status, 1);
    EXPECT_EQ(RunCli("config get Nowhere X").status, 2);
    EXPECT_EQ(RunCli("bogus").status, 2);
    EXPECT_EQ(RunCli("--help").status, 0);
}

TEST(CliConfig, RangesOfTheOptionsDialogsHold)
{
    CTempDir dir(CTempDir::OwnSettings);
    // Each case pairs a command with its exit status and a piece of the expected output; an empty
    // said always matches, since find("") returns 0.
    struct
    {
        const char* args;
        int status;
        const char* said;
    } cases[] = {
        {"config set Advanced ConnectTimeout 9", 2,
         "ConnectTimeout: Please enter an integer between 10 and 60."},
        {"config set Advanced ConnectTimeout 60", 0, ""},
        {"config set Schedule EveryMinute 0", 2, "Please enter an integer between 1 and 60."},
        {"config set Schedule EveryMinute 4294967295", 2, "Please enter an integer between 1 and 60."},
        {"config set Schedule EveryMinute 1", 0, ""},
        {"config set User SplitSize 1001 --number", 2, "between 50 and 1000"},
        {"config set User SplitSize 50 --text", 2, "SplitSize is a number"},
        {"config set Schedule Mon 2", 2, "between 0 and 1"},
        {"config set Schedule Mon 7", 2, "Mon: Please enter an integer between 0 and 1."},
        {"config set Schedule 07 1", 0, ""},
        {"config set User SplitSize 0", 2, "SplitSize: Please enter an integer between 50 and 1000."},
        {"config set Schedule EveryMinute 61", 2, "EveryMinute: Please enter an integer between 1 and 60."},
        {"config set Schedule EveryMinute often", 2, "EveryMinute is a number: often is not"},
        {"config set WorkSpace DownloadMode Z", 2, "DownloadMode takes B or S, not \"Z\""},
        {"config set WorkSpace DownloadMode S", 0, ""},
        {"config set Advanced CompactStartup maybe", 2, "CompactStartup takes Y or N"},
        {"config set User FromEMailAddress 42 --number", 2, "FromEMailAddress is a text"},
        {"config set Advanced ConectTimeout 30", 2, "unknown setting ConectTimeout in Advanced"},
        {"config set Schedule Monday 1", 2, "unknown setting Monday in Schedule"},
        {"config set Nowhere X 1", 2, "unknown section Nowhere"},
    };
    // 4294967295, the largest 32-bit unsigned value, must not wrap into range. --number and --text
    // are refused when they differ from the setting's kind. Days are three-letter names and hours
    // two digits such as "07", so "Monday" is unknown.
    for (const auto& c : cases)
    {
        CRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.args << ": " << run.out;
    }
    // Only the "1" case set EveryMinute successfully; the refused sets after it, such as 61 and
    // "often", left that value in place.
    EXPECT_EQ(CEditReg().ReadNumber(CEditReg::ScheduleKey(), "EveryMinute"), 1u);
}

TEST(CliConfig, ListShowsEveryNameWithItsValueAndRange)
{
    CTempDir dir(CTempDir::OwnSettings);
    ASSERT_EQ(RunCli("config set Advanced ConnectTimeout 45").status, 0);
    CRun advanced = RunCli("config list Advanced");
    EXPECT_EQ(advanced.status, 0) << advanced.out;
    // Each line is the section, the name, " = ", the value (text quoted) and the range in
    // parentheses, or "a number" when there is none; LastCompactDate is checked only up to its
    // opening quote, so its value is not compared.
    for (const char* line :
         {"Advanced ConnectTimeout = 45  (10 to 60)\n", "Advanced ExpirationDays = 30  (3 to 365)\n",
          "Advanced CompactStartup = \"N\"  (Y or N)\n", "Advanced LastCompactDate = \""})
        EXPECT_NE(advanced.out.find(line), std::string::npos) << line << "\n" << advanced.out;
    // Listing one section prints no line of another.
    EXPECT_EQ(advanced.out.find("Schedule"), std::string::npos);
    CRun all = RunCli("config list");
    EXPECT_EQ(all.status, 0);
    for (const char* line :
         {"Schedule Sun = 1  (0 to 1)\n", "Schedule 23 = 1  (0 to 1)\n",
          "User FromEMailAddress = \"\"  (text)\n", "WorkSpace DownloadMode = \"B\"  (B or S)\n",
          "WorkSpace ColWidth5 = 36  (a number)\n"})
        EXPECT_NE(all.out.find(line), std::string::npos) << line << "\n" << all.out;
    // An unknown section is refused like an unknown command.
    EXPECT_EQ(RunCli("config list Elsewhere").status, 2);
}
