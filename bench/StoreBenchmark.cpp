// Opening the calendar store and querying one and three years of all its
// calendars, on generated stores of 1k, 10k and 50k event series; rescanning
// an unchanged store (what the store does now and then to find changes by
// other programs), and saving events into a copy of a sample store.
#include "SampleStore.h"

#include "platform/store/Store.h"
#include "platform/store/StoreHooks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <map>

namespace {

QString sampleRoot(int events) {
    return bench::SampleStore::cachedRoot(events);
}

QDateTime localMidnight(int year) {
    return QDateTime(QDate(year, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
}

qsizetype queryYears(const calstore::Store& store, int firstYear, int years) {
    const auto predicate = calstore::Store::eventPredicateWithStartDateEndDateCalendars(
        localMidnight(firstYear), localMidnight(firstYear + years), store.calendars());
    return store.eventsWithPredicate(predicate).size();
}

void BM_OpenStore(benchmark::State& state) {
    const QString root = sampleRoot(int(state.range(0)));
    for (auto _ : state) {
        auto store = calstore::Store::openAt(root);
        benchmark::DoNotOptimize(store);
    }
}

// Opening a store as the program does (on a thread of its own) until all its
// events are in: with the index of the last start (range 1) and without one,
// as at the first start on a store (range 0). The index lies in a cache folder
// of the run's own.
void BM_OpenInBackground(benchmark::State& state) {
    const QString root = sampleRoot(int(state.range(0)));
    const bool warm = state.range(1) != 0;
    static QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // The sample may have been written a moment ago: its files count as settled.
    calstore::hooks::StoreIndex::setSettledNsecsForTesting(0);
    const QString index = calstore::hooks::StoreIndex::pathFor(root);
    QFile::remove(index);
    if (warm) {
        calstore::Store::openInBackground(root)->waitUntilLoaded();
        while (!QFileInfo::exists(index)) QThread::msleep(10);
        calstore::Store::stopJobs();
    }
    for (auto _ : state) {
        auto store = calstore::Store::openInBackground(root);
        store->waitUntilLoaded();
        state.PauseTiming();
        // The index written after a reading without one is not part of the figure.
        calstore::Store::stopJobs();
        if (!warm) QFile::remove(index);
        store.reset();
        state.ResumeTiming();
    }
    if (warm) state.counters["index_mib"] = double(QFileInfo(index).size()) / (1024.0 * 1024.0);
}

void BM_QueryOneYear(benchmark::State& state) {
    const auto store = calstore::Store::openAt(sampleRoot(int(state.range(0))));
    qsizetype found = 0;
    for (auto _ : state) found = queryYears(*store, 2024, 1);
    state.counters["occurrences"] = double(found);
}

void BM_QueryThreeYears(benchmark::State& state) {
    const auto store = calstore::Store::openAt(sampleRoot(int(state.range(0))));
    qsizetype found = 0;
    for (auto _ : state) found = queryYears(*store, 2023, 3);
    state.counters["occurrences"] = double(found);
}

// Years of every calendar in one pass on four threads, as a year page's
// loader asks for one, in the CPU time of the whole process (every
// thread's). Three years in one pass against three passes of one year tell
// what the three pages of the year area would gain from sharing one query.
void queryEachCalendarCpu(benchmark::State& state, int years) {
    const auto store = calstore::Store::openAt(sampleRoot(int(state.range(0))));
    const auto predicate = calstore::Store::eventPredicateWithStartDateEndDateCalendars(
        localMidnight(2024), localMidnight(2024 + years), store->calendars());
    size_t found = 0;
    for (auto _ : state) {
        const auto answers = store->eventsOfEachCalendarWithPredicate(predicate, 4);
        found = 0;
        for (const auto& answer : answers) found += size_t(answer.size());
    }
    state.counters["occurrences"] = double(found);
}

void BM_QueryEachCalendarOneYearCpu(benchmark::State& state) {
    queryEachCalendarCpu(state, 1);
}

void BM_QueryEachCalendarThreeYearsCpu(benchmark::State& state) {
    queryEachCalendarCpu(state, 3);
}

void BM_OpenAndQueryOneYear(benchmark::State& state) {
    const QString root = sampleRoot(int(state.range(0)));
    for (auto _ : state) {
        auto store = calstore::Store::openAt(root);
        benchmark::DoNotOptimize(queryYears(*store, 2024, 1));
    }
}

void BM_RescanUnchanged(benchmark::State& state) {
    const auto store = calstore::Store::openAt(sampleRoot(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(store->rescan());
}

// A copy of a sample store to write into, so that the shared samples stay as made.
bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(path, target)) return false;
    }
    return true;
}

void BM_SaveEvent(benchmark::State& state) {
    QTemporaryDir copy;
    if (!copyTree(sampleRoot(int(state.range(0))), copy.path())) {
        state.SkipWithError("cannot copy the sample store");
        return;
    }
    const auto store = calstore::Store::openAt(copy.path());
    const auto predicate = calstore::Store::eventPredicateWithStartDateEndDateCalendars(
        localMidnight(2024), localMidnight(2024).addDays(14), store->calendars());
    // One occurrence per series: once one occurrence is saved, the others read
    // with it are stale copies the store rightly refuses to write over.
    QList<calstore::EventPtr> events;
    QSet<QString> seen;
    for (const auto& event : store->eventsWithPredicate(predicate))
        if (!seen.contains(event->uid())) {
            seen.insert(event->uid());
            events.append(event);
        }
    if (events.isEmpty()) {
        state.SkipWithError("no events to save");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state) {
        const auto& event = events[i++ % events.size()];
        event->setTitle(QStringLiteral("Saved %1").arg(i));
        if (!store->saveEvent(event, calstore::Span::AllEvents))
            state.SkipWithError("a save failed");
    }
}

}  // namespace

// One series of a minutely rule whose occurrences were each moved by a minute:
// a file of that many RECURRENCE-ID changes (66,000 make about 6 MB), read at
// every open and every rescan that finds it changed.
void BM_OpenManyMovedOccurrences(benchmark::State& state) {
    const int moved = int(state.range(0));
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("cal")));
    QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zolt//Bench//EN\r\nBEGIN:VEVENT\r\n"
        "UID:moved\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T000000Z\r\n"
        "DURATION:PT30S\r\nRRULE:FREQ=MINUTELY;COUNT=" +
        QByteArray::number(moved) + "\r\nSUMMARY:Series\r\nEND:VEVENT\r\n";
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < moved; ++i) {
        const QDateTime at = first.addSecs(60 * qint64(i));
        const QByteArray id = at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
        const QByteArray start =
            at.addSecs(30).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
        text += "BEGIN:VEVENT\r\nUID:moved\r\nRECURRENCE-ID:" + id + "\r\nDTSTART:" + start +
                "\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    QFile file(root.filePath(QStringLiteral("cal/moved.ics")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("the sample file could not be written");
        return;
    }
    file.close();
    for (auto _ : state) {
        auto store = calstore::Store::openAt(root.path());
        benchmark::DoNotOptimize(store);
    }
    state.counters["bytes"] = double(text.size());
}

BENCHMARK(BM_OpenStore)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInBackground)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);
// The same warm start in the CPU time of all its threads: what a start costs
// a machine whose cores are busy with other work.
BENCHMARK(BM_OpenInBackground)
    ->Name("BM_OpenInBackgroundCpu")
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryOneYear)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryThreeYears)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryEachCalendarOneYearCpu)
    ->Arg(10000)
    ->Arg(50000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryEachCalendarThreeYearsCpu)
    ->Arg(10000)
    ->Arg(50000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndQueryOneYear)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RescanUnchanged)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RescanUnchanged)
    ->Name("BM_RescanUnchangedCpu")
    ->Arg(10000)
    ->Arg(50000)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEvent)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenManyMovedOccurrences)
    ->Arg(6600)
    ->Arg(66000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
