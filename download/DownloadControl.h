#pragma once
#include <string>

class IMessageSink;

// The check points and log lines shared by the download engine's workers.

// The abort flag; writes "Aborted" to the debugger output when it is set.
bool IsAborted();
// Posts a copy of the text to the main window as message 1040 (a log line).
void PostLogMessage(IMessageSink& sink, const std::string& text);
