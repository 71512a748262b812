// Bad input for the pattern engine: high bytes, very long lines, large bodies, deep nesting and
// patterns that backtrack without end. Nothing here may crash or overflow the stack.
#include "text/CAfxRegExp.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Repeat(const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

std::string AllBytes()
{
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += static_cast<char>(c);
    return text;
}
} // namespace

TEST(RegHostile, HighBytesAreOrdinaryCharacters)
{
    CAfxRegExp regExp;
    ASSERT_TRUE(regExp.FindAll("{[\x80-\xff]+}", AllBytes(), true));
    ASSERT_EQ(regExp.GetMatchCount(), 1u);
    EXPECT_EQ(regExp.GetMatch(0, 0).size(), 128u);
    ASSERT_TRUE(regExp.FindAll("\x01{.*}", AllBytes(), false));
    EXPECT_EQ(regExp.GetMatch(0, 0), AllBytes().substr(1));
    ASSERT_TRUE(regExp.FindAll("{[^\x01-\x7f]}\xff", AllBytes(), true));
    EXPECT_EQ(regExp.GetMatch(0, 0), "\xfe");
}

TEST(RegHostile, MegabyteLine)
{
    const std::string line = Repeat("x", 1 << 20) + ": value";
    CAfxRegExp regExp;
    ASSERT_TRUE(regExp.FindAll("{.*?}: {.*}", line, true));
    EXPECT_EQ(regExp.GetMatch(0, 0).size(), std::size_t{1} << 20);
    EXPECT_EQ(regExp.GetMatch(0, 1), "value");
    EXPECT_FALSE(regExp.FindAll("{.*?}\t{.*?}\t{.*}", line, false));
    std::string copy = line;
    EXPECT_EQ(regExp.Replace(copy, "x", "", true, true), CAfxRegExp::ReplaceDone);
    EXPECT_EQ(copy, ": value");
}

// The program's own patterns stay linear on a large body that gives them no match: each one would
// take hours if it restarted its scan at every line.
TEST(RegHostile, LargeBodiesWithoutMatch)
{
    CAfxRegExp regExp;
    const std::string body = Repeat("M" + std::string(60, 'x') + "\r\n", 50 * 1024 * 1024 / 63);
    EXPECT_FALSE(regExp.FindAll("{.*?\r?\n}\r?\n{.*}", body, true));
    EXPECT_FALSE(regExp.FindAll("{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{.*?}end{\r?\n}", body, false));
    EXPECT_FALSE(regExp.FindAll("=ybegin{.*}size={\\d*} {.*}=yend size={\\d*} {.*?}{\r?\n}", body, true));
    ASSERT_TRUE(regExp.FindAll("{.*}\\.\r?\n", body + ".\r\n", true));
    EXPECT_EQ(regExp.GetMatch(0, 0).size(), body.size());

    // Block starts without block ends, on every line.
    const std::string starts = Repeat("begin 644 name\r\n=ybegin size=1 x\r\n", 100000);
    EXPECT_FALSE(regExp.FindAll("{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{.*?}end{\r?\n}", starts, false));
    EXPECT_FALSE(regExp.FindAll("=ybegin{.*}size={\\d*} {.*}=yend size={\\d*} {.*?}{\r?\n}", starts, true));
}

// Blocks whose data is full of the characters the block patterns look for (every 's' and '=' of
// yEnc data is a place where "size=" or "=yend" might start).
TEST(RegHostile, LargeBlocksAreFound)
{
    const std::string pieces = "s=ize y\x80"
                               "ex";
    std::string data;
    for (std::size_t i = 0; data.size() < 20 * 1024 * 1024; ++i)
        data += (i % 128 == 127) ? std::string("\r\n") : std::string(1, pieces[i % pieces.size()]);
    CAfxRegExp regExp;
    const std::string yEnc = "=ybegin line=128 size=9 name=a.bin\r\n" + data + "\r\n=yend size=9 crc32=1\r\n";
    ASSERT_TRUE(regExp.FindAll("=ybegin{.*}size={\\d*} {.*}=yend size={\\d*} {.*?}{\r?\n}", yEnc, true));
    EXPECT_EQ(regExp.GetMatch(0, 1), "9");
    EXPECT_EQ(regExp.GetMatch(0, 2), "name=a.bin\r\n" + data + "\r\n");
    const std::string uu = "\r\nbegin 644 a.bin\r\n" + data + "\r\nend\r\n";
    ASSERT_TRUE(regExp.FindAll("{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{.*?}end{\r?\n}", uu, false));
    EXPECT_EQ(regExp.GetMatch(0, 4), data + "\r\n");
}

TEST(RegHostile, DeepNesting)
{
    CAfxRegExp regExp;
    const std::size_t depth = 100000;
    // Nesting beyond what the parser accepts makes the pattern invalid rather than the stack overflow.
    EXPECT_FALSE(regExp.FindAll(Repeat("(", depth) + "a" + Repeat(")", depth), "a", true));
    EXPECT_FALSE(regExp.FindAll(Repeat("{", depth) + "a" + Repeat("}", depth), "a", true));
    EXPECT_FALSE(regExp.FindAll(Repeat("!", depth) + "a", "b", true));
    ASSERT_TRUE(regExp.FindAll(Repeat("{", 200) + "a" + Repeat("}", 200), "a", true));
    EXPECT_EQ(regExp.GetGroupCount(0), 200u);
    // Long flat patterns are fine at any length.
    EXPECT_TRUE(regExp.FindAll(Repeat("a|", depth) + "b", "b", true));
    EXPECT_TRUE(regExp.FindAll(Repeat("a?", 20000), Repeat("a", 100), true));
    EXPECT_TRUE(regExp.FindAll(Repeat("(ab)?", 20000) + "c", "ababc", true));
}

// Patterns that are not the program's own may backtrack exponentially; the matcher stops at its
// step budget and reports no match instead of running for ever.
TEST(RegHostile, ExponentialBacktrackingStopsAtTheBudget)
{
    CAfxRegExp regExp;
    EXPECT_FALSE(regExp.FindAll("(a|aa)+b", Repeat("a", 60) + "xb", true));
    // This one does match (every a? empty), but only after about 2^25 paths: past the budget.
    EXPECT_FALSE(regExp.FindAll(Repeat("a?", 25) + Repeat("a", 25), Repeat("a", 25), true));
    // A loop whose iterations are complex keeps frames per iteration; a huge input hits the stack
    // cap, which also counts as no match.
    EXPECT_FALSE(regExp.FindAll("(ab|ba)+c", Repeat("ab", 3 * 1024 * 1024) + "xc", true));
}

// The searches of one call share one budget: a text of many matches that each cost about 2^22
// paths must not get a fresh budget per match (78 of them took 13 s in a release build).
TEST(RegHostile, CostlyMatchesShareOneBudget)
{
    CAfxRegExp regExp;
    const std::string pattern = Repeat("a?", 22) + Repeat("a", 22);
    const std::string segment = Repeat("a", 22) + "xyzw";
    EXPECT_TRUE(regExp.FindAll(pattern, segment, true));
    regExp.FindAll(pattern, Repeat(segment, 78), true);
    EXPECT_LT(regExp.GetMatchCount(), 78u);
}

// A backreference compares nothing over an empty text, which may come without storage.
TEST(RegHostile, BackreferenceOverAnEmptyText)
{
    CAfxRegExp regExp;
    EXPECT_FALSE(regExp.FindAll("{\\0*\\d+}", std::string_view(), true));
    ASSERT_TRUE(regExp.FindAll("{\\0*\\d+}", "x12", true));
    EXPECT_EQ(regExp.GetMatch(0, 0), "12");
}
