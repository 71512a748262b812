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
