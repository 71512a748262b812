// The server tree and its dialogs, end to end against the test news server:
// add a server, download the list, add a category, subscribe, synchronize,
// switch modes, run and stop an autoscan, close during a run and start again.
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "nntp/IAbortDialog.h"
#include "ui/CAbortDownload.h"
#include "ui/CFrameView.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CMainFrame.h"
#include "ui/CNTreeView.h"
#include "ui/CNewsGroupListModel.h"
#include "ui/CPostArticleForm.h"
#include "ui/CSubscribeNewsGroupDlg.h"
#include "ui/CTopLeftFrameForm.h"
#include "ui/CTopLeftPane1.h"
#include "ui/CUpdateCategorySheet.h"
#include "ui/CViewArticle.h"
#include "ui/support/CUiTestSupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <memory>
#include <thread>

namespace
{
// Turns a menu into its action texts, with a separator written as "-", so a whole menu can be
// compared with one list.
QStringList MenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Finds the action whose data holds the command number, or null if none does; an action without
// data gives 0 from toInt.
QAction* MenuAction(QMenu* menu, int command)
{
    for (QAction* action : menu->actions())
        if (action->data().toInt() == command)
            return action;
    return nullptr;
}

// Presses OK in the first QDialogButtonBox found in the dialog; the dialog must have one with an
// OK button.
void ClickOk(QWidget* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    box->button(QDialogButtonBox::Ok)->click();
}

// Returns the total stored for the host, group and mode; CountArticles also fills the read count,
// which is not used.
int StoredArticles(const std::string& host, const std::string& group, int mode)
{
    int total = 0;
    int read = 0;
    CAfxDataAccessNNTP(host, group, mode).CountArticles(total, read);
    return total;
}
} // namespace

// Selects the list's last row (the oldest article) and waits for its page.
static void ShowOldestArticle(CMainFrame* frame, int atLeastRows)
{
    // qobject_cast gives null for widgets of other types, and the QVERIFY then ends the helper.
    auto* headers = qobject_cast<CHeaderViewUG*>(frame->FrameView()->HeaderList());
    auto* article = qobject_cast<CViewArticle*>(frame->FrameView()->ArticleView());
    QVERIFY(headers && article);
    // The list fills after the tree selection, so the row count is polled.
    QTRY_VERIFY(headers->model()->rowCount() >= atLeastRows);
    // The spy exists before the selection, so the load signal cannot be missed.
    QSignalSpy loaded(article, &CViewArticle::pageLoaded);
    headers->setFocus();
    // Focus goes to the list first; then the current index moves to the last row, column 3, which
    // starts the page load.
    headers->setCurrentIndex(headers->model()->index(headers->model()->rowCount() - 1, 3));
    // Passes only once the latest pageLoaded carries true as its first argument; waits up to 15
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toBool(), 15000);
    QVERIFY(article->url().isLocalFile());
    QTest::qWait(400); // the page's first paint
}

class ServerTreeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CUiTestRoot> m_root;

    // Shows a new main frame at a fixed size; if it is not exposed, only a warning is logged and
    // the test goes on.
    std::unique_ptr<CMainFrame> Open()
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->resize(1500, 940);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()))
            qWarning("window not exposed");
        // A short wait lets events queued by showing the frame run.
        QTest::qWait(50);
        return frame;
    }

    // A server, a category and a subscribed newsgroup straight in the catalogue.
    static void MakeCatalogue(const std::string& host, const std::string& category, const std::string& group)
    {
        CAfxDataAccessNNTP catalogue;
        CServerRecord server;
        server.host = host;
        server.rasEntry = "Default";
        catalogue.AddHost(server);
        int id = 0;
        // GetHostID reads back the ID that AddHost gave the server; AddNewsgroup needs it.
        catalogue.GetHostID(host, id);
        catalogue.AddNewsgroup(id, group);
        CCategoryOptions options;
        options.name = category;
        options.expiration = 30;
        options.autoScan = true;
        catalogue.AddCategory(host, options);
        // Subscribing puts the group under the category, so the tree shows it at host, category,
        // group.
        catalogue.SubscribeAll(category, {group}, host);
    }

private slots:
    void init() { m_root = std::make_unique<CUiTestRoot>(); }
    void cleanup() { m_root.reset(); }

    // The context menu differs by tree level: the root, server, category and newsgroup menus are
    // compared in full, then the newsgroup menu's states are checked before and after a mode
    // switch.
    void MenusByLevelAndMode()
    {
        MakeCatalogue("news.example.org", "Pictures", "alt.test");
        auto frame = Open();
        CNTreeView* tree = frame->Tree();
        // BuildContextMenu's result is owned here, so each menu is held in a unique_ptr.
        std::unique_ptr<QMenu> root(tree->BuildContextMenu(tree->Root()));
        QCOMPARE(MenuTexts(root.get()), QStringList{QStringLiteral("Add Server")});
        QTreeWidgetItem* server = tree->FindItem({QStringLiteral("news.example.org")});
        QVERIFY(server);
        std::unique_ptr<QMenu> serverMenu(tree->BuildContextMenu(server));
        QCOMPARE(MenuTexts(serverMenu.get()), (QStringList{"Download News Group List", "Update Server",
                                                           "Delete Server", "-", "Add Category"}));
        QTreeWidgetItem* category = tree->FindItem({"news.example.org", "Pictures"});
        std::unique_ptr<QMenu> categoryMenu(tree->BuildContextMenu(category));
        QCOMPARE(MenuTexts(categoryMenu.get()),
                 (QStringList{"Update Category", "Delete Category", "Delete All News Groups", "-",
                              "Add News Group from news.example.org", "Add News Group from Default"}));
        QTreeWidgetItem* group = tree->FindItem({"news.example.org", "Pictures", "alt.test"});
        QVERIFY(group);
        tree->setCurrentItem(group);
        std::unique_ptr<QMenu> batch(tree->BuildContextMenu(group));
        QCOMPARE(
            MenuTexts(batch.get()),
            (QStringList{"Refresh Articles / Reset Filter", "-", "Switch To Synchronization (On-Line) Mode",
                         "Switch To Batch (Off-Line) Mode", "-", "Synchronize Headers",
                         "Synchronize New Headers Only", "Batch download only this news group", "-",
                         "Delete Expired Headers", "Delete News Group", "Exit"}));
        // Batch mode: its own command checked and grey, synchronization commands grey.
        QVERIFY(MenuAction(batch.get(), 32845)->isChecked() && !MenuAction(batch.get(), 32845)->isEnabled());
        QVERIFY(!MenuAction(batch.get(), 32844)->isChecked() && MenuAction(batch.get(), 32844)->isEnabled());
        // These three commands are disabled here and must be enabled after the switch below.
        for (int command : {32842, 32847, 32848})
            QVERIFY(!MenuAction(batch.get(), command)->isEnabled());
        QVERIFY(MenuAction(batch.get(), 219)->isEnabled());
        QVERIFY(MenuAction(batch.get(), 32785)->isEnabled());

        // The switch runs at once when triggered; the frame's command 32843 then reads "Batch".
        MenuAction(batch.get(), 32844)->trigger();
        QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Batch"));
        // A new menu is built to read the states after the switch.
        std::unique_ptr<QMenu> sync(tree->BuildContextMenu(group));
        QVERIFY(MenuAction(sync.get(), 32844)->isChecked() && !MenuAction(sync.get(), 32844)->isEnabled());
        QVERIFY(MenuAction(sync.get(), 32845)->isEnabled() && !MenuAction(sync.get(), 32845)->isChecked());
        for (int command : {32842, 32847, 32848})
            QVERIFY(MenuAction(sync.get(), command)->isEnabled());
        // 219 is enabled before the switch and disabled after it.
        QVERIFY(!MenuAction(sync.get(), 219)->isEnabled());
    }

    // Deleting a group, all groups or the server asks first: No keeps the item, Yes removes it
    // from the tree and the catalogue, and deleting the server also removes its data folder.
    void DeleteCommandsAskFirst()
    {
        MakeCatalogue("news.example.org", "Pictures", "alt.one");
        {
            // A second subscribed group, so DeleteAllNewsGroups still has one to remove after
            // alt.one is gone.
            CAfxDataAccessNNTP catalogue;
            int id = 0;
            catalogue.GetHostID("news.example.org", id);
            catalogue.AddNewsgroup(id, "alt.two");
            catalogue.SubscribeAll("Pictures", {"alt.two"}, "news.example.org");
        }
        auto frame = Open();
        CNTreeView* tree = frame->Tree();
        CModalDriver& driver = m_root->Driver();
        QTreeWidgetItem* one = tree->FindItem({"news.example.org", "Pictures", "alt.one"});
        tree->setCurrentItem(one);
        // The answer is given before the command, which asks while RunCommand blocks.
        driver.Answer(QMessageBox::No);
        tree->RunCommand(CNTreeView::DeleteNewsGroup);
        QVERIFY(tree->FindItem({"news.example.org", "Pictures", "alt.one"}));
        driver.Answer(QMessageBox::Yes);
        tree->RunCommand(CNTreeView::DeleteNewsGroup);
        QVERIFY(!tree->FindItem({"news.example.org", "Pictures", "alt.one"}));
        QVERIFY(!CAfxDataAccessNNTP().IsSubscribed("alt.one", "news.example.org"));
        // Texts keeps every message shown; the last is the delete question.
        QCOMPARE(driver.Texts().last(),
                 QStringLiteral("All of the saved articles will be permanently deleted. Are you sure?"));

        // "Delete News Group" on a category does nothing.
        QTreeWidgetItem* category = tree->FindItem({"news.example.org", "Pictures"});
        tree->setCurrentItem(category);
        // The message count before the command; an unchanged count shows no question was asked.
        const int asked = driver.Texts().size();
        tree->RunCommand(CNTreeView::DeleteNewsGroup);
        QCOMPARE(driver.Texts().size(), asked);

        driver.Answer(QMessageBox::Yes);
        tree->RunCommand(CNTreeView::DeleteAllNewsGroups);
        QCOMPARE(category->childCount(), 0);
        QVERIFY(!CAfxDataAccessNNTP().IsSubscribed("alt.two", "news.example.org"));

        QTreeWidgetItem* server = tree->FindItem({"news.example.org"});
        const std::string folder = JoinPath(GetDataRoot(), "news.example.org");
        // A group folder is made under the server's data folder, so the server delete has files on
        // disk to remove.
        QVERIFY(QDir().mkpath(QString::fromStdString(folder + "/alt.one")));
        tree->setCurrentItem(server);
        driver.Answer(QMessageBox::Yes);
        tree->RunCommand(CNTreeView::DeleteServer);
        QVERIFY(!tree->FindItem({"news.example.org"}));
        QVERIFY(!FileExists(folder));
        QVERIFY(CAfxDataAccessNNTP().ListServers().empty());
    }

    void CategorySheetPages()
    {
        MakeCatalogue("news.example.org", "Pictures", "alt.test");
        // 21 differs from MakeCatalogue's 30, so the sheet's value shows it comes from this
        // setting.
        CUiTestRoot::SetNumber("Advanced", "ExpirationDays", 21);
        auto frame = Open();
        CNTreeView* tree = frame->Tree();
        CModalDriver& driver = m_root->Driver();
        // With the server selected, the new category goes under it.
        tree->setCurrentItem(tree->FindItem({"news.example.org"}));
        bool seen = false;
        driver.OnDialog(
            QStringLiteral("CUpdateCategorySheet"),
            [&](QWidget* widget)
            {
                auto* sheet = static_cast<CUpdateCategorySheet*>(widget);
                QCOMPARE(sheet->windowTitle(), QStringLiteral("Add Category"));
                QCOMPARE(sheet->findChild<QSpinBox*>(QStringLiteral("expireDays"))->value(), 21);
                QVERIFY(sheet->findChild<QCheckBox*>(QStringLiteral("autoscan"))->isChecked());
                // A blank name keeps the general page.
                sheet->Pages()->setCurrentIndex(1);
                // Gives any page-change handling time to run before the index is read back.
                QTest::qWait(200);
                // Still 0 with a blank name; the "Category is blank." message this raises is
                // checked after the dialog.
                QCOMPARE(sheet->Pages()->currentIndex(), 0);
                sheet->findChild<QLineEdit*>(QStringLiteral("categoryName"))->setText("Discussions");
                // The include and exclude pages are found by object name, and each has its own
                // "words" editor.
                QWidget* include = sheet->findChild<QWidget*>(QStringLiteral("CMessageFilterDlg"));
                include->findChild<QCheckBox*>(QStringLiteral("subject"))->setChecked(true);
                include->findChild<QPlainTextEdit*>(QStringLiteral("words"))
                    ->setPlainText(QStringLiteral("newsreader\nretention"));
                QWidget* exclude = sheet->findChild<QWidget*>(QStringLiteral("CExcludeMsgFilterDlg"));
                exclude->findChild<QCheckBox*>(QStringLiteral("body"))->setChecked(true);
                exclude->findChild<QPlainTextEdit*>(QStringLiteral("words"))
                    ->setPlainText(QStringLiteral("please ignore"));
                // Each of the three pages is shown in turn and pictured.
                for (int page = 0; page < 3; ++page)
                {
                    sheet->Pages()->setCurrentIndex(page);
                    QTest::qWait(30);
                    Shoot(sheet, QStringLiteral("category-sheet-%1").arg(page));
                }
                ClickOk(sheet);
                seen = true;
            });
        tree->RunCommand(CNTreeView::AddCategory);
        QVERIFY(seen);
        QVERIFY(driver.Texts().contains(QStringLiteral("Category is blank.")));
        QVERIFY(tree->FindItem({"news.example.org", "Discussions"}));
        CCategoryOptions stored;
        CAfxDataAccessNNTP().GetCategory("news.example.org", "Discussions", stored);
        QCOMPARE(stored.expiration, 21);
        // Only the boxes ticked in the sheet are set, and autoScan is on from its default.
        QVERIFY(stored.autoScan && stored.includeSubject && !stored.includeBody && stored.excludeBody);
        // The stored text has CRLF where the editor had a newline; the update sheet shows it with
        // "\n" again.
        QCOMPARE(stored.includeText, std::string("newsreader\r\nretention"));
        QCOMPARE(stored.excludeText, std::string("please ignore"));

        // Update shows what is stored and renames the item.
        tree->setCurrentItem(tree->FindItem({"news.example.org", "Discussions"}));
        driver.OnDialog(
            QStringLiteral("CUpdateCategorySheet"),
            [&](QWidget* sheet)
            {
                QCOMPARE(sheet->windowTitle(), QStringLiteral("Update Category"));
                QWidget* include = sheet->findChild<QWidget*>(QStringLiteral("CMessageFilterDlg"));
                QCOMPARE(include->findChild<QPlainTextEdit*>(QStringLiteral("words"))->toPlainText(),
                         QStringLiteral("newsreader\nretention"));
                sheet->findChild<QLineEdit*>(QStringLiteral("categoryName"))->setText("Talk");
                ClickOk(sheet);
            });
        tree->RunCommand(CNTreeView::UpdateCategory);
        QVERIFY(tree->FindItem({"news.example.org", "Talk"}));
    }

    // Exec keeps the dialog modal while a worker runs in another thread and polls the shared flag;
    // cancelling makes the flag non-zero, the worker then ends, and the status and progress it
    // sent stay on the dialog.
    void AbortDialogCancelStopsTheWorker()
    {
        auto frame = Open();
        CAbortDownload dialog(QStringLiteral("Downloading a list of headers from server..."), frame.get());
        // The worker holds its own copy of the shared pointer, so the flag lives as long as either
        // side needs it.
        auto flag = std::make_shared<std::atomic<int>>(0);
        std::atomic<bool> ended{false};
        // The timer fires inside the dialog's event loop, 300 ms after it starts, to picture the
        // dialog and cancel it.
        QTimer::singleShot(300,
                           [&]
                           {
                               Shoot(&dialog, QStringLiteral("abort-dialog"));
                               QElapsedTimer clock;
                               clock.start();
                               dialog.reject();
                               // reject() must return within CancelWaitMs, so its wait for the
                               // worker is bounded.
                               QVERIFY(clock.elapsed() < CAbortDownload::CancelWaitMs);
                           });
        const int result = dialog.Exec(flag, *flag,
                                       [flag, &ended](IAbortDialog& link)
                                       {
                                           // The worker waits until the dialog reports it exists
                                           // before sending status and progress.
                                           while (!link.Exists())
                                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                           link.SetStatus("1200 headers downloaded... Please wait.");
                                           // Minimum 0, maximum 3000, value 1200; the value is
                                           // read back below through ProgressValue.
                                           link.SetProgress(0, 3000, 1200);
                                           // Checks every 10 ms until cancelling makes the flag
                                           // non-zero.
                                           while (flag->load() == 0)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                           ended = true;
                                       });
        QCOMPARE(result, int(QDialog::Rejected));
        // ended is already true, so the worker had finished before Exec returned.
        QVERIFY(ended.load());
        QCOMPARE(dialog.StatusText(), QStringLiteral("1200 headers downloaded... Please wait."));
        QCOMPARE(dialog.ProgressValue(), 1200);
    }

    void EndToEndAgainstTheNewsServer()
    {
        QString why;
        // Needs the test news server; without it the test is skipped, or fails when CI is "true".
        if (!CTestNewsServer::Available(why))
        {
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
        CTestNewsServer news(QStringLiteral("ui"));
        QVERIFY(news.Made());
        // The articles posted here are the ones the later steps count, search and quote.
        QVERIFY2(news.PostDiscussion(why), qPrintable(why));
        const QString group = news.Group();
        const std::string host = "127.0.0.1";
        CModalDriver& driver = m_root->Driver();
        auto frame = Open();
        CNTreeView* tree = frame->Tree();

        // Add the server, with the connection test.
        tree->setCurrentItem(tree->Root());
        driver.OnDialog(QStringLiteral("CAddServer"),
                        [](QWidget* dialog)
                        {
                            dialog->findChild<QLineEdit*>(QStringLiteral("host"))->setText("127.0.0.1");
                            Shoot(dialog, QStringLiteral("server-dialog"));
                            ClickOk(dialog);
                        });
        driver.Answer(QMessageBox::Yes); // test the connection
        driver.Answer(QMessageBox::Ok);  // its verdict
        tree->RunCommand(CNTreeView::AddServer);
        QVERIFY(driver.Idle());
        QVERIFY(driver.Texts().contains(QStringLiteral("Connection to server is successful.")));
        QTreeWidgetItem* server = tree->FindItem({QStringLiteral("127.0.0.1")});
        QVERIFY(server);

        // The newsgroup list, behind the abort dialog.
        tree->setCurrentItem(server);
        QString listStatus;
        // The handler only reads the abort dialog's message; the dialog closes by itself when the
        // list is in.
        driver.OnDialog(QStringLiteral("CAbortDownload"), [&](QWidget* dialog)
                        { listStatus = dialog->findChild<QLabel*>(QStringLiteral("message"))->text(); });
        tree->RunCommand(CNTreeView::DownloadGroupList);
        QCOMPARE(listStatus, QStringLiteral("Downloading a list of news groups from server..."));
        std::vector<std::string> listed = CAfxDataAccessNNTP().ListNewsgroups(host);
        QVERIFY(std::find(listed.begin(), listed.end(), group.toStdString()) != listed.end());

        // A category and the subscription.
        driver.OnDialog(
            QStringLiteral("CUpdateCategorySheet"),
            [](QWidget* sheet)
            {
                sheet->findChild<QLineEdit*>(QStringLiteral("categoryName"))->setText("Discussions");
                ClickOk(sheet);
            });
        tree->RunCommand(CNTreeView::AddCategory);
        QTreeWidgetItem* category = tree->FindItem({"127.0.0.1", "Discussions"});
        QVERIFY(category);
        tree->setCurrentItem(category);
        driver.OnDialog(QStringLiteral("CSubscribeNewsGroupDlg"),
                        [&](QWidget* widget)
                        {
                            auto* dialog = static_cast<CSubscribeNewsGroupDlg*>(widget);
                            // The filter and search narrow the list; the row naming the test group
                            // is made current, then added to the chosen list.
                            dialog->FilterEdit()->setText(QStringLiteral("local."));
                            dialog->findChild<QPushButton*>(QStringLiteral("search"))->click();
                            CNewsGroupListModel* names = dialog->Model();
                            for (int row = 0; row < names->rowCount(); ++row)
                                if (names->NameAt(row) == group)
                                    dialog->Grid()->setCurrentIndex(names->index(row, 0));
                            dialog->findChild<QPushButton*>(QStringLiteral("add"))->click();
                            QCOMPARE(dialog->ChosenList()->count(), 1);
                            Shoot(dialog, QStringLiteral("subscribe-dialog"));
                            ClickOk(dialog);
                        });
        tree->RunCommand(CNTreeView::AddGroupFromServer);
        QTreeWidgetItem* newsgroup = tree->FindItem({"127.0.0.1", "Discussions", group});
        QVERIFY(newsgroup);
        QVERIFY(CAfxDataAccessNNTP().IsSubscribed(group.toStdString(), host));

        // Synchronization mode: the headers into the on-line database.
        tree->setCurrentItem(newsgroup);
        // The mode command's text is checked after each switch: "Batch" after this one, "Sync"
        // after the switch to batch.
        tree->RunCommand(CNTreeView::SwitchToSync);
        QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Batch"));
        tree->RunCommand(CNTreeView::SynchronizeHeaders);
        // Mode 1 here and mode 0 after the autoscan read separate stores, each expected to hold
        // the same 12 articles.
        QCOMPARE(StoredArticles(host, group.toStdString(), 1), 12);
        QCOMPARE(frame->StatusPane()->ControlText(CTopLeftPane1::IDC_TOTAL), QStringLiteral("12"));

        // Batch mode and an autoscan: log lines and progress arrive, then idle.
        tree->RunCommand(CNTreeView::SwitchToBatch);
        QCOMPARE(frame->Command(32843)->text(), QStringLiteral("Sync"));
        int highest = 0;
        // Keeps the highest value the progress bar reaches, since the bar can be back at 0 when
        // the run ends.
        connect(frame->Progress(), &QProgressBar::valueChanged,
                [&](int value) { highest = std::max(highest, value); });
        bool sawBusy = false;
        // Command 32786 starts the run and brings the log tab forward at once.
        frame->Command(32786)->trigger();
        QCOMPARE(frame->Tabs()->currentIndex(), int(CMainFrame::LogTab));
        // Polls for up to 60 s until the scheduler stops, noting on the way whether the busy
        // indicator was ever on.
        QVERIFY(WaitFor(
            [&]
            {
                sawBusy = sawBusy || frame->IsBusyIndicator();
                return !frame->Scheduler().IsRunning();
            },
            60000));
        // The busy indicator can clear after the scheduler stops, so it gets its own wait.
        QVERIFY(WaitFor([&] { return !frame->IsBusyIndicator(); }));
        Shoot(frame.get(), QStringLiteral("log-after-autoscan"));
        const QString log = LogLines(*frame).join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QStringLiteral("Selecting news group ") + group), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Downloading article ")));
        QVERIFY(log.contains(QStringLiteral("Completed.")));
        QVERIFY(sawBusy);
        QVERIFY(highest > 0);
        QCOMPARE(StoredArticles(host, group.toStdString(), 0), 12);

        // The main window in both layouts with the articles, for the screenshots.
        frame->Tabs()->setCurrentIndex(CMainFrame::ReadTab);
        tree->setCurrentItem(newsgroup);
        frame->FrameView()->TopLeft()->setCurrentIndex(0);
        // The stored articles are listed; selecting one shows its page.
        ShowOldestArticle(frame.get(), 12);
        // "Reply to Group" from the toolbar: the post form quotes the page shown.
        frame->Command(CMainFrame::ReplyGroupCmd)->trigger();
        // The post tab comes forward after the command returns, so the index is polled.
        QTRY_COMPARE(frame->Tabs()->currentIndex(), int(CMainFrame::PostTab));
        QCOMPARE(frame->PostForm()->SubjectEdit()->text(),
                 QStringLiteral("Re: Which newsreader do you use for binaries?"));
        QCOMPARE(frame->PostForm()->NewsgroupsEdit()->text(), group);
        const QStringList quoted = frame->PostForm()->BodyEdit()->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(quoted.size() > 2);
        // Every body line must start with ">", so the reply holds only quoted text.
        for (const QString& line : quoted)
            QVERIFY2(line.startsWith(QLatin1Char('>')), qPrintable(line));
        QVERIFY(quoted.join(QLatin1Char('\n')).contains(QStringLiteral("joins multi-part posts on its own")));
        frame->Tabs()->setCurrentIndex(CMainFrame::ReadTab);
        QTest::qWait(300);
        Shoot(frame.get(), QStringLiteral("main-window-default"));
        // "Search and Filter Articles", then the list of what it found.
        driver.OnDialog(
            QStringLiteral("CSearchDlg"),
            [&](QWidget* dialog)
            {
                // Searched in subjects by default; two articles match both words.
                dialog->findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText("server retention");
                dialog->findChild<QPushButton*>(QStringLiteral("start"))->click();
            });
        frame->Command(CMainFrame::SearchCmd)->trigger();
        QVERIFY(driver.Idle());
        auto* headers = qobject_cast<CHeaderViewUG*>(frame->FrameView()->HeaderList());
        QCOMPARE(headers->Display(), CArticleTable::DisplaySearchResult);
        QCOMPARE(headers->model()->rowCount(), 2);
        // Selecting the first result loads its page for the picture.
        headers->setCurrentIndex(headers->model()->index(0, 3));
        QTest::qWait(600);
        Shoot(frame.get(), QStringLiteral("main-window-search"));
        headers->DisplayAll();
        // The page's newsgroup link selects the subscribed newsgroup in the tree.
        tree->setCurrentItem(tree->FindItem({"127.0.0.1", "Discussions"}));
        // The signal is emitted by hand, as a click on the page's link would; the tree's current
        // item was moved to the category first, so the group being current again shows the link
        // worked.
        emit qobject_cast<CViewArticle*>(frame->FrameView()->ArticleView())->newsgroupLinkClicked(group);
        QCOMPARE(tree->currentItem(), newsgroup);
        // Closing and destroying the frame lets the next Open start from stored state, as a new
        // session would.
        frame->close();
        frame.reset();

        // A longer run, stopped from the toolbar, then one ended by closing the window.
        QVERIFY(news.Post(QStringLiteral("Bulk <bulk@example.org>"), QStringLiteral("bulk"),
                          QStringLiteral("x"), why));
        // One bulk article plus 150 digests on top of the 12 gives 163, the count WaitForCount
        // waits for on the server.
        for (int i = 0; i < 150; ++i)
            QVERIFY(news.Post(QStringLiteral("Karl Lund <karl@example.org>"),
                              QStringLiteral("Weekly digest, issue %1").arg(i + 1),
                              QStringLiteral("Digest text %1").arg(i), why));
        QVERIFY(news.WaitForCount(163));
        // Written before Open so the new frame reads it; LayoutStyle then returns 1.
        CUiTestRoot::SetNumber("Advanced", "OutlookStyle", 1);
        frame = Open();
        QCOMPARE(frame->LayoutStyle(), 1);
        QVERIFY(frame->Tree()->FindItem({"127.0.0.1", "Discussions", group})); // the tree came back
        frame->Command(32786)->trigger();
        // Waits until the log shows an article download, so the stop below meets a run in
        // progress.
        QVERIFY(WaitFor(
            [&] {
                return LogLines(*frame)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Downloading article"));
            }));
        QVERIFY(frame->Scheduler().IsRunning());
        QElapsedTimer clock;
        clock.start();
        // The stop is triggered here; the same clock then bounds how long the run takes to end,
        // 5.5 s.
        frame->Command(32803)->trigger();
        QVERIFY(clock.elapsed() < 500); // the window's thread does not wait for the worker
        QVERIFY(WaitFor([&] { return !frame->Scheduler().IsRunning(); }, 5500));
        QVERIFY(clock.elapsed() < 5500);
        QVERIFY(WaitFor(
            [&] {
                return LogLines(*frame).join(QLatin1Char('\n')).contains(QStringLiteral("Download aborted"));
            }));
        const QString stopped = LogLines(*frame).join(QLatin1Char('\n'));
        QVERIFY(stopped.indexOf(QStringLiteral("Stopping download...")) <
                stopped.indexOf(QStringLiteral("Download aborted")));
        QVERIFY(!frame->IsBusyIndicator());
        // After the stop the progress bar is back at 0.
        QCOMPARE(frame->Progress()->value(), 0);
        // Fewer than 163 stored shows the run was cut short; the last run fetches the rest.
        QVERIFY(StoredArticles(host, group.toStdString(), 0) < 163);

        frame->Tabs()->setCurrentIndex(CMainFrame::ReadTab);
        frame->Tree()->setCurrentItem(frame->Tree()->FindItem({"127.0.0.1", "Discussions", group}));
        frame->FrameView()->TopLeft()->setCurrentIndex(1); // the newsgroup's counts
        // At least one article was stored before the stop, so the list has a row to open.
        ShowOldestArticle(frame.get(), 1);
        Shoot(frame.get(), QStringLiteral("main-window-outlook"));
        frame->FrameView()->TopLeft()->setCurrentIndex(0);

        // A third run, this time ended by closing the window.
        frame->Command(32786)->trigger();
        QVERIFY(WaitFor([&] { return frame->Scheduler().IsRunning(); }));
        QTest::qWait(200);
        clock.restart();
        // close() must end the run and stop the timer within 5.5 s, and the download mode "B" is
        // saved.
        frame->close();
        QVERIFY(clock.elapsed() < 5500);
        QVERIFY(!frame->Scheduler().IsRunning());
        QVERIFY(!frame->IsTimerRunning());
        QCOMPARE(CEditReg().ReadText(CEditReg::WorkSpaceKey(), "DownloadMode"), std::string("B"));
        frame.reset();

        // What was stored stays readable, and a run started afresh completes it.
        frame = Open();
        // The new run fetches what the stopped and closed runs left, with up to two minutes to
        // reach all 163.
        frame->Command(32786)->trigger();
        QVERIFY(WaitFor([&] { return !frame->Scheduler().IsRunning(); }, 120000));
        QCOMPARE(StoredArticles(host, group.toStdString(), 0), 163);
    }
};

QTEST_MAIN(ServerTreeTest)
#include "ServerTreeTest.moc"
