/*
 * Table-driven tests of CCommandLineFields. Parse must pull the first three double-quoted values
 * out of any surrounding text, and SplitKey must cut a key into a parent and a last component at
 * its final backslash. Each row gives an input and the expected outcome. Rows that should fail
 * carry empty strings, and these are never compared.
 */
#include "CCommandLineFields.h"

#include <gtest/gtest.h>

namespace
{
struct ParseCase
{
    const char* text;
    bool matches;
    const char* folder;
    const char* product;
    const char* key;
};

TEST(CommandLineFields, TakesTheFirstThreeQuotedValues)
{
    // Quotes pair up from left to right. In the fourth row, six quote marks give three empty
    // values, and in the sixth, adjacent quotes still close one value and open the next. An
    // unclosed third quote gives no match.
    const ParseCase cases[] = {
        {R"("/opt/Tarnwick" "Tarnwick" "Software\Kelvane\Tarnwick2.0")", true, "/opt/Tarnwick", "Tarnwick",
         R"(Software\Kelvane\Tarnwick2.0)"},
        // Text before, between and after is ignored.
        {R"(run "/opt/a b",x"Tarnwick 2"  -- "K\L" trailing)", true, "/opt/a b", "Tarnwick 2", R"(K\L)"},
        {R"("a" "b" "c" "d")", true, "a", "b", "c"},
        {R"("""""")", true, "", "", ""},
        // Quoted values may span line breaks.
        {"\"a\nb\" \"c\"\r\n\"d\"", true, "a\nb", "c", "d"},
        {R"("a""b""c")", true, "a", "b", "c"},
        {R"("/opt/Tarnwick" "Tarnwick")", false, "", "", ""},
        {R"("/opt/Tarnwick" "Tarnwick" "Software)", false, "", "", ""},
        {"", false, "", "", ""},
        {"no quotes at all", false, "", "", ""},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::optional<CCommandLineFields> fields = CCommandLineFields::Parse(c.text);
        ASSERT_EQ(fields.has_value(), c.matches);
        if (!fields)
            continue;
        EXPECT_EQ(fields->installFolder, c.folder);
        EXPECT_EQ(fields->productName, c.product);
        EXPECT_EQ(fields->settingsKey, c.key);
    }
    // A null text is a valid call and gives no fields.
    EXPECT_FALSE(CCommandLineFields::Parse(nullptr));
}

TEST(CommandLineFields, SplitsTheKeyAtItsLastBackslash)
{
    struct SplitCase
    {
        const char* key;
        bool splits;
        const char* parent;
        const char* last;
    } cases[] = {
        {R"(Software\Kelvane\Tarnwick2.0)", true, R"(Software\Kelvane)", "Tarnwick2.0"},
        {R"(Software\Tarnwick)", true, "Software", "Tarnwick"},
        // The store reads "A\B\" as "A\B"; an empty last component would name the parent.
        {R"(Software\Kelvane\Tarnwick2.0\)", true, R"(Software\Kelvane)", "Tarnwick2.0"},
        {R"(\Tarnwick)", true, "", "Tarnwick"},
        {"Software", false, "", ""},
        {R"(Software\\)", false, "", ""},
        {"", false, "", ""},
    };
    // A leading backslash still splits, with an empty parent. A key with no backslash, or one
    // ending in a doubled backslash, does not split.
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        auto split = CCommandLineFields::SplitKey(c.key);
        ASSERT_EQ(split.has_value(), c.splits);
        if (split)
        {
            EXPECT_EQ(split->first, c.parent);
            EXPECT_EQ(split->second, c.last);
        }
    }
}
} // namespace
