/*
 * Checks CAfxDataAccessNNTP as the store of one group: header rows with attachments and derived
 * columns, reply prefixes and thread counts, multipart sets, lent connections, rollback after a
 * crash, and expiry set by catalogue categories. The ArticleStore fixture opens the store for
 * alt.test on news.example.org. Add stores an article and then updates its thread count. Column
 * reads one column as text and closes the recordset before returning. Expiry extends the fixture
 * by first registering the host, the group, a category and the subscription in the catalogue.
 */
#include "DbTestFixture.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/IExpiryFilter.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

class ArticleStore : public DbTest
{
protected:
    CHeaderMap Headers(const std::string& subject)
    {
        // The quoted Sender checks that the store strips the quotes. The Date carries a zone
        // offset so the stored local time can be checked.
        return {{"Subject", subject},
                {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"},
                {"Lines", "12"},
                {"Sender", "\"Jo Doe\""},
                {"SenderEMail", "jo@example.org"},
                {"Message-ID", "<1@example.org>"},
                {"Newsgroups", "alt.test"}};
    }
    void Add(int number, const std::string& subject)
    {
        CHeaderMap headers = Headers(subject);
        // The last argument is false, so storing an existing number again leaves that row as it
        // is.
        m_data.AddArticle(headers, {}, std::to_string(number), false);
        m_data.UpdateThreadCount(std::to_string(number));
    }
    std::string Column(int number, const std::string& column)
    {
        m_data.Query("select * from Article where ArticleID = ?", {number});
        std::string value = m_data.Recordset().GetString(column);
        m_data.CloseRecordset();
        return value;
    }

    CAfxDataAccessNNTP m_data{"news.example.org", "alt.test", 0};
};

TEST_F(ArticleStore, AddArticleStoresTheRowOnce)
{
    CHeaderMap headers = Headers("Hello");
    headers["MultiPart"] = "1";
    m_data.AddArticle(headers, {"a.jpg", "b.jpg"}, "100", false);
    // Quote stripping also changes the caller's map, not only the stored row.
    EXPECT_EQ(headers["Sender"], "Jo Doe");
    EXPECT_EQ(Column(100, "Sender"), "Jo Doe");
    // Each attachment name is followed by '|', the last one included.
    EXPECT_EQ(Column(100, "Attachment"), "a.jpg|b.jpg|");
    EXPECT_EQ(Column(100, "Distribution"), "alt.test");
    EXPECT_EQ(Column(100, "LineCount"), "12");
    EXPECT_EQ(Column(100, "MHT"), "1");
    EXPECT_EQ(Column(100, "MultiPart"), "1");
    EXPECT_EQ(Column(100, "Re"), "0");
    // The date is stored as "YYYY-MM-DD HH:MM:SS" in local time. Noon on 5 June in -0700 is still
    // June in any zone, so the prefix holds.
    EXPECT_EQ(Column(100, "ArticleDate").size(), 19u); // sortable local time
    EXPECT_EQ(Column(100, "ArticleDate").substr(0, 8), "2006-06-");

    CHeaderMap again = Headers("Changed");
    // With false, the repeated number keeps the subject "Hello". With true, the attachment list is
    // replaced.
    m_data.AddArticle(again, {}, "100", false);
    EXPECT_EQ(Column(100, "Subject"), "Hello");
    m_data.AddArticle(again, {"joined.bin"}, "100", true);
    EXPECT_EQ(Column(100, "Attachment"), "joined.bin|");

    CHeaderMap noLines = Headers("x");
    noLines.erase("Lines");
    m_data.AddArticle(noLines, {}, "101", false);
    // A missing Lines header is stored as -1.
    EXPECT_EQ(Column(101, "LineCount"), "-1");
}

TEST_F(ArticleStore, BadLinesOrDateFailsTheStore)
{
    CHeaderMap badLines = Headers("x");
    badLines["Lines"] = "many";
    // Lines that is not a number, or an empty Date, throws, and neither call leaves a row behind.
    EXPECT_THROW(m_data.AddArticle(badLines, {}, "1", false), CCustomException);
    CHeaderMap badDate = Headers("x");
    badDate["Date"] = "";
    EXPECT_THROW(m_data.AddArticle(badDate, {}, "2", false), CCustomException);
    EXPECT_FALSE(m_data.ArticleExists("1"));
    EXPECT_FALSE(m_data.ArticleExists("2"));
}

// Each case gives the subject as sent, the subject as stored and the Re flag.
TEST_F(ArticleStore, ReplyPrefixAndThreadCount)
{
    struct Case
    {
        int number;
        const char* subject;
        const char* stored;
        const char* re;
    } cases[] = {
        {1, "Hello", "Hello", "0"},
        {2, "Re: Hello", "Hello", "1"},
        {3, "re: Re: Hello", "Re: Hello", "1"},
        {4, "RE: Shout", "RE: Shout", "0"},
        {5, "Re:", "Re:", "0"},
    };
    for (const Case& c : cases)
    {
        Add(c.number, c.subject);
        EXPECT_EQ(Column(c.number, "Subject"), c.stored) << c.subject;
        EXPECT_EQ(Column(c.number, "Re"), c.re) << c.subject;
        if (c.number == 2)
        {
            // A plain reply joins its original's thread.
            EXPECT_EQ(Column(1, "ThreadCount"), "2");
            EXPECT_EQ(Column(2, "ThreadCount"), "2");
        }
    }
    // The doubled reply counts rows of "Re: Hello" or "Hello".
    EXPECT_EQ(Column(1, "ThreadCount"), "3");
    EXPECT_EQ(Column(2, "ThreadCount"), "3");
    EXPECT_EQ(Column(3, "ThreadCount"), "3");
    // "RE: Shout" counts, but no row "Shout" exists.
    EXPECT_EQ(Column(4, "ThreadCount"), "1");
}

TEST_F(ArticleStore, AttachmentsMarksAndCounts)
{
    Add(1, "a");
    Add(2, "b");
    m_data.SetAttachmentForArticles({"1", "2"}, "joined.bin");
    EXPECT_EQ(Column(2, "Attachment"), "joined.bin|");
    m_data.MarkMultiPart("1");
    EXPECT_EQ(Column(1, "MultiPart"), "1");
    m_data.Execute("update Article set ReadTag = '1' where ArticleID = 2");
    int total = 0, read = 0;
    m_data.CountArticles(total, read);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(read, 1);
    EXPECT_TRUE(m_data.ArticleExists("2"));
    EXPECT_FALSE(m_data.ArticleExists("3"));
    // A number containing a quote answers false instead of raising.
    EXPECT_FALSE(m_data.ArticleExists("x'1"));
}

TEST_F(ArticleStore, PartSetsCompleteByTheirNumbering)
{
    struct Case
    {
        const char* subject;
        // Parts arrive in this order, and AddPart must report completion only on the last one.
        std::vector<int> parts; // arrival order
        int total;
    } cases[] = {
        {"zero based (0/3)", {1, 2, 0, 3}, 3},
        {"zero first (0/2)", {0, 1, 2}, 2},
        {"one based (1/3)", {3, 1, 2}, 3},
    };
    for (const Case& c : cases)
    {
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            // The encoding is passed in only with the first part. The completing call gets the
            // set's encoding back through the same string.
            std::string encoding = i == 0 ? "Y" : "";
            // The first argument is true only for part 0. With parts 1, 2 and 0 of "(0/3)", three
            // parts have arrived, but part 0 marks the set as zero-based, so it needs 4.
            const bool complete = m_data.AddPart(c.parts[i] == 0, "f" + std::to_string(c.parts[i]),
                                                 c.parts[i], c.subject, c.total, encoding);
            EXPECT_EQ(complete, i + 1 == c.parts.size()) << c.subject << " part " << i;
            if (complete)
            {
                EXPECT_EQ(encoding, "Y");
            }
        }
        // A set counts as zero-based when it holds total + 1 parts.
        EXPECT_EQ(m_data.IsZeroBased(c.subject), c.parts.size() == static_cast<size_t>(c.total) + 1);
        std::vector<std::string> files = m_data.GetPartFiles(c.subject);
        ASSERT_EQ(files.size(), c.parts.size());
        // File names sort in part order.
        EXPECT_TRUE(std::is_sorted(files.begin(), files.end())) << c.subject;
        m_data.DeletePartSet(c.subject);
        int id = 0;
        bool complete = true;
        EXPECT_FALSE(m_data.LookupPartSet(c.subject, id, complete));
    }
    // Deleting each set also removed its rows from PartTree.
    EXPECT_FALSE(m_data.Exists("select * from PartTree"));
}

TEST_F(ArticleStore, LongSubjectsFindTheirSet)
{
    // After trimming and cutting, the subject is 253 's', so the quoted tail is lost. Both parts
    // still reach the same set and complete it.
    const std::string subject = std::string(300, 's') + "'quote";
    std::string encoding;
    EXPECT_FALSE(m_data.AddPart(false, "a", 1, subject, 2, encoding));
    EXPECT_TRUE(m_data.AddPart(false, "b", 2, subject, 2, encoding));
    m_data.Query("select Subject from Part");
    EXPECT_EQ(m_data.Recordset().GetString("Subject"), std::string(253, 's'));
    m_data.CloseRecordset();
}

TEST_F(ArticleStore, LentConnectionSeesTheChangesAtOnce)
{
    CAfxDataAccessNNTP headerList("news.example.org", "alt.test", 0);
    auto lent = headerList.Connection();
    std::string encoding;
    // Calls given the lent connection work on headerList's connection, so headerList sees their
    // changes at once.
    m_data.AddPart(false, "a", 1, "set (1/2)", 2, encoding, lent.get());
    m_data.MarkMultiPart("9", lent.get());
    int id = 0;
    bool complete = false;
    EXPECT_TRUE(headerList.LookupPartSet("set (1/2)", id, complete));
    // The missing set has id 0 and deleting it removes nothing, so the lookup below still finds
    // the set.
    m_data.DeletePartSet("missing", lent.get()); // id 0, deletes nothing that exists
    EXPECT_TRUE(m_data.LookupPartSet("set (1/2)", id, complete, lent.get()));
}

TEST_F(DbTest, CrashInsideAStoreLeavesNoHalfArticle)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child opens its own store and starts a transaction around the store and the
        // thread-count update.
        CAfxDataAccessNNTP data("news.example.org", "alt.test", 0);
        CDbTransaction transaction(*data.Connection());
        CHeaderMap headers{{"Subject", "s"}, {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"}};
        data.AddArticle(headers, {}, "7", false);
        data.UpdateThreadCount("7");
        // _exit skips destructors, so the transaction never ends and its changes are not
        // committed.
        _exit(3); // dies before the commit
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    // Opening the store again in the parent must not show article 7.
    CAfxDataAccessNNTP data("news.example.org", "alt.test", 0);
    EXPECT_FALSE(data.ArticleExists("7"));
}

namespace
{
// Records what GetExpiryParameters passes to the filter so tests can compare it. flags stays empty
// when SetFlags is not called.
class CFilterRecord : public IExpiryFilter
{
public:
    void SetFlags(bool is, bool ib, bool es, bool eb) override { flags = {is, ib, es, eb}; }
    void SetWords(std::vector<std::string> in, std::vector<std::string> ex) override
    {
        include = std::move(in);
        exclude = std::move(ex);
    }
    std::vector<bool> flags;
    std::vector<std::string> include, exclude;
};

// Builds the local time for the given number of days before today at the given hour. mktime
// normalises a day of the month that goes below 1 and, with tm_isdst at -1, decides daylight
// saving itself. The format matches ArticleDate.
std::string DaysAgo(int days, int hour = 12)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday -= days;
    local.tm_hour = hour;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    std::time_t moment = std::mktime(&local);
    localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}
} // namespace

class Expiry : public ArticleStore
{
protected:
    // A 7-day category whose include text holds two lines, with the subject exclude flag set,
    // subscribed to alt.test.
    void SetUp() override
    {
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({"news.example.org", "", "", "Default", "", ""});
        int id = 0;
        catalogue.GetHostID("news.example.org", id);
        catalogue.AddNewsgroup(id, "alt.test");
        CCategoryOptions options;
        options.name = "Scan";
        options.expiration = 7;
        options.includeText = "one\r\ntwo";
        options.excludeSubject = true;
        catalogue.AddCategory("news.example.org", options);
        catalogue.Subscribe("Scan", "news.example.org", "alt.test");
    }
    // Stores a row, a body file and an .mht file, so that expiry of files and of rows can be
    // checked apart.
    void Store(int number, const std::string& date)
    {
        m_data.Execute("insert into Article (ArticleID, Subject, ArticleDate) values (?, 's', ?)",
                       {number, date});
        CTempDir::WriteFile(Path("news.example.org/alt.test/" + std::to_string(number)), "body");
        CTempDir::WriteFile(Path("news.example.org/alt.test/" + std::to_string(number) + ".mht"), "page");
    }
};

TEST_F(Expiry, PeriodAndFilterComeFromTheCatalogueCategory)
{
    CFilterRecord filter;
    EXPECT_EQ(m_data.GetExpiryParameters(filter), 7);
    // Flag order follows SetFlags(is, ib, es, eb); only excludeSubject is set.
    EXPECT_EQ(filter.flags, (std::vector<bool>{false, false, true, false}));
    // The include text is split at CRLF into words.
    EXPECT_EQ(filter.include, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(filter.exclude.empty());
}

TEST_F(Expiry, WithoutCategoryTheSettingIsUsed)
{
    // alt.other has no category, so the ExpirationDays setting gives the period and SetFlags is
    // never called.
    ASSERT_TRUE(CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ExpirationDays", 21));
    CAfxDataAccessNNTP other("news.example.org", "alt.other", 0);
    CFilterRecord filter;
    EXPECT_EQ(other.GetExpiryParameters(filter), 21);
    EXPECT_TRUE(filter.flags.empty());
}

TEST_F(Expiry, OldArticlesLoseFilesThenRows)
{
    // With a 7-day period: 6 days back at 23:00 keeps everything, 7 days at 00:00 loses its files,
    // 8 days loses files and row, and today keeps all.
    Store(1, DaysAgo(6, 23));
    Store(2, DaysAgo(7, 0));
    Store(3, DaysAgo(8, 12));
    Store(4, DaysAgo(0));
    std::string encoding;
    m_data.AddPart(false, "old", 1, "old (1/2)", 2, encoding);
    m_data.AddPart(false, "new", 1, "new (1/2)", 2, encoding);
    // Moves the old set's PostDate 9 days back; the new set keeps its date.
    m_data.Execute("update Part set PostDate = ? where Subject = 'old (1/2)'", {DaysAgo(9)});

    CFilterRecord filter;
    m_data.ExpireArticles(m_data.GetExpiryParameters(filter));

    const std::string folder = Path("news.example.org/alt.test/");
    EXPECT_TRUE(fs::exists(folder + "1"));
    EXPECT_FALSE(fs::exists(folder + "2"));
    EXPECT_FALSE(fs::exists(folder + "2.mht"));
    EXPECT_FALSE(fs::exists(folder + "3"));
    EXPECT_TRUE(fs::exists(folder + "4.mht"));
    // Exactly at the period: files go now, the row a day later.
    EXPECT_TRUE(m_data.ArticleExists("1"));
    EXPECT_TRUE(m_data.ArticleExists("2"));
    EXPECT_FALSE(m_data.ArticleExists("3"));
    EXPECT_TRUE(m_data.ArticleExists("4"));
    int id = 0;
    bool complete = false;
    // The old set is gone together with its PartTree rows, and the new set remains.
    EXPECT_FALSE(m_data.LookupPartSet("old (1/2)", id, complete));
    EXPECT_TRUE(m_data.LookupPartSet("new (1/2)", id, complete));
    EXPECT_FALSE(m_data.Exists("select * from PartTree where FileName = 'old'"));
}

TEST_F(Expiry, UnknownHostExpiresNothing)
{
    CAfxDataAccessNNTP stranger("elsewhere.example", "alt.test", 0);
    stranger.Execute("insert into Article (ArticleID, ArticleDate) values (1, ?)", {DaysAgo(100)});
    // A host missing from the catalogue gives no period to use, so even a 100-day-old article
    // survives a 1-day expiry.
    stranger.ExpireArticles(1);
    EXPECT_TRUE(stranger.ArticleExists("1"));
}
