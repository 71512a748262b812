/*
 * Runs one NNTP session on top of CNNTPClient. OpenNNTPConnection keeps the open connection when
 * the host and group match; otherwise it dials up when the host record names a dial-up entry,
 * connects with retries and selects the group with retries. NConnect makes a single attempt:
 * resolve, TCP connect, implicit TLS, greeting, STARTTLS when configured, then login. Failures go
 * through Fail, which keeps a detail string that DescribeFailure appends to the error text, and
 * article progress reaches the main window as a latest value.
 */
#include "nntp/CMyNNTP.h"

#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CLogActivity.h"
#include "core/CSettingRanges.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
// Time-out settings are capped at one day so the cast to int cannot overflow; for example,
// 4294967295 becomes 86400.
constexpr uint32_t MaxSeconds = 86400;

int Seconds(uint32_t value)
{
    return static_cast<int>(std::min(value, MaxSeconds));
}

bool NeedsDialing(const std::string& entry)
{
    // An empty entry and "Default" both mean no dial-up; "Default" is also the default in
    // CHostRecord.
    return !entry.empty() && entry != "Default";
}

// The name the certificate must carry: the host without a leading "user@".
std::string CertificateName(const std::string& host)
{
    size_t at = host.rfind('@');
    return at == std::string::npos ? host : host.substr(at + 1);
}
} // namespace

CMyNNTP::CMyNNTP(IHostSource& hosts, const CEngineContext& context) : m_hosts(hosts), m_context(context) {}

void CMyNNTP::SendProgress(float percent)
{
    // The percent travels in its own field; the text stays empty.
    CWindowMessage message = CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_UPDATE_SCREEN, "");
    message.percent = std::make_unique<float>(percent);
    m_context.Sink().PostLatest(std::move(message));
}

void CMyNNTP::SetControlBlock(std::atomic<HRasConn>* dialUpHandle, std::atomic<int>* connectionOpened)
{
    m_ras.SetPublishedHandle(dialUpHandle);
    m_connectionOpened = connectionOpened;
}

void CMyNNTP::SetCurrent(const std::string& host, const std::string& group)
{
    m_currentHost = host;
    m_currentGroup = group;
}

void CMyNNTP::Log(const std::string& line) const
{
    // Each log line builds a CLogActivity on the context's sink.
    if (!m_quiet)
        CLogActivity(m_context.Sink()).Log(line);
}

int CMyNNTP::Fail(int code, std::string detail)
{
    // The detail is stored before OnError runs, so DescribeFailure can read it for the returned
    // code.
    m_failureDetail = std::move(detail);
    return OnError(code);
}

std::string CMyNNTP::NoReplyDetail(int waitSeconds)
{
    // A stop needs no reason beyond itself, and an empty detail adds nothing in DescribeFailure.
    if (IsAborted())
        return {};
    if (!m_socket.IsConnected())
        return "the server closed the connection";
    // A wait of 0 or less reports the socket's own receive time-out instead.
    const int seconds = waitSeconds > 0 ? waitSeconds : m_socket.ReceiveTimeout();
    return "no answer within " + std::to_string(seconds) + " seconds";
}

std::string CMyNNTP::LoginWantedDetail(const std::string& reply)
{
    return "the server wants a user name and password: " + reply;
}

std::string CMyNNTP::DescribeFailure(int code) const
{
    std::string text = CNNTPError::GetErrorString(code);
    // Success never gets a detail, even when one is left over from an earlier step.
    if (!m_failureDetail.empty() && code != NntpCode::Success)
        text += " (" + m_failureDetail + ")";
    return text;
}

void CMyNNTP::ApplyTimeouts()
{
    const CEditReg& settings = m_context.Settings();
    uint32_t connect = settings.ReadNumber(CEditReg::AdvancedKey(), "ConnectTimeout");
    // A ConnectTimeout of 0 keeps the previous value (5 seconds at first), while ReceiveTimeout is
    // taken as it is, 0 included.
    if (connect > 0)
        m_connectTimeout = Seconds(connect);
    m_receiveTimeout = Seconds(settings.ReadNumber(CEditReg::AdvancedKey(), "ReceiveTimeout"));
    m_socket.SetReceiveTimeout(m_receiveTimeout);
    const uint32_t megabytes = CSettingRanges::ReadInRange(
        settings, CEditReg::AdvancedKey(), "MaxArticleMegabytes", DefaultMaxArticleBytes >> 20);
    // The limit is set in megabytes and shifted to bytes, widened to 64 bits first: 64 becomes
    // 67108864.
    SetMaxArticleBytes(uint64_t{megabytes} << 20);
}

int CMyNNTP::OpenNNTPConnection(const std::string& host, const std::string& newsgroup, int forceNew,
                                int& failed)
{
    failed = 0;
    int result = NntpCode::Failed;
    bool done = false;
    // Each step runs inside a CFunctionHandler with the context's prompt; done and result carry an
    // early return out of the lambda, because a return inside it only leaves the lambda.
    CFunctionHandler("CMyNNTP::OpenNNTPConnection", m_context.Prompt())
        .Run(
            [&]
            {
                ApplyTimeouts();
                // With forceNew 0 and an open connection, only the group may need changing.
                if (forceNew == 0 && IsConnected())
                {
                    // The same group of another server is another group.
                    if (newsgroup == m_currentGroup && host == m_currentHost)
                    {
                        result = NntpCode::Success;
                        done = true;
                        return;
                    }
                    int selected = NSelectGroup(newsgroup);
                    if (selected != NntpCode::Success)
                    {
                        result = selected;
                        done = true;
                        return;
                    }
                }
                std::optional<CHostRecord> record = m_hosts.FindHost(host);
                if (record)
                {
                    // The entry is remembered so that HangUpDialUp later hangs up the same one.
                    m_dialUpEntry = record->rasEntry;
                    if (NeedsDialing(m_dialUpEntry))
                        CFunctionHandler("CMyNNTP::OpenNNTPConnection", m_context.Prompt())
                            .Run(
                                [&]
                                {
                                    // A return of 0 from AutoDial is turned into an error through
                                    // RaiseError, inside a handler of its own.
                                    if (m_ras.AutoDial(m_dialUpEntry, record->rasUserId,
                                                       record->rasPassword) == 0)
                                        RaiseError("AutoDial failed");
                                });
                }
                Log("Opening connection...");
                // A nonzero forceNew drops any existing connection before the new one is made.
                if (forceNew != 0 && IsConnected())
                    Quit();
                ApplyTimeouts();
            });
    if (done)
    {
        // failed mirrors the result: 1 for anything other than success.
        failed = result != NntpCode::Success ? 1 : 0;
        return result;
    }

    CFunctionHandler("CMyNNTP::OpenNNTPConnection 3", m_context.Prompt())
        .Run([&] { result = ConnectAttempts(host); });

    bool finished = false;
    CFunctionHandler("CMyNNTP::OpenNNTPConnection 4", m_context.Prompt())
        .Run(
            [&]
            {
                if (result != NntpCode::Success)
                {
                    if (!IsAborted())
                        Log("Opening connection failed.");
                }
                else
                    result = SelectWithRetries(newsgroup, failed, finished);
            });
    // A 480 refusal sets finished, so the current host and group are left as they were.
    if (finished)
        return result;
    failed = result != NntpCode::Success ? 1 : 0;
    // A group that could not be selected must not count as selected next time.
    SetCurrent(host, result == NntpCode::Success ? newsgroup : std::string());
    return result;
}

int CMyNNTP::ConnectAttempts(const std::string& host)
{
    int result = NntpCode::Failed;
    const CEditReg& settings = m_context.Settings();
    for (uint32_t i = 0;; ++i)
    {
        // ConnectionRetry is read again on every pass, so a change takes effect during the loop; a
        // value of 0 makes no attempt and returns Failed.
        uint32_t retries = settings.ReadNumber(CEditReg::AdvancedKey(), "ConnectionRetry");
        if (i >= retries || IsAborted())
            break;
        if (i == 0)
            Log("Initializing connection to " + host + " 1 time...");
        else
            Log("Initializing connection to " + host + " " + std::to_string(i + 1) + " times...");
        std::optional<CHostRecord> record = m_hosts.FindHost(host);
        // Both branches log in with the record's user id when it has one, because NConnect(host)
        // falls back to the record itself.
        if (record && !record->userId.empty())
            result = NConnect(host, record->userId, record->password);
        else
            result = NConnect(host);
        if (IsAborted() || result == NntpCode::Success)
            break;
        Log("Response from server - " + host + ": " + CNNTPError::GetErrorString(result));
        // Each failed attempt ends with QUIT and a one-second pause before the next one.
        Quit();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    return result;
}

int CMyNNTP::SelectWithRetries(const std::string& newsgroup, int& failed, bool& finished)
{
    int result = NntpCode::Failed;
    // There are up to three tries one second apart, and only a denial stops early.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        result = NSelectGroup(newsgroup);
        if (result == NntpCode::RequestDenied)
        {
            // failed and finished are set here, so the caller returns at once without recording
            // the group.
            failed = 1;
            finished = true;
            return result;
        }
        if (result == NntpCode::Success)
        {
            // The shared connection-opened flag is set only when SetControlBlock supplied one.
            if (m_connectionOpened)
                m_connectionOpened->store(1);
            Log("Connection opened");
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    Log("Selecting news group " + newsgroup + " failed");
    return result;
}

int CMyNNTP::NConnect(const std::string& host)
{
    return NConnect(host, std::string(), std::string());
}

int CMyNNTP::NConnect(const std::string& host, const std::string& user, const std::string& password)
{
    // The record is looked up again for the port, TLS and login; a missing record gives a warning
    // and Failed.
    std::optional<CHostRecord> record = m_hosts.FindHost(host);
    if (!record)
    {
        m_context.Prompt().Warning("failed to get user ID and password to " + host);
        return OnError(NntpCode::Failed);
    }
    m_dialUpEntry = record->rasEntry;
    const CEditReg& settings = m_context.Settings();
    // The raw value is kept for the greeting wait below, where 0 makes the read use the socket's
    // receive time-out.
    uint32_t connectSetting = settings.ReadNumber(CEditReg::AdvancedKey(), "ConnectTimeout");
    if (connectSetting > 0)
        m_connectTimeout = Seconds(connectSetting);
    m_failureDetail.clear();
    std::string address;
    std::string unresolved;
    CSocketClient::ResolveHost(host, address, &unresolved);
    // A QUIT that gets no 2xx answer stops the attempt with NoResponse.
    if (IsConnected() && Quit() != NntpCode::Success)
        return OnError(NntpCode::NoResponse);
    m_tlsFailure.clear();
    m_selectedGroup.clear(); // a new connection has no group selected yet
    // The port comes from the record, which holds 119 unless it says otherwise.
    m_nPort = record->port;
    if (address.empty())
        return Fail(NntpCode::ConnectFailed, host + ": " + unresolved);
    if (m_socket.Connect(address, m_nPort, m_connectTimeout) != 0)
        return Fail(NntpCode::ConnectFailed,
                    host + " port " + std::to_string(m_nPort) + ": " + m_socket.ConnectError());
    // Implicit TLS starts before any byte of the greeting; the certificate name drops a leading
    // "user@" from the host.
    if (record->tls.mode == ETlsMode::Implicit &&
        !m_socket.StartTls(record->tls, CertificateName(host), m_connectTimeout))
    {
        m_tlsFailure = m_socket.TlsError();
        Log("TLS with " + host + " failed: " + m_tlsFailure);
        return Fail(NntpCode::ConnectFailed,
                    host + " port " + std::to_string(m_nPort) + ": TLS: " + m_tlsFailure);
    }
    // A fresh connection holds nothing stale, and the greeting may already be
    // waiting: nothing is drained here.
    std::string greeting;
    // A greeting that never arrives still counts as connected, and the posting flag keeps its
    // previous value.
    if (ReadWholeLine(greeting, Seconds(connectSetting)) != ELine::Line)
    {
        Log("No posting allowance code returned from server.");
        m_bConnected = 1;
    }
    else
    {
        // Any reply that does not start with '2' is a refusal, and its text becomes the detail.
        if (greeting.empty() || greeting[0] != '2')
            return Fail(NntpCode::ConnectRejected, greeting);
        // Only 200 and 201 change the posting flag; any other 2xx code leaves it as it was.
        int code = StatusCode(greeting);
        if (code == 200)
        {
            m_nPostingNotAllowed = 0;
            Log("Posting is allowed.");
        }
        else if (code == 201)
        {
            m_nPostingNotAllowed = 1;
            Log("Posting is not allowed.");
        }
        m_bConnected = 1;
    }
    // STARTTLS comes after the greeting and before login, so once TLS is configured the
    // credentials are never sent in clear.
    int tls = StartTlsIfAsked(*record, host);
    if (tls != NntpCode::Success)
        return Fail(tls, "TLS: " + m_tlsFailure);
    // Explicit credentials win over the record's; with neither, no login is sent.
    if (!user.empty())
    {
        Log("Authenticating user...");
        int result = NAuthenticate(user, password);
        if (result != NntpCode::Success)
            return result;
    }
    else if (!record->userId.empty())
    {
        int result = NAuthenticate(record->userId, record->password);
        if (result != NntpCode::Success)
            return result;
    }
    return OnError(NntpCode::Success);
}

int CMyNNTP::StartTlsIfAsked(const CHostRecord& record, const std::string& host)
{
    if (record.tls.mode != ETlsMode::StartTls)
        return NntpCode::Success;
    std::string line;
    // 382 is the NNTP go-ahead for STARTTLS; a failed send or any other code, including -1 for no
    // reply, counts as a refusal.
    if (Send("STARTTLS\r\n") != 0 || ReadStatusLine(line, m_receiveTimeout) != 382)
        m_tlsFailure = "STARTTLS refused: " + line;
    else if (!m_socket.StartTls(record.tls, CertificateName(host), m_connectTimeout))
        m_tlsFailure = m_socket.TlsError();
    if (m_tlsFailure.empty())
        return NntpCode::Success;
    // Never fall back to a clear connection once TLS was asked for.
    Log("TLS with " + host + " failed: " + m_tlsFailure);
    // On failure the socket is closed and the session is marked unconnected.
    m_socket.CloseSocket();
    m_bConnected = 0;
    return NntpCode::ConnectFailed;
}

int CMyNNTP::NAuthenticate(const std::string& user, const std::string& password)
{
    // Drain clears anything left in the buffer, so the next reply read belongs to AUTHINFO USER.
    m_socket.Drain();
    if (user.empty())
        return OnError(NntpCode::InvalidParameter);
    std::string line;
    int sent = SendCommand("authinfo user ", user);
    if (sent != NntpCode::Success)
        return Fail(sent, NoReplyDetail(m_receiveTimeout));
    // The answer to AUTHINFO USER is read but not checked.
    if (ReadWholeLine(line, m_receiveTimeout) == ELine::None)
        return Fail(NntpCode::NoResponse, NoReplyDetail(m_receiveTimeout));
    // With no password the login stops after the user name and counts as a success.
    if (password.empty())
        return OnError(NntpCode::Success);
    sent = SendCommand("authinfo pass ", password);
    if (sent != NntpCode::Success)
        return Fail(sent, NoReplyDetail(m_receiveTimeout));
    // Lines that are too long or empty, and 1xx or 3xx replies, are skipped until a 2xx, 4xx or
    // 5xx reply arrives or the wait runs out.
    for (;;)
    {
        ELine kind = ReadWholeLine(line, m_receiveTimeout);
        if (kind == ELine::None)
            return Fail(NntpCode::NoResponse, NoReplyDetail(m_receiveTimeout));
        if (kind != ELine::Line || line.empty())
            continue;
        if (line[0] == '2')
            return OnError(NntpCode::Success);
        // The reply names the refusal; the password is never part of it.
        if (line[0] == '4' || line[0] == '5')
            return Fail(NntpCode::AuthPassFailed, "the server refused the user name or password: " + line);
    }
}

int CMyNNTP::SendCommand(const std::string& command, const std::string& argument)
{
    // A line end inside an argument would start a command of its own.
    if (argument.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return NntpCode::InvalidParameter;
    // A group command gets a space before the line end; every other command ends right after its
    // argument.
    std::string text = command + argument + (command == "group " ? " \r\n" : "\r\n");
    return Send(text) == 0 ? NntpCode::Success : NntpCode::ConnectTerminated;
}

int CMyNNTP::NSelectGroup(const std::string& name)
{
    // Without a connection the call fails before anything is sent.
    if (!m_bConnected || !m_socket.IsOpen())
        return OnError(NntpCode::NotConnected);
    int sent = SendCommand("group ", name);
    if (sent != NntpCode::Success)
        return Fail(sent, NoReplyDetail(m_receiveTimeout));
    std::string line;
    if (ReadWholeLine(line, m_receiveTimeout) != ELine::Line)
        return Fail(NntpCode::ConnectTerminated, NoReplyDetail(m_receiveTimeout));
    std::string_view rest;
    // A 211 reply reads "211 count first last name"; for example, "211 1200 3000 4199 alt.test"
    // gives count 1200, first 3000 and last 4199.
    if (StatusCode(line, &rest) == 211)
    {
        long long count = LeadingNumber(rest, &rest);
        long long first = LeadingNumber(rest, &rest);
        long long last = LeadingNumber(rest, &rest);
        // LeadingNumber gives -1 for a missing or non-numeric field, so a short 211 reply is an
        // invalid response and the old group stays selected.
        if (count < 0 || first < 0 || last < 0)
            return OnError(NntpCode::InvalidResponse);
        m_groupCount = count;
        m_groupFirst = first;
        m_groupLast = last;
        m_selectedGroup = name;
        return OnError(NntpCode::Success);
    }
    // Only a refusal carries 480; a 211 answer may hold those digits in its numbers.
    if (line.find("480") != std::string::npos)
        return Fail(NntpCode::RequestDenied, LoginWantedDetail(line));
    return Fail(NntpCode::InvalidResponse, "newsgroup " + name + ": " + line);
}

int CMyNNTP::NGetArticle(const std::string& id, const std::string& path)
{
    if (id.empty())
        return OnError(NntpCode::InvalidParameter);
    // One request and one reply: the id is sent and its reply is read at once.
    int sent = RequestArticles({id});
    if (sent != NntpCode::Success)
        return OnError(sent);
    return ReceiveArticle(id, path);
}

int CMyNNTP::RequestArticles(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids)
    {
        // A line end inside an id would start a command of its own.
        if (id.empty() || id.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return NntpCode::InvalidParameter;
        text += "ARTICLE " + id + "\r\n";
    }
    return Send(text) == 0 ? NntpCode::Success : NntpCode::ConnectTerminated;
}

int CMyNNTP::ReceiveArticle(const std::string& id, const std::string& path)
{
    // The file is opened only when the first piece arrives, so a reply other than 220 leaves no
    // file.
    std::unique_ptr<FILE, int (*)(FILE*)> file(nullptr, std::fclose);
    int code = ReceiveArticle(id,
                              [&](std::string_view piece)
                              {
                                  if (!file)
                                      file.reset(std::fopen(path.c_str(), "wb"));
                                  return file && std::fwrite(piece.data(), 1, piece.size(), file.get()) ==
                                                     piece.size();
                              });
    const bool opened = file != nullptr;
    // A close error counts only when everything else succeeded.
    if (file && std::fclose(file.release()) != 0 && code == NntpCode::Success)
        code = NntpCode::DataSourceClose;
    // A write failure with no file ever opened means that fopen failed, and it is reported that
    // way.
    if (code == NntpCode::DataSourceWrite && !opened)
        code = NntpCode::DataSourceOpen;
    if (code == NntpCode::ArticleTooLarge)
    {
        // An oversized article leaves no partial file behind.
        std::remove(path.c_str());
        LogTooLarge(id);
    }
    // Out of step, or cut off: nothing more is read from this connection.
    if (code == NntpCode::ConnectTerminated)
        Abandon();
    return OnError(code);
}

int CMyNNTP::ReceiveArticle(const std::string& id, const ArticleWriter& write)
{
    // The status is reset first, so a reply that never comes leaves it at 0.
    m_lastArticleStatus = 0;
    std::string line;
    int code = ReadStatusLine(line, m_receiveTimeout);
    // An empty line with a negative code means nothing came; any other code except 220 is an
    // invalid response, and the code is kept in m_lastArticleStatus.
    if (code < 0 && line.empty())
        return OnError(NntpCode::ConnectTerminated);
    m_lastArticleStatus = code;
    if (code != 220)
        return OnError(NntpCode::InvalidResponse);
    std::string_view rest;
    // The first number is the status again; the second is the article number.
    LeadingNumber(line, &rest);
    long long number = LeadingNumber(rest);
    // Asked by message-id, the number is the one in the selected group, if any.
    const bool byNumber = !id.starts_with('<');
    // A request by number must get that number back: asking for "3001" and getting "220 3002 ..."
    // means a pipelined reply is out of step. A number that is 0 or missing is not checked.
    if (byNumber && number > 0 && std::to_string(number) != id)
        return OnError(NntpCode::ConnectTerminated);
    return ReceiveArticleBody(write);
}

void CMyNNTP::LogTooLarge(const std::string& id) const
{
    Log("Article " + id + " is larger than the limit of " + std::to_string(MaxArticleBytes()) +
        " bytes (setting MaxArticleMegabytes); it was read off and dropped.");
}

void CMyNNTP::Abandon()
{
    m_socket.CloseSocket();
    m_bConnected = 0;
}

int CMyNNTP::FetchArticleText(std::string& text, long long number, const std::string& path)
{
    text.clear();
    // The old file is removed first, so a failed fetch never leaves stale text to be read back.
    std::remove(path.c_str());
    int result = NGetArticle(std::to_string(number), path);
    if (result != NntpCode::Success)
        return IsAborted() ? NntpCode::Aborted : result;
    if (IsAborted())
        return NntpCode::Aborted;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return NntpCode::DataSourceOpen;
    // The file is read back in 999-byte pieces with a check for a stop between them; a stop
    // empties the text.
    char piece[999];
    for (;;)
    {
        size_t length = std::fread(piece, 1, sizeof piece, file.get());
        if (length == 0)
            return NntpCode::Success;
        if (IsAborted())
        {
            text.clear();
            return NntpCode::Aborted;
        }
        text.append(piece, length);
    }
}

bool CMyNNTP::IsAborted()
{
    // A closed main window counts as a stop too.
    return m_context.AbortRequested() || !m_context.Sink().HasWindow(EWindow::MainWindow);
}

void CMyNNTP::BeginArticleProgress(int expectedLines)
{
    m_expectedLines = expectedLines;
    m_lineCounter = 0;
    SendProgress(0.0f);
}

void CMyNNTP::OnArticleLine()
{
    // Lines are counted only in sync mode; otherwise the counter stays where it is.
    if (!m_context.SyncMode())
        return;
    ++m_lineCounter;
    // For example, 50 of 200 expected lines gives 25; with no expected count the value stays at 0.
    float percent = m_expectedLines > 0 ? static_cast<float>(m_lineCounter) / m_expectedLines * 100.0f : 0.0f;
    SendProgress(percent);
}

void CMyNNTP::HangUpDialUp()
{
    // Only an entry that NeedsDialing accepts is hung up, never an empty one or "Default".
    if (NeedsDialing(m_dialUpEntry))
        m_ras.HangUpEntry(m_dialUpEntry);
}
