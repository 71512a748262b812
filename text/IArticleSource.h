#pragma once
#include <string>
#include <vector>

// The stored articles of one newsgroup as the page renderer reads them. The
// database layer implements it over the article database (usually on the
// connection the header list holds), so that text/ needs nothing above it.
// Article numbers are decimal texts. Database errors are raised to the caller.
class IArticleSource
{
public:
    virtual ~IArticleSource() = default;
    // The stored Subject of the article; empty when there is no row.
    virtual std::string GetSubject(const std::string& articleNumber) = 0;
    // Every ArticleID whose Subject is one of the two (compared without regard to
    // case, each cut to 255 characters like a stored subject), oldest first.
    virtual std::vector<std::string> GetThread(const std::string& subject,
                                               const std::string& otherSubject) = 0;
    virtual bool IsMHT(const std::string& articleNumber) = 0;
    // The Attachment column: names each followed by "|".
    virtual std::string GetAttachment(const std::string& articleNumber) = 0;
    virtual bool IsMultiPart(const std::string& articleNumber) = 0;
};
