#include "core/CLogActivity.h"

#include "core/CControlFlags.h"
#include "core/IMessageSink.h"
#include "core/Messages.h"

void CLogActivity::Log(const std::string& message) const
{
    if (ReadAbortFlag() != 0)
        return;
    // The view answers "absent" while its logging is switched off.
    if (!m_sink.HasWindow(EWindow::ActivityLog))
        return;
    m_sink.Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, message));
}
