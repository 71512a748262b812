#pragma once
#include "core/IMessageSink.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// Progress from workers to a window as latest values: a worker that reports a
// thousand counts a second never blocks and never floods the window's queue. Each
// report replaces the one of the same window and message number that has not been
// drained yet; the first report after a drain asks the window's thread, through
// the wake callback, to drain once, no sooner than the minimum interval after the
// previous drain. The desktop wakes with a queued single-shot timer; a front end
// without an event loop may simply poll Take.
class CProgressSlot
{
public:
    // Called on the reporting thread, never under the slot's lock; delay is how
    // long the window should wait before it drains.
    using Wake = std::function<void(std::chrono::milliseconds delay)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds MinInterval{33}; // about 30 drains a second

    explicit CProgressSlot(Wake wake, Clock clock = std::chrono::steady_clock::now);

    // Any thread: keeps the message as the latest of its kind.
    void Publish(CWindowMessage message);
    // The window's thread: the latest message of each kind, in the order the kinds
    // first appeared since the last drain.
    std::vector<CWindowMessage> Take();

private:
    using Kind = std::pair<EWindow, uint32_t>;

    Wake m_wake;
    Clock m_clock;
    std::mutex m_lock;
    std::vector<Kind> m_order;
    std::map<Kind, CWindowMessage> m_latest;
    bool m_wakePending = false;
    std::chrono::steady_clock::time_point m_lastDrain{};
};
