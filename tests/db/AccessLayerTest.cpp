/*
 * Checks the SQLite-backed access layer against what its callers expect: the text quoting and
 * cutting rules, recordset getters and their conversions, how query errors are reported, bound
 * parameters, broken or missing files, two concurrent writers, reused prepared statements and
 * deferred log checkpoints. The AccessLayer fixture opens news.mdb through CAfxDataAccess and
 * seeds one Host row and one Category row before each test. Tests built on DbTest alone open their
 * own connections and control when each one closes. Failure messages from Exists and OpenQuery are
 * collected in m_prompt.texts, where the tests count and search them.
 */
#include "DbTestFixture.h"
#include "core/CCustomException.h"
#include "db/CADODatabase.h"
#include "db/CADORecordset.h"
#include "db/CAfxDataAccess.h"
#include "db/CStatement.h"
#include "db/TextRules.h"

#include <atomic>
#include <filesystem>
#include <sqlite3.h>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

// Quote trims both ends, doubles each single quote and wraps the result in quotes; a positive
// maxLength caps the whole quoted result, both quotes included.
TEST(TextRules, QuoteTable)
{
    struct Case
    {
        std::string value;
        // -1 means no cap. With 5, only 3 characters fit inside the quotes, so "abcdef" becomes
        // 'abc'.
        int maxLength;
        std::string quoted;
    } cases[] = {
        {"O'Brien ", -1, "'O''Brien'"},
        {"  both ends\t", -1, "'both ends'"},
        {"", -1, "''"},
        {"abcdef", 5, "'abc'"},
        // The cut falls after doubling: it can split a doubled quote.
        {"ab'cd", 5, "'ab''"},
        {"a'b", 4, "'a''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quote(c.value, c.maxLength), c.quoted) << c.value;
}

TEST(TextRules, QuoteCutsLongSubjectTo253)
{
    const std::string subject(300, 'x');
    // With a cap of 255, two places go to the quotes, which leaves 253 of the 300 characters.
    EXPECT_EQ(Quote(subject, 255), "'" + std::string(253, 'x') + "'");
}

TEST(TextRules, CutTextCutsTheRawValue)
{
    // Bound values are cut before any doubling, so quotes never count twice.
    std::string value(252, 'a');
    value += "''''";
    // The raw value has 256 characters: 252 'a' and 4 quotes. Cutting to 253 keeps the 'a's and
    // one quote, with no doubling applied.
    EXPECT_EQ(CutText(value, 255), std::string(252, 'a') + "'");
    // -1 only trims.
    EXPECT_EQ(CutText("  x  ", -1), "x");
    // Multi-byte characters count as one and are never split.
    std::string umlauts;
    for (int i = 0; i < 260; ++i)
        umlauts += "\xC3\xA4";
    const std::string cut = CutText(umlauts, 255);
    // 260 two-byte "ä" are cut to 253 characters, which is 506 bytes, so no character is split.
    EXPECT_EQ(cut.size(), 253u * 2);
}

class AccessLayer : public DbTest
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh connection to the fixture's news.mdb.
        m_data = std::make_unique<CAfxDataAccess>(Path("news.mdb"));
        // nullptr binds NULL for UserID. The padded password checks that GetString trims.
        m_data->Execute("insert into Host (Host, UserID, Password) values (?, ?, ?)",
                        {"h1", nullptr, "  pad  "});
        // IncludeText 'abc' is not a boolean, and ExcludeText is left NULL for the boolean tests.
        m_data->Execute(
            "insert into Category (ServerID, Category, IncludeText, AutoScan) values (1, ?, ?, 1)",
            {"c1", "abc"});
    }
    std::unique_ptr<CAfxDataAccess> m_data;
};

TEST_F(AccessLayer, GetStringNullTrimAndFormat)
{
    // Query leaves the recordset on the first matching row, so the getters read it without a step.
    m_data->Query("select * from Host where Host = ?", {"h1"});
    CADORecordset& row = m_data->Recordset();
    // NULL reads as an empty string here and as 0 in GetInt. Column names match without regard to
    // case ("password" finds Password).
    EXPECT_EQ(row.GetString("UserID"), "");
    EXPECT_EQ(row.GetString("password"), "pad");
    // The format is applied first and the result is trimmed afterwards, so "[%s] " gives "[h1]"
    // with no trailing space.
    EXPECT_EQ(row.GetString("Host", "[%s] "), "[h1]");
    EXPECT_EQ(row.GetInt("UserID"), 0);
    // The integer ID column reads back as its text form.
    EXPECT_EQ(row.GetString("ID"), "1");
}

TEST_F(AccessLayer, GetBooleanRules)
{
    // The literal columns give a text 'true' and a text '0' next to the integer AutoScan.
    m_data->Query("select AutoScan, IncludeText, ExcludeText, 'true' as T, '0' as Z from Category");
    CADORecordset& row = m_data->Recordset();
    EXPECT_TRUE(row.GetBoolean("AutoScan"));
    EXPECT_FALSE(row.GetBoolean("ExcludeText")); // NULL
    EXPECT_TRUE(row.GetBoolean("T"));
    EXPECT_FALSE(row.GetBoolean("Z"));
    // A non-boolean text must throw CCustomException with this exact message and must not quietly
    // read as false.
    try
    {
        row.GetBoolean("IncludeText");
        FAIL() << "abc read as a boolean";
    }
    catch (const CCustomException& error)
    {
        EXPECT_EQ(error.Message(), "CADORecordset::GetBoolean failed. Invalid value");
    }
}

TEST_F(AccessLayer, GetIntConversions)
{
    // Covers an integer, two halves that test rounding, padded text, text that is not a number,
    // and 5000000000, which is beyond a 32-bit int.
    m_data->Query("select 7 as I, 2.5 as R, 3.5 as R2, ' 12 ' as T, 'x' as Bad, 5000000000 as Big");
    CADORecordset& row = m_data->Recordset();
    EXPECT_EQ(row.GetInt("I"), 7);
    EXPECT_EQ(row.GetInt("R"), 2); // to nearest, ties to even
    // Ties go to the even integer: 2.5 becomes 2 and 3.5 becomes 4.
    EXPECT_EQ(row.GetInt("R2"), 4);
    EXPECT_EQ(row.GetInt("T"), 12);
    EXPECT_THROW(row.GetInt("Bad"), CCustomException);
    // A value outside the int range throws and is not truncated.
    EXPECT_THROW(row.GetInt("Big"), CCustomException);
    EXPECT_THROW(row.GetInt("NoSuchColumn"), CCustomException);
}

TEST_F(AccessLayer, QueryCountStandsOnFirstRow)
{
    m_data->Execute("insert into Host (Host) values ('h2')");
    long count = 0;
    // The count out-parameter receives the number of matching rows while the recordset stays on
    // the first row, "h1" in sort order.
    EXPECT_TRUE(m_data->Query("select Host from Host order by Host", {}, count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_data->Recordset().GetString("Host"), "h1");
    // With no rows, Query returns false, sets count to 0 and leaves the recordset at EOF.
    EXPECT_FALSE(m_data->Query("select Host from Host where Host = 'none'", {}, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_data->Recordset().IsEOF());
}

TEST_F(AccessLayer, ReadingPastTheEndRaisesTheDatabaseError)
{
    m_data->Query("select ID from Host where Host = 'none'");
    try
    {
        // Reading a column at EOF throws, and the message carries the SQLite error source.
        m_data->Recordset().GetInt("ID");
        FAIL();
    }
    catch (const CCustomException& error)
    {
        EXPECT_NE(error.Message().find("Error Source = SQLite"), std::string::npos) << error.Message();
    }
}

TEST_F(AccessLayer, ExistsShowsAFailureWithTheStatementAndAnswersNo)
{
    EXPECT_TRUE(m_data->Exists("select * from Host where Host = ?", {"h1"}));
    EXPECT_FALSE(m_data->Exists("select * from Host where Host = ?", {"zz"}));
    EXPECT_TRUE(m_prompt.texts.empty());
    // On a failing statement, Exists answers false and shows a single message, without throwing.
    EXPECT_FALSE(m_data->Exists("select * from NoSuchTable"));
    ASSERT_EQ(m_prompt.texts.size(), 1u);
    EXPECT_NE(m_prompt.texts[0].find("no such table: NoSuchTable"), std::string::npos);
    // The message gives the SQLite error text followed by a newline and the statement itself.
    EXPECT_NE(m_prompt.texts[0].find("\nselect * from NoSuchTable"), std::string::npos);
}

TEST_F(AccessLayer, OpenQuerySwallowsAndExecuteRaises)
{
    // OpenQuery reports the error as a message and leaves the recordset at its end instead of
    // throwing.
    m_data->OpenQuery("select * from NoSuchTable");
    EXPECT_EQ(m_prompt.texts.size(), 1u);
    EXPECT_TRUE(m_data->AtEnd());
    try
    {
        m_data->Execute("update NoSuchTable set x = 1");
        FAIL();
    }
    catch (const CCustomException& error)
    {
        // Execute throws with the raw SQLite result code. The message starts with the code, its
        // text, the source and the description, in that order; rfind at position 0 checks that
        // prefix.
        EXPECT_EQ(error.ErrorCode(), static_cast<uint32_t>(SQLITE_ERROR));
        EXPECT_EQ(error.Message().rfind(
                      "Error Code = 00000001 Error Message = SQL logic error Error Source = SQLite "
                      "Error Description = no such table: NoSuchTable",
                      0),
                  0u)
            << error.Message();
    }
}

TEST_F(AccessLayer, ValuesAreBoundNeverFormatted)
{
    // The value looks like SQL. Because it is bound, it is stored as plain text and the Host table
    // survives.
    const std::string hostile = "x'); drop table Host; --";
    m_data->Execute("insert into Host (Host) values (?)", {hostile});
    EXPECT_TRUE(m_data->Exists("select * from Host where Host = ?", {hostile}));
    // The Host table still holds its seeded row, so no part of the bound value ran as SQL.
    EXPECT_TRUE(m_data->Exists("select * from Host where Host = 'h1'"));
}

TEST_F(DbTest, OpeningABrokenFileFailsAndLeavesItAlone)
{
    struct Case
    {
        const char* name;
        std::string content;
    } cases[] = {
        {"text.mdb", "this is not a database at all, just some text that is long enough to matter\n"},
        {"corrupt.mdb", std::string("SQLite format 3\0", 16) + std::string(200, '\x7f')},
    };
    for (const Case& c : cases)
    {
        const std::string file = Path(c.name);
        CTempDir::WriteFile(file, c.content);
        // The constructor does not fail. The open error appears on the first Execute.
        CAfxDataAccess data(file);
        try
        {
            data.Execute("select 1");
            FAIL() << c.name;
        }
        catch (const CCustomException& error)
        {
            EXPECT_EQ(error.Message().rfind("CADODatabase::OpenError Code = ", 0), 0u) << error.Message();
        }
        // A failed open must not rewrite the file or leave a -wal log beside it.
        EXPECT_EQ(CTempDir::ReadFile(file), c.content);
        EXPECT_FALSE(fs::exists(file + "-wal"));
    }
}

TEST_F(DbTest, OpeningAMissingFileNeverCreatesIt)
{
    // A missing path must not be created by the open attempt, and the first statement throws.
    CAfxDataAccess data(Path("missing.mdb"));
    EXPECT_THROW(data.Execute("select 1"), CCustomException);
    EXPECT_FALSE(fs::exists(Path("missing.mdb")));
}

TEST_F(DbTest, TwoThreadsWriteOneFileTogether)
{
    constexpr int PerThread = 200;
    std::atomic<int> failures{0};
    // Each thread opens its own connection to the same file and makes 200 inserts, each followed
    // by a count query. Any CCustomException counts as one failure.
    auto writer = [&](int base)
    {
        try
        {
            CAfxDataAccess data(Path("news.mdb"));
            for (int i = 0; i < PerThread; ++i)
            {
                data.Execute("insert into news (ServerID, News_Group) values (?, ?)",
                             {base, "g" + std::to_string(i)});
                long count = 0;
                data.Query("select count(*) as N from news", {}, count);
                // Closes the recordset from the count query before the next insert.
                data.CloseRecordset();
            }
        }
        catch (const CCustomException&)
        {
            ++failures;
        }
    };
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    CAfxDataAccess data(Path("news.mdb"));
    data.Query("select count(*) as N from news");
    // Neither writer may lose a row: 2 × 200 in all.
    EXPECT_EQ(data.Recordset().GetInt("N"), 2 * PerThread);
}

// A statement run many times with fresh values; a failure raises and leaves it
// ready for the next values.
TEST_F(AccessLayer, ReusedStatementBindsEachRun)
{
    // Statements are prepared directly on the CADODatabase behind the access object.
    CADODatabase& database = *m_data->Connection();
    {
        // Parameter indexes start at 1. The same prepared statement receives new bindings before
        // each Run.
        CStatement insert(database, "insert into Host (ID, Host, UserID) values (?, ?, ?)");
        const std::string names[] = {"a1", "a2"};
        for (int i = 0; i < 2; ++i)
        {
            insert.BindInteger(1, 10 + i);
            insert.BindText(2, names[i]);
            insert.BindNull(3);
            insert.Run();
        }
        // ID 10 is already stored, so this Run must throw. The statement is then bound again and
        // run again.
        insert.BindInteger(1, 10);
        insert.BindText(2, "again");
        insert.BindNull(3);
        EXPECT_THROW(insert.Run(), CCustomException);
        insert.BindInteger(1, 12);
        insert.BindText(2, "");
        insert.BindText(3, "u");
        insert.Run();
    }
    // Built with an empty parameter list. Next steps to each row, and column indexes start at 0,
    // unlike the binding indexes.
    CStatement rows(database, "select ID, Host, UserID is null from Host where ID >= 10 order by ID", {});
    const std::vector<std::tuple<int64_t, std::string, int64_t>> expected = {
        {10, "a1", 1}, {11, "a2", 1}, {12, "", 0}};
    for (const auto& [id, host, noUser] : expected)
    {
        ASSERT_TRUE(rows.Next());
        EXPECT_EQ(rows.Integer(0), id);
        EXPECT_EQ(rows.Text(1), host);
        EXPECT_EQ(rows.Integer(2), noUser);
    }
    EXPECT_FALSE(rows.Next());
}

// A connection that defers its checkpoint leaves what it committed in the log,
// where the next connection reads it and whose close moves it into the file.
TEST_F(DbTest, DeferredCheckpointKeepsTheLogUntilTheNextConnection)
{
    const std::string file = Path("news.mdb");
    {
        CADODatabase database;
        database.Open(file);
        database.Execute("BEGIN");
        database.Execute("insert into Host (Host) values ('kept')");
        // Returns false while a transaction is still open, and true once the commit is done.
        EXPECT_FALSE(database.SyncLogAndDeferCheckpoint()); // not inside a transaction
        database.Execute("COMMIT");
        EXPECT_TRUE(database.SyncLogAndDeferCheckpoint());
    }
    // The first connection has closed, but its committed insert is still in a non-empty -wal file.
    ASSERT_TRUE(fs::exists(file + "-wal"));
    EXPECT_GT(fs::file_size(file + "-wal"), 0u);
    {
        CADODatabase database;
        database.Open(file);
        CStatement host(database, "select Host from Host", {});
        ASSERT_TRUE(host.Next());
        EXPECT_EQ(host.Text(0), "kept");
    }
    // Closing the second connection moved the log into the main file and removed the -wal file.
    EXPECT_FALSE(fs::exists(file + "-wal"));
    sqlite3* plain = nullptr;
    // A plain read-only handle, opened after the log is gone, reads only the main file and still
    // finds the row.
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, "select count(*) from Host where Host = 'kept'", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close_v2(plain);
}
