#include "db/CFilterCondition.h"

#include <algorithm>

namespace
{
// A to Z only, as the comparison has always folded.
std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

CFilterCondition::CFilterCondition(std::string text, bool any, EField field, bool phrase, bool matchCase)
    : m_text(Trimmed(text)), m_any(any), m_field(field), m_phrase(phrase), m_matchCase(matchCase)
{
    if (m_phrase)
        return;
    size_t at = 0;
    while ((at = m_text.find_first_not_of(" \t", at)) != std::string::npos)
    {
        const size_t end = std::min(m_text.find_first_of(" \t", at), m_text.size());
        const std::string word = m_text.substr(at, end - at);
        m_words.push_back(m_matchCase ? word : Lowered(word));
        at = end;
    }
}

bool CFilterCondition::Matches(const CArticleRow& row, std::string_view body) const
{
    if (m_text.empty())
        return true;
    std::string_view searched =
        m_field == Message ? body : (m_field == Subject ? row.subject : row.senderInfo);
    const std::string haystack = m_matchCase ? std::string(searched) : Lowered(searched);
    auto found = [&](const std::string& needle) { return haystack.find(needle) != std::string::npos; };
    if (m_phrase)
        return found(m_matchCase ? m_text : Lowered(m_text));
    return m_any ? std::any_of(m_words.begin(), m_words.end(), found)
                 : std::all_of(m_words.begin(), m_words.end(), found);
}
