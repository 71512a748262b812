#include "text/CArticleScanner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr std::size_t npos = std::string_view::npos;

// The engine's case folding: A to Z only.
inline char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EqualsNoCase(std::string_view text, std::size_t at, std::string_view lowerWord)
{
    if (at + lowerWord.size() > text.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (Lower(text[at + i]) != lowerWord[i])
            return false;
    return true;
}

// Length of the line break "\r?\n" at a position (0 when none).
std::size_t LineBreakAt(std::string_view text, std::size_t at)
{
    if (at < text.size() && text[at] == '\n')
        return 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n')
        return 2;
    return 0;
}

// "{.*?}{\r?\n}" from a position: the lazy text ends where the first line break starts.
// Returns the position of the first LF at or after from, and sets where the break starts.
std::size_t NextLineEnd(std::string_view text, std::size_t from, std::size_t& breakStart)
{
    const std::size_t lf = text.find('\n', from);
    if (lf == npos)
        return npos;
    breakStart = (lf > from && text[lf - 1] == '\r') ? lf - 1 : lf;
    return lf;
}

// "W{\d*} " at a position, W a fixed word: end of the space, or npos. The space may also be the
// start of a line break, which is then not taken.
std::size_t DigitsAndSpace(std::string_view text, std::size_t at, std::size_t& digitsEnd)
{
    std::size_t i = at;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i >= text.size() || (text[i] != ' ' && text[i] != '\r' && text[i] != '\n'))
        return npos;
    digitsEnd = i;
    // A size that ends its line is followed by the line break, which stays in the text after it.
    return text[i] == ' ' ? i + 1 : i;
}

// The bit that case folding ignores in a byte of a word: set for a lower-case letter, whose
// upper-case form differs in it alone; clear for a byte matched as it is.
inline char FoldBit(char c, bool noCase)
{
    return noCase && c >= 'a' && c <= 'z' ? 0x20 : 0;
}

#if defined(__SSE2__)
// Bit i set where a start at at + i has the word's first and last bytes: both tested at once
// keeps the candidates rare even in encoded data, where every byte value is common.
inline unsigned EndsMatch(const char* at, std::size_t lastOffset, __m128i first, __m128i firstFold,
                          __m128i lastByte, __m128i lastFold)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + lastOffset));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), first),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, lastFold), lastByte));
    return static_cast<unsigned>(_mm_movemask_epi8(both));
}
#endif

// Starts in [low, high] that could hold word (its first and last bytes fit, folded when
// noCase), tested by matches: forward from low, or backward from high. The first start
// matches accepts is returned, npos when none. Words of one byte, and the starts left over
// from whole blocks, are tried one by one.
template <class Matches>
std::size_t ScanStarts(std::string_view text, std::string_view word, std::size_t low, std::size_t high,
                       bool noCase, bool backward, const Matches& matches)
{
    if (word.empty() || word.size() > text.size() || low > high || high > text.size() - word.size())
        return npos;
    std::size_t left = high - low + 1;
    // The starts not yet looked at: [high + 1 - left, high] forward, [low, low + left) backward.
#if defined(__SSE2__)
    if (word.size() >= 2)
    {
        const __m128i first = _mm_set1_epi8(word.front());
        const __m128i firstFold = _mm_set1_epi8(FoldBit(word.front(), noCase));
        const __m128i last = _mm_set1_epi8(word.back());
        const __m128i lastFold = _mm_set1_epi8(FoldBit(word.back(), noCase));
        // Whole blocks of 16 starts; the loads of a block end inside the text.
        for (; left >= 16; left -= 16)
        {
            const std::size_t block = backward ? low + left - 16 : high + 1 - left;
            unsigned bits = EndsMatch(text.data() + block, word.size() - 1, first, firstFold, last, lastFold);
            while (bits != 0)
            {
                const unsigned bit = backward ? 31u - static_cast<unsigned>(__builtin_clz(bits))
                                              : static_cast<unsigned>(__builtin_ctz(bits));
                if (matches(block + bit))
                    return block + bit;
                bits &= ~(1u << bit);
            }
        }
    }
#endif
    const int firstFold = FoldBit(word.front(), noCase);
    for (; left > 0; --left)
    {
        const std::size_t at = backward ? low + left - 1 : high + 1 - left;
        if ((text[at] | firstFold) == word.front() && matches(at))
            return at;
    }
    return npos;
}
} // namespace

std::string_view CArticleScanner::Visible(std::string_view text)
{
    const void* nul = std::memchr(text.data(), '\0', text.size());
    return nul == nullptr ? text : text.substr(0, static_cast<const char*>(nul) - text.data());
}

std::size_t CArticleScanner::FindNoCase(std::string_view text, std::string_view lowerWord, std::size_t from)
{
    if (lowerWord.empty() || lowerWord.size() > text.size())
        return lowerWord.empty() && from <= text.size() ? from : npos;
    return ScanStarts(text, lowerWord, from, text.size() - lowerWord.size(), true, false,
                      [&](std::size_t at) { return EqualsNoCase(text, at, lowerWord); });
}

// "{\r?\n?}begin {\d\d\d} {.*?}{\r?\n}{(.*?\n)??}end{\r?\n}". Once a block start finds no name line
// or no end line after it, no later start can, so the scan stops there and stays linear.
void CArticleScanner::FindUuBlocks(std::string_view text, std::vector<UuMatch>& matches)
{
    matches.clear();
    const std::string_view v = Visible(text);
    std::size_t inputStart = 0;
    std::size_t searchFrom = 0;
    for (;;)
    {
        const std::size_t b = FindNoCase(v, "begin ", searchFrom);
        if (b == npos)
            return;
        searchFrom = b + 1;
        if (b + 10 > v.size() || !IsDigit(v[b + 6]) || !IsDigit(v[b + 7]) || !IsDigit(v[b + 8]) ||
            v[b + 9] != ' ')
            continue;
        const std::size_t nameStart = b + 10;
        std::size_t nameEnd = 0;
        const std::size_t nameLf = NextLineEnd(v, nameStart, nameEnd);
        if (nameLf == npos)
            return;
        const std::size_t dataStart = nameLf + 1;
        // The end line: "end" at the start of a line of the data, then a line break.
        std::size_t endAt = dataStart;
        std::size_t endBreak = 0;
        while (!(EqualsNoCase(v, endAt, "end") && (endBreak = LineBreakAt(v, endAt + 3)) != 0))
        {
            const std::size_t lf = v.find('\n', endAt);
            if (lf == npos)
                return;
            endAt = lf + 1;
        }
        std::size_t start = b;
        if (b >= inputStart + 2 && v[b - 2] == '\r' && v[b - 1] == '\n')
            start = b - 2;
        else if (b >= inputStart + 1 && (v[b - 1] == '\r' || v[b - 1] == '\n'))
            start = b - 1;
        const std::size_t end = endAt + 3 + endBreak;
        matches.push_back(UuMatch{SSpan{start, b}, SSpan{b + 6, b + 9}, SSpan{nameStart, nameEnd},
                                  SSpan{nameEnd, nameLf + 1}, SSpan{dataStart, endAt},
                                  SSpan{endAt + 3, end}});
        inputStart = searchFrom = end;
    }
}

namespace
{
// Last start at or before maxStart of word (npos if none).
std::size_t RFind(std::string_view v, std::string_view word, std::size_t maxStart)
{
    if (v.size() < word.size())
        return npos;
    return ScanStarts(v, word, 0, std::min(maxStart, v.size() - word.size()), false, true,
                      [&](std::size_t at)
                      { return std::memcmp(v.data() + at, word.data(), word.size()) == 0; });
}

// Last "=yend size={\d*}" with its space or line break (as DigitsAndSpace reads them) at or after
// low whose line is ended by a line break; npos if none.
std::size_t LastYEnd(std::string_view v, std::size_t low, std::size_t lastLf, std::size_t& digitsEnd,
                     std::size_t& afterSpace)
{
    constexpr std::string_view word = "=yend size=";
    std::size_t at = RFind(v, word, npos);
    while (at != npos && at >= low)
    {
        afterSpace = DigitsAndSpace(v, at + word.size(), digitsEnd);
        if (afterSpace != npos && lastLf != npos && lastLf >= afterSpace)
            return at;
        at = at == 0 ? npos : RFind(v, word, at - 1);
    }
    return npos;
}

// Last "size={\d*}" with its space or line break at or after low, whose space ends at or before
// limit; npos if none.
std::size_t LastSize(std::string_view v, std::size_t low, std::size_t limit, std::size_t& digitsEnd,
                     std::size_t& afterSpace)
{
    constexpr std::string_view word = "size=";
    if (limit < word.size() + 1)
        return npos;
    std::size_t at = RFind(v, word, limit - word.size() - 1);
    while (at != npos && at >= low)
    {
        afterSpace = DigitsAndSpace(v, at + word.size(), digitsEnd);
        if (afterSpace != npos && afterSpace <= limit)
            return at;
        at = at == 0 ? npos : RFind(v, word, at - 1);
    }
    return npos;
}
} // namespace

// The yEnc block pattern (CAfxRegExpNNTP::kYEncBlockPattern). Both greedy groups back off from the
// end: the match ends on the last complete "=yend size=" line, and the first group runs to the last
// "size=\d* " before it.
void CArticleScanner::FindYEncBlocks(std::string_view text, std::vector<YEncMatch>& matches)
{
    matches.clear();
    const std::string_view v = Visible(text);
    const std::size_t lastLf = v.rfind('\n');
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t yb = v.find("=ybegin", from);
        if (yb == npos)
            return;
        const std::size_t groupStart = yb + 7;
        std::size_t endDigits = 0, endSpace = 0, sizeDigits = 0, sizeSpace = 0;
        const std::size_t yend = LastYEnd(v, groupStart, lastLf, endDigits, endSpace);
        if (yend == npos)
            return;
        const std::size_t size = LastSize(v, groupStart, yend, sizeDigits, sizeSpace);
        if (size == npos)
            return;
        std::size_t breakStart = 0;
        const std::size_t lf = NextLineEnd(v, endSpace, breakStart);
        matches.push_back(YEncMatch{SSpan{groupStart, size}, SSpan{size + 5, sizeDigits},
                                    SSpan{sizeSpace, yend}, SSpan{yend + 11, endDigits},
                                    SSpan{endSpace, breakStart}, SSpan{breakStart, lf + 1}});
        from = lf + 1;
    }
}

namespace
{
constexpr std::string_view kBinHexBanner = "(this file must be converted with binhex 4.0)";
constexpr std::string_view kMacutilsBanner = "(this file must be converted; you knew that already.)";

// The banners in order of position; each word's next occurrence is kept, so that a search
// over many banners of one kind does not look for the other one again each time.
class CBannerSearch
{
public:
    explicit CBannerSearch(std::string_view v)
        : m_v(v), m_standard(CArticleScanner::FindNoCase(v, kBinHexBanner)),
          m_macutils(CArticleScanner::FindNoCase(v, kMacutilsBanner))
    {
    }
    // The earliest banner at or after from, and which one it is.
    std::size_t Next(std::size_t from, std::string_view& banner)
    {
        if (m_standard != npos && m_standard < from)
            m_standard = CArticleScanner::FindNoCase(m_v, kBinHexBanner, from);
        if (m_macutils != npos && m_macutils < from)
            m_macutils = CArticleScanner::FindNoCase(m_v, kMacutilsBanner, from);
        banner = m_macutils < m_standard ? kMacutilsBanner : kBinHexBanner;
        return std::min(m_standard, m_macutils);
    }

private:
    std::string_view m_v;
    std::size_t m_standard;
    std::size_t m_macutils;
};

// The break and the start of "---" on the line before a banner, when there is one.
bool RuleBefore(std::string_view v, std::size_t banner, std::size_t low, SSpan& ruleBreak)
{
    for (std::size_t length : {std::size_t{2}, std::size_t{1}})
    {
        if (banner < low + 3 + length || LineBreakAt(v, banner - length) != length)
            continue;
        if (v.compare(banner - length - 3, 3, "---") == 0)
        {
            ruleBreak = SSpan{banner - length, banner};
            return true;
        }
    }
    return false;
}
// Where the block of a banner starts: at its rule, or at the banner when that opens its line
// (npos otherwise).
std::size_t BlockStart(std::string_view v, std::size_t banner, std::size_t low, SSpan& ruleBreak)
{
    if (RuleBefore(v, banner, low, ruleBreak))
        return ruleBreak.begin - 3;
    ruleBreak = SSpan{banner, banner};
    return banner == low || (banner > low && v[banner - 1] == '\n') ? banner : npos;
}
} // namespace

bool CArticleScanner::HasBinHexStart(std::string_view text)
{
    const std::string_view v = Visible(text);
    std::string_view banner;
    SSpan ruleBreak;
    CBannerSearch search(v);
    for (std::size_t at = search.Next(0, banner); at != npos; at = search.Next(at + 1, banner))
        if (BlockStart(v, at, 0, ruleBreak) != npos)
            return true;
    return false;
}

void CArticleScanner::FindBinHexBlocks(std::string_view text, std::vector<SBinHexMatch>& matches)
{
    matches.clear();
    const std::string_view v = Visible(text);
    std::size_t low = 0; // no match starts before the end of the previous one
    std::string_view banner;
    CBannerSearch search(v);
    for (std::size_t at = search.Next(0, banner); at != npos; at = search.Next(at + 1, banner))
    {
        SBinHexMatch match;
        const std::size_t start = BlockStart(v, at, low, match.ruleBreak);
        if (start == npos)
            continue;
        // The block ends at the first colon that ends a line.
        const std::size_t dataStart = at + banner.size();
        std::size_t colon = v.find(':', dataStart);
        while (colon != npos && LineBreakAt(v, colon + 1) == 0)
            colon = v.find(':', colon + 1);
        if (colon == npos)
            return;
        const std::size_t end = colon + 1 + LineBreakAt(v, colon + 1);
        match.data = SSpan{dataStart, colon};
        match.endBreak = SSpan{colon + 1, end};
        match.whole = SSpan{start, end};
        matches.push_back(match);
        low = end;
        at = end - 1;
    }
}

bool CArticleScanner::HasUuStart(std::string_view text)
{
    const std::string_view v = Visible(text);
    // The LF before "begin" is part of the pattern, and the rarer byte to look for.
    for (std::size_t lf = FindNoCase(v, "\nbegin "); lf != npos; lf = FindNoCase(v, "\nbegin ", lf + 1))
    {
        const std::size_t b = lf + 1;
        if (b + 10 <= v.size() && IsDigit(v[b + 6]) && IsDigit(v[b + 7]) && IsDigit(v[b + 8]) &&
            v[b + 9] == ' ')
            return true;
    }
    return false;
}

bool CArticleScanner::SplitFields(std::string_view text, char separator, SSpan* fields, std::size_t count)
{
    const std::string_view v = Visible(text);
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        const void* hit = std::memchr(v.data() + from, separator, v.size() - from);
        if (hit == nullptr)
            return false;
        const std::size_t at = static_cast<const char*>(hit) - v.data();
        fields[i] = SSpan{from, at};
        from = at + 1;
    }
    fields[count - 1] = SSpan{from, v.size()};
    return true;
}

void CArticleScanner::SplitLines(std::string_view text, std::vector<SSpan>& lines, std::vector<SSpan>& breaks)
{
    lines.clear();
    breaks.clear();
    const std::string_view v = Visible(text);
    std::size_t from = 0;
    std::size_t breakStart = 0;
    for (std::size_t lf; (lf = NextLineEnd(v, from, breakStart)) != npos; from = lf + 1)
    {
        lines.push_back(SSpan{from, breakStart});
        breaks.push_back(SSpan{breakStart, lf + 1});
    }
}

bool CArticleScanner::SplitAtEmptyLine(std::string_view text, SSpan& header, SSpan& body)
{
    const std::string_view v = Visible(text);
    for (std::size_t lf = v.find('\n'); lf != npos; lf = v.find('\n', lf + 1))
    {
        const std::size_t second = LineBreakAt(v, lf + 1);
        if (second == 0)
            continue;
        header = SSpan{0, lf + 1};
        body = SSpan{lf + 1 + second, v.size()};
        return true;
    }
    return false;
}

bool CArticleScanner::FindLastDotLine(std::string_view text, SSpan& before)
{
    const std::string_view v = Visible(text);
    for (std::size_t lf = v.rfind('\n'); lf != npos && lf > 0; lf = v.rfind('\n', lf - 1))
    {
        if (v[lf - 1] == '.')
        {
            before = SSpan{0, lf - 1};
            return true;
        }
        if (lf >= 2 && v[lf - 1] == '\r' && v[lf - 2] == '.')
        {
            before = SSpan{0, lf - 2};
            return true;
        }
    }
    return false;
}
