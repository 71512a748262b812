/*
 * Keeps a window of article requests ahead of the walk, in the order asked, each tagged with the
 * session that carries it. Start begins a run with one article and drops any earlier one, Fill
 * asks for more while some session has room, and Receive or ReceiveInto takes the oldest. With
 * depth 1 and one connection the walk's own session is used directly; otherwise each session gets
 * a lane with its own thread, the first on the walk's session and the others on extra sessions
 * opened in the background. A reply that leaves its connection out of step voids everything still
 * in flight.
 */
#include "download/CArticleWindow.h"

#include "core/CEditReg.h"
#include "core/CFileDescriptor.h"
#include "core/CSettingsFile.h"
#include "core/FileOps.h"
#include "download/DownloadControl.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>

namespace
{
// The whole article in one write.
int WriteArticle(const std::string& path, const std::string& data)
{
    CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.IsOpen())
        return NntpCode::DataSourceOpen;
    const bool written = WriteAll(file.Get(), data);
    const bool closed = file.Close();
    // The close is attempted even after a failed write; a write failure is reported ahead of a
    // close failure.
    return !written ? NntpCode::DataSourceWrite : !closed ? NntpCode::DataSourceClose : NntpCode::Success;
}
} // namespace

CArticleWindow::CArticleWindow(CMyNNTP& first, IHostSource& hosts) : m_first(first), m_hosts(hosts)
{
    m_shared.bound = MaxBytesInFlight;
    // One slot for the walk's session, so Abandon and ReceiveFront can index slot 0 before any
    // lanes exist.
    m_pending.assign(1, 0);
}

CArticleWindow::~CArticleWindow()
{
    Finish();
}

void CArticleWindow::Configure(const std::string& host, const std::string& newsgroup, size_t depth,
                               int connections)
{
    // Lanes of the previous host or group are closed before the new values take effect.
    Finish();
    m_host = host;
    m_newsgroup = newsgroup;
    m_depth = std::max<size_t>(depth, 1);
    m_connections = std::clamp(connections, 1, MaxConnections);
    // Lanes are needed once either more than one request may be outstanding or more than one
    // connection is wanted.
    m_threaded = m_depth > 1 || m_connections > 1;
    m_nextSession = 0;
}

int CArticleWindow::ConnectionsSetting()
{
    std::optional<CRegValue> value = CSettingsFile::Read(CEditReg::AdvancedKey(), "ServerConnections");
    // A missing or non-numeric setting means one connection; a stored 0 is clamped up to 1.
    if (!value || value->kind != CRegValue::Number)
        return 1;
    return static_cast<int>(std::clamp<uint32_t>(value->number, 1, MaxConnections));
}

bool CArticleWindow::IsFront(long long number) const
{
    // Numbers become decimal strings, the same form Start and Fill use, so both overloads compare
    // alike.
    return IsFront(std::to_string(number));
}

bool CArticleWindow::IsFront(const std::string& id) const
{
    return !m_flight.empty() && m_flight.front().id == id;
}

int CArticleWindow::Start(long long number)
{
    return Start(std::to_string(number));
}

int CArticleWindow::Start(const std::string& id)
{
    // Whatever was in flight from an earlier run is dropped first.
    Abandon();
    if (!m_threaded)
    {
        // Unthreaded, a failed send is returned with nothing added to the flight.
        int sent = m_first.RequestArticles({id});
        if (sent != NntpCode::Success)
            return sent;
    }
    else
    {
        if (m_lanes.empty())
            StartLanes();
        // Held until the requests that follow it are known, so that they go out
        // together: once its thread reads the reply, it sends nothing more before
        // the whole reply is in. A failed send shows as a failed receive.
        m_held = id;
    }
    // The first request always rides session 0; Abandon just zeroed every count, so this slot
    // holds exactly one.
    m_flight.push_back({id, 0});
    m_pending[0] = 1;
    return NntpCode::Success;
}

void CArticleWindow::StartLanes()
{
    // The first lane has no opener: its session is the walk's and the walk connects it.
    m_lanes.push_back(std::make_unique<CArticleLane>(m_shared, m_first, nullptr));
    for (int i = 1; i < m_connections; ++i)
    {
        m_extras.push_back(std::make_unique<CMyNNTP>(m_hosts, m_first.Context()));
        m_extras.back()->SetQuiet(true);
        m_lanes.push_back(std::make_unique<CArticleLane>(
            m_shared, *m_extras.back(), [this](CMyNNTP& session) { return OpenQuietly(session); }));
    }
    m_pending.assign(m_lanes.size(), 0);
    // Only extra connections can be refused, so with one connection there is nothing to report.
    m_grantReported = m_connections <= 1;
}

size_t CArticleWindow::Limit() const
{
    // Before any article has arrived, the depth is capped at FirstDepth.
    if (m_receivedArticles == 0)
        return std::min(m_depth, FirstDepth);
    const unsigned long long average = std::max<unsigned long long>(m_receivedBytes / m_receivedArticles, 1);
    // The cap is per session. For example, 10 articles totalling 5,000,000 bytes give an average
    // of 500,000, so the limit is MaxBytesInFlight / 500,000, kept between 1 and the depth.
    return static_cast<size_t>(std::clamp<unsigned long long>(MaxBytesInFlight / average, 1, m_depth));
}

void CArticleWindow::Fill(const NextNumber& next, const PathOf& pathOf)
{
    FillAsked(
        [&]() -> std::optional<SAsked>
        {
            const std::optional<long long> number = next();
            if (!number)
                return std::nullopt;
            // Without pathOf no file is named at queue time, and the lane keeps the reply in
            // memory until Take names one.
            return SAsked{std::to_string(*number), pathOf ? pathOf(*number) : std::string()};
        });
}

void CArticleWindow::Fill(const NextId& next)
{
    FillAsked(
        [&]() -> std::optional<SAsked>
        {
            std::optional<std::string> id = next();
            return id ? std::optional<SAsked>(SAsked{std::move(*id), {}}) : std::nullopt;
        });
}

void CArticleWindow::FillAsked(const std::function<std::optional<SAsked>()>& next)
{
    // With nothing started, depth 1, or no lanes, only the held first request goes out.
    if (m_flight.empty() || m_depth <= 1 || !m_threaded)
    {
        SendHeld();
        return;
    }
    ReportGranted();
    // One write per session for everything asked for in this round.
    std::vector<std::vector<std::string>> ids(m_lanes.size());
    std::vector<std::vector<std::string>> paths(m_lanes.size());
    if (m_held)
    {
        // The held request leads lane 0's batch; it is already at the front of the flight, so the
        // order matches.
        ids[0].push_back(std::move(*m_held));
        paths[0].emplace_back();
        m_held.reset();
    }
    for (;;)
    {
        // A free session is found before next is called, so no number or id is drawn without a
        // place to send it.
        std::optional<size_t> session = SessionWithRoom();
        if (!session)
            break;
        std::optional<SAsked> asked = next();
        if (!asked)
            break;
        ids[*session].push_back(asked->id);
        paths[*session].push_back(std::move(asked->path));
        m_flight.push_back({std::move(asked->id), *session});
        ++m_pending[*session];
    }
    for (size_t s = 0; s < ids.size(); ++s)
    {
        // Each lane's requests go out in flight order, so its replies come back in the order
        // ReceiveFront takes them.
        if (!ids[s].empty())
            m_lanes[s]->Queue(std::move(ids[s]), std::move(paths[s]));
    }
}

void CArticleWindow::SendHeld()
{
    if (!m_held)
        return;
    // Only lanes hold a request, so lane 0 exists whenever m_held is set.
    m_lanes[0]->Queue({std::move(*m_held)});
    m_held.reset();
}

std::optional<size_t> CArticleWindow::SessionWithRoom()
{
    const size_t count = m_lanes.size();
    const size_t limit = Limit();
    for (size_t tried = 0; tried < count; ++tried)
    {
        size_t s = m_nextSession;
        // The turn advances even past a full or closed session, so successive calls spread
        // requests round-robin.
        m_nextSession = (m_nextSession + 1) % count;
        if (m_pending[s] >= limit)
            continue;
        if (s == 0)
        {
            // The first session is reconnected by the walk, never here; with
            // nothing in flight its lane is idle, so the walk may look at it.
            if (m_pending[0] > 0 || m_first.IsConnected())
                return s;
            continue;
        }
        // An extra still greeting, refused, or opening again after a break waits its turn.
        if (m_lanes[s]->IsOpen())
            return s;
    }
    return std::nullopt;
}

void CArticleWindow::ReportGranted()
{
    if (m_grantReported)
        return;
    int granted = 0;
    for (const std::unique_ptr<CArticleLane>& lane : m_lanes)
    {
        bool accepted = false;
        // Until every lane has settled, nothing is reported; the next Fill, and Close, try again.
        if (!lane->Settled(accepted))
            return;
        granted += accepted ? 1 : 0;
    }
    m_grantReported = true;
    // The server's limit is reached: the ones it granted carry the work.
    if (granted < m_connections)
        PostLogMessage(m_first.Context().Sink(), "Server " + m_host + " accepted " + std::to_string(granted) +
                                                     " of " + std::to_string(m_connections) +
                                                     " connections.");
}

// Runs on a lane's thread: it touches only the session, the settings file and
// the host source, which reads the catalogue through a connection of its own.
bool CArticleWindow::OpenQuietly(CMyNNTP& session)
{
    session.ApplyTimeouts();
    std::optional<CHostRecord> record = m_hosts.FindHost(m_host);
    // With no host record the lane counts as refused.
    if (!record)
        return false;
    int result = record->userId.empty() ? session.NConnect(m_host)
                                        : session.NConnect(m_host, record->userId, record->password);
    // The group is selected only when one is configured.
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
    return ReceiveFront(&path, nullptr);
}

int CArticleWindow::ReceiveInto(std::string& article)
{
    // Cleared first, so a failed receive leaves the caller's string empty.
    article.clear();
    return ReceiveFront(nullptr, &article);
}

int CArticleWindow::ReceiveFront(const std::string* path, std::string* article)
{
    if (m_flight.empty())
        return NntpCode::NotConnected;
    // Holds the last received article's text only after a threaded receive into a file succeeds.
    m_received.clear();
    // The held request must go out before the walk waits for its reply, or the wait would never
    // end.
    SendHeld();
    const CFlight front = m_flight.front();
    m_flight.pop_front();
    --m_pending[front.session];
    int code = m_threaded ? ReceiveFromLane(front, path, article) : ReceiveDirect(front, path, article);
    if (!CArticleLane::LeavesConnectionInStep(code))
    {
        // The connection that carried it is out of step, whatever else it carries.
        if (m_threaded)
            m_lanes[front.session]->Abandon();
        else
            m_first.Abandon();
        // Zeroed so that Abandon below does not abandon this connection a second time.
        m_pending[front.session] = 0;
        Abandon();
    }
    return code;
}

int CArticleWindow::ReceiveDirect(const CFlight& front, const std::string* path, std::string* article)
{
    int code = path ? m_first.ReceiveArticle(front.id, *path)
                    : m_first.ReceiveArticle(front.id,
                                             [article](std::string_view piece)
                                             {
                                                 article->append(piece);
                                                 return true;
                                             });
    // An oversized article kept in memory is discarded rather than left partly filled.
    if (article && code == NntpCode::ArticleTooLarge)
    {
        article->clear();
        m_first.LogTooLarge(front.id);
    }
    m_lastStatus = m_first.LastArticleStatus();
    if (code == NntpCode::Success)
    {
        // Only successful articles feed the average that Limit uses.
        m_receivedBytes += m_first.LastArticleBytes();
        ++m_receivedArticles;
    }
    return code;
}

int CArticleWindow::ReceiveFromLane(const CFlight& front, const std::string* path, std::string* article)
{
    CArticleLane::STaken taken = path ? m_lanes[front.session]->Take(*path) : m_lanes[front.session]->Take();
    m_lastStatus = taken.status;
    int code = taken.code;
    // The swap hands the caller the reply and leaves the caller's old buffer in taken.data for
    // recycling.
    if (code == NntpCode::Success && article)
        article->swap(taken.data);
    else if (code == NntpCode::Success && !taken.written)
        code = WriteArticle(*path, taken.data);
    if (code == NntpCode::ArticleTooLarge)
    {
        // The partly written file of an oversized article is removed.
        if (path)
            std::remove(path->c_str());
        m_first.LogTooLarge(front.id);
    }
    if (code == NntpCode::Success)
    {
        m_receivedBytes += taken.bytes;
        ++m_receivedArticles;
        if (path)
            m_received = std::move(taken.data);
    }
    // Whatever buffer is left over (the caller's old one after a swap) serves a later reply.
    m_lanes[front.session]->Recycle(std::move(taken.data));
    return code;
}

void CArticleWindow::Recycle(std::string&& text)
{
    // The lanes share one pool, kept within the bound of the replies themselves.
    if (m_threaded && !m_lanes.empty())
        m_lanes.front()->Recycle(std::move(text));
}

void CArticleWindow::Abandon()
{
    for (size_t s = 0; s < m_pending.size(); ++s)
    {
        // Only connections with work in flight are abandoned; idle ones stay connected.
        if (m_pending[s] > 0)
        {
            if (m_threaded)
                m_lanes[s]->Abandon();
            else
                m_first.Abandon();
        }
        m_pending[s] = 0;
    }
    m_flight.clear();
    m_held.reset();
}

void CArticleWindow::Finish()
{
    Close(false);
}

void CArticleWindow::FinishAndQuit()
{
    Close(true);
}

void CArticleWindow::Close(bool quitFirst)
{
    // The lanes stop with nothing in flight.
    Abandon();
    // Extras still greeting are waited for; those in step say goodbye, side by side.
    for (std::unique_ptr<CArticleLane>& lane : m_lanes)
        lane->Stop();
    // The first lane's thread no longer touches its session once stopped.
    if (quitFirst && m_first.IsConnected())
        m_first.Quit();
    // Stop asked every lane first, so they wind down side by side; Close then waits for each.
    for (std::unique_ptr<CArticleLane>& lane : m_lanes)
        lane->Close();
    // Reported even when no Fill came after every lane settled.
    if (!m_lanes.empty())
        ReportGranted();
    // The lanes go before the extra sessions, which they still reference.
    m_lanes.clear();
    m_extras.clear();
    // Back to one slot for the walk's session, as after construction.
    m_pending.assign(1, 0);
    m_shared.spares.clear();
    m_shared.spareBytes = 0;
}
