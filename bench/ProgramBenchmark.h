#pragma once

// Benchmarks of the real program, started offscreen over a sample store. Each
// measurement runs in a fresh process of the benchmark program itself (the
// application object, the window and the store exist once per process): there
// the program's own main runs unchanged, and the benchmark's measuring starts
// once its event loop runs, drives the window and prints its figures as
// "key=value" lines, which the benchmark reads back.
//
// The benchmark program is built with Code/app/main.cpp, whose main is renamed
// zoltMain.

#include "data/YearViewEventLoader.h"
#include "platform/foundation/Threads.h"
#include "shell/MainWindowCtrl.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>

// The program's own main, run as it is in each measuring process.
int zoltMain(int argc, char** argv);

namespace bench {

using Figures = std::map<QString, double>;

inline bool isMeasuringProcess() {
    return qEnvironmentVariableIsSet("ZOLT_BENCH_CHILD");
}

// One fresh measuring process over the store at `storeRoot`, with settings of
// its own and the variables of `extra`; its figures, none when it failed.
inline Figures measureInProcess(const QString& storeRoot,
                                const QProcessEnvironment& extra = QProcessEnvironment()) {
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(QStringLiteral("ZOLT_BENCH_CHILD"), QStringLiteral("1"));
    // Offscreen unless BENCH_QPA names another platform (xcb: the display of
    // DISPLAY, as the program runs on a desktop).
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               qEnvironmentVariable("BENCH_QPA", QStringLiteral("offscreen")));
    env.insert(QStringLiteral("ZOLT_STORE_DIR"), storeRoot);
    env.insert(QStringLiteral("ZOLT_DEFAULTS"), scratch.filePath(QStringLiteral("Defaults.plist")));
    env.insert(QStringLiteral("ZOLT_CLOUD_DIR"), scratch.filePath(QStringLiteral("cloud")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    Figures figures;
    if (!child.waitForFinished(300000) || child.exitCode() != 0) return figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) figures[QString::fromLatin1(line.left(eq))] = line.mid(eq + 1).toDouble();
    }
    return figures;
}

// The figures of `keys` as the benchmark's counters; an error when the
// process gave none.
inline void reportFigures(benchmark::State& state, const Figures& figures,
                          std::initializer_list<const char*> keys) {
    if (figures.empty()) {
        state.SkipWithError("the measuring process failed");
        return;
    }
    for (const char* key : keys) state.counters[key] = figures.at(QString::fromLatin1(key));
}

// -- In a measuring process

inline YearViewScroller* yearArea() {
    MainWindowCtrl* window = MainWindowCtrl::existingWinController();
    kit::View* page = window ? window->currentYearView() : nullptr;
    return page ? qobject_cast<YearViewScroller*>(page->superview()) : nullptr;
}

// Whether the three year pages around `centreYear` show their years with
// every calendar's events in, and no loader works on them any more.
inline bool pagesLoaded(int centreYear) {
    YearViewScroller* area = yearArea();
    for (int slot = 0; slot < 3; ++slot) {
        YearView* page = area ? area->yearView(slot) : nullptr;
        if (!page || page->year() != centreYear - 1 + slot || !page->eventsLoaded()) return false;
        if (YearViewEventLoader::eventLoaderForYear(page->year())->isRunning()) return false;
    }
    return true;
}

// Prints the figures and ends the measuring process: tearing the window down
// is not measured.
[[noreturn]] inline void finishMeasuring(
    std::initializer_list<std::pair<const char*, double>> figures) {
    for (const auto& [key, value] : figures) std::printf("%s=%f\n", key, value);
    std::fflush(stdout);
    foundation::waitForThreads(10.0);
    std::_Exit(0);
}

// Ends the measuring process without figures, saying why.
[[noreturn]] inline void failMeasuring(const char* why) {
    std::fprintf(stderr, "measuring failed: %s\n", why);
    std::fflush(stderr);
    std::_Exit(1);
}

// The main of a benchmark of the real program: in a measuring process the
// program's own main, with `measure` called once its event loop runs;
// otherwise the benchmarks.
inline int programBenchmarkMain(int argc, char** argv, void (*measure)()) {
    if (isMeasuringProcess()) {
        static void (*measuring)() = measure;
        // Called as the program makes its application object.
        qAddPreRoutine([] { QTimer::singleShot(0, qApp, measuring); });
        return zoltMain(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
