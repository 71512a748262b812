/*
 * Decodes yEnc data as a stream that may come in pieces, and stops at a line that starts "=yend".
 * Each byte loses 42, an '=' makes the next byte lose 64 more, CR and LF are dropped, and a line
 * starting ".." loses its first dot. Decode and DecodeChecked run the chosen vector kernel over
 * whole blocks and let DecodeScalar finish the rest. Each kernel turns its block's '=', CR, LF and
 * '.' compare masks into keep and escape masks through PlanBlock, and sends rare blocks through
 * DecodeScalar. m_escape, m_lineStart and m_dataChars carry the state across blocks and calls.
 */
#include "download/CYEncStream.h"

#include "download/CCrc32.h"

#include <algorithm>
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
// Input per decode-and-check step: its output still sits in the first-level cache.
constexpr size_t kCheckStep = 16 * 1024;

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
// Keep mask 0b00000101 gives {0, 2, 0x80, ...}: bytes 0 and 2 move to the front, and the 0x80
// lanes come out as zero under a byte shuffle.
constexpr auto kCompact = MakeCompactTable();

bool HasSsse3()
{
    // The static makes each CPU check run once per process.
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif
} // namespace

void CYEncStream::Reset()
{
    // Only the kernel choice survives a reset; every other member returns to its initial value.
    const EKernel kernel = m_kernel;
    *this = CYEncStream();
    m_kernel = kernel;
}

// At a line start: "=yend" ends the part, ".." loses its first dot.
bool CYEncStream::AtLineStart(const char* in, size_t size, size_t& pos)
{
    // m_lineStart stays set, so the next buffer makes the check again.
    if (pos >= size)
        return true; // the line starts in the next buffer
    m_lineStart = false;
    // All five bytes of "=yend" must be in this buffer; m_endOffset keeps the line's position in
    // it.
    if (in[pos] == '=' && size - pos >= kEndLineSize && std::memcmp(in + pos, kEndLine, kEndLineSize) == 0)
    {
        m_finished = true;
        m_endOffset = pos;
        return false;
    }
    // Only the first dot goes; the second is decoded as data.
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
        // Skipping a dot may have reached stop.
        if (pos >= stop)
            break;
        const uint8_t c = static_cast<uint8_t>(in[pos++]);
        if (m_escape)
        {
            m_escape = false;
            // An escaped CR or LF loses its escape and is handled below as a plain CR or LF. Any
            // other escaped byte loses 106 in all and counts as two data characters: "=J" (74)
            // gives 224 after wrapping.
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
            // Plain bytes lose 42: 'a' (97) gives 55.
            ++m_dataChars;
        }
    }
    return static_cast<size_t>(o - out);
}

// One block of width bytes (16 or 64) at "at", with its '=', CR, LF and '.' masks.
// Needs 8 readable bytes past the block. False when the block must go byte by byte:
// an escaped '=' or a line that may be "=yend" (both rare).
inline bool CYEncStream::PlanBlock(const char* at, unsigned width, uint64_t eq, uint64_t cr, uint64_t lf,
                                   uint64_t dot, CCarry& carry, CBlockPlan& plan)
{
    // Width 16 gives 0xFFFF and 32 gives 0xFFFFFFFF. Width 64 needs its own case, because a 64-bit
    // shift by 64 is undefined.
    const uint64_t all = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    // Bit i of escaped is set when byte i - 1 is '=', with the carried escape filling bit 0. An
    // '=' that is itself escaped sends the block to the scalar path.
    const uint64_t escaped = ((eq << 1) | (carry.escape ? 1u : 0u)) & all;
    if (escaped & eq)
        return false;
    // Marks each byte after a line feed, plus byte 0 when the previous block ended in one.
    const uint64_t starts = ((lf << 1) | (carry.lineStart ? 1u : 0u)) & all;
    // Each line start holding '=' is compared with "=yend". The five-byte compare may read up to
    // four bytes past the block, which the eight spare bytes cover.
    for (uint64_t maybeEnd = starts & eq; maybeEnd; maybeEnd &= maybeEnd - 1)
        if (std::memcmp(at + __builtin_ctzll(maybeEnd), kEndLine, kEndLineSize) == 0)
            return false;
    // A line that starts with ".." loses its first dot; the second may open the next block.
    const uint64_t nextDot = at[width] == '.' ? uint64_t{1} << (width - 1) : 0;
    // For "..ab" at a line start, dot has bits 0 and 1 and dot >> 1 has bit 0, so only byte 0 is
    // stuffed.
    const uint64_t stuffed = starts & dot & ((dot >> 1) | nextDot);
    // The byte after an '=' is kept; only its value changes.
    plan.keep = ~(eq | cr | lf | stuffed) & all;
    plan.escaped = escaped;
    // An '=' or LF in the top lane carries into the next block.
    carry.escape = (eq >> (width - 1)) & 1u;
    carry.lineStart = (lf >> (width - 1)) & 1u;
    return true;
}

#ifdef TW_YENC_X86
__attribute__((target("ssse3,popcnt"))) size_t
CYEncStream::DecodeSsse3(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out)
{
    constexpr unsigned kWidth = 16;
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dot = _mm_set1_epi8('.');
    const __m128i offset = _mm_set1_epi8(42);
    const __m128i escapeOffset = _mm_set1_epi8(64);
    // spread copies byte 0 of the escape mask to lanes 0-7 and byte 1 to lanes 8-15. ANDed with
    // bits, a lane equals its bit only when that byte is escaped.
    const __m128i spread = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    // Adds 8 to the upper half's indices so they point into bytes 8-15. A 0x80 lane becomes 0x88
    // and still yields zero.
    const __m128i high = _mm_set_epi8(8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    const auto mask = [](__m128i v, __m128i c)
    { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))); };

    uint8_t* o = out;
    // The state lives in locals here: the output stores could alias the members.
    CCarry carry{m_escape, m_lineStart};
    uint64_t dataChars = 0;
    // The eight spare bytes keep PlanBlock's look-ahead reads inside the input.
    while (pos < stop && pos + kWidth + 8 <= size)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        const __m128i decoded = _mm_sub_epi8(v, offset);
        const uint64_t eq = mask(v, equals), returns = mask(v, cr), feeds = mask(v, lf);
        // A block with no special byte and no pending escape or line start is 16 data bytes,
        // decoded straight through.
        if ((eq | returns | feeds) == 0 && !carry.escape && !carry.lineStart)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), decoded);
            o += kWidth;
            pos += kWidth;
            dataChars += kWidth;
            continue;
        }
        CBlockPlan plan;
        if (!PlanBlock(in + pos, kWidth, eq, returns, feeds, mask(v, dot), carry, plan))
        {
            // The members are refreshed so DecodeScalar can take over exactly this block;
            // afterwards the locals reload from them.
            m_escape = carry.escape;
            m_lineStart = carry.lineStart;
            o += DecodeScalar(in, size, pos, pos + kWidth, o);
            if (m_finished)
                break;
            carry = {m_escape, m_lineStart};
            continue;
        }
        // Escaped bytes lose 64 more; the dropped ones go and the rest closes up.
        const __m128i escMask = _mm_cmpeq_epi8(
            _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(plan.escaped)), spread), bits),
            bits);
        const __m128i fixed = _mm_sub_epi8(decoded, _mm_and_si128(escMask, escapeOffset));
        const unsigned keepLow = plan.keep & 0xFF, keepHigh = (plan.keep >> 8) & 0xFF;
        __m128i shuffle = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact[keepLow].data()));
        const __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompact[keepHigh].data()));
        shuffle = _mm_or_si128(shuffle, _mm_add_epi8(_mm_slli_si128(upper, 8), high));
        const __m128i packed = _mm_shuffle_epi8(fixed, shuffle);
        // Each half stores eight bytes but advances only by its kept count, so the next store
        // covers the unused tail. The output can run up to eight bytes past the kept data.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
        o += __builtin_popcount(keepLow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_srli_si128(packed, 8));
        o += __builtin_popcount(keepHigh);
        // Each kept byte is one data character, and an escaped one adds one more for its '='.
        dataChars += static_cast<uint64_t>(__builtin_popcountll(plan.keep) +
                                           __builtin_popcountll(plan.escaped & plan.keep));
        pos += kWidth;
    }
    m_dataChars += dataChars;
    // After "=yend", DecodeScalar has already stored the state.
    if (!m_finished)
    {
        m_escape = carry.escape;
        m_lineStart = carry.lineStart;
    }
    return static_cast<size_t>(o - out);
}

__attribute__((target("avx2"))) static inline uint64_t Mask256(__m256i v, __m256i c)
{
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

__attribute__((target("avx2,popcnt"))) size_t CYEncStream::DecodeAvx2(const char* in, size_t size,
                                                                      size_t& pos, size_t stop, uint8_t* out)
{
    constexpr unsigned kWidth = 32;
    const __m256i equals = _mm256_set1_epi8('=');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i dot = _mm256_set1_epi8('.');
    const __m256i offset = _mm256_set1_epi8(42);
    const __m256i escapeOffset = _mm256_set1_epi8(64);
    // The byte shuffle works inside each 128-bit lane, so escape-mask bytes 0-3 are spread into
    // groups 0-3 from a copy in every lane.
    const __m256i spread = _mm256_set_epi64x(0x0303030303030303, 0x0202020202020202, 0x0101010101010101, 0);
    // On a little-endian CPU, byte k of each eight holds bit k, from 0x01 up to 0x80.
    const __m256i bits = _mm256_set1_epi64x(static_cast<int64_t>(0x8040201008040201));
    // Groups 1 and 3 sit in the upper half of their 128-bit lane, so their indices need 8 more.
    const __m256i high = _mm256_set_epi64x(0x0808080808080808, 0, 0x0808080808080808, 0);

    uint8_t* o = out;
    // The state lives in locals here: the output stores could alias the members.
    CCarry carry{m_escape, m_lineStart};
    uint64_t dataChars = 0;
    while (pos < stop && pos + kWidth + 8 <= size)
    {
        // Asks for the input 1 KiB ahead of the current block.
        _mm_prefetch(in + pos + 1024, _MM_HINT_T0);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos));
        const __m256i decoded = _mm256_sub_epi8(v, offset);
        const uint64_t eq = Mask256(v, equals), returns = Mask256(v, cr), feeds = Mask256(v, lf);
        if ((eq | returns | feeds) == 0 && !carry.escape && !carry.lineStart)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), decoded);
            o += kWidth;
            pos += kWidth;
            dataChars += kWidth;
            continue;
        }
        CBlockPlan plan;
        if (!PlanBlock(in + pos, kWidth, eq, returns, feeds, Mask256(v, dot), carry, plan))
        {
            m_escape = carry.escape;
            m_lineStart = carry.lineStart;
            o += DecodeScalar(in, size, pos, pos + kWidth, o);
            if (m_finished)
                break;
            carry = {m_escape, m_lineStart};
            continue;
        }
        const __m256i escMask = _mm256_cmpeq_epi8(
            _mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(plan.escaped)), spread),
                             bits),
            bits);
        const __m256i fixed = _mm256_sub_epi8(decoded, _mm256_and_si256(escMask, escapeOffset));
        // Each group of 8 closes up on its own; the groups are stored one after the other.
        uint8_t groups[4];
        uint64_t table[4];
        for (unsigned g = 0; g < 4; ++g)
        {
            groups[g] = static_cast<uint8_t>(plan.keep >> (8 * g));
            std::memcpy(&table[g], kCompact[groups[g]].data(), 8);
        }
        const __m256i shuffle =
            _mm256_add_epi8(_mm256_set_epi64x(static_cast<int64_t>(table[3]), static_cast<int64_t>(table[2]),
                                              static_cast<int64_t>(table[1]), static_cast<int64_t>(table[0])),
                            high);
        alignas(32) uint8_t packed[32];
        // The shuffled block goes to an aligned scratch array. Each group of eight is then copied
        // out, advancing by its kept count.
        _mm256_store_si256(reinterpret_cast<__m256i*>(packed), _mm256_shuffle_epi8(fixed, shuffle));
        for (unsigned g = 0; g < 4; ++g)
        {
            std::memcpy(o, packed + 8 * g, 8);
            o += __builtin_popcount(groups[g]);
        }
        dataChars += static_cast<uint64_t>(__builtin_popcountll(plan.keep) +
                                           __builtin_popcountll(plan.escaped & plan.keep));
        pos += kWidth;
    }
    m_dataChars += dataChars;
    if (!m_finished)
    {
        m_escape = carry.escape;
        m_lineStart = carry.lineStart;
    }
    return static_cast<size_t>(o - out);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) size_t
CYEncStream::DecodeAvx512(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out)
{
    constexpr unsigned kWidth = 64;
    const __m512i equals = _mm512_set1_epi8('=');
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i dot = _mm512_set1_epi8('.');
    const __m512i offset = _mm512_set1_epi8(42);
    const __m512i escapeOffset = _mm512_set1_epi8(64);

    uint8_t* o = out;
    // The output never runs ahead of the input, so a whole-block store before the
    // last block stays inside the caller's buffer. The state lives in locals here:
    // the output stores could alias the members.
    CCarry carry{m_escape, m_lineStart};
    uint64_t dataChars = 0;
    while (pos < stop && pos + kWidth + 8 <= size)
    {
        // Asking ahead for the input helps on parts larger than the caches.
        _mm_prefetch(in + pos + 1024, _MM_HINT_T0);
        const __m512i v = _mm512_loadu_si512(in + pos);
        const __m512i decoded = _mm512_sub_epi8(v, offset);
        const uint64_t eq = _mm512_cmpeq_epi8_mask(v, equals);
        const uint64_t returns = _mm512_cmpeq_epi8_mask(v, cr);
        const uint64_t feeds = _mm512_cmpeq_epi8_mask(v, lf);
        // No shortcut for plain blocks: with a line end every 130 bytes and an escape
        // every 64 its branch mispredicted more than the compress costs.
        CBlockPlan plan;
        if (!PlanBlock(in + pos, kWidth, eq, returns, feeds, _mm512_cmpeq_epi8_mask(v, dot), carry, plan))
        {
            m_escape = carry.escape;
            m_lineStart = carry.lineStart;
            o += DecodeScalar(in, size, pos, pos + kWidth, o);
            if (m_finished)
                break;
            carry = {m_escape, m_lineStart};
            continue;
        }
        // Only the escaped lanes lose the extra 64.
        const __m512i fixed = _mm512_mask_sub_epi8(decoded, plan.escaped, decoded, escapeOffset);
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(plan.keep, fixed));
        const uint64_t kept = static_cast<uint64_t>(__builtin_popcountll(plan.keep));
        o += kept;
        dataChars += kept + static_cast<uint64_t>(__builtin_popcountll(plan.escaped & plan.keep));
        pos += kWidth;
    }
    m_dataChars += dataChars;
    if (!m_finished)
    {
        m_escape = carry.escape;
        m_lineStart = carry.lineStart;
    }
    return static_cast<size_t>(o - out);
}
#else
// Without the vector kernels the byte-by-byte tail does all the work.
size_t CYEncStream::DecodeSsse3(const char*, size_t, size_t&, size_t, uint8_t*)
{
    return 0;
}

size_t CYEncStream::DecodeAvx2(const char*, size_t, size_t&, size_t, uint8_t*)
{
    return 0;
}

size_t CYEncStream::DecodeAvx512(const char*, size_t, size_t&, size_t, uint8_t*)
{
    return 0;
}
#endif

bool CYEncStream::Supports(EKernel kernel)
{
#ifdef TW_YENC_X86
    switch (kernel)
    {
    case EKernel::Avx512:
        return HasAvx512();
    case EKernel::Avx2:
        return HasAvx2();
    case EKernel::Ssse3:
        return HasSsse3();
    case EKernel::Scalar:
        return true;
    }
    // Reached only for a value outside the enum's four members.
    return false;
#else
    return kernel == EKernel::Scalar;
#endif
}

CYEncStream::EKernel CYEncStream::BestKernel()
{
    // Widest first: the first kernel this CPU supports is taken.
    for (EKernel kernel : {EKernel::Avx512, EKernel::Avx2, EKernel::Ssse3})
        if (Supports(kernel))
            return kernel;
    return EKernel::Scalar;
}

size_t CYEncStream::DecodeBlocks(const char* in, size_t size, size_t& pos, size_t stop, uint8_t* out)
{
    switch (m_kernel)
    {
    case EKernel::Avx512:
        return DecodeAvx512(in, size, pos, stop, out);
    case EKernel::Avx2:
        return DecodeAvx2(in, size, pos, stop, out);
    case EKernel::Ssse3:
        return DecodeSsse3(in, size, pos, stop, out);
    case EKernel::Scalar:
        break;
    }
    // The scalar choice returns 0 with pos unmoved, leaving every byte to DecodeScalar.
    return 0;
}

size_t CYEncStream::Decode(const char* in, size_t size, uint8_t* out)
{
    // Input after "=yend" is ignored.
    if (m_finished)
        return 0;
    size_t pos = 0;
    size_t written = DecodeBlocks(in, size, pos, size, out);
    // Whatever the blocks left, fewer than a block plus eight bytes, goes byte by byte.
    if (!m_finished)
        written += DecodeScalar(in, size, pos, size, out + written);
    return written;
}

size_t CYEncStream::DecodeChecked(const char* in, size_t size, uint8_t* out, uint32_t& crc)
{
    if (m_finished)
        return 0;
    size_t pos = 0, written = 0;
    // The blocks carry the state across a step's end, so steps need not end at a line end.
    while (!m_finished && pos < size)
    {
        const size_t from = pos;
        // Each step takes at most kCheckStep input bytes. Its output, no larger than that, goes
        // through the CRC while still cached.
        const size_t n = DecodeBlocks(in, size, pos, std::min(size, pos + kCheckStep), out + written);
        crc = CCrc32::Update(crc, out + written, n);
        written += n;
        // With too few bytes for a block, or with the scalar kernel, the rest goes to DecodeScalar
        // below.
        if (pos == from)
            break; // too little left for a block
    }
    if (!m_finished)
    {
        const size_t n = DecodeScalar(in, size, pos, size, out + written);
        crc = CCrc32::Update(crc, out + written, n);
        written += n;
    }
    return written;
}
