#pragma once
#include "db/CCategoryFilter.h"
#include "db/IExpiryFilter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAfxDataAccessNNTP;

// A category's message filter: an include and an exclude word list, each in force
// when either of its two switches is on. The "subject" and "body" switches only put
// a list in force; a list in force is always searched in the body and the subject.
class CMessageFilter : public IExpiryFilter
{
public:
    CMessageFilter();
    explicit CMessageFilter(const CCategoryFilter& values);
    ~CMessageFilter() override;
    CMessageFilter(const CMessageFilter&) = delete;
    CMessageFilter& operator=(const CMessageFilter&) = delete;

    // The list text cut at every carriage return and line feed; a run of them is one
    // separator. Words keep their blanks.
    static std::vector<std::string> CutWords(std::string_view listText);

    // The decision on the values held: true accepts the article. Subject and body
    // count up to their first NUL.
    bool Decide(std::string_view subject, std::string_view body) const;

    // Reads the newsgroup's category values afresh from the catalogue and decides,
    // so that a change saved meanwhile applies at once. The catalogue connection is
    // opened on the first call and kept for the filter's life. A newsgroup without
    // a category row has no list in force and is accepted.
    bool IsAccepted(const std::string& host, const std::string& newsgroup, std::string_view subject,
                    std::string_view body);

    // IExpiryFilter: the expiry step fills the filter from the category.
    void SetFlags(bool includeSubject, bool includeBody, bool excludeSubject, bool excludeBody) override;
    void SetWords(std::vector<std::string> includeWords, std::vector<std::string> excludeWords) override;

    bool IsIncludeInForce() const { return m_includeSubject || m_includeBody; }
    bool IsExcludeInForce() const { return m_excludeSubject || m_excludeBody; }
    const std::vector<std::string>& IncludeWords() const { return m_includeWords; }
    const std::vector<std::string>& ExcludeWords() const { return m_excludeWords; }

    // Lower-cases ASCII and, where the text is UTF-8, every other letter with a
    // small form; bytes that are no UTF-8 stay as they are.
    static std::string ToLower(std::string_view text);

private:
    // True when a word of the list occurs in the body, then in the subject (both lowered).
    static bool AnyWordFound(const std::vector<std::string>& words, const std::string& body,
                             const std::string& subject);

    void SetValues(const CCategoryFilter& values);

    std::unique_ptr<CAfxDataAccessNNTP> m_catalogue;
    bool m_includeSubject = false;
    bool m_includeBody = false;
    bool m_excludeSubject = false;
    bool m_excludeBody = false;
    std::vector<std::string> m_includeWords;
    std::vector<std::string> m_excludeWords;
};
