/*
 * Shared helpers for the download workers: an abort check that traces when it fires, and log text
 * posted to the main window one message per non-empty line.
 */
#include "download/DownloadControl.h"

#include "core/CControlFlags.h"
#include "core/IMessageSink.h"
#include "core/Messages.h"
#include "core/Trace.h"

bool IsAborted()
{
    if (ReadAbortFlag() == 0)
        return false;
    Trace("Aborted");
    return true;
}

void PostLogMessage(IMessageSink& sink, const std::string& text)
{
    sink.Post(CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_LOG_MESSAGE, text));
}

void PostLogLines(IMessageSink& sink, const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // A CRLF line loses its CR, so "a\r\n\r\nb" posts "a" and "b" and skips the empty line
        // between them.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            PostLogMessage(sink, line);
        start = end + 1;
    }
}
