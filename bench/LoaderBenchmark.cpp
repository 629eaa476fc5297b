// Loading a year of the generated 10k and 50k sample stores into a year page
// through the year event loader: every calendar of the model, each event on the
// days it covers, until the page counts as loaded. Also what a population
// start costs the thread that asks for it while another population runs, and
// the picture of a filled page as a job thread draws it.
#include "BenchMain.h"
#include "SampleStore.h"

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "data/YearViewTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/store/Store.h"
#include "yearview/YearViewCell.h"
#include "yearview/YearViewModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <thread>

namespace {

constexpr int kYear = 2024;

QString sampleRoot(int events) {
    return bench::SampleStore::cachedRoot(events);
}

// A year page's data as the loader sees it: the page model itself.
std::shared_ptr<YearViewModel> newPage(int year) {
    return std::make_shared<YearViewModel>(MyDate::dateWithDayMonthYear(1, 1, year));
}

int entries(const YearViewModel& page) {
    int count = 0;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            count += int(page.eventsForDayAndMonth(day, month)->size());
    return count;
}

// A page that only counts what it is given: the loader's own share of a population.
class CountingPage final : public YearViewTarget {
public:
    int year() const override { return kYear; }
    void threadedAddEventFromCalendarForDayInMonthInFullLoading(const calstore::EventPtr&,
                                                                const CalendarPtr&, int, int,
                                                                bool) override {
        ++adds;
    }
    void threadedAddDayEntriesInFullLoading(const std::vector<DayEntries>& parts, bool) override {
        for (const DayEntries& part : parts) adds += int(part.size());
    }
    void threadedRemoveCalendarForDayInMonth(const CalendarPtr&, int, int) override {}
    void threadedRemoveEventUIDFromDayInMonth(const QString&, int, int) override {}
    void threadedUpdateView() override {}
    void threadedUpdateViewOffscreen() override {}
    void invalidateEvents() override {}
    EventListPtr eventsForDayAndMonth(int, int) const override {
        return std::make_shared<const EventList>();
    }
    int adds = 0;
};

// The sample store of a size opened as the process's store, with the model read
// from it and handed to the loaders.
void useSampleStore(int events) {
    static int current = 0;
    static std::shared_ptr<CalendarSources> sources;
    if (current == events) return;
    calstore::Store::setDefaultStore(calstore::Store::openAt(sampleRoot(events)));
    if (sources) foundation::NotificationCenter::defaultCenter().removeObserver(sources.get());
    sources = std::make_shared<CalendarSources>();
    sources->loadCalendarsFromICal();
    YearViewEventLoader::setCalendarSources(sources);
    current = events;
}

void waitUntilLoaded(const YearViewModel& page) {
    while (!page.eventsLoaded()) std::this_thread::yield();
}

void runMainThreadWork() {
    QCoreApplication::processEvents();
}

// A population on a job thread (the shown page), until the page counts as loaded.
void BM_PopulateViewOnJobThread(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
    int entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = newPage(kYear);
        state.ResumeTiming();
        loader->startPopulatingView(page);
        waitUntilLoaded(*page);
        state.PauseTiming();
        while (loader->isRunning()) std::this_thread::yield();
        runMainThreadWork();
        entries = ::entries(*page);
        state.ResumeTiming();
    }
    state.counters["entries"] = entries;
}

// The offscreen population of a side page.
void BM_PopulateOffscreen(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
    for (auto _ : state) {
        state.PauseTiming();
        auto page = newPage(kYear);
        state.ResumeTiming();
        loader->startPopulatingOffscreen(page);
        waitUntilLoaded(*page);
        state.PauseTiming();
        while (loader->isRunning()) std::this_thread::yield();
        runMainThreadWork();
        state.ResumeTiming();
    }
}

// Opening the store, reading the model and filling the page on the calling thread.
void BM_OpenStoreAndPopulate(benchmark::State& state) {
    const QString root = sampleRoot(int(state.range(0)));
    for (auto _ : state) {
        calstore::Store::setDefaultStore(calstore::Store::openAt(root));
        auto sources = std::make_shared<CalendarSources>();
        sources->loadCalendarsFromICal();
        YearViewEventLoader::setCalendarSources(sources);
        auto page = newPage(kYear);
        YearViewEventLoader::newEventLoaderForYear(kYear)->populateView(page);
        state.PauseTiming();
        foundation::NotificationCenter::defaultCenter().removeObserver(sources.get());
        runMainThreadWork();
        state.ResumeTiming();
    }
    YearViewEventLoader::setCalendarSources(nullptr);
    calstore::Store::setDefaultStore(nullptr);
}

// The loader's own share: the store's answers, the day walk and the day entries
// made, into a page that only counts them.
void BM_PopulateIntoCountingPage(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
    int adds = 0;
    for (auto _ : state) {
        auto page = std::make_shared<CountingPage>();
        loader->populateView(page);
        adds = page->adds;
    }
    state.counters["adds"] = adds;
}

// The store's share: a year of every calendar's events, asked calendar by
// calendar (as the population asked before) and in one pass on 1 to 4 threads.
QList<calstore::CalendarPtr> storeCalendars() {
    return calstore::Store::defaultStore()->calendars();
}

calstore::EventPredicate yearOf(const QList<calstore::CalendarPtr>& calendars) {
    return calstore::Store::eventPredicateWithStartDateEndDateCalendars(
        MyDate::dateWithDayMonthYear(1, 1, kYear)->nsDate(),
        MyDate::dateWithDayMonthYear(1, 1, kYear + 1)->nsDate(), calendars);
}

void BM_QueryYearCalendarByCalendar(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto store = calstore::Store::defaultStore();
    qsizetype events = 0;
    for (auto _ : state) {
        events = 0;
        for (const calstore::CalendarPtr& calendar : storeCalendars())
            events += store->eventsWithPredicate(yearOf({calendar})).size();
    }
    state.counters["events"] = double(events);
}

void BM_QueryYearInOnePass(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto store = calstore::Store::defaultStore();
    qsizetype events = 0;
    for (auto _ : state) {
        events = 0;
        for (const auto& answer : store->eventsOfEachCalendarWithPredicate(yearOf(storeCalendars()),
                                                                           size_t(state.range(1))))
            events += answer.size();
    }
    state.counters["events"] = double(events);
}

// What a population start costs the asking thread while a population of the
// same loader runs: the new one takes over on its own thread.
void BM_RestartPopulationStarterCost(benchmark::State& state) {
    useSampleStore(int(state.range(0)));
    const auto loader = YearViewEventLoader::newEventLoaderForYear(kYear);
    auto page = newPage(kYear);
    loader->startPopulatingView(page);
    for (auto _ : state) loader->startPopulatingView(page);
    while (loader->isRunning()) std::this_thread::yield();
    runMainThreadWork();
}

// The picture of a page filled with a year of the sample store (0: an empty
// page, its grid and texts alone), the size of the page in a 1440 x 900
// window, drawn as the pages' pictures are: off the main thread's widgets,
// with the factory settings.
void BM_DrawFilledPage(benchmark::State& state) {
    static const bool factorySettings = [] {
        // The cells draw with the factory settings (the calendars' bars shown);
        // set here, so that the loading benchmarks run as they always did.
        foundation::Defaults::standard().registerDefaults(
            foundation::PropertyList::fromData(
                foundation::Bundle::resourceData(QStringLiteral("UserDefaults"),
                                                 QStringLiteral("plist")))
                .toMap());
        YearViewCell::loadPreferences();
        return true;
    }();
    benchmark::DoNotOptimize(factorySettings);
    const int events = int(state.range(0));
    auto page = newPage(kYear);
    if (events > 0) {
        useSampleStore(events);
        YearViewEventLoader::newEventLoaderForYear(kYear)->populateView(page);
    }
    page->setBoundsSize(QSizeF(1150, 560));
    for (auto _ : state) page->drawOffscreen();
    state.counters["entries"] = entries(*page);
}

}  // namespace

BENCHMARK(BM_PopulateViewOnJobThread)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateOffscreen)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateIntoCountingPage)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryYearCalendarByCalendar)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryYearInOnePass)
    ->ArgsProduct({{10000, 50000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenStoreAndPopulate)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestartPopulationStarterCost)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFilledPage)->Arg(0)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runWithApplication(argc, argv);
}
