/*
 * Turns window messages into terminal output. Log messages go to standard output with a time
 * stamp. Progress is redrawn in place on one standard error line, and its throughput is measured
 * from the first progress message. Handle serialises all printing under one mutex, and
 * m_progressShown lets a log line first erase a progress line that is still showing.
 */
#include "app/CCliSink.h"

#include "core/LocalTime.h"
#include "core/Messages.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace
{
std::string Megabytes(double bytes)
{
    char text[32];
    // Decimal megabytes: 12 400 000 bytes gives "12.4 MB".
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string Duration(double seconds)
{
    // Rounds to the nearest second: 3725.4 becomes 3725, giving "1:02:05", and 59.6 becomes 60,
    // giving "1:00".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}
} // namespace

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
    // One lock for every message keeps lines from different threads from interleaving, and keeps
    // m_progressShown and m_start consistent.
    std::lock_guard<std::mutex> guard(m_lock);
    switch (message.id)
    {
    case Msg::UWM_LOG_MESSAGE:
    case Msg::UWM_LOG_APPEND:
        if (message.text)
            PrintLog(*message.text);
        break;
    case Msg::UWM_UPDATE_SCREEN:
        // wParam carries the bytes so far; a negative percent is not shown.
        if (message.percent && message.text && *message.percent >= 0)
            PrintProgress(*message.percent, *message.text, static_cast<uint64_t>(message.wParam));
        break;
    case Msg::UWM_ABORT_STATUS:
        if (message.target == EWindow::AbortDialog && message.text)
            PrintProgress(-1, *message.text, 0);
        break;
    default:
        break;
    }
}

void CCliSink::PrintLog(const std::string& text)
{
    if (m_quiet)
        return;
    if (m_progressShown)
    {
        // A carriage return plus the ANSI erase-line sequence clears the progress line before the
        // log line is printed.
        std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }
    std::printf("%s %s\n", FormatStoredTimeNow().c_str(), text.c_str());
    std::fflush(stdout);
}

std::string CCliSink::Throughput(float percent, uint64_t bytes)
{
    const auto now = std::chrono::steady_clock::now();
    // The clock starts at the first progress message, even one with zero bytes, not at
    // construction.
    if (!m_started)
    {
        m_started = true;
        m_start = now;
    }
    if (bytes == 0)
        return {};
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    std::string text = Megabytes(static_cast<double>(bytes));
    if (seconds >= 1)
        text += ", " + Megabytes(static_cast<double>(bytes) / seconds) + "/s";
    // The time left is elapsed*(100-p)/p: 30 s at 25% gives 90 s, shown as "1:30 left".
    if (seconds >= 1 && percent > 0 && percent < 100)
        text += ", " + Duration(seconds * (100 - percent) / percent) + " left";
    return text;
}

void CCliSink::PrintProgress(float percent, const std::string& text, uint64_t bytes)
{
    // Progress needs both streams to be terminals, so piping either one hides it.
    if (!isatty(STDERR_FILENO) || !isatty(STDOUT_FILENO))
        return;
    if (percent > 100.0f)
        percent = 100.0f;
    std::string line = text;
    // The batch download's text carries its percent already: it is shown once.
    if (percent >= 0 && text.find('%') == std::string::npos)
        line = std::to_string(static_cast<int>(percent)) + "% " + text;
    if (percent >= 0)
        if (const std::string rate = Throughput(percent, bytes); !rate.empty())
            line += " (" + rate + ")";
    // %.100s cuts the line to 100 characters.
    std::fprintf(stderr, "\r\033[K%.100s", line.c_str());
    m_progressShown = true;
}
