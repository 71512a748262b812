#include "DecoderFixtures.h"
#include "support/CTempDir.h"

#include "download/CNzbArticleDecoder.h"
#include "download/CNzbFileJoiner.h"
#include "download/CNzbSegmentStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{
// The three parts of the yEnc series fixture, each as fetched, with a change applied.
struct CSeries
{
    CTempDir dir;
    CNzbFile file;
    CNzbSegmentStore store{dir / "work"};

    CSeries()
    {
        file.name = "series.bin";
        for (uint64_t n = 1; n <= 3; ++n)
            file.segments.push_back({n, 0, "part" + std::to_string(n) + "@x"});
    }
    std::string Article(int part) const
    {
        return ReadFixture("multi/article" + std::to_string(part) + ".txt");
    }
    void Store(int part, const std::string& article)
    {
        store.Put(file, static_cast<uint64_t>(part), CNzbArticleDecoder::Decode(article + ".\r\n"));
    }
    CNzbFileJoiner::SResult Join() { return CNzbFileJoiner::Join(file, store, dir / "joined.bin"); }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}
// The article with another part CRC than its data's.
std::string WithWrongCrc(const std::string& article)
{
    const size_t at = article.find("pcrc32=") + 7;
    std::string spoiled = article;
    spoiled[at] = spoiled[at] == '0' ? '1' : '0';
    return spoiled;
}
} // namespace

TEST(NzbJoin, PartsStoredInAnyOrderJoinToTheOriginal)
{
    CSeries series;
    for (int part : {3, 1, 2})
        series.Store(part, series.Article(part));
    CNzbFileJoiner::SResult result = series.Join();
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(CTempDir::ReadFile(series.dir / "joined.bin"), ReadFixture("multi.bin"));
}

TEST(NzbJoin, AMissingPartLeavesAHoleOfItsSizeAndIsReported)
{
    CSeries series;
    series.Store(1, series.Article(1));
    series.Store(3, series.Article(3));
    CNzbFileJoiner::SResult result = series.Join();
    EXPECT_FALSE(result.Complete());
    EXPECT_EQ(result.missing, std::vector<uint64_t>{2});
    const std::string joined = CTempDir::ReadFile(series.dir / "joined.bin");
    std::string expected = ReadFixture("multi.bin");
    std::fill(expected.begin() + 3000, expected.begin() + 6000, '\0');
    EXPECT_EQ(joined, expected);
}

// What a server may hand over instead of a good part.
TEST(NzbJoin, DamagedOrLyingPartsAreReportedNeverTrusted)
{
    struct Case
    {
        const char* what;
        int part;
        std::string from;
        std::string to;
        const char* problem;
    };
    const std::string article2 = ReadFixture("multi/article2.txt");
    const size_t crcAt = article2.find("pcrc32=") + 7;
    const std::string crc = article2.substr(crcAt, 8);
    std::string otherCrc = crc;
    otherCrc[0] = otherCrc[0] == '0' ? '1' : '0';
    const Case cases[] = {
        {"wrong CRC", 2, "pcrc32=" + crc, "pcrc32=" + otherCrc, "CRC-32"},
        {"short part", 2, "begin=3001 end=6000", "begin=3001 end=6001", "instead of 3001"},
        {"no end line", 2, "=yend", "=yxnd", "no =yend line"},
        {"10 GB size claim", 1, "size=8300", "size=10737418240", "more than its parts can hold"},
        {"part beyond the end", 3, "begin=6001 end=8300", "begin=6001 end=9999", "unusable yEnc header"},
    };
    for (const Case& c : cases)
    {
        CSeries series;
        for (int part = 1; part <= 3; ++part)
        {
            const std::string article = series.Article(part);
            series.Store(part, part == c.part ? Replaced(article, c.from, c.to) : article);
        }
        CNzbFileJoiner::SResult result = series.Join();
        EXPECT_FALSE(result.Complete()) << c.what;
        std::string damage;
        for (const std::string& line : result.damaged)
            damage += line + "\n";
        EXPECT_NE(damage.find(c.problem), std::string::npos) << c.what << ": " << damage;
    }
}

// uuencoded pieces only decode once joined; an empty piece (a server's stand-in
// for a removed article) is damage, not a piece that happens to add nothing.
TEST(NzbJoin, UuencodedPiecesJoinAndAnEmptyPieceIsDamage)
{
    const std::string encoded = ReadFixture("uu/photo.uue");
    size_t half = encoded.find('\n', encoded.size() / 2) + 1;
    auto article = [](const std::string& text)
    {
        std::string stuffed = "Subject: photo\r\n\r\n";
        size_t pos = 0;
        while (pos < text.size())
        {
            size_t end = text.find('\n', pos);
            std::string line = text.substr(pos, end - pos);
            stuffed += (line.starts_with(".") ? "." : "") + line + "\r\n";
            pos = end == std::string::npos ? text.size() : end + 1;
        }
        return stuffed + ".\r\n";
    };
    for (const bool empty : {false, true})
    {
        CTempDir dir;
        CNzbSegmentStore store(dir / "work");
        CNzbFile file;
        file.name = "photo.jpg";
        file.segments = {{1, 0, "a@x"}, {2, 0, "b@x"}};
        store.Put(file, 1, CNzbArticleDecoder::Decode(article(encoded.substr(0, half))));
        CNzbDecoded second = CNzbArticleDecoder::Decode(article(empty ? "\n\n" : encoded.substr(half)));
        EXPECT_EQ(second.problem.empty(), !empty);
        store.Put(file, 2, second);
        CNzbFileJoiner::SResult result = CNzbFileJoiner::Join(file, store, dir / "photo.jpg");
        EXPECT_EQ(result.Complete(), !empty);
        if (!empty)
            EXPECT_EQ(CTempDir::ReadFile(dir / "photo.jpg"), ReadFixture("uu.bin"));
        else
            EXPECT_EQ(result.damaged.empty() ? std::string() : result.damaged.front(), "segment 2: no body");
    }
}

// The parts go straight to their place in one data file, which then becomes the
// joined file: a store opened again on the same folder goes on filling it, and a
// join after more parts came is whole.
TEST(NzbJoin, PartsFillOneDataFileThatAStoreOpenedAgainGoesOnFilling)
{
    CSeries series;
    series.Store(2, series.Article(2));
    EXPECT_FALSE(series.Join().Complete());
    {
        CNzbSegmentStore again(series.dir / "work");
        for (int part : {3, 1})
            again.Put(series.file, static_cast<uint64_t>(part),
                      CNzbArticleDecoder::Decode(series.Article(part) + ".\r\n"));
        CNzbFileJoiner::SResult result = CNzbFileJoiner::Join(series.file, again, series.dir / "joined.bin");
        EXPECT_TRUE(result.Complete());
    }
    EXPECT_EQ(CTempDir::ReadFile(series.dir / "joined.bin"), ReadFixture("multi.bin"));
    EXPECT_TRUE(
        std::filesystem::equivalent(series.dir / "joined.bin", series.store.DataFilePath(series.file)));
}

// What cannot share the data file is kept apart and the join copies, with the
// same result as ever: a second copy of a part under another number, a damaged
// copy replaced by a good one.
TEST(NzbJoin, PartsKeptApartJoinTheSameWay)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> stored; // segment number, fixture part (0: part 2 spoiled)
    };
    const Case cases[] = {
        {"a part listed twice", {{1, 1}, {2, 2}, {3, 3}, {4, 2}}},
        {"a damaged copy, then a good one", {{2, 0}, {1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : cases)
    {
        CSeries series;
        series.file.segments.push_back({4, 0, "part2again@x"});
        if (c.stored.back().first != 4)
            series.file.segments.pop_back();
        for (const auto& [number, part] : c.stored)
        {
            const std::string article = series.Article(part == 0 ? 2 : part);
            series.Store(number, part == 0 ? WithWrongCrc(article) : article);
        }
        CNzbFileJoiner::SResult result = series.Join();
        EXPECT_TRUE(result.Complete())
            << c.what << ": " << (result.damaged.empty() ? "" : result.damaged.front());
        EXPECT_EQ(CTempDir::ReadFile(series.dir / "joined.bin"), ReadFixture("multi.bin")) << c.what;
    }
}
