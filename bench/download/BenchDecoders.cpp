/*
 * Measures yEnc and uuencode decoding speed on random data made from fixed seeds, so every run
 * decodes the same bytes. RandomBytes supplies the payload, and EncodePart and Uuencode turn it
 * into input in the form a server sends. The benchmarks either decode the parts in memory through
 * DecodeAndCheck, or write them to a CScratch folder for the file-based decoders. CScratch owns
 * that folder for one benchmark and deletes it on destruction. Each benchmark reports throughput
 * as iterations times the unencoded size.
 */
#include "core/FileOps.h"
#include "download/CAfxEncode.h"
#include "download/CUnixYDecode.h"
#include "download/CYEncScanner.h"
#include "download/CYEncStream.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
// Fills the string eight bytes at a time from a seeded 64-bit Mersenne Twister, so one seed always
// gives the same data. The last chunk copies only size - i bytes; for example, size 10 takes 8
// bytes and then 2.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i += 8)
    {
        uint64_t value = random();
        std::memcpy(&data[i], &value, std::min<size_t>(8, size - i));
    }
    return data;
}

uint32_t Crc(std::string_view data)
{
    // crc32_z with a start value of 0 gives the standard CRC-32, which goes into the pcrc32 field
    // of =yend.
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// A part as a server sends it: yEnc lines of 128 characters with the usual escapes,
// dot-stuffed, ending with "=yend" and the NNTP terminator.
std::string EncodePart(std::string_view data, uint64_t begin, int part, int total, uint64_t fileSize)
{
    char head[256];
    std::snprintf(
        head, sizeof head,
        "=ybegin part=%d total=%d line=128 size=%llu name=bench.bin\r\n=ypart begin=%llu end=%llu\r\n", part,
        total, static_cast<unsigned long long>(fileSize), static_cast<unsigned long long>(begin),
        static_cast<unsigned long long>(begin + data.size() - 1));
    std::string out = head;
    // Reserves about 5% over the input for escapes and line breaks; the string still grows past
    // that if needed.
    out.reserve(data.size() * 105 / 100);
    size_t column = 0;
    for (unsigned char byte : data)
    {
        // yEnc adds 42 modulo 256 to each byte, and the cast wraps the sum; for example, byte 214
        // becomes 0, which is then escaped.
        unsigned char c = static_cast<unsigned char>(byte + 42);
        // A dot at the start of a line is doubled, and the extra dot does not count toward the
        // column.
        if (column == 0 && c == '.')
            out += '.'; // the server's dot-stuffing
        // NUL, LF, CR and '=' are written as '=' followed by the character plus 64; for example,
        // '=' (61) becomes "=}". The escape counts as a column, so a pair starting at column 127
        // gives a 129-character line.
        if (c == 0 || c == '\n' || c == '\r' || c == '=')
        {
            out += '=';
            c = static_cast<unsigned char>(c + 64);
            ++column;
        }
        out += static_cast<char>(c);
        if (++column >= 128)
        {
            out += "\r\n";
            column = 0;
        }
    }
    // A final partial line still gets its CRLF, so =yend starts a line of its own.
    if (column)
        out += "\r\n";
    char end[128];
    // %08x writes the CRC as eight hex digits, which DecodeAndCheck reads back in base 16.
    std::snprintf(end, sizeof end, "=yend size=%zu part=%d pcrc32=%08x\r\n.\r\n", data.size(), part,
                  Crc(data));
    return out + end;
}

// Decode + CRC check of one part held in memory, as the decoder does it for each piece
// of a file; returns the decoded size, 0 on a mismatch.
size_t DecodeAndCheck(const std::string& part, std::vector<uint8_t>& out)
{
    // The data starts after the CRLF that ends the =ypart line.
    size_t data = part.find("\r\n", part.find("=ypart")) + 2;
    // The buffer only grows, to the part size plus the decoder's slack, and is reused across
    // calls. The encoded part is never shorter than its decoded bytes, so its size bounds the
    // output.
    if (out.size() < part.size() + CYEncStream::kOutputSlack)
        out.resize(part.size() + CYEncStream::kOutputSlack);
    CYEncStream stream;
    uint32_t crc = 0;
    size_t size = stream.DecodeChecked(part.data() + data, part.size() - data, out.data(), crc);
    // EndOffset is measured from the start of the data, and the 80 characters from there are
    // searched for the pcrc32 field.
    std::string_view endLine(part.data() + data + stream.EndOffset(), 80);
    return CYEncScanner::ReadNumber(endLine, " pcrc32=", 16) == crc ? size : 0;
}

// Parts are encoded once, before timing starts. Part i covers bytes i*partSize up to
// (i+1)*partSize-1, stated one-based in =ypart; for example, the second 700 KB part begins at
// 716801.
void DecodeParts(benchmark::State& state, size_t partSize, int parts)
{
    const std::string file = RandomBytes(partSize * parts, 1);
    std::vector<std::string> encoded;
    for (int i = 0; i < parts; ++i)
        encoded.push_back(EncodePart(std::string_view(file).substr(i * partSize, partSize), i * partSize + 1,
                                     i + 1, parts, file.size()));
    std::vector<uint8_t> out;
    for (auto _ : state)
        for (const std::string& part : encoded)
            if (DecodeAndCheck(part, out) != partSize)
                state.SkipWithError("decoding failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}

// The folder name holds the process id, so runs in separate processes get separate folders. The
// folder is created with the object and removed with everything in it.
struct CScratch
{
    std::string path = JoinPath(GetTempFolder(), "tarnwick-bench-" + std::to_string(::getpid()));
    CScratch() { std::filesystem::create_directories(path); }
    ~CScratch() { std::filesystem::remove_all(path); }
};

// Each line holds up to 45 bytes and begins with a length character. Every 3 bytes become four
// 6-bit characters offset by 32, with 0 written as a backquote, and a short last group is padded
// with zero bytes.
std::string Uuencode(std::string_view data, const std::string& name)
{
    auto enc = [](unsigned value) { return static_cast<char>(value ? (value & 63) + 32 : '`'); };
    std::string out = "begin 644 " + name + "\n";
    for (size_t i = 0; i < data.size(); i += 45)
    {
        size_t n = std::min<size_t>(45, data.size() - i);
        out += enc(static_cast<unsigned>(n));
        for (size_t j = 0; j < n; j += 3)
        {
            unsigned char b[3] = {0, 0, 0};
            for (size_t k = 0; k < 3 && j + k < n; ++k)
                b[k] = static_cast<unsigned char>(data[i + j + k]);
            out += enc(b[0] >> 2);
            out += enc(((b[0] << 4) | (b[1] >> 4)) & 63);
            out += enc(((b[1] << 2) | (b[2] >> 6)) & 63);
            out += enc(b[2] & 63);
        }
        out += '\n';
    }
    return out + "`\nend\n";
}
} // namespace

static void BM_YEncDecodeRawParts(benchmark::State& state)
{
    // 74 parts of 716,800 bytes, which is 53,043,200 bytes in all.
    DecodeParts(state, 700 * 1024, 74);
}
BENCHMARK(BM_YEncDecodeRawParts)->Unit(benchmark::kMillisecond);

static void BM_YEncDecodeSinglePart50MB(benchmark::State& state)
{
    DecodeParts(state, 50 * 1024 * 1024, 1);
}
BENCHMARK(BM_YEncDecodeSinglePart50MB)->Unit(benchmark::kMillisecond);

// The whole decoder through files: 74 part files in, one joined file out, with the report.
static void BM_UnixYDecodeFolder74Parts(benchmark::State& state)
{
    const size_t partSize = 700 * 1024;
    const int parts = 74;
    // The folders and the 74 part files are written before the loop, so only decoding is timed.
    CScratch scratch;
    std::string in = scratch.path + "/in", out = scratch.path + "/out";
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    const std::string file = RandomBytes(partSize * parts, 2);
    for (int i = 0; i < parts; ++i)
        std::ofstream(in + "/part" + std::to_string(i), std::ios::binary)
            << EncodePart(std::string_view(file).substr(i * partSize, partSize), i * partSize + 1, i + 1,
                          parts, file.size());
    std::string report, name;
    for (auto _ : state)
    {
        // Each iteration builds a new decoder and decodes every matched part file again into the
        // same out folder.
        if (!CUnixYDecode(CUnixYDecode::EExisting::Yes).Decode(report, out, in + "/*.*", name))
            state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_UnixYDecodeFolder74Parts)->Unit(benchmark::kMillisecond);

static void BM_UulibDecode10MB(benchmark::State& state)
{
    CScratch scratch;
    const std::string data = RandomBytes(10 * 1024 * 1024, 3);
    const std::string input = scratch.path + "/input.uue", target = scratch.path + "/bench.bin";
    std::ofstream(input, std::ios::binary) << Uuencode(data, "bench.bin");
    for (auto _ : state)
    {
        // Removing the last output makes each iteration write the target anew.
        std::filesystem::remove(target);
        // A new engine is used each iteration. The load, the state of file 0 and the write to the
        // target must all succeed, or the run is marked failed.
        CAfxEncode engine;
        if (engine.LoadInput(input) != 0 || engine.GetFileState(0) != CAfxEncode::kStateOk ||
            engine.DFileTo(0, target) != 0)
            state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_UulibDecode10MB)->Unit(benchmark::kMillisecond);
