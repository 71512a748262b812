#include "download/DownloadControl.h"

#include "core/CControlFlags.h"
#include "core/CSeams.h"
#include "core/Messages.h"
#include "core/Trace.h"

bool IsAborted()
{
    if (ReadAbortFlag() == 0)
        return false;
    Trace("Aborted");
    return true;
}

void PostLogMessage(const std::string& text)
{
    CSeams::Sink().Post(CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_LOG_MESSAGE, text));
}

void PostLogLines(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            PostLogMessage(line);
        start = end + 1;
    }
}
