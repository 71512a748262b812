#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What the header lines of one yEnc input file announce.
struct CYEncRecord
{
    std::string inputName;
    std::string outputName; // one safe path component
    std::string name;       // the "=ybegin" name as written
    std::optional<uint64_t> part, total, line, size;
    std::optional<uint64_t> begin, end;       // "=ypart"
    std::optional<uint64_t> endSize, endPart; // "=yend"
    std::optional<uint64_t> crc32, pcrc32;    // "=yend", hexadecimal
    uint64_t dataOffset = 0;
    uint64_t lineNumber = 0;
    bool multiPart = false;
    bool hasPart = false; // an "=ypart" line was read
};
