#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 as zlib computes it, with carry-less multiplication where the processor has
// it: the decoders check every output byte, and zlib's table method was slower than
// the decoding itself.
class CCrc32
{
public:
    // Continues crc (0 to start) over data[0..size).
    static uint32_t Update(uint32_t crc, const uint8_t* data, size_t size);
    // The same through zlib alone; the tests compare the two.
    static uint32_t UpdatePortable(uint32_t crc, const uint8_t* data, size_t size);
};
