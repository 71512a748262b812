/*
 * Takes log text from any thread, queues its stamped lines under m_lock, and shows them in a
 * CHistoryCtrl on the window's thread. AppendText posts one queued Drain only when none is
 * pending, as tracked by m_drainQueued. Drain swaps the queue out under the lock and adds it as
 * one batch, so the lock is never held while the list updates. Start and Stop set an atomic flag
 * that AppendText reads, and they keep their two actions' enabled states opposite.
 */
#include "ui/CHistoryLogView.h"

#include "core/Messages.h"

#include <QAction>
#include <QStyle>
#include <QVBoxLayout>

const char* const CHistoryLogView::TimeStampFormat = "%m/%d/%Y %I:%M:%S %p";

CHistoryLogView::CHistoryLogView(QWidget* parent) : QWidget(parent), m_history(new CHistoryCtrl(this))
{
    m_history->setProperty("controlId", IDC_HISTORY);
    m_history->SetTimeStampFormat(TimeStampFormat);
    m_history->SetMaxLines(MaxLines);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_history);

    m_start = MakeAction(ID_START_LOGGING, tr("Start Logging"), QStyle::SP_MediaPlay);
    m_stop = MakeAction(ID_STOP_LOGGING, tr("Stop Logging"), QStyle::SP_MediaStop);
    m_clear = MakeAction(ID_CLEAR_LOG, tr("Clear Log"), QStyle::SP_DialogResetButton);
    connect(m_start, &QAction::triggered, this, &CHistoryLogView::StartLogging);
    connect(m_stop, &QAction::triggered, this, &CHistoryLogView::StopLogging);
    connect(m_clear, &QAction::triggered, this, &CHistoryLogView::ClearLog);
    SetLogging(true);
}

QAction* CHistoryLogView::MakeAction(int command, const QString& text, int icon)
{
    // icon holds a QStyle::StandardPixmap as an int; the command id goes into the action's data.
    auto* action = new QAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), text, this);
    action->setToolTip(text);
    action->setStatusTip(text);
    action->setData(command);
    return action;
}

std::vector<std::string> CHistoryLogView::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Looping while start <= size keeps a last piece with no trailing line feed, e.g. "a\n\nb"
    // gives "a" and "b" and "" gives nothing; a carriage return before a line feed stays in its
    // line.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

bool CHistoryLogView::HandleMessage(CWindowMessage& message)
{
    if (message.id != Msg::UWM_LOG_APPEND && message.id != Msg::UWM_LOG_MESSAGE)
        return false;
    if (message.text)
        AppendText(*message.text);
    // The text is released even when logging is off, so the message holds nothing after it is
    // handled.
    message.text.reset();
    return true;
}

void CHistoryLogView::AppendText(const std::string& text)
{
    if (!IsLogging())
        return;
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty())
        return;
    // All lines of one text share one time stamp.
    const std::time_t now = std::time(nullptr);
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (std::string& line : lines)
            m_pending.push_back({now, std::move(line)});
        // Lines beyond the limit would leave the list in the same drain.
        while (m_pending.size() > static_cast<size_t>(MaxLines))
            m_pending.pop_front();
        // Only the call that sets m_drainQueued posts Drain; later calls before the drain only add
        // to the queue.
        wake = !m_drainQueued;
        m_drainQueued = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, &CHistoryLogView::Drain, Qt::QueuedConnection);
}

void CHistoryLogView::Drain()
{
    std::deque<CHistoryCtrl::CEntry> batch;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        batch.swap(m_pending);
        // The flag is cleared under the same lock, so a line queued after the swap posts a new
        // drain.
        m_drainQueued = false;
    }
    m_history->AddLines({std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end())});
}

void CHistoryLogView::SetLogging(bool on)
{
    m_logging.store(on ? 1 : 0);
    // Start is enabled only while logging is off, and Stop only while it is on.
    m_start->setEnabled(!on);
    m_stop->setEnabled(on);
    emit LoggingChanged(on);
}

void CHistoryLogView::StartLogging()
{
    SetLogging(true);
}

void CHistoryLogView::StopLogging()
{
    SetLogging(false);
}

// Lines still waiting arrived before the command, so they go too.
void CHistoryLogView::ClearLog()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A Drain already posted then finds an empty queue and adds nothing.
        m_pending.clear();
    }
    m_history->ClearHistory();
}
