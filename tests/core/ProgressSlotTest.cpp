/*
 * Tests of the slot that gathers window messages from worker threads. Publishing asks for a wake
 * only when none is waiting to be drained. Take returns the latest message of each kind in the
 * order the kinds first arrived. Wakes after a drain are spaced in time.
 */
#include "core/CProgressSlot.h"
#include "core/Messages.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

CWindowMessage Progress(float percent)
{
    // The percent rides on an update-screen message with empty text.
    CWindowMessage message = CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_UPDATE_SCREEN, "");
    message.percent = std::make_unique<float>(percent);
    return message;
}

// A window that records its wake calls and a clock it moves by hand.
struct CWindowSide
{
    // The clock starts an hour past zero, so the first report lies long after any earlier drain
    // and wakes at once.
    Clock::time_point now = Clock::time_point{} + 1h;
    std::vector<std::chrono::milliseconds> wakes;
    // The slot asks for a wake with a delay and reads the time through these two callbacks, so the
    // test controls both.
    CProgressSlot slot{[this](std::chrono::milliseconds delay) { wakes.push_back(delay); },
                       [this] { return now; }};
};
} // namespace

TEST(ProgressSlot, AFloodOfReportsWakesTheWindowOnceWithTheLatest)
{
    std::atomic<int> wakes{0};
    CProgressSlot slot([&](std::chrono::milliseconds) { ++wakes; });
    std::thread worker(
        [&]
        {
            for (int i = 0; i <= 10000; ++i)
                slot.Publish(Progress(static_cast<float>(i) / 100.0f));
        });
    worker.join();
    // Every report after the first finds a wake already asked for and not yet drained, so only one
    // wake happens.
    EXPECT_EQ(wakes.load(), 1);
    std::vector<CWindowMessage> drained = slot.Take();
    ASSERT_EQ(drained.size(), 1u);
    // Only the latest report survives: 10000 / 100 = 100 percent.
    EXPECT_FLOAT_EQ(*drained[0].percent, 100.0f);
    EXPECT_TRUE(slot.Take().empty());
}

TEST(ProgressSlot, DrainsAreSpacedAndKindsKeepTheirOrder)
{
    CWindowSide window;
    window.slot.Publish(CWindowMessage::WithText(EWindow::AbortDialog, Msg::UWM_ABORT_STATUS, "100 headers"));
    window.slot.Publish(Progress(10));
    window.slot.Publish(CWindowMessage::WithText(EWindow::AbortDialog, Msg::UWM_ABORT_STATUS, "200 headers"));
    // Only the first of three reports asked for a wake; the two status texts share one kind.
    ASSERT_EQ(window.wakes, std::vector<std::chrono::milliseconds>{0ms});
    std::vector<CWindowMessage> drained = window.slot.Take();
    ASSERT_EQ(drained.size(), 2u);
    // The second status text replaced the first but keeps the status kind's first place, ahead of
    // the progress report.
    EXPECT_EQ(*drained[0].text, "200 headers");
    EXPECT_EQ(drained[1].id, Msg::UWM_UPDATE_SCREEN);

    // A report 10 ms after a drain asks for the next one 23 ms later; one 50 ms
    // after it at once.
    window.now += 10ms;
    window.slot.Publish(Progress(20));
    window.slot.Take();
    window.now += 50ms;
    window.slot.Publish(Progress(30));
    // 10 ms + 23 ms keeps drains at least 33 ms apart; a report 50 ms after the last drain is past
    // that and wakes with no delay.
    EXPECT_EQ(window.wakes, (std::vector<std::chrono::milliseconds>{0ms, 23ms, 0ms}));
}
