/*
 * Tests CAutoscanScheduler, which runs a list of news-group jobs one after another on a worker
 * thread. Each job goes through an injected job function, which returns true to end the run, and
 * the list comes from an injected source. CWindowFixture stands in for the main window with a
 * temporary folder, a sink that queues window messages, a prompt that records questions and
 * warnings and replays queued answers, and control flags shared with the scheduler. Tests start
 * runs with LaunchAutoscan or StartAutoscan, wait with WaitForWorker or for UWM_WORKER_ENDED, then
 * check the jobs run, the logged lines, the prompts and the abort flag. Stopping, timer ticks,
 * modes kept in settings and the per-data-root lock are covered too.
 */
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "download/CAutoscanScheduler.h"
#include "download/DownloadControl.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

// The main window's pieces for one test: flags, seams, settings and a job log.
struct CWindowFixture
{
    CTempDir dir{CTempDir::MakeCurrent | CTempDir::OwnSettings};
    CQueueSink sink;
    CRecordingPrompt prompt;
    // Routes window messages and prompts to the recording objects for the fixture's lifetime.
    CScopedSeams seams{&sink, &prompt};
    CEngineContext context{sink, prompt, GetDataRoot()};
    CControlFlags flags;
    // Guards ran: the job function calls Record on the worker thread while the test calls Ran on
    // its own thread.
    std::mutex lock;
    std::vector<std::string> ran;
    // Three jobs over two hosts, in the order the run is expected to take them.
    std::vector<CScanStruct> catalogue{
        {"a.example", "alt.one"}, {"b.example", "alt.two"}, {"b.example", "alt.three"}};

    CWindowFixture()
    {
        flags.Publish();
        CFirstRunSettings::EnsureAll();
    }
    void Record(const CScanStruct& job)
    {
        std::lock_guard<std::mutex> guard(lock);
        ran.push_back(job.host + "/" + job.newsgroup);
    }
    std::vector<std::string> Ran()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ran;
    }
    CAutoscanScheduler::JobSource Source()
    {
        // The lambda returns catalogue as it is at call time, so a test may change it between
        // launches.
        return [this] { return catalogue; };
    }
    std::vector<std::string> Lines(uint32_t id) { return sink.Texts(id); }
    // Waits for the worker's UWM_WORKER_ENDED, moving what came until then to taken.
    bool WaitForEndedMessage()
    {
        // Polls for about five seconds in 1 ms steps before giving up.
        for (int i = 0; i < 5000; ++i)
        {
            for (CWindowMessage& m : sink.Take())
                taken.push_back(std::move(m));
            // UWM_WORKER_ENDED is expected to be the last message, so only the newest one is
            // checked.
            if (!taken.empty() && taken.back().id == Msg::UWM_WORKER_ENDED)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    std::vector<CWindowMessage> taken;
    // Count drains the sink, so the messages it counts are gone for later Take calls.
    size_t Count(uint32_t id)
    {
        size_t n = 0;
        for (const CWindowMessage& m : sink.Take())
            n += m.id == id;
        return n;
    }
};
} // namespace

TEST(AutoscanScheduler, RunsEveryJobInOrderAndReturnsToIdle)
{
    CWindowFixture w;
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            // Returning false lets the run go on to the next job.
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Ran(),
              (std::vector<std::string>{"a.example/alt.one", "b.example/alt.two", "b.example/alt.three"}));
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());
    ASSERT_TRUE(w.WaitForEndedMessage());
    const std::vector<CWindowMessage>& messages = w.taken;
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front().id, Msg::UWM_INDICATOR_BUSY);
    // Busy comes first, and idle comes just before the ended message.
    EXPECT_EQ(messages[messages.size() - 2].id, Msg::UWM_INDICATOR_IDLE);
    EXPECT_EQ(messages.back().id, Msg::UWM_WORKER_ENDED);
}

TEST(AutoscanScheduler, FailedConnectionEndsTheRunAndAnEmptyListIsLogged)
{
    CWindowFixture w;
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            // Returning true ends the run after the first job, so only one job is recorded.
            return true;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Ran().size(), 1u);

    // The source reads catalogue afresh, so the next launch sees an empty list and only logs a
    // line.
    w.catalogue.clear();
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Lines(Msg::UWM_LOG_MESSAGE), (std::vector<std::string>{"No news groups selected to scan."}));
    EXPECT_FALSE(scheduler.IsRunning());
}

TEST(AutoscanScheduler, StopDuringAFetchEndsCleanly)
{
    CWindowFixture w;
    std::atomic<bool> inside{false};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            inside = true;
            // Spins until the stop is seen, so the stop must arrive while this job runs.
            while (!IsAborted())
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(scheduler.CanStop());
    // StopAutoscan waits for the worker, then clears the shared abort flag and logs both lines.
    scheduler.StopAutoscan();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());
    EXPECT_EQ(w.flags.m_bIsReceiveAborted.load(), 0);
    EXPECT_EQ(w.Lines(Msg::UWM_LOG_APPEND),
              (std::vector<std::string>{"Stopping download...", "Download aborted"}));
    EXPECT_EQ(w.Ran().size(), 1u);
    scheduler.StopAutoscan(); // nothing runs: nothing happens
    EXPECT_EQ(w.Lines(Msg::UWM_LOG_APPEND).size(), 2u);
}

TEST(AutoscanScheduler, AWorkerThatOutlivesTheStopNoLongerTouchesTheRun)
{
    CWindowFixture w;
    std::atomic<bool> release{false}, sawAbort{false}, inside{false};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            inside = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
            sawAbort = IsAborted();
            return false;
        },
        w.Source());
    // 50 ms instead of the 5000 default, so the stop gives up on the blocked worker quickly.
    scheduler.SetStopWait(50);
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    scheduler.StopAutoscan(); // gives up after 50 ms
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());

    release = true;
    // Gives the released worker time to read IsAborted and return.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(sawAbort); // the late worker sees its own stop although the shared flag is clear
    EXPECT_EQ(w.flags.m_bIsReceiveAborted.load(), 0);
    EXPECT_EQ(w.Ran().size(), 1u); // and it ran no further job
}

TEST(AutoscanScheduler, SecondStartIsRefusedAndOfflineRules)
{
    CWindowFixture w;
    std::atomic<bool> release{false};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct&)
        {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    // While a worker runs, launching is refused, and StartAutoscan asks the user instead of
    // starting.
    EXPECT_FALSE(scheduler.CanLaunch());
    scheduler.StartAutoscan();
    EXPECT_EQ(w.prompt.Questions(),
              (std::vector<std::string>{"Tarnwick: Another operation is already in progress..."}));
    // Switching mode is refused during a run too, and it adds a second question.
    EXPECT_FALSE(scheduler.SwitchMode());
    EXPECT_EQ(w.prompt.Questions().size(), 2u);
    release = true;
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
}

TEST(AutoscanScheduler, TimerTicksAndModes)
{
    CWindowFixture w;
    std::atomic<int> runs{0};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct&)
        {
            ++runs;
            return false;
        },
        w.Source());
    // Fresh settings have the schedule off, so no timer is made.
    EXPECT_FALSE(scheduler.CreateTimer().has_value());
    CEditReg reg;
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    reg.WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", 15);
    // The interval comes back in milliseconds: 15 minutes is 15 * 60000 = 900000.
    EXPECT_EQ(scheduler.CreateTimer(), 15 * 60000);
    EXPECT_TRUE(scheduler.IsTimerRunning());

    ASSERT_TRUE(scheduler.SwitchMode()); // to synchronization mode: ticks do nothing
    // The caption names the mode the button switches to, so in synchronization mode it reads
    // Batch.
    EXPECT_STREQ(scheduler.ModeButtonCaption(), "Batch");
    scheduler.OnTimerTick();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_EQ(runs.load(), 0);

    ASSERT_TRUE(scheduler.SwitchMode());
    EXPECT_STREQ(scheduler.ModeButtonTooltip(), "Switch to synchronization mode. Currently in batch mode.");
    scheduler.OnTimerTick();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    // One call for each of the three catalogue jobs.
    EXPECT_EQ(runs.load(), 3);

    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 0);
    // With the schedule switched off, a tick in batch mode starts nothing.
    scheduler.OnTimerTick();
    EXPECT_FALSE(scheduler.IsRunning());
}

TEST(AutoscanScheduler, DownloadModeMemoryAndStartupOffer)
{
    CWindowFixture w;
    std::atomic<int> runs{0};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct&)
        {
            ++runs;
            return false;
        },
        w.Source());
    CEditReg reg;
    struct Case
    {
        const char* stored;
        bool sync;
    } cases[] = {{"S", true}, {"s", false}, {"B", false}, {"", false}};
    for (const Case& c : cases)
    {
        reg.WriteText(CEditReg::WorkSpaceKey(), "DownloadMode", c.stored);
        scheduler.LoadDownloadMode();
        EXPECT_EQ(scheduler.IsSyncMode(), c.sync) << c.stored;
    }
    // The loop left batch mode, so one switch gives synchronization, which is saved as S.
    scheduler.SwitchMode();
    scheduler.SaveDownloadMode();
    EXPECT_EQ(reg.ReadText(CEditReg::WorkSpaceKey(), "DownloadMode"), "S");

    scheduler.StartupOffer(); // schedule off: no question
    EXPECT_TRUE(w.prompt.Questions().empty());
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    w.prompt.QueueAnswer(EAnswer::No);
    // Answering No leaves the scheduler idle.
    scheduler.StartupOffer();
    EXPECT_FALSE(scheduler.IsRunning());
    w.prompt.QueueAnswer(EAnswer::Yes);
    scheduler.StartupOffer(); // starts even in synchronization mode
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(runs.load(), 3);
    EXPECT_EQ(w.prompt.Questions()[0],
              "Schedule Autoscan: Scheduling autoscan is activated. Do you want to run it right now?");
}

TEST(AutoscanScheduler, ACatalogueFailureIsShownAndLeavesAnEmptyList)
{
    CWindowFixture w;
    CAutoscanScheduler scheduler(
        w.context, w.flags, [](const CScanStruct&) { return false; },
        []() -> std::vector<CScanStruct> { throw CCustomException("database is locked"); });
    scheduler.CreateScanStruct();
    EXPECT_TRUE(scheduler.Jobs().empty());
    // The warning names the method, then gives the exception message after a newline.
    EXPECT_EQ(w.prompt.Warnings(),
              (std::vector<std::string>{"CMainFrame::CreateScanStruct\ndatabase is locked"}));
}

TEST(AutoscanScheduler, AnUnsafeNewsgroupNameIsSkippedAndTheRunEnds)
{
    CWindowFixture w;
    // Both host and newsgroup are checked as folder names, so only the middle job can run.
    w.catalogue = {{"a.example", "../escape"}, {"a.example", "alt.one"}, {"../up", "alt.two"}};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Ran(), std::vector<std::string>{"a.example/alt.one"});
    EXPECT_FALSE(scheduler.IsRunning());
    // Each skipped job is logged as a line; no warning box is shown.
    EXPECT_EQ(
        w.Lines(Msg::UWM_LOG_MESSAGE),
        (std::vector<std::string>{
            "Skipped the news group \"../escape\" of a.example: the name cannot be used as a folder name.",
            "Skipped the news group \"alt.two\" of ../up: the name cannot be used as a folder name."}));
    EXPECT_TRUE(w.prompt.Warnings().empty());
}

namespace
{
// A box whose own event loop runs a window slot that asks the scheduler.
class CReentrantPrompt : public CRecordingPrompt
{
public:
    // Runs inside Warning and Ask, the way a window slot can run while a box's own event loop is
    // up.
    std::function<void()> slot;
    void Warning(const std::string& text) override
    {
        slot();
        CRecordingPrompt::Warning(text);
    }
    EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override
    {
        slot();
        return CRecordingPrompt::Ask(text, caption, buttons);
    }
};
} // namespace

TEST(AutoscanScheduler, NoLockIsHeldAcrossTheRefusalBox)
{
    CWindowFixture w;
    std::atomic<bool> release{false};
    CReentrantPrompt box;
    CAutoscanScheduler scheduler(
        CEngineContext(w.sink, box, GetDataRoot()), w.flags,
        [&](const CScanStruct&)
        {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    std::vector<bool> seen;
    // Records whether the scheduler still answers while its refusal box is open; a lock held
    // across the box would block these calls.
    box.slot = [&] { seen.push_back(scheduler.IsRunning() && scheduler.CanStop()); };
    scheduler.LaunchAutoscan();
    // StartAutoscan returns false while a run is going, and the box runs the slot once.
    EXPECT_FALSE(scheduler.StartAutoscan());
    EXPECT_EQ(seen, std::vector<bool>{true});
    release = true;
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
}

TEST(AutoscanScheduler, StopIsARequestCompletedByTheWorkersEndedMessage)
{
    CWindowFixture w;
    std::atomic<bool> release{false}, inside{false};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            inside = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    // The request returns while the worker is still inside its job.
    std::optional<uint64_t> ticket = scheduler.RequestStop();
    ASSERT_TRUE(ticket.has_value());
    EXPECT_TRUE(scheduler.IsRunning());
    EXPECT_FALSE(scheduler.RequestStop().has_value()); // a second press while stopping
    // The request raises the shared abort flag at once, and the worker sees it in its own time.
    EXPECT_EQ(w.flags.m_bIsReceiveAborted.load(), 1);
    scheduler.OnWorkerEnded(); // not ended yet: nothing
    EXPECT_TRUE(scheduler.IsRunning());

    // Lines drains the sink, so this holds only what the request logged.
    const std::vector<std::string> requested = w.Lines(Msg::UWM_LOG_APPEND);
    release = true;
    ASSERT_TRUE(w.WaitForEndedMessage());
    // After the ended message, OnWorkerEnded completes the stop: the run ends, the flag clears and
    // "Download aborted" is logged.
    scheduler.OnWorkerEnded();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_EQ(w.flags.m_bIsReceiveAborted.load(), 0);
    scheduler.CompleteStop(*ticket); // the timer that comes later does nothing
    EXPECT_EQ(requested, std::vector<std::string>{"Stopping download..."});
    EXPECT_EQ(w.Lines(Msg::UWM_LOG_APPEND), std::vector<std::string>{"Download aborted"});
    EXPECT_EQ(w.Ran().size(), 1u);
}

TEST(AutoscanScheduler, StopCompletedByTheTimerGivesUpOnAStuckWorker)
{
    CWindowFixture w;
    std::atomic<bool> release{false}, inside{false};
    CAutoscanScheduler scheduler(
        w.context, w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            inside = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    // The default time, in milliseconds, that a stop waits before giving up.
    EXPECT_EQ(scheduler.StopWait(), 5000);
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    std::optional<uint64_t> ticket = scheduler.RequestStop();
    ASSERT_TRUE(ticket.has_value());
    // A ticket that does not match the current stop is ignored.
    scheduler.CompleteStop(*ticket + 1); // another stop's timer
    EXPECT_TRUE(scheduler.IsRunning());
    // The matching ticket completes the stop even though the worker is still blocked.
    scheduler.CompleteStop(*ticket);
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_EQ(w.flags.m_bIsReceiveAborted.load(), 0);
    EXPECT_EQ(w.Lines(Msg::UWM_LOG_APPEND),
              (std::vector<std::string>{"Stopping download...", "Download aborted"}));
    // The late worker keeps the data root until it has really ended.
    EXPECT_FALSE(scheduler.StartAutoscan());
    // The refusal comes as a warning.
    EXPECT_EQ(w.prompt.Warnings().size(), 1u);
    release = true;
    ASSERT_TRUE(w.WaitForEndedMessage());
    scheduler.OnWorkerEnded(); // the stop is complete already: nothing
    EXPECT_EQ(w.Ran().size(), 1u);
    // Once the late worker has ended, the data root is free and a new run starts.
    EXPECT_TRUE(scheduler.StartAutoscan());
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
}

TEST(AutoscanScheduler, OneAutoscanPerDataRoot)
{
    CWindowFixture w;
    std::atomic<bool> release{false};
    const auto blocking = [&](const CScanStruct&)
    {
        while (!release)
            std::this_thread::sleep_for(1ms);
        return false;
    };
    CAutoscanScheduler first(w.context, w.flags, blocking, w.Source());
    CControlFlags otherFlags;
    // Same context, so the same data root, but separate flags: only the data-root lock keeps the
    // two runs apart.
    CAutoscanScheduler second(w.context, otherFlags, blocking, w.Source());
    first.LaunchAutoscan();
    ASSERT_TRUE(first.IsRunning());
    EXPECT_FALSE(second.StartAutoscan());
    EXPECT_FALSE(second.IsRunning());
    // The warning names the process that holds the lock, which here is this test's own.
    EXPECT_EQ(w.prompt.Warnings(),
              std::vector<std::string>{"Another autoscan is already running on this data folder (process " +
                                       std::to_string(::getpid()) + "). Try again when it has ended."});
    release = true;
    ASSERT_TRUE(first.WaitForWorker(5000));
    EXPECT_TRUE(second.StartAutoscan()); // the lock went with the first run
    ASSERT_TRUE(second.WaitForWorker(5000));
}

TEST(AutoscanScheduler, TimerIntervalStaysInRangeWhateverTheFileHolds)
{
    CWindowFixture w;
    CAutoscanScheduler scheduler(
        w.context, w.flags, [](const CScanStruct&) { return false; }, w.Source());
    CEditReg reg;
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    // Stored minutes are clamped to 1 through 60: 4294967295 gives 60 minutes, 0 gives 60000 ms,
    // and 36000 gives 3600000 ms.
    for (auto [stored, expected] :
         {std::pair<uint32_t, int>{4294967295u, 60 * 60000}, {0u, 60000}, {36000, 3600000}})
    {
        reg.WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", stored);
        EXPECT_EQ(scheduler.CreateTimer(), expected) << stored;
    }
}
