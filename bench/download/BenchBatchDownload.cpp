// The batch download end to end over one connection: fetch, pipeline and store,
// against the real news server on loopback, and the start of a walk over a
// range of a billion numbers against the scripted server; NZB import and its
// PAR2 check on the same kind of data.
#include "tests/support/CNntpTestServer.cpp"

#include "bench/support/CDelayProxy.h"
#include "bench/support/CFixedPortHosts.h"
#include "bench/support/ProcessMemory.h"
#include "core/CControlFlags.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/IMessageSink.h"
#include "core/IPrompt.h"
#include "db/CNewsSchema.h"
#include "download/CDownloadEx.h"
#include "download/CNzbImport.h"
#include "download/CNzbReader.h"
#include "nntp/IHostSource.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Every download and the delay proxy aim at the news server on this loopback address, port 119.
const char* const kHost = "127.0.0.1";
// Used to create and remove the benchmark newsgroups; without it the benchmarks on the real server
// are skipped.
const char* const kCtlinnd = "/usr/lib/news/bin/ctlinnd";
constexpr int kTextArticles = 2000;
constexpr int kYEncParts = 30;
// 30 parts of 750000 bytes: 22.5 MB per download.
constexpr int kYEncPartBytes = 750000;

// Discards every message and claims every window exists.
class CDropSink : public IMessageSink
{
public:
    void Post(CWindowMessage) override {}
    void Send(CWindowMessage&) override {}
    bool HasWindow(EWindow) const override { return true; }
};

// Warnings go to stderr and every question is answered No, so nothing waits for input.
class CQuietPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
};

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

// Only tests that a TCP connection to port 119 is accepted; nothing is sent.
bool NewsServerAnswers()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(119);
    ::inet_pton(AF_INET, kHost, &address.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A data root and settings of their own for one run, made current.
class CBenchRoot
{
public:
    // Each instance is a fresh temporary data root made current, with its own settings folder;
    // RunDownload builds one per iteration.
    CBenchRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "tw-batch-bench-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
        m_previous = fs::current_path();
        fs::current_path(m_path);
        ::setenv("TARNWICK_CONFIG_DIR", (m_path + "/config").c_str(), 1);
        CFirstRunSettings::EnsureAll();
        // ConnectionRetry is set to 1 in these fresh settings before any download reads them.
        CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", 1);
        CNewsSchema::EnsureDataRoot(m_path);
    }
    ~CBenchRoot()
    {
        // Goes back to the previous directory before the folder is removed.
        fs::current_path(m_previous);
        std::error_code error;
        fs::remove_all(m_path, error);
    }

private:
    std::string m_path;
    fs::path m_previous;
};

// A newsgroup of the benchmark's own on the news server, filled once.
class CBenchGroup
{
public:
    CBenchGroup(const std::string& kind, const std::string& arguments)
        : CBenchGroup(kind,
                      [kind, arguments](const std::string& name)
                      {
                          return "/usr/bin/python3 '" +
                                 (fs::path(__FILE__).parent_path() / "post_bench_articles.py").string() +
                                 "' " + kHost + " 119 " + name + " " + kind + " " + arguments;
                      })
    {
    }
    // post: the command line that fills the newsgroup of this name.
    CBenchGroup(const std::string& kind, const std::function<std::string(const std::string&)>& post)
    {
        // The process id in the name, e.g. local.tarnwick.bench.text.1234, keeps runs apart; the
        // name is set even when nothing is created.
        m_name = "local.tarnwick.bench." + kind + "." + std::to_string(::getpid());
        // Without a server or ctlinnd the group stays neither made nor ready, and the benchmarks
        // using it skip.
        if (!NewsServerAnswers() || ::access(kCtlinnd, X_OK) != 0)
            return;
        if (Shell(std::string(kCtlinnd) + " -t 20 newgroup " + m_name + " y tarnwick >/dev/null") != 0)
            return;
        // Set before posting so the destructor removes the newsgroup even if filling it fails.
        m_made = true;
        m_ready = Shell(post(m_name)) == 0;
    }
    ~CBenchGroup()
    {
        if (m_made)
            Shell(std::string(kCtlinnd) + " -t 20 rmgroup " + m_name + " >/dev/null 2>&1");
    }
    bool Ready() const { return m_ready; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    bool m_made = false;
    bool m_ready = false;
};

// How one run fetches: requests in flight per connection, connections, and
// the round trip a delay proxy adds (0: straight to the server).
struct CFetchPlan
{
    // Requests in flight per connection; 1 fetches one article at a time.
    size_t window = 32;
    int connections = 1;
    // Above 0, RunDownload puts a CDelayProxy between the download and port 119.
    int roundTripMs = 0;
};

void RunDownload(benchmark::State& state, const CBenchGroup& group, int64_t items, int64_t bytes,
                 const CFetchPlan& plan = {})
{
    if (!group.Ready())
    {
        state.SkipWithError("the news server on 127.0.0.1:119 (and ctlinnd) is needed");
        return;
    }
    CDropSink sink;
    CQuietPrompt prompt;
    CScopedSeams seams(&sink, &prompt);
    CControlFlags flags;
    flags.Publish();
    std::unique_ptr<CDelayProxy> proxy;
    if (plan.roundTripMs > 0)
        proxy = std::make_unique<CDelayProxy>(119, plan.roundTripMs);
    // Hosts are given the proxy's port when there is one, else 119.
    CFixedPortHosts hosts(proxy ? proxy->Port() : 119);
    for (auto _ : state)
    {
        // The fresh root and the connection setting are made untimed; only constructing and
        // running the download is timed, and the destruction of download and root at the scope's
        // end is untimed again.
        state.PauseTiming();
        {
            CBenchRoot root;
            // Written after CBenchRoot, whose settings are new each iteration.
            CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ServerConnections",
                                   static_cast<uint32_t>(plan.connections));
            state.ResumeTiming();
            CDownloadEx download(kHost, group.Name(), CEngineContext::Installed());
            download.SetHostSource(&hosts);
            download.SetArticleWindow(plan.window);
            download.Download();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // Items and bytes are per download, times the iterations.
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_BatchSmallTextArticles(benchmark::State& state)
{
    // A function-local static: the newsgroup is created and posted once per process and reused by
    // every iteration.
    static CBenchGroup group("text", std::to_string(kTextArticles));
    RunDownload(state, group, kTextArticles, 0);
}
BENCHMARK(BM_BatchSmallTextArticles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BatchYEncParts(benchmark::State& state)
{
    static CBenchGroup group("yenc", std::to_string(kYEncParts) + " " + std::to_string(kYEncPartBytes));
    // 30 × 750000 = 22500000 bytes per download.
    RunDownload(state, group, kYEncParts, static_cast<int64_t>(kYEncParts) * kYEncPartBytes);
}
BENCHMARK(BM_BatchYEncParts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The two sets of the network comparison: 200 yEnc articles of 4 KB, and 100
// yEnc articles of 700 KB. Arguments: round trip in ms, requests in flight per
// connection (1: one article at a time, as before pipelining), connections.
constexpr int kSmallParts = 200;
constexpr int kSmallPartBytes = 4000;
constexpr int kLargeParts = 100;
constexpr int kLargePartBytes = 700000;

// Argument order is round trip, window, connections; the struct takes window, connections, round
// trip.
CFetchPlan PlanOf(const benchmark::State& state)
{
    return {static_cast<size_t>(state.range(1)), static_cast<int>(state.range(2)),
            static_cast<int>(state.range(0))};
}

void NetworkArguments(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"rtt_ms", "window", "conns"});
    // Six argument sets: each of no delay and 50 ms, with window 1 on one connection, 32 on one,
    // and 32 on four.
    for (int rtt : {0, 50})
        for (auto [window, connections] : {std::pair{1, 1}, {32, 1}, {32, 4}})
            bench->Args({rtt, window, connections});
}

void BM_NetworkSmallYEnc(benchmark::State& state)
{
    static CBenchGroup group("ysmall", std::to_string(kSmallParts) + " " + std::to_string(kSmallPartBytes));
    // 200 × 4000 = 800000 bytes per download.
    RunDownload(state, group, kSmallParts, static_cast<int64_t>(kSmallParts) * kSmallPartBytes,
                PlanOf(state));
}
BENCHMARK(BM_NetworkSmallYEnc)
    ->Apply(NetworkArguments)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_NetworkLargeYEnc(benchmark::State& state)
{
    static CBenchGroup group("ylarge", std::to_string(kLargeParts) + " " + std::to_string(kLargePartBytes));
    // 100 × 700000 = 70000000 bytes per download.
    RunDownload(state, group, kLargeParts, static_cast<int64_t>(kLargeParts) * kLargePartBytes,
                PlanOf(state));
}
BENCHMARK(BM_NetworkLargeYEnc)
    ->Apply(NetworkArguments)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// A group numbered 1 to 10^9 that holds nothing: the time until the first ARTICLE
// command arrives and the memory the walk adds meanwhile.
void BM_HugeRangeFirstArticle(benchmark::State& state)
{
    CDropSink sink;
    CQuietPrompt prompt;
    CScopedSeams seams(&sink, &prompt);
    CControlFlags flags;
    flags.Publish();
    double worstRssGrowthMb = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CBenchRoot root;
        CNntpTestServer server;
        // The scripted server reports numbers 1 to 1000000000 for the group.
        server.AddGroup("alt.binaries.huge", 1, 1000000000);
        CFixedPortHosts hosts(server.Port());
        // Cleared each iteration, since the previous one ended by setting it.
        flags.m_bIsReceiveAborted = 0;
        long rssBefore = ProcessMemoryKb("VmRSS");
        // The download runs on its own thread while this one watches the server's command log.
        std::thread worker(
            [&]
            {
                CDownloadEx download(kHost, "alt.binaries.huge", CEngineContext::Installed());
                download.SetHostSource(&hosts);
                download.Download();
            });
        auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        // Polls every 200 microseconds; the timed part ends at the first ARTICLE command, or after
        // 30 seconds if none comes.
        for (bool seen = false; !seen;)
        {
            // Every poll rescans all recorded commands; once seen is true it stays true.
            for (const std::string& command : server.Commands())
                seen = seen || command.rfind("ARTICLE ", 0) == 0;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
                break;
        }
        state.PauseTiming();
        // The growth is measured when the first ARTICLE has arrived, and the worst over all
        // iterations is kept.
        worstRssGrowthMb = std::max(worstRssGrowthMb, (ProcessMemoryKb("VmRSS") - rssBefore) / 1024.0);
        // Raised before join so the worker's download can end; both happen outside the timing.
        flags.m_bIsReceiveAborted = 1;
        worker.join();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = worstRssGrowthMb;
}
BENCHMARK(BM_HugeRangeFirstArticle)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

// NZB import over the path of `tarnwick-cli nzb`: 100 segments of 700 KB posted
// by the NZB test poster, fetched by message-id, decoded, joined and placed.
// Arguments: round trip in ms, connections. BM_NetworkLargeYEnc above is the
// batch download of the same sizes in the same run.
class CNzbBenchSet
{
public:
    // The command line is built only when the CBenchGroup constructor calls post, and it reads
    // m_folder, which is ready then because it is declared before m_group; swapping the two
    // members would read an unconstructed string.
    CNzbBenchSet()
        : m_group("nzb",
                  [this](const std::string& name)
                  {
                      return "/usr/bin/python3 '" +
                             (fs::path(__FILE__).parent_path() / "../../tests/e2e/post_nzb_set.py").string() +
                             "' " + kHost + " 119 " + name + " '" + m_folder + "' --files 1 --size " +
                             std::to_string(kLargeParts * kLargePartBytes) + " --part " +
                             std::to_string(kLargePartBytes) + " >/dev/null";
                  })
    {
    }
    ~CNzbBenchSet()
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    bool Ready() const { return m_group.Ready(); }
    std::string Nzb() const { return m_folder + "/set.nzb"; }
    std::string Originals() const { return m_folder + "/originals"; }

private:
    // Per-process folder for set.nzb and the originals, removed by the destructor.
    std::string m_folder =
        (fs::temp_directory_path() / ("tw-nzb-bench-" + std::to_string(::getpid()))).string();
    CBenchGroup m_group;
};

void BM_NzbImport(benchmark::State& state)
{
    // Posted once per process and shared by all three argument sets.
    static CNzbBenchSet set;
    if (!set.Ready())
    {
        state.SkipWithError("the news server on 127.0.0.1:119 (and ctlinnd) is needed");
        return;
    }
    CDropSink sink;
    CQuietPrompt prompt;
    CScopedSeams seams(&sink, &prompt);
    CControlFlags flags;
    flags.Publish();
    std::unique_ptr<CDelayProxy> proxy;
    if (state.range(0) > 0)
        proxy = std::make_unique<CDelayProxy>(119, static_cast<int>(state.range(0)));
    CFixedPortHosts hosts(proxy ? proxy->Port() : 119);
    // The NZB file is parsed once, outside the timing.
    const CNzbDocument document = CNzbReader::ReadFile(set.Nzb());
    bool complete = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            CBenchRoot root;
            // Options: the one server, an out folder inside this iteration's root, bench, and
            // range(1) connections.
            CNzbImport::SOptions options{
                {kHost}, (fs::current_path() / "out").string(), "bench", static_cast<int>(state.range(1))};
            CNzbImport import(document, options, hosts, CEngineContext::Installed());
            import.SetProgress({});
            state.ResumeTiming();
            // complete falls to false if any file of any iteration is not good.
            for (const CNzbImport::SFileReport& report : import.Run())
                complete = complete && report.Good();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // Checked after the loop, so a bad file marks the whole run as an error.
    if (!complete)
        state.SkipWithError("a file was not complete");
    state.SetItemsProcessed(state.iterations() * kLargeParts);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeParts) * kLargePartBytes);
}
// Three sets: no delay with one and with four connections, and 50 ms with eight.
BENCHMARK(BM_NzbImport)
    ->ArgNames({"rtt_ms", "conns"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({50, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
