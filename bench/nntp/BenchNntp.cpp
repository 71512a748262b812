/*
 * Benchmarks NNTP client paths against a local test server. These are a header sync stored in the
 * database, a raw overview transfer, and small article fetches with and without low-latency socket
 * options, plus the same fetch against a server on port 119. CBenchRoot gives each benchmark its
 * own temporary data and settings folder and writes short connect, receive and retry settings. It
 * also installs a queue sink and a stderr prompt, and it undoes these on destruction.
 * CFixedPortHosts is built from the server's port and handed to each session, and the raw variants
 * read lines straight off a CMyNNTP session.
 */
#include "tests/support/CFixedPortHosts.h"
#include "bench/support/ProcessMemory.h"
#include "tests/support/CNntpTestServer.h"

#include "core/CEditReg.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/CStderrPrompt.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPHeader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Always reports that it exists and ignores every status, progress and warning call.
class CNullDialog : public IAbortDialog
{
public:
    bool Exists() override { return true; }
    void SetStatus(const std::string&) override {}
    void PostStatus(const std::string&) override {}
    void PostPosition(int) override {}
    void SetProgress(int, int, int) override {}
    void PressOk() override {}
    void Warning(const std::string&) override {}
};

// A data root and a settings folder of the benchmark's own.
struct CBenchRoot
{
    CBenchRoot()
    {
        // mkdtemp fills in XXXXXX in the local array, and path keeps a copy of the result.
        char pattern[] = "/tmp/tw-bench-nntp-XXXXXX";
        path = ::mkdtemp(pattern);
        // The config variable is set before the settings below are written.
        setenv("TARNWICK_CONFIG_DIR", (path + "/config").c_str(), 1);
        std::filesystem::create_directories(path + "/config");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        CEditReg settings;
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", 5);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 10);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", 1);
        // The sink and prompt are members, so they outlive the installation until the destructor
        // removes them.
        CSeams::Install(&sink, &prompt);
    }
    ~CBenchRoot()
    {
        CSeams::Install(nullptr, nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::filesystem::path previous;
    CQueueSink sink;
    CStderrPrompt prompt;
};

// Builds a tab-separated overview line for article n. Every fourth number starts a thread without
// "Re:", so 4 to 7 share part 1 and only 4 lacks the prefix. The time of day is n seconds wrapped
// per day; for example, 3725 gives 01:02:05.
std::string OverviewLine(long long n)
{
    // Threads of four (a post and three replies), a date per article.
    char date[64];
    std::snprintf(date, sizeof date, "Thu, 10 Dec 2026 %02lld:%02lld:%02lld +0000", n / 3600 % 24,
                  n / 60 % 60, n % 60);
    return std::to_string(n) + "\t" + (n % 4 != 0 ? "Re: " : "") + "Holiday pictures part " +
           std::to_string(n / 4) + "\tSomeone <someone@example.org>\t" + date + "\t<" + std::to_string(n) +
           "@example.org>\t\t2345\t31\tXref: news local.test:" + std::to_string(n);
}

// Built once at start-up from the headers and 20 identical body lines.
const std::string SmallArticle = []
{
    std::string text = "From: someone@example.org\r\nSubject: small\r\nNewsgroups: local.test\r\n"
                       "Message-ID: <small@example.org>\r\n\r\n";
    for (int i = 0; i < 20; ++i)
        text += "A line of an ordinary small article, some sixty characters.\r\n";
    return text;
}();
} // namespace

// Overview lines fetched and stored as Article rows, end to end.
static void BM_HeaderSync(benchmark::State& state)
{
    // lines comes from the Arg, which is 100,000 or 1,000,000.
    const long long lines = state.range(0);
    CBenchRoot root;
    CNewsSchema::EnsureDataRoot(root.path);
    CNntpTestServer server;
    server.AddGroup("local.test", 1, lines);
    server.SetOverviewGenerator(1, lines, OverviewLine);
    CFixedPortHosts hosts(server.Port());
    CNullDialog dialog;
    // VmHWM is the peak resident size in kB. It is taken before the loop, and the counter turns
    // its growth into MB.
    long before = ProcessMemoryKb("VmHWM");
    for (auto _ : state)
    {
        // A new header object syncs the whole group in the single iteration, and its counter must
        // equal lines.
        CNNTPHeader header(hosts, dialog, CEngineContext::Installed());
        header.GetHeaderThread("127.0.0.1", "local.test", false);
        header.Quit();
        if (header.HeaderCounter() != static_cast<unsigned>(lines))
            state.SkipWithError("not every line was stored");
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["peak_rss_growth_MB"] = static_cast<double>(ProcessMemoryKb("VmHWM") - before) / 1024.0;
}
BENCHMARK(BM_HeaderSync)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The same overview stream read as whole lines and dropped: the raw transfer rate.
static void BM_OverviewTransferRaw(benchmark::State& state)
{
    const long long lines = state.range(0);
    CBenchRoot root;
    CNntpTestServer server;
    server.AddGroup("local.test", 1, lines);
    server.SetOverviewGenerator(1, lines, OverviewLine);
    CFixedPortHosts hosts(server.Port());
    CMyNNTP session(hosts, CEngineContext::Installed());
    session.ApplyTimeouts();
    session.NConnect("127.0.0.1");
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // One XOVER asks for the whole range. Lines are read up to the lone dot, and each is
        // counted with its 2-byte CRLF.
        session.Send("xover 1-" + std::to_string(lines) + "\r\n");
        std::string line;
        while (session.ReadWholeLine(line, 0) == CNNTPClient::ELine::Line && line != ".")
            bytes += static_cast<int64_t>(line.size()) + 2;
    }
    session.Quit();
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OverviewTransferRaw)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Small articles fetched one after another over one connection; arg 1 with
// TCP_NODELAY + TCP_QUICKACK, arg 0 without.
static void BM_ArticleFetchSmall(benchmark::State& state)
{
    CBenchRoot root;
    CNntpTestServer server;
    server.AddGroup("local.test", 1, 1);
    server.AddArticle(1, SmallArticle);
    CFixedPortHosts hosts(server.Port());
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed);
    // A nonzero range(0) turns the low-latency options on, and 0 turns them off.
    session.Socket().SetLowLatency(state.range(0) != 0);
    std::string text;
    // FetchArticleText is given a file path inside the root.
    std::string path = root.path + "/article.tmp";
    for (auto _ : state)
    {
        if (session.FetchArticleText(text, 1, path) != 0)
            state.SkipWithError("fetch failed");
    }
    session.Quit();
    state.SetItemsProcessed(state.iterations());
    // Bytes are the last text's size times iterations, since every fetch returns the same article.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ArticleFetchSmall)->Arg(1)->Arg(0)->UseRealTime();

// The same exchange without the file: ARTICLE and its lines read and dropped.
static void BM_ArticleTransferRaw(benchmark::State& state)
{
    CBenchRoot root;
    CNntpTestServer server;
    server.AddGroup("local.test", 1, 1);
    server.AddArticle(1, SmallArticle);
    CFixedPortHosts hosts(server.Port());
    CMyNNTP session(hosts, CEngineContext::Installed());
    session.ApplyTimeouts();
    // The session only connects and selects no group before sending ARTICLE by number.
    session.NConnect("127.0.0.1");
    session.Socket().SetLowLatency(state.range(0) != 0);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        session.Send("ARTICLE 1\r\n");
        std::string line;
        while (session.ReadWholeLine(line, 0) == CNNTPClient::ELine::Line && line != ".")
            bytes += static_cast<int64_t>(line.size()) + 2;
    }
    session.Quit();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ArticleTransferRaw)->Arg(1)->Arg(0)->UseRealTime();

// The same fetch against the news server on 127.0.0.1:119 (skipped when none
// runs): arg 1 with TCP_NODELAY + TCP_QUICKACK, arg 0 without.
static void BM_ArticleFetchSmallInn(benchmark::State& state)
{
    CBenchRoot root;
    CFixedPortHosts hosts(119);
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    // A nonzero code skips the benchmark and is shown in the message.
    int opened = session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed);
    if (opened != 0)
    {
        state.SkipWithError(
            ("no news server with local.test on 127.0.0.1:119, code " + std::to_string(opened)).c_str());
        return;
    }
    session.Socket().SetLowLatency(state.range(0) != 0);
    std::string text;
    std::string path = root.path + "/article.tmp";
    for (auto _ : state)
    {
        // GroupFirst, taken from the opened group, chooses the article fetched each time.
        if (session.FetchArticleText(text, session.GroupFirst(), path) != 0)
            state.SkipWithError("fetch failed");
    }
    session.Quit();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ArticleFetchSmallInn)->Arg(1)->Arg(0)->UseRealTime()->MinTime(2.0);
