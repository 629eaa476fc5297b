// The real program started offscreen on the generated sample stores. Each
// measurement runs the program's own main in a fresh process of this benchmark
// (the application object, the window and the store exist once per process),
// which reports:
//  - window_s: from the process start to the window shown (its event loop runs);
//  - page_s: to the shown year page complete (every calendar's events in);
//  - checked_s: to the store loaded (its files read, or checked against the
//    index of the start before);
//  - stall_*_ms: the longest the main thread left a question unanswered during
//    start-up, a Reload Year and a move to the next year (the page redrawn and
//    its two neighbours loaded each time);
//  - rss_mib: resident memory with the three year pages loaded, and
//    reload_growth_mib what nine further reloads added to it after the first
//    (ten Reload Year in all, the loaders idle after each).
#include "MainThreadWatch.h"
#include "ProgramBenchmark.h"
#include "SampleStore.h"

#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "yearview/YearView.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using bench::Clock;
using bench::Figures;
using bench::msSince;
using bench::pagesLoaded;
using bench::runUntil;
using bench::StallWatch;

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

Clock::time_point processStart;

// Drives the program once its event loop runs (the window is shown by then)
// and prints the figures as "key=value" lines.
void measureRunningProgram() {
    const double windowMs = msSince(processStart);
    StallWatch watch;
    MainWindowCtrl* window = MainWindowCtrl::sharedWinController();
    // The window shows while the store reads its files; the pages come after.
    if (!runUntil([] { return AppDelegate::obj() && AppDelegate::obj()->launchFinished(); }, 0))
        std::_Exit(1);
    auto* page = qobject_cast<YearView*>(window->currentYearView());
    if (!page) std::_Exit(1);
    const int year = page->year();
    if (!runUntil([page] { return page->eventsLoaded(); }, 0)) std::_Exit(1);
    const double pageMs = msSince(processStart);
    const calstore::StorePtr store = calstore::Store::defaultStore();
    if (!runUntil([&store] { return store->isLoaded(); }, 0)) std::_Exit(1);
    const double checkedMs = msSince(processStart);
    if (!runUntil([year] { return pagesLoaded(year); })) std::_Exit(1);
    const double startStall = watch.takeLongest();
    const double rss = residentMiB();

    auto reload = [&] {
        window->menuCommandReloadData(nullptr);
        return runUntil([&] { return window->currentYearView() && pagesLoaded(year); });
    };
    if (!reload()) std::_Exit(1);
    const double reloadStall = watch.takeLongest();
    const double afterFirstReload = residentMiB();
    for (int i = 0; i < 9; ++i)
        if (!reload()) std::_Exit(1);
    const double growth = residentMiB() - afterFirstReload;

    watch.takeLongest();
    window->menuCommandNextYear(nullptr);
    if (!runUntil([year] { return pagesLoaded(year + 1); })) std::_Exit(1);
    const double yearStall = watch.takeLongest();

    bench::finishMeasuring({{"window_s", windowMs / 1000},
                            {"page_s", pageMs / 1000},
                            {"checked_s", checkedMs / 1000},
                            {"stall_start_ms", startStall},
                            {"stall_reload_ms", reloadStall},
                            {"stall_year_ms", yearStall},
                            {"rss_mib", rss},
                            {"reload_growth_mib", growth}});
}

// One fresh measuring process on the sample store of `events`, with the
// store's index in `cache` (an empty folder: the first start on the store).
Figures measure(int events, const QString& cache) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return bench::measureInProcess(bench::SampleStore::cachedRoot(events), env);
}

// Time to the window and the page, and the longest main-thread stalls, at the
// first start on the store (no index).
void BM_StartUpAndRedraws(benchmark::State& state) {
    Figures figures;
    for (auto _ : state) {
        QTemporaryDir cache;
        figures = measure(int(state.range(0)), cache.path());
        state.SetIterationTime(figures.empty() ? 0 : figures.at(QStringLiteral("page_s")));
    }
    bench::reportFigures(
        state, figures,
        {"window_s", "page_s", "checked_s", "stall_start_ms", "stall_reload_ms", "stall_year_ms"});
}

// The same with the index that a start before wrote: the page is drawn from
// it while the store checks its files.
void BM_StartUpFromIndex(benchmark::State& state) {
    QTemporaryDir cache;
    const int events = int(state.range(0));
    // The start before writes the index before its process ends.
    if (measure(events, cache.path()).empty()) {
        state.SkipWithError("the start before failed");
        return;
    }
    Figures figures;
    for (auto _ : state) {
        figures = measure(events, cache.path());
        state.SetIterationTime(figures.empty() ? 0 : figures.at(QStringLiteral("page_s")));
    }
    bench::reportFigures(state, figures,
                         {"window_s", "page_s", "checked_s", "stall_start_ms", "rss_mib"});
}

// Resident memory with three years loaded, and what repeated reloads add.
void BM_ResidentMemory(benchmark::State& state) {
    Figures figures;
    for (auto _ : state) {
        QTemporaryDir cache;
        figures = measure(int(state.range(0)), cache.path());
    }
    bench::reportFigures(state, figures, {"rss_mib", "reload_growth_mib"});
}

}  // namespace

BENCHMARK(BM_StartUpAndRedraws)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpFromIndex)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    processStart = Clock::now();
    return bench::programBenchmarkMain(argc, argv, &measureRunningProgram);
}
