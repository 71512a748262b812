#pragma once
#include "core/IMessageSink.h"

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

private:
    void Handle(const CWindowMessage& message);
    void PrintLog(const std::string& text);
    void PrintProgress(float percent, const std::string& text);

    std::mutex m_lock;
    bool m_progressShown = false;
};
