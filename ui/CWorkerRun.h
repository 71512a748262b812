#pragma once
#include <functional>

// Runs a piece of blocking work (a connection, a download) on its own thread
// while the GUI thread goes on handling events, and returns when it is done.
class CWorkerRun
{
public:
    static void Run(const std::function<void()>& work);
    // Queues body for the GUI thread.
    static void OnGui(std::function<void()> body);
};
