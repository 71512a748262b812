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
    std::string command = std::string(TW_BINARY_DIR) + "/app/tarnwick-cli " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    int status = ::pclose(pipe);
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
    EXPECT_NE(CTempDir::ReadFile(CSettingsFile::Path())
                  .find("[Software\\Kelvane\\Tarnwick2.0\\Advanced]\n"
                        "\"ConnectTimeout\"=dword:0000002d"),
              std::string::npos);
    EXPECT_EQ(RunCli("config set User Name 12").status, 0);
    EXPECT_EQ(CEditReg().ReadText(CEditReg::UserKey(), "Name"), "12");
    EXPECT_EQ(RunCli("config set Advanced ConnectTimeout soon").status, 2);
    EXPECT_EQ(RunCli("config get Advanced NoSuchValue").status, 1);
    EXPECT_EQ(RunCli("config get Nowhere X").status, 2);
    EXPECT_EQ(RunCli("bogus").status, 2);
    EXPECT_EQ(RunCli("--help").status, 0);
}
