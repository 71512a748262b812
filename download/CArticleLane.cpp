#include "download/CArticleLane.h"

#include "core/Trace.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <exception>

namespace
{
constexpr unsigned long long MaxReserve = 16ull * 1024 * 1024;
// Enough for every lane of a window to find one while the walk holds another.
constexpr size_t MaxSpares = 20;
// Smaller buffers come cheaply from the heap; an empty string still reports
// the capacity of its inline storage, and must not take a place in the pool.
constexpr size_t MinSpare = 64 * 1024;
} // namespace

bool CArticleLane::LeavesConnectionInStep(int code)
{
    return code == NntpCode::Success || code == NntpCode::InvalidResponse ||
           code == NntpCode::DataSourceOpen || code == NntpCode::DataSourceWrite ||
           code == NntpCode::DataSourceClose;
}

struct CArticleLane::SReply
{
    std::string id;
    // Between the reader and the walk naming the file.
    std::mutex guard;
    std::string data;
    std::FILE* file = nullptr;
    std::string path; // named when queued: opened with the first piece
    bool named = false;
    bool failed = false; // the named file could not be opened or written
    bool openFailed = false;
    bool complete = false; // the reader is done with data and file
    unsigned long long counted = 0;
    // Under the shared lock.
    bool finished = false;
    int code = 0;
    int status = 0;
    unsigned long long bytes = 0;
};

CArticleLane::CArticleLane(SShared& shared, CMyNNTP& session, Opener opener)
    : m_shared(shared), m_session(session), m_opener(std::move(opener)),
      m_state(m_opener ? EState::Opening : EState::Open)
{
    m_reopen = static_cast<bool>(m_opener);
    if (!m_opener)
        m_settled = m_granted = true;
    m_thread = std::thread([this] { Run(); });
}

CArticleLane::~CArticleLane()
{
    Close();
}

bool CArticleLane::IsOpen()
{
    std::lock_guard<std::mutex> held(m_shared.lock);
    return m_state == EState::Open && !m_broken && !m_quit;
}

bool CArticleLane::Settled(bool& granted)
{
    std::lock_guard<std::mutex> held(m_shared.lock);
    granted = m_granted;
    return m_settled;
}

void CArticleLane::Queue(std::vector<std::string> ids, std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> held(m_shared.lock);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto reply = std::make_shared<SReply>();
        reply->id = ids[i];
        if (i < paths.size())
            reply->path = std::move(paths[i]);
        m_replies.push_back(std::move(reply));
        m_toSend.push_back(std::move(ids[i]));
    }
    m_sendWaiting = !m_toSend.empty();
    m_shared.work.notify_all();
}

CArticleLane::STaken CArticleLane::Take(const std::string& path)
{
    return TakeFront(&path);
}

CArticleLane::STaken CArticleLane::Take()
{
    return TakeFront(nullptr);
}

CArticleLane::STaken CArticleLane::TakeFront(const std::string* path)
{
    std::shared_ptr<SReply> reply;
    {
        std::lock_guard<std::mutex> held(m_shared.lock);
        if (m_replies.empty())
            return {NntpCode::NotConnected, 0, 0, {}, false};
        reply = m_replies.front();
    }
    // Still on its way: the rest goes straight to its file.
    if (path)
        Name(*reply, *path);
    std::unique_lock<std::mutex> held(m_shared.lock);
    m_shared.replied.wait(held, [&] { return reply->finished; });
    m_replies.pop_front();
    --m_finished;
    m_shared.buffered -= reply->counted;
    m_shared.work.notify_all();
    return {reply->code, reply->status, reply->bytes, std::move(reply->data), reply->named};
}

void CArticleLane::Recycle(std::string buffer)
{
    buffer.clear();
    std::lock_guard<std::mutex> held(m_shared.lock);
    if (buffer.capacity() < MinSpare || m_shared.spares.size() >= MaxSpares ||
        m_shared.spareBytes + buffer.capacity() > m_shared.bound)
        return;
    m_shared.spareBytes += buffer.capacity();
    m_shared.spares.push_back(std::move(buffer));
}

void CArticleLane::Name(SReply& reply, const std::string& path)
{
    std::lock_guard<std::mutex> guard(reply.guard);
    if (reply.complete || reply.named)
        return;
    OpenNamed(reply, path);
}

// Under the reply's guard.
void CArticleLane::OpenNamed(SReply& reply, const std::string& path)
{
    reply.named = true;
    reply.path = path;
    reply.file = std::fopen(path.c_str(), "wb");
    if (!reply.file)
    {
        reply.failed = reply.openFailed = true;
        return;
    }
    // The data stays too: the walk hands it on without reading the file back.
    if (std::fwrite(reply.data.data(), 1, reply.data.size(), reply.file) != reply.data.size())
        reply.failed = true;
}

bool CArticleLane::Keep(SReply& reply, std::string_view piece, size_t expected)
{
    std::lock_guard<std::mutex> guard(reply.guard);
    if (reply.data.empty())
        reply.data.reserve(std::max(expected, piece.size()));
    // A file named in advance is opened only now that an article comes: a
    // missing one leaves nothing behind.
    if (!reply.named && !reply.path.empty())
        OpenNamed(reply, reply.path);
    reply.data.append(piece);
    if (!reply.named)
        return true;
    if (reply.failed || std::fwrite(piece.data(), 1, piece.size(), reply.file) != piece.size())
        reply.failed = true;
    return !reply.failed;
}

void CArticleLane::Abandon()
{
    std::unique_lock<std::mutex> held(m_shared.lock);
    StopWork(held);
    m_session.Abandon();
    if (m_opener && !m_quit)
    {
        m_state = EState::Opening;
        m_reopen = true;
        m_shared.work.notify_all();
    }
}

void CArticleLane::Stop()
{
    std::unique_lock<std::mutex> held(m_shared.lock);
    if (m_quit)
        return;
    const bool inFlight = !m_replies.empty() || m_broken;
    StopWork(held);
    if (inFlight)
        m_session.Abandon();
    m_quit = true;
    m_reopen = false;
    m_shared.work.notify_all();
}

void CArticleLane::Close()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Under the lock: whatever the thread is doing is voided and waited for, and
// everything in flight is dropped.
void CArticleLane::StopWork(std::unique_lock<std::mutex>& held)
{
    ++m_generation;
    if (m_interruptible)
        m_session.Socket().Interrupt();
    m_shared.replied.wait(held, [this] { return !m_busy; });
    for (const std::shared_ptr<SReply>& reply : m_replies)
    {
        if (reply->finished)
            m_shared.buffered -= reply->counted;
        // A file named for it goes too; the thread is done with the reply.
        std::lock_guard<std::mutex> guard(reply->guard);
        if (reply->file)
            std::fclose(reply->file);
        reply->file = nullptr;
        if (reply->named && !reply->openFailed)
            std::remove(reply->path.c_str());
    }
    m_replies.clear();
    m_toSend.clear();
    m_sendWaiting = false;
    m_finished = 0;
    m_broken = false;
    m_shared.work.notify_all();
}

void CArticleLane::Run()
{
    std::unique_lock<std::mutex> held(m_shared.lock);
    for (;;)
    {
        if (m_quit)
            break;
        if (m_reopen)
            OpenNow(held);
        else if (m_state == EState::Open && !m_broken && !m_toSend.empty())
            SendNow(held);
        else if (CanRead())
            ReadNow(held);
        else
            m_shared.work.wait(held);
    }
    // An extra connection still in step says goodbye.
    if (m_opener && m_state == EState::Open && !m_broken)
    {
        held.unlock();
        if (m_session.IsConnected())
            m_session.Quit();
    }
}

void CArticleLane::OpenNow(std::unique_lock<std::mutex>& held)
{
    m_reopen = false;
    m_state = EState::Opening;
    m_busy = true;
    held.unlock();
    bool opened = false;
    // An exception must not leave the thread; a session that could not be set up
    // simply does not join.
    try
    {
        opened = m_opener(m_session);
    }
    catch (const std::exception& error)
    {
        Trace(std::string("extra connection not opened: ") + error.what());
    }
    held.lock();
    m_busy = false;
    m_state = opened ? EState::Open : EState::Refused;
    if (!m_settled)
    {
        m_settled = true;
        m_granted = opened;
    }
    m_shared.replied.notify_all();
}

void CArticleLane::SendNow(std::unique_lock<std::mutex>& held)
{
    std::vector<std::string> ids;
    ids.swap(m_toSend);
    m_sendWaiting = false;
    const unsigned generation = m_generation;
    m_busy = m_interruptible = true;
    held.unlock();
    const int sent = m_session.RequestArticles(ids);
    held.lock();
    m_busy = m_interruptible = false;
    if (generation == m_generation && sent != NntpCode::Success)
        FailUnread(sent);
    m_shared.replied.notify_all();
}

void CArticleLane::SendWhileReading(unsigned generation, int& failure)
{
    if (!m_sendWaiting.load(std::memory_order_relaxed) || failure != NntpCode::Success)
        return;
    std::vector<std::string> ids;
    {
        std::lock_guard<std::mutex> held(m_shared.lock);
        if (generation != m_generation)
            return;
        ids.swap(m_toSend);
        m_sendWaiting = false;
    }
    if (!ids.empty())
        failure = m_session.RequestArticles(ids);
}

void CArticleLane::FailUnread(int code)
{
    m_broken = true;
    for (size_t i = m_finished; i < m_replies.size(); ++i)
    {
        std::lock_guard<std::mutex> guard(m_replies[i]->guard);
        m_replies[i]->complete = m_replies[i]->finished = true;
        m_replies[i]->code = code;
    }
    m_finished = m_replies.size();
}

bool CArticleLane::CanRead() const
{
    // The oldest reply the walk has not taken is always read: the walk may be waiting for it.
    return m_state == EState::Open && !m_broken && m_toSend.empty() && m_finished < m_replies.size() &&
           (m_finished == 0 || m_shared.buffered < m_shared.bound);
}

void CArticleLane::ReadNow(std::unique_lock<std::mutex>& held)
{
    std::shared_ptr<SReply> reply = m_replies[m_finished];
    const unsigned generation = m_generation;
    m_busy = m_interruptible = true;
    std::string spare;
    if (!m_shared.spares.empty())
    {
        spare = std::move(m_shared.spares.back());
        m_shared.spares.pop_back();
        m_shared.spareBytes -= spare.capacity();
    }
    held.unlock();
    const size_t expected = m_expected;
    {
        std::lock_guard<std::mutex> guard(reply->guard);
        if (!reply->named && reply->data.empty())
            reply->data.swap(spare);
    }
    // A spare the reply did not take goes back (the pool refuses the empty string
    // it got in exchange).
    Recycle(std::move(spare));
    int sendFailure = NntpCode::Success;
    int code = m_session.ReceiveArticle(reply->id,
                                        [&](std::string_view piece)
                                        {
                                            if (!Keep(*reply, piece, expected))
                                                return false;
                                            SendWhileReading(generation, sendFailure);
                                            return true;
                                        });
    const int status = m_session.LastArticleStatus();
    const unsigned long long bytes = m_session.LastArticleBytes();
    // Articles of a group tend to be alike: room for the next one in one go.
    if (code == NntpCode::Success)
        m_expected = static_cast<size_t>(std::min<unsigned long long>(bytes + bytes / 8, MaxReserve));
    {
        std::lock_guard<std::mutex> guard(reply->guard);
        reply->complete = true;
        const bool closeFailed = reply->file && std::fclose(reply->file) != 0;
        reply->file = nullptr;
        if (code == NntpCode::Success || code == NntpCode::DataSourceWrite)
        {
            if (reply->openFailed)
                code = NntpCode::DataSourceOpen;
            else if (reply->failed)
                code = NntpCode::DataSourceWrite;
            else if (closeFailed)
                code = NntpCode::DataSourceClose;
        }
        if (!reply->named)
            reply->counted = reply->data.size();
    }
    held.lock();
    m_busy = m_interruptible = false;
    if (generation == m_generation)
    {
        reply->code = code;
        reply->status = status;
        reply->bytes = bytes;
        reply->finished = true;
        ++m_finished;
        m_shared.buffered += reply->counted;
        m_broken = !LeavesConnectionInStep(code);
        if (!m_broken && sendFailure != NntpCode::Success)
            FailUnread(sendFailure);
    }
    m_shared.replied.notify_all();
}
