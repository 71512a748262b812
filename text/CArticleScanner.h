#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

// A group of a match, as offsets into the scanned text.
struct SSpan
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Hand-written scanners for the article parser's hot paths. Each one finds exactly what FindAll
// finds with the pattern named at the function (tests hold both to the same results), in one pass
// and without the lowered copy of the input that a case-insensitive search needs.
// Every function sees its input up to the first NUL, as patterns do.
class CArticleScanner
{
public:
    using UuMatch = std::array<SSpan, 6>;
    using YEncMatch = std::array<SSpan, 6>;

    static std::string_view Visible(std::string_view text);

    // First case-insensitive occurrence at or after from of a word given in lower case, or npos.
    static std::size_t FindNoCase(std::string_view text, std::string_view lowerWord, std::size_t from = 0);

    // The uuencode block pattern, case-insensitive.
    static void FindUuBlocks(std::string_view text, std::vector<UuMatch>& matches);
    // The yEnc block pattern, case-sensitive: at most one match, from the first "=ybegin" to the
    // last "=yend" line.
    static void FindYEncBlocks(std::string_view text, std::vector<YEncMatch>& matches);
    // BinHex blocks, case-insensitive: "---{\r?\n}\(This file must be converted with BinHex
    // 4.0\){.*?}:{\r?\n}", and beside it the banner at the start of a line without the rule
    // above it, or in macutils' words "(This file must be converted; you knew that already.)".
    // Groups: the rule's line break (empty without a rule), the text after the banner up to the
    // closing colon, the line break after it; start and end of the whole block.
    struct SBinHexMatch
    {
        SSpan ruleBreak;
        SSpan data;
        SSpan endBreak;
        SSpan whole;
    };
    static void FindBinHexBlocks(std::string_view text, std::vector<SBinHexMatch>& matches);
    // A BinHex block start: either banner after the rule, or opening its line.
    static bool HasBinHexStart(std::string_view text);
    // "{\r?\n}begin {\d\d\d} ", case-insensitive (the line break ends in LF).
    static bool HasUuStart(std::string_view text);

    // "{.*?}S{.*?}S...{.*}" with count - 1 separators S: false when the separator occurs fewer times.
    static bool SplitFields(std::string_view text, char separator, SSpan* fields, std::size_t count);
    // "{.*?}{\r?\n}": every complete line (line and line break spans).
    static void SplitLines(std::string_view text, std::vector<SSpan>& lines, std::vector<SSpan>& breaks);
    // "{.*?\r?\n}\r?\n{.*}": the header block and the body around the first empty line.
    static bool SplitAtEmptyLine(std::string_view text, SSpan& header, SSpan& body);
    // "{.*}\.\r?\n": the text before the last dot that ends a line.
    static bool FindLastDotLine(std::string_view text, SSpan& before);
};
