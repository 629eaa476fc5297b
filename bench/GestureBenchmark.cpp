// Gestures in the real main window, started offscreen on the generated 10k and
// 50k sample stores, one fresh process per figure (see ProgramBenchmark.h).
// Each gesture waits for the store's three year pages and the week's days to
// be loaded, and reports:
//  - stall_ms: the longest the main thread left a question unanswered from
//    the start of the gesture until its pages and days are loaded again;
//  - duration_ms: the gesture itself (the benchmark's time).
//
// The gestures, through the window's input as the pointer delivers it (the
// press's modal loop takes the moves as they come):
//  - DragEvent: a single timed event of the shown week pressed in its middle,
//    moved three days on (or back) and two hours in 24 steps over 0.4 s and
//    released there, which writes it (into a copy of the store);
//  - NextWeekCommand: Next Week, until the week has slid;
//  - NextWeekDrag: empty space in a column dragged 0.6 of a column to the left
//    in 12 steps over 0.3 s and released: the row of days slides on a week;
//  - NextYear: Next Year, until the three new pages are loaded;
//  - QuickSearch: the find panel opened through its command, and the quick
//    search for "sample" (every event of the pages) until the panel hears
//    searchComplete; also the number of hits.
#include "MainThreadWatch.h"
#include "ProgramBenchmark.h"
#include "SampleStore.h"

#include "data/YearViewEventLoader.h"
#include "platform/kit/Event.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Event.h"
#include "platform/store/Store.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/FindPanelController.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using bench::Clock;
using bench::Figures;
using bench::msSince;
using bench::pagesLoaded;
using bench::runUntil;

enum class Gesture { DragEvent, NextWeekCommand, NextWeekDrag, NextYear, QuickSearch };

const char* const kGestureVariable = "ZOLT_BENCH_GESTURE";

// -- In the measuring process

MainWindowCtrl* mainWindow() {
    return MainWindowCtrl::existingWinController();
}

WeekView* shownWeek() {
    MainWindowCtrl* main = mainWindow();
    return main ? qobject_cast<WeekView*>(main->currentWeekView()) : nullptr;
}

int shownYear() {
    MainWindowCtrl* main = mainWindow();
    auto* page = main ? qobject_cast<YearView*>(main->currentYearView()) : nullptr;
    return page ? page->year() : 0;
}

// Waits until the pages around the shown year and the week's days are loaded,
// then lets the drawing they lead to run.
bool waitForPages() {
    return runUntil(
        [] { return pagesLoaded(shownYear()) && YearViewEventLoader::taskCounts().toDo == 0; });
}

kit::Event mouse(kit::EventType type, const QPointF& at) {
    return kit::Event::mouseEvent(type, at, 0, 1, mainWindow()->window());
}

// Presses at `from`, moves the pointer to `to` in `steps` even steps, one
// every `intervalMs`, and releases there. Answers the time from the press to
// the release handled, or nothing when the press did not hold the moves.
std::optional<double> pressAndDrag(const QPointF& from, const QPointF& to, int steps,
                                   int intervalMs) {
    kit::Window* window = mainWindow()->window();
    int step = 0;
    QTimer pointer;
    pointer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        if (++step <= steps) {
            window->postEvent(
                mouse(kit::EventType::LeftMouseDragged, from + (to - from) * step / steps));
        } else {
            window->postEvent(mouse(kit::EventType::LeftMouseUp, to));
            pointer.stop();
        }
    });
    pointer.start(intervalMs);
    const auto start = Clock::now();
    window->sendEvent(mouse(kit::EventType::LeftMouseDown, from));
    const double ms = msSince(start);
    if (step <= steps) return std::nullopt;
    return ms;
}

// Whether a press at `at` (in the window) reaches the column's hours, not
// its header.
bool reachesHours(WeekdayView* column, const QPointF& at) {
    kit::View* hit = mainWindow()->window()->contentView()->hitTest(at);
    if (!hit || !(hit == column || hit->isDescendantOf(column))) return false;
    WDHeaderView* header = column->headerView();
    return !header || !(hit == header || hit->isDescendantOf(header));
}

double columnWidth(WeekView* week) {
    return week->innerRectForDrawing().width() / std::max(1, week->numberOfDaysInDisplay());
}

struct Grip {
    WeekdayView* column = nullptr;
    EventDayPtr record;
    QPointF at;  // in the window
};

// A single timed event of an hour or more in the week, whose middle a press
// reaches.
std::optional<Grip> eventToDrag(WeekView* week) {
    for (WeekdayView* column : week->viewSet()) {
        if (!column->eventsView()) continue;
        for (const EventDayPtr& record : column->hitRects()) {
            const calstore::EventPtr event = record ? record->event() : nullptr;
            if (!event || event->isRecurring() || event->isDetached() || record->fulldayEvent() ||
                record->hitH() < column->hourHeight())
                continue;
            const QPointF middle(
                record->hitX() + record->hitW() / 2,
                column->eventsView()->frame().y() + record->hitY() + record->hitH() / 2);
            const QPointF at = column->convertPointToView(middle, nullptr);
            if (reachesHours(column, at) && column->eventAtLocation(middle) == record)
                return Grip{column, record, at};
        }
    }
    return std::nullopt;
}

// Empty space in the hours of a column, nearest the middle of the week.
std::optional<QPointF> emptySpot(WeekView* week) {
    const std::vector<WeekdayView*>& columns = week->viewSet();
    const int n = int(columns.size());
    for (int k = 0; k < n; ++k) {
        // The middle column first, then alternately to either side.
        const int index = n / 2 + (k % 2 ? 1 : -1) * ((k + 1) / 2);
        if (index < 0 || index >= n) continue;
        WeekdayView* column = columns[size_t(index)];
        const QRectF b = column->bounds();
        for (double dy = 0; dy < b.height() / 2; dy += 6)
            for (double y : {b.center().y() + dy, b.center().y() - dy}) {
                const QPointF p(b.center().x(), y);
                const QPointF at = column->convertPointToView(p, nullptr);
                if (reachesHours(column, at) && !column->eventAtLocation(p)) return at;
            }
    }
    return std::nullopt;
}

double dragEvent() {
    WeekView* week = shownWeek();
    if (!week) bench::failMeasuring("no week view");
    const std::optional<Grip> grip = eventToDrag(week);
    if (!grip) bench::failMeasuring("no single timed event to drag in the week");
    const calstore::EventPtr event = grip->record->event();
    const QString uid = event->uid();
    const QDateTime before = event->startDate();
    // Three days on (or back, near the end of the week), two hours towards
    // the middle of the column.
    const auto& columns = week->viewSet();
    const auto index = std::find(columns.begin(), columns.end(), grip->column) - columns.begin();
    const double days = index + 3 < std::ptrdiff_t(columns.size()) ? 3 : -3;
    const double middleY =
        grip->column->convertPointToView(grip->column->bounds().center(), nullptr).y();
    const double hours = 2 * grip->column->hourHeight() * (middleY > grip->at.y() ? 1 : -1);
    const QPointF to = grip->at + QPointF(days * columnWidth(week), hours);
    const std::optional<double> ms = pressAndDrag(grip->at, to, 24, 16);
    if (!ms) bench::failMeasuring("the event's press did not take the moves");
    const calstore::EventPtr stored =
        calstore::Store::defaultStore()->eventWithUIDOccurrence(uid, QDateTime());
    if (!stored || stored->startDate() == before) bench::failMeasuring("the event did not move");
    return *ms;
}

// The first shown day: Next Week and the drag each move it on.
MyDatePtr firstShownDay() {
    WeekView* week = shownWeek();
    return week ? week->referenceDate() : nullptr;
}

bool movedOn(const MyDatePtr& before) {
    const MyDatePtr now = firstShownDay();
    return now && before && before->isBefore(now);
}

double nextWeekCommand() {
    const MyDatePtr before = firstShownDay();
    const auto start = Clock::now();
    mainWindow()->menuCommandNextWeek(nullptr);
    if (!runUntil([&] { return movedOn(before) && !shownWeek()->inModalGesture(); }, 0))
        bench::failMeasuring("Next Week did not move the week");
    return msSince(start);
}

double nextWeekDrag() {
    WeekView* week = shownWeek();
    if (!week) bench::failMeasuring("no week view");
    const MyDatePtr before = firstShownDay();
    const std::optional<QPointF> from = emptySpot(week);
    if (!from) bench::failMeasuring("no empty space in the week's columns");
    const std::optional<double> ms =
        pressAndDrag(*from, *from - QPointF(0.6 * columnWidth(week), 0), 12, 25);
    if (!ms) bench::failMeasuring("the press did not take the moves");
    if (!movedOn(before)) bench::failMeasuring("the drag did not move the week");
    return *ms;
}

double nextYear() {
    const int year = shownYear();
    const auto start = Clock::now();
    mainWindow()->menuCommandNextYear(nullptr);
    if (!runUntil([year] { return pagesLoaded(year + 1); }, 0))
        bench::failMeasuring("the next year's pages did not load");
    return msSince(start);
}

double quickSearch(int& hits) {
    mainWindow()->menuCommandFind(nullptr);
    FindPanelController* panel = FindPanelController::existingWinController();
    if (!panel || !panel->windowOpen()) bench::failMeasuring("Find did not open the find panel");
    runUntil([] { return true; }, 50);  // the panel shown
    panel->searchField()->setStringValue(QStringLiteral("sample"));
    const auto start = Clock::now();
    panel->findEnterPressed();
    if (!runUntil([panel] { return !panel->footer()->isHidden(); }, 0))
        bench::failMeasuring("the search did not complete");
    const double ms = msSince(start);
    hits = int(panel->results().size());
    return ms;
}

// Starts the program's window, waits for its pages, runs the gesture asked
// for and prints its figures.
void measureGesture() {
    bench::StallWatch watch;
    if (!runUntil([] { return AppDelegate::obj() && AppDelegate::obj()->launchFinished(); }, 0))
        bench::failMeasuring("the program did not finish launching");
    if (!waitForPages()) bench::failMeasuring("the pages did not load");
    // The setup assistant asks at launch for the marker, holiday and birthday
    // calendars the sample stores lack; its sheet holds the window's input
    // until the user cancels it.
    kit::Window* window = mainWindow()->window();
    if (kit::Sheet::attachedSheet(window))
        SetupWinController::sharedWinController()->cancelClicked();
    if (kit::Sheet::attachedSheet(window)) bench::failMeasuring("a sheet holds the main window");
    // Presses reach the window's views only in the key window.
    window->makeKeyAndOrderFront();
    runUntil([] { return true; }, 100);
    watch.takeLongest();
    const auto gesture = Gesture(qEnvironmentVariableIntValue(kGestureVariable));
    double ms = 0;
    int hits = 0;
    switch (gesture) {
        case Gesture::DragEvent:
            ms = dragEvent();
            break;
        case Gesture::NextWeekCommand:
            ms = nextWeekCommand();
            break;
        case Gesture::NextWeekDrag:
            ms = nextWeekDrag();
            break;
        case Gesture::NextYear:
            ms = nextYear();
            break;
        case Gesture::QuickSearch:
            ms = quickSearch(hits);
            break;
    }
    if (!waitForPages()) bench::failMeasuring("the pages did not load after the gesture");
    bench::finishMeasuring(
        {{"stall_ms", watch.takeLongest()}, {"duration_ms", ms}, {"hits", double(hits)}});
}

// -- In the benchmark

// Copies the files under `from` into `to`, folders and all.
bool copyFolder(const QString& from, const QString& to) {
    const QDir source(from);
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(path, target)) return false;
    }
    return true;
}

void BM_Gesture(benchmark::State& state, Gesture gesture) {
    const QString root = bench::SampleStore::cachedRoot(int(state.range(0)));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kGestureVariable), QString::number(int(gesture)));
    Figures figures;
    for (auto _ : state) {
        // A drag writes the event it moves: into a copy, never the shared store.
        QTemporaryDir copy;
        if (gesture == Gesture::DragEvent && !copyFolder(root, copy.path())) {
            state.SkipWithError("the store could not be copied");
            return;
        }
        figures = bench::measureInProcess(gesture == Gesture::DragEvent ? copy.path() : root, env);
        state.SetIterationTime(figures.empty() ? 0
                                               : figures.at(QStringLiteral("duration_ms")) / 1000);
    }
    if (gesture == Gesture::QuickSearch)
        bench::reportFigures(state, figures, {"stall_ms", "duration_ms", "hits"});
    else
        bench::reportFigures(state, figures, {"stall_ms", "duration_ms"});
}

void sampleStores(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Gesture, DragEvent, Gesture::DragEvent)->Apply(sampleStores);
BENCHMARK_CAPTURE(BM_Gesture, NextWeekCommand, Gesture::NextWeekCommand)->Apply(sampleStores);
BENCHMARK_CAPTURE(BM_Gesture, NextWeekDrag, Gesture::NextWeekDrag)->Apply(sampleStores);
BENCHMARK_CAPTURE(BM_Gesture, NextYear, Gesture::NextYear)->Apply(sampleStores);
BENCHMARK_CAPTURE(BM_Gesture, QuickSearch, Gesture::QuickSearch)->Apply(sampleStores);

int main(int argc, char** argv) {
    return bench::programBenchmarkMain(argc, argv, &measureGesture);
}
