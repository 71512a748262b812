// News database benchmarks: storing articles into a large newsgroup, lookups by
// number and by subject, expiry of a large newsgroup.
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "db/IExpiryFilter.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Size of alt.large, filled once at setup; ExpiryRows sizes alt.expire.
constexpr int LargeRows = 1000000;
constexpr int ExpiryRows = 100000;
// Article i gets subject Subject i/10, so articles 10 to 19 share Subject 1 and form one thread.
constexpr int SubjectsPerThread = 10;
const char* const Host = "news.example.org";

// One data root for the whole run, with the catalogue, the template and a
// newsgroup whose article database holds LargeRows articles.
class CBenchRoot
{
public:
    // Builds the whole data root on first use: a temporary folder made current, one host with two
    // newsgroups both filed under a category Scan with seven days' expiry, then alt.large filled.
    CBenchRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "tw-bench-db-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        // Made current before the catalogue is opened, as the data root is the current directory.
        fs::current_path(m_path);
        CNewsSchema::EnsureDataRoot(m_path);
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({Host, "", "", "Default", "", ""});
        int id = 0;
        // GetHostID writes the host's number into id, which AddNewsgroup then needs.
        catalogue.GetHostID(Host, id);
        catalogue.AddNewsgroup(id, "alt.large");
        catalogue.AddNewsgroup(id, "alt.expire");
        CCategoryOptions options;
        options.name = "Scan";
        options.expiration = 7;
        catalogue.AddCategory(Host, options);
        catalogue.SubscribeAll("Scan", {"alt.large", "alt.expire"}, Host);
        FillLarge();
    }
    ~CBenchRoot()
    {
        std::error_code ignored;
        // Leaves the folder before removing it; errors are ignored at teardown.
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    void FillLarge()
    {
        CAfxDataAccessNNTP data(Host, "alt.large", 0);
        // All LargeRows inserts share one transaction and commit together.
        CDbTransaction transaction(*data.Connection());
        for (int i = 1; i <= LargeRows; ++i)
            data.Execute(
                "insert into Article (ArticleID, Subject, Sender, SenderEMail, Distribution, LineCount, "
                "ArticleDate, Attachment, MessageID, ThreadCount) values (?, ?, 'Jo Doe', "
                "'jo@example.org', 'alt.large', 40, '2024-01-01 12:00:00', '', ?, 1)",
                {i, "Subject " + std::to_string(i / SubjectsPerThread), "<" + std::to_string(i) + "@x>"});
        transaction.Commit();
    }

    std::string m_path;
};

CBenchRoot& Root()
{
    // Built on the first call, so each benchmark's Root() call before its loop keeps the setup out
    // of the timing.
    static CBenchRoot root;
    return root;
}

// ru_maxrss is the peak resident size, in kilobytes on Linux, so a difference shows only growth of
// the peak.
long MaxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A filter that ignores every setting, so expiry depends on age alone.
class CNoFilter : public IExpiryFilter
{
public:
    void SetFlags(bool, bool, bool, bool) override {}
    void SetWords(std::vector<std::string>, std::vector<std::string>) override {}
};
} // namespace

// One article as the pipeline stores it: the row and its thread count in one
// transaction; every fourth article a doubled reply that takes the counting path.
static void BM_AddArticleWithThreadCount(benchmark::State& state)
{
    Root();
    CAfxDataAccessNNTP data(Host, "alt.large", 0);
    // Numbers start above the filled ones, so every added article is new.
    int64_t number = LargeRows + 1 + state.range(0);
    for (auto _ : state)
    {
        // For number 1000004: thread 4, and since it divides by 4 the subject is Re: Re: Subject
        // 4, matching articles 40 to 49.
        const int64_t thread = number % (LargeRows / SubjectsPerThread);
        CHeaderMap headers{
            {"Subject", (number % 4 == 0 ? "Re: Re: Subject " : "New subject ") + std::to_string(thread)},
            {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"},
            {"Lines", "120"},
            {"Sender", "\"Jo Doe\""},
            {"SenderEMail", "jo@example.org"},
            {"Message-ID", "<" + std::to_string(number) + "@example.org>"},
            {"Newsgroups", "alt.large"}};
        const std::string key = std::to_string(number);
        // One transaction per article, so the row and its thread count commit together.
        CDbTransaction transaction(*data.Connection());
        data.AddArticle(headers, {}, key, false);
        data.UpdateThreadCount(key);
        transaction.Commit();
        ++number;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddArticleWithThreadCount)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_ArticleExists(benchmark::State& state)
{
    Root();
    CAfxDataAccessNNTP data(Host, "alt.large", 0);
    std::mt19937 random(7);
    // Numbers above LargeRows were not filled at setup, though articles stored by the benchmark
    // above start there.
    std::uniform_int_distribution<int> pick(1, LargeRows + LargeRows / 10); // some misses
    int found = 0;
    for (auto _ : state)
        found += data.ArticleExists(std::to_string(pick(random)));
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArticleExists)->UseRealTime();

// The thread lookup: are there articles with this subject?
static void BM_LookupBySubject(benchmark::State& state)
{
    Root();
    CAfxDataAccessNNTP data(Host, "alt.large", 0);
    std::mt19937 random(11);
    // Subjects 0 to 100000 exist, so picks above that, about the last thousand values, miss.
    std::uniform_int_distribution<int> pick(0, LargeRows / SubjectsPerThread + 1000);
    int found = 0;
    for (auto _ : state)
        found += data.Exists("select Subject from Article where Subject = ?",
                             {"Subject " + std::to_string(pick(random))});
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupBySubject)->UseRealTime();

// Expiry of a newsgroup whose ExpiryRows articles are all past the period.
static void BM_ExpireArticles(benchmark::State& state)
{
    Root();
    const std::string file = Root().Path() + "/news.example.org/alt.expire/news.offline.mdb";
    const std::string master = Root().Path() + "/expire-master.mdb";
    // The filled expiry database is saved once as a master and copied back, untimed, before each
    // iteration, so every iteration starts from the same rows.
    if (!fs::exists(master))
    {
        {
            CAfxDataAccessNNTP data(Host, "alt.expire", 0);
            CDbTransaction transaction(*data.Connection());
            for (int i = 1; i <= ExpiryRows; ++i)
                data.Execute("insert into Article (ArticleID, Subject, ArticleDate) values (?, ?, "
                             "'2020-01-01 00:00:00')",
                             {i, "Subject " + std::to_string(i)});
            transaction.Commit();
        }
        fs::copy_file(file, master);
    }
    const long rssBefore = MaxRssKb();
    for (auto _ : state)
    {
        state.PauseTiming();
        fs::copy_file(master, file, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        CAfxDataAccessNNTP data(Host, "alt.expire", 0);
        CNoFilter filter;
        // Every row is dated 2020, far beyond the category's seven days.
        data.ExpireArticles(data.GetExpiryParameters(filter));
    }
    state.SetItemsProcessed(state.iterations() * ExpiryRows);
    // Growth of the peak resident size over the timed iterations.
    state.counters["maxrss_growth_kb"] = static_cast<double>(MaxRssKb() - rssBefore);
}
BENCHMARK(BM_ExpireArticles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
