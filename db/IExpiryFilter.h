#pragma once
#include <string>
#include <vector>

// The message filter as the expiry step fills it from the newsgroup's category;
// the download engine's filter implements it.
class IExpiryFilter
{
public:
    virtual ~IExpiryFilter() = default;
    virtual void SetFlags(bool includeSubject, bool includeBody, bool excludeSubject, bool excludeBody) = 0;
    // Replaces both word lists.
    virtual void SetWords(std::vector<std::string> includeWords, std::vector<std::string> excludeWords) = 0;
};
