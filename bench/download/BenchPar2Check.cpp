// The PAR2 check of an NZB set through CPar2Check against par2 verify run alone on
// the same files, in the same run: a set of 7 files of 100 MB (700 MB) with 5 %
// recovery made by par2 create in a temporary folder, removed at the end. The two
// are timed in turn, each going first in every other round, after one untimed
// round that brings the files into the page cache for both alike.
#include "download/CPar2Check.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kFiles = 7;
constexpr int64_t kFileBytes = 100'000'000;
// The set, its recovery data and room to spare.
constexpr uintmax_t kSpaceNeeded = 2ull << 30;

class CPar2Set
{
public:
    CPar2Set()
    {
        std::error_code error;
        if (fs::space(fs::temp_directory_path(), error).available < kSpaceNeeded || error)
        {
            m_why = "less than 2 GB free in the temporary folder";
            return;
        }
        fs::create_directories(m_folder);
        std::vector<std::string> argv = {"par2", "create", "-q", "-q", "-r5", "-n1", Index()};
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(1 << 17);
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string path = m_folder + "/part" + std::to_string(i) + ".bin";
            std::ofstream out(path, std::ios::binary);
            for (int64_t written = 0; written < kFileBytes;)
            {
                for (uint64_t& word : block)
                    word = random();
                const int64_t size = std::min<int64_t>(kFileBytes - written,
                                                       static_cast<int64_t>(block.size() * sizeof(uint64_t)));
                out.write(reinterpret_cast<const char*>(block.data()), size);
                written += size;
            }
            argv.push_back(path);
        }
        std::string output;
        if (CPar2Check::RunProgram(argv, output) != 0)
            m_why = "par2 create failed: " + output;
    }
    ~CPar2Set()
    {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    const std::string& Why() const { return m_why; }
    std::string Index() const { return m_folder + "/set.par2"; }

private:
    std::string m_folder =
        (fs::temp_directory_path() / ("tw-par2-bench-" + std::to_string(::getpid()))).string();
    std::string m_why;
};

double Seconds(const std::function<bool()>& run, bool& intact)
{
    const auto start = std::chrono::steady_clock::now();
    intact = run() && intact;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Par2Verify(benchmark::State& state)
{
    CPar2Set set;
    if (!set.Why().empty())
    {
        state.SkipWithError(set.Why().c_str());
        return;
    }
    auto alone = [&set]
    {
        std::string output;
        return CPar2Check::RunProgram({"par2", "verify", "-q", set.Index()}, output) == 0;
    };
    auto ours = [&set] { return CPar2Check::Verify(set.Index()).result == CPar2Check::EResult::Intact; };
    bool intact = true;
    Seconds(alone, intact);
    double aloneTotal = 0;
    double oursTotal = 0;
    int round = 0;
    for (auto _ : state)
    {
        double oursTime = 0;
        if (round++ % 2 == 0)
        {
            aloneTotal += Seconds(alone, intact);
            oursTime = Seconds(ours, intact);
        }
        else
        {
            oursTime = Seconds(ours, intact);
            aloneTotal += Seconds(alone, intact);
        }
        oursTotal += oursTime;
        state.SetIterationTime(oursTime);
    }
    if (!intact)
        state.SkipWithError("the set did not verify");
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
    state.counters["alone_s"] = aloneTotal / static_cast<double>(state.iterations());
    state.counters["ours_s"] = oursTotal / static_cast<double>(state.iterations());
    // The target: at least 0.8 of par2 alone's speed.
    state.counters["speed_vs_alone"] = oursTotal > 0 ? aloneTotal / oursTotal : 0;
}
BENCHMARK(BM_Par2Verify)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
} // namespace
