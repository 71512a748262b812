#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMyNNTP;

// One connection of an article window with the thread that serves it: the
// thread opens the connection (an extra one, in the background, so the walk
// never waits for a greeting), sends the requests the walk queues and reads
// their replies in order ahead of the walk. A reply is kept in memory until the
// walk names its file; a reply named when it was queued, or one the walk is
// already waiting for, goes straight to that file as well, and the walk takes
// the text with it. A named reply that is dropped before the walk takes it
// takes its file with it. The walk's thread touches the session only while the
// lane is idle.
class CArticleLane
{
public:
    // What every lane of one window shares: the lock over all lanes' state, and
    // the bytes of finished replies that the walk has not taken yet.
    struct SShared
    {
        std::mutex lock;
        std::condition_variable work;    // lanes: something to send, read or open
        std::condition_variable replied; // the walk: a reply is finished, a lane is idle
        unsigned long long buffered = 0;
        unsigned long long bound = 0;
        // Emptied reply buffers for the next replies (their capacity within bound):
        // a fresh buffer of an article's size costs a page fault per page.
        std::vector<std::string> spares;
        unsigned long long spareBytes = 0;
    };
    // One reply as the walk takes it.
    struct STaken
    {
        int code = 0;
        int status = 0;
        unsigned long long bytes = 0;
        std::string data; // the article as received
        // Whether data is in the file already.
        bool written = false;
    };
    // Results after which the next reply on the connection is the next request's.
    static bool LeavesConnectionInStep(int code);
    // Opens session (connection, login, group); false when the server refuses.
    using Opener = std::function<bool(CMyNNTP&)>;

    // An extra lane owns its session and opens it at once; the first lane's
    // session is the walk's, connected by the walk.
    CArticleLane(SShared& shared, CMyNNTP& session, Opener opener);
    ~CArticleLane();
    CArticleLane(const CArticleLane&) = delete;
    CArticleLane& operator=(const CArticleLane&) = delete;

    // Whether requests may go to this lane now.
    bool IsOpen();
    // Whether the first opening is over, and whether it succeeded.
    bool Settled(bool& granted);
    // paths, when given, name each request's file: the thread writes the
    // article there as it arrives, ahead of the walk.
    void Queue(std::vector<std::string> ids, std::vector<std::string> paths = {});
    // Waits for the reply to the oldest request; path is where it goes.
    STaken Take(const std::string& path);
    // The same for a walk that wants the article in memory: it is never written.
    STaken Take();
    // A buffer the walk is done with, kept for a later reply.
    void Recycle(std::string buffer);
    // Drops every request and reply and closes the connection; an extra lane
    // opens it again in the background.
    void Abandon();
    // Abandon when anything is in flight, then the thread ends (an extra
    // session says goodbye first); Stop only asks, Close waits for it too.
    void Stop();
    void Close();

private:
    struct SReply;
    STaken TakeFront(const std::string* path);
    void Run();
    void OpenNow(std::unique_lock<std::mutex>& held);
    void SendNow(std::unique_lock<std::mutex>& held);
    void ReadNow(std::unique_lock<std::mutex>& held);
    // From inside a read: requests queued meanwhile go out at once instead of
    // after the whole reply. A failed send is kept in failure.
    void SendWhileReading(unsigned generation, int& failure);
    // Under the lock: a failed send leaves nothing more in step, so every reply
    // not read yet fails, in order.
    void FailUnread(int code);
    bool CanRead() const;
    // A piece of the article being read: kept, and written to the named file.
    static bool Keep(SReply& reply, std::string_view piece, size_t expected);
    static void Name(SReply& reply, const std::string& path);
    static void OpenNamed(SReply& reply, const std::string& path);
    void StopWork(std::unique_lock<std::mutex>& held);

    enum class EState
    {
        Opening,
        Open,
        Refused,
    };

    SShared& m_shared;
    CMyNNTP& m_session;
    Opener m_opener;
    // Guarded by m_shared.lock.
    EState m_state;
    bool m_settled = false;
    bool m_granted = false;
    bool m_reopen = false;
    bool m_quit = false;
    bool m_busy = false;          // the thread is using the session
    bool m_interruptible = false; // ... for a send or a read
    bool m_broken = false;        // a reply left the conversation out of step
    unsigned m_generation = 0;    // changed by Abandon: what was in hand is void
    std::vector<std::string> m_toSend;
    std::atomic<bool> m_sendWaiting{false};        // m_toSend has requests; read without the lock
    std::deque<std::shared_ptr<SReply>> m_replies; // sent or to send, oldest first
    size_t m_finished = 0;                         // replies at the front that are finished
    size_t m_expected = 0; // the thread's own: the size of the last article, and a bit
    std::thread m_thread;
};
