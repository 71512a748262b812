// The off-line mode end to end: a corpus made by real encoders is posted to the
// news server, the command-line front end sets up server, category and
// subscription and runs the autoscan, and the stored results are checked.
#include "CE2EServer.h"
#include "CRawNntp.h"
#include "support/CTempDir.h"

#include "db/CADODatabase.h"
#include "db/CADORecordset.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace
{
// The INN control program, used to create and remove the test's newsgroup; SetUp requires it to be
// executable and the test to run as root.
const char* const kCtlinnd = "/usr/lib/news/bin/ctlinnd";
// Runs the scripts that post the articles.
const char* const kPython = "/usr/bin/python3";

struct CRun
{
    // Stays -1 when the command could not be started or did not exit normally.
    int status = -1;
    std::string output;
};

// Runs a shell command line and collects its standard output.
CRun RunShell(const std::string& command)
{
    CRun run;
    // pclose is the deleter, so the stream is closed even on an early return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return run;
    char buffer[4096];
    size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        run.output.append(buffer, length);
    // release() hands the stream over, so the deleter does not close it a second time.
    int status = ::pclose(pipe.release());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    // Splits on '\n' only; a CR before it stays at the end of the line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An activity-log line without its time stamp ("12/13/2026 02:03:45 PM "); the
// summary line has none.
std::string WithoutStamp(const std::string& line)
{
    // 23 characters: "12/13/2026 " is 11 and "02:03:45 PM " is 12. The slashes at 2 and 5 tell a
    // stamped line from the summary line.
    return line.size() > 23 && line[2] == '/' && line[5] == '/' ? line.substr(23) : line;
}

struct CPosted
{
    std::string kind;
    std::string subject;
    std::string attachment;
};

std::vector<CPosted> ReadManifest(const std::string& path)
{
    // One tab-separated line per posted article: kind, subject, attachment. A missing field is
    // left empty, and "-" as the attachment means none.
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
    // Rows are keyed by ArticleID, which the tests match to posting order.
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
        // Skips when no server is configured, when it is not on port 119, or when ctlinnd or root
        // rights are missing; under CI the last case is a failure instead.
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
        // A time-based suffix keeps runs from sharing a group.
        m_group = "local.tarnwick.batch." +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count() / 1000);
        ASSERT_EQ(RunShell(std::string(kCtlinnd) + " -t 20 newgroup " + m_group + " y tarnwick").status, 0);
        // Set only after the group exists, so TearDown removes only what was made.
        m_made = true;
        ::mkdir(m_data.Path().c_str(), 0700);
    }

    void TearDown() override
    {
        // Removal output is thrown away and its status is not checked.
        if (m_made)
            RunShell(std::string(kCtlinnd) + " -t 20 rmgroup " + m_group + " >/dev/null 2>&1");
    }

    // tarnwick-cli with this test's data root and settings (or another root's).
    CRun Cli(const std::string& arguments) { return Cli(arguments, m_data.Path()); }
    // The configuration folder and the data root both follow root, so two roots keep fully
    // separate settings; stderr is merged into the captured output.
    static CRun Cli(const std::string& arguments, const std::string& root)
    {
        return RunShell("TARNWICK_CONFIG_DIR='" + root + "/config' '" + TW_CLI_PATH + "' -C '" + root + "' " +
                        arguments + " 2>&1");
    }

    void PostCorpus()
    {
        const CE2EServer& server = CE2EServer::Get();
        // The script posts the corpus to the group and writes manifest.txt into the corpus folder.
        CRun posted = RunShell(std::string(kPython) + " '" + TW_SOURCE_DIR + "/tests/e2e/post_corpus.py' " +
                               server.host + " " + std::to_string(server.port) + " " + m_group + " '" +
                               m_corpus.Path() + "' 2>&1");
        ASSERT_EQ(posted.status, 0) << posted.output;
        m_posted = ReadManifest(m_corpus / "manifest.txt");
        // The corpus is 14 articles.
        ASSERT_EQ(m_posted.size(), 14u);
        // The server files each article as it takes it; wait until all are listed.
        CRawNntp nntp(server.host, server.port);
        std::string reply;
        // Up to 50 polls 100 ms apart; a GROUP reply starting "211 14 " means the server lists 14
        // articles.
        for (int i = 0; i < 50; ++i)
        {
            reply = nntp.Command("GROUP " + m_group);
            if (reply.rfind("211 14 ", 0) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // FAIL here only ends PostCorpus, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        FAIL() << "the group does not list the corpus: " << reply;
    }

    void SetUpCatalogue() { SetUpCatalogue(m_data.Path()); }
    void SetUpCatalogue(const std::string& root)
    {
        // Server, category with autoscan on, the group and the subscription, in that order: each
        // later command names what the earlier ones set up.
        for (const std::string& command :
             {std::string("server add 127.0.0.1"), std::string("category add 127.0.0.1 Batch --autoscan on"),
              "groups add 127.0.0.1 " + m_group, "subscribe 127.0.0.1 Batch " + m_group})
        {
            CRun run = Cli(command, root);
            ASSERT_EQ(run.status, 0) << command << "\n" << run.output;
        }
    }

    // Articles and their databases are kept in <root>/<server>/<group>, and attachments in its
    // Detach folder.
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
    // True when a line, with its time stamp removed, equals text exactly.
    auto logged = [&](const std::string& text)
    { return std::find(log.begin(), log.end(), text) != log.end(); };
    EXPECT_TRUE(logged("Selecting news group " + m_group + "...")) << first.output;
    EXPECT_TRUE(logged("Message count on server: 13")) << first.output;
    // Each of the 14 articles is downloaded.
    for (int n = 1; n <= 14; ++n)
        EXPECT_TRUE(logged("Downloading article " + std::to_string(n) + "...")) << n;
    EXPECT_TRUE(logged("Decoded multi-part file - yenc-multi.bin"));
    EXPECT_TRUE(logged("Decoded multi-part file - uu-series.bin"));
    EXPECT_TRUE(logged("converted to HTML document."));
    ASSERT_GE(log.size(), 3u);
    // The last three lines come in this order, with the summary last, 14 fetched and nothing
    // failed or skipped.
    EXPECT_EQ(log[log.size() - 3], "Download completed");
    EXPECT_EQ(log[log.size() - 2], "Completed.");
    EXPECT_EQ(log.back().rfind("Summary: 14 articles fetched, ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(" decoded, 0 failed, 0 skipped"), std::string::npos) << log.back();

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
        // ArticleID n is the n-th posted article.
        const CStoredRow& row = rows[static_cast<long long>(i + 1)];
        SCOPED_TRACE(posted.subject);
        // A reply is stored without its "Re: " prefix and with the Re flag set.
        const bool reply = posted.subject.rfind("Re: ", 0) == 0;
        EXPECT_EQ(row.subject, reply ? posted.subject.substr(4) : posted.subject);
        EXPECT_EQ(row.re, reply);
        if (posted.attachment != "-")
        {
                // A stored attachment list ends with '|' after the name.
                EXPECT_EQ(row.attachment, posted.attachment + "|");
        }
        EXPECT_EQ(row.mht, posted.kind == "html");
        // Only HTML articles and parts of yEnc or uuencoded series are marked multi-part.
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
    // The uuencode "begin" line must be gone from the stored text.
    EXPECT_EQ(uuArticle.find("begin 6"), std::string::npos);

    // The event log holds the two joins and nothing failed.
    const std::vector<std::string> events = Lines(CTempDir::ReadFile(m_data / "Event.log"));
    // Exactly two events, the yEnc join first.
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
    // No "Downloading article" line: the second run fetches and decodes nothing.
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
                                            "Completed.",
                                            "Summary: 0 articles fetched, 0 files decoded, 0 failed, 0 skipped"};
    EXPECT_EQ(again, fixed) << second.output;
    // Nothing is added to the event log or to the database.
    EXPECT_EQ(Lines(CTempDir::ReadFile(m_data / "Event.log")).size(), 2u);
    EXPECT_EQ(ReadArticleRows(GroupFolder() + "/news.offline.mdb").size(), 14u);
}

// Several connections per server change how fast, never what: the same files,
// rows and log lines as with one.
TEST_F(BatchAutoscan, FourConnectionsGiveTheFilesRowsAndLogOfOne)
{
    ASSERT_NO_FATAL_FAILURE(PostCorpus());
    struct CResult
    {
        std::vector<std::string> log;
        std::map<long long, CStoredRow> rows;
        std::map<std::string, std::string> files;
        size_t events = 0;
    } results[2];
    // One data root per run, so the two runs share nothing but the posted group.
    CTempDir roots[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::string root = roots[run].Path();
        ::mkdir(root.c_str(), 0700);
        SCOPED_TRACE(root);
        ASSERT_NO_FATAL_FAILURE(SetUpCatalogue(root));
        // Run 0 uses one connection per server, run 1 uses four.
        CRun set = Cli(std::string("config set Advanced ServerConnections ") + (run == 0 ? "1" : "4") +
                           " --number",
                       root);
        ASSERT_EQ(set.status, 0) << set.output;
        CRun scan = Cli("autoscan", root);
        ASSERT_EQ(scan.status, 0) << scan.output;
        for (const std::string& line : Lines(scan.output))
            results[run].log.push_back(WithoutStamp(line));
        const std::string group = root + "/127.0.0.1/" + m_group;
        results[run].rows = ReadArticleRows(group + "/news.offline.mdb");
        for (const std::string& folder : {group, group + "/Detach"})
        {
            // ls -p marks folders with '/', so grep -v / keeps plain files, and grep -v mdb drops
            // the databases, which are compared row by row instead.
            CRun listing = RunShell("ls -p '" + folder + "' | grep -v / | grep -v mdb");
            for (const std::string& name : Lines(listing.output))
                results[run].files[folder.substr(root.size()) + "/" + name] =
                    CTempDir::ReadFile(folder + "/" + name);
        }
        results[run].events = Lines(CTempDir::ReadFile(root + "/Event.log")).size();
    }
    // The same log lines in the same order.
    EXPECT_EQ(results[0].log, results[1].log);
    ASSERT_EQ(results[0].rows.size(), 14u);
    ASSERT_EQ(results[1].rows.size(), 14u);
    for (const auto& [number, row] : results[0].rows)
    {
        const CStoredRow& other = results[1].rows[number];
        EXPECT_EQ(std::tie(row.subject, row.attachment, row.mht, row.multiPart, row.re),
                  std::tie(other.subject, other.attachment, other.mht, other.multiPart, other.re))
            << number;
    }
    // More than 14 files: the articles plus the detached attachments.
    EXPECT_GT(results[0].files.size(), 14u);
    EXPECT_TRUE(results[0].files == results[1].files);
    EXPECT_EQ(results[0].events, results[1].events);
}

TEST_F(BatchAutoscan, ShowFetchesOneArticleOnDemandAndPrintsItsPage)
{
    ASSERT_NO_FATAL_FAILURE(PostCorpus());
    ASSERT_NO_FATAL_FAILURE(SetUpCatalogue());

    // Article 2; the CLI prints the page path as its last line.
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
    // Exit status 1 for an article not on the server.
    EXPECT_EQ(missing.status, 1) << missing.output;
}

// Articles as today's posting programs write them, posted to the server and through the
// command-line front end: every attachment decodes byte for byte under a safe name, and the
// page shows the encoded subject and the Latin-1 body as written.
TEST_F(BatchAutoscan, ArticlesAsPostersWriteThemDecodeAndShow)
{
    const CE2EServer& server = CE2EServer::Get();
    // post_forms.py posts articles in many posting styles and lists their fixture names, in
    // posting order, in posted.txt.
    CRun posted =
        RunShell(std::string(kPython) + " '" + TW_SOURCE_DIR + "/tests/e2e/post_forms.py' " + server.host +
                 " " + std::to_string(server.port) + " " + m_group + " '" + m_corpus.Path() + "' 2>&1");
    ASSERT_EQ(posted.status, 0) << posted.output;
    const std::vector<std::string> fixtures = Lines(CTempDir::ReadFile(m_corpus / "posted.txt"));
    ASSERT_NO_FATAL_FAILURE(SetUpCatalogue());
    // A From address for the CLI's own posts.
    ASSERT_EQ(Cli("config set User FromEMailAddress poster@tarnwick.test --text").status, 0);

    // A 150-byte file posted by the front end itself, with a UTF-8 body and with a plain one.
    std::string small;
    for (int i = 0; i < 150; ++i)
        small += static_cast<char>((i * 37 + 11) & 0xFF);
    CTempDir::WriteFile(m_corpus / "tiny.bin", small);
    CTempDir::WriteFile(m_corpus / "utf8.txt", "Gr\xC3\xBC\xC3\x9F"
                                               "e, the file follows.\n");
    CTempDir::WriteFile(m_corpus / "plain.txt", "The file follows.\n");
    for (const char* body : {"utf8.txt", "plain.txt"})
    {
        // Posted twice with the same attachment, once per body, so tiny.bin arrives twice.
        CRun post = Cli("post --host 127.0.0.1 --groups " + m_group + " --subject 'tiny file' --body-file '" +
                        (m_corpus / body) + "' --attach '" + (m_corpus / "tiny.bin") + "'");
        ASSERT_EQ(post.status, 0) << post.output;
    }
    // The fixture articles plus the two posted above.
    const size_t total = fixtures.size() + 2;
    CRawNntp nntp(server.host, server.port);
    std::string reply;
    // Up to 50 polls 100 ms apart until the GROUP reply counts every article; reply starts empty,
    // so the first poll always runs.
    for (int i = 0; i < 50 && reply.rfind("211 " + std::to_string(total) + " ", 0) != 0; ++i)
    {
        reply = nntp.Command("GROUP " + m_group);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(reply.rfind("211 " + std::to_string(total) + " ", 0), 0u) << reply;

    // The page of the Latin-1 article with the encoded subject, fetched on demand.
    const auto latin1 = std::find(fixtures.begin(), fixtures.end(), "latin1.art");
    ASSERT_NE(latin1, fixtures.end());
    // Article numbers follow posting order, so the fixture at index i is article i + 1.
    CRun shown = Cli("show 127.0.0.1 " + m_group + " " + std::to_string(latin1 - fixtures.begin() + 1));
    ASSERT_EQ(shown.status, 0) << shown.output;
    const std::string page = CTempDir::ReadFile(Lines(shown.output).back());
    // The page is UTF-8. The encoded subject and the Latin-1 body appear as UTF-8 bytes, and a
    // body line starting with one dot keeps that dot.
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("Subject: \xC3\x9C"
                        "ber die Br\xC3\xBC"
                        "cke<br>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Gr\xC3\xBC\xC3\x9F"
                        "e aus K\xC3\xB6ln\r<br>.a line starting with one dot</font>"),
              std::string::npos)
        << page;

    // Autoscan then decodes every attachment into Detach.
    CRun run = Cli("autoscan");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string detach = GroupFolder() + "/Detach/";
    // Each pair is a stored file name and the corpus payload it must equal; an empty payload means
    // the tiny file written above. Long and non-ASCII names are kept as written, and hostile.bin's
    // payload is stored as plain passwd inside Detach.
    const std::vector<std::pair<std::string, std::string>> decoded = {
        {"disp.bin", "disp.bin"},
        {"picture.png", "picture.png"},
        {"\xC3\x9C"
         "ber die Br\xC3\xBC"
         "cke mit einem recht langen Namen f\xC3\xBC"
         "r die Fortsetzung.zip",
         "brucke.bin"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e.mp3",
         "gruss.bin"},
        {"passwd", "hostile.bin"},
        {"banner.bin", "banner.bin"},
        {"small.txt", "small.txt"},
        {"file name with blanks.bin", "yforms.bin"},
        {"yseries.bin", "yseries.bin"},
        {"tiny.bin", ""}};
    for (const auto& [name, payload] : decoded)
    {
        SCOPED_TRACE(name);
        const std::string expected =
            payload.empty() ? small : CTempDir::ReadFile(m_corpus / (payload + ".payload"));
        EXPECT_TRUE(CTempDir::ReadFile(detach + name) == expected) << run.output;
    }
    // The second copies (BinHex, the tiny file) carry time-stamped names; nothing else is there.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(detach))
    {
        const std::string name = entry.path().filename().string();
        // A copy whose name starts with "banner.bin." or "tiny.bin." holds the same bytes as its
        // first copy.
        if (name.rfind("banner.bin.", 0) == 0 || name.rfind("tiny.bin.", 0) == 0)
        {
            EXPECT_TRUE(CTempDir::ReadFile(entry.path().string()) ==
                        (name[0] == 'b' ? CTempDir::ReadFile(m_corpus / "banner.bin.payload") : small))
                << name;
        }
        ++files;
    }
    // Only the listed files and the two extra copies.
    EXPECT_EQ(files, decoded.size() + 2);
}
} // namespace

namespace
{
// A news server on 127.0.0.2:119 that starts every article and then says nothing:
// a fetch that only a stop can end.
class CStallingServer
{
public:
    CStallingServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(119);
        ::inet_pton(AF_INET, "127.0.0.2", &address.sin_addr);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 4) != 0)
        {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        // Serves on its own thread so the test can run the CLI meanwhile.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CStallingServer()
    {
        // Nothing to stop when bind or listen failed.
        if (m_listen < 0)
            return;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        // Shutting down and closing the listening socket ends an accept that is still waiting, so
        // the join can return.
        m_thread.join();
    }
    bool Listening() const { return m_listen >= 0; }

private:
    void Serve()
    {
        // Serves one client only.
        int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        Say(client, "200 stalling server\r\n");
        std::string pending;
        char buffer[512];
        for (;;)
        {
            pollfd wait{client, POLLIN, 0};
            // Ten seconds without input, or an error, ends the session.
            if (::poll(&wait, 1, 10000) <= 0)
                break;
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            // Handles every complete CRLF-ended command; a partial one waits in pending.
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;)
            {
                std::string command = pending.substr(0, end);
                pending.erase(0, end + 2);
                // GROUP in either case gets a reply for three articles numbered 1 to 3. ARTICLE
                // gets the status line, headers and one body line but never the closing dot line,
                // so the fetch never completes.
                if (command.rfind("group", 0) == 0 || command.rfind("GROUP", 0) == 0)
                    Say(client, "211 3 1 3 alt.stall\r\n");
                else if (command.rfind("ARTICLE", 0) == 0)
                    Say(client, "220 1 <1@stall> article\r\nSubject: slow\r\nFrom: a@b.invalid\r\n\r\nfirst "
                                "line\r\n");
                else
                    Say(client, "500 what\r\n");
            }
        }
        ::close(client);
    }
    // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE in the test process.
    static void Say(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    int m_listen = -1;
    std::thread m_thread;
};
} // namespace

TEST(BatchAutoscanStop, CtrlCDuringAFetchStopsTheRunAndRemovesThePartialFile)
{
    CStallingServer server;
    if (!server.Listening())
        GTEST_SKIP() << "127.0.0.2:119 is not free for the stalling server";
    CTempDir data;
    // Builds the CLI command line for this data root.
    auto cli = [&](const std::string& arguments)
    {
        return "TARNWICK_CONFIG_DIR='" + (data / "config") + "' '" + TW_CLI_PATH + "' -C '" + data.Path() +
               "' " + arguments;
    };
    for (const char* command : {"server add 127.0.0.2", "category add 127.0.0.2 Stall --autoscan on",
                                "groups add 127.0.0.2 alt.stall", "subscribe 127.0.0.2 Stall alt.stall"})
        ASSERT_EQ(RunShell(cli(command) + " 2>&1").status, 0) << command;

    // The run in the background; Ctrl-C once the article has started to arrive.
    const std::string partial = data / "127.0.0.2/alt.stall/1";
    // The child's standard output and error go to this file.
    const std::string output = data / "autoscan.out";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, the configuration folder is set through the environment, both output streams
    // go to the file, and the CLI replaces the process. Exit code 127 means it could not be
    // started.
    if (child == 0)
    {
        ::setenv("TARNWICK_CONFIG_DIR", (data / "config").c_str(), 1);
        int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(TW_CLI_PATH, "tarnwick-cli", "-C", data.Path().c_str(), "autoscan",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 1000 checks 10 ms apart for article 1's file, which appears once the article begins to
    // arrive.
    for (int i = 0; i < 1000 && !std::ifstream(partial).good(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::ifstream(partial).good()) << "the fetch did not start";
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 1 for an interrupted run.
    CRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, {}};
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> log;
    for (const std::string& line : Lines(CTempDir::ReadFile(output)))
        log.push_back(WithoutStamp(line));
    ASSERT_GE(log.size(), 3u) << CTempDir::ReadFile(output);
    // The run ends with the download line, the stop and the abort, in that order.
    EXPECT_EQ(log[log.size() - 3], "Downloading article 1...");
    EXPECT_EQ(log[log.size() - 2], "Stopping download...");
    EXPECT_EQ(log.back(), "Download aborted");
    // The partly written article file is removed.
    EXPECT_FALSE(std::ifstream(partial).good());
}
