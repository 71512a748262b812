#include "nntp/CNNTPClient.h"

#include "core/Trace.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The rest of a dropped line is skipped to its end for at most this much: a line
// that never ends is a broken peer.
constexpr size_t MaxDiscard = 16 * CNNTPClient::MaxLineLength;

void StripLineEnd(std::string& line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

bool IsEndLine(const char* data, int length)
{
    return (length == 3 && std::memcmp(data, ".\r\n", 3) == 0) ||
           (length == 2 && std::memcmp(data, ".\n", 2) == 0);
}
} // namespace

int CNNTPClient::ReadLine(char* buffer, int size, int waitSeconds)
{
    if (!buffer || size <= 0)
        return 0;
    const size_t room = static_cast<size_t>(size - 1);
    size_t count = 0;
    while (count < room)
    {
        if (IsAborted())
            break;
        if (waitSeconds > 0 && m_socket.WaitForData(waitSeconds) != CSocketClient::DataWaiting)
            break;
        if (m_socket.Buffered().empty() && m_socket.Fill(-1) != CSocketClient::DataWaiting)
        {
            Trace("SocketRecv failed!!!!!! WSAError = 0 timeout = " +
                  std::to_string(m_socket.ReceiveTimeout()));
            break;
        }
        std::string_view data = m_socket.Buffered();
        size_t take = std::min(data.size(), room - count);
        const void* lf = std::memchr(data.data(), '\n', take);
        bool whole = lf != nullptr;
        if (whole)
            take = static_cast<size_t>(static_cast<const char*>(lf) - data.data()) + 1;
        std::memcpy(buffer + count, data.data(), take);
        m_socket.Consume(take);
        count += take;
        if (whole)
            break;
    }
    buffer[count] = '\0';
    return static_cast<int>(count);
}

CNNTPClient::ELine CNNTPClient::ReadWholeLine(std::string& line, int waitSeconds, size_t maxLength)
{
    line.clear();
    bool tooLong = false;
    size_t discarded = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;)
    {
        std::string_view data = m_socket.Buffered();
        const void* lf = std::memchr(data.data(), '\n', data.size());
        size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data.data()) + 1 : data.size();
        if (!tooLong && line.size() + take > maxLength + 2)
        {
            tooLong = true;
            line.clear();
        }
        if (!tooLong)
            line.append(data.data(), take);
        else
            discarded += take;
        m_socket.Consume(take);
        if (lf)
        {
            if (tooLong)
            {
                line.clear();
                return ELine::TooLong;
            }
            StripLineEnd(line);
            return ELine::Line;
        }
        // A line without end is a broken peer, not a long line.
        if (discarded > MaxDiscard ||
            WaitForMore(waitSeconds > 0 ? &deadline : nullptr) != CSocketClient::DataWaiting)
        {
            line.clear();
            return ELine::None;
        }
    }
}

CSocketClient::EWait CNNTPClient::WaitForMore(const std::chrono::steady_clock::time_point* deadline)
{
    using namespace std::chrono;
    // A peer that drips a few bytes within each time-out holds a read for as long as it
    // likes: a stop is what ends it, so every wait is cut into slices of a second.
    const auto end =
        deadline ? *deadline : steady_clock::now() + milliseconds(m_socket.ReceiveTimeout() * 1000LL);
    for (;;)
    {
        if (IsAborted())
            return CSocketClient::TimedOut;
        const long long left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        CSocketClient::EWait wait = m_socket.Fill(static_cast<int>(std::clamp<long long>(left, 0, 1000)));
        if (wait != CSocketClient::TimedOut || left <= 1000)
            return wait;
    }
}

int CNNTPClient::ReadStatusLine(std::string& line, int waitSeconds)
{
    for (;;)
    {
        ELine kind = ReadWholeLine(line, waitSeconds);
        if (kind == ELine::None)
            return -1;
        if (kind == ELine::Line)
            return StatusCode(line);
    }
}

int CNNTPClient::Send(std::string_view data)
{
    return m_socket.Send(data);
}

int CNNTPClient::Quit()
{
    if (!m_socket.IsOpen())
    {
        m_bConnected = 0;
        return OnError(NntpCode::Success);
    }
    int result = NntpCode::NoResponse;
    if (m_socket.Send("QUIT\r\n") == 0)
    {
        std::string line;
        while (ReadWholeLine(line, m_socket.ReceiveTimeout()) != ELine::None)
        {
            if (!line.empty() && line[0] == '2')
            {
                result = NntpCode::Success;
                break;
            }
        }
    }
    m_socket.CloseSocket();
    m_bConnected = 0;
    return OnError(result);
}

namespace
{
// The whole lines of data that belong to the article, end line included;
// ended says whether the end line was among them. A possible end line cut
// short at the end of data stays behind until the rest of it comes.
size_t ScanArticleBlock(std::string_view data, bool& atLineStart, bool& ended, size_t& lines)
{
    size_t pos = 0;
    while (pos < data.size())
    {
        const void* lf = std::memchr(data.data() + pos, '\n', data.size() - pos);
        if (!lf)
        {
            if (atLineStart && data[pos] == '.' && data.size() - pos < 3)
                break;
            pos = data.size();
            atLineStart = false;
            break;
        }
        const size_t next = static_cast<size_t>(static_cast<const char*>(lf) - data.data()) + 1;
        ++lines;
        // Only a whole line "." ends the article, never the tail of a long line.
        if (atLineStart && IsEndLine(data.data() + pos, static_cast<int>(next - pos)))
        {
            ended = true;
            return next;
        }
        atLineStart = true;
        pos = next;
    }
    return pos;
}
} // namespace

int CNNTPClient::ReceiveArticleBody(const std::string& path)
{
    m_lastArticleBytes = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
    {
        // Keep the conversation in step: the article is on its way regardless.
        DiscardArticle(true);
        return OnError(NntpCode::DataSourceOpen);
    }
    int result = ReceiveArticleBody(
        [&file](std::string_view piece)
        { return std::fwrite(piece.data(), 1, piece.size(), file.get()) == piece.size(); });
    if (std::fclose(file.release()) != 0 && result == NntpCode::Success)
        result = NntpCode::DataSourceClose;
    if (result == NntpCode::ArticleTooLarge)
        std::remove(path.c_str());
    return OnError(result);
}

int CNNTPClient::ReceiveArticleBody(const ArticleWriter& write)
{
    m_lastArticleBytes = 0;
    bool atLineStart = true;
    int result = NntpCode::Success;
    bool tooLarge = false;
    for (;;)
    {
        if (IsAborted())
        {
            result = NntpCode::Aborted;
            break;
        }
        // Everything buffered is written in one go: the line scan only finds the end.
        bool ended = false;
        size_t lines = 0;
        std::string_view data = m_socket.Buffered();
        const size_t take = ScanArticleBlock(data, atLineStart, ended, lines);
        if (take > 0)
        {
            m_lastArticleBytes += take;
            // Past the limit the rest is read off, so the conversation stays in step.
            tooLarge = tooLarge || m_lastArticleBytes > m_maxArticleBytes;
            bool written = tooLarge || write(data.substr(0, take));
            m_socket.Consume(take);
            for (size_t i = 0; i < lines && !tooLarge; ++i)
                OnArticleLine();
            if (!written)
            {
                result = NntpCode::DataSourceWrite;
                if (!ended)
                    DiscardArticle(atLineStart);
                break;
            }
        }
        if (ended)
            break;
        // The fixed wait for more, in one-second slices: a stop ends a stalled
        // receive within a second instead of after the whole wait.
        CSocketClient::EWait wait = CSocketClient::TimedOut;
        for (int waited = 0; waited < ArticleLineWait && !IsAborted(); ++waited)
        {
            wait = m_socket.Fill(1000);
            if (wait != CSocketClient::TimedOut)
                break;
        }
        if (wait == CSocketClient::TimedOut && IsAborted())
        {
            result = NntpCode::Aborted;
            break;
        }
        if (wait != CSocketClient::DataWaiting)
        {
            // A closed connection is not a slow one: say so instead of waiting it out.
            result = wait == CSocketClient::TimedOut ? NntpCode::TimedOut : NntpCode::ConnectTerminated;
            break;
        }
    }
    if (tooLarge && result == NntpCode::Success)
        result = NntpCode::ArticleTooLarge;
    if (result == NntpCode::ConnectTerminated)
        m_bConnected = 0;
    return OnError(result);
}

void CNNTPClient::DiscardArticle(bool atLineStart)
{
    std::string line;
    if (!atLineStart && ReadWholeLine(line, ArticleLineWait) == ELine::None)
        return;
    for (;;)
    {
        ELine kind = ReadWholeLine(line, ArticleLineWait);
        if (kind == ELine::None || (kind == ELine::Line && line == "."))
            return;
    }
}

int CNNTPClient::StatusCode(std::string_view line, std::string_view* rest)
{
    auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (!digit(0) || line[0] < '1' || line[0] > '5' || !digit(1) || !digit(2) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '\t'))
        return InvalidStatus;
    if (rest)
        *rest = line.substr(3);
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

long long CNNTPClient::LeadingNumber(std::string_view line, std::string_view* rest)
{
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return -1;
    size_t end = line.find_first_of(" \t\r\n", start);
    std::string_view token =
        line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
    if (rest)
        *rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    long long value = -1;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || ptr != token.data() + token.size() || value < 0)
        return -1;
    return value;
}
