#pragma once
#include "core/IMessageSink.h"

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

// A message sink for the command-line tool and the tests: posted messages wait in
// a queue until drained; sent messages go to the handler at once (or are queued
// too when there is none).
class CQueueSink : public IMessageSink
{
public:
    using Handler = std::function<void(CWindowMessage&)>;

    CQueueSink();
    void Post(CWindowMessage message) override;
    void Send(CWindowMessage& message) override;
    bool HasWindow(EWindow window) const override;

    void SetHandler(Handler handler);
    void SetWindowPresent(EWindow window, bool present);
    // Hands every queued message to the handler, in order.
    size_t Drain();
    std::vector<CWindowMessage> Take();
    // Texts of the queued messages of one number, for checks.
    std::vector<std::string> Texts(uint32_t id) const;

private:
    mutable std::mutex m_lock;
    std::deque<CWindowMessage> m_queue;
    std::set<EWindow> m_present;
    Handler m_handler;
};
