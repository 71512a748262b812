/*
 * Builds and runs the header list's queries over the Article table: one of four displays chosen by
 * SetDisplay, in one of six orders set by Sort. Each order is tied to an index when the file has
 * all five list indexes. Page reads a window of rows; past the first AnchorStep rows it starts
 * from anchors, which hold the key and number of every AnchorStep-th row, so a deep page seeks an
 * index instead of skipping rows by OFFSET. PositionOf uses the same anchors. Read-state changes
 * wait in m_unwritten and are shown on each row read until a short write transaction succeeds.
 */
#include "db/CArticleTable.h"

#include "core/CCustomException.h"
#include "db/CNewsSchema.h"
#include "db/CStatement.h"
#include "db/SqliteError.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace
{
// Each column as the list shows and sorts it. The expressions match the indexes
// of the schema, so each of the six orders walks an index.
struct SColumn
{
    const char* name;
    const char* expression;
    const char* index;
};
// Indexed by column number. ArticleID has no named index, so its order uses the table's own
// numbering and never gets INDEXED BY.
const SColumn Columns[CArticleTable::ColumnCount] = {
    {"ReadTag", "ifnull(A.ReadTag, '')", "Article_ListReadTag"},
    {"ArticleID", "A.ArticleID", ""},
    {"ArticleDate", "ifnull(A.ArticleDate, '')", "Article_ListDate"},
    {"Subject", "(CASE WHEN A.Re THEN '  Re: ' ELSE '' END || ifnull(A.Subject, '')) COLLATE NOCASE",
     "Article_ListSubject"},
    {"SenderInfo", "ifnull(A.Sender, '') || ' <' || ifnull(A.SenderEMail, '') || '>'", "Article_ListSender"},
    {"ThreadCount", "A.ThreadCount", "Article_ListThreadCount"},
};
// The number of non-empty index names in Columns; only when all of them exist is INDEXED BY used.
constexpr int ListIndexCount = 5;

// Indexed by the display. The first adds no WHERE, and the last lists the rows flagged by a
// search.
const char* const DisplayWhere[] = {
    "",
    "A.ReadTag = '1'",
    "A.ReadTag is NULL or A.ReadTag <> '1'",
    "A.Filter = 1",
};

// ORed into a read or unread display so that rows whose state changed stay listed, instead of
// vanishing and moving every later row.
const char* const KeptRows = "A.ArticleID IN (SELECT ArticleID FROM temp.KeptRows)";

// The window's writes wait this long for another writer, then keep their change.
constexpr int WindowWriteWaitMs = 100;

std::string SelectPart()
{
    std::string select = "SELECT ";
    for (int column = 0; column < CArticleTable::ColumnCount; ++column)
    {
        if (column > 0)
            select += ", ";
        // Each expression is given its column's name, so orders and the anchor walk can refer to
        // it by that name.
        select += std::string(Columns[column].expression) + " As " + Columns[column].name;
    }
    return select + " FROM Article AS A";
}

// SQLite's NOCASE folds ASCII letters only.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i)
    {
        // Only A to Z are folded; other bytes compare as unsigned. So "abc" against "ABD" gives
        // -1, and a shorter string that is a prefix of the other sorts first.
        const int x = (a[i] >= 'A' && a[i] <= 'Z') ? a[i] + 32 : static_cast<unsigned char>(a[i]);
        const int y = (b[i] >= 'A' && b[i] <= 'Z') ? b[i] + 32 : static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareKeys(const CSqlValue& a, const CSqlValue& b, bool noCase)
{
    // Two integers compare by value; anything else compares as text, folded only for Subject.
    if (a.Kind() == CSqlValue::EKind::Integer && b.Kind() == CSqlValue::EKind::Integer)
        return a.Integer() == b.Integer() ? 0 : (a.Integer() < b.Integer() ? -1 : 1);
    if (noCase)
        return CompareNoCase(a.Text(), b.Text());
    const int c = a.Text().compare(b.Text());
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}
} // namespace

CArticleTable::CArticleTable(const std::string& databasePath) : m_database(std::make_shared<CADODatabase>())
{
    m_database->Open(databasePath);
    // An older file gets the list's indexes once, unless a writer holds it now.
    sqlite3_busy_timeout(m_database->Handle(), 0);
    CNewsSchema::EnsureArticleListIndexes(m_database->Handle());
    sqlite3_busy_timeout(m_database->Handle(), CADODatabase::BusyTimeoutMs);
    CStatement indexes(
        *m_database, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'Article_List%'",
        {});
    // If any list index is missing, m_indexed stays false and no statement names one, since
    // INDEXED BY an absent index is an error in SQLite.
    m_indexed = indexes.Next() && indexes.Integer(0) == ListIndexCount;
    SetDisplay(DisplayAll);
}

std::string CArticleTable::QueryText(EDisplay display)
{
    std::string text = SelectPart();
    if (*DisplayWhere[display])
        text += std::string(" WHERE ") + DisplayWhere[display];
    // Newest first is each display's starting order, which SetDisplay restores.
    return text + " ORDER BY A.ArticleID DESC";
}

const char* CArticleTable::ColumnName(int column)
{
    return Columns[column].name;
}

void CArticleTable::SetDisplay(EDisplay display)
{
    m_display = display;
    m_parts = CQueryParts(QueryText(display));
    m_sortColumn = ColArticleID;
    m_descending = true;
    // Rows kept for the previous display are dropped along with it.
    if (m_keeping)
        m_database->Execute("DELETE FROM temp.KeptRows");
    m_keeping = false;
    Invalidate();
}

void CArticleTable::Sort(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_descending = descending;
    const std::string direction = descending ? " DESC" : "";
    std::string order = std::string("[") + Columns[column].name + "]" + direction;
    // Ties are broken by article number in the same direction. This gives the total order that
    // anchors and the two-part anchor query rely on.
    if (column != ColArticleID)
        order += ", [ArticleID]" + direction;
    m_parts.SetOrder(order);
    Invalidate();
}

std::string CArticleTable::SortKey() const
{
    return Columns[m_sortColumn].expression;
}

std::string CArticleTable::WhereNow() const
{
    return m_parts.Where();
}

// The select part walking the sort's index: with few distinct keys (read state)
// the planner would rather walk the numbers and sort a million rows.
std::string CArticleTable::SeekSelect() const
{
    const char* index = Columns[m_sortColumn].index;
    if (!m_indexed || !*index)
        return m_parts.Select();
    return m_parts.Select() + " INDEXED BY " + index;
}

int64_t CArticleTable::Count()
{
    std::string statement = "SELECT count(*) FROM Article AS A";
    // Counts under the same WHERE as the list, kept rows included.
    if (!WhereNow().empty())
        statement += " WHERE " + WhereNow();
    CStatement count(*m_database, statement, {});
    return count.Next() ? count.Integer(0) : 0;
}

std::vector<CArticleRow> CArticleTable::Rows(const std::string& statement, const CSqlParams& params)
{
    std::vector<CArticleRow> rows;
    CStatement reader(*m_database, statement, params);
    while (reader.Next())
    {
        rows.push_back(reader.Row());
        // Pending read states replace the stored ones, so a row already shows a change that has
        // not been written.
        Overlay(rows.back());
    }
    return rows;
}

void CArticleTable::Overlay(CArticleRow& row) const
{
    auto found = m_unwritten.find(row.articleId);
    if (found != m_unwritten.end())
        row.readTag = found->second ? "1" : "0";
}

// The rows from an anchor on: those whose key equals the anchor's from its article
// on, then those whose key comes after; each part seeks its index.
std::string CArticleTable::FromAnchorStatement(bool withKey) const
{
    const char* idBound = m_descending ? "A.ArticleID <= ?" : "A.ArticleID >= ?";
    const std::string order = " ORDER BY " + m_parts.Order();
    // When sorting by number, a single range from the anchor's number is enough; its parameters
    // are the anchor number, rows and offset.
    if (!withKey)
        return m_parts.Select() + " WHERE " + m_parts.WhereWith(idBound) + order + " LIMIT ? OFFSET ?";
    const std::string key = SortKey();
    const std::string same = m_parts.WhereWith(key + " = ? AND " + idBound);
    const std::string after = m_parts.WhereWith(key + (m_descending ? " < ?" : " > ?"));
    // Within one key the order is the article number's; said so, the planner
    // walks the index backwards instead of sorting every row of a common key.
    const std::string byNumber = m_descending ? " ORDER BY A.ArticleID DESC" : " ORDER BY A.ArticleID";
    // Each part is limited to offset plus rows, enough for the outer LIMIT and OFFSET. The
    // placeholders take, in order: key, number, inner limit, key, inner limit, rows, offset, which
    // is the order FromAnchorParams gives.
    return "SELECT * FROM (" + SeekSelect() + " WHERE " + same + byNumber +
           " LIMIT ?) UNION ALL SELECT * FROM (" + SeekSelect() + " WHERE " + after + order +
           " LIMIT ?) LIMIT ? OFFSET ?";
}

CSqlParams CArticleTable::FromAnchorParams(const SAnchor& anchor, int64_t offset, int rows) const
{
    if (m_sortColumn == ColArticleID)
        return {anchor.articleId, static_cast<int64_t>(rows), offset};
    // Example: position 2*AnchorStep+30 with 50 rows uses anchor 2, offset 30 and inner 80. At
    // most 160 rows are joined, then 30 are skipped and 50 are returned.
    const int64_t inner = offset + rows;
    return {anchor.key, anchor.articleId, inner, anchor.key, inner, static_cast<int64_t>(rows), offset};
}

void CArticleTable::BuildAnchors()
{
    m_anchors.clear();
    std::string statement = "SELECT ";
    if (m_sortColumn != ColArticleID)
        statement += SortKey() + " As " + Columns[m_sortColumn].name + ", ";
    statement += "A.ArticleID As ArticleID FROM Article AS A";
    if (m_indexed && *Columns[m_sortColumn].index)
        statement += std::string(" INDEXED BY ") + Columns[m_sortColumn].index;
    if (!WhereNow().empty())
        statement += " WHERE " + WhereNow();
    statement += " ORDER BY " + m_parts.Order();
    CStatement walk(*m_database, statement, {});
    // When sorting by number, only ArticleID is selected, so column 0 is both the key and the
    // number.
    const int idColumn = m_sortColumn == ColArticleID ? 0 : 1;
    int64_t position = 0;
    while (walk.Next())
    {
        // Positions 0, AnchorStep, 2*AnchorStep and so on become anchors, each holding its sort
        // key and article number.
        if (position % AnchorStep == 0)
            m_anchors.push_back({walk.Value(0), walk.Integer(idColumn)});
        ++position;
    }
}

std::vector<CArticleRow> CArticleTable::Page(int64_t position, int rows)
{
    if (position < 0 || rows <= 0)
        return {};
    // The first segment is read with a plain OFFSET from the top, without building anchors.
    if (position < AnchorStep)
    {
        std::string statement = SeekSelect();
        if (!WhereNow().empty())
            statement += " WHERE " + WhereNow();
        statement += " ORDER BY " + m_parts.Order() + " LIMIT ? OFFSET ?";
        return Rows(statement, {static_cast<int64_t>(rows), position});
    }
    // Anchors are built on the first page past the first segment, by one walk over the whole
    // order.
    if (m_anchors.empty())
        BuildAnchors();
    const size_t anchor = static_cast<size_t>(position / AnchorStep);
    // No row lies past the last anchor's segment start that the walk found, so an empty page is
    // returned.
    if (anchor >= m_anchors.size())
        return {};
    const int64_t offset = position - static_cast<int64_t>(anchor) * AnchorStep;
    return Rows(FromAnchorStatement(m_sortColumn != ColArticleID),
                FromAnchorParams(m_anchors[anchor], offset, rows));
}

bool CArticleTable::Row(int64_t articleId, CArticleRow& row)
{
    // Selects by number alone, so the row is found even when the display's WHERE would hide it.
    std::vector<CArticleRow> rows = Rows(m_parts.Select() + " WHERE A.ArticleID = ?", {articleId});
    if (rows.empty())
        return false;
    row = std::move(rows.front());
    return true;
}

int64_t CArticleTable::NewestArticle()
{
    CStatement reader(*m_database, "SELECT max(ArticleID) FROM Article", {});
    return reader.Next() ? reader.Integer(0) : 0;
}

std::vector<int64_t> CArticleTable::ListedBetween(int64_t first, int64_t last, int limit)
{
    CStatement reader(*m_database,
                      m_parts.Select() + " WHERE " + m_parts.WhereWith("A.ArticleID BETWEEN ? AND ?") +
                          " ORDER BY " + m_parts.Order() + " LIMIT ?",
                      {first, last, static_cast<int64_t>(limit)});
    std::vector<int64_t> ids;
    while (reader.Next())
        ids.push_back(reader.Integer(1));
    return ids;
}

bool CArticleTable::KeyOf(int64_t articleId, CSqlValue& key)
{
    // This is the same sort expression the anchors store, so the key compares directly with
    // theirs.
    CStatement reader(*m_database, "SELECT " + SortKey() + " FROM Article AS A WHERE A.ArticleID = ?",
                      {articleId});
    if (!reader.Next())
        return false;
    key = reader.Value(0);
    return true;
}

// The last anchor at or before the article in the current order.
size_t CArticleTable::AnchorBefore(const CSqlValue& key, int64_t articleId) const
{
    const bool noCase = m_sortColumn == ColSubject;
    auto before = [&](const SAnchor& anchor)
    {
        int c = CompareKeys(anchor.key, key, noCase);
        if (c == 0)
            c = anchor.articleId == articleId ? 0 : (anchor.articleId < articleId ? -1 : 1);
        // Anchors up to and including the article come first in the current order, which is the
        // prefix partition_point needs. In descending order that means anchors whose key is not
        // below the article's.
        return m_descending ? c >= 0 : c <= 0;
    };
    const auto end = std::partition_point(m_anchors.begin(), m_anchors.end(), before);
    // An article before every anchor maps to anchor 0.
    return end == m_anchors.begin() ? 0 : static_cast<size_t>(end - m_anchors.begin()) - 1;
}

int64_t CArticleTable::PositionOf(int64_t articleId)
{
    CSqlValue key;
    if (!KeyOf(articleId, key))
        return -1;
    if (m_anchors.empty())
        BuildAnchors();
    if (m_anchors.empty())
        return -1;
    // A segment either side as well, in case the key's collation and ours disagree.
    const size_t guess = AnchorBefore(key, articleId);
    // Example: a guess of 4 reads from anchor 3, covering positions 3*AnchorStep through
    // 6*AnchorStep-1, which is the guessed segment plus one on each side.
    const size_t from = guess > 0 ? guess - 1 : 0;
    const std::vector<CArticleRow> rows = Rows(FromAnchorStatement(m_sortColumn != ColArticleID),
                                               FromAnchorParams(m_anchors[from], 0, 3 * AnchorStep));
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].articleId == articleId)
            return static_cast<int64_t>(from) * AnchorStep + static_cast<int64_t>(i);
    // Also -1 when the article is outside the display or lies beyond the three segments read.
    return -1;
}

bool CArticleTable::SetReadState(const std::vector<int64_t>& articleIds, bool read)
{
    const bool filtered = m_display == DisplayRead || m_display == DisplayUnread;
    // The first change in a read or unread display starts keeping rows; the WHERE is widened only
    // once per display.
    if (filtered && !m_keeping)
    {
        m_database->Execute("CREATE TEMP TABLE IF NOT EXISTS KeptRows (ArticleID INTEGER PRIMARY KEY)");
        m_parts.SetWhere("(" + m_parts.Where() + ") OR " + KeptRows);
        m_keeping = true;
    }
    for (int64_t articleId : articleIds)
    {
        m_unwritten[articleId] = read;
        if (filtered)
            m_database->Execute("INSERT OR IGNORE INTO temp.KeptRows (ArticleID) VALUES (?)", {articleId});
    }
    // Only a read-state order is changed by the new states; other orders keep their pages.
    if (m_sortColumn == ColReadTag)
        Invalidate();
    // False leaves the states pending in m_unwritten for a later Flush.
    return WriteReadState();
}

bool CArticleTable::Flush()
{
    return WriteReadState();
}

bool CArticleTable::WriteReadState()
{
    if (m_unwritten.empty())
        return true;
    sqlite3* db = m_database->Handle();
    sqlite3_busy_timeout(db, WindowWriteWaitMs);
    // IMMEDIATE takes the write lock at once, so the only wait is the short one set just above.
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, CADODatabase::BusyTimeoutMs);
    // The low byte of an extended result code is the primary code. A busy database returns false
    // and keeps the states.
    if ((rc & 0xff) == SQLITE_BUSY)
        return false;
    if (rc != SQLITE_OK)
        RaiseDatabaseError(db, rc);
    try
    {
        for (const auto& [articleId, read] : m_unwritten)
            m_database->Execute("UPDATE Article SET ReadTag = ? WHERE ArticleID = ?",
                                {read ? "1" : "0", articleId});
        m_database->Execute("COMMIT");
    }
    catch (...)
    {
        // A failed update or commit rolls back and rethrows, leaving m_unwritten for another try.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Cleared only after COMMIT succeeds.
    m_unwritten.clear();
    return true;
}

void CArticleTable::ClearSearchFlags()
{
    // Only rows already flagged are written.
    m_database->Execute("update Article set Filter = 0 where Filter <> 0");
}

void CArticleTable::SetSearchFlag(int64_t articleId)
{
    m_database->Execute("update Article set Filter = 1 where ArticleID = ?", {articleId});
}

void CArticleTable::ForEachRow(const std::function<bool(const CArticleRow&)>& visit)
{
    // Always the full list, newest first, whatever the display or sort. Rows here carry no pending
    // read states, and a false from visit ends the walk.
    CStatement reader(*m_database, QueryText(DisplayAll), {});
    while (reader.Next())
        if (!visit(reader.Row()))
            return;
}

bool CArticleTable::ReadReplySource(int64_t articleId, std::string& distribution, std::string& subject)
{
    CStatement reader(*m_database, "select Distribution, Subject from Article where ArticleID = ?",
                      {articleId});
    // False when no row has this number, leaving both outputs untouched.
    if (!reader.Next())
        return false;
    distribution = reader.Text(0);
    subject = reader.Text(1);
    return true;
}
