/*
 * Times the article parser on synthetic input: a million overview lines, 10 MB bodies each holding
 * one uuencoded or one yEnc block, and a header block with many lines and folded continuations.
 * Inputs come from fixed-seed generators and are built before each timed loop, so every run parses
 * the same bytes and only the parser calls are timed. The extraction runs check, after timing,
 * that exactly one block of the expected type was found, and mark the run as an error otherwise.
 */
#include "text/CAfxRegExpNNTP.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace
{
// Each line has nine tab-separated fields, with numbers varying by i. For example, i = 7 gives
// article 100007, subject part 7, "(8/9)", message id part7of9, 250007 bytes and 1900 lines.
std::vector<std::string> OverviewLines(size_t count)
{
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i)
        lines.push_back(
            std::to_string(100000 + i) + "\tRe: Holiday pictures from the lake district - part " +
            std::to_string(i % 50) + " (" + std::to_string(i % 9 + 1) +
            "/9) \"lake.jpg\" yEnc\tJoe Bloggs <joe.bloggs@example.com>\tMon, 05 Jun 2006 14:03:12 +0200"
            "\t<part" +
            std::to_string(i) +
            "of9.abc@news.example.com>\t<ref1@example.com> "
            "<ref2@example.com>\t" +
            std::to_string(250000 + i) + "\t" + std::to_string(1900 + i % 7) +
            "\tXref: news.example.com alt.binaries.pictures:" + std::to_string(100000 + i));
    return lines;
}

// Both bodies use seed 7, so they draw from the same byte sequence.
std::string RandomBytes(size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A body of about size bytes with one uuencoded block (61-character lines as uuencode writes them).
std::string UuBody(size_t size)
{
    // Data is a whole number of 45-byte lines. For example, 10,485,760 / 62 = 169,125 lines, or
    // 7,610,625 bytes. Each line is 'M' plus 60 characters plus CRLF, so the body ends up somewhat
    // larger than size.
    const std::string data = RandomBytes(size / 62 * 45);
    std::string body = "Here it is.\r\n\r\nbegin 644 big.bin\r\n";
    for (size_t at = 0; at < data.size(); at += 45)
    {
        body += 'M';
        // The data size is a multiple of 45, so every group of three bytes is complete.
        for (size_t i = at; i < at + 45 && i < data.size(); i += 3)
        {
            const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                               (static_cast<unsigned char>(data[i + 1]) << 8) |
                               static_cast<unsigned char>(data[i + 2]);
            // Each 24-bit group becomes four 6-bit values, taken from the top. A zero value is
            // written as a backtick and any other value as value + 32.
            for (int shift = 18; shift >= 0; shift -= 6)
                body += static_cast<char>(((v >> shift) & 63) ? ((v >> shift) & 63) + 32 : '`');
        }
        body += "\r\n";
    }
    // The backtick line is the empty line that precedes "end".
    return body + "`\r\nend\r\n\r\nRegards\r\n";
}

// A body of about size bytes with one yEnc block (128-character lines, critical bytes escaped).
std::string YEncBody(size_t size)
{
    // For example, 97% of 10,485,760 is 10,171,187 data bytes, which leaves room for escapes and
    // line breaks.
    const std::string data = RandomBytes(size * 97 / 100);
    std::string body = "=ybegin line=128 size=" + std::to_string(data.size()) + " name=big.bin\r\n";
    size_t column = 0;
    for (char c : data)
    {
        // Bytes are shifted by 42 modulo 256. Any of the four critical results is written as '='
        // followed by value + 64 and takes two columns, so a line can reach 129 characters.
        const unsigned char e = static_cast<unsigned char>(c + 42);
        if (e == 0 || e == '\n' || e == '\r' || e == '=')
        {
            body += '=';
            body += static_cast<char>(e + 64);
            column += 2;
        }
        else
        {
            body += static_cast<char>(e);
            ++column;
        }
        if (column >= 128)
        {
            body += "\r\n";
            column = 0;
        }
    }
    return body + "\r\n=yend size=" + std::to_string(data.size()) + " crc32=01234567\r\n";
}

// Every line is parsed into the same record. The byte count accumulates across all iterations
// because SetBytesProcessed takes a total.
void BM_ParseOverviewLine(benchmark::State& state)
{
    const std::vector<std::string> lines = OverviewLines(1000000);
    CAfxRegExpNNTP parser;
    SOverviewRecord record;
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (const std::string& line : lines)
        {
            parser.ParseOverviewLine(line, record);
            bytes += line.size();
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseOverviewLine)->Unit(benchmark::kMillisecond);

// The check after the loop looks at the results of the last iteration only.
void RunExtract(benchmark::State& state, const std::string& body, const char* expectedType)
{
    CAfxRegExpNNTP parser;
    std::string type;
    std::vector<std::string> blocks;
    for (auto _ : state)
    {
        parser.ExtractEncodedBlocks(body, type, blocks);
        benchmark::DoNotOptimize(blocks.data());
    }
    if (type != expectedType || blocks.size() != 1)
        state.SkipWithError("block not found");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_ExtractEncodedBlocks_UU10MB(benchmark::State& state)
{
    RunExtract(state, UuBody(10u << 20), "U");
}
BENCHMARK(BM_ExtractEncodedBlocks_UU10MB)->Unit(benchmark::kMillisecond);

void BM_ExtractEncodedBlocks_YEnc10MB(benchmark::State& state)
{
    RunExtract(state, YEncBody(10u << 20), "Y");
}
BENCHMARK(BM_ExtractEncodedBlocks_YEnc10MB)->Unit(benchmark::kMillisecond);

// After the 8 fixed lines come i = 8 to 59, which is 52 more. The 10 values divisible by 5 (10 to
// 55) are folded continuations and the other 42 are X-Header lines.
void BM_ParseHeaders(benchmark::State& state)
{
    std::string header =
        "Path: news.example.com!not-for-mail\r\nFrom: \"Joe Bloggs\" <joe.bloggs@example.com>\r\n"
        "Subject: Holiday pictures (03/15) - lake.jpg\r\nDate: Mon, 05 Jun 2006 14:03:12 +0200\r\n"
        "Message-ID: <part3of15.abc@news.example.com>\r\nNewsgroups: alt.binaries.pictures\r\n"
        "Lines: 1900\r\nContent-Type: text/plain; charset=us-ascii\r\n";
    for (int i = 8; i < 60; ++i)
        header += (i % 5 == 0 ? "\t folded continuation of the line before\r\n"
                              : "X-Header-" + std::to_string(i) + ": some value of a header line number " +
                                    std::to_string(i) + "\r\n");
    const std::string body = "Just text.\r\n";
    CAfxRegExpNNTP parser;
    CHeaderMap headers;
    for (auto _ : state)
    {
        // The map is cleared each iteration so it does not carry entries from earlier parses.
        headers.clear();
        parser.ParseHeaders(header, body, headers);
        benchmark::DoNotOptimize(headers);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * header.size()));
}
BENCHMARK(BM_ParseHeaders);
} // namespace
