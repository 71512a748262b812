#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/Messages.h"
#include "download/CAutoscanScheduler.h"
#include "download/DownloadControl.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// The main window's pieces for one test: flags, seams, settings and a job log.
struct CWindowFixture
{
    CTempDir dir{CTempDir::OwnSettings};
    CQueueSink sink;
    CRecordingPrompt prompt;
    CScopedSeams seams{&sink, &prompt};
    CControlFlags flags;
    std::mutex lock;
    std::vector<std::string> ran;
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
        return [this] { return catalogue; };
    }
    std::vector<std::string> Lines(uint32_t id) { return sink.Texts(id); }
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
        w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Ran(),
              (std::vector<std::string>{"a.example/alt.one", "b.example/alt.two", "b.example/alt.three"}));
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());
    std::vector<CWindowMessage> messages = w.sink.Take();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front().id, Msg::UWM_INDICATOR_BUSY);
    EXPECT_EQ(messages.back().id, Msg::UWM_INDICATOR_IDLE);
}

TEST(AutoscanScheduler, FailedConnectionEndsTheRunAndAnEmptyListIsLogged)
{
    CWindowFixture w;
    CAutoscanScheduler scheduler(
        w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            return true;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(w.Ran().size(), 1u);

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
        w.flags,
        [&](const CScanStruct& job)
        {
            w.Record(job);
            inside = true;
            while (!IsAborted())
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(scheduler.CanStop());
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
        w.flags,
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
    scheduler.SetStopWait(50);
    scheduler.LaunchAutoscan();
    while (!inside)
        std::this_thread::sleep_for(1ms);
    scheduler.StopAutoscan(); // gives up after 50 ms
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_TRUE(scheduler.Jobs().empty());

    release = true;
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
        w.flags,
        [&](const CScanStruct&)
        {
            while (!release)
                std::this_thread::sleep_for(1ms);
            return false;
        },
        w.Source());
    scheduler.LaunchAutoscan();
    EXPECT_FALSE(scheduler.CanLaunch());
    scheduler.StartAutoscan();
    EXPECT_EQ(w.prompt.Questions(),
              (std::vector<std::string>{"Tarnwick: Another operation is already in progress..."}));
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
        w.flags,
        [&](const CScanStruct&)
        {
            ++runs;
            return false;
        },
        w.Source());
    EXPECT_FALSE(scheduler.CreateTimer().has_value());
    CEditReg reg;
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    reg.WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", 15);
    EXPECT_EQ(scheduler.CreateTimer(), 15 * 60000);
    EXPECT_TRUE(scheduler.IsTimerRunning());

    ASSERT_TRUE(scheduler.SwitchMode()); // to synchronization mode: ticks do nothing
    EXPECT_STREQ(scheduler.ModeButtonCaption(), "Batch");
    scheduler.OnTimerTick();
    EXPECT_FALSE(scheduler.IsRunning());
    EXPECT_EQ(runs.load(), 0);

    ASSERT_TRUE(scheduler.SwitchMode());
    EXPECT_STREQ(scheduler.ModeButtonTooltip(), "Switch to synchronization mode. Currently in batch mode.");
    scheduler.OnTimerTick();
    ASSERT_TRUE(scheduler.WaitForWorker(5000));
    EXPECT_EQ(runs.load(), 3);

    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 0);
    scheduler.OnTimerTick();
    EXPECT_FALSE(scheduler.IsRunning());
}

TEST(AutoscanScheduler, DownloadModeMemoryAndStartupOffer)
{
    CWindowFixture w;
    std::atomic<int> runs{0};
    CAutoscanScheduler scheduler(
        w.flags,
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
    scheduler.SwitchMode();
    scheduler.SaveDownloadMode();
    EXPECT_EQ(reg.ReadText(CEditReg::WorkSpaceKey(), "DownloadMode"), "S");

    scheduler.StartupOffer(); // schedule off: no question
    EXPECT_TRUE(w.prompt.Questions().empty());
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    w.prompt.QueueAnswer(EAnswer::No);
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
        w.flags, [](const CScanStruct&) { return false; },
        []() -> std::vector<CScanStruct> { throw CCustomException("database is locked"); });
    scheduler.CreateScanStruct();
    EXPECT_TRUE(scheduler.Jobs().empty());
    EXPECT_EQ(w.prompt.Warnings(),
              (std::vector<std::string>{"CMainFrame::CreateScanStruct\ndatabase is locked"}));
}
