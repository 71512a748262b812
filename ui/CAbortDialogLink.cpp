/*
 * Lets a worker thread reach the abort dialog without touching it directly. SetStatus, SetProgress
 * and PressOk post a lambda to the GUI thread through Queue. PostStatus and PostPosition send
 * window messages that CAbortDownload::event handles. Warning blocks the worker until the prompt
 * is closed.
 */
#include "ui/CAbortDialogLink.h"

#include "core/CSeams.h"
#include "core/Messages.h"
#include "ui/CAbortDownload.h"
#include "ui/CQtPrompt.h"

#include <QApplication>

template <class F> void CAbortDialogLink::Queue(F&& body)
{
    // The QPointer is copied into the lambda, so a dialog destroyed before the event runs leaves
    // it null and the body is skipped.
    QPointer<CAbortDownload> dialog = m_dialog;
    QMetaObject::invokeMethod(
        qApp,
        [dialog, body = std::forward<F>(body)]
        {
            if (dialog)
                body(*dialog);
        },
        Qt::QueuedConnection);
}

void CAbortDialogLink::SetStatus(const std::string& text)
{
    Queue([text](CAbortDownload& dialog) { dialog.SetStatusText(QString::fromStdString(text)); });
}

void CAbortDialogLink::PostStatus(const std::string& text)
{
    // This goes through the message sink rather than Queue. It reaches the dialog only while
    // CAbortDownload is registered for EWindow::AbortDialog.
    CSeams::Sink().Post(CWindowMessage::WithText(EWindow::AbortDialog, Msg::UWM_ABORT_STATUS, text));
}

void CAbortDialogLink::PostPosition(int position)
{
    CSeams::Sink().Post(CWindowMessage::Make(EWindow::AbortDialog, Msg::UWM_ABORT_PROGRESS, position));
}

void CAbortDialogLink::SetProgress(int lower, int upper, int position)
{
    Queue([=](CAbortDownload& dialog) { dialog.SetProgress(lower, upper, position); });
}

void CAbortDialogLink::PressOk()
{
    Queue([](CAbortDownload& dialog) { dialog.accept(); });
}

void CAbortDialogLink::Warning(const std::string& text)
{
    QPointer<CAbortDownload> dialog = m_dialog;
    // With a blocking queued connection the worker waits until the warning is dismissed. Calling
    // this from the GUI thread itself would deadlock. A dialog that is gone gives the prompt no
    // parent.
    QMetaObject::invokeMethod(
        qApp,
        [dialog, text]
        { CQtPrompt::ShowWarning(dialog ? dialog.data() : nullptr, QString::fromStdString(text)); },
        Qt::BlockingQueuedConnection);
}
