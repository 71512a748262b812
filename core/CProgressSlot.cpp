/*
 * Coalesces progress messages by window and message number, and keeps at most one wake request
 * pending at a time.
 */
#include "core/CProgressSlot.h"

CProgressSlot::CProgressSlot(Wake wake, Clock clock) : m_wake(std::move(wake)), m_clock(std::move(clock)) {}

void CProgressSlot::Publish(CWindowMessage message)
{
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const Kind kind{message.target, message.id};
        auto found = m_latest.find(kind);
        if (found == m_latest.end())
        {
            m_order.push_back(kind);
            m_latest.emplace(kind, std::move(message));
        }
        else
            found->second = std::move(message);
        // While a wake is pending, the new value only replaces the stored one; no second wake is
        // requested.
        if (m_wakePending)
            return;
        m_wakePending = true;
        const auto since = m_clock() - m_lastDrain;
        // If the last drain was 10 ms ago, the delay is 23 ms. The initial drain time lies far in
        // the past, so the first report wakes at once.
        if (since < MinInterval)
            delay = std::chrono::ceil<std::chrono::milliseconds>(MinInterval - since);
    }
    // Called after the lock is released, so a wake callback that drains at once can take the lock
    // in Take.
    m_wake(delay);
}

std::vector<CWindowMessage> CProgressSlot::Take()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CWindowMessage> drained;
    drained.reserve(m_order.size());
    for (const Kind& kind : m_order)
        drained.push_back(std::move(m_latest.at(kind)));
    m_order.clear();
    m_latest.clear();
    // Clearing the flag lets the next Publish request a new wake.
    m_wakePending = false;
    m_lastDrain = m_clock();
    return drained;
}
