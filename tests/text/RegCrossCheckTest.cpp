// Generated patterns and inputs, run through the engine and through the naive reference matcher:
// both must agree on the "invalid" verdict, on every match with its groups, and on Replace.
#include "RegReference.h"
#include "text/CAfxRegExp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
// Builds random patterns from a grammar of literals, dots, classes, escapes, backreferences, '!'
// prefixes, brace groups and parenthesized groups, with quantifiers and alternation, and also
// builds random inputs. All draws come from one seeded engine, so a seed fixes the whole sequence.
class CPatternGenerator
{
public:
    explicit CPatternGenerator(unsigned seed) : m_random(seed) {}

    // Resetting the brace count first keeps backreferences within the groups of the pattern being
    // built.
    std::string Pattern()
    {
        m_groups = 0;
        std::string pattern;
        if (Chance(10))
            pattern += '^';
        // One to four top-level items, placed between optional ^ and $ anchors that are each drawn
        // 10% of the time.
        pattern += Sequence(0, 1 + Below(4));
        if (Chance(10))
            pattern += '$';
        return pattern;
    }

    // Mostly invalid: operators and brackets in random order.
    std::string Noise()
    {
        // Draws from operators and brackets, so most results are unbalanced or malformed; the
        // point is that both matchers reject the same texts.
        static const std::string alphabet = "ab{}()[]^-|*+?!\\.$d0";
        std::string pattern;
        const int size = 1 + Below(8);
        for (int i = 0; i < size; ++i)
            pattern += alphabet[Below(static_cast<int>(alphabet.size()))];
        return pattern;
    }

    std::string Input()
    {
        // 'a' and 'b' appear twice to weight them. CR, LF, tab and the dot exercise line and class
        // handling.
        static const std::string alphabet = "aabbcAB. \r\n1-\t";
        std::string input;
        const int size = Chance(20) ? Below(40) : Below(14);
        for (int i = 0; i < size; ++i)
            input += alphabet[Below(static_cast<int>(alphabet.size()))];
        // A NUL byte is inserted one time in twenty, at any position including the end, since the
        // range is size + 1.
        if (Chance(5))
            input.insert(input.begin() + Below(static_cast<int>(input.size()) + 1), '\0');
        return input;
    }

    // Plain modulo of the Mersenne Twister output; every caller here passes a positive n.
    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::string Sequence(int depth, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            text += Quantified(depth);
            // In 12% of items an alternative branch follows at the same depth.
            if (Chance(12))
                text += '|' + Quantified(depth);
        }
        return text;
    }

    std::string Quantified(int depth)
    {
        std::string atom = Atom(depth);
        static const char* const quantifiers[] = {"*", "+", "?", "*?", "+?", "??"};
        if (Chance(30))
            atom += quantifiers[Below(6)];
        return atom;
    }

    std::string Atom(int depth)
    {
        // Below depth 3 the draw covers 0 to 99. From depth 3 it covers only 0 to 59, which
        // excludes both group kinds and so bounds the nesting. Weights at shallow depth: 30
        // literal, 6 dot, 8 class, 8 escape, 4 backreference, 4 '!' prefix, 20 brace group, 20
        // parenthesized group.
        const int kind = Below(depth < 3 ? 100 : 60);
        if (kind < 30)
            return std::string(1, "abcA"[Below(4)]);
        if (kind < 36)
            return ".";
        if (kind < 44)
            return Class();
        if (kind < 52)
        {
            static const char* const escapes[] = {"\\d", "\\w", "\\b", "\\n", "\\a",
                                                  "\\.", "\\-", "\\c", "\\z", "\\q"};
            return escapes[Below(10)];
        }
        // The index runs from 0 to the number of brace groups opened so far, including one still
        // open; with none opened yet it is always \0.
        if (kind < 56)
            return m_groups > 0 ? "\\" + std::to_string(Below(m_groups + 1)) : "\\0";
        if (kind < 60)
            return "!" + Atom(depth + 1);
        if (kind < 80)
        {
            // Only brace groups are counted, and the count rises before the body is built, so a
            // backreference may sit inside its own group.
            ++m_groups;
            return "{" + Sequence(depth + 1, Below(3)) + "}";
        }
        return "(" + Sequence(depth + 1, Below(3)) + ")";
    }

    std::string Class()
    {
        // Includes edge forms such as an empty class, a reversed range and leading or trailing
        // dashes, so both matchers' verdicts on them are compared.
        static const char* const classes[] = {"[ab]", "[^a]", "[a-c]", "[A-Z]", "[^\\r\\n]", "[.]",
                                              "[-a]", "[a-]", "[c-a]", "[]",    "[\\]]",     "[^ ]"};
        return classes[Below(12)];
    }

    std::mt19937 m_random;
    int m_groups = 0;
};

// CR, LF and NUL are written as escapes so a failing case reads on one trace line; tab is left as
// is.
std::string Describe(const std::string& pattern, const std::string& input, bool caseSensitive)
{
    std::string text = "pattern '" + pattern + "' input '";
    for (char c : input)
        text += c == '\r'   ? std::string("\\r")
                : c == '\n' ? std::string("\\n")
                : c == '\0' ? "\\0"
                            : std::string(1, c);
    return text + "' case " + (caseSensitive ? "sensitive" : "insensitive");
}

// Rebuilds Replace's expected result by substituting "<>" for each reference match; the matches
// must be in order and must not overlap. For example, "abab" with matches [0,1) and [2,3) gives
// "<>b<>b".
std::string ReplacedByReference(const std::string& input, const std::vector<CRegReference::SMatch>& matches)
{
    std::string result;
    std::size_t copied = 0;
    for (const CRegReference::SMatch& match : matches)
    {
        result += input.substr(copied, match.start - copied) + "<>";
        copied = match.end;
    }
    return result + input.substr(copied);
}

struct SStats
{
    int valid = 0;
    int matched = 0;
};

// Replace runs on a copy before FindAll, so the match state read afterwards comes from FindAll.
// When the reference returns no value, the pattern is invalid, and the engine must report that
// through both calls.
void Compare(CAfxRegExp& engine, const std::string& pattern, const std::string& input, bool caseSensitive,
             SStats& stats)
{
    SCOPED_TRACE(Describe(pattern, input, caseSensitive));
    const auto expected = CRegReference::FindAll(pattern, input, caseSensitive);
    std::string replaced = input;
    const int replaceResult = engine.Replace(replaced, pattern, "<>", true, caseSensitive);
    const bool found = engine.FindAll(pattern, input, caseSensitive);
    if (!expected)
    {
        EXPECT_EQ(replaceResult, CAfxRegExp::ReplaceInvalid);
        EXPECT_FALSE(found);
        EXPECT_EQ(engine.GetMatchCount(), 0u);
        return;
    }
    // ASSERT ends this case, since after a wrong validity verdict the match checks below would
    // mean nothing.
    ASSERT_NE(replaceResult, CAfxRegExp::ReplaceInvalid);
    ++stats.valid;
    stats.matched += !expected->empty();
    EXPECT_EQ(found, !expected->empty());
    // Fatal, so the loop below never indexes past the engine's matches.
    ASSERT_EQ(engine.GetMatchCount(), expected->size());
    for (std::size_t i = 0; i < expected->size(); ++i)
    {
        const auto& groups = (*expected)[i].groups;
        ASSERT_EQ(engine.GetGroupCount(i), groups.size()) << "match " << i;
        for (std::size_t g = 0; g < groups.size(); ++g)
            EXPECT_EQ(engine.GetMatch(i, g), groups[g]) << "match " << i << " group " << g;
    }
    if (expected->empty())
    {
        EXPECT_EQ(replaceResult, CAfxRegExp::ReplaceNotFound);
        EXPECT_EQ(replaced, input);
    }
    else
    {
        EXPECT_EQ(replaceResult, CAfxRegExp::ReplaceDone);
        EXPECT_EQ(replaced, ReplacedByReference(input, *expected));
    }
}
// Patterns built like the program's own (lazy and greedy runs, literals, line breaks, digits) over
// texts made of the words they look for: this is where the search shortcuts (skipping to a literal,
// skipping to the next possible follower, remembering where a run already failed) do their work.
class CProgramLikeGenerator
{
public:
    explicit CProgramLikeGenerator(unsigned seed) : m_random(seed) {}

    std::string Pattern()
    {
        static const char* const pieces[] = {
            "{.*?}", "{.*}",  ".*?",        ".*",  "begin ", "end", "\r?\n", "{\r?\n}", "{\\d+}",   "\\d*",
            ": ",    "size=", "{[^\r\n]*}", "x|y", "{ ?}",   "\\.",  "!e",    "{\\w}",    "(\r\n)+", "[bx]+?"};
        std::string pattern = Chance(10) ? "^" : "";
        const int count = 2 + Below(4);
        int loops = 0;
        for (int i = 0; i < count; ++i)
        {
            std::string piece = pieces[Below(20)];
            // Because of short-circuiting, only pieces with a star count toward loops. From the
            // fourth such piece on, "end" takes its place, which caps the star runs per pattern at
            // three.
            if (piece.find('*') != std::string::npos && ++loops > 3)
                piece = "end";
            pattern += Expand(piece);
        }
        return pattern;
    }

    std::string Input()
    {
        static const char* const words[] = {
            "begin ", "end", "\r\n", "\n", "12", "7", ": ", "size=", "x", "y", "e", ".", " ", "ab", "BEGIN "};
        std::string input;
        // Up to eleven words. "BEGIN " matches "begin " only when the search ignores case.
        const int count = Below(12);
        for (int i = 0; i < count; ++i)
            input += Expand(words[Below(15)]);
        return input;
    }

    int Below(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    // The tables write CR and LF as \r and \n; patterns and texts hold the characters themselves.
    static std::string Expand(const std::string& text)
    {
        std::string result;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            // A backslash before r or n becomes CR or LF; every other backslash pair, such as \d
            // or \., passes through for the engine to read.
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n'))
            {
                result += text[++i] == 'r' ? '\r' : '\n';
                continue;
            }
            result += text[i];
        }
        return result;
    }

    std::mt19937 m_random;
};
} // namespace

TEST(RegCrossCheck, ProgramLikePatternsAgreeWithReference)
{
    // Fixed seeds make every run draw the same cases, so a failure repeats.
    CProgramLikeGenerator generator(99);
    CAfxRegExp engine;
    SStats stats;
    for (int i = 0; i < 1500; ++i)
    {
        const std::string pattern = generator.Pattern();
        // Each pattern is tried on four inputs, half of them case-sensitive.
        for (int k = 0; k < 4; ++k)
            Compare(engine, pattern, generator.Input(), generator.Chance(50), stats);
        // Stops after the first failing case rather than reporting thousands more.
        if (HasFailure())
            return;
    }
    // Of the 6000 comparisons, more than 1000 must find a match.
    EXPECT_GT(stats.matched, 1000);
}

TEST(RegCrossCheck, GeneratedPatternsAgreeWithReference)
{
    CPatternGenerator generator(20240613);
    CAfxRegExp engine;
    SStats stats;
    for (int i = 0; i < 3000; ++i)
    {
        const std::string pattern = generator.Pattern();
        for (int k = 0; k < 4; ++k)
            Compare(engine, pattern, generator.Input(), generator.Chance(70), stats);
        if (HasFailure())
            return;
    }
    // The generator must keep producing cases that exercise the matcher, not only invalid patterns.
    EXPECT_GT(stats.valid, 6000);
    EXPECT_GT(stats.matched, 3000);
}

TEST(RegCrossCheck, NoisePatternsGiveTheSameVerdict)
{
    CPatternGenerator generator(7);
    CAfxRegExp engine;
    SStats stats;
    for (int i = 0; i < 2000; ++i)
    {
        // Noise comparisons are always case-sensitive and set no thresholds: only agreement on
        // each verdict is checked.
        Compare(engine, generator.Noise(), generator.Input(), true, stats);
        if (HasFailure())
            return;
    }
}
