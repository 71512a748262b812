#pragma once
#include <string>

class IMessageSink;

// Forwards progress lines to the activity log view (its message 1029) while the
// abort flag is clear and the view exists with logging on; drops them otherwise.
// Never blocks, never fails.
class CLogActivity
{
public:
    explicit CLogActivity(IMessageSink& sink) : m_sink(sink) {}
    void Log(const std::string& message) const;

private:
    IMessageSink& m_sink;
};
