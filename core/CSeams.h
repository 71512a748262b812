#pragma once
#include "core/IMessageSink.h"
#include "core/IPrompt.h"

// The window system is process-wide, so its stand-ins are too: the front end
// (desktop program, command-line tool or test) installs its sink and prompt once
// at start. Until then messages are dropped and warnings go to standard error.
class CSeams
{
public:
    static IMessageSink& Sink();
    static IPrompt& Prompt();
    static void Install(IMessageSink* sink, IPrompt* prompt);
};

// Installs a sink and prompt for a scope and puts the previous ones back.
class CScopedSeams
{
public:
    CScopedSeams(IMessageSink* sink, IPrompt* prompt);
    ~CScopedSeams();
    CScopedSeams(const CScopedSeams&) = delete;
    CScopedSeams& operator=(const CScopedSeams&) = delete;

private:
    IMessageSink* m_previousSink;
    IPrompt* m_previousPrompt;
};
