/*
 * Runs the built command-line tool as a child process on a temporary config folder and data
 * folder, then checks its exit status, standard output and error text. RunCli goes through popen
 * with a shell command line, CCliRun runs it the same way and keeps both streams, and
 * RunOnTerminal uses forkpty so the tool finds a terminal and can be answered at its prompt. The
 * tests cover building a catalogue from an empty folder, the job list, compaction, the data-root
 * lock between autoscan and compaction, confirmation questions, newsgroup name checks, broken
 * catalogues, file modes when no secret store is used, and the trusted-certificate option. Status
 * 0 means success, 1 a refusal or failure, 2 bad usage.
 */
#include "core/CDataRootLock.h"
#include "core/NetworkState.h"
#include "support/CCliRun.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// status is -1 when the child could not start or did not exit normally.
struct CRun
{
    int status;
    std::string out;
};

// Runs the built command-line tool in dir and captures its standard output.
CRun RunCli(const CTempDir& dir, const std::string& arguments, const std::string& errors = "/dev/null",
            const std::string& environment = "")
{
    // environment comes first on the shell line, so it can hold extra variables or a whole pipe
    // stage ending in '|', as one test passes. Paths are single-quoted so spaces survive, and
    // standard error goes to errors (discarded by default).
    const std::string command = environment + " TARNWICK_CONFIG_DIR='" + dir.Path() + "/config' '" +
                                TW_BINARY_DIR + "/app/tarnwick-cli' -C '" + dir.Path() + "/data' " +
                                arguments + " 2>'" + errors + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    CRun run{-1, ""};
    if (!pipe)
        return run;
    char buffer[512];
    // fread returns 0 at end of stream, which ends the loop once the tool closes its output.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    // WEXITSTATUS is meaningful only after a normal exit; a child killed by a signal is reported
    // as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

// Only the Pictures category scans, so only alt.a and alt.b are jobs. A duplicate server or an
// unlisted newsgroup gives status 1, and a missing host argument gives status 2.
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

    // alt.b is no longer subscribed, so compaction removes its folder; the report counts 2
    // processed files. The server list pads the HOST column to the longest host name.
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

// This process takes the autoscan lock on the data root, so the tool's autoscan exits 1 and names
// this process's id. A read-only command such as jobs still runs. Releasing the lock through reset
// lets the next autoscan succeed.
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

// With no terminal on standard input, each destructive command prints its question to standard
// error, takes No, and exits 1, both with --no and with no option at all.
TEST(TarnwickCliDatabase, DestructiveCommandsAskAndTakeNoWithoutATerminal)
{
    if (CCliRun::Program().empty())
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir root;
    const char* const setup[] = {
        "server add news.example.org",
        "category add news.example.org Pictures",
        "groups add news.example.org alt.a alt.b",
        "subscribe news.example.org Pictures alt.a alt.b",
    };
    for (const char* arguments : setup)
        ASSERT_EQ(CCliRun(root.Path(), arguments).status, 0) << arguments;
    const std::string serverQuestion =
        "Warning: All the saved articles will be permanently deleted. Are you sure?";
    const std::string categoryQuestion =
        "Warning: All the saved articles under this category will be permanently deleted. Are you sure?";
    const std::string groupQuestion =
        "Warning: All of the saved articles will be permanently deleted. Are you sure?";
    // Standard input is no terminal: --no and no answer at all both keep everything.
    struct
    {
        const char* arguments;
        const std::string& question;
    } refused[] = {
        {"--no server delete news.example.org", serverQuestion},
        {"server delete news.example.org", serverQuestion},
        {"--no category delete news.example.org Pictures", categoryQuestion},
        {"category delete news.example.org Pictures", categoryQuestion},
    };
    for (const auto& c : refused)
    {
        const CCliRun run(root.Path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.question), std::string::npos) << c.arguments << ": " << run.err;
    }
    EXPECT_NE(CCliRun(root.Path(), "server list").out.find("news.example.org"), std::string::npos);
    EXPECT_EQ(CCliRun(root.Path(), "category list news.example.org").out, "Pictures\n");

    // A newsgroup without stored articles goes without a question; one with them asks.
    const CCliRun plain(root.Path(), "unsubscribe news.example.org alt.b");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    fs::create_directories(root / "data/news.example.org/alt.a");
    // A single file in the group's folder is enough to count as stored articles and bring the
    // question back.
    CTempDir::WriteFile(root / "data/news.example.org/alt.a/5", "an article\r\n");
    const CCliRun stored(root.Path(), "unsubscribe news.example.org alt.a");
    EXPECT_EQ(stored.status, 1);
    EXPECT_NE(stored.err.find(groupQuestion), std::string::npos) << stored.err;
    EXPECT_EQ(CCliRun(root.Path(), "groups list news.example.org").out, "alt.a (subscribed)\nalt.b\n");

    // --yes answers Yes.
    EXPECT_EQ(CCliRun(root.Path(), "--yes unsubscribe news.example.org alt.a").status, 0);
    EXPECT_EQ(CCliRun(root.Path(), "--yes category delete news.example.org Pictures").status, 0);
    EXPECT_EQ(CCliRun(root.Path(), "--yes server delete news.example.org").status, 0);
    EXPECT_EQ(CCliRun(root.Path(), "server list").out.find("news.example.org"), std::string::npos);
    // The help says so.
    EXPECT_NE(CCliRun(root.Path(), "--help").out.find("--yes answers Yes"), std::string::npos);
}

// Each refused name gives status 2: parent-directory steps, empty or leading and trailing dot
// parts, slashes, wildcards, spaces and '!'. Dots, '-', '_' and '+' inside parts are accepted.
TEST(TarnwickCliDatabase, GroupsAddRefusesWhatIsNoNewsgroupName)
{
    if (CCliRun::Program().empty())
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir root;
    ASSERT_EQ(CCliRun(root.Path(), "server add news.example.org").status, 0);
    for (const char* name : {"../etc", "alt..b", ".alt", "alt.b.", "alt/b", "alt*", "'alt b'", "alt.b!"})
    {
        const CCliRun run(root.Path(), std::string("groups add news.example.org ") + name);
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_NE(run.err.find("is not a newsgroup name"), std::string::npos) << name << ": " << run.err;
    }
    EXPECT_EQ(CCliRun(root.Path(), "groups add news.example.org alt.binaries.a-b_c+d comp.lang.c++").status,
              0);
    EXPECT_EQ(CCliRun(root.Path(), "groups list news.example.org").out,
              "alt.binaries.a-b_c+d\ncomp.lang.c++\n");
}

// An empty data folder has no catalogue, so autoscan prints a zero summary, warns, and exits 1.
TEST(TarnwickCliDatabase, AutoscanOnABrokenCatalogueExitsOne)
{
    if (CCliRun::Program().empty())
        GTEST_SKIP() << "tarnwick-cli is not built";
    if (IsInternetOffline())
        GTEST_SKIP() << "the start refuses off-line before it reads the catalogue";
    // An empty folder: no catalogue at all.
    CTempDir empty;
    const CCliRun none(empty.Path(), "autoscan");
    EXPECT_EQ(none.status, 1) << none.out << none.err;
    EXPECT_EQ(none.LastLine(), "Summary: 0 articles fetched, 0 files decoded, 0 failed, 0 skipped");
    EXPECT_NE(none.err.find("Warning: CMainFrame::CreateScanStruct"), std::string::npos) << none.err;

    // A catalogue cut short.
    CTempDir cut;
    ASSERT_EQ(CCliRun(cut.Path(), "server add news.example.org").status, 0);
    const std::string catalogue = cut / "data/news.mdb";
    const std::string whole = CTempDir::ReadFile(catalogue);
    // Removing the -wal and -shm side files keeps SQLite from rebuilding the database from them,
    // so only the first 1000 bytes of the catalogue remain.
    for (const char* extra : {"-wal", "-shm"})
        fs::remove(catalogue + extra);
    CTempDir::WriteFile(catalogue, whole.substr(0, 1000));
    const CCliRun broken(cut.Path(), "autoscan");
    EXPECT_EQ(broken.status, 1) << broken.out << broken.err;
    EXPECT_NE(broken.err.find("Warning: "), std::string::npos) << broken.err;
}

namespace
{
// Runs the tool on a terminal of its own, answers its question with answer and
// returns the exit status and everything it showed there.
CRun RunOnTerminal(const CTempDir& root, const std::vector<std::string>& arguments, const std::string& answer)
{
    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its controlling terminal and hands the
    // parent the master side in terminal.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return {-1, ""};
    if (child == 0)
    {
        ::setenv("TARNWICK_CONFIG_DIR", (root / "config").c_str(), 1);
        // argv points into data and into the caller's strings, and all of them stay alive until
        // execv copies them.
        std::vector<const char*> argv{"tarnwick-cli", "-C"};
        const std::string data = root / "data";
        argv.push_back(data.c_str());
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        ::execv(CCliRun::Program().c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    CRun run{-1, ""};
    bool answered = false;
    char buffer[512];
    // Reads until 10 seconds pass without output or the read returns end or an error, which
    // happens once the child closes its side. The answer is written only once, when the "[y/N] "
    // prompt first appears.
    for (;;)
    {
        pollfd wait{terminal, POLLIN, 0};
        if (::poll(&wait, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.out.append(buffer, static_cast<size_t>(n));
        if (!answered && run.out.find("[y/N] ") != std::string::npos)
        {
            answered = true;
            const std::string line = answer + "\n";
            if (::write(terminal, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                break;
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

// Answering "n" on a real terminal keeps the server and gives status 1; answering "y" deletes it
// and gives status 0.
TEST(TarnwickCliDatabase, OnATerminalTheQuestionWaitsForTheAnswer)
{
    if (CCliRun::Program().empty())
        GTEST_SKIP() << "tarnwick-cli is not built";
    CTempDir root;
    ASSERT_EQ(CCliRun(root.Path(), "server add news.example.org").status, 0);
    const CRun no = RunOnTerminal(root, {"server", "delete", "news.example.org"}, "n");
    EXPECT_EQ(no.status, 1) << no.out;
    EXPECT_NE(no.out.find("All the saved articles will be permanently deleted. Are you sure? [y/N] "),
              std::string::npos)
        << no.out;
    EXPECT_NE(CCliRun(root.Path(), "server list").out.find("news.example.org"), std::string::npos);
    const CRun yes = RunOnTerminal(root, {"server", "delete", "news.example.org"}, "y");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_EQ(CCliRun(root.Path(), "server list").out.find("news.example.org"), std::string::npos);
}

// Compaction renames and rebuilds the database files, so it and an autoscan of
// another process never run on one data root at once, whichever came first.
TEST(TarnwickCliDatabase, CompactionAndAutoscanRefuseEachOtherOnOneDataRoot)
{
    // Each block holds the lock in one role and releases it when holder and the returned lock go
    // out of scope.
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
        // A refused compaction must leave the catalogue untouched: the same modification time and
        // no renamed _news.mdb beside it.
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
    // With no lock held, compaction succeeds again.
    EXPECT_EQ(RunCli(dir, "compact", errors).status, 0) << CTempDir::ReadFile(errors);
}

// With the secret store turned off, the password is read from standard input; empty input gives
// status 2.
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
    // After the later runs, no file under data may have any group or other permission bit, even
    // though the folder started as 0755. data must be 0700 and news.mdb 0600; symlink_status
    // checks links themselves rather than their targets.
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
    // Refused values: a bare 63-character string, a 64-character string ending in a non-hex 'z', a
    // certificate file the tool cannot accept, and a file that does not exist. Each must give
    // status 2 and mention "trusted certificate".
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
    // After the refusals the list has only its header, with columns as wide as their titles.
    EXPECT_EQ(RunCli(dir, "server list").out, "HOST  PORT  TLS  USER  NEWSGROUPS\n") << "nothing was added";
    // A SHA256: prefix followed by 64 hex digits is accepted, and the listed server then shows "-"
    // for its missing user.
    EXPECT_EQ(
        RunCli(dir, "server add news.example.org --tls tls --trusted-cert SHA256:" + std::string(64, 'B'))
            .status,
        0);
    EXPECT_EQ(RunCli(dir, "server list").out, "HOST              PORT  TLS  USER  NEWSGROUPS\n"
                                              "news.example.org  119   tls  -     0\n");
}
