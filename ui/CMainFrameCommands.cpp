// The main window's commands: the Read toolbar, the menus, the autoscan and its
// timer, and the operating mode.
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "core/NetworkState.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CCompactStartup.h"
#include "ui/CFrameView.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CMainFrame.h"
#include "ui/CNTreeView.h"
#include "ui/COptionSheet.h"
#include "ui/CPostArticleForm.h"
#include "ui/CReadingPaneLink.h"
#include "ui/CSearchDlg.h"
#include "ui/CTopLeftPane1.h"
#include "ui/CViewArticle.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

// Refreshing the enabled states first makes the check below judge the current scheduler and header
// list. A command without an action, such as StartAutoscanCmd when Command returns null for it,
// skips the check and runs anyway.
void CMainFrame::RunCommand(int command)
{
    UpdateCommandState();
    QAction* action = Command(command);
    // A command runs only when its enabling rule allows it, as the toolbar's would.
    if (action && !action->isEnabled())
        return;
    switch (command)
    {
    case SwitchModeCmd:
        SwitchMode();
        break;
    case LaunchAutoscanCmd:
        CreateScanStruct();
        StartAutoscan();
        break;
    case StartAutoscanCmd:
        StartAutoscan();
        break;
    case StopAutoscanCmd:
        StopAutoscan();
        break;
    case NextArticleCmd:
        CSeams::Sink().Post(CWindowMessage::Make(EWindow::HeaderGrid, Msg::UWM_NEXT_ARTICLE));
        break;
    case PreviousArticleCmd:
        CSeams::Sink().Post(CWindowMessage::Make(EWindow::HeaderGrid, Msg::UWM_PREVIOUS_ARTICLE));
        break;
    case SetupCmd:
        OnSetup();
        break;
    case CompactCmd:
        OnCompactRequest();
        break;
    case ManualCmd:
        OnManual();
        break;
    case AddAttachmentCmd:
        m_postForm->OnAttach();
        break;
    case DeleteAttachmentCmd:
        m_postForm->OnDeleteAttachment();
        break;
    case ClearFormCmd:
        ClearPostForm();
        break;
    case PostArticleCmd:
        m_postForm->Post();
        break;
    case ReplyGroupCmd:
        OnReplyGroup();
        break;
    case ReplySenderCmd:
        OnReplySender();
        break;
    case SearchCmd:
        OnSearch();
        break;
    default: // View and Log run their own actions
        break;
    }
    // Runs after every command, so the toolbars show the state the command left behind, for
    // example Stop enabled once a run has started.
    UpdateCommandState();
}

void CMainFrame::UpdateCommandState()
{
    // Switching mode is blocked while a run is in progress. The five reading commands need at
    // least one header row; with an empty list all of them are disabled.
    const bool running = m_scheduler.IsRunning();
    const bool rows = m_frameView->HeaderRowCount() > 0;
    m_actions[SwitchModeCmd]->setEnabled(!running);
    m_actions[LaunchAutoscanCmd]->setEnabled(m_scheduler.CanLaunch());
    m_actions[StopAutoscanCmd]->setEnabled(m_scheduler.CanStop());
    for (int command : {NextArticleCmd, PreviousArticleCmd, ReplySenderCmd, ReplyGroupCmd, SearchCmd})
        m_actions[command]->setEnabled(rows);
}

void CMainFrame::CreateScanStruct()
{
    m_scheduler.CreateScanStruct();
}

void CMainFrame::StartAutoscan()
{
    // The log comes to the front for a run that will start.
    if (!IsInternetOffline() && !m_scheduler.IsRunning())
    {
        m_tabs->setCurrentIndex(LogTab);
        QCoreApplication::processEvents();
    }
    m_scheduler.StartAutoscan();
    UpdateCommandState();
}

void CMainFrame::StopAutoscan()
{
    // No ticket means there was nothing to stop, so the cursor and the command states stay
    // untouched.
    const std::optional<uint64_t> ticket = m_scheduler.RequestStop();
    if (!ticket)
        return;
    m_stopTicket = ticket;
    // This wait cursor is restored only in FinishStop, once for each ticket.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdateCommandState();
    // The worker's end (message 1100) completes the stop; this timer does when the
    // worker outlives the stop's wait. The window's thread never waits for it.
    QTimer::singleShot(m_scheduler.StopWait(), this, [this, t = *ticket] { FinishStop(t); });
}

void CMainFrame::FinishStop(uint64_t ticket)
{
    // Both the worker's end and the timer reach this point for the same ticket. The first one to
    // arrive completes the stop and clears m_stopTicket, and the second then returns here. A stale
    // timer from an earlier stop carries a different ticket and is ignored as well.
    if (!m_stopTicket || *m_stopTicket != ticket)
        return;
    m_scheduler.CompleteStop(ticket);
    m_stopTicket.reset();
    QApplication::restoreOverrideCursor();
    SetIndicator(false);
    m_progress->setValue(0);
    UpdateCommandState();
}

void CMainFrame::OnWorkerEnded()
{
    // A worker that ends while a stop is pending completes that stop at once, without waiting for
    // the timer.
    m_scheduler.OnWorkerEnded();
    if (m_stopTicket)
        FinishStop(*m_stopTicket);
    // In batch mode, the group on screen is shown again with mode value 0 so that rows stored by
    // the run appear in the list.
    if (!m_scheduler.IsSyncMode() && !m_newsgroup.isEmpty() && m_frameView && m_frameView->Link())
        m_frameView->Link()->ShowNewsgroup(m_host, m_newsgroup, 0);
    UpdateCommandState();
}

void CMainFrame::SwitchMode()
{
    CFunctionHandler("CMainFrame::SwitchMode")
        .Run(
            [this]
            {
                // A refused switch leaves the look, the counts and the open group as they were.
                if (!m_scheduler.SwitchMode())
                    return;
                ApplyModeLook();
                StatusPane()->Refresh(); // the other mode counts another database
                // The held connection belonged to the other mode's database. Selecting the group
                // again opens it in the new mode.
                m_headerConnection.reset();
                if (!m_newsgroup.isEmpty())
                    OnNewsgroupSelected(m_host, m_newsgroup);
            });
    // This call sits outside the handler, so it runs even when the switch raises an error.
    UpdateCommandState();
}

void CMainFrame::CreateTimer()
{
    if (std::optional<int> interval = m_scheduler.CreateTimer())
        m_autoscanTimer->start(std::max(*interval, 60000));
}

void CMainFrame::KillTimer()
{
    m_autoscanTimer->stop();
    m_scheduler.KillTimer();
}

bool CMainFrame::IsTimerRunning() const
{
    return m_autoscanTimer->isActive();
}

void CMainFrame::OnTimerTick()
{
    CFunctionHandler("CMainFrame::OnTimer")
        .Run(
            [this]
            {
                UpdateCommandState();
                // The tick sends "Launch Autoscan", which runs only when enabled.
                if (m_scheduler.CanLaunch())
                    m_scheduler.OnTimerTick();
                // A tick that launched a run, or found one already running, brings the log tab to
                // the front.
                if (m_scheduler.IsRunning())
                    m_tabs->setCurrentIndex(LogTab);
            });
    UpdateCommandState();
}

void CMainFrame::OnBatchDownloadGroup(const QString& host, const QString& newsgroup)
{
    CScanStruct job;
    job.host = host.toStdString();
    job.newsgroup = newsgroup.toStdString();
    // The one group becomes the scheduler's only job. Going through RunCommand applies the same
    // enabling rule as the toolbar.
    m_scheduler.SetSingleJob(job);
    RunCommand(StartAutoscanCmd);
}

void CMainFrame::OnNewsgroupSelected(const QString& host, const QString& newsgroup)
{
    // The host and group are stored before the store is opened, so the status pane and the reading
    // pane still get them if opening raises an error.
    m_host = host;
    m_newsgroup = newsgroup;
    // The connection is reset first, so a failed open leaves no connection rather than the
    // previous group's one.
    m_headerConnection.reset();
    CFunctionHandler("CMainFrame::OnNewsgroupSelected")
        .Run(
            [&]
            {
                // The third argument is the mode: 1 in sync mode, 0 in batch mode, matching the
                // value passed to ShowNewsgroup below.
                CAfxDataAccessNNTP store(host.toStdString(), newsgroup.toStdString(),
                                         m_scheduler.IsSyncMode() ? 1 : 0);
                store.NewsgroupFolder(); // a name that would leave its folder raises here
                m_headerConnection = store.Connection();
            });
    StatusPane()->Refresh();
    if (m_frameView->Link())
        m_frameView->Link()->ShowNewsgroup(host, newsgroup, m_scheduler.IsSyncMode() ? 1 : 0);
    UpdateCommandState();
}

void CMainFrame::OnReplySender()
{
    // Without a reading-pane link there is no article to reply to, and nothing happens.
    if (CReadingPaneLink* link = m_frameView->Link())
        m_postForm->ReplyToSender(QString::fromStdString(link->FirstMailLink()));
}

void CMainFrame::OnCompactRequest()
{
    CCompactStartup(m_context.Settings()).Request(m_context.Prompt());
}

void CMainFrame::OnManual()
{
    // The page opens in the article view of the Read tab, which comes to the front first. Its path
    // is the data root followed by help/index.htm.
    m_tabs->setCurrentIndex(ReadTab);
    const std::string home = JoinPath({GetDataRoot(), "help", "index.htm"});
    CSeams::Sink().Post(CWindowMessage::WithText(EWindow::ArticleView, Msg::UWM_SHOW_PAGE, home));
}

// Everything typed and attached goes; the chosen server stays.
void CMainFrame::ClearPostForm()
{
    m_postForm->NewsgroupsEdit()->clear();
    m_postForm->CcEdit()->clear();
    m_postForm->SubjectEdit()->clear();
    m_postForm->BodyEdit()->clear();
    m_postForm->OnClearAttachments();
}

void CMainFrame::OnSetup()
{
    COptionSheet sheet(this);
    sheet.setObjectName(QStringLiteral("COptionSheet"));
    // The sheet starts or stops this window's autoscan timer through the two connected requests.
    // It runs modally and lives only for this call.
    sheet.SetTimerRunning(IsTimerRunning());
    connect(&sheet, &COptionSheet::CreateTimerRequested, this, &CMainFrame::CreateTimer);
    connect(&sheet, &COptionSheet::KillTimerRequested, this, &CMainFrame::KillTimer);
    sheet.exec();
}

void CMainFrame::RouteEdit(const char* slot)
{
    // The named slot is invoked on whichever widget has focus; with no focused widget, nothing
    // happens.
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

void CMainFrame::OnReplyGroup()
{
    auto* headers = qobject_cast<CHeaderViewUG*>(m_frameView->HeaderList());
    auto* article = qobject_cast<CViewArticle*>(m_frameView->ArticleView());
    // The reply needs a header list with an open model and an article view of the expected types.
    if (!headers || !article || !headers->Model()->IsOpen())
        return;
    const qint64 articleId = headers->CurrentArticle();
    // An id of 0 means no article is selected.
    if (articleId == 0)
        return;
    std::string distribution;
    std::string subject;
    // The distribution and subject are read from the selected article's row; a failure reported by
    // the handler ends the reply.
    if (!CFunctionHandler("CPostArticleForm::OnReplyGroup")
             .Run([&] { headers->Model()->Table()->ReadReplySource(articleId, distribution, subject); }))
        return;
    // The article view's text comes by the clipboard, as the Copy command leaves it.
    QPointer<CPostArticleForm> form = m_postForm;
    // The copy completes later, so the form and view are held as QPointers and tested before use.
    // Everything else is captured by value.
    QPointer<CViewArticle> view = article;
    const QString host = m_host;
    article->SelectAllAndCopy(
        [form, view, host, distribution, subject]
        {
            if (view)
                view->Unselect();
            if (form)
                form->ReplyToGroup(host, QGuiApplication::clipboard()->text(),
                                   QString::fromStdString(distribution), QString::fromStdString(subject));
        });
}

void CMainFrame::OnSearch()
{
    CSearchDlg dialog(this);
    dialog.exec();
}
