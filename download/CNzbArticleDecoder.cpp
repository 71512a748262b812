/*
 * Turns one fetched NZB article into a CNzbDecoded. The body is cut from the header at the first
 * blank line. If a line starts with "=ybegin ", that yEnc block is decoded and its size, offset
 * and checksum are checked. Otherwise the body is kept as text with its dot-stuffing undone. The
 * overload taking a caller's CNzbDecoded keeps its data buffer's capacity from call to call, and
 * problem holds the first check that failed, while data may still hold what was decoded.
 */
#include "download/CNzbArticleDecoder.h"

#include "download/CCrc32.h"
#include "download/CYEncScanner.h"
#include "download/CYEncStream.h"

#include <cstdio>
#include <optional>

namespace
{
// The line that starts at pos, without its line end; next gets the position after it.
std::string_view LineAt(std::string_view text, size_t pos, size_t& next)
{
    // With no further line end the line runs to the end of text, and next becomes text.size(),
    // which ends the callers' loops.
    size_t end = text.find('\n', pos);
    next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, next - pos);
    // Both '\n' and '\r' are stripped, so CRLF and bare LF lines come out alike.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A match counts only at the very start or right after a '\n'. For example, "x=ybegin " in
// mid-line is passed over and the search goes on one byte later.
size_t FindLineStarting(std::string_view text, std::string_view prefix)
{
    for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            return at;
    return std::string_view::npos;
}

std::string Hex(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}
} // namespace

CNzbDecoded CNzbArticleDecoder::Decode(std::string_view article)
{
    CNzbDecoded decoded;
    Decode(article, decoded);
    return decoded;
}

void CNzbArticleDecoder::Decode(std::string_view article, CNzbDecoded& decoded)
{
    // The old buffer is moved out before decoded is reset, so the reset does not drop its
    // capacity; clear() keeps that capacity.
    std::string buffer = std::move(decoded.data);
    buffer.clear();
    decoded = CNzbDecoded();
    decoded.data = std::move(buffer);
    std::string_view body = BodyOf(article);
    // A yEnc article returns here even when damaged; only a body with no =ybegin line falls
    // through to text.
    if (DecodeYEnc(body, decoded))
        return;
    decoded.kind = CNzbDecoded::EKind::Text;
    decoded.offset = decoded.fileSize = 0;
    decoded.problem.clear();
    UnstuffedText(body, decoded.data);
    // A server's empty stand-in for a removed article: nothing any join could use.
    if (decoded.data.find_first_not_of(" \t\r\n") == std::string::npos)
        decoded.problem = "no body";
}

std::string_view CNzbArticleDecoder::BodyOf(std::string_view article)
{
    // Whichever blank line comes first ends the header: the CRLF form skips 4 bytes, the LF form
    // 2. With neither, the body is empty.
    size_t crlf = article.find("\r\n\r\n");
    size_t lf = article.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
        return article.substr(crlf + 4);
    return lf == std::string_view::npos ? std::string_view() : article.substr(lf + 2);
}

bool CNzbArticleDecoder::DecodeYEnc(std::string_view body, CNzbDecoded& decoded)
{
    size_t begin = FindLineStarting(body, "=ybegin ");
    if (begin == std::string_view::npos)
        return false;
    size_t next = 0;
    std::string_view header = LineAt(body, begin, next);
    decoded.kind = CNzbDecoded::EKind::YEnc;
    std::optional<uint64_t> size = CYEncScanner::ReadNumber(header, " size=", 10);
    std::optional<uint64_t> first, last;
    // Part bounds are read only when the line right after =ybegin starts with "=ypart".
    if (body.substr(next, 6) == "=ypart")
    {
        std::string_view part = LineAt(body, next, next);
        first = CYEncScanner::ReadNumber(part, " begin=", 10);
        last = CYEncScanner::ReadNumber(part, " end=", 10);
    }
    // The header is rejected for any of these: no size, a size over MaxFileSize, or a part range
    // that starts at 0, lacks end, is reversed or passes size. For example, size=1000 begin=1
    // end=1000 passes, while begin=0 fails.
    if (!size || *size > MaxFileSize || (first && (*first == 0 || !last || *last < *first || *last > *size)))
    {
        decoded.problem = "unusable yEnc header";
        return true;
    }
    std::string_view data = body.substr(next);
    // The buffer is sized for all input bytes plus the stream's slack, then shrunk to what was
    // written.
    decoded.data.resize(data.size() + CYEncStream::kOutputSlack);
    CYEncStream stream;
    size_t written = stream.Decode(data.data(), data.size(), reinterpret_cast<uint8_t*>(decoded.data.data()));
    decoded.data.resize(written);
    // yEnc's begin is one-based, so begin=384001 gives offset 384000.
    decoded.offset = first ? *first - 1 : 0;
    decoded.fileSize = *size;
    if (!stream.Finished())
    {
        decoded.problem = "no =yend line";
        return true;
    }
    // EndOffset is used as a position within data, so the =yend line is read from data, not from
    // body.
    std::string_view end = LineAt(data, stream.EndOffset(), next);
    // For a part, this is its inclusive range: begin=1 end=384000 expects 384000 bytes. A
    // single-part file expects the whole size.
    const uint64_t expected = first ? *last - *first + 1 : *size;
    // A part is checked against pcrc32 and a whole file against crc32, both read as hex; without
    // one, only the length is checked.
    std::optional<uint64_t> crc = CYEncScanner::ReadNumber(end, first ? " pcrc32=" : " crc32=", 16);
    const uint32_t actual =
        CCrc32::Update(0, reinterpret_cast<const uint8_t*>(decoded.data.data()), decoded.data.size());
    // A wrong length is reported in place of a CRC mismatch.
    if (decoded.data.size() != expected)
        decoded.problem = "decoded " + std::to_string(decoded.data.size()) + " bytes instead of " +
                          std::to_string(expected);
    else if (crc && static_cast<uint32_t>(*crc) != actual)
        decoded.problem = "CRC-32 " + Hex(actual) + " instead of " + Hex(static_cast<uint32_t>(*crc));
    return true;
}

void CNzbArticleDecoder::UnstuffedText(std::string_view body, std::string& text)
{
    text.clear();
    text.reserve(body.size());
    size_t pos = 0;
    while (pos < body.size())
    {
        size_t next = 0;
        std::string_view line = LineAt(body, pos, next);
        if (line == ".")
            break; // the end line
        // Undoes dot-stuffing: a line starting with two dots loses one.
        if (line.substr(0, 2) == "..")
            line.remove_prefix(1);
        text.append(line);
        // Every line is rejoined with CRLF, whatever its line end was.
        text += "\r\n";
        pos = next;
    }
}
