#include "download/CYEncStream.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TW_YENC_X86 1
#endif

namespace
{
constexpr char kEndLine[] = "=yend";
constexpr size_t kEndLineSize = sizeof(kEndLine) - 1;

#ifdef TW_YENC_X86
// For each 8-bit keep mask: the positions of its set bits, then "zero" (0x80) lanes.
constexpr std::array<std::array<uint8_t, 8>, 256> MakeCompactTable()
{
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask)
    {
        unsigned n = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (mask & (1u << bit))
                table[mask][n++] = static_cast<uint8_t>(bit);
        while (n < 8)
            table[mask][n++] = 0x80;
    }
    return table;
}
constexpr auto kCompact = MakeCompactTable();

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif
} // namespace

void CYEncStream::Reset()
{
    *this = CYEncStream();
}

// At a line start: "=yend" ends the part, ".." loses its first dot.
bool CYEncStream::AtLineStart(const char* in, size_t size, size_t& pos)
{
    if (pos >= size)
        return true; // the line starts in the next buffer
    m_lineStart = false;
    if (in[pos] == '=' && size - pos >= kEndLineSize && std::memcmp(in + pos, kEndLine, kEndLineSize) == 0)
    {
        m_finished = true;
        m_endOffset = pos;
        return false;
    }
    if (in[pos] == '.' && size - pos >= 2 && in[pos + 1] == '.')
        ++pos;
    return true;
}

size_t CYEncStream::DecodeScalar(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out)
{
    uint8_t* o = out;
    while (pos < stop)
    {
        if (m_lineStart && !AtLineStart(in, size, pos))
            break;
        if (pos >= stop)
            break;
        const uint8_t c = static_cast<uint8_t>(in[pos++]);
        if (m_escape)
        {
            m_escape = false;
            if (c != '\r' && c != '\n')
            {
                *o++ = static_cast<uint8_t>(c - 64 - 42);
                m_dataChars += 2;
                continue;
            }
        }
        if (c == '\n')
            m_lineStart = true;
        else if (c == '=')
            m_escape = true;
        else if (c != '\r')
        {
            *o++ = static_cast<uint8_t>(c - 42);
            ++m_dataChars;
        }
    }
    return static_cast<size_t>(o - out);
}

#ifdef TW_YENC_X86
__attribute__((target("ssse3"))) size_t CYEncStream::DecodeVector(const char* in, size_t size, uint8_t* out)
{
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i escapeOffset = _mm_set1_epi8(64);
    const __m128i spread = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i high = _mm_set_epi8(8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0);

    uint8_t* o = out;
    size_t pos = 0;
    while (pos < size && !m_finished)
    {
        if (m_lineStart && !AtLineStart(in, size, pos))
            break;
        if (size - pos >= 16)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
            const unsigned eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, equals)));
            const unsigned returns = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
            const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
            const unsigned escaped = ((eq << 1) | (m_escape ? 1u : 0u)) & 0xFFFF;
            if (feeds == 0 && (escaped & eq) == 0)
            {
                const __m128i decoded = _mm_sub_epi8(v, offset);
                if ((eq | returns | escaped) == 0)
                {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), decoded);
                    o += 16;
                    pos += 16;
                    m_dataChars += 16;
                    continue;
                }
                // Escaped bytes lose 64 more; '=' and CR drop out and the rest closes up.
                const __m128i escMask = _mm_cmpeq_epi8(
                    _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(escaped)), spread),
                                  bits),
                    bits);
                const __m128i fixed = _mm_sub_epi8(decoded, _mm_and_si128(escMask, escapeOffset));
                const unsigned keep = ~(eq | returns) & 0xFFFF;
                const unsigned keepLow = keep & 0xFF, keepHigh = keep >> 8;
                __m128i shuffle = _mm_set_epi64x(0, 0);
                std::memcpy(&shuffle, kCompact[keepLow].data(), 8);
                __m128i upper;
                std::memcpy(&upper, kCompact[keepHigh].data(), 8);
                shuffle = _mm_or_si128(shuffle, _mm_add_epi8(_mm_slli_si128(upper, 8), high));
                const __m128i packed = _mm_shuffle_epi8(fixed, shuffle);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
                o += __builtin_popcount(keepLow);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_srli_si128(packed, 8));
                o += __builtin_popcount(keepHigh);
                m_dataChars +=
                    static_cast<uint64_t>(__builtin_popcount(keep) + __builtin_popcount(escaped & keep));
                m_escape = (eq >> 15) & 1u;
                pos += 16;
                continue;
            }
            // A line end or "==" in this block: take it byte by byte up to the line end.
            const size_t stop = feeds ? pos + static_cast<size_t>(__builtin_ctz(feeds)) + 1 : pos + 16;
            o += DecodeScalar(in, size, pos, stop, o);
            continue;
        }
        o += DecodeScalar(in, size, pos, size, o);
    }
    return static_cast<size_t>(o - out);
}
#else
size_t CYEncStream::DecodeVector(const char* in, size_t size, uint8_t* out)
{
    size_t pos = 0;
    return DecodeScalar(in, size, pos, size, out);
}
#endif

size_t CYEncStream::Decode(const char* in, size_t size, uint8_t* out)
{
    if (m_finished)
        return 0;
#ifdef TW_YENC_X86
    if (HasSsse3())
        return DecodeVector(in, size, out);
#endif
    size_t pos = 0;
    return DecodeScalar(in, size, pos, size, out);
}
