/*
 * Reads single columns of an article's row, and the numbers of a thread, for the page renderer,
 * all through QueryOn on the lent connection. Article numbers arrive as strings and are bound
 * through Number. ReadText and ReadFlag turn a missing row into an empty string or false.
 */
#include "db/CArticleSourceNNTP.h"

#include "db/TextRules.h"

namespace
{
// Article numbers are bound as integers, as the store binds them.
CSqlValue Number(const std::string& articleNumber)
{
    try
    {
        // std::stoll parses a leading integer, so "123" binds as 123 and "12x" as 12. Text with no
        // number, or a number out of range, throws and is bound as the text itself.
        return CSqlValue(static_cast<int64_t>(std::stoll(articleNumber)));
    }
    catch (const std::exception&)
    {
        return CSqlValue(articleNumber);
    }
}
} // namespace

CArticleSourceNNTP::CArticleSourceNNTP(std::string host, std::string newsgroup, int mode, CADODatabase* lent)
    : CAfxDataAccessNNTP(std::move(host), std::move(newsgroup), mode), m_lent(lent)
{
}

std::string CArticleSourceNNTP::ReadText(const std::string& statement, const std::string& column,
                                         const std::string& articleNumber)
{
    CRows rows = QueryOn(m_lent, statement, {Number(articleNumber)});
    // IsEOF right after the query means no row matched.
    return rows->IsEOF() ? std::string() : rows->GetString(column);
}

bool CArticleSourceNNTP::ReadFlag(const std::string& statement, const std::string& column,
                                  const std::string& articleNumber)
{
    CRows rows = QueryOn(m_lent, statement, {Number(articleNumber)});
    // A missing row and a false column both give false.
    return !rows->IsEOF() && rows->GetBoolean(column);
}

std::string CArticleSourceNNTP::GetSubject(const std::string& articleNumber)
{
    return ReadText("select Subject, ArticleID from Article where ArticleID = ?", "Subject", articleNumber);
}

std::vector<std::string> CArticleSourceNNTP::GetThread(const std::string& subject,
                                                       const std::string& otherSubject)
{
    // Both subjects pass through CutText with 255 before binding. Rows come in ArticleDate order,
    // so the list starts with the earliest date.
    CRows rows = QueryOn(
        m_lent,
        "select ArticleID, ArticleDate from Article where Subject = ? Or Subject = ? order by ArticleDate",
        {CutText(subject, 255), CutText(otherSubject, 255)});
    std::vector<std::string> numbers;
    for (; !rows->IsEOF(); rows->MoveNext())
        numbers.push_back(rows->GetString("ArticleID"));
    return numbers;
}

bool CArticleSourceNNTP::IsMHT(const std::string& articleNumber)
{
    return ReadFlag("select MHT from Article where ArticleID = ?", "MHT", articleNumber);
}

std::string CArticleSourceNNTP::GetAttachment(const std::string& articleNumber)
{
    return ReadText("select Attachment from Article where ArticleID = ?", "Attachment", articleNumber);
}

bool CArticleSourceNNTP::IsMultiPart(const std::string& articleNumber)
{
    return ReadFlag("select MultiPart from Article where ArticleID = ?", "MultiPart", articleNumber);
}
