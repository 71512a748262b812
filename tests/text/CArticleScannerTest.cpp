/*
 * Checks the hand-written scanners of CArticleScanner against the CAfxRegExp engine running the
 * CAfxRegExpNNTP pattern constants they correspond to. Scanner results are spans of offsets, so
 * they are turned into the same nested string lists the engine's match list gives, and then
 * compared whole. Thousands of texts are built from a fixed-seed generator of near-miss pieces.
 * Further tests check FindNoCase against a plain search, and run block extraction and detection on
 * encoder fixture files. Tests that need the engine or the fixtures begin with
 * REQUIRE_PATTERN_ENGINE or a FixtureDir check.
 */
#include "TextTestSupport.h"
#include "text/CAfxRegExpNNTP.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
using Matches = std::vector<std::vector<std::string>>;

// Takes a const reference, so the count and match accessors must be callable on a const engine.
Matches MatchList(const CAfxRegExp& matcher)
{
    Matches all;
    for (size_t i = 0; i < matcher.GetMatchCount(); ++i)
    {
        all.emplace_back();
        for (size_t g = 0; g < matcher.GetGroupCount(i); ++g)
            all.back().push_back(matcher.GetMatch(i, g));
    }
    return all;
}

// A fresh engine per call keeps results independent of earlier searches; FindAll's return value is
// dropped because an empty list says the same.
Matches EngineMatches(std::string_view pattern, std::string_view text, bool bCaseSensitive)
{
    CAfxRegExp engine;
    engine.FindAll(pattern, text, bCaseSensitive);
    return MatchList(engine);
}

// Spans are offsets with an exclusive end: span {2, 5} on "abcdefg" gives "cde".
Matches SpanMatches(std::string_view text, const std::vector<std::vector<SSpan>>& spans)
{
    Matches all;
    for (const auto& match : spans)
    {
        all.emplace_back();
        for (const SSpan& s : match)
            all.back().emplace_back(text.substr(s.begin, s.end - s.begin));
    }
    return all;
}

// Texts built from the pieces the scanned patterns care about, so that near misses are common.
std::vector<std::string> GeneratedTexts(size_t count)
{
    // Pieces carry uu and yEnc header fragments, line breaks of every kind, mixed case and a MIME
    // line, so random joins often almost form a block.
    static const char* pieces[] = {"begin 644 f",
                                   "BeGiN 123 ",
                                   "begin 12 ",
                                   "\r\n",
                                   "\n",
                                   "\r",
                                   "end",
                                   "END\r\n",
                                   "x",
                                   ".",
                                   "\t",
                                   ": ",
                                   " ",
                                   "=ybegin ",
                                   "size=12 ",
                                   "size=12\r\n",
                                   "size=x ",
                                   "=yend size=",
                                   "7",
                                   "=yend size=5 crc\r\n",
                                   "=yend size=5\r\n",
                                   "Content-Type: text/html",
                                   "<body",
                                   ">",
                                   std::string("\0", 1).c_str()};
    // A fixed seed gives the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(4711);
    std::vector<std::string> texts;
    for (size_t i = 0; i < count; ++i)
    {
        std::string text;
        // Zero to thirteen pieces, so empty texts are included.
        const size_t length = random() % 14;
        for (size_t j = 0; j < length; ++j)
        {
            const size_t piece = random() % (sizeof pieces / sizeof pieces[0]);
            // The last index yields one NUL byte, built with an explicit length, so texts also
            // check that scanning stops at a NUL.
            text += piece + 1 == sizeof pieces / sizeof pieces[0] ? std::string(1, '\0')
                                                                  : std::string(pieces[piece]);
        }
        texts.push_back(text);
    }
    return texts;
}

// Each scanner match is an array-like of SSpan; its begin and end iterators copy it into a vector
// so SpanMatches can read it.
template <class Array> std::vector<std::vector<SSpan>> ToSpans(const std::vector<Array>& matches)
{
    std::vector<std::vector<SSpan>> spans;
    for (const auto& match : matches)
        spans.emplace_back(match.begin(), match.end());
    return spans;
}
} // namespace

// Every scanner finds what the engine finds with the pattern it stands for.
TEST(CArticleScannerTest, AgreesWithThePatternsOnGeneratedTexts)
{
    REQUIRE_PATTERN_ENGINE();
    for (const std::string& text : GeneratedTexts(3000))
    {
        SCOPED_TRACE(::testing::PrintToString(text));
        std::vector<CArticleScanner::UuMatch> blocks;
        CArticleScanner::FindUuBlocks(text, blocks);
        // The uu scanner is compared with a case-insensitive search, the yEnc one with a
        // case-sensitive search, since those are the settings the patterns are used with.
        ASSERT_EQ(SpanMatches(text, ToSpans(blocks)),
                  EngineMatches(CAfxRegExpNNTP::kUuBlockPattern, text, false));
        // The same vector is reused, so the assertion holds only if FindYEncBlocks replaces its
        // contents.
        CArticleScanner::FindYEncBlocks(text, blocks);
        ASSERT_EQ(SpanMatches(text, ToSpans(blocks)),
                  EngineMatches(CAfxRegExpNNTP::kYEncBlockPattern, text, true));

        std::vector<SSpan> lines, breaks;
        // lines and breaks are parallel; each pair forms one two-group match, like the header-line
        // pattern's line and break groups.
        CArticleScanner::SplitLines(text, lines, breaks);
        std::vector<std::vector<SSpan>> lineMatches;
        for (size_t i = 0; i < lines.size(); ++i)
            lineMatches.push_back({lines[i], breaks[i]});
        ASSERT_EQ(SpanMatches(text, lineMatches),
                  EngineMatches(CAfxRegExpNNTP::kHeaderLinePattern, text, true));

        SSpan head, body;
        const Matches split = EngineMatches(CAfxRegExpNNTP::kHeaderBodyPattern, text, true);
        // The boolean must agree with whether the pattern matched; head and body are compared only
        // when it did.
        ASSERT_EQ(CArticleScanner::SplitAtEmptyLine(text, head, body), !split.empty());
        if (!split.empty())
        {
            ASSERT_EQ(SpanMatches(text, {{head, body}}), split);
        }

        SSpan before;
        const Matches marker = EngineMatches(CAfxRegExpNNTP::kEndMarkerPattern, text, true);
        ASSERT_EQ(CArticleScanner::FindLastDotLine(text, before), !marker.empty());
        if (!marker.empty())
        {
            ASSERT_EQ(SpanMatches(text, {{before}}), marker);
        }

        // One array serves both calls: nine tab-separated overview fields, then four
        // space-separated group-list fields, of which only the first four are compared.
        SSpan fields[9];
        const Matches overview = EngineMatches(CAfxRegExpNNTP::kOverviewPattern, text, false);
        ASSERT_EQ(CArticleScanner::SplitFields(text, '\t', fields, 9), !overview.empty());
        if (!overview.empty())
        {
            ASSERT_EQ(SpanMatches(text, {std::vector<SSpan>(fields, fields + 9)}), overview);
        }
        const Matches list = EngineMatches(CAfxRegExpNNTP::kGroupListPattern, text, false);
        ASSERT_EQ(CArticleScanner::SplitFields(text, ' ', fields, 4), !list.empty());
        if (!list.empty())
        {
            ASSERT_EQ(SpanMatches(text, {std::vector<SSpan>(fields, fields + 4)}), list);
        }

        CAfxRegExpNNTP parser;
        std::string result;
        const Matches tag = EngineMatches(CAfxRegExpNNTP::kBodyTagPattern, text, false);
        // With an empty insertion the result text is not checked; the parser's own match list must
        // equal the engine's, so the method leaves its matches in place.
        ASSERT_EQ(parser.InsertAfterBodyTag(text, "", result), !tag.empty());
        ASSERT_EQ(MatchList(parser), tag);

        // An optional CR, a LF, "begin", three digits and a space; HasUuStart must agree with that
        // pattern.
        const bool uuStart = !EngineMatches("{\r?\n}begin {\\d\\d\\d} ", text, false).empty();
        ASSERT_EQ(CArticleScanner::HasUuStart(text), uuStart);
    }
}

// The case-insensitive search against a plain position-by-position one, for words whose first
// byte looked for is a letter, a line break, or one in the middle of the word.
TEST(CArticleScannerTest, FindNoCaseAgreesWithAPlainSearch)
{
    // Lowers only A to Z in the text and compares with the word unchanged, so it assumes the words
    // are already lower case; it returns npos when the word no longer fits after from.
    const auto plain = [](std::string_view text, std::string_view word, size_t from)
    {
        for (size_t i = from; i + word.size() <= text.size(); ++i)
        {
            size_t n = 0;
            while (n < word.size() && (text[i + n] >= 'A' && text[i + n] <= 'Z' ? text[i + n] + ('a' - 'A')
                                                                                : text[i + n]) == word[n])
                ++n;
            if (n == word.size())
                return i;
        }
        return std::string_view::npos;
    };
    const char* words[] = {"begin ", "\nbegin ", "content-type: ", "<body", "end", "e", " ", "\n", "x y"};
    for (const std::string& text : GeneratedTexts(3000))
    {
        SCOPED_TRACE(::testing::PrintToString(text));
        // from takes 0, small offsets, the middle and the very end, where only npos can come back.
        for (const char* word : words)
            for (size_t from : {size_t{0}, size_t{1}, size_t{7}, text.size() / 2, text.size()})
                ASSERT_EQ(CArticleScanner::FindNoCase(text, word, from), plain(text, word, from))
                    << ::testing::PrintToString(word) << " from " << from;
    }
}

// Long texts: a word at every offset around the blocks a search steps through, in either case,
// beside bytes that differ from its bytes only in the bit case folding ignores ("\r" against
// "-", "*" against "\n"), which must not match.
TEST(CArticleScannerTest, FindNoCaseInLongTexts)
{
    // Repeated and cut to each length, the filler gives texts that hold no case of any word, so
    // the only hit can be the placed copy; its high bytes and "Ax" add non-ASCII and letter bytes.
    const std::string filler = std::string("\r*\x0d\x2a yEnc=\x7f\xe0") + "Ax";
    struct SCase
    {
        std::string_view word;
        std::string_view placed;
        bool found;
    } cases[] = {
        {"begin ", "BeGiN ", true},
        {"\nbegin ", "\nBEGIN ", true},
        {"content-type:", "Content-Type:", true},
        {"content-type:", "content\rtype:", false},
        {"\nbegin ", "*begin ", false},
        {"<body", "<BODY", true},
        {"end", "eNd", true},
        {"x y", std::string_view("X\0y", 3), false},
    };
    // For each length, the placed text is written over the filler at every offset where it fits.
    for (const SCase& c : cases)
        for (size_t length : {size_t{15}, size_t{16}, size_t{17}, size_t{47}, size_t{64}, size_t{200}})
            for (size_t at = 0; at + c.placed.size() <= length; ++at)
            {
                std::string text;
                while (text.size() < length)
                    text += filler;
                text.resize(length);
                text.replace(at, c.placed.size(), c.placed);
                // The NUL in the "x y" case, and the differing bytes in the other false cases,
                // must keep the search from reporting the placed copy.
                const size_t expected = c.found ? at : std::string_view::npos;
                SCOPED_TRACE(::testing::PrintToString(text));
                ASSERT_EQ(CArticleScanner::FindNoCase(text, c.word), expected) << c.word;
                ASSERT_EQ(CArticleScanner::FindNoCase(text, c.word, at), expected) << c.word;
                if (c.found)
                {
                    // Starting one past the hit must find nothing, which shows no second match is
                    // reported in the filler.
                    ASSERT_EQ(CArticleScanner::FindNoCase(text, c.word, at + 1), std::string_view::npos);
                }
            }
}

// type is what ExtractEncodedBlocks reports and detected what DetectEncodingType returns;
// blockStart and blockEnd must be the first and last bytes of the one block.
TEST(CArticleScannerTest, FixturesFromRealEncoders)
{
    REQUIRE_PATTERN_ENGINE();
    ASSERT_FALSE(FixtureDir().empty()) << "make-fixtures.sh failed";
    struct SCase
    {
        const char* file;
        const char* type;
        const char* detected;
        size_t blocks;
        const char* blockStart;
        const char* blockEnd;
    } cases[] = {
        {"uu.body", "U", "U", 1, "begin 644 holiday photo.jpg\r\n", "end\r\n"},
        {"yenc.body", "Y", "Y", 1, "=ybegin line=128 size=7000 name=archive.zip\r\n", "\r\n"},
        {"yenc-part.body", "Y", "Y", 1, "=ybegin part=1 total=3 line=128 size=2700", "\r\n"},
        {"binhex.body", "H", "H", 1,
         "---\r\n(This file must be converted with BinHex 4.0)\r\n\r\n:", ":\r\n"},
        {"mime.body", "B", "B", 1, "Content-Type: application/octet-stream; name=\"data.bin\"", "\r\n"},
    };
    const char* patterns[] = {
        CAfxRegExpNNTP::kUuBlockPattern.data(), CAfxRegExpNNTP::kYEncBlockPattern.data(),
        CAfxRegExpNNTP::kBase64BlockPattern.data(), CAfxRegExpNNTP::kBinHexBlockPattern.data()};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string body = ReadFixture(c.file);
        CAfxRegExpNNTP parser;
        std::string type;
        std::vector<std::string> blocks;
        parser.ExtractEncodedBlocks(body, type, blocks);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(blocks.size(), c.blocks);
        // rfind with position 0 can only match at 0, so this is a starts-with test.
        EXPECT_EQ(blocks[0].rfind(c.blockStart, 0), 0u) << blocks[0].substr(0, 80);
        EXPECT_EQ(blocks[0].substr(blocks[0].size() - std::string(c.blockEnd).size()), c.blockEnd);
        // The match list holds what the pattern itself finds; a MIME part is kept as one span,
        // from its first field to its boundary line.
        const size_t index = std::string("UYBH").find(c.type);
        if (std::string(c.type) != "B")
        {
            // Only the yEnc pattern is searched with case sensitivity, as in the scanner test
            // above.
            EXPECT_EQ(MatchList(parser), EngineMatches(patterns[index], body, std::string(c.type) == "Y"));
        }
        else
        {
            ASSERT_EQ(parser.GetMatchCount(), 1u);
            EXPECT_EQ(parser.GetMatch(0, 0).rfind("Content-Type: application/octet-stream", 0), 0u);
        }
        EXPECT_EQ(parser.DetectEncodingType(body), c.detected);

        // Removing the blocks leaves the text around them.
        std::string rest = "untouched";
        // rest starts as "untouched", so the result checks show it was overwritten.
        parser.RemoveEncodedBlocks(type, CHeaderMap{}, body, rest);
        // The remaining text must be shorter than the body minus the block, plus at most eight
        // bytes of slack.
        EXPECT_LT(rest.size(), body.size() - blocks[0].size() + 8);
        // Only uuencode and yEnc, the first two patterns, are compared with what the engine's
        // Replace removes.
        if (index < 2)
        {
            std::string expected = body;
            CAfxRegExp engine;
            engine.Replace(expected, patterns[index], "", true, index == 1);
            EXPECT_EQ(rest, expected);
        }
    }
}

// Writes the extracted block to a temporary directory, runs the system uudecode there, and
// requires exit status 0 and a decoded file equal to the fixture payload.
TEST(CArticleScannerTest, UuBlockDecodesToThePayload)
{
    REQUIRE_PATTERN_ENGINE();
    ASSERT_FALSE(FixtureDir().empty());
    CAfxRegExpNNTP parser;
    std::string type;
    std::vector<std::string> blocks;
    parser.ExtractEncodedBlocks(ReadFixture("uu.body"), type, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    CTempDir dir;
    CTempDir::WriteFile(dir / "block.txt", blocks[0]);
    const std::string command = "cd '" + dir.Path() + "' && uudecode -o out.bin block.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(CTempDir::ReadFile(dir / "out.bin"), ReadFixture("payload.bin"));
}

TEST(CArticleScannerTest, MixedAndUnusualBodies)
{
    REQUIRE_PATTERN_ENGINE();
    ASSERT_FALSE(FixtureDir().empty());
    const std::string uu = ReadFixture("uu.body");
    const std::string yenc = ReadFixture("yenc.body");
    CAfxRegExpNNTP parser;
    std::string type;
    std::vector<std::string> blocks;

    // uuencode wins over yEnc in both operations.
    parser.ExtractEncodedBlocks(yenc + uu, type, blocks);
    EXPECT_EQ(type, "U");
    EXPECT_EQ(parser.DetectEncodingType(yenc + uu), "U");

    // Two yEnc blocks form one match from the first =ybegin to the last =yend line.
    parser.ExtractEncodedBlocks(yenc + yenc, type, blocks);
    EXPECT_EQ(type, "Y");
    ASSERT_EQ(blocks.size(), 1u);
    // Group 1 is the size from the first =ybegin line, 7000 in this fixture.
    EXPECT_EQ(parser.GetMatch(0, 1), "7000");

    // Two uuencoded blocks; capitals; a leading line break is dropped from the block.
    const std::string two = "\nBEGIN 600 a\nM1\nEND\nmiddle\r\nbegin 644 b\r\n`\r\nend\r\n";
    parser.ExtractEncodedBlocks(two, type, blocks);
    // The blocks are rebuilt rather than copied: "BEGIN" and "END" come out in lower case.
    EXPECT_EQ(blocks, (std::vector<std::string>{"begin 600 a\nM1\nend\n", "begin 644 b\r\n`\r\nend\r\n"}));
    // Group 0 of the first match holds the line break before "BEGIN", which the block leaves out.
    EXPECT_EQ(parser.GetMatch(0, 0), "\n");

    // A data line that happens to end in "end" does not end the block.
    const std::string tricky = "begin 644 c\nMxyzEND\n`\nend\n";
    parser.ExtractEncodedBlocks(tricky, type, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], tricky);

    // Nothing after a NUL is seen; plain text has no type and an empty match list.
    parser.ExtractEncodedBlocks(std::string("text\0", 5) + uu, type, blocks);
    EXPECT_EQ(type, "");
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(parser.GetMatchCount(), 0u);
    EXPECT_EQ(parser.DetectEncodingType("just text, begin 644 x"), "");
}

// A size that ends its line counts like one followed by a space, on both header lines; the
// rebuilt block then has the space, which the decoder reads past.
TEST(CArticleScannerTest, SizeAtTheEndOfAHeaderLine)
{
    REQUIRE_PATTERN_ENGINE();
    struct SCase
    {
        const char* body;
        const char* beginSize;
        const char* endSize;
        const char* block;
    } cases[] = {
        {"=ybegin line=128 size=3 name=a.bin\r\nkkk\r\n=yend size=3\r\n", "3", "3",
         "=ybegin line=128 size=3 name=a.bin\r\nkkk\r\n=yend size=3 \r\n"},
        {"=ybegin line=128 name=a.bin size=3\r\nkkk\r\n=yend size=3 crc32=1\r\nbye\r\n", "3", "3",
         "=ybegin line=128 name=a.bin size=3 \r\nkkk\r\n=yend size=3 crc32=1\r\n"},
        {"=ybegin line=128 name=a.bin size=3\nkkk\n=yend size=3\n", "3", "3",
         "=ybegin line=128 name=a.bin size=3 \nkkk\n=yend size=3 \n"},
        // No line break after the end line: no block, as before.
        {"=ybegin line=128 size=3 name=a.bin\r\nkkk\r\n=yend size=3", nullptr, nullptr, nullptr},
        {"=ybegin line=128 size=3x name=a.bin\r\nkkk\r\n=yend size=3x\r\n", nullptr, nullptr, nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        CAfxRegExpNNTP parser;
        std::string type;
        std::vector<std::string> blocks;
        parser.ExtractEncodedBlocks(c.body, type, blocks);
        // Whatever the outcome, the parser's match list must equal the engine's search with the
        // yEnc pattern.
        EXPECT_EQ(MatchList(parser), EngineMatches(CAfxRegExpNNTP::kYEncBlockPattern, c.body, true));
        if (!c.block)
        {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        EXPECT_EQ(type, "Y");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(parser.GetMatch(0, 1), c.beginSize);
        EXPECT_EQ(parser.GetMatch(0, 3), c.endSize);
        EXPECT_EQ(blocks[0], c.block);
    }
}

// Results are ignored; each call must simply complete on very large or malformed texts.
TEST(CArticleScannerTest, HostileInputs)
{
    REQUIRE_PATTERN_ENGINE();
    std::mt19937 random(1);
    std::string noise(50u << 20, '\0');
    // Values run from 1 to 255, so the only NUL is the one placed at offset 1000, after which the
    // text is not seen.
    for (char& c : noise)
        c = static_cast<char>(random() % 255 + 1);
    noise[1000] = '\0';
    // One megabyte without a line break, then a tab, for the line and field splitters.
    std::string tail = std::string(1u << 20, 'x') + "\t";
    CAfxRegExpNNTP parser;
    std::string type, header, body;
    std::vector<std::string> blocks;
    for (std::string* text : {&noise, &tail})
    {
        parser.ExtractEncodedBlocks(*text, type, blocks);
        parser.DetectEncodingType(*text);
        parser.SplitHeaderBody(*text, header, body);
        CHeaderMap headers;
        parser.ParseHeaders(*text, *text, headers);
        SOverviewRecord record;
        parser.ParseOverviewLine(*text, record);
    }
    // Many block starts without an end line stay linear.
    std::string starts;
    for (int i = 0; i < 200000; ++i)
        starts += "begin 644 x\n";
    // No block ever closes with an end line, so no type is reported.
    parser.ExtractEncodedBlocks(starts, type, blocks);
    EXPECT_EQ(type, "");
    std::string sizes;
    // Begin and end markers without any line break do not form a yEnc block, so the type stays
    // empty.
    for (int i = 0; i < 200000; ++i)
        sizes += "=ybegin size=1 =yend size=";
    parser.ExtractEncodedBlocks(sizes, type, blocks);
    EXPECT_EQ(type, "");
}
