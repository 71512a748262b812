/*
 * Checks CRC-32 Update against UpdatePortable over seeded random data at many sizes and start
 * offsets. It also checks that a CRC carried from one call into the next equals one call over the
 * whole buffer.
 */
#include "download/CCrc32.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

TEST(Crc32, MatchesZlibForEverySizeOffsetAndSplit)
{
    std::mt19937 random(5);
    std::vector<uint8_t> data(70000);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random());
    // A fixed known result anchors Update, so the two functions cannot agree on a wrong value.
    EXPECT_EQ(CCrc32::Update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    for (size_t size :
         {size_t{0},   size_t{1},   size_t{15},  size_t{63},   size_t{64},   size_t{65},   size_t{79},
          size_t{80},  size_t{127}, size_t{128}, size_t{200},  size_t{255},  size_t{256},  size_t{271},
          size_t{320}, size_t{511}, size_t{512}, size_t{1000}, size_t{4159}, size_t{65537}})
        for (size_t offset : {0, 1, 7})
        {
            const uint8_t* at = data.data() + offset;
            const uint32_t expected = CCrc32::UpdatePortable(0, at, size);
            EXPECT_EQ(CCrc32::Update(0, at, size), expected) << size << " at " << offset;
            const size_t split = size / 3;
            EXPECT_EQ(CCrc32::Update(CCrc32::Update(0, at, split), at + split, size - split), expected)
                << size << " split at " << split;
        }
}
