// "Search and Filter Articles" from the Read toolbar: the dialog searches the shown
// newsgroup on the header list's search thread, flags what it finds, and the list
// then shows only the flagged articles; Stop and Cancel end a search part way.
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "support/CTempDir.h"
#include "support/CUiDataRoot.h"
#include "ui/CFrameView.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CMainFrame.h"
#include "ui/CNTreeView.h"
#include "ui/CQtMessageSink.h"
#include "ui/CQtPrompt.h"
#include "ui/CSearchDlg.h"
#include "ui/support/CUiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <memory>
#include <set>
#include <sqlite3.h>

namespace
{
const char* const Group = "sci.astro.amateur";

// Looks the button up by object name; findChild gives null when there is no such child.
QPushButton* ButtonOf(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Sets the search text and checks the field's radio button by object name; the field is the
// subject unless another is given.
void Choose(QWidget* dialog, const QString& text, const char* where = "subject")
{
    dialog->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(text);
    dialog->findChild<QRadioButton*>(QString::fromLatin1(where))->setChecked(true);
}

// Reads the flagged IDs straight from the database on a connection of its own, so the result does
// not depend on what the list shows.
std::set<qint64> Flagged(const std::string& database)
{
    CADODatabase connection;
    connection.Open(database);
    const std::string statement = "SELECT ArticleID FROM Article WHERE Filter = 1";
    // The statement taken from Acquire is handed back to Release with the same text once the rows
    // are read.
    sqlite3_stmt* prepared = connection.Acquire(statement, {});
    std::set<qint64> ids;
    // The loop ends at the first step that is not SQLITE_ROW, whether that is the end of the rows
    // or an error.
    while (sqlite3_step(prepared) == SQLITE_ROW)
        ids.insert(sqlite3_column_int64(prepared, 0));
    connection.Release(statement, prepared);
    return ids;
}

// Many stored articles at once: rows in one transaction and their files.
void AddManyArticles(const std::string& database, int first, int count)
{
    CADODatabase connection;
    connection.Open(database);
    // All inserts share one transaction; the rows are written together at Commit.
    CDbTransaction transaction(connection);
    for (int number = first; number < first + count; ++number)
    {
        // The ArticleID and subject bind to the two placeholders in order; every other column is
        // the same for each row.
        connection.Execute(
            "INSERT INTO Article (ArticleID, Subject, Sender, SenderEMail, ArticleDate, ThreadCount) "
            "VALUES (?, ?, 'Star Gazer', 'gazer@example.org', '2024-06-10 21:00:00', 1)",
            {number, "Observing log " + std::to_string(number)});
        // Each article gets a file at data root, host, group and number; its body holds "seeing"
        // and "clear skies", which the stop and cancel tests search for.
        CTempDir::WriteFile(JoinPath({GetDataRoot(), CUiDataRoot::Host, Group, std::to_string(number)}),
                            "Subject: Observing log\r\n\r\nClear skies, seeing 6/10.\r\n");
    }
    // Commit comes after the loop, so rows and files are all in place before the caller reloads
    // the list.
    transaction.Commit();
}
} // namespace

// Each test starts from the state init builds: a filled and subscribed newsgroup selected in a
// shown main frame, with its eight articles listed and the search command enabled. Dialogs are
// answered through CModalDriver: a handler registered with OnDialog acts on the modal dialog while
// the call that opened it blocks.
class SearchDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CUiDataRoot> m_root;
    std::unique_ptr<CQtMessageSink> m_sink;
    std::unique_ptr<CQtPrompt> m_prompt;
    std::unique_ptr<CModalDriver> m_driver;
    std::unique_ptr<CMainFrame> m_frame;
    // The newsgroup's database path from FillNewsgroup, read directly by Flagged and
    // AddManyArticles.
    std::string m_database;

    CHeaderViewUG* Headers() const
    {
        // qobject_cast gives null if the header list is not a CHeaderViewUG.
        return qobject_cast<CHeaderViewUG*>(m_frame->FrameView()->HeaderList());
    }
    QAction* SearchCommand() const { return m_frame->Command(CMainFrame::SearchCmd); }

    // The IDs of the rows the header model holds now; a set, so row order and sorting do not
    // matter.
    std::set<qint64> Listed() const
    {
        std::set<qint64> ids;
        for (int row = 0; row < Headers()->Model()->rowCount(); ++row)
            ids.insert(Headers()->Model()->ArticleIdAt(row));
        return ids;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<CUiDataRoot>();
        m_sink = std::make_unique<CQtMessageSink>();
        m_prompt = std::make_unique<CQtPrompt>();
        // The sink and prompt are installed before the frame is built, and cleanup removes them
        // only after the frame is destroyed.
        CSeams::Install(m_sink.get(), m_prompt.get());
        m_driver = std::make_unique<CModalDriver>();
        m_database = m_root->FillNewsgroup(Group, 0);
        CUiDataRoot::Subscribe(Group);
        m_frame = std::make_unique<CMainFrame>();
        m_prompt->SetOwner(m_frame.get());
        m_frame->resize(1400, 900);
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        QVERIFY(!SearchCommand()->isEnabled()); // nothing listed yet
        CNTreeView* tree = m_frame->Tree();
        // The item is found by its path of host, "Reading" and the group name.
        QTreeWidgetItem* item = tree->FindItem({CUiDataRoot::Host, "Reading", Group});
        QVERIFY(item);
        tree->setCurrentItem(item);
        // The list fills after the tree selection, so the row count is polled until all eight
        // articles are there.
        QTRY_COMPARE(Headers()->Model()->rowCount(), 8);
        QVERIFY(SearchCommand()->isEnabled());
    }
    void cleanup()
    {
        // The frame goes first, while the seams still refer to the sink and prompt; the seams are
        // cleared before those objects are freed.
        m_frame.reset();
        CSeams::Install(nullptr, nullptr);
        m_driver.reset();
        m_prompt.reset();
        m_sink.reset();
        m_root.reset();
    }

    void searchFlagsAndTheListShowsOnlyThose()
    {
        QString opening;
        bool defaults = false;
        // The handler records the dialog's opening state before it starts a search, because a
        // search that runs to its end closes the dialog.
        m_driver->OnDialog(QStringLiteral("CSearchDlg"),
                           [&](QWidget* dialog)
                           {
                               opening = dialog->findChild<QLabel*>(QStringLiteral("status"))->text();
                               defaults =
                                   dialog->findChild<QRadioButton*>(QStringLiteral("and"))->isChecked() &&
                                   dialog->findChild<QRadioButton*>(QStringLiteral("subject"))->isChecked() &&
                                   !ButtonOf(dialog, "stop")->isVisible() &&
                                   dialog->windowTitle() == QStringLiteral("Search");
                               // Mixed case and two words under the default "and": the test
                               // expects articles 3001 to 3003, so case does not matter in the
                               // match.
                               Choose(dialog, QStringLiteral("TELESCOPE beginner"));
                               ButtonOf(dialog, "start")->click();
                           });
        SearchCommand()->trigger(); // modal until the search closes it
        // Idle confirms the handler was used, so the checks below are about a search that really
        // ran.
        QVERIFY(m_driver->Idle());
        QVERIFY(opening.isEmpty());
        QVERIFY(defaults);
        const std::set<qint64> expected{3001, 3002, 3003};
        QCOMPARE(Flagged(m_database), expected);
        // After the search the list switches to the search-result display and holds only the
        // flagged rows.
        QCOMPARE(Headers()->Display(), CArticleTable::DisplaySearchResult);
        QCOMPARE(Listed(), expected);
        // A new search clears the flags of the last one first.
        m_driver->OnDialog(QStringLiteral("CSearchDlg"),
                           [&](QWidget* dialog)
                           {
                               // A part of a sender's address matches only 3003; 3001 and 3002
                               // from the first search are no longer flagged.
                               Choose(dialog, QStringLiteral("kward@"), "sender");
                               ButtonOf(dialog, "start")->click();
                           });
        SearchCommand()->trigger();
        QCOMPARE(Flagged(m_database), std::set<qint64>{3003});
        QCOMPARE(Listed(), std::set<qint64>{3003});
    }

    // The body is searched with "Message"; an article without its file is passed
    // over, and the rows after it are still searched.
    void messageSearchPassesOverMissingFiles()
    {
        // Only the file of article 3004 is deleted; its row stays in the database.
        std::remove(JoinPath({m_root->Path(), CUiDataRoot::Host, Group, "3004"}).c_str());
        m_driver->OnDialog(QStringLiteral("CSearchDlg"),
                           [&](QWidget* dialog)
                           {
                               // Only 3005's body holds the word, so 3005 being found shows the
                               // search went on past 3004.
                               Choose(dialog, QStringLiteral("cheshire"), "message");
                               ButtonOf(dialog, "start")->click();
                           });
        SearchCommand()->trigger();
        QCOMPARE(Flagged(m_database), std::set<qint64>{3005});

        m_driver->OnDialog(QStringLiteral("CSearchDlg"),
                           [&](QWidget* dialog)
                           {
                               // An empty text flags seven of the eight rows; 3004, whose file is
                               // gone, is not among them.
                               Choose(dialog, QString());
                               ButtonOf(dialog, "start")->click();
                           });
        SearchCommand()->trigger();
        QCOMPARE(Flagged(m_database), (std::set<qint64>{3001, 3002, 3003, 3005, 3006, 3007, 3008}));
        // The list shows only the flagged rows, so its size matches the seven flags.
        QCOMPARE(Listed().size(), size_t(7));
    }

    // Stop: the flags written so far stay, nothing more is flagged, the list keeps
    // its display, and the dialog stays for another search.
    void stopLeavesFlagsAndTheList()
    {
        // 12000 extra rows from 10000 upwards make the message search last long enough to be
        // caught running and stopped.
        AddManyArticles(m_database, 10000, 12000);
        Headers()->DisplayAll();
        // DisplayAll reloads the list with the new rows: 8 filled + 12000 added = 12008.
        QCOMPARE(Headers()->Model()->rowCount(), 12008);
        size_t atStop = 0;
        size_t later = 0;
        bool startBack = false;
        QString finalStatus;
        m_driver->OnDialog(
            QStringLiteral("CSearchDlg"),
            [&](QWidget* widget)
            {
                auto* dialog = static_cast<CSearchDlg*>(widget);
                Choose(dialog, QStringLiteral("seeing"), "message");
                ButtonOf(dialog, "start")->click();
                // While the search runs, Start is disabled and Stop is shown.
                QVERIFY(!ButtonOf(dialog, "start")->isEnabled());
                QVERIFY(ButtonOf(dialog, "stop")->isVisible());
                QTRY_VERIFY(dialog->StatusText().startsWith(QStringLiteral("Searching messages...")));
                // The progress range equals the listed rows, 12008, and the search has moved past
                // zero before the picture.
                QCOMPARE(dialog->Progress()->maximum(), 12008);
                QVERIFY(dialog->Progress()->value() > 0);
                Shoot(dialog, QStringLiteral("search-dialog"));
                ButtonOf(dialog, "stop")->click();
                // Read straight after the click, before any further events run, so it shows what
                // Stop does at once.
                startBack = ButtonOf(dialog, "start")->isEnabled() && !ButtonOf(dialog, "stop")->isVisible();
                const QString stoppedStatus = dialog->StatusText();
                // Two readings of the flag count, 700 ms apart, show whether anything still writes
                // flags after Stop.
                QTest::qWait(300);
                atStop = Flagged(m_database).size();
                QTest::qWait(700);
                later = Flagged(m_database).size();
                QCOMPARE(dialog->StatusText(), stoppedStatus); // nothing more from that search
                // Another search after the stop runs to its end and closes the dialog.
                Choose(dialog, QStringLiteral("log 1000"));
                dialog->findChild<QCheckBox*>(QStringLiteral("wholeWord"))->setChecked(true);
                ButtonOf(dialog, "start")->click();
            });
        SearchCommand()->trigger();
        QVERIFY(m_driver->Idle());
        QVERIFY(startBack);
        QVERIFY(atStop > 0);
        // The failure message gives the count reached, in case the search finished before Stop
        // took effect.
        QVERIFY2(atStop < 12000, qPrintable(QString::number(atStop)));
        QCOMPARE(later, atStop);
        // The phrase "log 1000" is in the subjects of 10000 to 10009.
        const std::set<qint64> flagged = Flagged(m_database);
        // Exactly ten flags shows the second search did not keep the flags left by the stopped
        // one.
        QCOMPARE(flagged.size(), size_t(10));
        QVERIFY(flagged.count(10000) && flagged.count(10009));
        QCOMPARE(Headers()->Display(), CArticleTable::DisplaySearchResult);
        QCOMPARE(Listed(), flagged);
    }

    void cancelStopsAndKeepsTheList()
    {
        AddManyArticles(m_database, 10000, 12000);
        Headers()->DisplayAll();
        m_driver->OnDialog(QStringLiteral("CSearchDlg"),
                           [&](QWidget* dialog)
                           {
                               Choose(dialog, QStringLiteral("clear skies"), "message");
                               ButtonOf(dialog, "start")->click();
                               // Cancel follows Start at once, while the search is running.
                               ButtonOf(dialog, "cancel")->click();
                           });
        SearchCommand()->trigger();
        QVERIFY(m_driver->Idle());
        // Gives 200 ms for any search still running to change the list before the checks.
        QTest::qWait(200);
        // Unlike a finished search, the cancelled one leaves the all-articles display and all
        // 12008 rows.
        QCOMPARE(Headers()->Display(), CArticleTable::DisplayAll);
        QVERIFY(!Headers()->IsSearching());
        QCOMPARE(Headers()->Model()->rowCount(), 12008);
    }
};

QTEST_MAIN(SearchDialogTest)
#include "SearchDialogTest.moc"
