#include "download/CArticleWindow.h"

#include "core/CEditReg.h"
#include "core/CSettingsFile.h"
#include "core/Trace.h"
#include "download/DownloadControl.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <thread>

namespace
{
// Results after which the next reply on the connection is the next request's.
bool LeavesConnectionInStep(int code)
{
    return code == NntpCode::Success || code == NntpCode::InvalidResponse ||
           code == NntpCode::DataSourceOpen || code == NntpCode::DataSourceWrite ||
           code == NntpCode::DataSourceClose;
}
} // namespace

CArticleWindow::CArticleWindow(CMyNNTP& first, IHostSource& hosts) : m_first(first), m_hosts(hosts)
{
    m_pending.assign(1, 0);
}

CArticleWindow::~CArticleWindow()
{
    Finish();
}

void CArticleWindow::Configure(const std::string& host, const std::string& newsgroup, size_t depth,
                               int connections)
{
    Finish();
    m_host = host;
    m_newsgroup = newsgroup;
    m_depth = std::max<size_t>(depth, 1);
    m_connections = std::clamp(connections, 1, MaxConnections);
    m_extrasTried = false;
    m_extras.clear();
    m_dead.clear();
    m_pending.assign(1, 0);
    m_nextSession = 0;
}

int CArticleWindow::ConnectionsSetting()
{
    std::optional<CRegValue> value = CSettingsFile::Read(CEditReg::AdvancedKey(), "ServerConnections");
    if (!value || value->kind != CRegValue::Number)
        return 1;
    return static_cast<int>(std::clamp<uint32_t>(value->number, 1, MaxConnections));
}

bool CArticleWindow::IsFront(long long number) const
{
    return IsFront(std::to_string(number));
}

bool CArticleWindow::IsFront(const std::string& id) const
{
    return !m_flight.empty() && m_flight.front().id == id;
}

CMyNNTP& CArticleWindow::Session(size_t index)
{
    return index == 0 ? m_first : *m_extras[index - 1];
}

int CArticleWindow::Start(long long number)
{
    return Start(std::to_string(number));
}

int CArticleWindow::Start(const std::string& id)
{
    Abandon();
    int sent = m_first.RequestArticles({id});
    if (sent != NntpCode::Success)
        return sent;
    m_flight.push_back({id, 0});
    m_pending[0] = 1;
    return NntpCode::Success;
}

size_t CArticleWindow::Limit() const
{
    if (m_receivedArticles == 0)
        return std::min(m_depth, FirstDepth);
    const unsigned long long average = std::max<unsigned long long>(m_receivedBytes / m_receivedArticles, 1);
    return static_cast<size_t>(std::clamp<unsigned long long>(MaxBytesInFlight / average, 1, m_depth));
}

void CArticleWindow::Fill(const NextNumber& next)
{
    Fill(NextId(
        [&next]() -> std::optional<std::string>
        {
            std::optional<long long> number = next();
            return number ? std::optional<std::string>(std::to_string(*number)) : std::nullopt;
        }));
}

void CArticleWindow::Fill(const NextId& next)
{
    if (m_flight.empty() || m_depth <= 1)
        return;
    // One write per session for everything asked for in this round.
    std::vector<std::vector<std::string>> batches(1 + m_extras.size());
    for (;;)
    {
        std::optional<size_t> session = SessionWithRoom();
        if (!session)
            break;
        std::optional<std::string> id = next();
        if (!id)
            break;
        if (batches.size() <= *session)
            batches.resize(*session + 1);
        batches[*session].push_back(*id);
        m_flight.push_back({std::move(*id), *session});
        ++m_pending[*session];
    }
    for (size_t s = 0; s < batches.size(); ++s)
    {
        // A failed send shows as a failed receive at that request's turn.
        if (!batches[s].empty())
            Session(s).RequestArticles(batches[s]);
    }
}

std::optional<size_t> CArticleWindow::SessionWithRoom()
{
    if (!m_extrasTried)
        OpenExtraSessions();
    const size_t count = 1 + m_extras.size();
    const size_t limit = Limit();
    for (size_t tried = 0; tried < count; ++tried)
    {
        size_t s = m_nextSession;
        m_nextSession = (m_nextSession + 1) % count;
        if (m_pending[s] >= limit)
            continue;
        if (s == 0)
        {
            // The first session is reconnected by the walk, never here.
            if (m_pending[0] > 0 || m_first.IsConnected())
                return s;
            continue;
        }
        if (m_dead[s - 1])
            continue;
        // An extra closed by Abandon comes back once; refused, it stays out.
        if (m_pending[s] == 0 && !Session(s).IsConnected() && !OpenQuietly(Session(s)))
        {
            m_dead[s - 1] = true;
            continue;
        }
        return s;
    }
    return std::nullopt;
}

void CArticleWindow::OpenExtraSessions()
{
    m_extrasTried = true;
    if (m_connections <= 1)
        return;
    // Opened side by side: each costs round trips, and they need nothing from each other.
    std::vector<std::unique_ptr<CMyNNTP>> sessions;
    std::vector<char> opened(static_cast<size_t>(m_connections - 1), 0);
    std::vector<std::thread> openers;
    for (size_t i = 0; i < opened.size(); ++i)
    {
        sessions.push_back(std::make_unique<CMyNNTP>(m_hosts, m_first.Context()));
        sessions.back()->SetQuiet(true);
        openers.emplace_back(
            [this, &opened, &sessions, i]
            {
                // An exception must not leave a thread; a session that could not be
                // set up simply does not join.
                try
                {
                    opened[i] = OpenQuietly(*sessions[i]) ? 1 : 0;
                }
                catch (const std::exception& error)
                {
                    Trace(std::string("extra connection not opened: ") + error.what());
                }
            });
    }
    for (std::thread& opener : openers)
        opener.join();
    for (size_t i = 0; i < sessions.size(); ++i)
    {
        if (!opened[i])
            continue;
        m_extras.push_back(std::move(sessions[i]));
        m_dead.push_back(false);
        m_pending.push_back(0);
    }
    const int granted = 1 + static_cast<int>(m_extras.size());
    // The server's limit is reached: the ones it granted carry the work.
    if (granted < m_connections)
        PostLogMessage(m_first.Context().Sink(), "Server " + m_host + " accepted " + std::to_string(granted) +
                                                     " of " + std::to_string(m_connections) +
                                                     " connections.");
}

// Runs on an opener thread too: it touches only the session, the settings file
// and the host source, which reads the catalogue through a connection of its own.
bool CArticleWindow::OpenQuietly(CMyNNTP& session)
{
    session.ApplyTimeouts();
    std::optional<CHostRecord> record = m_hosts.FindHost(m_host);
    if (!record)
        return false;
    int result = record->userId.empty() ? session.NConnect(m_host)
                                        : session.NConnect(m_host, record->userId, record->password);
    if (result == NntpCode::Success && !m_newsgroup.empty())
        result = session.NSelectGroup(m_newsgroup);
    if (result == NntpCode::Success)
        session.SetCurrent(m_host, m_newsgroup);
    else
        session.Abandon();
    return result == NntpCode::Success;
}

int CArticleWindow::Receive(const std::string& path)
{
    if (m_flight.empty())
        return NntpCode::NotConnected;
    const CFlight front = m_flight.front();
    m_flight.pop_front();
    --m_pending[front.session];
    CMyNNTP& session = Session(front.session);
    int code = session.ReceiveArticle(front.id, path);
    m_lastStatus = session.LastArticleStatus();
    if (code == NntpCode::Success)
    {
        m_receivedBytes += session.LastArticleBytes();
        ++m_receivedArticles;
    }
    if (!LeavesConnectionInStep(code))
    {
        session.Abandon();
        Abandon();
    }
    return code;
}

void CArticleWindow::Abandon()
{
    for (size_t s = 0; s < m_pending.size(); ++s)
    {
        if (m_pending[s] > 0)
            Session(s).Abandon();
        m_pending[s] = 0;
    }
    m_flight.clear();
}

void CArticleWindow::Finish()
{
    Abandon();
    for (std::unique_ptr<CMyNNTP>& session : m_extras)
    {
        if (session->IsConnected())
            session->Quit();
    }
    m_extras.clear();
    m_dead.clear();
    m_pending.assign(1, 0);
    m_extrasTried = false;
}
