/*
 * Builds the main window: four tabs (Read, Post, View, Log), each with its own toolbar shown only
 * while its tab is current, plus the menus, the status bar and the autoscan scheduler. One command
 * table gives every command its tooltip and its QAction; tabs that own actions hand them in
 * through AdoptAction. Settings changes can arrive on any thread and are queued onto the GUI
 * thread, where a schedule change rebuilds the autoscan timer. Construction order matters:
 * tooltips before actions, tabs before toolbars, and the status bar before the mode look. Closing
 * saves the workspace, stops autoscan and empties the post folder.
 */
#include "ui/CMainFrame.h"

#include "core/CDirectoryInfo.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/CSettingsFile.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CDownloadEx.h"
#include "ui/CAppIcon.h"
#include "ui/CFrameHistoryLog.h"
#include "ui/CFrameSlideShow.h"
#include "ui/CFrameView.h"
#include "ui/CGreenProgressBar.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CHistoryLogView.h"
#include "ui/CNTreeView.h"
#include "ui/CNzbActions.h"
#include "ui/CPostArticleForm.h"
#include "ui/CQtMessageSink.h"
#include "ui/CReadingPaneLink.h"
#include "ui/CSettingsWatcher.h"
#include "ui/CSubscribeNewsGroupDlg.h"
#include "ui/CToolbarIcons.h"
#include "ui/CTopLeftFrameForm.h"
#include "ui/CTopLeftPane1.h"
#include "ui/CViewArticle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace
{
// One row per toolbar command: its number, its tooltip text and its picture.
struct CCommandInfo
{
    int command;
    const char* tooltip;
    CToolbarIcons::EIcon icon;
};

// The tooltip table; the mode button's text follows the mode.
const std::vector<CCommandInfo>& CommandTable()
{
    static const std::vector<CCommandInfo> table = {
        {CMainFrame::SwitchModeCmd, "Switch to synchronization mode. Currently in batch mode.",
         CToolbarIcons::ModeSync},
        {CMainFrame::LaunchAutoscanCmd, "Launch Autoscan", CToolbarIcons::Launch},
        {CMainFrame::StopAutoscanCmd, "Stop Autoscan", CToolbarIcons::Stop},
        {CMainFrame::NextArticleCmd, "Move to Next Article", CToolbarIcons::Next},
        {CMainFrame::PreviousArticleCmd, "Move to Previous Article", CToolbarIcons::Previous},
        {CMainFrame::ReplySenderCmd, "Reply to Sender", CToolbarIcons::ReplySender},
        {CMainFrame::ReplyGroupCmd, "Reply to Group", CToolbarIcons::ReplyGroup},
        {CMainFrame::SearchCmd, "Search and Filter Articles", CToolbarIcons::Search},
        {CMainFrame::SetupCmd, "Setup Options", CToolbarIcons::Setup},
        {CMainFrame::AddAttachmentCmd, "Add Attachment", CToolbarIcons::AddAttachment},
        {CMainFrame::DeleteAttachmentCmd, "Delete Attachment", CToolbarIcons::DeleteAttachment},
        {CMainFrame::ClearFormCmd, "Clear Form", CToolbarIcons::ClearForm},
        {CMainFrame::PostArticleCmd, "Post Article", CToolbarIcons::PostArticle},
        {CMainFrame::AutoplayCmd, "Autoplay Media Files", CToolbarIcons::Autoplay},
        {CMainFrame::NextMediaCmd, "Move to Next Media File", CToolbarIcons::NextMedia},
        {CMainFrame::PreviousMediaCmd, "Move to Previous Media File", CToolbarIcons::PreviousMedia},
        {CMainFrame::StopAutoplayCmd, "Stop Autoplay", CToolbarIcons::StopAutoplay},
        {CMainFrame::SelectFolderCmd, "Select Folder to Scan", CToolbarIcons::SelectFolder},
        {CMainFrame::StartLoggingCmd, "Start Logging", CToolbarIcons::StartLog},
        {CMainFrame::StopLoggingCmd, "Stop Logging", CToolbarIcons::StopLog},
        {CMainFrame::ClearLogCmd, "Clear Log", CToolbarIcons::ClearLog},
    };
    return table;
}

// Buttons of each tab's toolbar; 0 is a separator.
const std::vector<int>& ToolBarButtons(int tab)
{
    // Indexed by tab, 0 to 3, in the order the tabs are added. tab is not checked, so callers must
    // pass only those values.
    static const std::vector<int> buttons[4] = {
        {CMainFrame::SwitchModeCmd, CMainFrame::LaunchAutoscanCmd, CMainFrame::StopAutoscanCmd, 0,
         CMainFrame::NextArticleCmd, CMainFrame::PreviousArticleCmd, 0, CMainFrame::ReplySenderCmd,
         CMainFrame::ReplyGroupCmd, 0, CMainFrame::SearchCmd, CMainFrame::SetupCmd},
        {CMainFrame::AddAttachmentCmd, CMainFrame::DeleteAttachmentCmd, CMainFrame::ClearFormCmd,
         CMainFrame::PostArticleCmd},
        {CMainFrame::AutoplayCmd, CMainFrame::NextMediaCmd, CMainFrame::PreviousMediaCmd,
         CMainFrame::StopAutoplayCmd, 0, CMainFrame::SelectFolderCmd},
        {CMainFrame::StartLoggingCmd, CMainFrame::StopLoggingCmd, CMainFrame::ClearLogCmd},
    };
    return buttons[tab];
}

const char* const BandLabels[4] = {"Read", "Post", "View", "Log "};
// Used only to build each toolbar's object name, "toolbar" followed by the number.
const int ToolBarControls[4] = {32774, 32772, 32773, 32775};

// The runner copies the context and the listener's shared_ptr, so each autoscan job can run after
// this function returns. It returns true when the download reports a nonzero Failed() count.
CAutoscanScheduler::JobRunner BatchRunner(const CEngineContext& context,
                                          std::shared_ptr<IArticleListener> rowEvents)
{
    return [context, rowEvents](const CScanStruct& job)
    {
        CDownloadEx download(job.host, job.newsgroup, context);
        // Rows of the newsgroup on show appear as their articles are stored.
        download.SetArticleListener(rowEvents);
        download.Download();
        return download.Failed() != 0;
    };
}

std::vector<CScanStruct> CatalogueJobs()
{
    // Reads the autoscan jobs from the database afresh on every call.
    return CAfxDataAccessNNTP().ListAutoscanJobs();
}

CQtMessageSink* QtSink()
{
    // Null when the installed sink is not a CQtMessageSink; the window then skips every sink
    // registration.
    return dynamic_cast<CQtMessageSink*>(&CSeams::Sink());
}
} // namespace

// m_scheduler is built from m_context, m_flags and m_rowEvents, so those members must be declared,
// and therefore constructed, before it.
CMainFrame::CMainFrame(QWidget* parent, bool developerMode)
    : QMainWindow(parent),
      m_scheduler(m_context, m_flags, BatchRunner(m_context, m_rowEvents), CatalogueJobs),
      m_developerMode(developerMode)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(CAppIcon::Icon());
    // Tooltips come first because CreateActions takes each action's text from ToolTipText. The
    // style is read before CreateTabs builds the Read tab with it.
    FillToolTips();
    ReadLayoutStyle();
    m_scheduler.LoadDownloadMode();
    m_flags.Publish();
    if (CQtMessageSink* sink = QtSink())
        sink->Register(EWindow::MainWindow, this);

    // m_nzb must exist before CreateStatusBar and CreateTabs, since both connect to it.
    m_nzb = new CNzbActions(this);
    setAcceptDrops(true);
    CreateActions();
    CreateStatusBar();
    // The tabs come before the toolbars: their windows bring their own actions.
    CreateTabs();
    // Rows stored by batch downloads are sent to the reading pane's listener, but only when the
    // Read tab has a link.
    if (CReadingPaneLink* link = m_frameView->Link())
        m_rowEvents->SetTarget(link->Listener());
    CreateToolBars();
    CreateMenus();
    m_autoscanTimer = new QTimer(this);
    connect(m_autoscanTimer, &QTimer::timeout, this, &CMainFrame::OnTimerTick);
    CreateTimer();
    FollowSettings();
    // Needs m_actions and m_statusText, so it must follow CreateActions and CreateStatusBar.
    ApplyModeLook();
    // The framework's idle update of command states.
    m_idleUpdate = new QTimer(this);
    connect(m_idleUpdate, &QTimer::timeout, this, &CMainFrame::UpdateCommandState);
    m_idleUpdate->start(300);
    // One update right away, so command states are correct before the first 300 ms tick.
    UpdateCommandState();
}

CMainFrame::~CMainFrame()
{
    // The batch runner holds its own reference to m_rowEvents, so the target is cleared before the
    // panes it points into are destroyed. The settings listener and the sink registrations are
    // removed for the same reason.
    m_rowEvents->SetTarget(nullptr);
    CSettingsFile::Unsubscribe(m_settingsListener);
    if (CQtMessageSink* sink = QtSink())
    {
        sink->Unregister(EWindow::MainWindow, this);
        sink->SetHistoryLog(nullptr);
    }
}

void CMainFrame::FollowSettings()
{
    // The window may be gone when a queued call runs; the QPointer is null then, and the call does
    // nothing.
    QPointer<CMainFrame> self(this);
    // Writers call on their own thread; the window applies a change on its own.
    m_settingsListener = CSettingsFile::Subscribe(
        [self](const std::string& keyPath)
        {
            // Posting to qApp with a queued connection moves the work onto the GUI thread,
            // whatever thread the writer is on.
            QMetaObject::invokeMethod(
                qApp,
                [self, key = QString::fromStdString(keyPath)]
                {
                    if (self)
                        self->OnSettingsChanged(key);
                },
                Qt::QueuedConnection);
        });
    // Parented to the window, which owns and deletes it.
    new CSettingsWatcher(this);
}

void CMainFrame::OnSettingsChanged(const QString& keyPath)
{
    // A schedule changed elsewhere (tarnwick-cli config set) takes effect at once.
    const QString schedule = QString::fromStdString(CEditReg::ScheduleKey());
    // Keys are compared without regard to case. Any other key is only passed on through
    // settingsChanged.
    if (keyPath.compare(schedule, Qt::CaseInsensitive) == 0)
    {
        // The timer is torn down and rebuilt so that it follows the new schedule.
        KillTimer();
        CreateTimer();
    }
    emit settingsChanged(keyPath);
}

void CMainFrame::ReadLayoutStyle()
{
    // The stored number picks the Read tab layout. CreateTabs falls back to 0 when CFrameView
    // rejects it.
    CFunctionHandler("CMainFrm constructor")
        .Run([this]
             { m_style = static_cast<int>(CEditReg().ReadNumber(CEditReg::AdvancedKey(), "OutlookStyle")); });
}

void CMainFrame::FillToolTips()
{
    for (const CCommandInfo& info : CommandTable())
        m_toolTips[info.command] = QString::fromLatin1(info.tooltip);
}

QString CMainFrame::ToolTipText(int command) const
{
    auto it = m_toolTips.find(command);
    // An unknown command gives an empty string; a known one is cut to TooltipMaxChars characters.
    return it == m_toolTips.end() ? QString() : it->second.left(TooltipMaxChars);
}

QAction* CMainFrame::Command(int command) const
{
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::ToolBar(int tab) const
{
    // Null for any tab outside 0..3.
    return tab >= 0 && tab < 4 ? m_toolBars[tab] : nullptr;
}

CNTreeView* CMainFrame::Tree() const
{
    return m_frameView ? m_frameView->Tree() : nullptr;
}

CHistoryLogView* CMainFrame::LogPane() const
{
    // Valid only after CreateLogTab has set m_logFrame.
    return m_logFrame->View();
}

CTopLeftPane1* CMainFrame::StatusPane() const
{
    // Valid only after CreateTabs has built m_frameView.
    return m_frameView->TopLeft()->StatusPane();
}

void CMainFrame::CreateActions()
{
    for (const CCommandInfo& info : CommandTable())
    {
        // The text and the tooltip are both the table text. The object name "cmd" plus the number,
        // and the data value, let the command be found again. Triggering the action goes through
        // RunCommand.
        auto* action = new QAction(CToolbarIcons::Icon(info.icon), ToolTipText(info.command), this);
        action->setObjectName(QStringLiteral("cmd%1").arg(info.command));
        action->setToolTip(ToolTipText(info.command));
        action->setData(info.command);
        connect(action, &QAction::triggered, this, [this, command = info.command] { RunCommand(command); });
        m_actions[info.command] = action;
    }
    QAction* mode = m_actions[SwitchModeCmd];
    mode->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_actions[LaunchAutoscanCmd]->setShortcut(QKeySequence(Qt::Key_F5));
    m_actions[StopAutoscanCmd]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    m_actions[NextArticleCmd]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    m_actions[PreviousArticleCmd]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_actions[ReplySenderCmd]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_actions[ReplyGroupCmd]->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_actions[SearchCmd]->setShortcut(QKeySequence::Find);
}

void CMainFrame::AdoptAction(int command, QAction* action)
{
    // Deletes the frame's own action for the command, and its RunCommand connection with it;
    // deleting null is harmless when there was none. The adopted action keeps only the tab's own
    // connections. Adopting must happen before CreateToolBars so the toolbar shows the adopted
    // action.
    delete m_actions[command];
    action->setObjectName(QStringLiteral("cmd%1").arg(command));
    // The toolbar shows the main window's tooltip texts.
    action->setToolTip(ToolTipText(command));
    m_actions[command] = action;
}

void CMainFrame::CreateToolBars()
{
    for (int tab = 0; tab < 4; ++tab)
    {
        auto* bar = new QToolBar(QString::fromLatin1(BandLabels[tab]), this);
        bar->setObjectName(QStringLiteral("toolbar%1").arg(ToolBarControls[tab]));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(22, 22));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // A bold label in the palette's Mid colour leads each bar and names its tab.
        auto* band = new QLabel(QStringLiteral("  %1  ").arg(QString::fromLatin1(BandLabels[tab])), bar);
        band->setObjectName(QStringLiteral("bandLabel"));
        QFont font = band->font();
        font.setBold(true);
        band->setFont(font);
        band->setForegroundRole(QPalette::Mid);
        bar->addWidget(band);
        for (int command : ToolBarButtons(tab))
        {
            // 0 entries become separators. Every other number must already be in m_actions, since
            // operator[] would otherwise insert a null action.
            if (command == 0)
                bar->addSeparator();
            else
                bar->addAction(m_actions[command]);
        }
        addToolBar(Qt::TopToolBarArea, bar);
        // Only the Read bar starts visible, matching the first tab being current.
        bar->setVisible(tab == ReadTab);
        m_toolBars[tab] = bar;
    }
    // The mode button shows its caption beside its picture.
    if (auto* button =
            qobject_cast<QToolButton*>(m_toolBars[ReadTab]->widgetForAction(m_actions[SwitchModeCmd])))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // This Setup item reuses SetupCmd but is not stored in m_actions, so Command(SetupCmd) still
    // returns the toolbar action. The Compact, Exit, Status Bar and Manual items are stored.
    QAction* setup = file->addAction(QStringLiteral("&Setup..."), this, [this] { RunCommand(SetupCmd); });
    setup->setObjectName(QStringLiteral("menu%1").arg(SetupCmd));
    QAction* compact = file->addAction(QStringLiteral("Com&pact and Repair Database..."), this,
                                       [this] { RunCommand(CompactCmd); });
    compact->setObjectName(QStringLiteral("cmd%1").arg(CompactCmd));
    m_actions[CompactCmd] = compact;
    file->addAction(QStringLiteral("Import NZB..."), m_nzb, &CNzbActions::ChooseAndImport)
        ->setObjectName(QStringLiteral("menuImportNzb"));
    QAction* print = file->addAction(QStringLiteral("P&rint Setup..."));
    print->setEnabled(false); // no printing in this program
    file->addSeparator();
    // Exit closes the window, so it goes through closeEvent like any other close.
    QAction* exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setShortcut(QKeySequence::Quit);
    m_actions[ExitCmd] = exit;

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Edit items pass the operation's name to RouteEdit. The key text after the tab character is
    // only a label and sets no shortcut.
    edit->addAction(QStringLiteral("&Undo\tCtrl+Z"), this, [this] { RouteEdit("undo"); });
    edit->addSeparator();
    edit->addAction(QStringLiteral("Cu&t\tCtrl+X"), this, [this] { RouteEdit("cut"); });
    edit->addAction(QStringLiteral("&Copy\tCtrl+C"), this, [this] { RouteEdit("copy"); });
    edit->addAction(QStringLiteral("&Paste\tCtrl+V"), this, [this] { RouteEdit("paste"); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* status = view->addAction(QStringLiteral("&Status Bar"));
    status->setCheckable(true);
    status->setChecked(true);
    // The checkable item shows and hides the status bar directly. It starts checked to match the
    // bar being shown.
    connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);
    m_actions[StatusBarCmd] = status;

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* manual = help->addAction(QStringLiteral("Manual"), this, [this] { RunCommand(ManualCmd); });
    manual->setShortcut(QKeySequence::HelpContents);
    m_actions[ManualCmd] = manual;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar59393"));
    m_statusText = new QLabel(QStringLiteral("Ready"), bar);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    // Stretch 1 lets the text take the free width, while the progress bar and indicator stay at
    // the right as permanent widgets.
    bar->addWidget(m_statusText, 1);
    m_progress = new CGreenProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("statusProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(100);
    m_progress->setMaximumHeight(14);
    m_progress->setToolTip(QStringLiteral("Download Progress Indicator"));
    bar->addPermanentWidget(m_progress);
    m_indicator = new QLabel(bar);
    m_indicator->setObjectName(QStringLiteral("statusIndicator"));
    m_indicator->setToolTip(QStringLiteral("Download Status Indicator"));
    bar->addPermanentWidget(m_indicator);
    // Sets the idle picture, so m_indicator must exist first.
    SetIndicator(false);
    // The NZB runs' start and end stand over the mode text until the next one.
    connect(m_nzb, &CNzbActions::statusChanged, bar, [bar](const QString& text) { bar->showMessage(text); });
}

void CMainFrame::CreateTabs()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    // m_style comes from ReadLayoutStyle.
    m_frameView = new CFrameView(m_style, m_tabs);
    if (!m_frameView->IsValid())
    {
        // An unknown style builds no Read tab content; the default one stands in.
        delete m_frameView;
        // m_style is reset to 0 so it matches the frame that is actually built.
        m_style = 0;
        m_frameView = new CFrameView(0, m_tabs);
    }
    // Tabs are added in Read, Post, View, Log order. OnTabChanged and ShowToolBar use a tab index
    // as a toolbar index, so this order must match ToolBarButtons and BandLabels.
    m_tabs->addTab(m_frameView, CToolbarIcons::Icon(CToolbarIcons::TabRead), QStringLiteral("&Read"));
    CreatePostTab();
    CreateViewTab();
    CreateLogTab();
    connect(m_tabs, &QTabWidget::currentChanged, this, &CMainFrame::OnTabChanged);
    setCentralWidget(m_tabs);
    // These use the Read tab's tree, the Post form and m_nzb, so they run after all four tabs
    // exist.
    ConnectTree();
    ConnectStatusPane();
}

void CMainFrame::CreatePostTab()
{
    m_postForm = new CPostArticleForm(m_developerMode, nullptr, m_tabs);
    m_postForm->setObjectName(QStringLiteral("CPostArticleForm"));
    // The form asks the window for newsgroups through this callback, which opens the subscribe
    // dialog.
    m_postForm->SetNewsgroupPicker([this](const QString& host, const QString& current)
                                   { return PickNewsgroups(host, current); });
    connect(m_postForm, &CPostArticleForm::activateRequested, this,
            [this] { m_tabs->setCurrentIndex(PostTab); });
    m_tabs->addTab(m_postForm, CToolbarIcons::Icon(CToolbarIcons::TabPost), QStringLiteral("&Post"));
}

void CMainFrame::CreateViewTab()
{
    m_slideShow = new CFrameSlideShow(m_tabs);
    m_slideShow->setObjectName(QStringLiteral("CFrameSlideShow"));
    // The slideshow's own actions replace the frame's for these commands, so the View toolbar
    // buttons drive the slideshow directly.
    AdoptAction(SelectFolderCmd, m_slideShow->SelectFolderAction());
    AdoptAction(NextMediaCmd, m_slideShow->NextAction());
    AdoptAction(PreviousMediaCmd, m_slideShow->PreviousAction());
    AdoptAction(AutoplayCmd, m_slideShow->AutoplayAction());
    AdoptAction(StopAutoplayCmd, m_slideShow->StopAutoplayAction());
    connect(m_slideShow, &CFrameSlideShow::viewToolbarRequested, this, [this] { ShowToolBar(ViewTab); });
    m_tabs->addTab(m_slideShow, CToolbarIcons::Icon(CToolbarIcons::TabView), QStringLiteral("&View"));
}

void CMainFrame::CreateLogTab()
{
    m_logFrame = new CFrameHistoryLog(m_tabs);
    m_logFrame->setObjectName(QStringLiteral("CFrameHistoryLog"));
    CHistoryLogView* view = m_logFrame->View();
    view->setObjectName(QStringLiteral("CHistoryLogView"));
    AdoptAction(StartLoggingCmd, view->StartAction());
    AdoptAction(StopLoggingCmd, view->StopAction());
    AdoptAction(ClearLogCmd, view->ClearAction());
    if (CQtMessageSink* sink = QtSink())
    {
        sink->SetHistoryLog(view);
        // The sink lets go of the view before the view goes.
        connect(view, &QObject::destroyed, sink, [sink] { sink->SetHistoryLog(nullptr); });
    }
    connect(m_logFrame, &CFrameHistoryLog::Activated, this, [this] { ShowToolBar(LogTab); });
    m_tabs->addTab(m_logFrame, CToolbarIcons::Icon(CToolbarIcons::TabLog), QStringLiteral("&Log"));
}

void CMainFrame::OnTabChanged(int tab)
{
    ShowToolBar(tab);
    // The slideshow is told on every tab change whether its tab is now showing.
    m_slideShow->SetTabActive(tab == ViewTab);
}

void CMainFrame::ConnectStatusPane()
{
    CTopLeftPane1* status = StatusPane();
    // The pane reads the selection through this callback; with no tree it gets std::nullopt.
    status->SetSelectionSource(
        [this]() -> std::optional<CTopLeftPane1::CSelection>
        {
            CNTreeView* tree = Tree();
            if (!tree)
                return std::nullopt;
            QTreeWidgetItem* item = tree->currentItem();
            CTopLeftPane1::CSelection selection;
            selection.syncMode = m_scheduler.IsSyncMode();
            // A host is filled in at CategoryLevel or deeper; the newsgroup name, taken from the
            // item's first column, only at NewsgroupLevel.
            if (CNTreeView::Level(item) >= CNTreeView::CategoryLevel)
                selection.host = CNTreeView::ServerOf(item).toStdString();
            if (CNTreeView::Level(item) == CNTreeView::NewsgroupLevel)
                selection.newsgroup = item->text(0).toStdString();
            return selection;
        });
    connect(Tree(), &QTreeWidget::currentItemChanged, status, &CTopLeftPane1::Refresh);
    connect(m_postForm, &CPostArticleForm::queueCountChanged, status, &CTopLeftPane1::SetPostQueueCount);
    // The signal reports only later changes, so the current count is set once here.
    status->SetPostQueueCount(m_postForm->QueueCount());
}

QString CMainFrame::PickNewsgroups(const QString& host, const QString& current)
{
    // Splits on runs of blanks, commas or semicolons: "alt.a, alt.b;;alt.c" gives three names,
    // which are passed to SetChosen.
    const QStringList already =
        current.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
    CSubscribeNewsGroupDlg picker(this, host);
    picker.SetChosen(already);
    // Cancel returns an empty string. Otherwise the chosen names are joined with bare commas, e.g.
    // "alt.a,alt.c".
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.Chosen().join(QLatin1Char(','));
}

void CMainFrame::ConnectTree()
{
    CNTreeView* tree = Tree();
    tree->SetScheduler(&m_scheduler);
    if (auto* article = qobject_cast<CViewArticle*>(m_frameView->ArticleView()))
        connect(article, &CViewArticle::newsgroupLinkClicked, tree, &CNTreeView::OpenNewsgroupLink);
    // Supplies the reading pane link's listener for a host and group, or null when there is no
    // link.
    tree->SetHeaderListener(
        [this](const QString& host, const QString& newsgroup)
        {
            CReadingPaneLink* link = m_frameView ? m_frameView->Link() : nullptr;
            return link ? link->ListenerFor(host, newsgroup) : nullptr;
        });
    connect(tree, &CNTreeView::newsgroupSelected, this, &CMainFrame::OnNewsgroupSelected);
    // A refresh request is handled by the same slot as a selection.
    connect(tree, &CNTreeView::refreshRequested, this, &CMainFrame::OnNewsgroupSelected);
    connect(tree, &CNTreeView::switchModeRequested, this, &CMainFrame::SwitchMode);
    connect(tree, &CNTreeView::batchDownloadRequested, this, &CMainFrame::OnBatchDownloadGroup);
    if (auto* headers = qobject_cast<CHeaderViewUG*>(m_frameView->HeaderList()))
        connect(headers, &CHeaderViewUG::exportNzbRequested, m_nzb, &CNzbActions::Export);
    // Reload comes after the connections, so whatever it emits reaches the slots above.
    tree->Reload();
}

void CMainFrame::ShowToolBar(int tab)
{
    // A tab outside 0..3 hides every bar. Bars not yet built are skipped.
    for (int i = 0; i < 4; ++i)
        if (m_toolBars[i])
            m_toolBars[i]->setVisible(i == tab);
}

void CMainFrame::ApplyModeLook()
{
    const bool sync = m_scheduler.IsSyncMode();
    // The mode tooltip is stored back into m_toolTips so that ToolTipText cuts it to length like
    // the others.
    m_toolTips[SwitchModeCmd] = QString::fromLatin1(m_scheduler.ModeButtonTooltip());
    QAction* mode = m_actions[SwitchModeCmd];
    mode->setText(QString::fromLatin1(m_scheduler.ModeButtonCaption()));
    mode->setToolTip(ToolTipText(SwitchModeCmd));
    // The icon shows the mode the button switches to, so in sync mode it shows the batch picture.
    mode->setIcon(CToolbarIcons::Icon(sync ? CToolbarIcons::ModeBatch : CToolbarIcons::ModeSync));
    m_statusText->setText(sync ? QStringLiteral("Synchronization (on-line) mode")
                               : QStringLiteral("Batch (off-line) mode"));
}

QString CMainFrame::StatusText() const
{
    return m_statusText->text();
}

void CMainFrame::SetIndicator(bool busy)
{
    m_busy = busy;
    // The picture is sized to one line of the label's font; for example, a 16-pixel line height
    // gives a 16 x 16 pixmap.
    const int size = m_indicator->fontMetrics().height();
    m_indicator->setPixmap(
        CToolbarIcons::Icon(busy ? CToolbarIcons::IndicatorBusy : CToolbarIcons::IndicatorIdle)
            .pixmap(size, size));
}

void CMainFrame::SaveWorkspace()
{
    m_scheduler.SaveDownloadMode();
    m_frameView->SavePaneSizes();
    if (auto* headers = qobject_cast<CHeaderViewUG*>(m_frameView->HeaderList()))
        headers->SaveColumnWidths();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts the drag as soon as any local NZB file is among the URLs. Otherwise the drag stays
    // unaccepted and cannot be dropped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && CNzbActions::IsNzbFile(url.toLocalFile()))
        {
            event->acceptProposedAction();
            return;
        }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // Only the first local NZB file of a drop is imported; the rest are ignored.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && CNzbActions::IsNzbFile(url.toLocalFile()))
        {
            m_nzb->Import(url.toLocalFile());
            event->acceptProposedAction();
            return;
        }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // m_closing stops a second close from repeating the shutdown. The event is accepted either
    // way, so the window never refuses to close.
    if (!m_closing)
    {
        m_closing = true;
        CFunctionHandler("CMainFrame::OnClose").Run([this] { SaveWorkspace(); });
        // Closing may wait for the worker: nothing stored may be cut off.
        RunCommand(StopAutoscanCmd);
        // When stopping leaves a stop ticket outstanding, the worker gets up to the scheduler's
        // stop wait, and the stop is finished here rather than later.
        if (m_stopTicket)
        {
            m_scheduler.WaitForWorker(m_scheduler.StopWait());
            FinishStop(*m_stopTicket);
        }
        KillTimer();
        // The idle update is stopped so it no longer runs during shutdown.
        m_idleUpdate->stop();
        // On the first close, and only when the folder exists, the files under the data root's
        // "post" folder are removed.
        const std::string post = JoinPath(GetDataRoot(), "post");
        if (FileExists(post))
        {
            CDirectoryInfo folder(post);
            folder.SetRecursive(true);
            folder.DeleteContents(post, true, false);
        }
    }
    event->accept();
}
