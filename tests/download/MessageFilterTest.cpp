/*
 * Drives CMessageFilter through a decision table of include and exclude settings against a subject
 * and a body. It then checks how word lists are cut from text, how the filter is filled through
 * IExpiryFilter, and that lower-casing passes non-text bytes through unchanged.
 */
#include "download/CMessageFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
struct SFilterCase
{
    const char* name;
    bool includeSubject, includeBody, excludeSubject, excludeBody;
    std::string includeText, excludeText, subject, body;
    bool accepted;
};

// Copies the switches and word texts of a case into the CCategoryFilter that the filter is built
// from.
CCategoryFilter Values(const SFilterCase& c)
{
    CCategoryFilter values;
    values.includeSubject = c.includeSubject;
    values.includeBody = c.includeBody;
    values.excludeSubject = c.excludeSubject;
    values.excludeBody = c.excludeBody;
    values.includeText = c.includeText;
    values.excludeText = c.excludeText;
    return values;
}
} // namespace

TEST(MessageFilterTest, DecisionTable)
{
    // With both include switches off, every message passes. A found include word accepts even when
    // an exclude word is also found. With no include word found, the message passes only if
    // exclude is in force and finds nothing.
    const std::vector<SFilterCase> cases = {
        // The decision table, row by row.
        {"include off, exclude would reject", false, false, true, true, "cat", "dog", "dog", "dog", true},
        {"include off, nothing in force", false, false, false, false, "", "", "s", "b", true},
        {"include word found, exclude word too", true, false, true, true, "cat", "dog", "cat dog", "", true},
        {"no include word, exclude off", true, false, false, false, "cat", "dog", "bird", "bird", false},
        {"no include word, exclude word found", false, true, false, true, "cat", "dog", "bird", "a dog",
         false},
        {"no include word, no exclude word", true, true, true, false, "cat", "dog", "bird", "fish", true},
        // The Part's filter cases.
        {"empty include list in force rejects all", true, false, false, false, "", "", "anything", "x",
         false},
        {"subject switch, word only in body", true, false, false, false, "holiday", "", "pics", "my holiday",
         true},
        {"capitals match small type in subject", true, false, false, false, "HOLIDAY", "", "my holiday", "",
         true},
        {"found inside a longer word of the body", true, false, false, false, "CAT", "", "", "concatenate",
         true},
        {"line starting with a blank is kept", true, false, false, false, " cat", "", "cat", "cat is here",
         false},
        {"phrase needs the same blanks", true, false, false, false, "big  cat", "", "big cat", "", false},
        {"phrase found", true, false, false, false, "big cat", "", "a Big Cat here", "", true},
        {"second word of CR LF list", true, false, false, false, "cat\r\ndog", "", "hotdog", "", true},
        {"NUL ends the body", true, false, false, false, "secret", "", "", "visible\0secret"s, false},
        {"NUL ends the subject", true, false, false, false, "secret", "", "a\0secret"s, "", false},
        {"non-ASCII letters compared without case", true, false, false, false, "ÄRGER", "", "",
         "großer ärger", true},
    };
    // A subject switch alone still finds a word in the body, and matching ignores case and word
    // bounds. Blanks must match exactly, and a NUL ends the searched text.
    for (const SFilterCase& c : cases)
        EXPECT_EQ(CMessageFilter(Values(c)).Decide(c.subject, c.body), c.accepted) << c.name;
}

TEST(MessageFilterTest, WordListsCutAtLineBreakRuns)
{
    // Any run of CR and LF ends a word, leading and trailing runs give nothing, and blanks around
    // a word are kept.
    const std::vector<std::string> expected = {"cat", "big dog", " fish "};
    for (const char* text :
         {"cat\r\nbig dog\r\n fish ", "cat\nbig dog\n fish \n", "\r\n\r\ncat\n\n\r\nbig dog\r\r fish "})
        EXPECT_EQ(CMessageFilter::CutWords(text), expected) << text;
    EXPECT_TRUE(CMessageFilter::CutWords("").empty());
    EXPECT_TRUE(CMessageFilter::CutWords("\r\n\n\r").empty());
}

TEST(MessageFilterTest, ExpiryStepFillsTheFilter)
{
    CMessageFilter filter;
    IExpiryFilter& asExpiry = filter;
    // Flags and word lists are given through the interface, and the body word then matches
    // regardless of case.
    asExpiry.SetFlags(false, true, false, false);
    asExpiry.SetWords({"wanted"}, {});
    EXPECT_TRUE(filter.Decide("", "this is WANTED"));
    EXPECT_FALSE(filter.Decide("other", "body"));
}

TEST(MessageFilterTest, LowerCasingKeepsBytesThatAreNoText)
{
    const std::string binary = "\xff\xfe\x80"
                               "AB\xc3\x84";
    // The ASCII letters are lowered and the second byte of the last two-byte sequence changes,
    // while the three leading bytes pass through unchanged.
    EXPECT_EQ(CMessageFilter::ToLower(binary), "\xff\xfe\x80"s
                                               "ab\xc3\xa4");
}
