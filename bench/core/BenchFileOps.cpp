/*
 * Times MakeSafeComponent on four names, an ordinary file name, two with path separators and one
 * of 304 characters, reporting bytes and names handled.
 */
#include "core/FileOps.h"

#include <benchmark/benchmark.h>

// Attachment names pass through this for every decoded file.
static void BM_MakeSafeComponent(benchmark::State& state)
{
    const std::string names[] = {"holiday-photo-0001.jpg", "../../etc/passwd", "a\\b\\c.bin",
                                 std::string(300, 'n') + ".rar"};
    size_t bytes = 0;
    for (auto _ : state)
        for (const std::string& name : names)
        {
            benchmark::DoNotOptimize(MakeSafeComponent(name));
            bytes += name.size();
        }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Items count names: four per timed iteration, one per entry of names.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_MakeSafeComponent);
