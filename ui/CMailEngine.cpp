/*
 * Runs queued jobs one at a time, in queue order, on a single detached thread. The object and the
 * thread share one CState through a shared_ptr, so the state outlives the object when Stop gives
 * up on the worker. Stop does nothing until Start has run. Once started, Stop sets the flag and
 * polls for the worker's end, handling events meanwhile.
 */
#include "ui/CMailEngine.h"

#include "core/CFunctionHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

struct CMailEngine::CState
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool ready = false;
    bool stop = false;
    bool ended = false;
    bool started = false;
};

CMailEngine::CMailEngine() : m_state(std::make_shared<CState>()) {}

CMailEngine::~CMailEngine()
{
    if (IsRunning())
        Stop(0);
}

// The thread holds its own shared_ptr, so it can keep running after the CMailEngine is gone. The
// stop flag is checked before the queue, so jobs still queued when Stop is called are dropped.
void CMailEngine::Run(std::shared_ptr<CState> state)
{
    std::unique_lock<std::mutex> lock(state->lock);
    state->ready = true;
    state->wake.notify_all();
    for (;;)
    {
        state->wake.wait(lock, [&] { return state->stop || !state->jobs.empty(); });
        if (state->stop)
            break;
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        // The lock is released while a job runs, so Queue and Stop on other threads do not wait
        // for the job to finish.
        lock.unlock();
        CFunctionHandler("CMailEngine").Run(job);
        lock.lock();
    }
    state->ended = true;
    state->wake.notify_all();
}

bool CMailEngine::Start()
{
    std::shared_ptr<CState> state = m_state;
    state->started = true;
    std::thread(Run, state).detach();
    std::unique_lock<std::mutex> lock(state->lock);
    // True once the worker has set ready; false if 10 seconds pass first.
    return state->wake.wait_for(lock, std::chrono::seconds(10), [&] { return state->ready; });
}

void CMailEngine::Queue(std::function<void()> job)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->jobs.push_back(std::move(job));
    m_state->wake.notify_all();
}

bool CMailEngine::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->started && !m_state->ended;
}

bool CMailEngine::Stop(int waitMs)
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (!m_state->started)
            return true;
        m_state->stop = true;
        m_state->wake.notify_all();
    }
    // With waitMs 0, as the destructor passes, the deadline has already expired, so the worker is
    // checked once and then abandoned.
    QDeadlineTimer deadline(waitMs);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_state->ended)
                return true;
        }
        if (deadline.hasExpired())
            return false; // abandoned: the worker owns its state and ends on its own
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else
            QThread::msleep(20);
    }
}
