#include "text/CAfxRegExp.h"

#include "text/CRegMatcher.h"
#include "text/CRegProgram.h"
#include "text/CRegProgramCache.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
// Input ends at its first NUL character.
std::string_view VisiblePart(std::string_view input)
{
    const std::size_t nul = input.find('\0');
    return nul == std::string_view::npos ? input : input.substr(0, nul);
}

// A record keeps the strings of earlier calls so that their buffers are reused; very large ones
// are let go when the list is emptied.
constexpr std::size_t MaxKeptCapacity = 1 << 20;
constexpr std::size_t MaxKeptLoweredCopy = 16 << 20;

bool IsNewline(char c)
{
    return c == '\r' || c == '\n';
}

// A to Z become a to z, every other byte stays; eight bytes at a time, since bodies run to megabytes.
void LowerAsciiLetters(const char* in, char* out, std::size_t size)
{
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t High = Ones * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        const std::uint64_t low7 = word & ~High;
        const std::uint64_t atLeastA = low7 + Ones * (0x80 - 'A');
        const std::uint64_t aboveZ = low7 + Ones * (0x80 - 'Z' - 1);
        const std::uint64_t upper = atLeastA & ~aboveZ & ~word & High;
        word |= upper >> 2;
        std::memcpy(out + i, &word, 8);
    }
    for (; i < size; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
}
} // namespace

CAfxRegExp::CAfxRegExp()
    : m_cache(std::make_unique<CRegProgramCache>()), m_matcher(std::make_unique<CRegMatcher>())
{
}

CAfxRegExp::~CAfxRegExp() = default;

bool CAfxRegExp::Prepare(std::string_view pattern, std::string_view input, bool bCaseSensitive,
                         std::size_t& length)
{
    const CRegProgram* program = m_cache->Get(pattern, bCaseSensitive);
    if (!program)
        return false;
    const std::string_view visible = VisiblePart(input);
    length = visible.size();
    const unsigned char* subject = reinterpret_cast<const unsigned char*>(visible.data());
    if (!bCaseSensitive)
    {
        m_lowered.resize(visible.size());
        LowerAsciiLetters(visible.data(), m_lowered.data(), visible.size());
        subject = reinterpret_cast<const unsigned char*>(m_lowered.data());
    }
    m_matcher->Bind(*program, subject, visible.size());
    return true;
}

std::vector<std::string>& CAfxRegExp::AppendMatch(std::size_t groupCount)
{
    if (m_matchCount == m_matches.size())
        m_matches.emplace_back();
    std::vector<std::string>& groups = m_matches[m_matchCount++].groups;
    groups.resize(groupCount);
    return groups;
}

// Captured texts come from the input itself, so they keep their case.
void CAfxRegExp::RecordMatch(std::string_view input)
{
    const std::vector<CRegMatcher::SSpan>& spans = m_matcher->Groups();
    std::vector<std::string>& groups = AppendMatch(spans.size());
    for (std::size_t g = 0; g < spans.size(); ++g)
    {
        if (spans[g].start == CRegMatcher::NoPosition)
            groups[g].clear();
        else
            groups[g].assign(input.data() + spans[g].start, spans[g].end - spans[g].start);
    }
}

bool CAfxRegExp::FindAll(std::string_view pattern, std::string_view input, bool bCaseSensitive)
{
    ClearMatches();
    try
    {
        std::size_t length = 0;
        if (!Prepare(pattern, input, bCaseSensitive, length))
            return false;
        std::size_t from = 0;
        while (from <= length && m_matcher->Search(from))
        {
            RecordMatch(input);
            // After an empty match the next search starts one character later, so a pattern that
            // can match nothing cannot keep finding the same spot.
            const std::size_t end = m_matcher->MatchEnd();
            from = end > m_matcher->MatchStart() ? end : end + 1;
        }
        ReleaseLargeCopy();
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory while compiling or matching counts as no match.
        ClearMatches();
    }
    return m_matchCount > 0;
}

int CAfxRegExp::Replace(std::string& text, std::string_view pattern, std::string_view replacement, bool bAll,
                        bool bCaseSensitive)
{
    try
    {
        return ReplaceMatches(text, pattern, replacement, bAll, bCaseSensitive);
    }
    catch (const std::bad_alloc&)
    {
        return ReplaceNotFound; // out of memory counts as no match; the text is still unchanged
    }
}

int CAfxRegExp::ReplaceMatches(std::string& text, std::string_view pattern, std::string_view replacement,
                               bool bAll, bool bCaseSensitive)
{
    std::size_t length = 0;
    if (!Prepare(pattern, text, bCaseSensitive, length))
        return ReplaceInvalid;
    std::string result;
    std::size_t copied = 0;
    std::size_t from = 0;
    bool found = false;
    while (from <= length && m_matcher->Search(from))
    {
        found = true;
        const std::size_t start = m_matcher->MatchStart();
        const std::size_t end = m_matcher->MatchEnd();
        result.append(text, copied, start - copied);
        result.append(replacement);
        copied = end;
        from = end;
        if (!bAll)
            break;
        if (end == start)
        {
            if (end >= length)
                break;
            result.push_back(text[end]);
            copied = from = end + 1;
        }
    }
    ReleaseLargeCopy();
    if (!found)
        return ReplaceNotFound;
    // Whatever follows an embedded NUL is kept as it was.
    result.append(text, copied, std::string::npos);
    text = std::move(result);
    return ReplaceDone;
}

void CAfxRegExp::Split(std::vector<std::string>& pieces, std::string_view text, std::string_view delimiter,
                       bool bAppendDelimiter)
{
    std::string input(text);
    if (bAppendDelimiter)
        input.append(delimiter);
    std::string pattern = "{.*?}";
    pattern.append(delimiter);
    if (!FindAll(pattern, input, true))
        return;
    for (std::size_t i = 0; i < m_matchCount; ++i)
        pieces.push_back(m_matches[i].groups[0]);
}

void CAfxRegExp::GetExtension(std::string_view fileName, std::string& extension)
{
    std::string rest(fileName);
    while (FindAll("\\.{.*}", rest, true))
    {
        rest = m_matches[0].groups[0];
        extension = rest;
    }
    ClearMatches();
}

void CAfxRegExp::TrimLeadingNewlines(std::string& text)
{
    std::size_t first = 0;
    while (first < text.size() && IsNewline(text[first]))
        ++first;
    if (first < text.size())
        text.erase(0, first);
}

void CAfxRegExp::TrimTrailingNewlines(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsNewline(text[end - 1]))
        --end;
    if (end > 0)
        text.resize(end);
}

// The lowered copy is kept for the next call, unless it came from an unusually large text.
void CAfxRegExp::ReleaseLargeCopy()
{
    if (m_lowered.capacity() > MaxKeptLoweredCopy)
        std::string().swap(m_lowered);
}

void CAfxRegExp::ClearMatches()
{
    for (std::size_t i = 0; i < m_matchCount; ++i)
        for (std::string& group : m_matches[i].groups)
            if (group.capacity() > MaxKeptCapacity)
                std::string().swap(group);
    m_matchCount = 0;
}

std::size_t CAfxRegExp::GetMatchCount() const
{
    return m_matchCount;
}

std::size_t CAfxRegExp::GetGroupCount(std::size_t match) const
{
    if (match >= m_matchCount)
        throw std::invalid_argument("");
    return m_matches[match].groups.size();
}

const std::string& CAfxRegExp::GetMatch(std::size_t match, std::size_t group) const
{
    if (match >= m_matchCount || group >= m_matches[match].groups.size())
        throw std::invalid_argument("");
    return m_matches[match].groups[group];
}
