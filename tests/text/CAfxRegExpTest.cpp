// Table tests of the pattern dialect and of the text operations built on it.
#include "text/CAfxRegExp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Matches = std::vector<std::vector<std::string>>;

// One FindAll call and the match list it must leave; an empty expected list also means FindAll
// must return false, and caseSensitive defaults to true so only rows that pass false test folding.
struct SCase
{
    const char* pattern;
    std::string input;
    // Each inner vector is one match with its groups in order; a match of a pattern without groups
    // is an empty vector, so "abc" found twice in "xabcx abc" is {{}, {}}.
    Matches expected;
    bool caseSensitive = true;
};

// Walks only indices below GetMatchCount and GetGroupCount, so it never triggers the
// invalid_argument those accessors raise out of range, and the result can be compared and printed
// whole by EXPECT_EQ.
Matches Collect(CAfxRegExp& regExp)
{
    Matches matches;
    for (std::size_t i = 0; i < regExp.GetMatchCount(); ++i)
    {
        matches.emplace_back();
        for (std::size_t g = 0; g < regExp.GetGroupCount(i); ++g)
            matches.back().push_back(regExp.GetMatch(i, g));
    }
    return matches;
}

// One engine serves every row, so each row also checks that a new FindAll replaces the previous
// list instead of adding to it.
void RunTable(const std::vector<SCase>& cases)
{
    CAfxRegExp regExp;
    for (const SCase& c : cases)
    {
        // Rows have no names, so the pattern labels any failure.
        SCOPED_TRACE(std::string("pattern ") + c.pattern);
        const bool found = regExp.FindAll(c.pattern, c.input, c.caseSensitive);
        // A match always adds an inner vector even with no groups, so found is true exactly when
        // the list is non-empty.
        EXPECT_EQ(found, !c.expected.empty());
        EXPECT_EQ(Collect(regExp), c.expected);
    }
}

// The length is passed explicitly so embedded NUL bytes stay in the string; building from the
// pointer alone would stop at the first NUL.
std::string Bytes(const char* text, std::size_t size)
{
    return std::string(text, size);
}
} // namespace

TEST(CAfxRegExpDialect, CharactersClassesAndDot)
{
    RunTable({
        {"abc", "xabcx abc", {{}, {}}},
        {"{a.c}", "abc a\nc a\rc", {{"abc"}, {"a\nc"}, {"a\rc"}}},
        {"x{.}", "x", {}},
        {"{[a-c]+}", "xabcd", {{"abc"}}},
        {"{[^a]}", "a", {}},
        {"{[^a]}", "ab", {{"b"}}},
        {"{[\\t]}", "a\tt", {{"\t"}}},
        {"{[\\]]}", "a]", {{"]"}}},
        {"{[\\d]}", "1d", {{"d"}}},
        {"{[-a]+}", "x-a-", {{"-a-"}}},
        {"{[a\\-z]+}", "b-az", {{"-az"}}},
        {"{[^\r\n]+}", "ab\r\ncd", {{"ab"}, {"cd"}}},
        // CR and LF are ordinary characters of a pattern.
        {"a\r\nb", "a\r\nb a\nb", {{}}},
    });
}

// Groups are numbered by where their '{' opens, not where it closes: "{a{b}}{c}" gives "ab", "b",
// "c". Parentheses group without capturing, so "{(ab)+}" has one group.
TEST(CAfxRegExpDialect, GroupsAreNumberedByOpeningBrace)
{
    RunTable({
        {"{a{b}}{c}", "abc", {{"ab", "b", "c"}}},
        {"a{}b", "ab", {{""}}},
        {"{(ab)+}", "ababx", {{"abab"}}},
        {"{\\d+}/{\\d+}", "x 1/2 y 3/4", {{"1", "2"}, {"3", "4"}}},
        // A group inside an alternative that was not taken captures an empty text.
        {"{a}|{b}", "b", {{"", "b"}}},
        // The last iteration of a repeated group is what it captured.
        {"({\\d})+", "123", {{"3"}}},
    });
}

TEST(CAfxRegExpDialect, QuantifiersGreedyAndLazy)
{
    RunTable({
        {"{a+}", "aaa", {{"aaa"}}},
        {"{a+?}", "aaa", {{"a"}, {"a"}, {"a"}}},
        {"{a*?}b", "aab", {{"aa"}}},
        {"{a??}a", "aa", {{""}, {""}}},
        {"{a?}a", "aa", {{"a"}}},
        {"{.*?}: {.*}", "a: b: c", {{"a", "b: c"}}},
        {"{.*}\\.", "a.b.c", {{"a.b"}}},
        {"{.*}: {.*}", "a: b: c", {{"a: b", "c"}}},
        {"{x*}y", "xxy y", {{"xx"}, {""}}},
    });
}

// Since '|' takes only the items next to it, "ab|cd" reads as a(b|c)d: it finds "abd" and "acd"
// but neither "ab" nor "cd", and the bracket pattern accepts mixed pairs such as "(03/15]".
TEST(CAfxRegExpDialect, AlternationBindsTighterThanSequence)
{
    RunTable({
        {"{ab|cd}", "abd acd ab cd", {{"abd"}, {"acd"}}},
        {"{x|y|z}", "z", {{"z"}}},
        {"{(\\+|\\-)}{\\d+}", "+5 -6", {{"+", "5"}, {"-", "6"}}},
        {"\\(|\\[{\\d+}/{\\d+}\\)|\\]", "(03/15)", {{"03", "15"}}},
        {"\\(|\\[{\\d+}/{\\d+}\\)|\\]", "[03/15]", {{"03", "15"}}},
        {"\\(|\\[{\\d+}/{\\d+}\\)|\\]", "(03/15]", {{"03", "15"}}},
        {"\\(|\\[{\\d+}/{\\d+}\\)|\\]", "[03/15)", {{"03", "15"}}},
        // Alternatives are tried left to right; the first that leads to a match wins.
        {"{(a)|(ab)}{b?}", "ab", {{"a", "b"}}},
        {"{a|ab}", "ab", {{"ab"}}}, // (a|a) then b
    });
}

// The table expects "!x" to require that x does not match at this point while consuming nothing,
// '^' to hold again right where the previous match ended ("aab" gives two matches), '$' only at
// the end, and '^' or '$' inside a pattern to be literal. "\\0" refers to the first group and
// follows the case setting.
TEST(CAfxRegExpDialect, NegationAnchorsAndBackReferences)
{
    RunTable({
        {"{!a.}", "ab", {{"b"}}},
        {"{a!b}", "ab ac", {{"a"}}},
        {"a!b", "xa", {{}}},
        {"^{a}", "aab", {{"a"}, {"a"}}},
        {"^{a}", "ba", {}},
        {"{a}$", "aa", {{"a"}}},
        {"{\\d+}$", "12 34", {{"34"}}},
        {"{a$b}", "a$b", {{"a$b"}}},
        {"{a^b}", "a^b", {{"a^b"}}},
        {"{\\w}-\\0", "ab-ab x-y", {{"ab"}}},
        {"{a}\\0", "aA", {{"a"}}, false},
        // A back-reference to its own still open group stands for the empty text.
        {"{a\\0}", "aa", {{"a"}, {"a"}}},
    });
}

// In "{\\h+}" on "0xFFg", 'x' and 'g' are not hex digits, so the run breaks into "0" and "FF".
TEST(CAfxRegExpDialect, Abbreviations)
{
    RunTable({
        {"{\\d+}", "a12b3", {{"12"}, {"3"}}},
        {"{\\a+}", "a1-B2", {{"a1"}, {"B2"}}},
        {"{\\b+}", "a \t b", {{" \t "}}},
        {"{\\c+}", "ab1C", {{"ab"}, {"C"}}},
        {"{\\h+}", "0xFFg", {{"0"}, {"FF"}}},
        // The line break tries a lone CR first.
        {"{\\n}", "a\r\nb\nc\rd", {{"\r"}, {"\n"}, {"\n"}, {"\r"}}},
        {"{\\n}x", "\r\nx", {{"\r\n"}}},
        // Only the first alternative of the stored quoted-string text takes effect.
        {"{\\q}", "say \"hi\" 'yo'", {{"\"hi\""}}},
        {"{\\w} {\\z}", "abc 123", {{"abc", "123"}}},
        // Outside a class \t is not an abbreviation: it is the letter t.
        {"{\\t}", "\tt", {{"t"}}},
        {"{\\.\\(\\)}", "a.()", {{".()"}}},
    });
}

// With false, letters of the pattern and of the text are both folded, so even a class "[A-Z]"
// takes lower-case input.
TEST(CAfxRegExpDialect, CaseSetting)
{
    RunTable({
        {"content-type", "Content-Type: x", {{}}, false},
        {"content-type", "Content-Type: x", {}, true},
        {"{content-type}: {.*}", "Content-Type: Text/Plain", {{"Content-Type", "Text/Plain"}}, false},
        {"{[A-Z]+}", "abcDEF", {{"abcDEF"}}, false},
        {"{[A-Z]+}", "abcDEF", {{"DEF"}}, true},
        {"{BEGIN}", "begin", {{"begin"}}, false},
        // Only A to Z are lowered; other bytes are compared as they are.
        {"{\xc4}", "\xc4\xe4", {{"\xc4"}}, false},
        // Bytes next to the letters, and letters with the high bit set, are not lowered.
        {"{[a-z]+}", "@AZ[`az{\xc1\xda@AZ[`az{\xc1\xda", {{"AZ"}, {"az"}, {"AZ"}, {"az"}}, false},
        {"{[\xe1\xfa@\\[`{]}", "\xc1\xda", {}, false},
    });
}

// '$' matches just before the NUL, since the text is taken to end there.
TEST(CAfxRegExpDialect, InputEndsAtFirstNul)
{
    RunTable({
        {"{b}", Bytes("a\0b", 3), {}},
        {"{a.*}", Bytes("ab\0cd", 5), {{"ab"}}},
        {"{a}$", Bytes("a\0b", 3), {{"a"}}},
    });
}

// Each invalid form is rejected both by FindAll and by Replace; the valid list further down pairs
// with several of them, such as "a**" with "a*?", "{}*" with "{}?", "(a?)+" with "(a?)?", "[b-a]"
// with "[a-a]".
TEST(CAfxRegExpDialect, InvalidPatterns)
{
    const char* const invalid[] = {
        "[]",  "[^]", "[b-a]", "[a-]",  "[-]", "[a",   "{a",        "a}",   "(a",
        "a)",  "]",   "a**",   "*a",    "a|",  "|a",   "a||b",      "{}*",  "(a?)+",
        "!a*", "{}+", "\\1",   "{\\1}", "a\\", "[a\\", "{a}{b}\\2", "(a|)",
    };
    CAfxRegExp regExp;
    for (const char* pattern : invalid)
    {
        SCOPED_TRACE(pattern);
        // Refills the list, so the next checks show that rejecting a pattern empties it.
        ASSERT_TRUE(regExp.FindAll("a", "a", true));
        // A plain no-match also returns false, so Replace's ReplaceInvalid below is what tells a
        // rejected pattern apart.
        EXPECT_FALSE(regExp.FindAll(pattern, "a[]-b{}()$*|\\", true));
        EXPECT_EQ(regExp.GetMatchCount(), 0u);
        std::string text = "abc";
        EXPECT_EQ(regExp.Replace(text, pattern, "x", true, true), CAfxRegExp::ReplaceInvalid);
        EXPECT_EQ(text, "abc");
    }
    // Valid counterparts of some of the forms above.
    for (const char* pattern : {"a*?", "{}?", "(a?)?", "!a?", "{a}\\0", "[\\-]", "{a\\0}", "[a-a]", "{$}+"})
    {
        std::string text = "abc";
        // all is false here; the check is only that the pattern is accepted, whatever it replaces.
        EXPECT_NE(regExp.Replace(text, pattern, "", false, true), CAfxRegExp::ReplaceInvalid) << pattern;
    }
}

// After an empty match the search must move on one position: "a?" on "bab" gives "" at 0, "a" at
// 1, "" at 2 and "" at 3, and "" on "ab" gives one match at each of 0, 1 and 2.
TEST(CAfxRegExpDialect, EmptyMatchesDoNotLoop)
{
    CAfxRegExp regExp;
    EXPECT_TRUE(regExp.FindAll("a?", "bab", true));
    EXPECT_EQ(regExp.GetMatchCount(), 4u); // "", "a", "" before the last b, "" at the end
    EXPECT_TRUE(regExp.FindAll("", "ab", true));
    EXPECT_EQ(regExp.GetMatchCount(), 3u);
    std::string text = "ab";
    EXPECT_EQ(regExp.Replace(text, "x?", "-", true, true), CAfxRegExp::ReplaceDone);
    EXPECT_EQ(text, "-a-b-");
}

// Match and group indices beyond the counts raise std::invalid_argument instead of returning text.
TEST(CAfxRegExpMatches, AccessOutsideTheListRaisesInvalidArgument)
{
    CAfxRegExp regExp;
    ASSERT_TRUE(regExp.FindAll("{a}{b}", "ab", true));
    EXPECT_EQ(regExp.GetMatchCount(), 1u);
    EXPECT_EQ(regExp.GetGroupCount(0), 2u);
    EXPECT_THROW(regExp.GetMatch(1, 0), std::invalid_argument);
    EXPECT_THROW(regExp.GetMatch(0, 2), std::invalid_argument);
    EXPECT_THROW(regExp.GetGroupCount(1), std::invalid_argument);
    regExp.ClearMatches();
    EXPECT_EQ(regExp.GetMatchCount(), 0u);
    EXPECT_THROW(regExp.GetMatch(0, 0), std::invalid_argument);
    // A failed search empties the list too.
    ASSERT_TRUE(regExp.FindAll("{a}", "a", true));
    // The pattern has no closing brace, so this is the rejected-pattern path, not a plain miss.
    EXPECT_FALSE(regExp.FindAll("{a", "a", true));
    EXPECT_EQ(regExp.GetMatchCount(), 0u);
}

// all chooses between replacing every match and only the first; result is one of the ReplaceDone,
// ReplaceNotFound and ReplaceInvalid codes.
TEST(CAfxRegExpReplace, Results)
{
    struct SReplace
    {
        std::string text;
        const char* pattern;
        const char* replacement;
        bool all;
        bool caseSensitive;
        int result;
        std::string expected;
    };
    // In the "Subject" row both bracketed fractions are removed, leaving the two spaces that stood
    // beside them.
    const SReplace cases[] = {
        {"a1b22c333", "\\d+", "", true, true, CAfxRegExp::ReplaceDone, "abc"},
        {"a1b22c333", "\\d+", "", false, true, CAfxRegExp::ReplaceDone, "ab22c333"},
        {"abc", "\\d", "x", true, true, CAfxRegExp::ReplaceNotFound, "abc"},
        {"abc", "{b", "x", true, true, CAfxRegExp::ReplaceInvalid, "abc"},
        // The replacement is inserted as it is.
        {"abc", "{b}", "\\0$1", false, true, CAfxRegExp::ReplaceDone, "a\\0$1c"},
        // Each further replacement searches the rest as a new text, so '^' anchors there.
        {"aab", "^a", "-", true, true, CAfxRegExp::ReplaceDone, "--b"},
        {"ABC abc", "abc", "x", true, false, CAfxRegExp::ReplaceDone, "x x"},
        {"Subject (1/3) [2/3]", "\\(|\\[{\\d+}/{\\d+}\\)|\\]", "", true, false, CAfxRegExp::ReplaceDone,
         "Subject  "},
        // Whatever follows an embedded NUL is kept untouched.
        {Bytes("a1\0"
               "2",
               4),
         "\\d", "#", true, true, CAfxRegExp::ReplaceDone,
         Bytes("a#\0"
               "2",
               4)},
    };
    CAfxRegExp regExp;
    for (const SReplace& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        std::string text = c.text;
        EXPECT_EQ(regExp.Replace(text, c.pattern, c.replacement, c.all, c.caseSensitive), c.result);
        EXPECT_EQ(text, c.expected);
    }
}

// The list from the earlier FindAll must survive a Replace that itself found matches.
TEST(CAfxRegExpReplace, LeavesTheMatchListAlone)
{
    CAfxRegExp regExp;
    ASSERT_TRUE(regExp.FindAll("{x}", "xx", true));
    std::string text = "abc";
    ASSERT_EQ(regExp.Replace(text, "{b}", "", true, true), CAfxRegExp::ReplaceDone);
    EXPECT_EQ(Collect(regExp), (Matches{{"x"}, {"x"}}));
}

// Split appends to the vector without clearing it; with the flag false the text after the last
// separator is not added, so "a,b,c" yields only "a" and "b". An empty field between two
// separators is kept.
TEST(CAfxRegExpText, Split)
{
    CAfxRegExp regExp;
    std::vector<std::string> pieces{"kept"};
    regExp.Split(pieces, "a,b,,c", ",", true);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "a", "b", "", "c"}));
    pieces.clear();
    regExp.Split(pieces, "a,b,c", ",", false);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b"}));
    pieces.clear();
    regExp.Split(pieces, "one\r\ntwo", "\r\n", true);
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(regExp.GetMatchCount(), 2u); // Split leaves its matches in the list
}

// The extension is the text after the last dot; with no dot at all the output is left as it was,
// which the "untouched" start value shows. The match list must be empty after each call.
TEST(CAfxRegExpText, GetExtension)
{
    struct SExtension
    {
        const char* name;
        const char* expected;
    };
    const SExtension cases[] = {
        {"archive.part1.rar", "rar"}, {"a.b.c", "c"},          {"name.", ""},
        {"README", "untouched"},      {".profile", "profile"},
    };
    CAfxRegExp regExp;
    for (const SExtension& c : cases)
    {
        std::string extension = "untouched";
        regExp.GetExtension(c.name, extension);
        EXPECT_EQ(extension, c.expected) << c.name;
        EXPECT_EQ(regExp.GetMatchCount(), 0u);
    }
}

// Both trims are static; they remove any mix of CR and LF at one end only, and keep breaks inside
// the text.
TEST(CAfxRegExpText, TrimNewlines)
{
    struct STrim
    {
        std::string text;
        std::string leading;
        std::string trailing;
    };
    const STrim cases[] = {
        {"\r\n\r\nabc\r\n", "abc\r\n", "\r\n\r\nabc"},
        {"\n\rab\r\rcd\n", "ab\r\rcd\n", "\n\rab\r\rcd"},
        {"abc", "abc", "abc"},
        {"\r\n\n", "\r\n\n", "\r\n\n"}, // only line breaks: left as it is
        {"", "", ""},
    };
    for (const STrim& c : cases)
    {
        std::string leading = c.text;
        CAfxRegExp::TrimLeadingNewlines(leading);
        EXPECT_EQ(leading, c.leading);
        std::string trailing = c.text;
        CAfxRegExp::TrimTrailingNewlines(trailing);
        EXPECT_EQ(trailing, c.trailing);
    }
}
