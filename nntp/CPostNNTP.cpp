#include "nntp/CPostNNTP.h"

#include "nntp/CArticleWriter.h"
#include "nntp/CNNTPError.h"
#include "nntp/CPostComposer.h"

namespace
{
int FinalCode(int status)
{
    if (status == 240)
        return NntpCode::Success;
    // 441 is the answer to the transferred article on current servers, so it
    // keeps its meaning whether it comes first or last.
    return status == 441 ? NntpCode::BadArticle : NntpCode::PostingRejected;
}
} // namespace

int CPostNNTP::Refused(int status, const std::string& line)
{
    const int code = FinalCode(status);
    if (code != NntpCode::Success)
    {
        m_refusal = line;
        while (!m_refusal.empty() && (m_refusal.back() == '\n' || m_refusal.back() == '\r'))
            m_refusal.pop_back();
    }
    return OnError(code);
}

int CPostNNTP::PostArticle(const CPostComposer& article)
{
    m_refusal.clear();
    std::string line;
    if (Send("POST\r\n") != 0)
        return OnError(NntpCode::ConnectTerminated);
    const int status = ReadStatusLine(line, 0);
    if (status < 0)
        return OnError(NntpCode::ConnectTerminated);
    if (status != 340)
        return Refused(status, line);

    CArticleWriter writer([this](std::string_view block) { return Send(block) == 0; }, true);
    const bool complete = article.Write(writer);
    if (!writer.Flush())
        return OnError(NntpCode::ConnectTerminated);
    if (!complete)
    {
        // Without the end line the server discards what it got; nothing half-written is posted.
        m_socket.CloseSocket();
        m_bConnected = 0;
        return OnError(NntpCode::DataSourceOpen);
    }
    if (Send(".\r\n") != 0)
        return OnError(NntpCode::ConnectTerminated);
    const int final = ReadStatusLine(line, 0);
    if (final < 0)
        return OnError(NntpCode::ConnectTerminated);
    return Refused(final, line);
}
