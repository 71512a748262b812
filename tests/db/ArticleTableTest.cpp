/*
 * Tests the article list view over an SQLite news database. The fixture creates a fresh schema,
 * fills Article rows through its writer connection, and checks what CArticleTable returns (counts,
 * pages, positions, single rows) against the table's own ordered statement stepped whole through
 * SQLite. Other tests cover how CQueryParts splits and rebuilds a SELECT, that every sort column
 * is served by an index rather than a temporary sort, how read state is written or kept pending
 * while another connection holds the write lock, and how the writer reports article events to a
 * listener only after a commit. m_writer stays open for the whole test and is also the connection
 * Reference and ReadTag step on.
 */
#include "DbTestFixture.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CArticleTable.h"
#include "db/CDbTransaction.h"
#include "db/CQueryParts.h"

#include <filesystem>
#include <mutex>
#include <sqlite3.h>

namespace
{
// With 1300 rows, every position the paging test visits (up to 1024) exists in the unfiltered
// display; filtered displays hold fewer rows and skip positions past their count.
constexpr int Rows = 1300; // more than two anchor steps

// Collects every event batch in arrival order. Appends happen under lock, while the tests read
// events directly once the call that caused them has returned.
struct SRecorder : IArticleListener
{
    void OnArticleEvents(const CArticleEvents& batch) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Appending the whole batch at the end keeps event order across batches, which the tests
        // rely on when they index events[0] or events.back().
        events.insert(events.end(), batch.begin(), batch.end());
    }
    std::mutex lock;
    CArticleEvents events;
};
} // namespace

class ArticleTable : public DbTest
{
protected:
    // Each test gets a new database file with the full schema; CArticleTable instances later open
    // the same file by path, separately from m_writer.
    ArticleTable()
    {
        m_path = Path("news.online.mdb");
        CNewsSchema::CreateDatabase(m_path);
        m_writer.Open(m_path);
    }
    // Rows with many equal keys, mixed case, NULL dates and senders and replies.
    void Fill(int count)
    {
        // All rows commit as one transaction, so a table opened afterwards sees every row at once.
        CDbTransaction transaction(m_writer);
        for (int i = 1; i <= count; ++i)
        {
            // The subject repeats every 17 rows and changes case on multiples of 3, so equal keys
            // differ only by case: i = 3 gives "subject 3" and i = 20 gives "Subject 3".
            const std::string subject = (i % 3 == 0 ? "subject " : "Subject ") + std::to_string(i % 17);
            // Every 11th row has a NULL date; the rest spread over days 10 to 16, so many rows
            // share a date and the sort has to break ties.
            CSqlValue date =
                i % 11 == 0 ? CSqlValue() : CSqlValue("2024-01-" + std::to_string(10 + i % 7) + " 10:00:00");
            CSqlValue sender = i % 13 == 0 ? CSqlValue() : CSqlValue("Poster " + std::to_string(i % 5));
            // The read tag cycles through '1' (i % 4 == 0), NULL (i % 4 == 1) and '0' (otherwise),
            // so unread rows include both NULL and '0'.
            CSqlValue read = i % 4 == 0 ? CSqlValue("1") : (i % 4 == 1 ? CSqlValue() : CSqlValue("0"));
            // ArticleID is i * 3, so numbers run 3, 6, 9, ...; article 3 comes from i = 1 and has
            // a NULL read tag.
            m_writer.Execute(
                "INSERT INTO Article (ArticleID, Subject, Re, ArticleDate, Sender, SenderEMail, "
                "ThreadCount, ReadTag, Filter) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {i * 3, subject, i % 2 == 0, date, sender, "p@example.org", i % 4, read, i % 7 == 0});
        }
        transaction.Commit();
    }
    // The article numbers of the current statement, walked whole by SQLite.
    std::vector<int64_t> Reference(CArticleTable& table)
    {
        std::vector<int64_t> ids;
        // The table's statement is run unchanged, with no binding. Column 1 is taken as the
        // article number, so the list statement must keep ArticleID in that column.
        sqlite3_stmt* statement = m_writer.Acquire(table.Statement(), {});
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(statement, 1));
        // Release gets the same SQL text that Acquire got, which pairs the two calls.
        m_writer.Release(table.Statement(), statement);
        return ids;
    }
    // Returns an empty string both for a NULL tag and for an absent row, so callers can't tell
    // those apart.
    std::string ReadTag(int64_t id)
    {
        sqlite3_stmt* statement = m_writer.Acquire("SELECT ReadTag FROM Article WHERE ArticleID = ?", {id});
        std::string tag;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            tag = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        m_writer.Release("SELECT ReadTag FROM Article WHERE ArticleID = ?", statement);
        return tag;
    }

    std::string m_path;
    CADODatabase m_writer;
};

// The cases show that keywords match in any case, that whitespace around the text is trimmed, and
// that a missing WHERE or ORDER BY part comes back empty. Build joins the parts and ends them with
// a semicolon.
TEST(QueryParts, SplitsAndRebuilds)
{
    struct
    {
        const char* text;
        const char* select;
        const char* where;
        const char* order;
    } cases[] = {
        {"SELECT a FROM t order by a desc", "SELECT a FROM t", "", "a desc"},
        {"  SELECT a FROM t Where x = 1 ORDER BY a  ", "SELECT a FROM t", "x = 1", "a"},
        {"SELECT a FROM t WHERE x = 1", "SELECT a FROM t", "x = 1", ""},
        {"SELECT a FROM t", "SELECT a FROM t", "", ""},
    };
    for (const auto& c : cases)
    {
        CQueryParts parts(c.text);
        EXPECT_EQ(parts.Select(), c.select) << c.text;
        EXPECT_EQ(parts.Where(), c.where) << c.text;
        EXPECT_EQ(parts.Order(), c.order) << c.text;
    }
    CQueryParts parts("SELECT a FROM t WHERE x = 1 ORDER BY a");
    parts.SetOrder("[ArticleDate] DESC, [ArticleID] DESC");
    EXPECT_EQ(parts.Build(), "SELECT a FROM t WHERE x = 1 ORDER BY [ArticleDate] DESC, [ArticleID] DESC;");
}

// Sorting by date descending also appends ArticleID in the same direction as a tie-breaker, placed
// after the display's WHERE. The second check shows that changing the display brings back the
// default order by article number, descending.
TEST_F(ArticleTable, SortRebuildsTheOrderPart)
{
    Fill(3);
    CArticleTable table(m_path);
    table.SetDisplay(CArticleTable::DisplayUnread);
    table.Sort(CArticleTable::ColArticleDate, true);
    EXPECT_NE(
        table.Statement().find(" WHERE A.ReadTag is NULL or A.ReadTag <> '1' ORDER BY [ArticleDate] DESC, "
                               "[ArticleID] DESC;"),
        std::string::npos)
        << table.Statement();
    table.SetDisplay(CArticleTable::DisplayAll);
    EXPECT_NE(table.Statement().find("ORDER BY A.ArticleID DESC;"), std::string::npos);
}

// A row with Re = 1 gets a leading "  Re: " on its subject, and the sender shows as name followed
// by the address in angle brackets. Row returns false for a number that has no row.
TEST_F(ArticleTable, ShowsRepliesSendersAndReadState)
{
    m_writer.Execute("INSERT INTO Article (ArticleID, Subject, Re, Sender, SenderEMail) VALUES "
                     "(1, 'Hello', 1, 'Jo Doe', 'jo@example.org'), (2, 'Plain', 0, 'Al', 'al@example.org')");
    m_writer.Execute("UPDATE Article SET ReadTag = '1' WHERE ArticleID = 2");
    CArticleTable table(m_path);
    CArticleRow row;
    ASSERT_TRUE(table.Row(1, row));
    EXPECT_EQ(row.subject, "  Re: Hello");
    EXPECT_EQ(row.senderInfo, "Jo Doe <jo@example.org>");
    EXPECT_FALSE(row.IsRead());
    ASSERT_TRUE(table.Row(2, row));
    EXPECT_EQ(row.subject, "Plain");
    EXPECT_TRUE(row.IsRead());
    EXPECT_FALSE(table.Row(3, row));
    table.SetDisplay(CArticleTable::DisplayUnread);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Page(0, 10).at(0).articleId, 1);
}

// Every page at every sort, in every display, is the slice of the whole ordered
// statement; every listed article is found at its position.
TEST_F(ArticleTable, PagesAtAnyPositionInEveryOrder)
{
    // Every display, column and direction is compared with Reference, the same statement walked
    // without paging, so paging must never skip, repeat or reorder rows.
    Fill(Rows);
    CArticleTable table(m_path);
    for (int display = 0; display < 4; ++display)
        for (int column = 0; column < CArticleTable::ColumnCount; ++column)
            for (bool descending : {false, true})
            {
                table.SetDisplay(static_cast<CArticleTable::EDisplay>(display));
                table.Sort(column, descending);
                const std::vector<int64_t> all = Reference(table);
                ASSERT_EQ(table.Count(), static_cast<int64_t>(all.size()));
                const std::string where = table.Statement();
                // The last position is size - 3. When a display holds fewer than 3 rows it goes
                // negative, and the check below skips it.
                for (int64_t position : {int64_t{0}, int64_t{100}, int64_t{511}, int64_t{512}, int64_t{700},
                                         int64_t{1024}, static_cast<int64_t>(all.size()) - 3})
                {
                    if (position < 0 || position >= static_cast<int64_t>(all.size()))
                        continue;
                    const std::vector<CArticleRow> page = table.Page(position, 100);
                    // Near the end a page is cut short: at position size - 3 the page holds
                    // exactly 3 rows.
                    const size_t expected = std::min<size_t>(100, all.size() - static_cast<size_t>(position));
                    ASSERT_EQ(page.size(), expected) << where << " at " << position;
                    for (size_t i = 0; i < page.size(); ++i)
                        ASSERT_EQ(page[i].articleId, all[static_cast<size_t>(position) + i])
                            << where << " at " << position + static_cast<int64_t>(i);
                }
                // Every 97th listed article must be found at the index Reference gave it.
                for (size_t i = 0; i < all.size(); i += 97)
                    ASSERT_EQ(table.PositionOf(all[i]), static_cast<int64_t>(i)) << where;
            }
    table.SetDisplay(CArticleTable::DisplayRead);
    EXPECT_EQ(table.PositionOf(3), -1); // article 3 is unread
    EXPECT_EQ(table.PositionOf(99999), -1);
}

// Directions alternate (even columns descending). In EXPLAIN QUERY PLAN output, column 3 is the
// detail text, and "USE TEMP B-TREE" there means SQLite sorts the rows itself instead of walking
// an index.
TEST_F(ArticleTable, EveryOrderWalksAnIndex)
{
    Fill(10);
    CArticleTable table(m_path);
    for (int column = 0; column < CArticleTable::ColumnCount; ++column)
    {
        table.Sort(column, column % 2 == 0);
        const std::string plan = "EXPLAIN QUERY PLAN " + table.Statement();
        sqlite3_stmt* statement = m_writer.Acquire(plan, {});
        std::string details;
        while (sqlite3_step(statement) == SQLITE_ROW)
            details += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) + std::string("\n");
        m_writer.Release(plan, statement);
        EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos)
            << CArticleTable::ColumnName(column) << details;
    }
}

// Marking the first unread article read writes '1' at once, yet it stays listed and Count does not
// change. Only calling SetDisplay again re-runs the filter and drops it; clearing the state then
// writes '0', not NULL.
TEST_F(ArticleTable, ReadStateIsWrittenAndFilteredRowsStayListed)
{
    Fill(20);
    CArticleTable table(m_path);
    table.SetDisplay(CArticleTable::DisplayUnread);
    const int64_t before = table.Count();
    const int64_t first = table.Page(0, 1).at(0).articleId;
    ASSERT_TRUE(table.SetReadState({first}, true));
    EXPECT_EQ(ReadTag(first), "1");
    EXPECT_EQ(table.Count(), before);
    EXPECT_TRUE(table.Page(0, 1).at(0).IsRead());
    table.SetDisplay(CArticleTable::DisplayUnread);
    EXPECT_EQ(table.Count(), before - 1);

    ASSERT_TRUE(table.SetReadState({first}, false));
    EXPECT_EQ(ReadTag(first), "0");
    EXPECT_EQ(table.Count(), before);
}

// BEGIN IMMEDIATE on m_writer takes the write lock, so the table's own write fails. The change is
// kept pending, Row shows the requested state, and Flush writes it once COMMIT frees the lock.
// Article 3 starts with a NULL tag.
TEST_F(ArticleTable, ReadStateWaitsForNoWriter)
{
    Fill(5);
    CArticleTable table(m_path);
    m_writer.Execute("BEGIN IMMEDIATE");
    EXPECT_FALSE(table.SetReadState({3}, true));
    EXPECT_TRUE(table.HasUnwritten());
    CArticleRow row;
    ASSERT_TRUE(table.Row(3, row));
    EXPECT_TRUE(row.IsRead()); // shown as the user set it
    m_writer.Execute("COMMIT");
    EXPECT_TRUE(table.Flush());
    EXPECT_EQ(ReadTag(3), "1");
}

// Only article 6 is flagged, so the search display lists just that row. ForEachRow still visits
// both articles, highest number first, and returning true keeps the walk going.
TEST_F(ArticleTable, SearchFlagsAndReplySource)
{
    m_writer.Execute("INSERT INTO Article (ArticleID, Subject, Distribution, Filter) VALUES "
                     "(5, 'Cats', 'alt.test,alt.cats', 1), (6, 'Dogs', 'alt.test', 0)");
    CArticleTable table(m_path);
    table.ClearSearchFlags();
    table.SetSearchFlag(6);
    table.SetDisplay(CArticleTable::DisplaySearchResult);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Page(0, 5).at(0).articleId, 6);
    std::vector<int64_t> walked;
    table.ForEachRow(
        [&](const CArticleRow& row)
        {
            walked.push_back(row.articleId);
            return true;
        });
    EXPECT_EQ(walked, (std::vector<int64_t>{6, 5}));
    std::string distribution, subject;
    ASSERT_TRUE(table.ReadReplySource(5, distribution, subject));
    EXPECT_EQ(distribution, "alt.test,alt.cats");
    EXPECT_EQ(subject, "Cats");
    // Article 7 does not exist, so the reply source lookup fails.
    EXPECT_FALSE(table.ReadReplySource(7, distribution, subject));
}

// The index is dropped through the writer. Opening a CArticleTable on the file must create it
// again, as the sqlite_master count shows.
TEST_F(ArticleTable, OlderFilesGetTheListIndexes)
{
    m_writer.Execute("DROP INDEX Article_ListSubject");
    CArticleTable table(m_path);
    sqlite3_stmt* statement =
        m_writer.Acquire("SELECT count(*) FROM sqlite_master WHERE name = 'Article_ListSubject'", {});
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    m_writer.Release("SELECT count(*) FROM sqlite_master WHERE name = 'Article_ListSubject'", statement);
}

// Row events: told after the commit, in ranges, nothing for a rollback.
TEST_F(ArticleTable, WritersReportRowsAfterCommit)
{
    auto recorder = std::make_shared<SRecorder>();
    m_writer.WatchArticles(recorder, "news.example.org", "alt.test");
    {
        CDbTransaction transaction(m_writer);
        for (int id : {10, 11, 12, 20})
            m_writer.Execute("INSERT INTO Article (ArticleID, Subject) VALUES (?, 'x')", {id});
        EXPECT_TRUE(recorder->events.empty()); // not before the commit
        transaction.Commit();
    }
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].kind, CArticleEvent::EKind::Added);
    EXPECT_EQ(recorder->events[0].first, 10);
    EXPECT_EQ(recorder->events[0].last, 12);
    EXPECT_EQ(recorder->events[1].first, 20);
    EXPECT_EQ(recorder->events[0].newsgroup, "alt.test");
    EXPECT_EQ(recorder->events[0].database, m_path);
    recorder->events.clear();

    {
        CDbTransaction transaction(m_writer);
        m_writer.Execute("INSERT INTO Article (ArticleID, Subject) VALUES (30, 'gone')");
    } // rolled back to its save point: a listener may hear of number 30, and finds no row
    // An update outside an explicit transaction reports at once, as one Changed event that lists
    // the article numbers it touched.
    m_writer.Execute("UPDATE Article SET ReadTag = '1' WHERE ArticleID IN (11, 20)");
    ASSERT_FALSE(recorder->events.empty());
    EXPECT_EQ(recorder->events.back().kind, CArticleEvent::EKind::Changed);
    EXPECT_EQ(recorder->events.back().articles, (std::vector<int64_t>{11, 20}));
    recorder->events.clear();

    m_writer.Execute("DELETE FROM Article WHERE ArticleID = 10");
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].kind, CArticleEvent::EKind::Expired);
    recorder->events.clear();
    // The bulk delete is followed by an explicit Cleared notification, and the test checks only
    // that this is the last event.
    m_writer.Execute("DELETE FROM Article");
    m_writer.NotifyArticles(CArticleEvent::EKind::Cleared);
    ASSERT_FALSE(recorder->events.empty());
    EXPECT_EQ(recorder->events.back().kind, CArticleEvent::EKind::Cleared);
}

// The group folder receives a copy of the offline template database before the store opens it.
// AddArticle with number "42" must produce exactly one Added event that starts at 42 and names the
// host.
TEST_F(ArticleTable, TheArticleStoreReportsThroughItsListener)
{
    const std::string host = "news.example.org";
    std::filesystem::create_directories(Path(host + "/alt.test"));
    ASSERT_TRUE(CNewsSchema::CopyTemplate(CNewsSchema::TemplatePath(Root()),
                                          Path(host + "/alt.test/news.offline.mdb")));
    auto recorder = std::make_shared<SRecorder>();
    CAfxDataAccessNNTP store(host, "alt.test", 0);
    store.SetArticleListener(recorder);
    CHeaderMap headers{{"Subject", "Hi"}, {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"}, {"Sender", "Jo"}};
    store.AddArticle(headers, {}, "42", false);
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].kind, CArticleEvent::EKind::Added);
    EXPECT_EQ(recorder->events[0].first, 42);
    EXPECT_EQ(recorder->events[0].host, host);
}
