/*
 * Keeps the process-wide sink and prompt as atomic pointers. The defaults are a sink that drops
 * everything and a prompt on standard error.
 */
#include "core/CSeams.h"

#include "core/CStderrPrompt.h"

#include <atomic>

namespace
{
class CNullSink : public IMessageSink
{
public:
    void Post(CWindowMessage) override {}
    void Send(CWindowMessage&) override {}
    bool HasWindow(EWindow) const override { return false; }
};

CNullSink g_nullSink;
CStderrPrompt g_stderrPrompt;
std::atomic<IMessageSink*> g_sink{&g_nullSink};
std::atomic<IPrompt*> g_prompt{&g_stderrPrompt};
} // namespace

IMessageSink& CSeams::Sink()
{
    return *g_sink.load();
}

IPrompt& CSeams::Prompt()
{
    return *g_prompt.load();
}

void CSeams::Install(IMessageSink* sink, IPrompt* prompt)
{
    // A null argument restores the default, so Sink() and Prompt() never dereference null.
    g_sink.store(sink ? sink : &g_nullSink);
    g_prompt.store(prompt ? prompt : &g_stderrPrompt);
}

// The previous pair is read before installing. Scopes must end in the reverse order of their
// creation for each one to restore its predecessor.
CScopedSeams::CScopedSeams(IMessageSink* sink, IPrompt* prompt)
    : m_previousSink(&CSeams::Sink()), m_previousPrompt(&CSeams::Prompt())
{
    CSeams::Install(sink, prompt);
}

CScopedSeams::~CScopedSeams()
{
    CSeams::Install(m_previousSink, m_previousPrompt);
}
