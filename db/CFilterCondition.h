#pragma once
#include "db/CArticleRow.h"

#include <string>
#include <string_view>
#include <vector>

// What the search dialog asks for, and the test of one article against it.
class CFilterCondition
{
public:
    // The dialog's choices as the user left them.
    struct CChoices
    {
        std::string text;
        bool andWords = true;
        bool orWords = false;
        bool phrase = false;
        bool matchCase = false;
        bool subject = true;
        bool sender = false;
        bool message = false;
    };

    // The one field a command line names.
    enum EField
    {
        Subject,
        Sender,
        Message,
    };

    CFilterCondition() = default;
    explicit CFilterCondition(const CChoices& choices);
    CFilterCondition(std::string text, bool any, EField field, bool phrase = false, bool matchCase = false);

    // The body is read only when the message itself is searched.
    bool NeedsBody() const { return m_choices.message; }
    const std::string& Text() const { return m_choices.text; }
    const std::vector<std::string>& Words() const { return m_words; }

    // The row as the "all" query gives it, and the article's body (empty unless
    // NeedsBody).
    bool Matches(const CArticleRow& row, std::string_view body) const;

    // A to Z become a to z; nothing else changes.
    static std::string Lower(std::string_view text);

private:
    bool Contains(std::string_view haystack, const std::string& needle) const;

    CChoices m_choices;
    std::vector<std::string> m_words;
};
