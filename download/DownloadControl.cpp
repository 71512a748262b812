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
