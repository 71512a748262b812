/*
 * Checks three download rules: an article range stored as just its two ends that can still be
 * counted and indexed, the low-disk threshold together with the free-space reading of a folder,
 * and which temporary pages are old enough to remove. The page test backdates files with utime
 * inside a fresh temporary folder.
 */
#include "download/CArticleRange.h"
#include "download/CDiskSpace.h"
#include "download/CTempPages.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace
{
TEST(ArticleRange, CountsAndWalksWithoutHoldingTheNumbers)
{
    // A last number below the first gives an empty range. The last case crosses the largest 32-bit
    // int: 2147484000 - 2147483000 + 1 = 1001.
    struct Case
    {
        long long first, last;
        uint64_t count;
    } cases[] = {{1, 1, 1},
                 {1, 10, 10},
                 {5, 4, 0},
                 {10, 1, 0},
                 {1, 1000000000, 1000000000},
                 {2147483000, 2147484000, 1001}};
    for (const Case& c : cases)
    {
        CArticleRange range(c.first, c.last);
        EXPECT_EQ(range.Count(), c.count) << c.first << ".." << c.last;
        // Only non-empty ranges are indexed, because with a zero count, c.count - 1 would wrap to
        // the largest uint64_t.
        if (c.count > 0)
        {
            EXPECT_EQ(range.At(0), c.first);
            EXPECT_EQ(range.At(c.count - 1), c.last);
        }
    }
    EXPECT_EQ(CArticleRange::Single(42).Count(), 1u);
    // The object is two numbers whatever the range.
    EXPECT_LE(sizeof(CArticleRange), 2 * sizeof(long long));
}

TEST(DiskSpace, BelowFiveHundredThousandBytesIsLow)
{
    EXPECT_TRUE(CDiskSpace::IsLow(0));
    EXPECT_TRUE(CDiskSpace::IsLow(499999));
    EXPECT_FALSE(CDiskSpace::IsLow(500000));
    EXPECT_FALSE(CDiskSpace::IsLow(1ull << 40));
}

TEST(DiskSpace, MeasuresTheFileSystemOfThePathAndCountsAFailureAsFull)
{
    CTempDir dir;
    EXPECT_GT(CDiskSpace::FreeBytes(dir.Path()), 0u);
    // A missing folder reads as zero free bytes, which IsLow reports as low.
    EXPECT_EQ(CDiskSpace::FreeBytes(dir / "no/such/folder"), 0u);
}

TEST(TempPages, MinutePartOfTheAgeAboveFiveIsOld)
{
    // A page is old when the whole minutes of its age, taken modulo 60, exceed five. For example,
    // 66 minutes gives 6, so it is old. 25 h 5 min is 1505 minutes, and 1505 mod 60 = 5, so it is
    // not old.
    struct Case
    {
        long long seconds;
        bool old;
    } cases[] = {{0, false},      {3 * 60, false},         {5 * 60 + 59, false}, {6 * 60, true},
                 {7 * 60, true},  {59 * 60, true},         {60 * 60, false},     {64 * 60, false},
                 {66 * 60, true}, {25 * 3600 + 300, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CTempPages::IsOld(c.seconds), c.old) << c.seconds;
}

// Sets both the access time and the modification time of the file to the given number of seconds
// before now.
void Age(const std::string& path, std::time_t now, long long seconds)
{
    utimbuf times{static_cast<std::time_t>(now - seconds), static_cast<std::time_t>(now - seconds)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(TempPages, RemovesOnlyOldPagesOfTheirOwnName)
{
    CTempDir dir;
    std::time_t now = std::time(nullptr);
    const char* names[] = {"TWTemp1.html", "TWTemp2.html", "TWTemp3.html", "other.html", "TWTemp4.htm"};
    // Only TWTemp2.html is both old and named to the pattern. TWTemp3.html has minute part 4, and
    // other.html and TWTemp4.htm have the wrong name or extension.
    long long ages[] = {3 * 60, 7 * 60, 64 * 60, 7 * 60, 7 * 60};
    for (int i = 0; i < 5; ++i)
    {
        CTempDir::WriteFile(dir / names[i], "x");
        Age(dir / names[i], now, ages[i]);
    }
    ASSERT_EQ(::mkdir((dir / "TWTempFolder.html").c_str(), 0700), 0);
    EXPECT_EQ(CTempPages::RemoveOld(dir.Path(), now), 1);
    struct stat info
    {
    };
    EXPECT_EQ(::stat((dir / "TWTemp1.html").c_str(), &info), 0);
    EXPECT_NE(::stat((dir / "TWTemp2.html").c_str(), &info), 0);
    EXPECT_EQ(::stat((dir / "TWTemp3.html").c_str(), &info), 0);
    EXPECT_EQ(::stat((dir / "other.html").c_str(), &info), 0);
    EXPECT_EQ(::stat((dir / "TWTemp4.htm").c_str(), &info), 0);
    EXPECT_EQ(::stat((dir / "TWTempFolder.html").c_str(), &info), 0);
}
} // namespace
