#pragma once
#include "db/CArticleRow.h"

#include <string>
#include <string_view>
#include <vector>

// What the search looks for and where: the words of the search text (every one, or
// any one), or the whole text as one phrase, in the subject, the sender or the body.
class CFilterCondition
{
public:
    enum EField
    {
        Subject,
        Sender,
        Message,
    };

    // The text is trimmed at both ends; without the phrase flag it is cut into words
    // at runs of blanks, each word lowered unless matchCase is set.
    CFilterCondition(std::string text, bool any, EField field, bool phrase = false, bool matchCase = false);

    EField Field() const { return m_field; }
    bool NeedsBody() const { return m_field == Message; }
    const std::vector<std::string>& Words() const { return m_words; }
    // Whether the row (and, for a body search, its body) matches. An empty search text
    // matches every article. Words are found anywhere, also inside longer words.
    bool Matches(const CArticleRow& row, std::string_view body) const;

private:
    std::string m_text;
    bool m_any;
    EField m_field;
    bool m_phrase;
    bool m_matchCase;
    std::vector<std::string> m_words;
};
