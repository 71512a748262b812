#pragma once
#include <string>

class IMessageSink;

// The check points and log lines shared by the download engine's workers.

// The abort flag; writes "Aborted" to the debugger output when it is set.
bool IsAborted();
// Posts a copy of the text to the main window as message 1040 (a log line).
void PostLogMessage(IMessageSink& sink, const std::string& text);
// Posts each line of a multi-line text (a decoder's report) as a log line of its own.
void PostLogLines(IMessageSink& sink, const std::string& text);
