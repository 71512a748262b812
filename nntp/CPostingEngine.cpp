/*
 * Runs queued posts on one worker thread. Start launches ThreadProc unless a run is going;
 * ThreadProc checks the sender address, connects with retries, then posts and removes the front
 * item until FinishIfQueueEmpty ends the run under the lock Start uses. m_running, guarded by
 * m_threadMutex, is the flag Start and the thread agree on. Posted and failed counts accumulate
 * across runs, and EndRun adds every item still queued to the failed count.
 */
#include "nntp/CPostingEngine.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CLogActivity.h"
#include "core/FileOps.h"
#include "nntp/CNNTPError.h"
#include "nntp/CPostComposer.h"

#include <chrono>

const char* const CPostingEngine::NoFromAddressText =
    "No sender address is set: enter one in Setup Options, User, \"From e-mail address:\" "
    "(the FromEMailAddress setting), then post again.";

CPostingEngine::CPostingEngine(CPostQueue& queue, IHostSource& hosts, HostChoice selectedHost,
                               QueueCountView showCount, CMailFacade& mail, const CEngineContext& context)
    : m_queue(queue), m_session(hosts, context), m_selectedHost(std::move(selectedHost)),
      m_showCount(std::move(showCount)), m_mail(mail)
{
}

CPostingEngine::~CPostingEngine()
{
    Join();
}

void CPostingEngine::Start()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    // A run in progress will reach any newly appended item, so no second thread is started.
    if (m_running)
        return;
    // The previous run's thread may have left its loop yet still be joinable; assigning a new
    // thread over a joinable one would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CPostingEngine::Join()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        // The thread is moved out under the lock but joined outside it, since the thread itself
        // takes m_threadMutex in FinishIfQueueEmpty and EndRun.
        finished = std::move(m_thread);
    }
    if (finished.joinable())
        finished.join();
}

bool CPostingEngine::Running() const
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_running;
}

// Ends the thread's run only while the queue is empty, under the lock Start takes,
// so an item appended at the last moment is never left without a thread.
bool CPostingEngine::FinishIfQueueEmpty()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (!m_queue.Empty())
        return false;
    m_running = false;
    return true;
}

bool CPostingEngine::Connect()
{
    // Any earlier connection is dropped first, so each run starts on a fresh session.
    m_session.Quit();
    m_session.ApplyTimeouts();
    CEditReg settings;
    // The setting is read again on each pass; 0 means no attempt at all, and Connect returns
    // false.
    for (uint32_t attempt = 0; attempt < settings.ReadNumber(CEditReg::AdvancedKey(), "ConnectionRetry");
         ++attempt)
    {
        // The host is asked for again on each attempt, so a server chosen while retrying is used.
        const std::string host = m_selectedHost ? m_selectedHost() : std::string();
        if (m_session.NConnect(host) == NntpCode::Success)
            return true;
        m_session.Quit();
        // The wait follows every failed attempt, the last one included.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_retryWaitMs));
    }
    return false;
}

void CPostingEngine::ThreadProc()
{
    const CFunctionHandler handler("CPostArticleForm::ThreadProc", m_session.Context().Prompt());
    // Every server refuses an article without a sender, so nothing is sent.
    if (!HasFromAddress())
    {
        EndRun(NoFromAddressText);
        return;
    }
    bool connected = false;
    // connected becomes true only when Connect returns true.
    handler.Run([&] { connected = Connect(); });
    if (!connected)
    {
        EndRun("Opening connection to news server failed.");
        return;
    }
    for (;;)
    {
        // The unlocked Empty is a quick test; FinishIfQueueEmpty checks again under the lock, and
        // if an item arrived in between, the loop goes on.
        if (m_queue.Empty() && FinishIfQueueEmpty())
            break;
        if (m_showCount)
            m_showCount(static_cast<unsigned>(m_queue.Size()));
        const CPostData* item = m_queue.Front();
        bool posted = false;
        // posted stays false unless PostItem returns true.
        handler.Run([&] { posted = PostItem(*item); });
        ++(posted ? m_posted : m_failed);
        // The front item is removed whether or not it was posted, so a failed item is dropped, not
        // retried.
        m_queue.RemoveFront();
        // A connection lost on the way cannot post the rest; it stays queued.
        if (!m_session.IsConnected() && !m_queue.Empty())
        {
            EndRun("Opening connection to news server failed.");
            break;
        }
    }
    if (m_showCount)
        m_showCount(static_cast<unsigned>(m_queue.Size()));
    m_session.Quit();
}

// The queue stays as it is; its items count as failed.
void CPostingEngine::EndRun(const std::string& warning)
{
    m_session.Context().Prompt().Warning(warning);
    // Items still queued are counted as failed each time a run ends this way, and again if a later
    // run fails with them.
    m_failed += static_cast<unsigned>(m_queue.Size());
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_running = false;
}

bool CPostingEngine::HasFromAddress() const
{
    std::string from;
    try
    {
        from = m_session.Context().Settings().ReadText(CEditReg::UserKey(), "FromEMailAddress");
    }
    catch (const CCustomException&)
    {
        return false;
    }
    // A value of only blanks and tabs counts as no address.
    return from.find_first_not_of(" \t") != std::string::npos;
}

bool CPostingEngine::PostItem(const CPostData& item)
{
    // The mail copy goes out before any article, and its result does not stop the post.
    SendMailCopy(item);
    if (item.multiPart)
    {
        const unsigned count = static_cast<unsigned>(item.parts.size());
        // Part 0 carries the typed body and parts 1 to count carry the part files, so three files
        // give four articles, (00/03) to (03/03). The first failure stops the rest, and earlier
        // parts stay posted.
        for (unsigned part = 0; part <= count; ++part)
            if (!PostOne(item, false, part, count))
                return false;
    }
    else if (!PostOne(item, true))
        return false;
    CLogActivity(m_session.Context().Sink()).Log("Posting a message to " + item.newsgroups + " succeeded.");
    return true;
}

bool CPostingEngine::PostOne(const CPostData& item, bool single, unsigned part, unsigned count)
{
    // These two checks are the only false returns; other failures come through RaiseError.
    if (item.newsgroups.empty())
    {
        m_session.Context().Prompt().Warning("You neeed to select news group");
        return false;
    }
    if (item.host.empty())
    {
        m_session.Context().Prompt().Warning("You need to specify the news server.");
        return false;
    }
    CEditReg settings;
    // Settings are read for each article, so a change made between parts applies to the next one.
    CPostComposer composer(settings.ReadText(CEditReg::UserKey(), "FromEMailAddress"),
                           settings.ReadText(CEditReg::UserKey(), "ReplyToEMailAddress"));
    composer.Compose(item, single, part, count);
    const std::string unreadable = composer.UnreadableFile();
    if (!unreadable.empty())
        RaiseError("Failed to open the attached file " + unreadable);
    const int code = m_session.PostArticle(composer);
    // The server's own words beside ours: they say what to change.
    if (code != NntpCode::Success)
        RaiseError(CNNTPError::GetErrorString(code) +
                   (m_session.RefusalText().empty() ? "" : "\nThe server said: " + m_session.RefusalText()));
    return true;
}

int CPostingEngine::SendMailCopy(const CPostData& item)
{
    const std::vector<std::string> recipients = SplitList(item.recipients, " ,;\t");
    // No recipients counts as success: 1 means nothing failed.
    if (recipients.empty())
        return 1;
    if (m_mail.Logon("Microsoft Outlook", "") &&
        m_mail.SendMail(recipients, item.subject, item.body, item.attachments))
        return 1;
    m_session.Context().Prompt().Warning("Failed to send a message");
    return 0;
}
