#include "core/CDataRootLock.h"
#include "core/NetworkState.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct CRun
{
    int status;
    std::string out;
};

// Runs the built command-line tool in dir and captures its standard output.
CRun RunCli(const CTempDir& dir, const std::string& arguments, const std::string& errors = "/dev/null",
            const std::string& environment = "")
{
    const std::string command = environment + " TARNWICK_CONFIG_DIR='" + dir.Path() + "/config' '" +
                                TW_BINARY_DIR + "/app/tarnwick-cli' -C '" + dir.Path() + "/data' " +
                                arguments + " 2>'" + errors + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    CRun run{-1, ""};
    if (!pipe)
        return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

TEST(TarnwickCliDatabase, FromAnEmptyFolderToTheJobListAndCompaction)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/app/tarnwick-cli"))
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir dir;
    fs::create_directories(dir / "data");
    const char* const setup[] = {
        "server add news.example.org --user bob --password secret",
        "category add news.example.org Pictures --autoscan on --expire 14",
        "category add news.example.org Manual --autoscan off",
        "groups add news.example.org alt.b alt.a comp.c",
        "subscribe news.example.org Pictures alt.b alt.a",
        "subscribe news.example.org Manual comp.c",
    };
    for (const char* arguments : setup)
        ASSERT_EQ(RunCli(dir, arguments).status, 0) << arguments;
    // Within a category the engine's order holds; compare as a set.
    std::string jobs = RunCli(dir, "jobs").out;
    EXPECT_TRUE(jobs == "news.example.org alt.a\nnews.example.org alt.b\n" ||
                jobs == "news.example.org alt.b\nnews.example.org alt.a\n")
        << jobs;
    EXPECT_EQ(RunCli(dir, "server add news.example.org").status, 1);
    EXPECT_EQ(RunCli(dir, "subscribe news.example.org Pictures alt.unknown").status, 1);
    EXPECT_EQ(RunCli(dir, "server add").status, 2);

    ASSERT_EQ(RunCli(dir, "unsubscribe news.example.org alt.b").status, 0);
    EXPECT_EQ(RunCli(dir, "jobs").out, "news.example.org alt.a\n");

    fs::create_directories(dir / "data/news.example.org/alt.b");
    const CRun compact = RunCli(dir, "compact");
    EXPECT_EQ(compact.status, 0);
    EXPECT_NE(compact.out.find("2 file(s) successfully processed. Click on OK to continue."),
              std::string::npos)
        << compact.out;
    EXPECT_FALSE(fs::exists(dir / "data/news.example.org/alt.b"));
    EXPECT_EQ(RunCli(dir, "server list").out, "HOST              PORT  TLS   USER  NEWSGROUPS\n"
                                              "news.example.org  119   none  bob   3\n");
}

TEST(TarnwickCliDatabase, ASecondAutoscanOnTheDataRootRefusesAndReadersGoOn)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/app/tarnwick-cli"))
        GTEST_SKIP() << "tarnwick-cli is not built";
    if (IsInternetOffline())
        GTEST_SKIP() << "the start refuses off-line before it looks at the data root";
    CTempDir dir;
    fs::create_directories(dir / "data");
    ASSERT_EQ(RunCli(dir, "server add news.example.org").status, 0);
    // This process is the running autoscan; the command-line tool is the second one.
    std::string holder;
    auto running = CDataRootLock::TryTake(dir.Path() + "/data", "autoscan", holder);
    ASSERT_TRUE(running);
    const std::string errors = dir.Path() + "/errors.txt";
    EXPECT_EQ(RunCli(dir, "autoscan", errors).status, 1);
    EXPECT_NE(
        CTempDir::ReadFile(errors).find("Another autoscan is already running on this data folder (process " +
                                        std::to_string(::getpid()) + ")"),
        std::string::npos)
        << CTempDir::ReadFile(errors);
    EXPECT_EQ(RunCli(dir, "jobs").status, 0); // a reader takes no lock
    running.reset();
    EXPECT_EQ(RunCli(dir, "autoscan", errors).status, 0) << CTempDir::ReadFile(errors);
}

TEST(TarnwickCliDatabase, WithoutASecretStoreTheDataRootIsTheUsersAlone)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/app/tarnwick-cli"))
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir dir;
    fs::create_directories(dir / "data/news.example.org/alt.test");
    std::ofstream(dir / "data/news.example.org/alt.test/12") << "an article stored before\n";
    fs::permissions(dir / "data", fs::perms(0755));
    const std::string errors = dir.Path() + "/errors.txt";
    ASSERT_EQ(RunCli(dir, "server add news.example.org --user bob --password-stdin < /dev/null", errors,
                     "TARNWICK_SECRET_STORE=off")
                  .status,
              2)
        << "an empty standard input gives no password";
    ASSERT_EQ(RunCli(dir, "server add news.example.org --user bob --password-stdin", errors,
                     "printf 's3cret\\n' | TARNWICK_SECRET_STORE=off")
                  .status,
              0)
        << CTempDir::ReadFile(errors);
    EXPECT_NE(CTempDir::ReadFile(errors).find("passwords are kept in the catalogue"), std::string::npos)
        << CTempDir::ReadFile(errors);
    // Each later run keeps it so.
    ASSERT_EQ(
        RunCli(dir, "category add news.example.org Pictures", errors, "TARNWICK_SECRET_STORE=off").status, 0);
    ASSERT_EQ(
        RunCli(dir, "server update news.example.org --password other", errors, "TARNWICK_SECRET_STORE=off")
            .status,
        0);
    std::vector<std::string> open;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
    {
        const fs::perms mode = entry.symlink_status().permissions();
        if ((mode & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
            open.push_back(entry.path().string());
    }
    EXPECT_EQ(open, std::vector<std::string>{});
    EXPECT_EQ(fs::status(dir / "data").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "data/news.mdb").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(TarnwickCliDatabase, TrustedCertificatesAreCheckedWhenSet)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/app/tarnwick-cli"))
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir dir;
    fs::create_directories(dir / "data");
    std::ofstream(dir / "broken.pem")
        << "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n";
    const std::string errors = dir.Path() + "/errors.txt";
    const std::string refused[] = {
        "--trusted-cert " + std::string(63, 'a'),
        "--trusted-cert " + std::string(63, 'a') + "z",
        "--trusted-cert '" + dir.Path() + "/broken.pem'",
        "--trusted-cert '" + dir.Path() + "/missing.pem'",
    };
    for (const std::string& option : refused)
    {
        EXPECT_EQ(RunCli(dir, "server add news.example.org " + option, errors).status, 2) << option;
        EXPECT_NE(CTempDir::ReadFile(errors).find("trusted certificate"), std::string::npos) << option;
    }
    EXPECT_EQ(RunCli(dir, "server list").out, "HOST  PORT  TLS  USER  NEWSGROUPS\n") << "nothing was added";
    EXPECT_EQ(
        RunCli(dir, "server add news.example.org --tls tls --trusted-cert SHA256:" + std::string(64, 'B'))
            .status,
        0);
    EXPECT_EQ(RunCli(dir, "server list").out, "HOST              PORT  TLS  USER  NEWSGROUPS\n"
                                              "news.example.org  119   tls  -     0\n");
}
