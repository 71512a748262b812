/*
 * Grabs pictures of the options sheet pages, of an activity log filled with download text, and of
 * the status form showing stored article counts. initTestCase prepares a CTempDir folder, writes
 * the first-run settings and the user and schedule values, and installs the message sink and
 * prompt through CScopedSeams; the tests then run on that shared state. cleanupTestCase releases
 * the seams before the folder, the reverse of their set-up order. Each test shows its window and
 * passes it to Save, which waits until the window is exposed, grabs it, and writes a PNG only when
 * the folder variable is set.
 */
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"
#include "ui/CFrameHistoryLog.h"
#include "ui/CHistoryLogView.h"
#include "ui/COptionSheet.h"
#include "ui/CTopLeftPane1.h"

#include <QAction>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

// Pictures of the options pages, the activity log and the status form, as a user
// sees them. They are written to $TW_SCREENSHOT_DIR when it is set; otherwise the
// test only checks that each window paints.
class ScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so it is made in initTestCase and freed in cleanupTestCase, after the seams.
    std::unique_ptr<CTempDir> m_dir;
    CQueueSink m_sink;
    CRecordingPrompt m_prompt;
    // Refers to m_sink and m_prompt, which are declared before it and so outlive it; it is also
    // reset explicitly first in cleanup.
    std::unique_ptr<CScopedSeams> m_seams;

    static void Save(QWidget& widget, const QString& name)
    {
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // A 100 ms pause lets paint events still pending after exposure run before the grab.
        QTest::qWait(100);
        const QPixmap picture = widget.grab();
        QVERIFY(!picture.isNull());
        const QString folder = qEnvironmentVariable("TW_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(picture.save(folder + "/" + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<CTempDir>(CTempDir::MakeCurrent | CTempDir::OwnSettings);
        CNewsSchema::EnsureDataRoot(m_dir->Path());
        CFirstRunSettings::EnsureAll();
        // Installed after the settings are written and before any window is built, so every widget
        // made in the tests uses this sink and prompt.
        m_seams = std::make_unique<CScopedSeams>(&m_sink, &m_prompt);
        // These values fill the user and schedule pages that optionPages pictures.
        CEditReg reg;
        reg.WriteText(CEditReg::UserKey(), "Name", "Jo Doe");
        reg.WriteText(CEditReg::UserKey(), "Organization", "Harbour Camera Club");
        reg.WriteText(CEditReg::UserKey(), "FromEMailAddress", "jo.doe@example.org");
        reg.WriteText(CEditReg::UserKey(), "ReplyToEMailAddress", "jo.doe@example.org");
        reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
        reg.WriteNumber(CEditReg::ScheduleKey(), "Sat", 0);
        reg.WriteNumber(CEditReg::ScheduleKey(), "Sun", 0);
        // Hours 0 to 6 are written as keys "00" to "06", each with value 0; the key is "0" plus
        // the hour, so the loop only suits single-digit hours.
        for (int hour = 0; hour < 7; ++hour)
            reg.WriteNumber(CEditReg::ScheduleKey(), "0" + std::to_string(hour), 0);
    }
    void cleanupTestCase()
    {
        m_seams.reset();
        m_dir.reset();
    }

    void optionPages()
    {
        COptionSheet sheet;
        sheet.adjustSize();
        sheet.show();
        // The names follow the tab order, for indexes 0, 1 and 2 of Tabs().
        const char* names[] = {"options-user", "options-advanced", "options-schedule"};
        for (int page = 0; page < 3; ++page)
        {
            sheet.Tabs()->setCurrentIndex(page);
            Save(sheet, names[page]);
        }
    }

    void activityLog()
    {
        QWidget tab;
        tab.setWindowTitle("Log");
        // The layout, frame and toolbar all have tab as parent, so the stack-allocated tab deletes
        // them when the test ends.
        auto* layout = new QVBoxLayout(&tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* frame = new CFrameHistoryLog(&tab);
        auto* toolbar = new QToolBar(&tab);
        toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The toolbar holds the view's own start, stop and clear actions, so the picture shows
        // their current states.
        toolbar->addAction(frame->View()->StartAction());
        toolbar->addAction(frame->View()->StopAction());
        toolbar->addAction(frame->View()->ClearAction());
        layout->addWidget(toolbar);
        layout->addWidget(frame);
        tab.resize(900, 520);
        tab.show();

        const std::string group = "alt.binaries.pictures.boats";
        std::string text = "Initializing connection to news.example.org 1 time...\nOpening connection...\n"
                           "Connection opened\nScanning for expired articles of " +
                           group + "...\nSelecting news group " + group +
                           "...\nMessage count on server: 1844\nScanning messages of " + group +
                           "...\nCreating article list...\n";
        // Articles 1201 to 1212 each add four lines, plus a decoded-file line when the number
        // divides by 4 (1204, 1208, 1212); the size is 38 + number % 17, so 1201 gives 38 + 11 =
        // 49 KB.
        for (int number = 1201; number <= 1212; ++number)
        {
            const std::string id = std::to_string(number);
            text += "Downloading article " + id + "...\nDownloaded article " + id +
                    "  size: " + std::to_string(38 + number % 17) + " KB\nParsing article...\n";
            if (number % 4 == 0)
                text += "Decoded file - harbour_" + id + ".jpg\n";
            text += "Updating thread info...\n";
        }
        text += "Decoded multi-part file - regatta-2006.part1of3.jpg\n";
        frame->View()->AppendText(text);
        frame->View()->Drain();
        // 8 opening lines + 12 × 4 article lines + 3 decoded-file lines + 1 multi-part line = 60;
        // Drain is called before counting.
        QCOMPARE(frame->View()->History()->LineCount(), 60);
        Save(tab, "activity-log");
    }

    void statusForm()
    {
        {
            // Kept in its own block, so this access object is destroyed before the form reads the
            // same newsgroup.
            CAfxDataAccessNNTP data("news.example.org", "alt.binaries.pictures.boats", 0);
            for (int number = 1; number <= 1500; ++number)
            {
                CHeaderMap headers = {{"Subject", "Boat " + std::to_string(number)},
                                      {"Date", "Mon, 5 Jun 2006 14:03:12 -0700"},
                                      {"Sender", "Jo Doe"},
                                      {"SenderEMail", "jo@example.org"},
                                      {"Newsgroups", "alt.binaries.pictures.boats"}};
                data.AddArticle(headers, {}, std::to_string(number), false);
            }
            // Articles 1 to 20 are marked read, leaving 1480 unread of the 1500.
            data.Execute("update Article set ReadTag = '1' where ArticleID <= 20");
        }
        // Created without a parent; addTab below hands it to pane, which deletes it.
        auto* form = new CTopLeftPane1;
        // The form gets its selection through this callback, which always names the newsgroup
        // filled above.
        form->SetSelectionSource(
            [] {
                return CTopLeftPane1::CSelection{"news.example.org", "alt.binaries.pictures.boats", false};
            });
        form->SetPostQueueCount(2);
        QTabWidget pane;
        pane.setTabPosition(QTabWidget::South);
        pane.addTab(new QWidget, "Servers");
        pane.addTab(form, "Status");
        pane.setCurrentIndex(1);
        pane.resize(300, 420);
        pane.show();
        // Polled, because the counts arrive after the form is shown; "1,500" is the 1500 added
        // articles with a thousands separator.
        QTRY_COMPARE(form->ControlText(CTopLeftPane1::IDC_TOTAL), QString("1,500"));
        Save(pane, "status-form");
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
