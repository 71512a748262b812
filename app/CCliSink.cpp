#include "app/CCliSink.h"

#include "core/LocalTime.h"
#include "core/Messages.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

void CCliSink::Post(CWindowMessage message)
{
    Handle(message);
}

void CCliSink::Send(CWindowMessage& message)
{
    Handle(message);
}

bool CCliSink::HasWindow(EWindow window) const
{
    return window == EWindow::MainWindow || window == EWindow::ActivityLog || window == EWindow::AbortDialog;
}

void CCliSink::Handle(const CWindowMessage& message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    switch (message.id)
    {
    case Msg::UWM_LOG_MESSAGE:
    case Msg::UWM_LOG_APPEND:
        if (message.text)
            PrintLog(*message.text);
        break;
    case Msg::UWM_UPDATE_SCREEN:
        if (message.percent && message.text && *message.percent >= 0)
            PrintProgress(*message.percent, *message.text);
        break;
    case Msg::UWM_ABORT_STATUS:
        if (message.target == EWindow::AbortDialog && message.text)
            PrintProgress(-1, *message.text);
        break;
    default:
        break;
    }
}

void CCliSink::PrintLog(const std::string& text)
{
    if (m_progressShown)
    {
        std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }
    std::printf("%s %s\n", FormatStoredTimeNow().c_str(), text.c_str());
    std::fflush(stdout);
}

void CCliSink::PrintProgress(float percent, const std::string& text)
{
    if (!isatty(STDERR_FILENO) || !isatty(STDOUT_FILENO))
        return;
    if (percent > 100.0f)
        percent = 100.0f;
    if (percent >= 0)
        std::fprintf(stderr, "\r\033[K%3d%% %.70s", static_cast<int>(percent), text.c_str());
    else
        std::fprintf(stderr, "\r\033[K%.76s", text.c_str());
    m_progressShown = true;
}
