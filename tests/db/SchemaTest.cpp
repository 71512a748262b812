/*
 * Tests for the data root layout. CNewsSchema::EnsureDataRoot creates the catalogue news.mdb and
 * the template Base/news.mdb. CAfxDataAccessNNTP opens one database per host, newsgroup and online
 * flag, copied from the template on first use. The tests check that setup is idempotent and that
 * host and group names cannot leave the root. They also check that a missing template surfaces as
 * the open error, and that opening the newsgroup picker adds the subscribed index to an older
 * catalogue.
 */
#include "DbTestFixture.h"
#include "core/CCustomException.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsgroupListTable.h"

#include <filesystem>

namespace fs = std::filesystem;

TEST(NewsSchema, FirstRunCreatesCatalogueAndTemplateOnce)
{
    CTempDir dir;
    CNewsSchema::EnsureDataRoot(dir.Path());
    ASSERT_TRUE(fs::exists(dir / "news.mdb"));
    ASSERT_TRUE(fs::exists(dir / "Base/news.mdb"));
    {
        CAfxDataAccess catalogue(dir / "news.mdb");
        catalogue.Execute("insert into Host (Host) values ('kept')");
    }
    // A second call must keep the existing catalogue, shown by the row inserted in between.
    CNewsSchema::EnsureDataRoot(dir.Path());
    CAfxDataAccess catalogue(dir / "news.mdb");
    EXPECT_TRUE(catalogue.Exists("select * from Host where Host = 'kept'"));
    // Each table's presence is looked up by name in sqlite_master.
    for (const char* table : {"Host", "Category", "news", "Article", "Part", "PartTree"})
        EXPECT_TRUE(catalogue.Exists(std::string("select name from sqlite_master where name = ?"), {table}))
            << table;
}

TEST_F(DbTest, ArticleDatabaseIsACopyOfTheTemplateMadeOnFirstOpen)
{
    {
        // Flag 1 opens news.online.mdb and 0 opens news.offline.mdb, which are separate copies of
        // the template.
        CAfxDataAccessNNTP online("news.example.org", "alt.test", 1);
        online.Execute("insert into Article (ArticleID, Subject) values (1, 'on')");
    }
    EXPECT_TRUE(fs::exists(Path("news.example.org/alt.test/news.online.mdb")));
    EXPECT_FALSE(fs::exists(Path("news.example.org/alt.test/news.offline.mdb")));
    {
        CAfxDataAccessNNTP offline("news.example.org", "alt.test", 0);
        // The offline copy does not see the online row, yet reopening the online one finds it, so
        // a copy is made only when the file is missing.
        EXPECT_FALSE(offline.ArticleExists("1"));
    }
    CAfxDataAccessNNTP again("news.example.org", "alt.test", 1);
    EXPECT_TRUE(again.ArticleExists("1"));
}

TEST_F(DbTest, PartPostDateDefaultsToCreationTime)
{
    CAfxDataAccessNNTP data("h", "g", 0);
    data.Execute("insert into Part (Subject) values ('s')");
    // Both sides are 19-character text of the form YYYY-MM-DD HH:MM:SS, so comparing them as
    // strings orders them by time; the bound is local time minus one minute.
    data.Query("select PostDate, PostDate >= datetime('now', 'localtime', '-1 minute') as Recent from Part");
    EXPECT_EQ(data.Recordset().GetString("PostDate").size(), 19u);
    EXPECT_TRUE(data.Recordset().GetBoolean("Recent"));
}

TEST_F(DbTest, NamesThatWouldLeaveTheDataRootCannotOpen)
{
    struct Case
    {
        const char* host;
        const char* newsgroup;
    } cases[] = {
        {"news.example.org", "../escape"},
        {"news.example.org", ".."},
        {"news.example.org", "a/b"},
        {"news.example.org", "a\\b"},
        {"..", "alt.test"},
        {"news.example.org", ".hidden"},
        {"/abs", "alt.test"},
    };
    for (const Case& c : cases)
    {
        // Constructing does not throw; the name check happens when the first statement opens the
        // file inside the try.
        CAfxDataAccessNNTP data(c.host, c.newsgroup, 0);
        try
        {
            data.ArticleExists("1");
            FAIL() << c.host << " " << c.newsgroup;
        }
        catch (const CCustomException& error)
        {
            EXPECT_NE(error.Message().find("cannot be used as a folder name"), std::string::npos);
        }
    }
    // No folder named escape may appear inside the root or beside it.
    EXPECT_FALSE(fs::exists(Path("escape")));
    EXPECT_FALSE(fs::exists(fs::path(Root()).parent_path() / "escape"));
}

TEST_F(DbTest, MissingTemplateFailsWithTheOpenError)
{
    fs::remove(Path("Base/news.mdb"));
    CAfxDataAccessNNTP data("h", "g", 0);
    try
    {
        data.ArticleExists("1");
        FAIL();
    }
    catch (const CCustomException& error)
    {
        // The exception message must begin with the open call's name, checked as a prefix.
        EXPECT_EQ(error.Message().rfind("CADODatabase::Open", 0), 0u);
    }
}

// The picker's subscribed-only pages seek the few subscribed rows; a catalogue made
// before that index gets it when the picker first opens it.
TEST(NewsSchema, SubscribedPagesHaveTheirIndexAlsoOnAnOlderCatalogue)
{
    CTempDir dir;
    CNewsSchema::EnsureDataRoot(dir.Path());
    // The query finds the index by its name in sqlite_master.
    const std::string plan = "select name from sqlite_master where name = 'news_Subscribed'";
    {
        CAfxDataAccess catalogue(dir / "news.mdb");
        EXPECT_TRUE(catalogue.Exists(plan));
        catalogue.Execute("drop index news_Subscribed");
        EXPECT_FALSE(catalogue.Exists(plan));
    }
    // Constructing the picker on the catalogue is enough to recreate the dropped index.
    CNewsgroupListTable picker(dir / "news.mdb");
    CAfxDataAccess catalogue(dir / "news.mdb");
    EXPECT_TRUE(catalogue.Exists(plan));
}
