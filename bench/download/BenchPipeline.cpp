/*
 * Times the article download pipeline end to end, first on small text articles and then on a yEnc
 * series, inside a throwaway data root. CBenchRoot makes a temporary folder and points the working
 * directory and the TEMP and config variables at it. It builds a catalogue with one host, group
 * and subscribed category, installs a sink that drops messages, and keeps one CDownloadEx for
 * every article. Its destructor undoes each step. Articles are written as numbered files in the
 * group folder and passed one at a time to Process, and peak memory is read through getrusage.
 */
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/IMessageSink.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "download/CDownloadEx.h"
#include "download/PipelineFiles.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Log lines are dropped, as when no activity log view is open.
class CDropSink : public IMessageSink
{
public:
    void Post(CWindowMessage) override {}
    void Send(CWindowMessage&) override {}
    bool HasWindow(EWindow) const override { return false; }
};

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; the value is a peak and
// never falls.
double PeakRssMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A data root with the catalogue and one subscribed newsgroup, made current.
class CBenchRoot
{
public:
    CBenchRoot()
    {
        // Saves the earlier value of both variables, with an unset one saved as empty, so the
        // destructor can restore them.
        for (const char* name : {"TEMP", "TARNWICK_CONFIG_DIR"})
            m_environment.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        std::string pattern = (fs::temp_directory_path() / "tw-bench-XXXXXX").string();
        // mkdtemp replaces XXXXXX in place with a unique name and creates the folder.
        m_path = ::mkdtemp(pattern.data());
        m_previous = fs::current_path();
        // The working directory moves into the root, so relative files such as Event.log are made
        // there.
        fs::current_path(m_path);
        fs::create_directories(m_path + "/tmp");
        ::setenv("TEMP", (m_path + "/tmp").c_str(), 1);
        ::setenv("TARNWICK_CONFIG_DIR", (m_path + "/config").c_str(), 1);
        CNewsSchema::EnsureDataRoot(m_path);
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({"news.example", "", "", "Default", "", ""});
        int id = 0;
        // id receives the host's number, which AddNewsgroup needs.
        catalogue.GetHostID("news.example", id);
        catalogue.AddNewsgroup(id, "alt.bench");
        CCategoryOptions options;
        options.name = "Scan";
        catalogue.AddCategory("news.example", options);
        catalogue.Subscribe("Scan", "news.example", "alt.bench");
        fs::create_directories(Detach());
        // The sink is installed before the download object is built from the installed context.
        CSeams::Install(&m_sink, nullptr);
        m_download = std::make_unique<CDownloadEx>(CEngineContext::Installed());
    }
    ~CBenchRoot()
    {
        CSeams::Install(nullptr, nullptr);
        fs::current_path(m_previous);
        for (const auto& [name, value] : m_environment)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    std::string Group() const { return m_path + "/news.example/alt.bench"; }
    // The joined file of a yEnc series is looked for in this folder.
    std::string Detach() const { return Group() + "/Detach"; }
    void Process(const std::string& number)
    {
        m_download->ProcessArticlesEx("news.example", "alt.bench", 0, Group(), Detach(), {number});
    }

private:
    std::string m_path;
    fs::path m_previous;
    std::vector<std::pair<std::string, std::string>> m_environment;
    CDropSink m_sink;
    // One object for the whole range, as the batch download uses it.
    std::unique_ptr<CDownloadEx> m_download;
};

// Each article has its headers, 12 body lines and the closing dot line. Subjects repeat every 500
// numbers, so 7 and 507 share "Question 7", while the Message-ID stays unique.
std::string TextArticle(long number)
{
    std::string text =
        "From: Poster <poster@example.invalid>\r\nNewsgroups: alt.bench\r\nSubject: Question " +
        std::to_string(number % 500) + "\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\nMessage-ID: <" +
        std::to_string(number) + "@example.invalid>\r\nLines: 12\r\n\r\n";
    for (int line = 0; line < 12; ++line)
        text += "Some words of an ordinary article, line " + std::to_string(line) + ".\r\n";
    return text + ".\r\n";
}
} // namespace

// Small text articles, each passed alone as the batch download passes them.
static void BM_PipelineTextArticles(benchmark::State& state)
{
    CBenchRoot root;
    long number = 0;
    double rssBefore = 0;
    for (auto _ : state)
    {
        // Each iteration gets a new article number, which also names the file.
        ++number;
        const std::string name = std::to_string(number);
        std::ofstream(root.Group() + "/" + name, std::ios::binary) << TextArticle(number);
        root.Process(name);
        // Peak memory after 1000 articles is the baseline; with fewer iterations the growth
        // counter stays 0.
        if (number == 1000)
            rssBefore = PeakRssMb();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_rss_growth_MB_after_1000"] = rssBefore > 0 ? PeakRssMb() - rssBefore : 0;
}
BENCHMARK(BM_PipelineTextArticles)->Unit(benchmark::kMicrosecond)->Iterations(10000)->UseRealTime();

// 74 yEnc parts of 700 KB (python3-yenc) through the pipeline, the join and the
// work files; bytes are the decoded output.
static void BM_PipelineYEncParts(benchmark::State& state)
{
    constexpr int kParts = 74;
    constexpr long kPartBytes = 700 * 1024;
    CBenchRoot root;
    const std::string corpus = root.Path() + "/corpus";
    // The script path is found by going three folders up from this source file.
    const std::string script = fs::path(__FILE__).parent_path().parent_path().parent_path().string() +
                               "/tests/download/make_pipeline_articles.py";
    {
        const std::string command = "/usr/bin/python3 " + script + " --yenc-series " + corpus + " " +
                                    std::to_string(kParts) + " " + std::to_string(kPartBytes) + " bench.bin";
        // The external script makes the corpus once, and a nonzero exit skips the benchmark.
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("the yEnc parts could not be made");
            return;
        }
    }
    long number = 0;
    double rssFirst = 0;
    for (auto _ : state)
    {
        // Copying the parts under new article numbers and deleting the last joined file are left
        // out of the timing. Numbers keep rising across rounds, so no file name repeats.
        state.PauseTiming();
        std::vector<std::string> numbers;
        for (int part = 1; part <= kParts; ++part)
        {
            numbers.push_back(std::to_string(++number));
            fs::copy_file(corpus + "/bench-" + std::to_string(part) + ".art",
                          root.Group() + "/" + numbers.back());
        }
        fs::remove(root.Detach() + "/bench.bin");
        state.ResumeTiming();
        for (const std::string& name : numbers)
            root.Process(name);
        state.PauseTiming();
        if (!FileExists(root.Detach() + "/bench.bin"))
        {
            // If the join failed, up to 400 characters of the event log in the root are shown.
            const std::string log = FileExists("Event.log") ? ReadWholeFile("Event.log") : "no event log";
            state.SkipWithError(("the series was not joined: " + log.substr(0, 400)).c_str());
            return;
        }
        // Peak memory after the first full series is the baseline for growth.
        if (rssFirst == 0)
            rssFirst = PeakRssMb();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kParts * kPartBytes);
    state.SetItemsProcessed(state.iterations() * kParts);
    state.counters["peak_rss_growth_MB_after_first"] = PeakRssMb() - rssFirst;
}
BENCHMARK(BM_PipelineYEncParts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
