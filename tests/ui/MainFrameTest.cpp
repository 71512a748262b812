// The main window without a news server: tabs, toolbars, tooltips, status bar
// messages, the mode, the layouts and what the close keeps.
#include "core/CEditReg.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "ui/CFrameSlideShow.h"
#include "ui/CFrameView.h"
#include "ui/CHistoryLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CNTreeView.h"
#include "ui/CPostArticleForm.h"
#include "ui/CSlideShow.h"
#include "ui/CTopLeftFrameForm.h"
#include "ui/CTopLeftPane1.h"
#include "ui/support/CUiTestSupport.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include <memory>

// init creates a fresh CUiTestRoot before each case and cleanup destroys it afterwards. Settings
// read through CUiTestRoot, CEditReg and CSeams are checked inside each case.
class MainFrameTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CUiTestRoot> m_root;

    // Shows a 1400x900 frame and waits for it to be exposed, then 50 ms more so pending events run
    // before widgets are inspected. A failed expose only warns, and the case goes on.
    std::unique_ptr<CMainFrame> Open()
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 900);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()))
            qWarning("window not exposed");
        QTest::qWait(50);
        return frame;
    }

    static std::string Stored(const char* name)
    {
        // Reads one text value under the workspace key through a fresh CEditReg. It is used after
        // a frame has closed to see what was saved.
        return CEditReg().ReadText(CEditReg::WorkSpaceKey(), name);
    }

private slots:
    void init() { m_root = std::make_unique<CUiTestRoot>(); }
    void cleanup() { m_root.reset(); }

    void TabsAndToolBarsInOrder()
    {
        auto frame = Open();
        QTabWidget* tabs = frame->Tabs();
        QCOMPARE(tabs->count(), 4);
        const char* bands[] = {"Read", "Post", "View", "Log "};
        // Each tab must show its own toolbar and hide the other three. The titles are compared
        // exactly, including the trailing space in "Log ".
        for (int tab = 0; tab < 4; ++tab)
        {
            tabs->setCurrentIndex(tab);
            // Lets the tab-change handling swap toolbar visibility before the check.
            QTest::qWait(10);
            QCOMPARE(frame->ToolBar(tab)->windowTitle(), QString::fromLatin1(bands[tab]));
            for (int other = 0; other < 4; ++other)
                QCOMPARE(frame->ToolBar(other)->isVisible(), other == tab);
        }
        QCOMPARE(frame->ToolBar(0)->objectName(), QStringLiteral("toolbar32774"));
        QCOMPARE(frame->ToolBar(3)->objectName(), QStringLiteral("toolbar32775"));
    }

    void ReadToolBarButtonsAndTooltips()
    {
        auto frame = Open();
        QList<int> commands;
        // Separators become 0 and actions with data give their int id. Actions without data are
        // skipped, so the list is the toolbar's command layout.
        for (QAction* action : frame->ToolBar(0)->actions())
            if (action->isSeparator())
                commands << 0;
            else if (action->data().isValid())
                commands << action->data().toInt();
        QCOMPARE(commands,
                 (QList<int>{32843, 32786, 32803, 0, 32792, 32793, 0, 32817, 32818, 0, 32819, 32816}));
        const std::pair<int, const char*> tips[] = {
            {32843, "Switch to synchronization mode. Currently in batch mode."},
            {32786, "Launch Autoscan"},
            {32803, "Stop Autoscan"},
            {32792, "Move to Next Article"},
            {32793, "Move to Previous Article"},
            {32817, "Reply to Sender"},
            {32818, "Reply to Group"},
            {32819, "Search and Filter Articles"},
            {32816, "Setup Options"},
            {32801, "Add Attachment"},
            {32802, "Delete Attachment"},
            {32829, "Clear Form"},
            {32799, "Post Article"},
            {32796, "Autoplay Media Files"},
            {32815, "Move to Next Media File"},
            {32798, "Move to Previous Media File"},
            {32797, "Stop Autoplay"},
            {32810, "Select Folder to Scan"},
            {32825, "Start Logging"},
            {32826, "Stop Logging"},
            {32827, "Clear Log"},
        };
        // Each tip is checked both through the ToolTipText lookup and on the action itself, so the
        // two must agree. The table covers commands on all four toolbars.
        for (const auto& [command, tip] : tips)
        {
            QCOMPARE(frame->ToolTipText(command), QString::fromLatin1(tip));
            QCOMPARE(frame->Command(command)->toolTip(), QString::fromLatin1(tip));
        }
        // An id with no command gives an empty string, not an error.
        QCOMPARE(frame->ToolTipText(12345), QString());
        // A new frame starts in batch mode, so the mode button reads "Sync".
        QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Sync"));
    }

    void EmptyHeaderListDisablesNavigation()
    {
        auto frame = Open();
        // With no headers loaded, navigation, reply and search commands are disabled. The mode,
        // launch autoscan and setup commands stay enabled, and stop autoscan is disabled.
        frame->UpdateCommandState();
        for (int command : {32792, 32793, 32817, 32818, 32819})
            QVERIFY2(!frame->Command(command)->isEnabled(), qPrintable(QString::number(command)));
        QVERIFY(frame->Command(32843)->isEnabled());
        QVERIFY(frame->Command(32786)->isEnabled());
        QVERIFY(!frame->Command(32803)->isEnabled());
        QVERIFY(frame->Command(32816)->isEnabled());
    }

    void StatusBarMessages()
    {
        auto frame = Open();
        QCOMPARE(frame->Progress()->toolTip(), QStringLiteral("Download Progress Indicator"));
        // Posts an update with a percent and a text, then runs pending events so the frame has
        // handled it before the next check.
        auto progress = [](float percent, const char* text)
        {
            CWindowMessage message =
                CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_UPDATE_SCREEN, text);
            message.percent = std::make_unique<float>(percent);
            CSeams::Sink().Post(std::move(message));
            QCoreApplication::processEvents();
        };
        progress(150.0f, "over");
        // 150 is clamped to 100.
        QCOMPARE(frame->Progress()->value(), 100);
        progress(37.9f, "part");
        // 37.9 is truncated to 37, and the text becomes the progress tooltip.
        QCOMPARE(frame->Progress()->value(), 37);
        QCOMPARE(frame->Progress()->toolTip(), QStringLiteral("part"));
        progress(-1.0f, "ignored");
        // A negative percent is ignored entirely; neither the value nor the tooltip changes.
        QCOMPARE(frame->Progress()->value(), 37);
        QCOMPARE(frame->Progress()->toolTip(), QStringLiteral("part"));

        CSeams::Sink().Post(
            CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_STATUS_TOOLTIP, "alt.test"));
        CSeams::Sink().Post(
            CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_SET_STATUS_TEXT, "Fetching"));
        CSeams::Sink().Post(CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_INDICATOR_BUSY));
        // All three posts are handled in one pass. The status tooltip replaces the progress
        // tooltip, the status text is set and the busy indicator turns on.
        QCoreApplication::processEvents();
        QCOMPARE(frame->Progress()->toolTip(), QStringLiteral("alt.test"));
        QCOMPARE(frame->StatusText(), QStringLiteral("Fetching"));
        QVERIFY(frame->IsBusyIndicator());
        CSeams::Sink().Post(CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_INDICATOR_IDLE));
        QCoreApplication::processEvents();
        QVERIFY(!frame->IsBusyIndicator());
        // Going idle also resets the progress bar to 0.
        QCOMPARE(frame->Progress()->value(), 0);
        QCOMPARE(frame->findChild<QLabel*>(QStringLiteral("statusIndicator"))->toolTip(),
                 QStringLiteral("Download Status Indicator"));
    }

    void LogLinesReachTheLogTab()
    {
        auto frame = Open();
        CSeams::Sink().Post(
            CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_LOG_MESSAGE, "first line"));
        CSeams::Sink().Post(
            CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_LOG_MESSAGE, "second line"));
        // Delivery is queued, so WaitFor polls until both lines arrive. Each line ends with its
        // text after the stamp.
        QVERIFY(WaitFor([&] { return LogLines(*frame).size() == 2; }));
        QVERIFY(LogLines(*frame)[0].endsWith(QStringLiteral("first line")));
        QVERIFY(LogLines(*frame)[1].endsWith(QStringLiteral("second line")));
        frame->Tabs()->setCurrentIndex(CMainFrame::LogTab);
        QTest::qWait(50);
        Shoot(frame.get(), QStringLiteral("main-window-log"));
    }

    void SentQueries()
    {
        auto frame = Open();
        int mode = -1;
        CWindowMessage query = CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_QUERY_SYNC_MODE);
        query.pointer = &mode;
        // Send is synchronous: the frame writes the current mode through the pointer before Send
        // returns, and 0 is the starting batch mode.
        CSeams::Sink().Send(query);
        QCOMPARE(mode, 0);
        QWidget* pane = reinterpret_cast<QWidget*>(0x1);
        CWindowMessage getPane = CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_GET_PANE, 0, 3);
        getPane.pointer = &pane;
        CSeams::Sink().Send(getPane);
        // Asking for pane 3 leaves the pointer holding its earlier value.
        QCOMPARE(pane, reinterpret_cast<QWidget*>(0x1));
        getPane = CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_GET_PANE, 0, 1);
        getPane.pointer = &pane;
        CSeams::Sink().Send(getPane);
        // Asking for pane 1 fills it with the tree view.
        QCOMPARE(pane, static_cast<QWidget*>(frame->Tree()));
    }

    void ModeButtonAndMemory()
    {
        {
            auto frame = Open();
            // In synchronization mode the button offers "Batch", the tooltip flips, and autoscan
            // cannot be launched.
            frame->SwitchMode();
            QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Batch"));
            QCOMPARE(frame->Command(32843)->toolTip(),
                     QStringLiteral("Switch to batch mode. Currently in synchronization mode."));
            QVERIFY(!frame->Command(32786)->isEnabled()); // no autoscan in synchronization mode
            frame->close();
        }
        // Closing stored the mode as "S", and the next frame reads it back.
        QCOMPARE(Stored("DownloadMode"), std::string("S"));
        {
            auto frame = Open();
            QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Batch"));
        }
        // Only exactly "S" selects synchronization mode.
        CUiTestRoot::SetText("WorkSpace", "DownloadMode", "s");
        auto frame = Open();
        // A lowercase "s" falls back to batch mode.
        QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Sync"));
    }

    void Layouts_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("Default Style") << 0;
        QTest::newRow("Outlook Style") << 1;
    }

    // Both layouts, and the pane sizes kept from one start to the next.
    void Layouts()
    {
        QFETCH(int, style);
        // Style 0 is the default layout and 1 the Outlook layout. The style is written before Open
        // because the frame reads it at startup.
        CUiTestRoot::SetNumber("Advanced", "OutlookStyle", static_cast<uint32_t>(style));
        QList<int> outer;
        QList<int> inner;
        {
            auto frame = Open();
            QCOMPARE(frame->LayoutStyle(), style);
            CFrameView* view = frame->FrameView();
            QWidget* header = view->HeaderList();
            QWidget* article = view->ArticleView();
            QWidget* left = view->TopLeft();
            QTest::qWait(50);
            if (style == 0)
            {
                // The article view spans the width under the tree and the header list.
                QVERIFY(article->mapTo(view, QPoint(0, 0)).y() > header->mapTo(view, QPoint(0, 0)).y());
                QVERIFY(article->width() > header->width());
                QVERIFY(view->Panes().count("CTopPane"));
            }
            else
            {
                // The article view sits below the header list, right of the tree.
                QCOMPARE(article->mapTo(view, QPoint(0, 0)).x(), header->mapTo(view, QPoint(0, 0)).x());
                QVERIFY(article->mapTo(view, QPoint(0, 0)).x() > left->mapTo(view, QPoint(0, 0)).x());
                QVERIFY(view->Panes().count("CRightPane"));
            }
            auto* outerSplitter = view->findChild<QSplitter*>(QStringLiteral("frameSplitter"));
            auto* innerSplitter =
                qobject_cast<QSplitter*>(view->Panes().at(style == 0 ? "CTopPane" : "CRightPane"));
            QVERIFY(outerSplitter && innerSplitter);
            const int outerTotal = outerSplitter->sizes()[0] + outerSplitter->sizes()[1];
            const int innerTotal = innerSplitter->sizes()[0] + innerSplitter->sizes()[1];
            // The two splitters are set to one third and one fifth of their totals, away from the
            // defaults. The sizes actually applied are read back after a short wait.
            outerSplitter->setSizes({outerTotal / 3, outerTotal - outerTotal / 3});
            innerSplitter->setSizes({innerTotal / 5, innerTotal - innerTotal / 5});
            QTest::qWait(20);
            outer = outerSplitter->sizes();
            inner = innerSplitter->sizes();
            Shoot(frame.get(), style == 0 ? QStringLiteral("layout-default-empty")
                                          : QStringLiteral("layout-outlook-empty"));
            frame->close();
        }
        // Closing must have stored positive pane geometry.
        QVERIFY(CEditReg().ReadNumber(CEditReg::WorkSpaceKey(), "CTopLeftFrameFormX") > 0);
        QVERIFY(CEditReg().ReadNumber(CEditReg::WorkSpaceKey(), "CViewArticleY") > 0);
        auto frame = Open();
        QTest::qWait(100);
        CFrameView* view = frame->FrameView();
        auto* outerSplitter = view->findChild<QSplitter*>(QStringLiteral("frameSplitter"));
        auto* innerSplitter =
            qobject_cast<QSplitter*>(view->Panes().at(style == 0 ? "CTopPane" : "CRightPane"));
        // The reopened frame restores each part of both splitters to within 2 pixels.
        for (int i = 0; i < 2; ++i)
        {
            QVERIFY2(std::abs(outerSplitter->sizes()[i] - outer[i]) <= 2, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(innerSplitter->sizes()[i] - inner[i]) <= 2, qPrintable(QString::number(i)));
        }
    }

    void CloseRemovesThePostFolder()
    {
        const std::string post = JoinPath(GetDataRoot(), "post");
        // A nested folder with a file in it; closing removes the whole post folder anyway.
        QVERIFY(QDir().mkpath(QString::fromStdString(post + "/sub")));
        CTempDir::WriteFile(post + "/sub/article.txt", "queued");
        auto frame = Open();
        frame->close();
        QVERIFY(!FileExists(post));
    }

    void LogToolBarCommands()
    {
        auto frame = Open();
        frame->Tabs()->setCurrentIndex(CMainFrame::LogTab);
        frame->Command(32826)->trigger(); // Stop Logging
        CSeams::Sink().Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, "dropped"));
        // The wait lets the posted text be handled. While logging is stopped it is dropped.
        QTest::qWait(20);
        QVERIFY(LogLines(*frame).isEmpty());
        frame->Command(32825)->trigger(); // Start Logging
        CSeams::Sink().Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, "kept"));
        QVERIFY(WaitFor([&] { return LogLines(*frame).size() == 1; }));
        frame->Command(32827)->trigger(); // Clear Log
        // Clear empties the list at once, with no wait.
        QVERIFY(LogLines(*frame).isEmpty());
        // The log toolbar holds the log pane's own Stop action object.
        QVERIFY(frame->ToolBar(CMainFrame::LogTab)->actions().contains(frame->LogPane()->StopAction()));
    }

    // The writer of the activity log asks whether anyone listens: only while logging,
    // and never once the window is gone.
    void ActivityLogPresenceFollowsLogging()
    {
        auto frame = Open();
        // HasWindow follows the logging flag, and it turns false once the frame is destroyed. A
        // post made after that is still processed to completion.
        QVERIFY(CSeams::Sink().HasWindow(EWindow::ActivityLog));
        frame->Command(32826)->trigger(); // Stop Logging
        QVERIFY(!CSeams::Sink().HasWindow(EWindow::ActivityLog));
        frame->Command(32825)->trigger();
        QVERIFY(CSeams::Sink().HasWindow(EWindow::ActivityLog));
        frame.reset();
        QVERIFY(!CSeams::Sink().HasWindow(EWindow::ActivityLog));
        CSeams::Sink().Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, "late"));
        QCoreApplication::processEvents();
    }

    void PostTabIsTheForm()
    {
        auto frame = Open();
        CPostArticleForm* form = frame->PostForm();
        QCOMPARE(frame->Tabs()->widget(CMainFrame::PostTab), form);
        // activateRequested switches to the Post tab and shows its toolbar. queueCountChanged
        // writes the count into the status pane's queue control.
        emit form->activateRequested();
        QCOMPARE(frame->Tabs()->currentIndex(), int(CMainFrame::PostTab));
        QVERIFY(frame->ToolBar(CMainFrame::PostTab)->isVisible());
        emit form->queueCountChanged(3);
        QCOMPARE(frame->StatusPane()->ControlText(CTopLeftPane1::IDC_POST_QUEUE), QStringLiteral("3"));

        form->NewsgroupsEdit()->setText(QStringLiteral("tarnwick.test"));
        form->SubjectEdit()->setText(QStringLiteral("Harbour at dawn"));
        form->BodyEdit()->setPlainText(QStringLiteral("Three pictures from this morning."));
        form->AddAttachment(QStringLiteral("harbour-1.jpg"));
        form->AddAttachment(QStringLiteral("harbour-2.jpg"));
        QTest::qWait(50);
        Shoot(frame.get(), QStringLiteral("main-window-post"));
        form->AttachmentList()->setCurrentRow(0);
        form->AttachmentList()->item(0)->setSelected(true);
        // Only the selected first attachment is deleted; Clear Form then empties the attachments
        // and all three text fields.
        frame->Command(CMainFrame::DeleteAttachmentCmd)->trigger();
        QCOMPARE(form->Attachments(), QStringList{QStringLiteral("harbour-2.jpg")});
        frame->Command(CMainFrame::ClearFormCmd)->trigger();
        QVERIFY(form->Attachments().isEmpty());
        QVERIFY(form->SubjectEdit()->text().isEmpty());
        QVERIFY(form->BodyEdit()->toPlainText().isEmpty());
        QVERIFY(form->NewsgroupsEdit()->text().isEmpty());
    }

    void ViewTabAutoplayStopsOnLeaving()
    {
        auto frame = Open();
        CFrameSlideShow* viewer = frame->SlideShow();
        QCOMPARE(frame->Tabs()->widget(CMainFrame::ViewTab), viewer);
        for (QAction* action : viewer->Commands())
            QVERIFY(frame->ToolBar(CMainFrame::ViewTab)->actions().contains(action));
        // The frame's autoplay command is the viewer's own action object.
        QCOMPARE(frame->Command(CMainFrame::AutoplayCmd), viewer->AutoplayAction());

        const QString folder = QString::fromStdString(m_root->Path()) + QStringLiteral("/pictures");
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"a.png", "b.png"})
        {
            // Two small images give LoadFolder something to load so autoplay can start.
            QImage picture(32, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(folder + QLatin1Char('/') + QLatin1String(name)));
        }
        frame->Tabs()->setCurrentIndex(CMainFrame::ViewTab);
        QVERIFY(viewer->View()->LoadFolder(folder));
        viewer->View()->StartAutoplay();
        QVERIFY(viewer->View()->Autoplay());
        frame->Tabs()->setCurrentIndex(CMainFrame::ReadTab);
        // Leaving the View tab stops autoplay.
        QVERIFY(!viewer->View()->Autoplay());
    }

    // OK on the option sheet starts the autoscan timer when the schedule is on.
    void SetupOpensTheOptionSheet()
    {
        auto frame = Open();
        QVERIFY(!frame->IsTimerRunning());
        // The schedule is switched on before Setup, so accepting the sheet starts the timer.
        CUiTestRoot::SetNumber("Schedule", "ActivateSchedule", 1);
        bool shown = false;
        // The driver catches the dialog by name and accepts it, so no real modal loop blocks the
        // case.
        m_root->Driver().OnDialog(QStringLiteral("COptionSheet"),
                                  [&](QWidget* sheet)
                                  {
                                      shown = true;
                                      static_cast<QDialog*>(sheet)->accept();
                                  });
        frame->Command(CMainFrame::SetupCmd)->trigger();
        QVERIFY(shown);
        QVERIFY(frame->IsTimerRunning());
    }

    // tarnwick-cli config set beside a running window: the window hears of the
    // section it changed and follows a schedule switched on elsewhere.
    void SettingsChangedByAnotherProcessReachTheWindow()
    {
        // The schedule starts off, so the timer is not running until the other process changes it.
        CUiTestRoot::SetNumber("Schedule", "ActivateSchedule", 0);
        auto frame = Open();
        QVERIFY(!frame->IsTimerRunning());
        QStringList changed;
        connect(frame.get(), &CMainFrame::settingsChanged, this,
                [&](const QString& keyPath) { changed << keyPath; });
        QProcess cli;
        // Runs the command-line tool from the build folder to switch the schedule on. It has up to
        // 60 s to exit with code 0.
        cli.start(QString(TW_BINARY_DIR) + "/app/tarnwick-cli",
                  {"config", "set", "Schedule", "ActivateSchedule", "1"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const QString schedule = QString::fromStdString(CEditReg::ScheduleKey());
        // Waits up to 20 s for a settingsChanged signal carrying the schedule key path, compared
        // without case. The timer must be running after that.
        QVERIFY(WaitFor([&] { return changed.contains(schedule, Qt::CaseInsensitive); }, 20000));
        QVERIFY(frame->IsTimerRunning());
    }

    void CompactionRequestAsksAndRemembers()
    {
        auto frame = Open();
        CModalDriver& driver = m_root->Driver();
        // The driver answers Yes to the next message box. It records the one question shown, and
        // the answer is stored as "Y" under the advanced key.
        driver.Answer(QMessageBox::Yes);
        frame->Command(32823)->trigger();
        QCOMPARE(driver.Texts(),
                 QStringList{QStringLiteral(
                     "Do you want to compact database when you start this program next time?")});
        QCOMPARE(CEditReg().ReadText(CEditReg::AdvancedKey(), "CompactStartup"), std::string("Y"));
    }
};

QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
