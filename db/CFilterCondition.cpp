/*
 * Builds a search condition from the dialog's choices or from a command line, and tests articles
 * against it. The constructor trims blanks and, unless a phrase is wanted, splits the text on
 * spaces and tabs into words, lowered when case is ignored. Matches picks one field, checking
 * message first, then subject, then sender. It lowers that field when case is ignored, then looks
 * for the phrase, any word or all words as plain substrings.
 */
#include "db/CFilterCondition.h"

#include <algorithm>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs count as blanks; CR and LF stay in the text.
std::string Trim(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}
} // namespace

CFilterCondition::CFilterCondition(const CChoices& choices) : m_choices(choices)
{
    m_choices.text = Trim(choices.text);
    if (m_choices.phrase)
        return;
    const std::string& text = m_choices.text;
    // For example, "  foo\tBar " trims to "foo\tBar" and yields the words foo and bar when case is
    // ignored.
    for (size_t i = 0; i < text.size();)
    {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        if (end > i)
        {
            std::string word = text.substr(i, end - i);
            m_words.push_back(m_choices.matchCase ? word : Lower(word));
        }
        i = end;
    }
}

namespace
{
CFilterCondition::CChoices ChoicesFor(std::string text, bool any, CFilterCondition::EField field, bool phrase,
                                      bool matchCase)
{
    CFilterCondition::CChoices choices;
    choices.text = std::move(text);
    choices.andWords = !any;
    choices.orWords = any;
    choices.phrase = phrase;
    choices.matchCase = matchCase;
    choices.subject = field == CFilterCondition::Subject;
    choices.sender = field == CFilterCondition::Sender;
    choices.message = field == CFilterCondition::Message;
    return choices;
}
} // namespace

// any selects OR over the words, otherwise AND; exactly one field flag is set, taken from field.
CFilterCondition::CFilterCondition(std::string text, bool any, EField field, bool phrase, bool matchCase)
    : CFilterCondition(ChoicesFor(std::move(text), any, field, phrase, matchCase))
{
}

std::string CFilterCondition::Lower(std::string_view text)
{
    std::string lowered(text);
    // Only ASCII letters change, so matching ignores case for A to Z alone.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return lowered;
}

bool CFilterCondition::Contains(std::string_view haystack, const std::string& needle) const
{
    return haystack.find(needle) != std::string_view::npos;
}

bool CFilterCondition::Matches(const CArticleRow& row, std::string_view body) const
{
    // Empty text, including text that was all blanks before trimming, matches every row.
    if (m_choices.text.empty())
        return true;
    std::string_view searched;
    if (m_choices.message)
        searched = body;
    else if (m_choices.subject)
        searched = row.subject;
    else if (m_choices.sender)
        searched = row.senderInfo;
    else
        return false;
    std::string lowered;
    if (!m_choices.matchCase)
    {
        lowered = Lower(searched);
        // lowered owns the lowered copy, which keeps the view valid until the function returns.
        searched = lowered;
    }
    if (m_choices.phrase)
        return Contains(searched, m_choices.matchCase ? m_choices.text : Lower(m_choices.text));
    auto found = [&](const std::string& word) { return Contains(searched, word); };
    if (m_choices.orWords)
        return std::any_of(m_words.begin(), m_words.end(), found);
    // AND is used whenever orWords is off, whatever andWords says.
    return std::all_of(m_words.begin(), m_words.end(), found);
}
