// Refreshing a 7-day week view after a loader job, on the busiest week of the
// generated 10k and 50k sample stores: every column re-sorts its day and has
// its drawing redone. One refresh should fit in a frame (16 ms). And the same
// week painted again with nothing changed, with its slowest column, and an
// event of it selected and the selection cleared.
#include "BenchMain.h"
#include "SampleStore.h"

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearViewModel.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kYear = 2024;

// The year area as the week view asks it: the cells of one loaded page.
class PageArea final : public kit::View {
    Q_OBJECT

public:
    explicit PageArea(std::shared_ptr<YearViewModel> page) : page_(std::move(page)) {}
    Q_INVOKABLE YearViewCellPtr cellForDate(const MyDatePtr& date) const {
        if (!date || date->yearNum() != kYear) return nullptr;
        return page_->cellForDayAndMonth(date->dayNum(), date->monthNum());
    }

private:
    std::shared_ptr<YearViewModel> page_;
};

struct Loaded {
    std::shared_ptr<CalendarSources> sources;
    std::shared_ptr<YearViewModel> page;
    MyDatePtr busiestMonday;
};

Loaded load(int events) {
    calstore::Store::setDefaultStore(
        calstore::Store::openAt(bench::SampleStore::cachedRoot(events)));
    Loaded l;
    l.sources = std::make_shared<CalendarSources>();
    l.sources->loadCalendarsFromICal();
    YearViewEventLoader::setCalendarSources(l.sources);
    l.page = std::make_shared<YearViewModel>(MyDate::dateWithDayMonthYear(1, 1, kYear));
    YearViewEventLoader::newEventLoaderForYear(kYear)->populateView(l.page);
    // The Monday whose week holds the most entries.
    size_t most = 0;
    for (MyDatePtr monday = MyDate::dateWithDayMonthYear(1, 1, kYear)->prevMonday();
         monday->yearNum() <= kYear; monday = monday->dateByAddingYearsMonthsDays(0, 0, 7)) {
        size_t count = 0;
        MyDatePtr d = monday;
        for (int i = 0; i < 7; ++i, d = d->nextDay())
            if (d->yearNum() == kYear)
                count += l.page->eventsForDayAndMonth(d->dayNum(), d->monthNum())->size();
        if (count > most) {
            most = count;
            l.busiestMonday = monday;
        }
    }
    return l;
}

// A 7-day week view on the busiest week of a loaded store, as the program
// shows it; the store and the model let go with it.
struct ShownWeek {
    explicit ShownWeek(Loaded l) : loaded(std::move(l)), area(loaded.page) {
        delegate.today = loaded.busiestMonday;
        delegate.calendarSources = loaded.sources;
        view = std::make_unique<WeekView>(QRectF(0, 0, 1200, 700));
        view->awakeFromNib();
        view->setYearViewScroller(&area);
        view->loadPreferences();
        view->setDisplayMode(WeekView::kWeek7Day);
        view->applicationFinishedLaunching();
    }
    ~ShownWeek() {
        view.reset();
        foundation::NotificationCenter::defaultCenter().removeObserver(loaded.sources.get());
        YearViewEventLoader::setCalendarSources(nullptr);
        calstore::Store::setDefaultStore(nullptr);
    }
    Loaded loaded;
    AppDelegate delegate;
    PageArea area;
    std::unique_ptr<WeekView> view;
};

// Announces a change of the days, as a finished loader job does, and runs the
// event loop until the refresh it gives is done (a full week is laid out on a
// thread of its own).
void refreshAndWait(WeekView* view) {
    const int before = view->refreshesRun();
    view->threadedUpdateView();
    do {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } while (view->refreshesRun() == before || view->layingOutDays());
}

void BM_RefreshBusiestWeek(benchmark::State& state) {
    const ShownWeek shown(load(int(state.range(0))));
    WeekView* view = shown.view.get();
    size_t entries = 0;
    for (auto _ : state) {
        // What a finished loader job asks for, and the drawing it leads to.
        refreshAndWait(view);
        for (WeekdayView* column : view->viewSet()) column->renderToImage();
        entries = 0;
        for (WeekdayView* column : view->viewSet())
            entries += column->events().size() + column->fdevents().size();
    }
    state.counters["entries"] = double(entries);
}

// Painting the busiest week again, as an expose or a slide frame does: the
// columns' drawings redone with nothing changed (the boxes' shadows are kept).
void BM_PaintBusiestWeek(benchmark::State& state) {
    const ShownWeek shown(load(int(state.range(0))));
    WeekView* view = shown.view.get();
    refreshAndWait(view);
    double slowest = 0;
    for (auto _ : state) {
        for (WeekdayView* column : view->viewSet()) {
            const auto start = std::chrono::steady_clock::now();
            column->renderToImage();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        }
    }
    state.counters["slowest_column_ms"] = slowest;
}

// Selecting an event of the busiest week and clearing the selection again, as
// the press on an event and the release of its drag do: the other events step
// back and forth, so every column's hours are drawn anew each time. Also the
// longest of the two.
void BM_SelectInBusiestWeek(benchmark::State& state) {
    const ShownWeek shown(load(int(state.range(0))));
    WeekView* view = shown.view.get();
    refreshAndWait(view);
    // The columns are drawn one per turn of the event loop.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EventDayPtr record;
    for (WeekdayView* column : view->viewSet())
        for (const EventDayPtr& e : column->events())
            if (!record && e && !e->fulldayEvent()) record = e;
    if (!record) {
        state.SkipWithError("no timed event in the week");
        return;
    }
    double slowest = 0;
    const auto timed = [&](const EventDayPtr& selection) {
        const auto start = std::chrono::steady_clock::now();
        view->selectEvent(selection);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    };
    for (auto _ : state) {
        timed(record);
        timed(nullptr);
    }
    state.counters["slowest_ms"] = slowest;
}

}  // namespace

BENCHMARK(BM_RefreshBusiestWeek)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBusiestWeek)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectInBusiestWeek)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runWithApplication(argc, argv, [] {
        foundation::Defaults::standard().registerDefaults(
            foundation::PropertyList::fromData(
                foundation::Bundle::resourceData(QStringLiteral("UserDefaults"),
                                                 QStringLiteral("plist")))
                .toMap());
    });
}

#include "WeekViewBenchmark.moc"
