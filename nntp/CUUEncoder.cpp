/*
 * Uuencodes a file as a stream of lines handed to a caller's sink. EncodeFile reads fixed blocks
 * and passes each 45-byte slice to EncodeLine, which writes one length character and then four
 * characters for every three input bytes. The begin line comes before these lines, and the "`" and
 * "end" lines come after them.
 */
#include "nntp/CUUEncoder.h"

#include "core/FileOps.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Values 1 to 63 map to the characters 33 to 95.
inline char Code(unsigned value)
{
    // sharutils writes "`" for zero, which survives trailing-blank stripping
    return value ? static_cast<char>(value + 32) : '`';
}

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
} // namespace

void CUUEncoder::EncodeLine(const unsigned char* data, size_t count, std::string& out)
{
    // Example: the 3 bytes "Cat" give "#" for the count, then "0V%T"; a full 45-byte line starts
    // with "M".
    out.push_back(Code(static_cast<unsigned>(count)));
    for (size_t i = 0; i < count; i += 3)
    {
        const unsigned a = data[i];
        // Bytes past count read as zero, so a short group is padded without reading beyond the
        // data, and the length character still gives the true count.
        const unsigned b = i + 1 < count ? data[i + 1] : 0;
        const unsigned c = i + 2 < count ? data[i + 2] : 0;
        out.push_back(Code(a >> 2));
        out.push_back(Code(((a << 4) | (b >> 4)) & 63));
        out.push_back(Code(((b << 2) | (c >> 6)) & 63));
        out.push_back(Code(c & 63));
    }
}

std::string CUUEncoder::BeginName(const std::string& path)
{
    std::string name = FileNameOf(path);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    return name;
}

bool CUUEncoder::EncodeFile(const std::string& path, const std::string& beginName, const LineSink& sink)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    sink("begin 644 " + beginName);
    // A block of whole lines, so only the file's last line can be short.
    std::vector<unsigned char> block(BytesPerLine * 1456);
    std::string line;
    line.reserve(64);
    for (;;)
    {
        // The block is 45 × 1456 = 65520 bytes, so every full read splits into whole lines.
        const size_t got = std::fread(block.data(), 1, block.size(), file.get());
        for (size_t at = 0; at < got; at += BytesPerLine)
        {
            line.clear();
            EncodeLine(block.data() + at, std::min(BytesPerLine, got - at), line);
            sink(line);
        }
        // A short read ends the file; when the file size is an exact multiple of the block, the
        // next read returns 0 and breaks here with no line sent.
        if (got < block.size())
            break;
    }
    // A read error returns false after some lines have already gone to the sink, and without the
    // closing lines.
    if (std::ferror(file.get()))
        return false;
    sink("`");
    sink("end");
    return true;
}
