#pragma once
#include "core/IMessageSink.h"

#include <chrono>
#include <cstdint>
#include <mutex>

// The command-line tool's windows: log lines go to standard output with their
// time stamp, progress to standard error when it is a terminal. Messages are
// handled at once, from whichever thread posts them.
class CCliSink : public IMessageSink
{
public:
    void Post(CWindowMessage message) override;
    void Send(CWindowMessage& message) override;
    bool HasWindow(EWindow window) const override;
    // No log lines; progress stays.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

private:
    void Handle(const CWindowMessage& message);
    void PrintLog(const std::string& text);
    void PrintProgress(float percent, const std::string& text, uint64_t bytes);
    // "12.4 MB, 1.3 MB/s, 0:42 left" from the bytes so far and the percent.
    std::string Throughput(float percent, uint64_t bytes);

    std::mutex m_lock;
    bool m_quiet = false;
    bool m_progressShown = false;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
};
