#include "db/CArticleSearch.h"

#include "db/CArticleTable.h"
#include "db/CDbTransaction.h"
#include "text/CAfxRegExpNNTP.h"
#include "text/CArticleRenderer.h"

#include <vector>

CArticleSearch::CArticleSearch(CArticleTable& table, std::string host, std::string newsgroup)
    : m_table(table), m_host(std::move(host)), m_newsgroup(std::move(newsgroup))
{
}

int CArticleSearch::Run(const CFilterCondition& condition, const std::atomic<bool>& stop,
                        const Progress& progress)
{
    m_table.ClearSearchFlags();
    std::vector<int64_t> found;
    int64_t index = 0;
    CAfxRegExpNNTP parser;
    m_table.ForEachRow(
        [&](const CArticleRow& row)
        {
            if (stop.load())
                return false;
            // Only a body search needs the stored article; subjects and senders are
            // tested on every listed row, fetched or not.
            std::string body;
            bool testable = true;
            if (condition.NeedsBody())
            {
                const std::string text =
                    CArticleRenderer::ReadStoredArticle(m_host, m_newsgroup, std::to_string(row.articleId));
                std::string header;
                parser.SplitHeaderBody(text, header, body);
                testable = !text.empty();
            }
            if (testable && condition.Matches(row, body))
                found.push_back(row.articleId);
            if (progress)
                progress(index, static_cast<int>(found.size()));
            ++index;
            return true;
        });
    // The flags are written after the walk: the walk's statement reads the same table.
    CDbTransaction transaction(*m_table.Connection());
    for (int64_t articleId : found)
        m_table.SetSearchFlag(articleId);
    transaction.Commit();
    return static_cast<int>(found.size());
}
