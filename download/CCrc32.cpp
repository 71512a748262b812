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

// Folds 64-byte blocks four lanes at a time, then reduces to 32 bits (Barrett). Takes
// and gives the CRC register un-inverted; size is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(uint32_t crc, const uint8_t* data, size_t size)
{
    // The constants of the bit-reflected polynomial 0xEDB88320: x^(4*128+32), x^(4*128-32),
    // x^(128+32), x^(128-32), x^64 mod P, then P and its Barrett quotient.
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);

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
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16)
        x1 = Fold(x1, k3k4, Load(data));

    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00), x2r);
    x2r = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(x2r, poly, 0x00));
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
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
        crc = ~FoldClmul(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return UpdatePortable(crc, data, size);
}
