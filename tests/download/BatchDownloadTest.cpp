// The batch download against the scripted test server: what each fetch result
// does to the walk, what is logged, and what is stored.
#include "support/CNntpTestServer.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CControlFlags.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "core/NetworkState.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "db/IArticleListener.h"
#include "download/CArticleRange.h"
#include "download/CAutoscanScheduler.h"
#include "download/CDownloadEx.h"
#include "download/IHeaderList.h"
#include "nntp/IHostSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
using namespace std::chrono_literals;

const char* const kHost = "127.0.0.1";
const char* const kGroup = "local.test";

class CHostTable : public IHostSource
{
public:
    std::optional<CHostRecord> FindHost(const std::string& host) override
    {
        auto found = records.find(host);
        if (found == records.end())
            return std::nullopt;
        return found->second;
    }
    std::map<std::string, CHostRecord> records;
};

// Builds one article as CRLF-separated headers, a blank line and a one-line body; the number
// appears in the subject, the Message-ID and the body, so the test at 578 can tell which article
// was stored under a number by finding "body of n".
std::string Article(long long number)
{
    return "From: poster@example.invalid\r\nNewsgroups: local.test\r\nSubject: article " +
           std::to_string(number) + "\r\nDate: Sun, 13 Dec 2026 10:00:00 -0000\r\nMessage-ID: <" +
           std::to_string(number) + "@example.invalid>\r\n\r\nbody of " + std::to_string(number) + "\r\n";
}

// Each test gets a fresh temporary directory, a message sink, a prompt recorder, control flags, a
// scripted server and a host table. Members are built in declaration order, so the directory
// exists before the constructor body writes settings and the data root. The seams are declared
// after the sink and prompt they point to, so they are torn down before them.
class BatchDownload : public ::testing::Test
{
protected:
    // Timeouts of 2 and a retry count of 1 keep failing fetches short. The host record is pointed
    // at the fixture server's port last, once the server is listening; tests with their own server
    // repoint the same record.
    BatchDownload()
    {
        CFirstRunSettings::EnsureAll();
        CEditReg settings;
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", 2);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 2);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", 1);
        CNewsSchema::EnsureDataRoot(GetDataRoot());
        flags.Publish();
        CHostRecord& record = hosts.records[kHost];
        record.host = kHost;
        record.port = server.Port();
    }

    // Declares the group range first to last on the server; only the numbers in present have an
    // article, so the others are gaps inside the range.
    void Serve(long long first, long long last, std::initializer_list<long long> present)
    {
        server.AddGroup(kGroup, first, last);
        for (long long n : present)
            server.AddArticle(n, Article(n));
    }

    // Runs one full batch download against the host table and returns its Failed() value, which
    // the tests expect to be 0 on success and 1 when the group cannot be selected.
    int RunDownload(const std::string& group = kGroup)
    {
        CDownloadEx download(kHost, group, CEngineContext::Installed());
        download.SetHostSource(&hosts);
        download.Download();
        return download.Failed();
    }

    // Only UWM_LOG_MESSAGE texts count as log lines; progress and status texts go through other
    // message ids.
    std::vector<std::string> Log() const { return sink.Texts(Msg::UWM_LOG_MESSAGE); }
    bool Logged(const std::string& line) const
    {
        std::vector<std::string> lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t ArticleCommands() const { return ArticleCommandsOf(server); }
    // Counts commands that begin with "ARTICLE ", including repeats, so a second request for the
    // same number raises the count.
    static size_t ArticleCommandsOf(const CNntpTestServer& from)
    {
        std::vector<std::string> commands = from.Commands();
        return static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                                 [](const std::string& c)
                                                 { return c.rfind("ARTICLE ", 0) == 0; }));
    }
    // Opens the store for this host and group in the given mode and asks whether that number has a
    // row; the synchronization tests pass 1, the others the default 0.
    bool Stored(long long number, int mode = 0)
    {
        CAfxDataAccessNNTP store(kHost, kGroup, mode);
        return store.ArticleExists(std::to_string(number));
    }
    static std::string GroupFolder() { return JoinPath({GetDataRoot(), kHost, kGroup}); }

    CTempDir dir{CTempDir::MakeCurrent | CTempDir::OwnSettings};
    CQueueSink sink;
    CRecordingPrompt prompt;
    CScopedSeams seams{&sink, &prompt};
    CControlFlags flags;
    CNntpTestServer server;
    CHostTable hosts;
};

// With articles 1, 2, 4 and 5 in a range of 1..5, the walk asks for all five numbers, logs a gap
// for 3, and stores the rest.
TEST_F(BatchDownload, FetchesTheRangeSkipsAMissingArticleAndASecondRunFetchesNothing)
{
    Serve(1, 5, {1, 2, 4, 5});
    EXPECT_EQ(RunDownload(), 0);
    // The count here is 4 for a range of 1..5, like 999999999 for 1..1000000000 and 0 for the
    // inverted 5..4 in the other tests.
    EXPECT_TRUE(Logged("Message count on server: 4"));
    EXPECT_TRUE(Logged("No such article 3 in group. It may be expired."));
    for (long long n : {1, 2, 4, 5})
        EXPECT_TRUE(Stored(n)) << n;
    EXPECT_FALSE(Stored(3));
    // A missing article leaves neither a row nor a file in the group folder.
    EXPECT_FALSE(FileExists(GroupFolder() + "/3"));
    ASSERT_GE(Log().size(), 2u);
    // The last two log lines, in this order, close a newsgroup that ran to its end.
    EXPECT_EQ(Log()[Log().size() - 2], "Download completed");
    EXPECT_EQ(Log().back(), "Completed.");
    EXPECT_EQ(ArticleCommands(), 5u);

    // Progress of the walk: the share of numbers before the current one.
    std::vector<std::string> progress = sink.Texts(Msg::UWM_UPDATE_SCREEN);
    // One progress text per number walked. For 1..5 the first shows 0 numbers before it (0%) and
    // the fifth shows 4 of 5 before it, so 80%; 100% is never shown.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.front(), "Downloading local.test from 127.0.0.1   0% completed");
    EXPECT_EQ(progress.back(), "Downloading local.test from 127.0.0.1  80% completed");

    // Clearing the sink makes Log() read only the second run, while the server keeps its command
    // list across both runs.
    sink.Take();
    EXPECT_EQ(RunDownload(), 0);
    EXPECT_EQ(ArticleCommands(), 6u); // only the missing one is asked again
    // A line may name "Downloading article" only for article 3: if the phrase is absent both finds
    // give npos, and otherwise they must land on the same position.
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Downloading article"), line.find("Downloading article 3")) << line;
}

// A shown header list fills while the run goes on: each article's commit is told
// as it happens, not one reload at the end of the newsgroup.
TEST_F(BatchDownload, EachStoredArticleReachesTheRowListenerAsItsOwnBatch)
{
    // Records every batch the download hands to the listener, keeping the batches apart so the
    // test can check how the rows were grouped.
    struct CRecorder : IArticleListener
    {
        void OnArticleEvents(const CArticleEvents& batch) override { batches.push_back(batch); }
        std::vector<CArticleEvents> batches;
    };
    auto recorder = std::make_shared<CRecorder>();
    Serve(1, 4, {1, 2, 4});
    CDownloadEx download(kHost, kGroup, CEngineContext::Installed());
    download.SetHostSource(&hosts);
    download.SetArticleListener(recorder);
    download.Download();
    EXPECT_EQ(download.Failed(), 0);
    std::vector<int64_t> added;
    for (const CArticleEvents& batch : recorder->batches)
        for (const CArticleEvent& event : batch)
            if (event.kind == CArticleEvent::EKind::Added)
            {
                // An Added event covers exactly one article number, tied to this newsgroup and to
                // the offline database file.
                EXPECT_EQ(event.first, event.last);
                EXPECT_EQ(event.newsgroup, kGroup);
                EXPECT_NE(event.database.find("news.offline.mdb"), std::string::npos) << event.database;
                added.push_back(event.first);
            }
    EXPECT_EQ(added, (std::vector<int64_t>{1, 2, 4}));
    // At least three batches for three stored articles means no two of them came in one batch.
    EXPECT_GE(recorder->batches.size(), 3u);
}

TEST_F(BatchDownload, AnEmptyGroupLogsOnlyTheFixedLines)
{
    // A range whose first number is above its last is an empty group: no ARTICLE command is sent
    // and only the fixed lines follow "Creating article list...".
    Serve(5, 4, {});
    EXPECT_EQ(RunDownload(), 0);
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Logged("Message count on server: 0"));
    auto from = std::find(log.begin(), log.end(), "Creating article list...");
    ASSERT_NE(from, log.end());
    EXPECT_EQ(std::vector<std::string>(from + 1, log.end()),
              (std::vector<std::string>{"Scanning articles...", "Download completed", "Completed."}));
    EXPECT_EQ(ArticleCommands(), 0u);
}

TEST_F(BatchDownload, FetchFailuresAreLoggedRetriedOnceAndSkipped)
{
    // Each case scripts how the server treats ARTICLE 2, how many times, which log lines must
    // start with the given texts, and whether article 2 ends up stored.
    struct Case
    {
        const char* name;
        std::string reply;
        CNntpTestServer::EAction action;
        int times;
        std::vector<std::string> lines;
        bool secondStored;
    } cases[] = {
        {"busy server (37)",
         "503 busy\r\n",
         CNntpTestServer::EAction::Reply,
         -1,
         {"Error: Retrieving article 2 from local.test failed. The article may be expired or server is "
          "busy."},
         false},
        {"dropped once, then fetched again",
         "",
         CNntpTestServer::EAction::ReplyAndClose,
         1,
         {"Downloading article 2 again..."},
         true},
        {"dropped twice",
         "",
         CNntpTestServer::EAction::ReplyAndClose,
         2,
         {"Downloading article 2 again...", "Downloading article 2 failed. "},
         false},
    };
    // Every case runs with one and with four connections; each iteration gets its own directory,
    // data root and server, so no row or file carries over.
    for (const int connections : {1, 4})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(connections);
            CTempDir root{CTempDir::MakeCurrent};
            CNewsSchema::EnsureDataRoot(GetDataRoot());
            CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ServerConnections", connections);
            CNntpTestServer local;
            local.AddGroup(kGroup, 1, 3);
            for (long long n : {1, 2, 3})
                local.AddArticle(n, Article(n));
            // The rule answers "ARTICLE 2" with the case's reply and action; times is how often it
            // applies, and the busy case passes -1.
            local.On("ARTICLE 2", c.reply, c.action, 0, c.times);
            // The shared host record is repointed at this iteration's server; the fixture's own
            // server is not used in this test.
            hosts.records[kHost].port = local.Port();
            // Messages left by earlier iterations are dropped so the log checks see this run only.
            sink.Take();
            EXPECT_EQ(RunDownload(), 0);
            std::vector<std::string> log = Log();
            for (const std::string& expected : c.lines)
            {
                // A prefix match, since logged lines may carry more text after the expected part.
                bool found =
                    std::any_of(log.begin(), log.end(),
                                [&](const std::string& line) { return line.rfind(expected, 0) == 0; });
                EXPECT_TRUE(found) << expected;
            }
            EXPECT_EQ(Stored(2), c.secondStored);
            EXPECT_TRUE(Stored(3)); // the walk goes on
            // The file for article 2 may exist only when article 2 was stored.
            EXPECT_FALSE(FileExists(GroupFolder() + "/2") && !c.secondStored);
        }
}

TEST_F(BatchDownload, AGroupThatCannotBeSelectedSetsTheFailedFlag)
{
    Serve(1, 1, {1});
    // The server only knows local.test, so selecting local.none fails the run before any scanning
    // line or ARTICLE command.
    EXPECT_EQ(RunDownload("local.none"), 1);
    EXPECT_FALSE(Logged("Scanning messages of local.none..."));
    EXPECT_EQ(ArticleCommands(), 0u);
}

TEST_F(BatchDownload, AHugeRangeIsWalkedFromItsStartWithoutListingIt)
{
    // A range of a billion numbers with no article at all: the walk must begin requesting at 1
    // straight away rather than building a list of the range first.
    Serve(1, 1000000000, {});
    // Polls the server's commands from a second thread and raises the abort flag once three
    // ARTICLE commands have arrived; join waits for it before the commands are read.
    std::thread stopper(
        [&]
        {
            // Three numbers asked for: enough to show the walk started at once.
            while (ArticleCommands() < 3)
                std::this_thread::sleep_for(1ms);
            flags.m_bIsReceiveAborted = 1;
        });
    RunDownload();
    stopper.join();
    std::vector<std::string> commands = server.Commands();
    auto first = std::find_if(commands.begin(), commands.end(),
                              [](const std::string& c) { return c.rfind("ARTICLE ", 0) == 0; });
    ASSERT_NE(first, commands.end());
    // The first ARTICLE command must be for the start of the range.
    EXPECT_EQ(*first, "ARTICLE 1");
    EXPECT_TRUE(Logged("Message count on server: 999999999"));
    // A stop ends the newsgroup without further output.
    EXPECT_FALSE(Logged("Download completed"));
}

// With sync mode set, RangeDownload fetches the given range directly: a missing number is reported
// once on the status line rather than in the log.
TEST_F(BatchDownload, SynchronizationModeReportsAMissingArticleAndSkipsAStoredFile)
{
    Serve(1, 3, {1, 2});
    flags.m_bSyncMode = 1;
    CDownloadEx download(kHost, kGroup, CEngineContext::Installed());
    download.SetHostSource(&hosts);
    EXPECT_EQ(download.RangeDownload(kHost, kGroup, CArticleRange::Single(3)), 0);
    EXPECT_EQ(sink.Texts(Msg::UWM_SET_STATUS_TEXT),
              (std::vector<std::string>{"No such article in group. It may be expired."}));

    // Writing 1.mht before the second range makes article 1 count as already stored, so only
    // article 2 is requested: the two ARTICLE commands are for 3 and 2.
    CTempDir::WriteFile(GroupFolder() + "/1.mht", "<html></html>");
    // The second call returns 1 where the first returned 0.
    EXPECT_EQ(download.RangeDownload(kHost, kGroup, CArticleRange(1, 2)), 1);
    EXPECT_TRUE(Stored(2, 1));
    EXPECT_FALSE(Stored(1, 1)); // its page exists: not fetched
    EXPECT_EQ(ArticleCommands(), 2u);
    // No batch progress in synchronization mode.
    for (const std::string& text : sink.Texts(Msg::UWM_UPDATE_SCREEN))
        EXPECT_EQ(text.find("Downloading"), std::string::npos) << text;
}

// Prepares a row for article 7 in the mode-1 store and its page on disk, then shows it through a
// header list that lends the store's connection; the server must see no connection at all.
TEST_F(BatchDownload, ShowArticleDisplaysAStoredPageWithoutTheServer)
{
    flags.m_bSyncMode = 1;
    CAfxDataAccessNNTP online(kHost, kGroup, 1);
    CHeaderMap fields{{"Subject", "a page"},
                      {"Date", "Sun, 13 Dec 2026 10:00:00 -0000"},
                      {"MultiPart", "1"},
                      {"Sender", "poster"},
                      {"SenderEMail", "poster@example.invalid"}};
    online.AddArticle(fields, {}, "7", false);
    CTempDir::WriteFile(GroupFolder() + "/7.mht", "<html><body>page</body></html>");
    struct CList : IHeaderList
    {
        std::shared_ptr<CADODatabase> connection;
        std::shared_ptr<CADODatabase> Connection() override { return connection; }
    } list;
    list.connection = online.Connection();
    // A handler that does nothing lets messages be sent without a window to receive them.
    sink.SetHandler([](CWindowMessage&) {});
    CDownloadEx download(kHost, kGroup, CEngineContext::Installed());
    download.SetHostSource(&hosts);
    download.SetHeaderList(&list);
    download.ShowArticle(kHost, kGroup, "7");
    EXPECT_TRUE(prompt.Warnings().empty()) << prompt.Warnings().front();
    EXPECT_EQ(server.Connections(), 0);
    std::vector<CWindowMessage> messages = sink.Take();
    auto page = std::find_if(messages.begin(), messages.end(),
                             [](const CWindowMessage& m) { return m.id == Msg::UWM_SHOW_PAGE; });
    ASSERT_NE(page, messages.end());
    EXPECT_EQ(page->target, EWindow::ArticleView);
    // The page message targets the article view and carries the page's path in the group folder.
    EXPECT_EQ(*page->text, GroupFolder() + "/7.mht");
}

// Without SetHeaderList there is no connection to borrow, and ShowArticle reports it through the
// prompt as a single warning text.
TEST_F(BatchDownload, ShowArticleWithoutTheHeaderListConnectionWarns)
{
    flags.m_bSyncMode = 1;
    sink.SetHandler([](CWindowMessage&) {});
    CDownloadEx download(kHost, kGroup, CEngineContext::Installed());
    download.SetHostSource(&hosts);
    download.ShowArticle(kHost, kGroup, "7");
    EXPECT_EQ(prompt.Warnings(),
              (std::vector<std::string>{"DownloadEx::ShowArticle\nFailed to get _ConnectionPtr. "
                                        "CAfxDataAccessNNTP::Getconnection"}));
}

TEST_F(BatchDownload, StopDuringAFetchRemovesThePartialFileAndLogsNoFailure)
{
    // The autoscan will not start while the machine is off-line, so the test cannot run then.
    if (IsInternetOffline())
        GTEST_SKIP() << "the autoscan refuses to start off-line";
    Serve(1, 3, {1, 3});
    // Article 2 gets a reply with part of a header and a first line, then the server stalls,
    // leaving the partial file 2 on disk mid-fetch.
    server.On("ARTICLE 2", "220 2 <2@test> article\r\nSubject: partial\r\n\r\nfirst line\r\n",
              CNntpTestServer::EAction::ReplyAndStall, 10000);
    // The scheduler takes the engine context, the flags, a runner that downloads one job and
    // returns true when it failed, and a source for the job list, here one job for this host and
    // group.
    CAutoscanScheduler scheduler(
        CEngineContext::Installed(), flags,
        [&](const CScanStruct& job)
        {
            CDownloadEx download(job.host, job.newsgroup, CEngineContext::Installed());
            download.SetHostSource(&hosts);
            download.Download();
            return download.Failed() != 0;
        },
        [] {
            return std::vector<CScanStruct>{{kHost, kGroup}};
        });
    scheduler.CreateScanStruct();
    scheduler.StartAutoscan();
    const std::string partial = GroupFolder() + "/2";
    // Waits up to about five seconds for the partial file, so the stop lands during the fetch of
    // article 2.
    for (int i = 0; i < 5000 && !FileExists(partial); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(FileExists(partial));
    scheduler.StopAutoscan();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());
    // After StopAutoscan the abort flag reads 0 again.
    EXPECT_EQ(flags.m_bIsReceiveAborted.load(), 0);
    // The session's own lines come before; the stop's two lines end the log.
    std::vector<std::string> appended = sink.Texts(Msg::UWM_LOG_APPEND);
    ASSERT_GE(appended.size(), 2u);
    // The stop's own two lines must be the last appended texts, after anything the session
    // appended.
    EXPECT_EQ(std::vector<std::string>(appended.end() - 2, appended.end()),
              (std::vector<std::string>{"Stopping download...", "Download aborted"}));
    // Stopping removes the partial file, leaves article 3 unfetched, and logs neither an error, a
    // failure nor a completion.
    EXPECT_FALSE(FileExists(partial));
    EXPECT_FALSE(Stored(3));
    for (const std::string& line : Log())
    {
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
        EXPECT_EQ(line.find("failed"), std::string::npos) << line;
        EXPECT_NE(line, "Download completed");
    }
}

// Every call the window's thread makes while the worker waits on a server that
// says nothing: none of them may wait for the worker or the network.
TEST_F(BatchDownload, TheWindowsCallsNeverWaitOnAStalledServer)
{
    if (IsInternetOffline())
        GTEST_SKIP() << "the autoscan refuses to start off-line";
    // Article 2 is answered with nothing and then a stall, so the worker is stuck on the network
    // while the window-side calls below run.
    Serve(1, 3, {1, 2, 3});
    server.On("ARTICLE 2", "", CNntpTestServer::EAction::ReplyAndStall, 30000);
    std::atomic<bool> workerEnded{false};
    CAutoscanScheduler scheduler(
        CEngineContext::Installed(), flags,
        [&](const CScanStruct& job)
        {
            CDownloadEx download(job.host, job.newsgroup, CEngineContext::Installed());
            download.SetHostSource(&hosts);
            download.Download();
            return download.Failed() != 0;
        },
        [] {
            return std::vector<CScanStruct>{{kHost, kGroup}};
        });
    scheduler.CreateScanStruct();
    ASSERT_TRUE(scheduler.StartAutoscan());
    // Article 1 being stored shows the worker has moved on to wait for article 2.
    for (int i = 0; i < 5000 && !Stored(1); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(Stored(1)); // the worker now waits for article 2

    EXPECT_TRUE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.CanStop());
    // A second start while one runs is refused and returns false.
    EXPECT_FALSE(scheduler.StartAutoscan()); // the refusal box, no lock held across it
    // A stop is two steps: RequestStop hands back a ticket and CompleteStop with that ticket
    // finishes it, which the test does at once.
    const std::optional<uint64_t> ticket = scheduler.RequestStop();
    ASSERT_TRUE(ticket.has_value());
    scheduler.CompleteStop(*ticket); // the window's timer, here at once
    EXPECT_FALSE(scheduler.IsRunning());
    // All of that came back while the server still held its answer.
    EXPECT_FALSE(Stored(2));
    const std::vector<std::string> appended = sink.Texts(Msg::UWM_LOG_APPEND);
    ASSERT_GE(appended.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(appended.end() - 2, appended.end()),
              (std::vector<std::string>{"Stopping download...", "Download aborted"}));

    // The worker's own stop flag ends its wait within a second slice.
    for (int i = 0; i < 10000 && !workerEnded; ++i)
    {
        for (const CWindowMessage& message : sink.Take())
            workerEnded = workerEnded || message.id == Msg::UWM_WORKER_ENDED;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(workerEnded.load());
    // The stopped worker must not go on to article 3.
    EXPECT_FALSE(Stored(3));
}
} // namespace

namespace
{
// The window of ARTICLE requests in flight: every per-article rule holds as
// with one request at a time, whatever happens to the requests on their way.
class BatchWindow : public BatchDownload
{
protected:
    // Each "Downloading article n..." line, in the order logged.
    std::vector<long long> Announced() const
    {
        std::vector<long long> numbers;
        const std::string prefix = "Downloading article ";
        for (const std::string& line : Log())
        {
            if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() + 3 &&
                line.compare(line.size() - 3, 3, "...") == 0 && line.find("again") == std::string::npos)
                numbers.push_back(std::stoll(line.substr(prefix.size())));
        }
        return numbers;
    }
    // Every number from first to last inclusive, or none when first is above last.
    static std::vector<long long> Numbers(long long first, long long last)
    {
        std::vector<long long> numbers;
        for (long long n = first; n <= last; ++n)
            numbers.push_back(n);
        return numbers;
    }
    // A group of 1..last with every article present, on the fixture server.
    void ServeAll(long long last)
    {
        server.AddGroup(kGroup, 1, last);
        for (long long n = 1; n <= last; ++n)
            server.AddArticle(n, Article(n));
    }
    // Article 2 comes after a pause, so that extra connections greet before the
    // walk is through, however fast this machine is.
    static void PauseAtSecond(CNntpTestServer& on)
    {
        // A full, dot-terminated reply for article 2 followed by a stall of 300, applied once;
        // later requests for 2 are answered normally.
        on.On("ARTICLE 2", "220 2 <2@example.invalid> article\r\n" + Article(2) + ".\r\n",
              CNntpTestServer::EAction::ReplyAndStall, 300, 1);
    }
    // Substring search over every log line, unlike Logged, which needs an exact line.
    bool AnyLineWith(const std::string& word) const
    {
        std::vector<std::string> log = Log();
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(word) != std::string::npos; });
    }
};

// Forty articles with 17 scripted as missing: more than four requests must be outstanding at once,
// yet the announcements run 1..40 in order and each number is asked for exactly once.
TEST_F(BatchWindow, RequestsAreSentAheadAndTheRepliesTakenInOrder)
{
    ServeAll(40);
    server.On("ARTICLE 17", "423 no such article number\r\n");
    EXPECT_EQ(RunDownload(), 0);
    EXPECT_GT(server.PipelinedDepth(), 4);
    std::vector<long long> expected = Numbers(1, 40);
    EXPECT_EQ(Announced(), expected);
    EXPECT_EQ(ArticleCommands(), 40u);
    EXPECT_TRUE(Logged("No such article 17 in group. It may be expired."));
    for (long long n : expected)
        EXPECT_EQ(Stored(n), n != 17) << n;
    // Articles ahead are written as they arrive; a missing one leaves no file.
    EXPECT_FALSE(FileExists(GroupFolder() + "/17"));
    EXPECT_FALSE(AnyLineWith("Error"));
    // The fixture's settings leave one connection, so the window is all on one conversation.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(BatchWindow, AWindowOfOneAsksForOneArticleAtATime)
{
    ServeAll(6);
    CDownloadEx download(kHost, kGroup, CEngineContext::Installed());
    download.SetHostSource(&hosts);
    // A window of 1 means at most one ARTICLE request outstanding, as the pipelined depth of 1
    // shows.
    download.SetArticleWindow(1);
    download.Download();
    EXPECT_EQ(server.PipelinedDepth(), 1);
    EXPECT_EQ(Announced(), Numbers(1, 6));
    EXPECT_TRUE(Stored(6));
}

TEST_F(BatchWindow, GroupIsSentOncePerNewsgroup)
{
    ServeAll(3);
    EXPECT_EQ(RunDownload(), 0);
    std::vector<std::string> commands = server.Commands();
    // Only commands starting with lowercase "group " are counted; one means the group is selected
    // once for the whole walk.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("group ", 0) == 0; }),
              1);
    EXPECT_TRUE(Logged("Selecting news group local.test..."));
}

// The server breaks off with requests in flight; the unanswered ones are asked
// again on a new connection, and each article reaches the pipeline once.
TEST_F(BatchWindow, ABrokenConversationLosesNoArticleAndDuplicatesNone)
{
    // Three ways article 12 goes wrong once: closed with no reply, closed midway through the
    // reply, or answered with article 13 in its place.
    struct Case
    {
        const char* name;
        std::string reply;
        CNntpTestServer::EAction action;
    } cases[] = {
        {"closed on the request", "", CNntpTestServer::EAction::ReplyAndClose},
        {"closed halfway through the reply", "220 12 <12@test> article\r\nSubject: cut\r\n",
         CNntpTestServer::EAction::ReplyAndClose},
        {"answered out of step", "220 13 <13@test> article\r\n" + Article(13) + ".\r\n",
         CNntpTestServer::EAction::Reply},
    };
    for (const int connections : {1, 4})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(connections);
            CTempDir root{CTempDir::MakeCurrent};
            CNewsSchema::EnsureDataRoot(GetDataRoot());
            CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ServerConnections", connections);
            CNntpTestServer local;
            local.AddGroup(kGroup, 1, 30);
            for (long long n = 1; n <= 30; ++n)
                local.AddArticle(n, Article(n));
            // The rule applies once, so the request for 12 asked again is answered normally.
            local.On("ARTICLE 12", c.reply, c.action, 0, 1);
            // The pause at article 2 gives extra connections time to greet before the walk is
            // through.
            PauseAtSecond(local);
            hosts.records[kHost].port = local.Port();
            sink.Take();
            EXPECT_EQ(RunDownload(), 0);
            EXPECT_EQ(Announced(), Numbers(1, 30));
            EXPECT_TRUE(Logged("Downloading article 12 again..."));
            // The connection that broke, opened again.
            if (connections == 1)
                EXPECT_EQ(local.Connections(), 2);
            else
                EXPECT_GE(local.Connections(), connections + 1);
            for (long long n = 1; n <= 30; ++n)
                EXPECT_TRUE(Stored(n)) << n;
            // The article stored as 12 is article 12, not what came in its place.
            EXPECT_NE(CTempDir::ReadFile(GroupFolder() + "/12").find("body of 12"), std::string::npos);
            EXPECT_FALSE(AnyLineWith("Downloading article 12 failed"));
        }
}

// A stop while article 5 is held mid-reply: articles 1 to 4 stay, and nothing from 5 on is stored
// or left as a file, though later requests were already in flight.
TEST_F(BatchWindow, AStopDiscardsTheRequestsInFlight)
{
    for (const int connections : {1, 4})
    {
        SCOPED_TRACE(connections);
        CTempDir root{CTempDir::MakeCurrent};
        CNewsSchema::EnsureDataRoot(GetDataRoot());
        CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ServerConnections", connections);
        // The abort flag belongs to the fixture and is shared by both iterations, so it is cleared
        // before each run and again after the loop.
        flags.m_bIsReceiveAborted = 0;
        CNntpTestServer local;
        local.AddGroup(kGroup, 1, 30);
        for (long long n = 1; n <= 30; ++n)
            local.AddArticle(n, Article(n));
        // Article 5 gets a partial reply and is then held, which leaves the file 5 partly written.
        local.On("ARTICLE 5", "220 5 <5@test> article\r\nSubject: partial\r\n\r\nfirst line\r\n",
                 CNntpTestServer::EAction::ReplyAndHold, 10000);
        PauseAtSecond(local);
        hosts.records[kHost].port = local.Port();
        sink.Take();
        const std::string partial = GroupFolder() + "/5";
        // Articles ahead go to their files as they arrive: the walk is at 5 once
        // it has announced it, and 5 is partly there.
        const auto atFive = [&]
        {
            const std::vector<long long> announced = Announced();
            return FileExists(partial) && !announced.empty() && announced.back() == 5;
        };
        std::thread stopper(
            [&]
            {
                for (int i = 0; i < 5000 && !atFive(); ++i)
                    std::this_thread::sleep_for(1ms);
                flags.m_bIsReceiveAborted = 1;
            });
        const auto start = std::chrono::steady_clock::now();
        RunDownload();
        stopper.join();
        // The whole run, stop included, must end within five seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        // With one connection more than one request was outstanding when the stop came; with four,
        // at least one.
        EXPECT_GT(local.PipelinedDepth(), connections == 1 ? 1 : 0);
        EXPECT_FALSE(FileExists(partial));
        for (long long n = 1; n <= 4; ++n)
            EXPECT_TRUE(Stored(n)) << n;
        for (long long n = 5; n <= 30; ++n)
        {
            EXPECT_FALSE(Stored(n)) << n;
            EXPECT_FALSE(FileExists(GroupFolder() + "/" + std::to_string(n))) << n;
        }
        EXPECT_EQ(Announced(), Numbers(1, 5));
        EXPECT_FALSE(AnyLineWith("Error"));
        EXPECT_FALSE(AnyLineWith("failed"));
        EXPECT_FALSE(Logged("Download completed"));
    }
    flags.m_bIsReceiveAborted = 0;
}

// Several connections give the same log and rows as one; a server that grants
// fewer is used with those it grants.
TEST_F(BatchWindow, ParallelConnectionsKeepTheLogAndTheRowsOfOne)
{
    // Runs the same 60-article group with one connection and with four, against a server that
    // accepts three; every seventh number (7, 14, … 56) has no article.
    std::vector<std::string> logs[2];
    for (int run = 0; run < 2; ++run)
    {
        const int connections = run == 0 ? 1 : 4;
        SCOPED_TRACE(connections);
        CTempDir root{CTempDir::MakeCurrent};
        CNewsSchema::EnsureDataRoot(GetDataRoot());
        CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ServerConnections", connections);
        CNntpTestServer local;
        local.SetConnectionLimit(3);
        PauseAtSecond(local);
        local.AddGroup(kGroup, 1, 60);
        for (long long n = 1; n <= 60; ++n)
        {
            if (n % 7 != 0)
                local.AddArticle(n, Article(n));
        }
        hosts.records[kHost].port = local.Port();
        sink.Take();
        EXPECT_EQ(RunDownload(), 0);
        logs[run] = Log();
        for (long long n = 1; n <= 60; ++n)
            EXPECT_EQ(Stored(n), n % 7 != 0) << n;
        EXPECT_EQ(ArticleCommandsOf(local), 60u);
        // The server counts four connections in the second run while accepting three.
        EXPECT_EQ(local.Connections(), run == 0 ? 1 : 4);
    }
    // The second run's log has one extra line saying how many connections were accepted; once it
    // is removed, both logs must match line for line.
    const std::string granted = "Server 127.0.0.1 accepted 3 of 4 connections.";
    auto line = std::find(logs[1].begin(), logs[1].end(), granted);
    ASSERT_NE(line, logs[1].end());
    logs[1].erase(line);
    ASSERT_EQ(logs[0].size(), logs[1].size());
    for (size_t i = 0; i < logs[0].size(); ++i)
        EXPECT_EQ(logs[0][i], logs[1][i]) << i;
    // After the erase no such line remains, so it was logged exactly once.
    EXPECT_EQ(std::count(logs[1].begin(), logs[1].end(), granted), 0);
}
} // namespace
