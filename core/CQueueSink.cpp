/*
 * Queues posted messages under one mutex and hands them to an optional handler when drained; sent
 * messages reach the handler at once. Window presence is a set changed with SetWindowPresent, and
 * every window starts present.
 */
#include "core/CQueueSink.h"

CQueueSink::CQueueSink()
    : m_present{EWindow::MainWindow, EWindow::ActivityLog, EWindow::ArticleView, EWindow::AbortDialog,
                EWindow::HeaderList, EWindow::HeaderGrid,  EWindow::SearchDialog}
{
}

void CQueueSink::Post(CWindowMessage message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queue.push_back(std::move(message));
}

void CQueueSink::Send(CWindowMessage& message)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The handler is copied under the lock and called outside it, so a handler may post, send
        // or replace the handler without deadlocking.
        handler = m_handler;
        if (!handler)
        {
            // The caller keeps its message, so a deep copy is queued that duplicates the owned
            // text and percent.
            CWindowMessage copy =
                CWindowMessage::Make(message.target, message.id, message.wParam, message.lParam);
            if (message.text)
                copy.text = std::make_unique<std::string>(*message.text);
            if (message.percent)
                copy.percent = std::make_unique<float>(*message.percent);
            m_queue.push_back(std::move(copy));
            return;
        }
    }
    handler(message);
}

bool CQueueSink::HasWindow(EWindow window) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_present.count(window) != 0;
}

void CQueueSink::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handler = std::move(handler);
}

void CQueueSink::SetWindowPresent(EWindow window, bool present)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (present)
        m_present.insert(window);
    else
        m_present.erase(window);
}

size_t CQueueSink::Drain()
{
    // The queue is taken first, so messages the handler posts while draining wait for the next
    // Drain.
    std::vector<CWindowMessage> messages = Take();
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        handler = m_handler;
    }
    // Without a handler, the taken messages are discarded but still counted.
    if (handler)
        for (CWindowMessage& message : messages)
            handler(message);
    return messages.size();
}

std::vector<CWindowMessage> CQueueSink::Take()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CWindowMessage> messages;
    messages.reserve(m_queue.size());
    for (CWindowMessage& message : m_queue)
        messages.push_back(std::move(message));
    m_queue.clear();
    return messages;
}

std::vector<std::string> CQueueSink::Texts(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> texts;
    // Only messages that carry a text are reported, and the queue is left unchanged.
    for (const CWindowMessage& message : m_queue)
        if (message.id == id && message.text)
            texts.push_back(*message.text);
    return texts;
}
