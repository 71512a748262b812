// Raw scanning speed of the pattern engine over multi-megabyte bodies, with the block patterns the
// article parser runs on every downloaded article.
#include "text/CAfxRegExp.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace
{
constexpr std::size_t BodySize = 10 * 1024 * 1024;

const char* const UuPattern = "{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{.*?}end{\r?\n}";
const char* const YEncPattern = "=ybegin{.*}size={\\d*} {.*}=yend size={\\d*} {.*?}{\r?\n}";

// Lines of 'M' and 60 characters from the uuencode alphabet, between a begin and an end line.
std::string UuBody()
{
    std::mt19937 random(1);
    std::string body = "Some text before the file.\r\n\r\nbegin 644 picture.jpg\r\n";
    while (body.size() < BodySize)
    {
        body += 'M';
        for (int i = 0; i < 60; ++i)
            body += static_cast<char>(0x20 + random() % 64);
        body += "\r\n";
    }
    body += "`\r\nend\r\n.\r\n";
    return body;
}

// yEnc-looking data: any byte but NUL, CR, LF and '=' unescaped, lines of 128.
std::string YEncBody()
{
    std::mt19937 random(2);
    std::string body = "=ybegin line=128 size=10485760 name=picture.jpg\r\n";
    while (body.size() < BodySize)
    {
        for (int i = 0; i < 128; ++i)
        {
            char c = static_cast<char>(random() % 256);
            if (c == '\0' || c == '\r' || c == '\n' || c == '=')
                body += '=', c = static_cast<char>(c + 64);
            body += c;
        }
        body += "\r\n";
    }
    body += "=yend size=10485760 crc32=0badcafe\r\n.\r\n";
    return body;
}

void Scan(benchmark::State& state, const std::string& body, const char* pattern, bool caseSensitive)
{
    CAfxRegExp regExp;
    for (auto _ : state)
    {
        const bool found = regExp.FindAll(pattern, body, caseSensitive);
        benchmark::DoNotOptimize(found);
        if (!found && state.range(0) == 1)
            state.SkipWithError("no match");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_RegExpScan_UU10MB(benchmark::State& state)
{
    static const std::string body = UuBody();
    Scan(state, body, UuPattern, false);
}

void BM_RegExpScan_YEnc10MB(benchmark::State& state)
{
    static const std::string body = YEncBody();
    Scan(state, body, YEncPattern, true);
}

// A body with no encoded block: the block-start searches run over all of it and find nothing.
void BM_RegExpScan_NoBlock10MB(benchmark::State& state)
{
    static const std::string body = UuBody().substr(60);
    CAfxRegExp regExp;
    for (auto _ : state)
    {
        bool found = regExp.FindAll("{\r?\n}begin {\\d\\d\\d} ", body, false);
        found |= regExp.FindAll("{=ybegin}", body, true);
        found |= regExp.FindAll("---{\r?\n}\\(This file must be converted with BinHex 4.0\\)", body, false);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size() * 3));
}

// The end-of-article search: a greedy run to the end, then back to the last dot before a line break.
void BM_RegExpScan_EndMarker10MB(benchmark::State& state)
{
    static const std::string body = UuBody();
    Scan(state, body, "{.*}\\.\r?\n", true);
}
// Short-line speed: the overview pattern on one realistic line (compiled once, cached by the object).
void BM_RegExpOverviewLine(benchmark::State& state)
{
    const std::string line = "123456\tPhotos [02/17] - holiday_pictures.part02.rar (2/40)\t"
                             "Some Poster <poster@example.com>\tMon, 13 Dec 2026 13:39:08 +0000\t"
                             "<part2of40.abcdef@news.example.com>\t<ref1@example.com> <ref2@example.com>\t"
                             "398765\t3052\tXref: news.example.com alt.binaries.pictures:123456";
    CAfxRegExp regExp;
    for (auto _ : state)
    {
        const bool found =
            regExp.FindAll("{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*}", line, false);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
} // namespace

BENCHMARK(BM_RegExpOverviewLine);
BENCHMARK(BM_RegExpScan_UU10MB)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExpScan_YEnc10MB)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExpScan_NoBlock10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExpScan_EndMarker10MB)->Arg(1)->Unit(benchmark::kMillisecond);
