#pragma once
#include "core/IMessageSink.h"
#include "ui/CHistoryCtrl.h"

#include <QWidget>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class QAction;

// The activity log: progress lines from the engine, each stamped with the local
// time at which it arrived, at most 300 of them, with Start/Stop/Clear logging.
// Lines may arrive from any thread: they wait in a small queue that one queued
// call drains on the window's thread, so a sender never waits for the window.
class CHistoryLogView : public QWidget
{
    Q_OBJECT
public:
    enum Command
    {
        ID_START_LOGGING = 32825,
        ID_STOP_LOGGING = 32826,
        ID_CLEAR_LOG = 32827,
    };
    static constexpr int IDC_HISTORY = 10067;
    static constexpr int MaxLines = 300;
    static const char* const TimeStampFormat;

    explicit CHistoryLogView(QWidget* parent = nullptr);

    // Any thread. Message 1029 (and 1040 forwarded by the main window) carrying a
    // text: its lines are queued when logging is on; the text is freed either way.
    // False for any other message.
    bool HandleMessage(CWindowMessage& message);
    // Any thread. The text split at line feeds, empty pieces dropped.
    void AppendText(const std::string& text);
    // Any thread: what the activity log writer asks before it posts.
    bool IsLogging() const { return m_logging.load() != 0; }

    // Window thread: shows every queued line now.
    void Drain();
    CHistoryCtrl* History() const { return m_history; }

    // The "Log" toolbar's commands, with their enabling rules kept current.
    QAction* StartAction() const { return m_start; }
    QAction* StopAction() const { return m_stop; }
    QAction* ClearAction() const { return m_clear; }

    static std::vector<std::string> SplitLines(const std::string& text);

public slots:
    void StartLogging();
    void StopLogging();
    void ClearLog();

signals:
    void LoggingChanged(bool logging);

private:
    void SetLogging(bool on);
    QAction* MakeAction(int command, const QString& text, int icon);

    CHistoryCtrl* m_history = nullptr;
    QAction* m_start = nullptr;
    QAction* m_stop = nullptr;
    QAction* m_clear = nullptr;
    std::atomic<int> m_logging{1};

    std::mutex m_lock; // guards the two below
    std::deque<CHistoryCtrl::CEntry> m_pending;
    bool m_drainQueued = false;
};
