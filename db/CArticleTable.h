#pragma once
#include "db/CADODatabase.h"
#include "db/CArticleRow.h"
#include "db/CQueryParts.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Owner of the Article table's statements for the header list and the search:
// the four queries, their sort, the row count, a page of rows at any position,
// one row by number, the read state, the search flags and the reply's source.
// Reads through a connection of its own (WAL: it never blocks the writer, and the
// writer never waits for it). Used on one thread.
class CArticleTable
{
public:
    enum EDisplay
    {
        DisplayAll,
        DisplayRead,
        DisplayUnread,
        DisplaySearchResult,
    };
    // The list's columns in their order.
    enum EColumn
    {
        ColReadTag,
        ColArticleID,
        ColArticleDate,
        ColSubject,
        ColSenderInfo,
        ColThreadCount,
        ColumnCount,
    };
    // Rows between two remembered sort positions: a page far down the list walks
    // at most this many index entries.
    static constexpr int64_t AnchorStep = 512;

    // Opens the article database file (which must exist) and adds the list's
    // indexes to an older file when it can.
    explicit CArticleTable(const std::string& databasePath);

    // The open connection, lent to the article fetch and the page renderer.
    const std::shared_ptr<CADODatabase>& Connection() const { return m_database; }

    static std::string QueryText(EDisplay display);
    static const char* ColumnName(int column);

    // Takes one of the four queries (its own order; rows kept by SetReadState are let go).
    void SetDisplay(EDisplay display);
    EDisplay Display() const { return m_display; }
    // Replaces the order part: the column, then the article number, both ways alike.
    void Sort(int column, bool descending);
    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_descending; }
    // The statement as it runs now (select, where and order parts rebuilt).
    std::string Statement() const { return m_parts.Build(); }

    int64_t Count();
    // Up to `rows` rows from `position` (0 = first) in the current order.
    std::vector<CArticleRow> Page(int64_t position, int rows);
    // The row of an article whatever the query; false when there is none.
    bool Row(int64_t articleId, CArticleRow& row);
    // Where the article stands in the current query and order; -1 when not listed.
    int64_t PositionOf(int64_t articleId);
    // The highest article number stored (0 for none).
    int64_t NewestArticle();
    // The listed articles numbered first..last, in the current order; at most limit.
    std::vector<int64_t> ListedBetween(int64_t first, int64_t last, int limit);
    // Positions known so far are stale (rows came, went or changed their sort key).
    void Invalidate() { m_anchors.clear(); }

    // "1" read, "0" unread. In the read-only and unread-only displays the rows stay
    // listed until the display is set again. False when another writer holds the
    // file: the state is kept and shown, and written by the next call or Flush.
    bool SetReadState(const std::vector<int64_t>& articleIds, bool read);
    bool Flush();
    bool HasUnwritten() const { return !m_unwritten.empty(); }

    // Search: every flag off, then one article flagged; each row of the "all"
    // query in its order, given to visit until it answers false.
    void ClearSearchFlags();
    void SetSearchFlag(int64_t articleId);
    void ForEachRow(const std::function<bool(const CArticleRow&)>& visit);

    // A reply's newsgroups and subject; false when the article is not stored.
    bool ReadReplySource(int64_t articleId, std::string& distribution, std::string& subject);

private:
    struct SAnchor
    {
        CSqlValue key;
        int64_t articleId;
    };
    std::string SortKey() const;
    std::string WhereNow() const;
    std::string SeekSelect() const;
    std::vector<CArticleRow> Rows(const std::string& statement, const CSqlParams& params);
    std::string FromAnchorStatement(bool withKey) const;
    CSqlParams FromAnchorParams(const SAnchor& anchor, int64_t offset, int rows) const;
    void BuildAnchors();
    size_t AnchorBefore(const CSqlValue& key, int64_t articleId) const;
    bool KeyOf(int64_t articleId, CSqlValue& key);
    bool WriteReadState();
    void Overlay(CArticleRow& row) const;

    std::shared_ptr<CADODatabase> m_database;
    EDisplay m_display = DisplayAll;
    CQueryParts m_parts;
    int m_sortColumn = ColArticleID;
    bool m_descending = true;
    bool m_keeping = false; // rows whose state changed stay listed
    bool m_indexed = false; // the file has the list's indexes
    std::vector<SAnchor> m_anchors;
    std::map<int64_t, bool> m_unwritten;
};
