#pragma once
#include "core/CControlFlags.h"
#include "core/CEngineContext.h"
#include "db/CScanStruct.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The main window's side of the autoscan without its widgets: the job list, the
// control block, starting and stopping the worker, the timer decisions, the
// operating mode and its memory, and the start-up offer. Every member is called
// on the user-interface thread; the worker only reads the flags and posts messages.
class CAutoscanScheduler
{
public:
    // Runs one job (CDownloadEx::Download); returns the download's failed flag.
    using JobRunner = std::function<bool(const CScanStruct& job)>;
    // The catalogue's autoscan job list.
    using JobSource = std::function<std::vector<CScanStruct>()>;

    static constexpr int StopWaitMs = 5000;
    static const char* const AppTitle;

    // The context's data root is where the run takes its lock (one autoscan per
    // data root); its sink gets the worker's messages, its prompt the boxes.
    CAutoscanScheduler(const CEngineContext& context, CControlFlags& flags, JobRunner runner,
                       JobSource source);
    // Stops a running worker with StopAutoscan, which waits; a window completes its
    // own stop (RequestStop, then CompleteStop) before it destroys the scheduler.
    ~CAutoscanScheduler();
    CAutoscanScheduler(const CAutoscanScheduler&) = delete;
    CAutoscanScheduler& operator=(const CAutoscanScheduler&) = delete;

    // Job list.
    void CreateScanStruct();
    void SetSingleJob(const CScanStruct& job);
    std::vector<CScanStruct> Jobs() const;

    // Worker.
    bool IsRunning() const;
    bool CanLaunch() const; // enabling rule of "Launch Autoscan"
    bool CanStop() const;   // enabling rule of "Stop Autoscan"
    void LaunchAutoscan();  // command 32786: the list, then the start, if enabled
    // Command 32852 and the start-up offer; false when it refused (with its box).
    // Any box is shown after the scheduler's lock is released.
    bool StartAutoscan();

    // Command 32803 in two halves, so that the window's thread never waits for the
    // worker. RequestStop asks the worker to stop and returns a ticket, or nothing
    // when no worker runs (or a stop is already under way). The window then
    // completes the stop when the worker's UWM_WORKER_ENDED arrives (OnWorkerEnded)
    // or when StopWait() ms have passed (CompleteStop with the ticket), whichever
    // comes first; the later of the two does nothing.
    std::optional<uint64_t> RequestStop();
    void CompleteStop(uint64_t ticket);
    void OnWorkerEnded();
    // Both halves with the wait between them, for front ends without an event loop.
    void StopAutoscan();
    // The stop's wait is a fixed 5,000 ms; tests shorten it.
    void SetStopWait(int ms) { m_stopWaitMs = ms; }
    int StopWait() const { return m_stopWaitMs; }
    // Waits for the worker to end by itself; false on time-out.
    bool WaitForWorker(int timeoutMs) const;

    // Timer: the interval to create the timer with, or nothing when the schedule is off.
    std::optional<int> CreateTimer();
    void KillTimer() { m_timerRunning = false; }
    bool IsTimerRunning() const { return m_timerRunning; }
    void OnTimerTick();

    // Operating mode.
    bool IsSyncMode() const { return m_flags.m_bSyncMode.load() == 1; }
    // Toggles the mode; false (with the refusal box) while a worker runs.
    bool SwitchMode();
    void LoadDownloadMode();
    void SaveDownloadMode() const;
    const char* ModeButtonCaption() const;
    const char* ModeButtonTooltip() const;

    // After the main window is shown: offer to run an active schedule now.
    void StartupOffer();

private:
    struct CWorker;
    struct CShared;
    static void AutoscanThread(std::shared_ptr<CShared> shared, std::shared_ptr<CWorker> worker,
                               std::vector<CScanStruct> jobs, JobRunner runner);
    static void RunJobs(const CEngineContext& context, const std::vector<CScanStruct>& jobs,
                        const JobRunner& runner);
    // Starts the worker unless one runs or the data root is taken; else the refusal.
    std::optional<std::string> TryStartWorker();

    CEngineContext m_context;
    CControlFlags& m_flags;
    JobRunner m_runner;
    JobSource m_source;
    // The job list and the worker slot; shared with the worker, which may outlive a
    // stop that gave up waiting for it (and even this object).
    std::shared_ptr<CShared> m_shared;
    bool m_timerRunning = false;
    int m_stopWaitMs = StopWaitMs;
};
