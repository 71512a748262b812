#pragma once
#include "nntp/CMailFacade.h"
#include "nntp/CPostNNTP.h"
#include "nntp/CPostQueue.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The posting thread of the post form: connects to the server selected in the
// form, then drains the post queue, sending each item's e-mail copy and its
// article or numbered parts. One thread at most consumes the queue.
class CPostingEngine
{
public:
    // The server currently selected in the form, asked on every connection attempt.
    using HostChoice = std::function<std::string()>;
    // The "Msgs in Post Queue" counter of the status form.
    using QueueCountView = std::function<void(unsigned)>;

    CPostingEngine(CPostQueue& queue, IHostSource& hosts, HostChoice selectedHost, QueueCountView showCount,
                   CMailFacade& mail, const CEngineContext& context);
    ~CPostingEngine();
    CPostingEngine(const CPostingEngine&) = delete;
    CPostingEngine& operator=(const CPostingEngine&) = delete;

    // Starts the posting thread unless one is running; a running one takes up
    // items queued meanwhile.
    void Start();
    // Waits for the posting thread to end.
    void Join();
    bool Running() const;

    // The thread's body.
    void ThreadProc();
    // Composes and posts one article; raises with the code's text when the server
    // refuses it. False (after a warning) when the item lacks newsgroups or host.
    bool PostOne(const CPostData& item, bool single, unsigned part = 0, unsigned count = 0);
    // Non-zero on success or when there are no recipients.
    int SendMailCopy(const CPostData& item);

    CPostNNTP& Session() { return m_session; }
    // Items posted whole, and items that failed or could not be tried, since construction.
    unsigned PostedItems() const { return m_posted.load(); }
    unsigned FailedItems() const { return m_failed.load(); }
    // The pause between connection attempts (3,000 ms).
    void SetRetryWait(int milliseconds) { m_retryWaitMs = milliseconds; }

    // The warning when the settings hold no sender address; nothing is sent then.
    static const char* const NoFromAddressText;

private:
    bool Connect();
    bool HasFromAddress() const;
    void EndRun(const std::string& warning);
    bool PostItem(const CPostData& item);
    bool FinishIfQueueEmpty();

    CPostQueue& m_queue;
    CPostNNTP m_session;
    HostChoice m_selectedHost;
    QueueCountView m_showCount;
    CMailFacade& m_mail;
    int m_retryWaitMs = 3000;

    mutable std::mutex m_threadMutex;
    std::thread m_thread;
    bool m_running = false;
    std::atomic<unsigned> m_posted{0};
    std::atomic<unsigned> m_failed{0};
};
