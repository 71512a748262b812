/*
 * Answers the page renderer's article questions with one parameterized select per call on the
 * shared connection, each through its own recordset. An unknown article number gives an empty
 * string, an empty list or false, not an error.
 */
#include "download/CStoredArticleSource.h"

#include "db/CADODatabase.h"
#include "db/CADORecordset.h"
#include "db/TextRules.h"

namespace
{
CSqlValue Number(const std::string& articleNumber)
{
    // std::stoll throws on text that does not start with a number or is out of range, so such an
    // article number raises instead of reaching the query.
    return CSqlValue(static_cast<int64_t>(std::stoll(articleNumber)));
}
} // namespace

std::string CStoredArticleSource::GetSubject(const std::string& articleNumber)
{
    CADORecordset rows(m_connection);
    rows.Open("select Subject, ArticleID from Article where ArticleID = ?", {Number(articleNumber)});
    return rows.IsEOF() ? std::string() : rows.GetString("Subject");
}

std::vector<std::string> CStoredArticleSource::GetThread(const std::string& subject,
                                                         const std::string& otherSubject)
{
    CADORecordset rows(m_connection);
    // Matches either subject without regard to case, oldest article first; ArticleDate is selected
    // only for the ordering.
    rows.Open("select ArticleID, ArticleDate from Article where Subject = ? collate nocase Or Subject = ? "
              "collate nocase order by ArticleDate",
              {CutText(subject, 255), CutText(otherSubject, 255)});
    std::vector<std::string> numbers;
    for (; !rows.IsEOF(); rows.MoveNext())
        numbers.push_back(rows.GetString("ArticleID"));
    return numbers;
}

bool CStoredArticleSource::IsMHT(const std::string& articleNumber)
{
    CADORecordset rows(m_connection);
    rows.Open("select MHT from Article where ArticleID = ?", {Number(articleNumber)});
    // GetBoolean is only read when a row came back.
    return !rows.IsEOF() && rows.GetBoolean("MHT");
}

std::string CStoredArticleSource::GetAttachment(const std::string& articleNumber)
{
    CADORecordset rows(m_connection);
    rows.Open("select Attachment from Article where ArticleID = ?", {Number(articleNumber)});
    return rows.IsEOF() ? std::string() : rows.GetString("Attachment");
}

bool CStoredArticleSource::IsMultiPart(const std::string& articleNumber)
{
    CADORecordset rows(m_connection);
    rows.Open("select MultiPart from Article where ArticleID = ?", {Number(articleNumber)});
    return !rows.IsEOF() && rows.GetBoolean("MultiPart");
}
