#include "core/CDataRootLock.h"
#include "core/NetworkState.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <filesystem>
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
CRun RunCli(const CTempDir& dir, const std::string& arguments, const std::string& errors = "/dev/null")
{
    const std::string command = "TARNWICK_CONFIG_DIR='" + dir.Path() + "/config' '" + TW_BINARY_DIR +
                                "/app/tarnwick-cli' -C '" + dir.Path() + "/data' " + arguments + " 2>'" +
                                errors + "'";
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
    EXPECT_EQ(RunCli(dir, "server list").out, "news.example.org\n");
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

// Compaction renames and rebuilds the database files, so it and an autoscan of
// another process never run on one data root at once, whichever came first.
TEST(TarnwickCliDatabase, CompactionAndAutoscanRefuseEachOtherOnOneDataRoot)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/app/tarnwick-cli"))
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir dir;
    fs::create_directories(dir / "data");
    ASSERT_EQ(RunCli(dir, "server add news.example.org").status, 0);
    const std::string catalogue = dir.Path() + "/data/news.mdb";
    const auto catalogueTime = fs::last_write_time(catalogue);
    const std::string errors = dir.Path() + "/errors.txt";
    const std::string pid = std::to_string(::getpid());
    {
        CDataRootLock::CHolder holder;
        auto running = CDataRootLock::TryTake(dir.Path() + "/data", CDataRootLock::Name,
                                              CDataRootLock::Autoscan, holder);
        ASSERT_TRUE(running);
        EXPECT_EQ(RunCli(dir, "compact", errors).status, 1);
        EXPECT_NE(
            CTempDir::ReadFile(errors).find("Compaction did not run. Another autoscan is already running on "
                                            "this data folder (process " +
                                            pid + ")"),
            std::string::npos)
            << CTempDir::ReadFile(errors);
        EXPECT_EQ(fs::last_write_time(catalogue), catalogueTime);
        EXPECT_FALSE(fs::exists(dir.Path() + "/data/_news.mdb"));
    }
    if (!IsInternetOffline())
    {
        CDataRootLock::CHolder holder;
        auto compacting = CDataRootLock::TryTake(dir.Path() + "/data", CDataRootLock::Name,
                                                 CDataRootLock::Compaction, holder);
        ASSERT_TRUE(compacting);
        EXPECT_EQ(RunCli(dir, "autoscan", errors).status, 1);
        EXPECT_NE(CTempDir::ReadFile(errors).find(
                      "A database compaction is running on this data folder (process " + pid + ")"),
                  std::string::npos)
            << CTempDir::ReadFile(errors);
    }
    EXPECT_EQ(RunCli(dir, "compact", errors).status, 0) << CTempDir::ReadFile(errors);
}
