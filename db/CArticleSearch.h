#pragma once
#include "db/CFilterCondition.h"

#include <atomic>
#include <functional>
#include <string>

class CArticleTable;

// The header list's search: clears every flag, then tests each row of the "all"
// query in its order with the condition and flags the matches, so that the
// search-result display lists them. A body search reads each stored article.
class CArticleSearch
{
public:
    // Told the row index and the found count after each row.
    using Progress = std::function<void(int64_t row, int found)>;

    CArticleSearch(CArticleTable& table, std::string host, std::string newsgroup);
    // The number of articles flagged; stops early when stop becomes true.
    int Run(const CFilterCondition& condition, const std::atomic<bool>& stop, const Progress& progress = {});

private:
    CArticleTable& m_table;
    std::string m_host;
    std::string m_newsgroup;
};
