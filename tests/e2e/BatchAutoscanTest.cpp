// The off-line mode end to end: a corpus made by real encoders is posted to the
// news server, the command-line front end sets up server, category and
// subscription and runs the autoscan, and the stored results are checked.
#include "CE2EServer.h"
#include "CRawNntp.h"
#include "support/CTempDir.h"

#include "db/CADODatabase.h"
#include "db/CADORecordset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* const kCtlinnd = "/usr/lib/news/bin/ctlinnd";
const char* const kPython = "/usr/bin/python3";

struct CRun
{
    int status = -1;
    std::string output;
};

// Runs a shell command line and collects its standard output.
CRun RunShell(const std::string& command)
{
    CRun run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return run;
    char buffer[4096];
    size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        run.output.append(buffer, length);
    int status = ::pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An activity-log line without its time stamp ("12/13/2026 02:03:45 PM ").
std::string WithoutStamp(const std::string& line)
{
    return line.size() > 23 ? line.substr(23) : line;
}

struct CPosted
{
    std::string kind;
    std::string subject;
    std::string attachment;
};

std::vector<CPosted> ReadManifest(const std::string& path)
{
    std::vector<CPosted> posted;
    for (const std::string& line : Lines(CTempDir::ReadFile(path)))
    {
        std::istringstream fields(line);
        CPosted item;
        std::getline(fields, item.kind, '\t');
        std::getline(fields, item.subject, '\t');
        std::getline(fields, item.attachment, '\t');
        posted.push_back(item);
    }
    return posted;
}

struct CStoredRow
{
    std::string subject;
    std::string attachment;
    bool mht = false;
    bool multiPart = false;
    bool re = false;
};

std::map<long long, CStoredRow> ReadArticleRows(const std::string& databasePath)
{
    auto database = std::make_shared<CADODatabase>();
    database->Open(databasePath);
    CADORecordset rows(database);
    rows.Open("select ArticleID, Subject, Attachment, MHT, MultiPart, Re from Article");
    std::map<long long, CStoredRow> stored;
    for (; !rows.IsEOF(); rows.MoveNext())
        stored[rows.GetInt("ArticleID")] = {rows.GetString("Subject"), rows.GetString("Attachment"),
                                            rows.GetBoolean("MHT"), rows.GetBoolean("MultiPart"),
                                            rows.GetBoolean("Re")};
    return stored;
}

// A newsgroup of this test's own, removed again at the end.
class BatchAutoscan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CE2EServer& server = CE2EServer::Get();
        TW_REQUIRE_NEWS_SERVER(server.port);
        if (server.port != 119)
            GTEST_SKIP() << "the catalogue has no port: the server must listen on 119";
        if (::access(kCtlinnd, X_OK) != 0 || ::geteuid() != 0)
        {
            if (CE2EServer::RequiredByCi())
                FAIL() << "ctlinnd is needed to make the test's newsgroup";
            GTEST_SKIP() << "ctlinnd is needed to make the test's newsgroup";
        }
        m_group = "local.tarnwick.batch." +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count() / 1000);
        ASSERT_EQ(RunShell(std::string(kCtlinnd) + " -t 20 newgroup " + m_group + " y tarnwick").status, 0);
        m_made = true;
        ::mkdir(m_data.Path().c_str(), 0700);
    }

    void TearDown() override
    {
        if (m_made)
            RunShell(std::string(kCtlinnd) + " -t 20 rmgroup " + m_group + " >/dev/null 2>&1");
    }

    // tarnwick-cli with this test's data root and settings.
    CRun Cli(const std::string& arguments)
    {
        return RunShell("TARNWICK_CONFIG_DIR='" + (m_data / "config") + "' '" + TW_CLI_PATH + "' -C '" +
                        m_data.Path() + "' " + arguments + " 2>&1");
    }

    void PostCorpus()
    {
        const CE2EServer& server = CE2EServer::Get();
        CRun posted = RunShell(std::string(kPython) + " '" + TW_SOURCE_DIR + "/tests/e2e/post_corpus.py' " +
                               server.host + " " + std::to_string(server.port) + " " + m_group + " '" +
                               m_corpus.Path() + "' 2>&1");
        ASSERT_EQ(posted.status, 0) << posted.output;
        m_posted = ReadManifest(m_corpus / "manifest.txt");
        ASSERT_EQ(m_posted.size(), 14u);
        // The server files each article as it takes it; wait until all are listed.
        CRawNntp nntp(server.host, server.port);
        std::string reply;
        for (int i = 0; i < 50; ++i)
        {
            reply = nntp.Command("GROUP " + m_group);
            if (reply.rfind("211 14 ", 0) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "the group does not list the corpus: " << reply;
    }

    void SetUpCatalogue()
    {
        for (const std::string& command :
             {std::string("server add 127.0.0.1"), std::string("category add 127.0.0.1 Batch --autoscan on"),
              "groups add 127.0.0.1 " + m_group, "subscribe 127.0.0.1 Batch " + m_group})
        {
            CRun run = Cli(command);
            ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
        }
    }

    std::string GroupFolder() const { return m_data / ("127.0.0.1/" + m_group); }

    CTempDir m_data;
    CTempDir m_corpus;
    std::string m_group;
    bool m_made = false;
    std::vector<CPosted> m_posted;
};

TEST_F(BatchAutoscan, StoresTheCorpusAndASecondRunFetchesNothing)
{
    ASSERT_NO_FATAL_FAILURE(PostCorpus());
    ASSERT_NO_FATAL_FAILURE(SetUpCatalogue());

    CRun first = Cli("autoscan");
    ASSERT_EQ(first.status, 0) << first.output;
    std::vector<std::string> log;
    for (const std::string& line : Lines(first.output))
        log.push_back(WithoutStamp(line));
    auto logged = [&](const std::string& text)
    { return std::find(log.begin(), log.end(), text) != log.end(); };
    EXPECT_TRUE(logged("Selecting news group " + m_group + "...")) << first.output;
    EXPECT_TRUE(logged("Message count on server: 13")) << first.output;
    for (int n = 1; n <= 14; ++n)
        EXPECT_TRUE(logged("Downloading article " + std::to_string(n) + "...")) << n;
    EXPECT_TRUE(logged("Decoded multi-part file - yenc-multi.bin"));
    EXPECT_TRUE(logged("Decoded multi-part file - uu-series.bin"));
    EXPECT_TRUE(logged("converted to HTML document."));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Download completed");
    EXPECT_EQ(log.back(), "Completed.");

    // Every attachment, single or joined from parts, equals its original.
    for (const char* name : {"uu-single.bin", "yenc-single.bin", "yenc-multi.bin", "uu-series.bin",
                             "mime-attachment.bin", "binhex.bin"})
    {
        const std::string original = CTempDir::ReadFile(m_corpus / (std::string("originals/") + name));
        const std::string decoded = CTempDir::ReadFile(GroupFolder() + "/Detach/" + name);
        ASSERT_FALSE(original.empty()) << name;
        EXPECT_TRUE(decoded == original)
            << name << ": " << decoded.size() << " bytes, " << original.size() << " expected";
    }

    // One Article row per posted article, in posting order.
    std::map<long long, CStoredRow> rows = ReadArticleRows(GroupFolder() + "/news.offline.mdb");
    ASSERT_EQ(rows.size(), 14u);
    for (size_t i = 0; i < m_posted.size(); ++i)
    {
        const CPosted& posted = m_posted[i];
        const CStoredRow& row = rows[static_cast<long long>(i + 1)];
        SCOPED_TRACE(posted.subject);
        const bool reply = posted.subject.rfind("Re: ", 0) == 0;
        EXPECT_EQ(row.subject, reply ? posted.subject.substr(4) : posted.subject);
        EXPECT_EQ(row.re, reply);
        if (posted.attachment != "-")
            EXPECT_EQ(row.attachment, posted.attachment + "|");
        EXPECT_EQ(row.mht, posted.kind == "html");
        EXPECT_EQ(row.multiPart,
                  posted.kind == "html" || posted.kind == "yenc-part" || posted.kind == "uu-part");
    }

    // The HTML article is a page with its header block; its raw file is gone.
    const std::string page = CTempDir::ReadFile(GroupFolder() + "/13.mht");
    EXPECT_NE(page.find("An HTML article"), std::string::npos);
    EXPECT_NE(page.find("Rich <b>words</b> of the page."), std::string::npos);
    EXPECT_FALSE(std::ifstream(GroupFolder() + "/13").good());
    // A single-part article keeps its text without the attachment block.
    const std::string uuArticle = CTempDir::ReadFile(GroupFolder() + "/4");
    EXPECT_NE(uuArticle.find("Here it is."), std::string::npos);
    EXPECT_EQ(uuArticle.find("begin 6"), std::string::npos);

    // The event log holds the two joins and nothing failed.
    const std::vector<std::string> events = Lines(CTempDir::ReadFile(m_data / "Event.log"));
    ASSERT_EQ(events.size(), 2u) << CTempDir::ReadFile(m_data / "Event.log");
    EXPECT_NE(events[0].find("Decoded yEncoded multi-part file - yenc-multi.bin"), std::string::npos);
    EXPECT_NE(events[1].find("Decoded UUEncoded or Base64 encoded multi-part file - uu-series.bin"),
              std::string::npos);

    // Unchanged group: nothing is fetched and only the fixed lines are logged.
    CRun second = Cli("autoscan");
    ASSERT_EQ(second.status, 0) << second.output;
    std::vector<std::string> again;
    for (const std::string& line : Lines(second.output))
        again.push_back(WithoutStamp(line));
    const std::vector<std::string> fixed = {"Scanning for expired articles of " + m_group + "...",
                                            "Opening connection...",
                                            "Initializing connection to 127.0.0.1 1 time...",
                                            "Posting is allowed.",
                                            "Connection opened",
                                            "Selecting news group " + m_group + "...",
                                            "Message count on server: 13",
                                            "Scanning messages of " + m_group + "...",
                                            "Creating article list...",
                                            "Scanning articles...",
                                            "Download completed",
                                            "Completed."};
    EXPECT_EQ(again, fixed) << second.output;
    EXPECT_EQ(Lines(CTempDir::ReadFile(m_data / "Event.log")).size(), 2u);
    EXPECT_EQ(ReadArticleRows(GroupFolder() + "/news.offline.mdb").size(), 14u);
}

TEST_F(BatchAutoscan, ShowFetchesOneArticleOnDemandAndPrintsItsPage)
{
    ASSERT_NO_FATAL_FAILURE(PostCorpus());
    ASSERT_NO_FATAL_FAILURE(SetUpCatalogue());

    CRun shown = Cli("show 127.0.0.1 " + m_group + " 2");
    ASSERT_EQ(shown.status, 0) << shown.output;
    std::vector<std::string> lines = Lines(shown.output);
    ASSERT_FALSE(lines.empty());
    const std::string pagePath = lines.back();
    const std::string page = CTempDir::ReadFile(pagePath);
    EXPECT_NE(page.find("A reply."), std::string::npos) << pagePath;
    EXPECT_NE(page.find("Batch corpus thread"), std::string::npos);
    // Only the one article was fetched, into the on-line database.
    EXPECT_TRUE(std::ifstream(GroupFolder() + "/2").good());
    EXPECT_FALSE(std::ifstream(GroupFolder() + "/1").good());
    std::map<long long, CStoredRow> rows = ReadArticleRows(GroupFolder() + "/news.online.mdb");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, 2);

    // Shown again: from the stored file, without fetching.
    CRun again = Cli("show 127.0.0.1 " + m_group + " 2");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("Downloading article"), std::string::npos) << again.output;
    EXPECT_EQ(Lines(again.output).back(), pagePath);

    // An article the server does not have is reported, and no page is printed.
    CRun missing = Cli("show 127.0.0.1 " + m_group + " 999");
    EXPECT_EQ(missing.status, 1) << missing.output;
}
} // namespace
