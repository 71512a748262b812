/*
 * Tests the newsgroup status form against article databases that the data layer writes into a
 * temporary directory. Each test gets a fresh temporary directory, made current and given its own
 * settings, then a data root and scoped seams that send output to a queue sink and prompts to a
 * recorder. MakeNewsgroup fills one mode's database, and Select installs the callback that the
 * form asks for its host, newsgroup and mode whenever it recounts. Counts reads the total, read
 * and unread fields in that order. The tests cover number formatting, recounting on focus, on
 * Refresh and on article changes, the synchronization database, blank fields, and the post-queue
 * field.
 */
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"
#include "ui/CTopLeftPane1.h"

#include <QTest>
#include <memory>
#include <thread>

// The status form over real article databases made by the engine.
class TopLeftPane1Test : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CTempDir> m_dir;
    CQueueSink m_sink;
    CRecordingPrompt m_prompt;
    // Holds pointers to m_sink and m_prompt, so cleanup resets it before anything else goes away.
    std::unique_ptr<CScopedSeams> m_seams;

    // Stores `count` articles in the newsgroup's database of one mode, `read` of them read.
    void MakeNewsgroup(const std::string& newsgroup, int mode, int count, int read)
    {
        CAfxDataAccessNNTP data("news.example.org", newsgroup, mode);
        for (int number = 1; number <= count; ++number)
        {
            CHeaderMap headers = {{"Subject", "Holiday pictures " + std::to_string(number)},
                                  {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"},
                                  {"Lines", "12"},
                                  {"Sender", "Jo Doe"},
                                  {"SenderEMail", "jo@example.org"},
                                  {"Message-ID", "<" + std::to_string(number) + "@example.org>"},
                                  {"Newsgroups", newsgroup}};
            data.AddArticle(headers, {}, std::to_string(number), false);
        }
        // Marks articles with an ID of at most `read` as read, so count 1500 with read 20 leaves
        // 20 read and 1480 unread, assuming IDs run from 1.
        data.Execute("update Article set ReadTag = '1' where ArticleID <= ?", {read});
    }
    static void Select(CTopLeftPane1& form, std::string host, std::string newsgroup, bool sync = false)
    {
        // Captures by value, so the callback keeps working after the caller's strings are gone;
        // the form calls it on each recount.
        form.SetSelectionSource([=] { return CTopLeftPane1::CSelection{host, newsgroup, sync}; });
    }
    static QStringList Counts(const CTopLeftPane1& form)
    {
        return {form.ControlText(CTopLeftPane1::IDC_TOTAL), form.ControlText(CTopLeftPane1::IDC_READ),
                form.ControlText(CTopLeftPane1::IDC_UNREAD)};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<CTempDir>(CTempDir::MakeCurrent | CTempDir::OwnSettings);
        CNewsSchema::EnsureDataRoot(m_dir->Path());
        m_seams = std::make_unique<CScopedSeams>(&m_sink, &m_prompt);
    }
    void cleanup()
    {
        m_seams.reset();
        m_dir.reset();
    }

    void formatsCounts_data()
    {
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<QString>("text");
        // Thousands are grouped with commas and the sign is kept: -1480 gives "-1,480".
        QTest::newRow("0") << 0LL << "0";
        QTest::newRow("999") << 999LL << "999";
        QTest::newRow("1500") << 1500LL << "1,500";
        QTest::newRow("1234567") << 1234567LL << "1,234,567";
        QTest::newRow("negative") << -1480LL << "-1,480";
    }
    void formatsCounts()
    {
        QFETCH(qlonglong, count);
        QFETCH(QString, text);
        QCOMPARE(CTopLeftPane1::FormatCount(count), text);
    }

    void countsOnFocus()
    {
        MakeNewsgroup("alt.binaries.pictures", 0, 1500, 20);
        MakeNewsgroup("alt.binaries.pictures", 1, 40, 39);
        CTopLeftPane1 form;
        // Before any selection the host field shows the placeholder, and the post queue shows "0".
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_HOST), QString(CTopLeftPane1::PlaceholderHost));
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_POST_QUEUE), QString("0"));
        Select(form, "news.example.org", "alt.binaries.pictures");
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Uses QTRY_COMPARE because the counts appear only after the window gains focus, which may
        // be processed later.
        QTRY_COMPARE(Counts(form), (QStringList{"1,500", "20", "1,480"}));
        // Each focus counts afresh.
        MakeNewsgroup("alt.binaries.pictures", 0, 1501, 21);
        // Clearing and then setting focus produces a fresh focus-in, which reads the grown
        // database: 1501 total, 21 read, 1480 unread.
        form.clearFocus();
        form.setFocus();
        QTRY_COMPARE(Counts(form), (QStringList{"1,501", "21", "1,480"}));
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_HOST), QString("news.example.org"));
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_NEWSGROUP), QString("alt.binaries.pictures"));

        // The synchronization mode reads the on-line database.
        Select(form, "news.example.org", "alt.binaries.pictures", true);
        form.Refresh();
        // Refresh counts at once, so a plain compare is enough; the mode 1 database gives 40
        // total, 39 read and 1 unread.
        QCOMPARE(Counts(form), (QStringList{"40", "39", "1"}));
    }

    void serverSelectedLeavesCountsBlank()
    {
        MakeNewsgroup("alt.test", 0, 3, 1);
        CTopLeftPane1 form;
        Select(form, "news.example.org", "alt.test");
        form.Refresh();
        QCOMPARE(Counts(form), (QStringList{"3", "1", "2"}));
        // An empty newsgroup stands for a selected server, so the newsgroup and all three counts
        // go blank.
        Select(form, "news.example.org", "");
        form.Refresh();
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_NEWSGROUP), QString());
        QCOMPARE(Counts(form), (QStringList{"", "", ""}));
        // Without a server tree nothing changes.
        form.SetSelectionSource([] { return std::optional<CTopLeftPane1::CSelection>(); });
        form.Refresh();
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_HOST), QString("news.example.org"));
    }

    void followsArrivingAndReadArticles()
    {
        MakeNewsgroup("alt.test", 0, 10, 0);
        CTopLeftPane1 form;
        Select(form, "news.example.org", "alt.test");
        form.Refresh();
        QCOMPARE(Counts(form), (QStringList{"10", "0", "10"}));
        MakeNewsgroup("alt.test", 0, 12, 5);
        // Two change notices in a row still settle on one correct result, 12 total, 5 read, 7
        // unread, once queued work has run.
        form.ArticlesChanged();
        form.ArticlesChanged();
        QTRY_COMPARE(Counts(form), (QStringList{"12", "5", "7"}));
    }

    void unreadableDatabaseLeavesCountsBlank()
    {
        MakeNewsgroup("alt.test", 0, 2, 0);
        // Overwrites the mode 0 database file with plain text, so the form must show blanks
        // instead of numbers.
        CTempDir::WriteFile(m_dir->Path() + "/news.example.org/alt.test/news.offline.mdb", "not a database");
        CTopLeftPane1 form;
        Select(form, "news.example.org", "alt.test");
        form.Refresh();
        QCOMPARE(Counts(form), (QStringList{"", "", ""}));
    }

    void postQueueCountFromThePostingThread()
    {
        CTopLeftPane1 form;
        // Set from a worker thread, the value reaches the field later, hence the QTRY; set from
        // the GUI thread it shows at once, and it is written without thousands grouping.
        std::thread poster([&form] { form.SetPostQueueCount(1200); });
        poster.join();
        QTRY_COMPARE(form.ControlText(CTopLeftPane1::IDC_POST_QUEUE), QString("1200"));
        form.SetPostQueueCount(3);
        QCOMPARE(form.ControlText(CTopLeftPane1::IDC_POST_QUEUE), QString("3"));
    }
};

QTEST_MAIN(TopLeftPane1Test)
#include "TopLeftPane1Test.moc"
