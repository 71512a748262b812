#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The mail engine: one worker thread through which e-mail copies and replies
// are handed to the mail system. Started before the main window and stopped at
// the end of the program; a worker that does not end in time is left behind.
class CMailEngine
{
public:
    CMailEngine();
    ~CMailEngine();
    CMailEngine(const CMailEngine&) = delete;
    CMailEngine& operator=(const CMailEngine&) = delete;

    // Starts the worker and waits until it reports that it is ready.
    bool Start();
    // Queues one piece of mail work for the worker.
    void Queue(std::function<void()> job);
    // Signals the worker to end and waits, handling window events meanwhile, up
    // to waitMs. False when the worker was abandoned.
    bool Stop(int waitMs);
    bool IsRunning() const;

private:
    struct CState;
    static void Run(std::shared_ptr<CState> state);
    std::shared_ptr<CState> m_state;
};
