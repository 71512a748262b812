#include "download/CCrc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define TW_CRC_X86 1
#endif

namespace
{
#ifdef TW_CRC_X86
bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

__m128i Load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits further (by the distance k stands for), then the next data added.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                         next);
}

// The constants of the bit-reflected polynomial 0xEDB88320: x^(4*128+32), x^(4*128-32),
// x^(128+32), x^(128-32), x^64 mod P, then P and its Barrett quotient.
constexpr int64_t kFold512Low = 0x0154442bd4, kFold512High = 0x01c6e41596;
constexpr int64_t kFold128Low = 0x01751997d0, kFold128High = 0x00ccaa009e;
// x^(2048+32) and x^(2048-32) mod P: four 512-bit lanes carried over 256 bytes.
constexpr int64_t kFold2048Low = 0x011542778a, kFold2048High = 0x01322d1430;

// The four 128-bit lanes of the last 64 bytes folded into one, the rest of the data
// (a multiple of 16) folded on, then 128 bits reduced to 32 (Barrett).
__attribute__((target("pclmul,sse4.1"))) uint32_t FinishLanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4,
                                                              const uint8_t* data, size_t size)
{
    const __m128i k3k4 = _mm_set_epi64x(kFold128High, kFold128Low);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = Fold(x1, k3k4, Load(data));

    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00), x2r);
    x2r = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(x2r, poly, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Folds 64-byte blocks four lanes at a time. Takes and gives the CRC register
// un-inverted; size is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(uint32_t crc, const uint8_t* data, size_t size)
{
    const __m128i k1k2 = _mm_set_epi64x(kFold512High, kFold512Low);
    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(data + 16), x3 = Load(data + 32), x4 = Load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64)
    {
        x1 = Fold(x1, k1k2, Load(data));
        x2 = Fold(x2, k1k2, Load(data + 16));
        x3 = Fold(x3, k1k2, Load(data + 32));
        x4 = Fold(x4, k1k2, Load(data + 48));
    }
    return FinishLanes(x1, x2, x3, x4, data, size);
}

bool HasWideClmul()
{
    static const bool has =
        HasClmul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i Fold512(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// The same with four 512-bit lanes, 256 bytes a step; the lanes then fold into one
// whose four 128-bit parts are the state FinishLanes takes. Size is a multiple of 16,
// at least 256.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) uint32_t
FoldWideClmul(uint32_t crc, const uint8_t* data, size_t size)
{
    const __m512i k2048 = _mm512_set_epi64(kFold2048High, kFold2048Low, kFold2048High, kFold2048Low,
                                           kFold2048High, kFold2048Low, kFold2048High, kFold2048Low);
    const __m512i k512 = _mm512_set_epi64(kFold512High, kFold512Low, kFold512High, kFold512Low, kFold512High,
                                          kFold512Low, kFold512High, kFold512Low);
    __m512i x0 =
        _mm512_xor_si512(_mm512_loadu_si512(data), _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, static_cast<int>(crc)));
    __m512i x1 = _mm512_loadu_si512(data + 64), x2 = _mm512_loadu_si512(data + 128),
            x3 = _mm512_loadu_si512(data + 192);
    data += 256;
    size -= 256;
    for (; size >= 256; data += 256, size -= 256)
    {
        x0 = Fold512(x0, k2048, _mm512_loadu_si512(data));
        x1 = Fold512(x1, k2048, _mm512_loadu_si512(data + 64));
        x2 = Fold512(x2, k2048, _mm512_loadu_si512(data + 128));
        x3 = Fold512(x3, k2048, _mm512_loadu_si512(data + 192));
    }
    x0 = Fold512(Fold512(Fold512(x0, k512, x1), k512, x2), k512, x3);
    for (; size >= 64; data += 64, size -= 64)
        x0 = Fold512(x0, k512, _mm512_loadu_si512(data));
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, x0);
    return FinishLanes(lanes[0], lanes[1], lanes[2], lanes[3], data, size);
}
#endif
} // namespace

uint32_t CCrc32::UpdatePortable(uint32_t crc, const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32_z(crc, data, size));
}

uint32_t CCrc32::Update(uint32_t crc, const uint8_t* data, size_t size)
{
#ifdef TW_CRC_X86
    if (size >= 64 && HasClmul())
    {
        const size_t folded = size & ~size_t{15};
        crc = ~(folded >= 256 && HasWideClmul() ? FoldWideClmul(~crc, data, folded)
                                                : FoldClmul(~crc, data, folded));
        data += folded;
        size -= folded;
    }
#endif
    return UpdatePortable(crc, data, size);
}
