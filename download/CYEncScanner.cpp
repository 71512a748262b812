/*
 * Reads the header lines of one yEnc input file into a CYEncRecord. Scan reads the file in chunks
 * through CChunkReader and splits them at line feeds. Each line that starts with "=y" goes to
 * ReadHeader, which handles "=ybegin", "=ypart" and "=yend" with ReadNumber and ReadName; the
 * first "=yend" ends the scan. m_lineEnd lets a begin or part line note where the encoded data
 * starts. Afterwards a missing end offset is derived, records without a line length, name or size
 * are rejected, and the name is cut to one path component.
 */
#include "download/CYEncScanner.h"

#include "core/FileOps.h"
#include "core/TextTools.h"
#include "download/CChunkReader.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace
{
constexpr size_t kReadBuffer = 256 * 1024;

bool StartsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

void ReportDuplicate(std::string& report, const CYEncRecord& record, std::string_view what)
{
    // The line number counts every line read so far, data lines included, as in "a.ync:3:
    // duplicate `=ypart' line ignored".
    report += record.inputName + ":" + std::to_string(record.lineNumber) + ": duplicate `" +
              std::string(what) + "' line ignored\r\n";
}

std::string OutputNameOf(const std::string& name)
{
    size_t slash = name.find_last_of('/');
    return MakeSafeComponent(slash == std::string::npos ? name : name.substr(slash + 1));
}
} // namespace

std::optional<uint64_t> CYEncScanner::ReadNumber(std::string_view line, std::string_view key, int base)
{
    // Keys begin with a space, so " crc32=" does not match inside " pcrc32=".
    size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = line.substr(at + key.size());
    uint64_t value = 0;
    size_t n = 0;
    // Digits run up to the first other character: "size=123abc" gives 123. Base 16 takes either
    // case, so "1A2b" gives 0x1a2b.
    for (; n < digits.size(); ++n)
    {
        char c = digits[n];
        int digit = c >= '0' && c <= '9'                 ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0)
            break;
        // Saturate: an absurd value must still compare as wrong, never wrap to a plausible one.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / base)
            value = std::numeric_limits<uint64_t>::max();
        else
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (n == 0)
        return std::nullopt;
    return value;
}

std::optional<std::string> CYEncScanner::ReadName(std::string_view line)
{
    constexpr std::string_view key = " name=";
    size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    // The name is the rest of the line, so it may hold spaces. At most kMaxName characters are
    // taken before trimming.
    std::string_view name = Trim(line.substr(at + key.size()).substr(0, kMaxName));
    // Matching quotes are stripped: name="a b.bin" gives a b.bin, while a lone quote stays.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
        name = Trim(name.substr(1, name.size() - 2));
    return std::string(name);
}

CYEncScanner::EHeader CYEncScanner::ReadHeader(std::string_view line, CYEncRecord& record,
                                               std::string& report)
{
    if (StartsWith(line, "=ybegin"))
    {
        // The first "=ybegin" stands; a later one is reported and changes nothing.
        if (m_seenBegin)
        {
            ReportDuplicate(report, record, "=ybegin");
            return EHeader::None;
        }
        std::optional<std::string> name = ReadName(line);
        // m_seenBegin stays false, so a later "=ybegin" with a name can still be used.
        if (!name)
            return EHeader::None; // not a usable header: as if absent
        m_seenBegin = true;
        record.name = *name;
        record.part = ReadNumber(line, " part=", 10);
        record.total = ReadNumber(line, " total=", 10);
        record.line = ReadNumber(line, " line=", 10);
        record.size = ReadNumber(line, " size=", 10);
        record.begin = ReadNumber(line, " begin=", 10);
        record.end = ReadNumber(line, " end=", 10);
        record.multiPart = record.part.has_value();
        // The data starts after this line; a "=ypart" line moves the start on again.
        record.dataOffset = m_lineEnd;
        return EHeader::Begin;
    }
    if (StartsWith(line, "=ypart"))
    {
        if (m_seenPart)
        {
            ReportDuplicate(report, record, "=ypart");
            return EHeader::None;
        }
        m_seenPart = record.hasPart = true;
        record.begin = ReadNumber(line, " begin=", 10);
        record.end = ReadNumber(line, " end=", 10);
        record.dataOffset = m_lineEnd;
        return EHeader::Part;
    }
    if (StartsWith(line, "=yend"))
    {
        // There is no duplicate check here, because the first "=yend" ends the scan.
        record.endSize = ReadNumber(line, " size=", 10);
        record.endPart = ReadNumber(line, " part=", 10);
        record.crc32 = ReadNumber(line, " crc32=", 16);
        record.pcrc32 = ReadNumber(line, " pcrc32=", 16);
        return EHeader::End;
    }
    return EHeader::None;
}

std::optional<CYEncRecord> CYEncScanner::Scan(const std::string& path, std::string& report)
{
    CYEncRecord record;
    record.inputName = path;
    m_seenBegin = m_seenPart = false;
    bool seenEnd = false;

    CChunkReader reader(m_buffer, kReadBuffer);
    if (!reader.Open(path))
    {
        report += path + ": " + std::strerror(errno) + "\r\n";
        return std::nullopt;
    }
    for (std::string_view piece = reader.Next(); !piece.empty() && !seenEnd; piece = reader.Next())
    {
        size_t pos = 0;
        // When the piece continues the previous line, the scan skips to the next line feed, so
        // that tail is never taken for a header.
        if (reader.ContinuesLine())
        {
            const void* feed = std::memchr(piece.data(), '\n', piece.size());
            pos =
                feed ? static_cast<size_t>(static_cast<const char*>(feed) - piece.data()) + 1 : piece.size();
        }
        while (pos < piece.size() && !seenEnd)
        {
            const void* feed = std::memchr(piece.data() + pos, '\n', piece.size() - pos);
            size_t next =
                feed ? static_cast<size_t>(static_cast<const char*>(feed) - piece.data()) + 1 : piece.size();
            ++record.lineNumber;
            m_lineEnd = reader.Offset() + next;
            // A header needs '=', then 'y', then at least one more byte.
            if (piece[pos] == '=' && next - pos > 2 && piece[pos + 1] == 'y')
            {
                std::string_view line = piece.substr(pos, std::min(next - pos, kMaxLine));
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.remove_suffix(1);
                seenEnd = ReadHeader(line, record, report) == EHeader::End;
            }
            pos = next;
        }
    }
    if (reader.Failed())
        report += path + ": " + std::strerror(errno) + "\r\n";
    // Without both a usable "=ybegin" and an "=yend" the file gives no record.
    if (!seenEnd || !m_seenBegin)
        return std::nullopt;

    // Offsets given on "=ybegin" count as a part header too.
    if (!record.hasPart && (record.begin || record.end))
        record.hasPart = true;
    // The end is derived from the part size: begin 1 and size 5000 give end 5000. A size of 0 is
    // skipped, since it would give begin - 1.
    if (record.begin && !record.end && record.endSize && *record.endSize > 0)
        record.end = *record.begin + *record.endSize - 1;

    // The first missing field in this order is the one reported.
    const char* reason = !record.line          ? "line length not specified"
                         : record.name.empty() ? "output filename not specified"
                         : !record.size        ? "file size not specified"
                                               : nullptr;
    if (reason)
    {
        report += path + ": " + reason + " (file will not be processed)\r\n";
        return std::nullopt;
    }
    record.outputName = OutputNameOf(record.name);
    return record;
}
