#pragma once
#include "core/IMessageSink.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>

class CHistoryLogView;

// The message seam on Qt: each window registers the object that handles its
// messages; a message becomes a CWindowEvent of the same number. Posts queue the
// event for the GUI thread. Sends from the GUI thread are handled at once; from a
// worker they wait for the GUI thread only when the sender needs an answer back
// (a pointer to fill). Other sends from workers are queued, and progress (1026)
// keeps only its latest value, drained by one queued call. Activity log lines go
// straight to the log view, which queues them itself from any thread.
class CQtMessageSink : public QObject, public IMessageSink
{
    Q_OBJECT
public:
    CQtMessageSink();
    void Post(CWindowMessage message) override;
    void Send(CWindowMessage& message) override;
    bool HasWindow(EWindow window) const override;

    void Register(EWindow window, QObject* handler);
    void Unregister(EWindow window, QObject* handler);
    // The activity log view; nullptr unhooks it before it is destroyed.
    void SetHistoryLog(CHistoryLogView* view);

private:
    QObject* Handler(EWindow window) const;
    void PostProgress(CWindowMessage message);
    void DrainProgress();
    // True when the message was for the activity log (handled or dropped).
    bool ToHistoryLog(CWindowMessage& message);

    mutable std::mutex m_lock;
    std::map<EWindow, QPointer<QObject>> m_handlers;
    std::unique_ptr<CWindowMessage> m_latestProgress;
    bool m_progressQueued = false;
    CHistoryLogView* m_historyLog = nullptr; // guarded by m_lock
};
