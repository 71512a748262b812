// The pattern engine's step budget against patterns that are not the program's own: a search over
// 2 KB of text must give up in well under a second, however the text is laid out.
#include "text/CAfxRegExp.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr std::size_t TextSize = 2048;

std::string Repeat(const std::string& piece, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

void Run(benchmark::State& state, const std::string& pattern, const std::string& text)
{
    CAfxRegExp regExp;
    for (auto _ : state)
        benchmark::DoNotOptimize(regExp.FindAll(pattern, text, true));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A search that backtracks exponentially from every start and never matches: one budget
// exhaustion.
void BM_RegExpBudget_NoMatch2KB(benchmark::State& state)
{
    Run(state, "(a|aa)+b", std::string(TextSize - 2, 'a') + "xb");
}

// Every 26 bytes a match that is found only after about 2^22 paths: each match is costly but
// within the budget of a single search, and there are 78 of them.
void BM_RegExpBudget_CostlyMatches2KB(benchmark::State& state)
{
    const std::string segment = std::string(22, 'a') + "xyzw";
    Run(state, Repeat("a?", 22) + Repeat("a", 22), Repeat(segment, TextSize / segment.size()));
}
} // namespace

BENCHMARK(BM_RegExpBudget_NoMatch2KB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegExpBudget_CostlyMatches2KB)->Unit(benchmark::kMillisecond)->Iterations(1);
