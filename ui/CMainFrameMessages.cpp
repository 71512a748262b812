// The main window's handlers of the workers' window messages.
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/Messages.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CDownloadEx.h"
#include "ui/CFrameView.h"
#include "ui/CMainFrame.h"

#include "ui/CReadingPaneLink.h"
#include "ui/CNTreeView.h"
#include "ui/CTopLeftPane1.h"
#include "ui/CWindowEvent.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

bool CMainFrame::event(QEvent* event)
{
    // Only window messages are handled here; every other event goes to QMainWindow.
    if (!CWindowEvent::IsWindowMessage(event))
        return QMainWindow::event(event);
    HandleMessage(static_cast<CWindowEvent*>(event)->Message());
    // Returning true marks the message as handled, so QMainWindow never sees it.
    return true;
}

void CMainFrame::HandleMessage(CWindowMessage& message)
{
    switch (message.id)
    {
    case Msg::UWM_INDICATOR_IDLE:
        // Going idle counts the stored articles again and empties the progress bar.
        CountsMayHaveChanged();
        SetIndicator(false);
        m_progress->setValue(0);
        UpdateCommandState();
        break;
    case Msg::UWM_INDICATOR_BUSY:
        SetIndicator(true);
        UpdateCommandState();
        break;
    case Msg::UWM_UPDATE_SCREEN:
        OnUpdateScreen(message);
        break;
    case Msg::UWM_WAIT_CURSOR_ON:
        SetWaitCursor(true);
        break;
    case Msg::UWM_WAIT_CURSOR_OFF:
        SetWaitCursor(false);
        break;
    case Msg::UWM_SHOW_ARTICLE:
        OnShowArticle(static_cast<int>(message.wParam));
        break;
    case Msg::UWM_WORKER_ENDED:
        OnWorkerEnded();
        break;
    case Msg::UWM_QUERY_SYNC_MODE:
        if (message.pointer)
            *static_cast<int*>(message.pointer) = m_flags.m_bSyncMode.load();
        break;
    case Msg::UWM_LOG_MESSAGE:
        // The same text goes on to the activity log, not copied.
        message.target = EWindow::ActivityLog;
        message.id = Msg::UWM_LOG_APPEND;
        CSeams::Sink().Post(std::move(message));
        break;
    case Msg::UWM_RESET_RAS:
        // Zero marks that no dial-up connection is held.
        m_dialUpHandle = 0;
        break;
    case Msg::UWM_STATUS_TOOLTIP:
        if (message.text)
            m_progress->setToolTip(QString::fromStdString(*message.text));
        break;
    case Msg::UWM_SET_STATUS_TEXT:
        if (message.text)
            m_statusText->setText(QString::fromStdString(*message.text));
        break;
    case Msg::UWM_GET_MAIL_LINK:
        // Sent rather than posted, so the article view can fill in the reply before the asker
        // reads it.
        ForwardTo(static_cast<int>(EWindow::ArticleView), message, true);
        break;
    case Msg::UWM_FORWARD_SEARCH:
    case Msg::UWM_FORWARD_HEADER_1055:
        ForwardTo(static_cast<int>(EWindow::HeaderList), message, true);
        break;
    case Msg::UWM_FORWARD_HEADER_1056:
    case Msg::UWM_FORWARD_HEADER_1057:
    case Msg::UWM_FORWARD_HEADER_1058:
        // These three are posted and handed over by move, so nothing may read the message after
        // this call.
        ForwardTo(static_cast<int>(EWindow::HeaderList), message, false);
        break;
    case Msg::UWM_GET_CONNECTION:
        // When no header list window exists, the asker gets the connection kept by the last
        // newsgroup selection, which may be empty.
        if (CSeams::Sink().HasWindow(EWindow::HeaderList))
            ForwardTo(static_cast<int>(EWindow::HeaderList), message, true);
        else if (message.pointer)
            *static_cast<std::shared_ptr<CADODatabase>*>(message.pointer) = m_headerConnection;
        break;
    case Msg::UWM_GET_PANE:
        if (message.pointer && message.lParam >= 0 && message.lParam <= 2)
        {
            // lParam picks the pane: 0 for the article view, 1 for the tree and 2 for the header
            // list. Any other value leaves the pointer untouched.
            QWidget* panes[3] = {m_frameView->ArticleView(), Tree(), m_frameView->HeaderList()};
            *static_cast<QWidget**>(message.pointer) = panes[message.lParam];
        }
        break;
    default: // 1048 and anything unknown: ignored
        break;
    }
}

void CMainFrame::ForwardTo(int window, CWindowMessage& message, bool send)
{
    // The send path leaves the message in place for the caller, while the post path moves it away.
    message.target = static_cast<EWindow>(window);
    if (send)
        CSeams::Sink().Send(message);
    else
        CSeams::Sink().Post(std::move(message));
}

void CMainFrame::OnUpdateScreen(CWindowMessage& message)
{
    // A negative percent only frees the payload.
    if (!message.percent || *message.percent < 0)
        return;
    CountsMayHaveChanged();
    // The value is capped at 100 and cut to an integer. For example, 150 shows as 100 and 42.7 as
    // 42.
    const float percent = std::min(*message.percent, 100.0f);
    m_progress->setValue(static_cast<int>(percent));
    if (message.text)
        m_progress->setToolTip(QString::fromStdString(*message.text));
}

// Progress and the end of a run mean articles were stored. A hidden status form
// counts again when it is shown, so only a visible one is refreshed.
void CMainFrame::CountsMayHaveChanged()
{
    if (StatusPane()->isVisible())
        StatusPane()->ArticlesChanged();
}

void CMainFrame::SetWaitCursor(bool on)
{
    // m_waitCursor is only ever 0 or 1, so repeated on messages push a single override. The
    // sequence on, on, off sets the override once and restores it once.
    if (on && m_waitCursor == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && m_waitCursor == 1)
        QApplication::restoreOverrideCursor();
    m_waitCursor = on ? 1 : 0;
    // The header list gets its own cursor, so it follows the worker's state even after the
    // override is gone.
    m_frameView->HeaderList()->setCursor(on ? Qt::WaitCursor : Qt::ArrowCursor);
}

void CMainFrame::OnShowArticle(int number)
{
    // Without a selected group, there is no store to fetch the article from.
    if (m_host.isEmpty() || m_newsgroup.isEmpty())
        return;
    CFunctionHandler("CMainFrame::OnShowArticle")
        .Run(
            [&]
            {
                const std::string host = m_host.toStdString();
                const std::string group = m_newsgroup.toStdString();
                CDownloadEx download(host, group, m_context);
                // The fetched row goes onto the list's own connection.
                download.SetHeaderList(m_frameView->Link());
                // The article number is passed as its decimal text.
                download.ShowArticle(host, group, std::to_string(number));
            });
}
