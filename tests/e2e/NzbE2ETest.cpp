// NZB import end to end: sets posted to the news server by a real yEnc encoder,
// with PAR2 files made by par2 itself, fetched back through the command-line
// front end; a scripted second server holds what the first one lacks.
#include "CE2EServer.h"
#include "CRawNntp.h"
#include "support/CNntpTestServer.h"
#include "support/CTempDir.h"

#include "download/CNzbReader.h"
#include "download/CPar2Check.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The news server's control program; it makes and removes the per-test newsgroup, so it must be
// executable and run as root.
const char* const kCtlinnd = "/usr/lib/news/bin/ctlinnd";

// Exit status and captured output of one program run; status stays -1 unless RunProgram sets it.
struct CRun
{
    int status = -1;
    std::string output;
};

CRun RunArgv(const std::vector<std::string>& argv)
{
    CRun run;
    run.status = CPar2Check::RunProgram(argv, run.output);
    return run;
}

// Names only, without folders, of the regular files directly in the folder, sorted so two listings
// compare equal regardless of directory order.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own newsgroup, a fresh configuration pointing at the local server, a folder
// holding the posted set and a download folder.
class NzbImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CE2EServer& server = CE2EServer::Get();
        TW_REQUIRE_NEWS_SERVER(server.port);
        // Skips unless the server is on port 119 and ctlinnd can be run as root; when
        // CE2EServer::RequiredByCi() holds, the same lack is a failure instead of a skip.
        if (server.port != 119 || ::access(kCtlinnd, X_OK) != 0 || ::geteuid() != 0)
        {
            if (CE2EServer::RequiredByCi())
                FAIL() << "ctlinnd on a server at port 119 is needed to make the test's newsgroup";
            GTEST_SKIP() << "ctlinnd on a server at port 119 is needed to make the test's newsgroup";
        }
        // Dividing the clock count by 1000 keeps the group name shorter while still differing
        // between runs.
        m_group = "local.tarnwick.nzb." +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count() / 1000);
        ASSERT_EQ(RunArgv({kCtlinnd, "-t", "20", "newgroup", m_group, "y", "tarnwick"}).status, 0);
        // Set only after newgroup succeeded, so TearDown removes only a group this test made, even
        // when a later ASSERT in SetUp fails.
        m_made = true;
        ::setenv("TARNWICK_CONFIG_DIR", (m_data / "config").c_str(), 1);
        // Registers the local server so Import can fetch from it; later tests add a second server
        // by name.
        ASSERT_EQ(Cli({"server", "add", "127.0.0.1"}).status, 0);
    }

    void TearDown() override
    {
        if (m_made)
            RunArgv({kCtlinnd, "-t", "20", "rmgroup", m_group});
    }

    // Prepends the program path and -C with this test's data folder to every argument list.
    CRun Cli(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {TW_CLI_PATH, "-C", m_data.Path()});
        return RunArgv(arguments);
    }

    // Posts a set; extra options go to post_nzb_set.py.
    void Post(std::vector<std::string> options)
    {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(TW_SOURCE_DIR) + "/tests/e2e/post_nzb_set.py",
                                         "127.0.0.1",
                                         "119",
                                         m_group,
                                         m_set.Path()};
        argv.insert(argv.end(), options.begin(), options.end());
        CRun posted = RunArgv(argv);
        ASSERT_EQ(posted.status, 0) << posted.output;
        // The script's output is expected to contain "posted N"; rfind takes the last one, and
        // skipping the seven characters of "posted " leaves atoi at N, e.g. "posted 12 articles"
        // gives 12.
        const size_t at = posted.output.rfind("posted ");
        ASSERT_NE(at, std::string::npos) << posted.output;
        const int articles = std::atoi(posted.output.c_str() + at + 7);
        CRawNntp nntp("127.0.0.1", 119);
        std::string reply;
        const std::string expected = "211 " + std::to_string(articles) + " ";
        // Polls up to 50 times at 100 ms, about five seconds, until GROUP reports exactly the
        // posted article count, so Import never runs before the server has filed every article.
        for (int i = 0; i < 50 && reply.rfind(expected, 0) != 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            reply = nntp.Command("GROUP " + m_group);
        }
        ASSERT_EQ(reply.rfind(expected, 0), 0u) << reply;
    }

    // Imports the poster's set.nzb into the download folder; extra options such as --server go
    // after the fixed ones.
    CRun Import(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"nzb", m_set / "set.nzb", "--to", m_out.Path()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Cli(arguments);
    }

    // Every original data file is in the download folder, byte for byte.
    void ExpectOriginals()
    {
        for (const std::string& name : Files(m_set / "originals"))
        {
            // PAR2 files made alongside the originals are not expected among the results.
            if (CPar2Check::IsPar2Name(name))
                continue;
            // ASSERT stops at the first missing file rather than reading a file that is not there.
            ASSERT_TRUE(fs::exists(m_out / name)) << name;
            EXPECT_TRUE(CTempDir::ReadFile(m_out / name) == CTempDir::ReadFile(m_set / ("originals/" + name)))
                << name;
        }
    }

    CTempDir m_data;
    CTempDir m_set;
    CTempDir m_out;
    std::string m_group;
    bool m_made = false;
};
} // namespace

TEST_F(NzbImport, DownloadsByteForByteAndASecondImportFetchesNothing)
{
    // Two files of 300,000 bytes in 100,000-byte parts, so exactly two files are expected to be
    // placed.
    Post({"--files", "2", "--size", "300000", "--part", "100000"});
    CRun first = Import();
    ASSERT_EQ(first.status, 0) << first.output;
    ExpectOriginals();
    const std::vector<std::string> placed = Files(m_out.Path());
    EXPECT_EQ(placed.size(), 2u);
    CRun second = Import();
    EXPECT_EQ(second.status, 0) << second.output;
    // Nothing placed twice under a time-stamped name.
    EXPECT_EQ(Files(m_out.Path()), placed);
}

TEST_F(NzbImport, AMissingSegmentIsRepairedFromThePostedVolumes)
{
    // One article is held back, so the import can only succeed by repairing from the posted
    // volumes.
    Post({"--par2", "20", "--volumes", "3", "--withhold", "1:2"});
    CRun run = Import();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("PAR2: repaired"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("repaired with PAR2"), std::string::npos) << run.output;
    ExpectOriginals();
}

TEST_F(NzbImport, TooFewVolumesLeaveTheSetReportedDamaged)
{
    // Two articles held back and only one small volume set, so repair must fail and exit status 1
    // is expected.
    Post({"--par2", "5", "--volumes", "1", "--withhold", "1:2", "--withhold", "2:1"});
    CRun run = Import();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("PAR2: could not be repaired"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("incomplete: file1-"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("segment 2 not got"), std::string::npos) << run.output;
    // The damaged files are not among the results.
    for (const std::string& name : Files(m_out.Path()))
        EXPECT_EQ(name.rfind("file", 0), std::string::npos) << name;
}

// Withheld articles are saved by the script in the set's withheld folder, each under its message
// id, which the scripted server is loaded with.
TEST_F(NzbImport, AFallbackServerSuppliesTheSegmentTheFirstLacks)
{
    Post({"--withhold", "1:2"});
    CNntpTestServer fallback;
    for (const std::string& id : Files(m_set / "withheld"))
        fallback.AddArticleById("<" + id + ">", CTempDir::ReadFile(m_set / ("withheld/" + id)));
    ASSERT_EQ(Cli({"server", "add", "localhost", "--port", std::to_string(fallback.Port())}).status, 0);
    // With only the first server named, the withheld segment has no source and the import reports
    // the server's 430.
    CRun alone = Import({"--server", "127.0.0.1"});
    EXPECT_EQ(alone.status, 1) << alone.output;
    EXPECT_NE(alone.output.find("no such article (430)"), std::string::npos) << alone.output;
    CRun both = Import({"--server", "127.0.0.1", "--server", "localhost"});
    EXPECT_EQ(both.status, 0) << both.output;
    ExpectOriginals();
    // Only the missing segment was asked of the fallback, on the second run.
    int asked = 0;
    // Commands are counted over both imports; a count of one shows the first run never asked the
    // fallback and the second asked only for the missing segment.
    for (const std::string& command : fallback.Commands())
        asked += command.rfind("ARTICLE", 0) == 0 ? 1 : 0;
    EXPECT_EQ(asked, 1);
}

TEST_F(NzbImport, ADamagedSegmentIsAskedOfTheNextServer)
{
    // One article is withheld and another posted damaged; the spoiled folder holds the damaged
    // copy, while the good copy of the same id is found in the withheld folder.
    Post({"--withhold", "2:1", "--spoil", "1:2"});
    CNntpTestServer fallback;
    const std::vector<std::string> spoiled = Files(m_set / "spoiled");
    ASSERT_EQ(spoiled.size(), 1u);
    const std::string id = spoiled.front();
    fallback.AddArticleById("<" + id + ">", CTempDir::ReadFile(m_set / ("spoiled/" + id)));
    // Every withheld article except the spoiled one goes to the fallback in good form, so only the
    // damaged segment stays without a good copy.
    for (const std::string& missing : Files(m_set / "withheld"))
        if (missing != id)
            fallback.AddArticleById("<" + missing + ">", CTempDir::ReadFile(m_set / ("withheld/" + missing)));
    ASSERT_EQ(Cli({"server", "add", "localhost", "--port", std::to_string(fallback.Port())}).status, 0);
    const std::vector<std::string> both = {"--server", "127.0.0.1", "--server", "localhost"};
    // No server has a good copy: the file is reported with what each said, and not placed.
    CRun bad = Import(both);
    EXPECT_EQ(bad.status, 1) << bad.output;
    const size_t line = bad.output.find("incomplete: file1-");
    ASSERT_NE(line, std::string::npos) << bad.output;
    // Cuts out the single report line for file1 so the two per-server CRC-32 findings are checked
    // on that line alone.
    const std::string report = bad.output.substr(line, bad.output.find('\n', line) - line);
    EXPECT_NE(report.find("segment 2: no good copy (127.0.0.1: CRC-32 "), std::string::npos) << report;
    EXPECT_NE(report.find("; localhost: CRC-32 "), std::string::npos) << report;
    // The second file still completes while the first is refused, so one bad file does not stop
    // the rest of the set.
    EXPECT_NE(bad.output.find("complete: file2-"), std::string::npos) << bad.output;
    for (const std::string& name : Files(m_out.Path()))
        EXPECT_EQ(name.rfind("file1-", 0), std::string::npos) << name;
    // The fallback now holds a good copy: the damaged segment comes from it.
    fallback.AddArticleById("<" + id + ">", CTempDir::ReadFile(m_set / ("withheld/" + id)));
    CRun good = Import(both);
    EXPECT_EQ(good.status, 0) << good.output;
    ExpectOriginals();
}

TEST_F(NzbImport, AnExportedSeriesImportsBackToTheSameFiles)
{
    Post({"--files", "1", "--size", "250000", "--part", "100000"});
    // Catalogue, subscription and header sync come before the export, which reads the synchronized
    // headers of the group.
    for (std::vector<std::string> command :
         {std::vector<std::string>{"category", "add", "127.0.0.1", "Nzb"},
          std::vector<std::string>{"groups", "add", "127.0.0.1", m_group},
          std::vector<std::string>{"subscribe", "127.0.0.1", "Nzb", m_group},
          std::vector<std::string>{"sync", "127.0.0.1", m_group}})
    {
        CRun run = Cli(command);
        ASSERT_EQ(run.status, 0) << command[0] << "\n" << run.output;
    }
    const std::string exported = m_set / "exported.nzb";
    CRun exportRun = Cli({"nzb-export", "127.0.0.1", m_group, exported, "2", "--series", "--online"});
    ASSERT_EQ(exportRun.status, 0) << exportRun.output;
    // 250,000 bytes in 100,000-byte parts give segments of 100,000, 100,000 and 50,000, hence
    // three segments in one file.
    EXPECT_NE(exportRun.output.find("1 files, 3 segments"), std::string::npos) << exportRun.output;
    // Each segment's bytes is its article's size as the server counts it: the posted
    // yEnc body (what the poster's NZB lists) and the header lines.
    const CNzbDocument posted = CNzbReader::ReadFile(m_set / "set.nzb");
    const CNzbDocument written = CNzbReader::ReadFile(exported);
    ASSERT_EQ(written.files.size(), 1u);
    ASSERT_EQ(written.files[0].segments.size(), posted.files[0].segments.size());
    for (size_t i = 0; i < posted.files[0].segments.size(); ++i)
    {
        const uint64_t body = posted.files[0].segments[i].bytes;
        const uint64_t bytes = written.files[0].segments[i].bytes;
        EXPECT_GT(bytes, body) << i;
        // The 2048-byte bound allows for the header lines while still catching a size taken from
        // something else.
        EXPECT_LT(bytes, body + 2048) << i;
    }
    // The exported NZB, not the poster's, drives this import, so byte-equal results show the
    // export names every segment correctly.
    CRun run = Cli({"nzb", exported, "--to", m_out.Path()});
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectOriginals();
}
