/*
 * Routes window messages to Qt objects through one mutex-guarded registry of handlers, the
 * activity log view and a single pending screen update. Post and Send look the handler up and wrap
 * the message in a CWindowEvent. Send chooses between direct delivery, a blocking hop to the GUI
 * thread and a plain post, depending on the calling thread and on whether the message carries a
 * pointer. Worker screen updates to the main window skip the normal queue and are merged so that
 * only the newest one arrives.
 */
#include "ui/CQtMessageSink.h"

#include "core/Messages.h"
#include "ui/CHistoryLogView.h"
#include "ui/CWindowEvent.h"

#include <QCoreApplication>
#include <QThread>

namespace
{
// True only when an application object exists and the caller runs on its thread; before the
// application is built, every caller counts as a worker.
bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

CQtMessageSink::CQtMessageSink() = default;

void CQtMessageSink::Register(EWindow window, QObject* handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second registration for the same window replaces the first handler.
    m_handlers[window] = handler;
}

void CQtMessageSink::Unregister(EWindow window, QObject* handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_handlers.find(window);
    // Only the object that registered can remove the entry. If A registers, B then replaces it and
    // A's destructor unregisters, B's entry is kept.
    if (it != m_handlers.end() && it->second == handler)
        m_handlers.erase(it);
}

void CQtMessageSink::SetHistoryLog(CHistoryLogView* view)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_historyLog = view;
}

// The view only queues the lines and never waits, so holding the lock here keeps
// it alive without risk of a deadlock.
bool CQtMessageSink::ToHistoryLog(CWindowMessage& message)
{
    // Returns true even when no view is hooked, so log lines are then dropped instead of being
    // posted to a handler.
    if (message.target != EWindow::ActivityLog)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_historyLog)
        m_historyLog->HandleMessage(message);
    return true;
}

QObject* CQtMessageSink::Handler(EWindow window) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_handlers.find(window);
    // A QPointer whose object has been destroyed yields null here, which is treated the same as
    // having no registration.
    return it == m_handlers.end() ? nullptr : it->second.data();
}

bool CQtMessageSink::HasWindow(EWindow window) const
{
    if (window == EWindow::ActivityLog)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A hooked view that is not logging counts as absent, so senders can skip building log
        // lines.
        return m_historyLog && m_historyLog->IsLogging();
    }
    return Handler(window) != nullptr;
}

void CQtMessageSink::Post(CWindowMessage message)
{
    if (message.id == Msg::UWM_UPDATE_SCREEN && message.target == EWindow::MainWindow && !OnGuiThread())
    {
        // A burst of worker updates collapses into one event carrying the latest value.
        PostProgress(std::move(message));
        return;
    }
    if (ToHistoryLog(message))
        return;
    QObject* handler = Handler(message.target);
    // A window that is gone: the message and its payload are dropped (and freed).
    if (handler)
        QCoreApplication::postEvent(handler, new CWindowEvent(std::move(message)));
}

void CQtMessageSink::Send(CWindowMessage& message)
{
    if (ToHistoryLog(message))
        return;
    QObject* handler = Handler(message.target);
    if (!handler)
        return;
    // On the GUI thread the handler runs now, and whatever it wrote into the message is moved back
    // into the caller's message.
    if (OnGuiThread())
    {
        CWindowEvent event(std::move(message));
        QCoreApplication::sendEvent(handler, &event);
        message = std::move(event.Message());
        return;
    }
    // A message with no pointer has no reply field to fill, so the worker only posts and goes on.
    if (!message.pointer)
    {
        // Nothing comes back to the sender, so it need not wait for the GUI thread.
        CWindowMessage copy =
            CWindowMessage::Make(message.target, message.id, message.wParam, message.lParam);
        // The copy carries target, id, wParam, lParam, text and percent, with text and percent
        // moved out of the caller's message.
        copy.text = std::move(message.text);
        copy.percent = std::move(message.percent);
        Post(std::move(copy));
        return;
    }
    // The QPointer guard makes the queued call a no-op if the handler is destroyed before it runs.
    // Capturing the message by reference works because the blocking connection keeps the worker
    // waiting until the lambda returns.
    QPointer<QObject> target(handler);
    QMetaObject::invokeMethod(
        handler,
        [&message, target]
        {
            if (!target)
                return;
            CWindowEvent event(std::move(message));
            QCoreApplication::sendEvent(target.data(), &event);
            message = std::move(event.Message());
        },
        Qt::BlockingQueuedConnection);
}

void CQtMessageSink::PostProgress(CWindowMessage message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A newer value replaces an undelivered one.
    m_latestProgress = std::make_unique<CWindowMessage>(std::move(message));
    // At most one drain is queued at a time. For example, three updates before the GUI thread runs
    // queue one call, and that call delivers the third.
    if (m_progressQueued)
        return;
    m_progressQueued = true;
    QMetaObject::invokeMethod(this, &CQtMessageSink::DrainProgress, Qt::QueuedConnection);
}

void CQtMessageSink::DrainProgress()
{
    std::unique_ptr<CWindowMessage> latest;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        latest = std::move(m_latestProgress);
        // The flag is cleared under the same lock that takes the message, so an update arriving
        // after this point queues a fresh drain.
        m_progressQueued = false;
    }
    QObject* handler = latest ? Handler(latest->target) : nullptr;
    if (!handler)
        return;
    // The event is sent after m_lock is released, so a handler that calls back into this sink does
    // not block on the non-recursive mutex.
    CWindowEvent event(std::move(*latest));
    QCoreApplication::sendEvent(handler, &event);
}
