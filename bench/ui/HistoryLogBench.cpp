// The activity log under a worker that logs 10,000 lines a second: how long the
// window's thread goes without handling its events (its largest gap between
// 1 ms timer ticks), and how long one log call keeps the worker. The same load is
// measured with one queued call per line, the way a plain message post would do.
#include "ui/CHistoryLogView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct CRunFigures
{
    double maxStallMs = 0;
    double maxCallUs = 0;
    double p99CallUs = 0;
    double linesPerSecond = 0;
    int shown = 0;
};

std::string AutoscanLine(int i)
{
    return "Downloaded article " + std::to_string(100000 + i) + "  size: " + std::to_string(20 + i % 80) +
           " KB";
}

// Runs `send` for each of `lines` lines on a worker, paced at `rate` lines a second
// (unpaced when 0), while this thread runs the window's event loop.
template <class Send> CRunFigures RunLoad(CHistoryLogView& view, int lines, int rate, Send send)
{
    // The window's first paint (fonts, style) is not part of the load.
    view.resize(900, 500);
    view.show();
    QElapsedTimer warmUp;
    warmUp.start();
    while (warmUp.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    CRunFigures figures;
    std::atomic<bool> done{false};
    std::vector<long long> callNs(static_cast<size_t>(lines));
    Clock::time_point started = Clock::now();
    Clock::time_point finished;
    std::thread worker(
        [&]
        {
            for (int i = 0; i < lines; ++i)
            {
                if (rate > 0)
                    std::this_thread::sleep_until(started + std::chrono::microseconds(1000000LL * i / rate));
                const Clock::time_point before = Clock::now();
                send(AutoscanLine(i));
                callNs[static_cast<size_t>(i)] =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count();
            }
            finished = Clock::now();
            done.store(true);
        });

    QEventLoop loop;
    QElapsedTimer sinceTick;
    sinceTick.start();
    long long maxGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout,
                     [&]
                     {
                         maxGapNs = std::max(maxGapNs, sinceTick.nsecsElapsed());
                         sinceTick.restart();
                         if (done.load())
                             loop.quit();
                     });
    tick.start();
    loop.exec();
    worker.join();
    // What is still queued reaches the list too.
    QApplication::processEvents();
    view.Drain();

    figures.maxStallMs = maxGapNs / 1e6;
    std::sort(callNs.begin(), callNs.end());
    figures.maxCallUs = callNs.back() / 1e3;
    figures.p99CallUs = callNs[callNs.size() * 99 / 100] / 1e3;
    figures.linesPerSecond = lines / std::chrono::duration<double>(finished - started).count();
    figures.shown = view.History()->LineCount();
    return figures;
}

void Report(benchmark::State& state, const CRunFigures& figures, int lines)
{
    state.counters["max_gui_stall_ms"] = figures.maxStallMs;
    state.counters["max_log_call_us"] = figures.maxCallUs;
    state.counters["p99_log_call_us"] = figures.p99CallUs;
    state.counters["sent_lines_per_s"] = figures.linesPerSecond;
    state.counters["lines_shown"] = figures.shown;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
}

// The view's own path: queue plus one queued drain.
void BM_LogQueued(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int lines = rate > 0 ? rate * 2 : 200000;
    CRunFigures figures;
    for (auto _ : state)
    {
        CHistoryLogView view;
        figures = RunLoad(view, lines, rate, [&view](std::string line) { view.AppendText(line); });
    }
    Report(state, figures, lines);
}

// For comparison: every line its own queued call that adds it to the list.
void BM_LogOneCallPerLine(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int lines = rate > 0 ? rate * 2 : 200000;
    CRunFigures figures;
    for (auto _ : state)
    {
        CHistoryLogView view;
        CHistoryCtrl* history = view.History();
        figures = RunLoad(view, lines, rate,
                          [history](std::string line)
                          {
                              QMetaObject::invokeMethod(
                                  history,
                                  [history, line = std::move(line)] {
                                      history->AddLines({{std::time(nullptr), line}});
                                  },
                                  Qt::QueuedConnection);
                          });
    }
    Report(state, figures, lines);
}

// 10,000 lines a second for two seconds; 0 = as fast as the worker can send.
BENCHMARK(BM_LogQueued)->Arg(10000)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogOneCallPerLine)
    ->Arg(10000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
