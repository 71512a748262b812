#include "download/CAutoscanScheduler.h"

#include "core/CArchiveSchedule.h"
#include "core/CCustomException.h"
#include "core/CDataRootLock.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CSettingRanges.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "core/NetworkState.h"
#include "core/Trace.h"
#include "download/DownloadControl.h"

#include <chrono>
#include <condition_variable>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

const char* const CAutoscanScheduler::AppTitle = "Tarnwick";

struct CAutoscanScheduler::CWorker
{
    std::mutex lock;
    std::condition_variable ended;
    bool hasEnded = false;
    // Set by a stop that gave up waiting; never cleared.
    std::shared_ptr<std::atomic<int>> stopFlag = std::make_shared<std::atomic<int>>(0);
    // The data root's autoscan lock, held until the worker itself ends.
    std::unique_ptr<CDataRootLock> rootLock;

    bool HasEnded()
    {
        std::lock_guard<std::mutex> guard(lock);
        return hasEnded;
    }
};

struct CAutoscanScheduler::CShared
{
    std::mutex lock;
    std::vector<CScanStruct> jobs;
    std::shared_ptr<CWorker> worker; // the worker handle; none when idle
    // The worker started last, kept after it went idle: a wait for its end covers
    // its last steps too.
    std::shared_ptr<CWorker> last;
    CControlFlags* flags = nullptr;  // cleared when the scheduler goes
    // A requested stop that is not complete yet, and its ticket.
    std::shared_ptr<CWorker> stopping;
    uint64_t stopTicket = 0;
    // What the worker reports to; never changed after the scheduler's construction.
    const CEngineContext context;

    explicit CShared(const CEngineContext& context) : context(context) {}
};

namespace
{
void PostToMainWindow(const CEngineContext& context, uint32_t id)
{
    context.Sink().Post(CWindowMessage::Make(EWindow::MainWindow, id));
}

void PostToLogView(const CEngineContext& context, const std::string& text)
{
    context.Sink().Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, text));
}

void LowerThreadPriority()
{
    // Per-thread nice value on Linux: the batch work yields to the user.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

CArchiveSchedule LoadSchedule()
{
    CArchiveSchedule schedule;
    schedule.Load(nullptr);
    return schedule;
}
} // namespace

CAutoscanScheduler::CAutoscanScheduler(const CEngineContext& context, CControlFlags& flags, JobRunner runner,
                                       JobSource source)
    : m_context(context), m_flags(flags), m_runner(std::move(runner)), m_source(std::move(source)),
      m_shared(std::make_shared<CShared>(context))
{
    m_shared->flags = &m_flags;
}

CAutoscanScheduler::~CAutoscanScheduler()
{
    StopAutoscan();
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->flags = nullptr;
}

void CAutoscanScheduler::CreateScanStruct()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->jobs.clear();
    }
    CFunctionHandler("CMainFrame::CreateScanStruct", m_context.Prompt())
        .Run(
            [&]
            {
                std::vector<CScanStruct> jobs = m_source();
                std::lock_guard<std::mutex> guard(m_shared->lock);
                m_shared->jobs = std::move(jobs);
            });
}

void CAutoscanScheduler::SetSingleJob(const CScanStruct& job)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->jobs.assign(1, job);
}

std::vector<CScanStruct> CAutoscanScheduler::Jobs() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->jobs;
}

bool CAutoscanScheduler::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->worker != nullptr;
}

bool CAutoscanScheduler::CanLaunch() const
{
    return !IsRunning() && !IsSyncMode();
}

bool CAutoscanScheduler::CanStop() const
{
    return IsRunning() && !IsSyncMode();
}

void CAutoscanScheduler::LaunchAutoscan()
{
    if (!CanLaunch())
        return;
    CreateScanStruct();
    StartAutoscan();
}

bool CAutoscanScheduler::StartAutoscan()
{
    if (IsInternetOffline())
    {
        m_context.Prompt().Warning("You're not currently connected to the Internet.");
        return false;
    }
    const std::optional<std::string> refusal = TryStartWorker();
    if (!refusal)
        return true;
    // The box comes after the lock is released: a window slot that asks IsRunning()
    // from the box's own event loop must not wait on it.
    if (refusal->empty())
        m_context.Prompt().Ask("Another operation is already in progress...", AppTitle, EButtons::Ok);
    else
        m_context.Prompt().Warning(*refusal);
    return false;
}

std::optional<std::string> CAutoscanScheduler::TryStartWorker()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->worker)
        return std::string();
    CDataRootLock::CHolder holder;
    auto rootLock =
        CDataRootLock::TryTake(m_context.DataRoot(), CDataRootLock::Name, CDataRootLock::Autoscan, holder);
    if (!rootLock)
        return CDataRootLock::InUseText(holder);
    m_flags.m_bIsReceiveAborted = 0;
    auto worker = std::make_shared<CWorker>();
    worker->rootLock = std::move(rootLock);
    m_shared->worker = worker;
    m_shared->last = worker;
    std::thread(AutoscanThread, m_shared, worker, m_shared->jobs, m_runner).detach();
    return std::nullopt;
}

void CAutoscanScheduler::RunJobs(const CEngineContext& context, const std::vector<CScanStruct>& jobs,
                                 const JobRunner& runner)
{
    if (ReadAbortFlag() == 0)
        PostToMainWindow(context, Msg::UWM_INDICATOR_BUSY);
    for (const CScanStruct& job : jobs)
    {
        if (ReadAbortFlag() != 0)
            break;
        // A name that cannot be a folder would raise out of the walk and leave the
        // run hanging: that newsgroup alone is skipped.
        if (!IsSafeComponent(job.host) || !IsSafeComponent(job.newsgroup))
        {
            PostLogMessage(context.Sink(), "Skipped the news group \"" + job.newsgroup + "\" of " + job.host +
                                               ": the name cannot be used as a folder name.");
            continue;
        }
        bool failed = runner(job);
        if (ReadAbortFlag() != 0 || failed)
            break;
    }
    if (jobs.empty())
        PostLogMessage(context.Sink(), "No news groups selected to scan.");
}

void CAutoscanScheduler::AutoscanThread(std::shared_ptr<CShared> shared, std::shared_ptr<CWorker> worker,
                                        std::vector<CScanStruct> jobs, JobRunner runner)
{
    LowerThreadPriority();
    BindWorkerStopFlag(worker->stopFlag);
    const CEngineContext& context = shared->context;
    bool finished = CFunctionHandler("CMainFrame::AutoscanThread", context.Prompt())
                        .Run([&] { RunJobs(context, jobs, runner); });
    {
        // A stop that gave up on this worker has already returned everything to
        // idle: a late worker touches neither the list nor the flags.
        std::lock_guard<std::mutex> guard(shared->lock);
        if (finished && shared->worker == worker && worker->stopFlag->load() == 0)
        {
            shared->worker.reset();
            PostToMainWindow(context, Msg::UWM_INDICATOR_IDLE);
            if (shared->flags)
                shared->flags->m_bIsReceiveAborted = 0;
            shared->jobs.clear();
        }
    }
    BindWorkerStopFlag(nullptr);
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->rootLock.reset();
        worker->hasEnded = true;
        // Posted (never waited for) before a waiter can go on: a front end that
        // waited for the worker may take its sink down as soon as it returns.
        PostToMainWindow(context, Msg::UWM_WORKER_ENDED);
        worker->ended.notify_all();
    }
}

bool CAutoscanScheduler::WaitForWorker(int timeoutMs) const
{
    std::shared_ptr<CWorker> worker;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        worker = m_shared->last;
    }
    if (!worker)
        return true;
    std::unique_lock<std::mutex> lock(worker->lock);
    return worker->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return worker->hasEnded; });
}

std::optional<uint64_t> CAutoscanScheduler::RequestStop()
{
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (!m_shared->worker || m_shared->stopping == m_shared->worker)
            return std::nullopt;
        m_shared->stopping = m_shared->worker;
        ticket = ++m_shared->stopTicket;
    }
    PostToLogView(m_context, "Stopping download...");
    m_flags.m_bIsReceiveAborted = 1;
    Trace("Waiting for single object...");
    return ticket;
}

void CAutoscanScheduler::OnWorkerEnded()
{
    std::shared_ptr<CWorker> stopping;
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        stopping = m_shared->stopping;
        ticket = m_shared->stopTicket;
    }
    // The message of an earlier worker finds the stopping one still running.
    if (stopping && stopping->HasEnded())
        CompleteStop(ticket);
}

void CAutoscanScheduler::CompleteStop(uint64_t ticket)
{
    std::shared_ptr<CWorker> worker;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (!m_shared->stopping || m_shared->stopTicket != ticket)
            return;
        worker = std::move(m_shared->stopping);
        m_shared->stopping.reset();
    }
    Trace(worker->HasEnded() ? "WaitForSingleObject returned WAIT_OBJECT_0"
                             : "WaitForSingleObject returned WAIT_TIMEOUT");
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // The worker's own flag stays set: if it is still running it ends at its
        // next check point, and its socket with the receive time-out at the latest.
        worker->stopFlag->store(1);
        if (m_shared->worker == worker)
            m_shared->worker.reset();
        m_shared->jobs.clear();
        m_flags.m_bIsReceiveAborted = 0;
    }
    PostToLogView(m_context, "Download aborted");
    PostToMainWindow(m_context, Msg::UWM_INDICATOR_IDLE);
}

void CAutoscanScheduler::StopAutoscan()
{
    const std::optional<uint64_t> ticket = RequestStop();
    if (!ticket)
        return;
    WaitForWorker(m_stopWaitMs);
    CompleteStop(*ticket);
}

std::optional<int> CAutoscanScheduler::CreateTimer()
{
    std::optional<int> interval;
    CFunctionHandler("CMainFrame::CreateTimer", m_context.Prompt())
        .Run(
            [&]
            {
                if (!LoadSchedule().IsScheduleActive())
                    return;
                // Within 1..60 minutes whatever the file holds, so the product fits.
                const uint32_t minutes =
                    CSettingRanges::ReadInRange(m_context.Settings(), CEditReg::ScheduleKey(), "EveryMinute");
                interval = static_cast<int>(minutes) * 60000;
                m_timerRunning = true;
            });
    return interval;
}

void CAutoscanScheduler::OnTimerTick()
{
    // A tick during a run, or in synchronization mode, is lost, not queued.
    if (LoadSchedule().IsScheduleActive())
        LaunchAutoscan();
}

bool CAutoscanScheduler::SwitchMode()
{
    if (IsRunning())
    {
        m_context.Prompt().Ask(
            "Cannot switch to synchronization mode because autoscan is currently running is in the "
            "background.",
            AppTitle, EButtons::Ok);
        return false;
    }
    m_flags.m_bSyncMode = IsSyncMode() ? 0 : 1;
    return true;
}

void CAutoscanScheduler::LoadDownloadMode()
{
    std::string mode;
    try
    {
        mode = m_context.Settings().ReadText(CEditReg::WorkSpaceKey(), "DownloadMode");
    }
    catch (const CCustomException&)
    {
        // Not stored yet: batch mode, as for any text but "S".
    }
    m_flags.m_bSyncMode = mode == "S" ? 1 : 0;
}

void CAutoscanScheduler::SaveDownloadMode() const
{
    m_context.Settings().WriteText(CEditReg::WorkSpaceKey(), "DownloadMode", IsSyncMode() ? "S" : "B");
}

const char* CAutoscanScheduler::ModeButtonCaption() const
{
    return IsSyncMode() ? "Batch" : "Sync";
}

const char* CAutoscanScheduler::ModeButtonTooltip() const
{
    return IsSyncMode() ? "Switch to batch mode. Currently in synchronization mode."
                        : "Switch to synchronization mode. Currently in batch mode.";
}

void CAutoscanScheduler::StartupOffer()
{
    if (!LoadSchedule().IsScheduleActive())
        return;
    EAnswer answer =
        m_context.Prompt().Ask("Scheduling autoscan is activated. Do you want to run it right now?",
                               "Schedule Autoscan", EButtons::YesNo);
    if (answer != EAnswer::Yes)
        return;
    CreateScanStruct();
    StartAutoscan();
}
