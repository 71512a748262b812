#include "download/CAutoscanScheduler.h"

#include "core/CArchiveSchedule.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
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
};

struct CAutoscanScheduler::CShared
{
    std::mutex lock;
    std::vector<CScanStruct> jobs;
    std::shared_ptr<CWorker> worker; // the worker handle; none when idle
    CControlFlags* flags = nullptr;  // cleared when the scheduler goes
};

namespace
{
void PostToMainWindow(uint32_t id)
{
    CSeams::Sink().Post(CWindowMessage::Make(EWindow::MainWindow, id));
}

void PostToLogView(const std::string& text)
{
    CSeams::Sink().Post(CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, text));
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

CAutoscanScheduler::CAutoscanScheduler(CControlFlags& flags, JobRunner runner, JobSource source)
    : m_flags(flags), m_runner(std::move(runner)), m_source(std::move(source)),
      m_shared(std::make_shared<CShared>())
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
    CFunctionHandler("CMainFrame::CreateScanStruct")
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

void CAutoscanScheduler::StartAutoscan()
{
    if (IsInternetOffline())
    {
        CSeams::Prompt().Warning("You're not currently connected to the Internet.");
        return;
    }
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->worker)
    {
        CSeams::Prompt().Ask("Another operation is already in progress...", AppTitle, EButtons::Ok);
        return;
    }
    m_flags.m_bIsReceiveAborted = 0;
    auto worker = std::make_shared<CWorker>();
    m_shared->worker = worker;
    std::thread(AutoscanThread, m_shared, worker, m_shared->jobs, m_runner).detach();
}

void CAutoscanScheduler::AutoscanThread(std::shared_ptr<CShared> shared, std::shared_ptr<CWorker> worker,
                                        std::vector<CScanStruct> jobs, JobRunner runner)
{
    LowerThreadPriority();
    BindWorkerStopFlag(worker->stopFlag);
    bool finished = CFunctionHandler("CMainFrame::AutoscanThread")
                        .Run(
                            [&]
                            {
                                if (ReadAbortFlag() == 0)
                                    PostToMainWindow(Msg::UWM_INDICATOR_BUSY);
                                for (const CScanStruct& job : jobs)
                                {
                                    if (ReadAbortFlag() != 0)
                                        break;
                                    bool failed = runner(job);
                                    if (ReadAbortFlag() != 0 || failed)
                                        break;
                                }
                                if (jobs.empty())
                                    PostLogMessage("No news groups selected to scan.");
                            });
    {
        // A stop that gave up on this worker has already returned everything to
        // idle: a late worker touches neither the list nor the flags.
        std::lock_guard<std::mutex> guard(shared->lock);
        if (finished && shared->worker == worker && worker->stopFlag->load() == 0)
        {
            shared->worker.reset();
            PostToMainWindow(Msg::UWM_INDICATOR_IDLE);
            if (shared->flags)
                shared->flags->m_bIsReceiveAborted = 0;
            shared->jobs.clear();
        }
    }
    BindWorkerStopFlag(nullptr);
    std::lock_guard<std::mutex> guard(worker->lock);
    worker->hasEnded = true;
    worker->ended.notify_all();
}

bool CAutoscanScheduler::WaitForWorker(int timeoutMs) const
{
    std::shared_ptr<CWorker> worker;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        worker = m_shared->worker;
    }
    if (!worker)
        return true;
    std::unique_lock<std::mutex> lock(worker->lock);
    return worker->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return worker->hasEnded; });
}

void CAutoscanScheduler::StopAutoscan()
{
    std::shared_ptr<CWorker> worker;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        worker = m_shared->worker;
    }
    if (!worker)
        return;
    PostToLogView("Stopping download...");
    m_flags.m_bIsReceiveAborted = 1;
    Trace("Waiting for single object...");
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(worker->lock);
        ended = worker->ended.wait_for(lock, std::chrono::milliseconds(m_stopWaitMs),
                                       [&] { return worker->hasEnded; });
    }
    Trace(ended ? "WaitForSingleObject returned WAIT_OBJECT_0" : "WaitForSingleObject returned WAIT_TIMEOUT");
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
    PostToLogView("Download aborted");
    PostToMainWindow(Msg::UWM_INDICATOR_IDLE);
}

std::optional<int> CAutoscanScheduler::CreateTimer()
{
    std::optional<int> interval;
    CFunctionHandler("CMainFrame::CreateTimer")
        .Run(
            [&]
            {
                if (!LoadSchedule().IsScheduleActive())
                    return;
                uint32_t minutes = CEditReg().ReadNumber(CEditReg::ScheduleKey(), "EveryMinute");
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
        CSeams::Prompt().Ask(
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
        mode = CEditReg().ReadText(CEditReg::WorkSpaceKey(), "DownloadMode");
    }
    catch (const CCustomException&)
    {
        // Not stored yet: batch mode, as for any text but "S".
    }
    m_flags.m_bSyncMode = mode == "S" ? 1 : 0;
}

void CAutoscanScheduler::SaveDownloadMode() const
{
    CEditReg().WriteText(CEditReg::WorkSpaceKey(), "DownloadMode", IsSyncMode() ? "S" : "B");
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
        CSeams::Prompt().Ask("Scheduling autoscan is activated. Do you want to run it right now?",
                             "Schedule Autoscan", EButtons::YesNo);
    if (answer != EAnswer::Yes)
        return;
    CreateScanStruct();
    StartAutoscan();
}
