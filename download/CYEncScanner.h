#pragma once
#include "download/CYEncRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads the header lines of one yEnc input file. Lines count up to 8,192
// characters; the rest of a longer line is not looked at.
class CYEncScanner
{
public:
    static constexpr size_t kMaxLine = 8192;
    static constexpr size_t kMaxName = 259;

    explicit CYEncScanner(std::vector<char>& buffer) : m_buffer(buffer) {}

    // The record of the file, or nothing when it has no usable "=ybegin" and
    // "=yend" or is rejected; report lines are appended for duplicates, rejections
    // and unreadable files.
    std::optional<CYEncRecord> Scan(const std::string& path, std::string& report);

    // Exposed for the tests: the value after " key=" in a header line.
    static std::optional<uint64_t> ReadNumber(std::string_view line, std::string_view key, int base);
    static std::optional<std::string> ReadName(std::string_view line);

private:
    enum class EHeader
    {
        None,
        Begin,
        Part,
        End
    };
    EHeader ReadHeader(std::string_view line, CYEncRecord& record, std::string& report);

    std::vector<char>& m_buffer;
    bool m_seenBegin = false;
    bool m_seenPart = false;
    uint64_t m_lineEnd = 0; // file position after the current line
};
