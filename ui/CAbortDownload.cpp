/*
 * Runs a long operation on a detached worker thread while this modal dialog shows its progress.
 * Exec creates a CWorkerState shared by the dialog and the thread, starts the thread, then enters
 * exec(). The worker reports through CAbortDialogLink and sets hasEnded when its body returns.
 * Cancel (reject) raises the stop flag and waits a bounded time for that signal. The link's shown
 * flag is set in showEvent and cleared when exec() returns or the user cancels.
 */
#include "ui/CAbortDownload.h"

#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/Messages.h"
#include "ui/CAbortDialogLink.h"
#include "ui/CGreenProgressBar.h"
#include "ui/CQtMessageSink.h"
#include "ui/CWindowEvent.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared by the dialog and the worker thread, so it lives until both have let go of it.
struct CAbortDownload::CWorkerState
{
    // Keeps the caller's owner of stopFlag alive, since the thread may outlive the dialog and
    // Exec's caller.
    std::shared_ptr<void> keepAlive;
    std::atomic<int>* stopFlag = nullptr;
    std::mutex lock;
    std::condition_variable ended;
    // Guarded by lock. It is set once, after the worker body returns.
    bool hasEnded = false;
};

namespace
{
// Null when the installed sink is not the Qt one; registration is then skipped.
CQtMessageSink* QtSink()
{
    return dynamic_cast<CQtMessageSink*>(&CSeams::Sink());
}
} // namespace

CAbortDownload::CAbortDownload(const QString& message, QWidget* parent)
    : QDialog(parent), m_link(std::make_shared<CAbortDialogLink>(this))
{
    setWindowTitle(QStringLiteral("Download"));
    setObjectName(QStringLiteral("CAbortDownload"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("This process will take a few minutes."), this));
    auto* animation = new QProgressBar(this);
    animation->setObjectName(QStringLiteral("animation"));
    // A range of 0 to 0 makes the bar an endless busy animation, unlike m_progress.
    animation->setRange(0, 0);
    animation->setTextVisible(false);
    animation->setMaximumHeight(8);
    layout->addWidget(animation);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setMinimumWidth(360);
    layout->addWidget(m_status);
    m_progress = new CGreenProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAbortDownload::reject);
    layout->addWidget(buttons);
    // Registration lets posted status and progress messages reach event(). The destructor removes
    // it, so messages sent after destruction are not delivered here.
    if (CQtMessageSink* sink = QtSink())
        sink->Register(EWindow::AbortDialog, this);
}

CAbortDownload::~CAbortDownload()
{
    if (CQtMessageSink* sink = QtSink())
        sink->Unregister(EWindow::AbortDialog, this);
}

int CAbortDownload::Exec(std::shared_ptr<void> keepAlive, std::atomic<int>& stopFlag,
                         std::function<void(IAbortDialog&)> body)
{
    m_worker = std::make_shared<CWorkerState>();
    m_worker->keepAlive = std::move(keepAlive);
    m_worker->stopFlag = &stopFlag;
    // The thread gets its own shared_ptr copies. The state and link therefore stay valid after the
    // dialog is destroyed, and self goes null in that case.
    std::shared_ptr<CWorkerState> worker = m_worker;
    std::shared_ptr<CAbortDialogLink> link = m_link;
    QPointer<CAbortDownload> self(this);
    std::thread(
        [worker, link, body = std::move(body), self]
        {
            // Every body runs inside CFunctionHandler. The code after it reaches hasEnded once Run
            // returns.
            CFunctionHandler("CAbortDownload").Run([&] { body(*link); });
            {
                std::lock_guard<std::mutex> guard(worker->lock);
                worker->hasEnded = true;
            }
            // Wakes a reject() that may be waiting on this state.
            worker->ended.notify_all();
            // A worker that ended without pressing OK still closes its dialog.
            QMetaObject::invokeMethod(
                qApp,
                [self]
                {
                    // This is skipped when the dialog is gone or already closed, for example after
                    // PressOk or Cancel.
                    if (self && self->isVisible())
                        self->accept();
                },
                Qt::QueuedConnection);
        })
        .detach();
    // This blocks in the modal loop until accept() from the worker or reject() from Cancel.
    // Afterwards Exists() reports false.
    const int result = exec();
    m_link->SetShown(false);
    return result;
}

void CAbortDownload::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Exists() turns true only once the window is actually shown.
    m_link->SetShown(true);
}

void CAbortDownload::reject()
{
    if (m_worker)
    {
        // processEvents lets the wait cursor appear before the GUI thread blocks below.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        // The stop flag is set to 1. The worker is expected to poll it and return.
        if (m_worker->stopFlag)
            m_worker->stopFlag->store(1);
        std::unique_lock<std::mutex> lock(m_worker->lock);
        // The wait ends early once hasEnded is set. Otherwise it gives up after CancelWaitMs, and
        // the dialog closes while the worker may still be running.
        m_worker->ended.wait_for(lock, std::chrono::milliseconds(CancelWaitMs),
                                 [this] { return m_worker->hasEnded; });
        lock.unlock();
        QApplication::restoreOverrideCursor();
    }
    m_link->SetShown(false);
    QDialog::reject();
}

std::shared_ptr<IAbortDialog> CAbortDownload::Link() const
{
    return m_link;
}

QString CAbortDownload::StatusText() const
{
    return m_status->text();
}

int CAbortDownload::ProgressValue() const
{
    return m_progress->value();
}

void CAbortDownload::SetStatusText(const QString& text)
{
    m_status->setText(text);
}

void CAbortDownload::SetProgress(int lower, int upper, int position)
{
    // The range never collapses. For example, lower 5 and upper 5 become the range 5 to 6.
    m_progress->setRange(lower, upper > lower ? upper : lower + 1);
    m_progress->setValue(position);
}

void CAbortDownload::SetPosition(int position)
{
    m_progress->setValue(position);
}

bool CAbortDownload::event(QEvent* event)
{
    if (!CWindowEvent::IsWindowMessage(event))
        return QDialog::event(event);
    CWindowMessage& message = static_cast<CWindowEvent*>(event)->Message();
    // wParam carries the position. A status message without text is ignored.
    if (message.id == Msg::UWM_ABORT_PROGRESS)
        SetPosition(static_cast<int>(message.wParam));
    else if (message.id == Msg::UWM_ABORT_STATUS && message.text)
        SetStatusText(QString::fromStdString(*message.text));
    // Every window message is consumed, including ids other than these two.
    return true;
}
