#include "core/CLogActivity.h"

#include "core/CControlFlags.h"
#include "core/CSeams.h"
#include "core/Messages.h"

void CLogActivity::Log(const std::string& message) const
{
    if (ReadAbortFlag() != 0)
        return;
    IMessageSink& sink = CSeams::Sink();
    // The view answers "absent" while its logging is switched off.
    if (!sink.HasWindow(EWindow::ActivityLog))
        return;
    sink.Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, message));
}
