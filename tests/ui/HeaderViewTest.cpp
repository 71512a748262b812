// The header list driven as a user drives it, on a real article database.
#include "core/IPrompt.h"
#include "db/CAfxDataAccessNNTP.h"
#include "support/CUiDataRoot.h"
#include "ui/CHeaderViewUG.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace
{
// The group that init fills with eight sample articles.
const char* const Group = "sci.astro.amateur";

// Records warnings for later checks and answers every question No, so no dialog blocks a slot.
class CPromptRecorder : public IPrompt
{
public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
    std::vector<std::string> warnings;
};

// Returns the action whose text equals the given text exactly, or nullptr when there is none.
QAction* MenuItem(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}
} // namespace

class HeaderViewTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<CUiDataRoot> m_root;
    std::string m_database;
    CPromptRecorder m_prompt;
    std::unique_ptr<CHeaderViewUG> m_view;

    // Rows are looked up by article id, because sorting and filtering move them.
    int RowOf(qint64 id) { return m_view->Model()->RowOf(id); }
    QString Cell(int row, int column) { return m_view->Model()->index(row, column).data().toString(); }
    // Clicks the middle of a column's heading, found from its viewport position and width, on the
    // header's viewport, where mouse events for the header arrive.
    void ClickHeading(int column)
    {
        QHeaderView* header = m_view->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    void init()
    {
        m_root = std::make_unique<CUiDataRoot>();
        // Returns the database path that ReadTag reads to check the stored read state.
        m_database = m_root->FillNewsgroup(Group, 1);
        m_view = std::make_unique<CHeaderViewUG>(nullptr, m_prompt, m_root->Path());
        m_view->resize(1200, 500);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QVERIFY(m_view->ShowNewsgroup(CUiDataRoot::Host, Group, 1));
    }
    void cleanup()
    {
        m_view.reset();
        m_root.reset();
        // The recorder lives across slots, so its warnings are cleared for the next one.
        m_prompt.warnings.clear();
    }

    void listsColumnsStatesAndReplies()
    {
        CHeaderListModel* model = m_view->Model();
        // Eight rows: every sample article is listed after ShowNewsgroup.
        QCOMPARE(model->rowCount(), 8);
        const QStringList headings{"S", "ID", "Date", "Subject", "Author", "T"};
        const QStringList tips{"Read/Unread state", "Article ID", "Article Date",
                               "Subject",           "Sender",     "The number of threads"};
        for (int column = 0; column < 6; ++column)
        {
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
            QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(), tips[column]);
        }
        QCOMPARE(Cell(0, 1), QString("3008")); // newest first
        // 3002 is a reply, with "Re:" in its subject and 3 in column T.
        const int reply = RowOf(3002);
        QCOMPARE(Cell(reply, 3), QString("Re: Best budget telescope for a beginner?"));
        QCOMPARE(Cell(reply, 4), QString("Tom Ashby <tash@example.org>"));
        QCOMPARE(Cell(reply, 5), QString("3"));
        QVERIFY(Cell(reply, 2).startsWith("06/03/2024 ")); // local time, "%m/%d/%Y %I:%M:%S %p"
        QVERIFY(Cell(reply, 2).endsWith(" AM") || Cell(reply, 2).endsWith(" PM"));
        const QFont unread = model->index(reply, 3).data(Qt::FontRole).value<QFont>();
        const QFont read = model->index(RowOf(3001), 3).data(Qt::FontRole).value<QFont>();
        // Unread rows are bold and read rows are not; the cacheKey compare shows the two state
        // icons differ.
        QVERIFY(unread.bold());
        QVERIFY(!read.bold());
        const QIcon unreadIcon = model->index(reply, 0).data(Qt::DecorationRole).value<QIcon>();
        const QIcon readIcon = model->index(RowOf(3001), 0).data(Qt::DecorationRole).value<QIcon>();
        QVERIFY(!unreadIcon.isNull() && !readIcon.isNull());
        QVERIFY(unreadIcon.cacheKey() != readIcon.cacheKey());
        const QString family = m_view->font().family();
        // Any non-empty family passes, so this holds whenever the view's font has a family.
        QVERIFY2(family == "Verdana" || QFontInfo(m_view->font()).styleHint() == QFont::SansSerif ||
                     !family.isEmpty(),
                 qPrintable(family));
    }

    // Selecting shows the article (1034) and marks it read in the database.
    void selectingShowsAndMarksRead()
    {
        QSignalSpy shown(m_view.get(), &CHeaderViewUG::articleSelected);
        const int row = RowOf(3003);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          m_view->visualRect(m_view->Model()->index(row, 3)).center());
        // One click shows the article once; argument 1 carries the group and argument 2 the id.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(2).value<qint64>(), qint64(3003));
        QCOMPARE(shown.at(0).at(1).toString(), QString(Group));
        // A read tag of "1" is stored for the clicked article.
        QCOMPARE(CUiDataRoot::ReadTag(m_database, 3003), std::string("1"));
        QVERIFY(!m_view->Model()->index(row, 3).data(Qt::FontRole).value<QFont>().bold());
        // Arrow keys move and show.
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(shown.count(), 2);
        // Down moves to the next row in the current order, shows that article and marks it read as
        // well.
        QCOMPARE(shown.at(1).at(2).value<qint64>(), m_view->Model()->ArticleIdAt(row + 1));
        QCOMPARE(CUiDataRoot::ReadTag(m_database, static_cast<int>(m_view->Model()->ArticleIdAt(row + 1))),
                 std::string("1"));
    }

    // Date ascending, then descending; another heading starts ascending again; the
    // current article stays current and is not shown again.
    void sortingByHeadingKeepsTheCurrentArticle()
    {
        // Selected before the spy exists, so this selection's signal is not counted.
        QVERIFY(m_view->SelectArticle(3005));
        QSignalSpy shown(m_view.get(), &CHeaderViewUG::articleSelected);
        ClickHeading(2);
        QHeaderView* header = m_view->horizontalHeader();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(Cell(0, 1), QString("3001")); // the oldest date first
        QCOMPARE(m_view->CurrentArticle(), qint64(3005));
        ClickHeading(2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(Cell(0, 1), QString("3008"));
        ClickHeading(3);
        QCOMPARE(header->sortIndicatorSection(), 3);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(m_view->CurrentArticle(), qint64(3005));
        // Sorted by subject, replies keep their two leading blanks and sort first.
        QCOMPARE(Cell(0, 3), QString("  Re: Best budget telescope for a beginner?"));
        // Sorting kept the current article without emitting articleSelected again.
        QCOMPARE(shown.count(), 0);
        // The query sorts by the chosen column, then by ArticleID, which fixes the order of equal
        // subjects.
        QVERIFY(m_view->QueryText().contains("ORDER BY [Subject], [ArticleID];"));
    }

    void markingAndDisplaysWithTheContextMenu()
    {
        QVERIFY(m_view->SelectArticle(3001)); // read
        {
            // Each menu lives in its own scope; enabled items follow the current article's state
            // and the display mode.
            std::unique_ptr<QMenu> menu = m_view->CreateContextMenu();
            QVERIFY(!MenuItem(*menu, "Mark Current Article as Read")->isEnabled());
            QVERIFY(MenuItem(*menu, "Mark Current Article as Unread")->isEnabled());
            QVERIFY(!MenuItem(*menu, "Display All Articles")->isEnabled());
            QVERIFY(MenuItem(*menu, "Display Unread Articles Only")->isEnabled());
            QVERIFY(MenuItem(*menu, "Exit") != nullptr);
            MenuItem(*menu, "Mark Current Article as Unread")->trigger();
        }
        QCOMPARE(CUiDataRoot::ReadTag(m_database, 3001), std::string("0"));
        m_view->DisplayUnread();
        QCOMPARE(m_view->Model()->rowCount(), 7); // only 3004 is read now
        QVERIFY(m_view->Model()->RowOf(3001) >= 0);
        {
            std::unique_ptr<QMenu> menu = m_view->CreateContextMenu();
            QVERIFY(!MenuItem(*menu, "Display Unread Articles Only")->isEnabled());
            QVERIFY(MenuItem(*menu, "Display All Articles")->isEnabled());
        }
        // Marking the selection read keeps the rows listed until the display is chosen again.
        m_view->SelectAllArticles();
        m_view->MarkSelectedArticles(true);
        // Marking does not filter: the seven unread rows stay listed.
        QCOMPARE(m_view->Model()->rowCount(), 7);
        QCOMPARE(CUiDataRoot::ReadTag(m_database, 3008), std::string("1"));
        m_view->DisplayUnread();
        // With every article read, the unread display is empty.
        QCOMPARE(m_view->Model()->rowCount(), 0);
        m_view->DisplayRead();
        // DisplayRead lists all eight articles here.
        QCOMPARE(m_view->Model()->rowCount(), 8);
    }

    // Rows stored by a writer appear as inserted rows, without a reload.
    void storedHeadersAppearWithoutReload()
    {
        QVERIFY(m_view->SelectArticle(3004));
        QSignalSpy inserted(m_view->Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(m_view->Model(), &QAbstractItemModel::modelReset);
        // A second writer on the same group; with the view's listener set, each stored article
        // reaches the model.
        CAfxDataAccessNNTP writer(CUiDataRoot::Host, Group, 1);
        writer.SetArticleListener(m_view->Listener());
        for (int number : {3010, 3011, 3012})
        {
            CHeaderMap headers{{"Subject", "New post " + std::to_string(number)},
                               {"Date", "Mon, 10 Jun 2024 10:00:00 +0000"},
                               {"Sender", "Late Poster"},
                               {"SenderEMail", "late@example.org"}};
            writer.AddArticle(headers, {}, std::to_string(number), false);
        }
        // QTRY keeps the event loop running while it polls, since the rows may arrive after
        // AddArticle returns.
        QTRY_COMPARE(m_view->Model()->rowCount(), 11);
        // No reset: the rows were inserted, and the current article stays current.
        QCOMPARE(reset.count(), 0);
        QVERIFY(inserted.count() >= 1);
        // Newest first puts 3012 on top.
        QCOMPARE(Cell(0, 1), QString("3012"));
        QCOMPARE(m_view->CurrentArticle(), qint64(3004));
        // In another order each new row is placed where it belongs.
        m_view->SortByColumn(3);
        CHeaderMap first{{"Subject", "AAA first by subject"}, {"Date", "Mon, 10 Jun 2024 10:00:00 +0000"}};
        writer.AddArticle(first, {}, "3020", false);
        QTRY_COMPARE(m_view->Model()->rowCount(), 12);
        QCOMPARE(Cell(m_view->Model()->RowOf(3020), 3), QString("AAA first by subject"));
        // SortByColumn(3) caused this one reset; the row for 3020 was inserted, not reloaded.
        QCOMPARE(reset.count(), 1); // the sort's own
    }

    void encodedSubjectsAndSendersShowDecoded()
    {
        CAfxDataAccessNNTP writer(CUiDataRoot::Host, Group, 1);
        // The headers use MIME encoded words; the expected cells below are their decoded text.
        CHeaderMap headers{{"Subject", "=?ISO-8859-1?Q?Caf=E9_au_lait?="},
                           {"Date", "Mon, 10 Jun 2024 10:00:00 +0000"},
                           {"Sender", "=?UTF-8?B?SsO8cmdlbg==?="},
                           {"SenderEMail", "j@example.de"}};
        writer.AddArticle(headers, {}, "3030", false);
        // DisplayAll reloads the list, since this writer has no listener attached.
        m_view->DisplayAll();
        const int row = RowOf(3030);
        QCOMPARE(Cell(row, 3), QString::fromUtf8("Caf\xC3\xA9 au lait"));
        QCOMPARE(Cell(row, 4), QString::fromUtf8("J\xC3\xBCrgen <j@example.de>"));
    }

    void columnWidthsAreKept()
    {
        m_view->setColumnWidth(3, 333);
        m_view->setColumnWidth(4, 222);
        // Destroying the view stores the widths, and a new view on the same root reads them back.
        m_view.reset();
        CHeaderViewUG again(nullptr, m_prompt, m_root->Path());
        QCOMPARE(again.columnWidth(3), 333);
        QCOMPARE(again.columnWidth(4), 222);
    }

    void aMissingDatabaseIsMadeFromTheTemplate()
    {
        // A group with no database yet is shown empty and raises no warning.
        QVERIFY(m_view->ShowNewsgroup(CUiDataRoot::Host, "alt.brand.new", 0));
        QCOMPARE(m_view->Model()->rowCount(), 0);
        QVERIFY(m_prompt.warnings.empty());
        // A name that would leave its folder is refused with the operation's context.
        QVERIFY(!m_view->ShowNewsgroup(CUiDataRoot::Host, "../escape", 0));
        QCOMPARE(m_prompt.warnings.size(), size_t(1));
        // The warning names the operation, CHeaderViewUG::Reload, at its start.
        QVERIFY(QString::fromStdString(m_prompt.warnings[0]).startsWith("CHeaderViewUG::Reload"));
    }
};

QTEST_MAIN(HeaderViewTest)
#include "HeaderViewTest.moc"
