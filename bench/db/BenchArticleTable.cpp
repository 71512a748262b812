// Header list reads on a newsgroup of 1,000,000 articles: count and first page in
// the default order, a page anywhere in each of the six sort orders, the first
// page after a sort (which walks the order's index once), memory.
#include "bench/support/ProcessMemory.h"
#include "db/CADODatabase.h"
#include "db/CArticleTable.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int ListRows = 1000000;

// A newsgroup's article database with varied rows: threads of ten, a few
// thousand posters, dates over two years, a quarter read, replies.
class CListDatabase
{
public:
    CListDatabase()
    {
        std::string pattern = (fs::temp_directory_path() / "tw-bench-list-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_path = m_folder + "/news.online.mdb";
        CNewsSchema::CreateDatabase(m_path);
        CADODatabase database;
        database.Open(m_path);
        CDbTransaction transaction(database);
        std::mt19937 random(5);
        for (int i = 1; i <= ListRows; ++i)
        {
            const unsigned r = random();
            char date[32];
            std::snprintf(date, sizeof date, "20%02u-%02u-%02u %02u:%02u:00", 23 + r % 2, 1 + r % 12,
                          1 + (r >> 4) % 28, (r >> 9) % 24, (r >> 14) % 60);
            const int poster = static_cast<int>((r >> 3) % 4000);
            database.Execute("INSERT INTO Article (ArticleID, Subject, Re, Sender, SenderEMail, ArticleDate, "
                             "ThreadCount, ReadTag) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                             {i, "Thread about topic " + std::to_string((r >> 5) % (ListRows / 10)),
                              i % 3 == 0, "Poster " + std::to_string(poster),
                              "poster" + std::to_string(poster) + "@example.org", std::string(date),
                              static_cast<int>(1 + r % 10), i % 4 == 0 ? CSqlValue("1") : CSqlValue()});
        }
        transaction.Commit();
    }
    ~CListDatabase()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

const CListDatabase& List()
{
    static CListDatabase list;
    return list;
}

void ReportMemory(benchmark::State& state, long rssBefore)
{
    state.counters["rss_mb"] = static_cast<double>(ProcessMemoryKb("VmRSS")) / 1024;
    state.counters["rss_growth_kb"] = static_cast<double>(ProcessMemoryKb("VmRSS") - rssBefore);
}
} // namespace

// Selecting the newsgroup: open its database, count, first page of 100.
static void BM_ListCountAndFirstPage(benchmark::State& state)
{
    List();
    const long rssBefore = ProcessMemoryKb("VmRSS");
    for (auto _ : state)
    {
        CArticleTable table(List().Path());
        const int64_t count = table.Count();
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(table.Page(0, 100));
    }
    ReportMemory(state, rssBefore);
}
BENCHMARK(BM_ListCountAndFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of 100 at random positions in one sort order (arg: column, descending);
// the order's positions are learnt before the timing, as the first page after a
// sort learns them.
static void BM_ListPageAnywhere(benchmark::State& state)
{
    CArticleTable table(List().Path());
    table.Sort(static_cast<int>(state.range(0)), state.range(1) != 0);
    const int64_t count = table.Count();
    table.Page(count - 100, 100);
    std::mt19937 random(3);
    std::uniform_int_distribution<int64_t> pick(0, count - 100);
    const long rssBefore = ProcessMemoryKb("VmRSS");
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Page(pick(random), 100));
    state.SetLabel(CArticleTable::ColumnName(static_cast<int>(state.range(0))));
    ReportMemory(state, rssBefore);
}
BENCHMARK(BM_ListPageAnywhere)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Clicking a heading: the sort, then the page where the current article stands
// (found by its number), then a page at the end.
static void BM_ListSortAndFindCurrent(benchmark::State& state)
{
    CArticleTable table(List().Path());
    const int column = static_cast<int>(state.range(0));
    bool descending = false;
    for (auto _ : state)
    {
        table.Sort(column, descending);
        const int64_t position = table.PositionOf(ListRows / 3);
        benchmark::DoNotOptimize(table.Page(position, 100));
        benchmark::DoNotOptimize(table.Page(table.Count() - 100, 100));
        descending = !descending;
    }
    state.SetLabel(CArticleTable::ColumnName(column));
}
BENCHMARK(BM_ListSortAndFindCurrent)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();
