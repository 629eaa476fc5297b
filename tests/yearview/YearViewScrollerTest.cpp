// The year area: its three pages after every change of year, the order in
// which pages load, slides and rebuilds, page drags and phased-scroll swipes,
// the snapping of the year/week bar, the view buttons, and the page indicator.

#include "YearViewPageWorld.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Application.h"
#include "platform/kit/Image.h"
#include "platform/kit/ImageView.h"
#include "shell/MainSplitView.h"
#include "support/Gate.h"
#include "yearview/YVPIAnimation.h"
#include "yearview/YVPageIndicator.h"
#include "yearview/YearPageLoaderJobs.h"
#include "yearview/YearViewScroller.h"

#include <QFile>
#include <QMenu>

#include <array>
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

using kit::Event;
using kit::EventType;

namespace {

class ScrollerFixture : public yvpage::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        kit::Animation::setInstantForTesting(true);
        YearViewScroller::Services s;
        s.startPopulatingView = [this](YearView* page) { started.push_back(page->year()); };
        s.populateView = [this](YearView* page) {
            populated.push_back(page->year());
            page->model()->threadedUpdateViewOffscreen();
        };
        YearViewScroller::changeServices([&](auto& installed) { installed = s; });
        build(700, 400);
    }
    void TearDown() override {
        YearViewScroller::changeServices([](auto& installed) { installed = {}; });
        kit::Animation::setInstantForTesting(false);
        window.reset();
        PageFixture::TearDown();
    }

    // The year and week area: the year pane (holding the scroller) above a
    // week pane, in a split view of `height` points.
    void build(double height, double yearHeight) {
        window = std::make_unique<kit::Window>(QRectF(100, 100, 900, height));
        split = new MainSplitView(QRectF(0, 0, 900, height));
        window->setContentView(split);
        yearPane = new kit::View(QRectF(0, 0, 900, yearHeight));
        week = new kit::View(QRectF(0, yearHeight, 900, height - yearHeight));
        split->addSubview(yearPane);
        split->addSubview(week);
        split->awakeFromNib();
        scroller = new YearViewScroller(yearPane->bounds());
        scroller->setAutoresizingMask(kit::View::WidthSizable | kit::View::HeightSizable);
        yearPane->addSubview(scroller);
        // On the bar as in the main window: the right handle's image, the two
        // buttons beside the left handle.
        handle = new kit::ImageView(QRectF(900 - 43, 0, 43, 23));
        yearButton = new kit::View(QRectF(47, 0, 28, 23));
        weekButton = new kit::View(QRectF(77, 0, 28, 23));
        yearPane->addSubview(handle);
        yearPane->addSubview(yearButton);
        yearPane->addSubview(weekButton);
        scroller->setWeekSubview(week);
        scroller->setSplitSuperview(split);
        scroller->setRightSplitButton(handle);
        scroller->setYearButton(yearButton);
        scroller->setWeekButton(weekButton);
        scroller->setContextMenu(&menu);
        scroller->setYearSubviews();
        window->makeKeyAndOrderFront();
    }

    std::vector<YearView*> pagesInView() const {
        std::vector<YearView*> out;
        for (kit::View* v : scroller->subviews())
            if (auto* page = qobject_cast<YearView*>(v)) out.push_back(page);
        return out;
    }

    // The pages show Y-1, Y, Y+1 side by side, only the centre one visible and
    // with the menu, all three below the indicator.
    void expectThreePages(int year) {
        ASSERT_EQ(pagesInView().size(), 3u);
        const double w = scroller->frame().width();
        const double h = scroller->frame().height();
        for (int slot = 0; slot < 3; ++slot) {
            YearView* page = scroller->yearView(slot);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->year(), year - 1 + slot);
            EXPECT_EQ(page->isVisible(), slot == 1);
            EXPECT_EQ(page->menu(), slot == 1 ? &menu : nullptr);
            EXPECT_EQ(page->frame(), QRectF(w * (slot - 1), 23, w, h - 23));
            EXPECT_EQ(page->superview(), scroller);
        }
        EXPECT_EQ(scroller->subviews().back(), scroller->pageIndicator());
        EXPECT_EQ(scroller->lastViewDragDirection(), 0);
    }

    QPointF inWindow(double x, double y) const {
        return scroller->convertPointToView(QPointF(x, y), nullptr);
    }

    // A page drag from the middle of the year title by the given steps.
    void drag(const std::vector<double>& steps, bool escape = false) {
        const QPointF start =
            inWindow(scroller->frame().width() / 2, scroller->frame().height() - 8);
        auto& app = kit::Application::shared();
        for (double dx : steps)
            app.postEvent(Event::mouseEvent(EventType::LeftMouseDragged, start + QPointF(dx, 0), 0,
                                            1, window.get()));
        if (escape)
            app.postEvent(Event::keyEvent(EventType::KeyDown, kit::KeyCodes::Escape,
                                          QStringLiteral("\x1b"), 0, false, QString(),
                                          window.get()));
        else
            app.postEvent(Event::mouseEvent(EventType::LeftMouseUp,
                                            start + QPointF(steps.empty() ? 0 : steps.back(), 0), 0,
                                            1, window.get()));
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, start, 0, 1, window.get()));
        settle();
    }

    std::set<YearView*> pageSet() const {
        auto v = pagesInView();
        return {v.begin(), v.end()};
    }

    QMenu menu;
    MainSplitView* split = nullptr;
    kit::View* yearPane = nullptr;
    kit::View* week = nullptr;
    kit::ImageView* handle = nullptr;
    kit::View* yearButton = nullptr;
    kit::View* weekButton = nullptr;
    YearViewScroller* scroller = nullptr;
    std::vector<int> started;
    std::vector<int> populated;
};

TEST_F(ScrollerFixture, BuildsThePagesAroundTodaysYear) {
    expectThreePages(2024);
    EXPECT_EQ(scroller->currentYearView(), scroller->yearView(1));
    EXPECT_EQ(scroller->pastYearView(), scroller->yearView(0));
    EXPECT_EQ(scroller->futureYearView(), scroller->yearView(2));
    EXPECT_EQ(scroller->cellForDate(MyDate::dateWithDayMonthYear(3, 5, 2025)),
              scroller->yearView(2)->cellForDayAndMonth(3, 5));
    EXPECT_FALSE(scroller->cellForDate(MyDate::dateWithDayMonthYear(3, 5, 2026)));
}

TEST_F(ScrollerFixture, YearChangesSlideAndRotateOrReplaceThePages) {
    struct Case {
        int year;
        int newPages;  // pages not in the view before
        bool formerCentreKept;
    };
    const Case cases[] = {
        {2025, 1, true}, {2024, 1, true}, {2028, 3, false}, {2025, 3, false}, {2025, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const auto before = pageSet();
        YearView* formerCentre = scroller->yearView(1);
        started.clear();
        scroller->moveViewsToYear(c.year);
        expectThreePages(c.year);
        int fresh = 0;
        for (YearView* page : pagesInView()) fresh += before.count(page) ? 0 : 1;
        EXPECT_EQ(fresh, c.newPages);
        EXPECT_EQ(pageSet().count(formerCentre) == 1, c.formerCentreKept);
        // The centre page's loading waits for the end of the event.
        EXPECT_TRUE(started.empty());
        settle();
        if (c.newPages > 0 && !scroller->yearView(1)->eventsLoaded()) {
            EXPECT_EQ(started, std::vector<int>{c.year});
        }
    }
}

// The year area on a store, through the real loaders: the pages beside the
// shown one load once it is complete and show what the store's files give,
// worked out by the test on its own (YearPageReference.h), also after
// another program changed a file; a slide shows the side page full at once.
class SidePagesFixture : public ScrollerFixture {
protected:
    void SetUp() override {
        yvpage::PageFixture::SetUp();
        if (HasFatalFailure()) return;
        kit::Animation::setInstantForTesting(true);
        YearViewScroller::changeServices([](auto& installed) { installed = {}; });
        YearPageJobHooks::setShared(std::make_shared<YearPageLoaderJobs>());
        YearViewEventLoader::setCalendarSources(delegate->calendarSources);
        // As servers and other clients write them: a zone's weekly series whose
        // UNTIL is its last start, from one year into the next but one; a
        // nameless attendee and a property of another program; starts in UTC
        // near midnight; extra dates of a series in each year.
        ASSERT_TRUE(storeFiles.write(
            QStringLiteral("work"), QStringLiteral("weekly.ics"),
            testsupport::eventFile(
                QStringLiteral("weekly"),
                {QStringLiteral("DTSTART;TZID=Europe/Berlin:20231106T090000"),
                 QStringLiteral("DTEND;TZID=Europe/Berlin:20231106T100000"),
                 QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20250203T080000Z"),
                 QStringLiteral("SUMMARY:Weekly"), QStringLiteral("X-OTHER-CLIENT-STATE:kept"),
                 QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:someone@example.org")})));
        ASSERT_TRUE(storeFiles.write(QStringLiteral("home"), QStringLiteral("turn.ics"),
                                     turnFile("20241231", "20250103")));
        ASSERT_TRUE(storeFiles.write(
            QStringLiteral("work"), QStringLiteral("midnight.ics"),
            testsupport::eventFile(
                QStringLiteral("midnight"),
                {QStringLiteral("DTSTART:20231231T233000Z"),
                 QStringLiteral("DTEND:20240101T113000Z"), QStringLiteral("SUMMARY:Night")})));
        ASSERT_TRUE(storeFiles.write(
            QStringLiteral("home"), QStringLiteral("dates.ics"),
            testsupport::eventFile(
                QStringLiteral("dates"),
                {QStringLiteral("DTSTART;TZID=Europe/Berlin:20230704T100000"),
                 QStringLiteral("DTEND;TZID=Europe/Berlin:20230704T120000"),
                 QStringLiteral("RDATE;TZID=Europe/Berlin:20240704T100000,20250704T100000"),
                 QStringLiteral("SUMMARY:Dates")})));
        store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        calstore::Store::setDefaultStore(store);
        build(1000, 800);
    }
    void TearDown() override {
        testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }, 10);
        foundation::waitForThreads(30);
        YearViewEventLoader::setCalendarSources(nullptr);
        ScrollerFixture::TearDown();
    }

    static QByteArray turnFile(const char* first, const char* end) {
        return testsupport::eventFile(QStringLiteral("turn"),
                                      {QStringLiteral("DTSTART;VALUE=DATE:") + QLatin1String(first),
                                       QStringLiteral("DTEND;VALUE=DATE:") + QLatin1String(end),
                                       QStringLiteral("SUMMARY:Turn of the year")});
    }

    // The bars the files give while the all-day event runs from `turnFirst`
    // to `turnLast`.
    static std::vector<yvref::Bar> expectedBars(const QDate& turnFirst, const QDate& turnLast) {
        std::vector<yvref::Bar> bars;
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime until = QDateTime(QDate(2025, 2, 3), QTime(8, 0), QTimeZone::utc());
        for (QDateTime start(QDate(2023, 11, 6), QTime(9, 0), berlin); start <= until;
             start = start.addDays(7))
            yvref::addBars(bars, start, start.addSecs(3600), false, yvpage::kWorkColor);
        yvref::addBars(bars, QDateTime(turnFirst, QTime(0, 0), berlin),
                       QDateTime(turnLast, QTime(0, 0), berlin), true, yvpage::kHomeColor);
        yvref::addBars(bars, QDateTime(QDate(2023, 12, 31), QTime(23, 30), QTimeZone::utc()),
                       QDateTime(QDate(2024, 1, 1), QTime(11, 30), QTimeZone::utc()), false,
                       yvpage::kWorkColor);
        for (int year : {2023, 2024, 2025})
            yvref::addBars(bars, QDateTime(QDate(year, 7, 4), QTime(10, 0), berlin),
                           QDateTime(QDate(year, 7, 4), QTime(12, 0), berlin), false,
                           yvpage::kHomeColor);
        return bars;
    }

    // How many pictures each page has begun.
    std::array<int, 3> picturesBegun() const {
        std::array<int, 3> begun{};
        for (int slot = 0; slot < 3; ++slot)
            begun[size_t(slot)] = scroller->yearView(slot)->picturesBegun();
        return begun;
    }

    // Every page loaded and drawn anew since `before`, its pictures in and no
    // job left.
    bool pagesComplete(const std::array<int, 3>& before) const {
        return testsupport::waitUntil([&] {
            if (!testsupport::runQueuedCalls()) return false;
            for (int slot = 0; slot < 3; ++slot) {
                YearView* page = scroller->yearView(slot);
                if (!page->eventsLoaded() || page->pictureWanted() ||
                    page->picturesBegun() <= before[size_t(slot)])
                    return false;
            }
            return YearViewEventLoader::taskCounts().toDo == 0;
        });
    }

    // What a side page shows once it slides in (its kept drawing) and what
    // its slide shows are both the page the files give.
    void expectSidesShow(const std::array<int, 3>& before, const std::vector<yvref::Bar>& bars,
                         const QString& name) {
        ASSERT_TRUE(pagesComplete(before));
        ASSERT_TRUE(foundation::waitForThreads(30));
        for (int slot : {0, 2}) {
            YearView* page = scroller->yearView(slot);
            const QString side = name + QString::number(page->year());
            expectShows(page->currentDrawingCache(), page, bars, side);
            expectShows(page->model()->cachedView(), page, bars, side + QStringLiteral("-slide"));
        }
    }

    calstore::StorePtr store;
};

TEST_F(SidePagesFixture, TheSidesShowTheirYearsOfTheFilesBeforeAndAfterAChange) {
    YearView* shown = scroller->yearView(1);
    ASSERT_EQ(shown->year(), 2024);
    const std::array<int, 3> unloaded = picturesBegun();
    shown->startLoadingEvents();
    expectSidesShow(unloaded, expectedBars(QDate(2024, 12, 31), QDate(2025, 1, 2)),
                    QStringLiteral("YearAreaSide"));
    expectShows(shown->currentDrawingCache(), shown,
                expectedBars(QDate(2024, 12, 31), QDate(2025, 1, 2)),
                QStringLiteral("YearAreaShown"));

    // Another program moves the turn of the year back by a year, by rename:
    // the year before gains it, the year after loses it.
    const QString turn = storeFiles.file(QStringLiteral("home/turn.ics"));
    ASSERT_TRUE(storeFiles.write(QStringLiteral("home"), QStringLiteral("turn.ics.new"),
                                 turnFile("20231230", "20240101")));
    ASSERT_EQ(std::rename(QFile::encodeName(turn + QStringLiteral(".new")).constData(),
                          QFile::encodeName(turn).constData()),
              0);
    ASSERT_TRUE(store->rescan());
    const std::array<int, 3> loaded = picturesBegun();
    scroller->eventsUpdated({{QStringLiteral("turn"), YearViewEventLoader::kEventChanged}});
    expectSidesShow(loaded, expectedBars(QDate(2023, 12, 30), QDate(2023, 12, 31)),
                    QStringLiteral("YearAreaSideChanged"));

    // A slide to the year after shows that page, full, from its first paint.
    YearView* next = scroller->yearView(2);
    scroller->moveViewsToYearThreaded(2025, true);
    ASSERT_EQ(scroller->yearView(1), next);
    EXPECT_TRUE(next->eventsLoaded());
    next->repaint();
    expectShows(next->currentDrawingCache(), next,
                expectedBars(QDate(2023, 12, 30), QDate(2023, 12, 31)),
                QStringLiteral("YearAreaSlidIn"));
}

// Another program changes a file while the pages beside the shown one are
// being filled: the year before has read its calendars and not yet ended,
// the year after has ended and its picture of the page before the change is
// being drawn. Every page shows the changed file once it is in, in its kept
// drawing and in its slide's picture.
TEST_F(SidePagesFixture, AChangeArrivingWhileTheSidePagesLoadReachesThem) {
    struct Hold {
        testsupport::Gate gate;
        std::atomic<bool> once{false};
    };
    // The year before is held once its events are on the page, the year
    // after once its first picture is drawn.
    const auto population = std::make_shared<Hold>();
    const auto picture = std::make_shared<Hold>();
    // Let go however the test ends; a job in a hook keeps its own copy.
    struct Release {
        std::shared_ptr<Hold> population;
        std::shared_ptr<Hold> picture;
        ~Release() {
            YearViewEventLoader::setAfterPopulationStepForTesting({});
            YearView::setAfterPictureDrawnForTesting({});
            population->gate.open();
            picture->gate.open();
        }
    } release{population, picture};
    YearViewEventLoader::setAfterPopulationStepForTesting([population](int year) {
        if (year == 2023 && !population->once.exchange(true)) population->gate.pass();
    });
    YearView::setAfterPictureDrawnForTesting([picture](int year) {
        if (year == 2025 && !picture->once.exchange(true)) picture->gate.pass();
    });
    const std::array<int, 3> unloaded = picturesBegun();
    YearView* shown = scroller->yearView(1);
    shown->startLoadingEvents();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return population->gate.reached() && picture->gate.reached(); }, 30));

    const QString turn = storeFiles.file(QStringLiteral("home/turn.ics"));
    ASSERT_TRUE(storeFiles.write(QStringLiteral("home"), QStringLiteral("turn.ics.new"),
                                 turnFile("20231230", "20240101")));
    ASSERT_EQ(std::rename(QFile::encodeName(turn + QStringLiteral(".new")).constData(),
                          QFile::encodeName(turn).constData()),
              0);
    ASSERT_TRUE(store->rescan());
    scroller->eventsUpdated({{QStringLiteral("turn"), YearViewEventLoader::kEventChanged}});
    population->gate.open();
    // Every page has taken the change and asked for its redraw while the
    // year after's first picture is still on its way.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            return !YearViewEventLoader::eventUpdatesUnderway() && testsupport::runQueuedCalls();
        },
        30));
    picture->gate.open();
    const auto bars = expectedBars(QDate(2023, 12, 30), QDate(2023, 12, 31));
    expectSidesShow(unloaded, bars, QStringLiteral("YearAreaSideChangedWhileLoading"));
    expectShows(shown->currentDrawingCache(), shown, bars,
                QStringLiteral("YearAreaShownChangedWhileLoading"));
}

// The loader of the shown year is dropped from the cache while it fills the
// page (other years were asked for meanwhile): its population stops and
// empties the page, which is loaded again once it is drawn on screen.
TEST_F(SidePagesFixture, AShownPageWhoseLoaderWasDroppedWhileItFilledIsLoadedAgain) {
    struct Hold {
        testsupport::Gate gate;
        std::atomic<bool> once{false};
    };
    const auto population = std::make_shared<Hold>();
    // Let go however the test ends; a job in the hook keeps its own copy.
    struct Release {
        std::shared_ptr<Hold> population;
        ~Release() {
            YearViewEventLoader::setAfterPopulationStepForTesting({});
            population->gate.open();
        }
    } release{population};
    // The shown year is held once its events are on the page.
    YearViewEventLoader::setAfterPopulationStepForTesting([population](int year) {
        if (year == 2024 && !population->once.exchange(true)) population->gate.pass();
    });
    YearView* shown = scroller->yearView(1);
    ASSERT_EQ(shown->year(), 2024);
    shown->startLoadingEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return population->gate.reached(); }, 30));

    // Years passed through quickly: the loaders made for them drop the
    // shown year's, the oldest in the cache.
    const YearViewEventLoaderPtr held = YearViewEventLoader::eventLoaderForYear(2024);
    for (int year = 3001; !held->shouldStop(); ++year) {
        ASSERT_LT(year, 3001 + 10 * YearViewEventLoader::kMaxCachedLoaders);
        YearViewEventLoader::eventLoaderForYear(year);
    }
    population->gate.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !held->isRunning(); }, 30));

    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Loaded, then its redraw asked for and its picture in.
            return shown->eventsLoaded() && testsupport::runQueuedCalls() &&
                   !shown->pictureWanted() && YearViewEventLoader::taskCounts().toDo == 0;
        },
        30));
    ASSERT_TRUE(foundation::waitForThreads(30));
    testsupport::runQueuedCalls();
    shown->repaint();
    expectShows(shown->currentDrawingCache(), shown,
                expectedBars(QDate(2024, 12, 31), QDate(2025, 1, 2)),
                QStringLiteral("YearAreaShownAfterItsLoaderWasDropped"));
}

TEST_F(ScrollerFixture, LoadingTakesTheShownPageFirstThenItsSiblings) {
    // ensureYearIsShown fills the first unloaded page before it returns: the
    // centre, then the left, then the right page.
    scroller->ensureYearIsShown(2030);
    EXPECT_EQ(populated, std::vector<int>{2030});
    EXPECT_TRUE(scroller->yearView(1)->eventsLoaded());
    scroller->ensureYearIsShown(2030);
    EXPECT_EQ(populated, (std::vector<int>{2030}));
    scroller->moveViewsToYearThreaded(2030, false);  // same year: nothing loads
    EXPECT_EQ(populated.size(), 1u);
    // Next year: the former centre (loaded) goes left, the new centre loads.
    scroller->ensureYearIsShown(2031);
    EXPECT_EQ(populated, (std::vector<int>{2030, 2031}));
    // Previous year twice from a loaded pair: the centre is loaded, the left
    // page is the first without events.
    scroller->moveViewsToYearThreaded(2030, false);
    EXPECT_EQ(populated, (std::vector<int>{2030, 2031, 2029}));
}

TEST_F(ScrollerFixture, CollapsedYearPaneRebuildsThePagesAndFillsTheCentreAtOnce) {
    scroller->showWeekView(nullptr);
    ASSERT_TRUE(scroller->splitterIsUpFlag());
    const auto before = pageSet();
    scroller->moveViewsToYear(2040);
    expectThreePages(2040);
    for (YearView* page : pagesInView()) EXPECT_EQ(before.count(page), 0u);
    EXPECT_EQ(populated, std::vector<int>{2040});
    settle();
    EXPECT_TRUE(started.empty());
}

TEST_F(ScrollerFixture, DraggingThePagesTurnsTheYearOnlyPastTheThreshold) {
    struct Case {
        const char* name;
        std::vector<double> steps;
        bool escape;
        int year;
    };
    const Case cases[] = {
        {"39 right springs back", {10, 39}, false, 2024},
        {"40 right shows the previous year", {10, 40}, false, 2023},
        {"past 40 and back a little springs back", {60, 55}, false, 2023},
        {"45 left shows the next year", {-10, -45}, false, 2024},
        {"Escape takes it back", {-10, -200}, true, 2024},
        {"a click changes nothing", {}, false, 2024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.steps, c.escape);
        expectThreePages(c.year);
        EXPECT_EQ(scroller->pageIndicator()->currentOffset(), 0.0);
    }
}

TEST_F(ScrollerFixture, PhasedHorizontalScrollSwipesThePages) {
    const QPointF at = inWindow(scroller->frame().width() / 2, scroller->frame().height() - 8);
    const auto scroll = [&](double dx, unsigned phase) {
        window->sendEvent(
            Event::scrollEvent(at, dx, 0, phase, kit::EventPhase::None, true, 0, window.get()));
    };
    // 30 points: too little, the pages come back.
    scroll(10, kit::EventPhase::Began);
    scroll(20, kit::EventPhase::Changed);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return !scroller->touchRedrawActive() && scroller->touchLastSwipeDeltaX() == 30;
    }));
    EXPECT_EQ(scroller->yearView(1)->frame().x(), 30);
    scroll(0, kit::EventPhase::Ended);
    expectThreePages(2024);
    EXPECT_FALSE(scroller->isTrackingTouches());

    // 60 points to the left: the next year.
    scroll(-20, kit::EventPhase::Began);
    scroll(-40, kit::EventPhase::Changed);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return !scroller->touchRedrawActive() && scroller->touchLastSwipeDeltaX() == -60;
    }));
    scroll(0, kit::EventPhase::Ended);
    expectThreePages(2025);
}

TEST_F(ScrollerFixture, SplitterSnapsEachPaneToItsMinimumOrCollapsesIt) {
    struct Case {
        const char* name;
        double height;    // of the split view
        double position;  // year pane before the release
        float direction;
        double expected;
        bool up, down;
    };
    const Case cases[] = {
        {"page 251 after a drag down reopens at 275", 700, 274, 1, 275, false, false},
        {"no room for the week pane: it collapses", 500, 274, 1, 500, false, true},
        {"page too small after a drag up: year pane collapses", 700, 200, -1, 23, true, false},
        {"week too small after a drag up: week gets 250", 700, 500, -1, 450, false, false},
        {"week too small, no room for the page: year collapses", 520, 300, -1, 23, true, false},
        {"week too small without direction: week collapses", 700, 500, 0, 700, false, true},
        {"both above their minimums: nothing moves", 700, 350, 1, 350, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        build(c.height, c.position);
        split->setSplitterPositionAnimate(float(c.position), false);
        scroller->setLastSplitterDragDirection(c.direction);
        scroller->checkSplitterPosition();
        EXPECT_EQ(yearPane->frame().height(), c.expected);
        EXPECT_EQ(scroller->splitterIsUpFlag(), c.up);
        EXPECT_EQ(scroller->splitterIsDownFlag(), c.down);
    }
}

// The bar dragged by its left handle with the mouse: both panes follow it
// (the week pane neither covers the bar nor leaves a gap), and the snapping on
// release reads the heights the panes really have.
TEST_F(ScrollerFixture, DraggingTheBarMovesBothPanesAndSnapsOnTheirRealHeights) {
    struct Case {
        const char* name;
        double down;  // how far the pointer moves down
        double year;  // the year pane's height afterwards
        bool weekCollapsed;
    };
    const Case cases[] = {
        {"down 50: the week pane gives way", 50, 450, false},
        {"up 100: the week pane follows", -100, 300, false},
        {"down 80: the week pane under 250 collapses", 80, 700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        build(700, 400);
        // The position is kept as soon as the drag ends, not at the next resize.
        const QString autosave = QStringLiteral("ScrollerTestYearWeek");
        WsSplitView::removePositionUsingName(autosave);
        ASSERT_TRUE(split->setPositionAutosaveName(autosave));
        const QPointF start = inWindow(10, 10);
        auto& app = kit::Application::shared();
        for (double step : {c.down / 2, c.down})
            app.postEvent(Event::mouseEvent(EventType::LeftMouseDragged, start - QPointF(0, step),
                                            0, 1, window.get()));
        app.postEvent(Event::mouseEvent(EventType::LeftMouseUp, start - QPointF(0, c.down), 0, 1,
                                        window.get()));
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, start, 0, 1, window.get()));
        settle();
        EXPECT_EQ(yearPane->frame(), QRectF(0, 0, 900, c.year));
        EXPECT_EQ(week->frame(), QRectF(0, c.year, 900, 700 - c.year));
        EXPECT_EQ(scroller->frame().height(), c.year);
        EXPECT_EQ(scroller->yearView(1)->frame().height(), c.year - 23);
        EXPECT_EQ(scroller->splitterIsDownFlag(), c.weekCollapsed);
        EXPECT_FALSE(scroller->splitterIsUpFlag());
        const QVariant saved = foundation::Defaults::standard().objectForKey(
            WsSplitView::wsDefaultsKeyForName(autosave));
        EXPECT_TRUE(saved.isValid());
        EXPECT_EQ(saved, QVariant(split->plistObjectWithSavedPosition()));
        split->setPositionAutosaveName(QString());
    }
}

// On a first start, with no frame change after the pages were built, the
// shown page follows the pointer; so does a page that becomes the shown one.
TEST_F(ScrollerFixture, TheShownPageFollowsThePointerFromTheStart) {
    YearView* page = scroller->yearView(1);
    ASSERT_TRUE(page->viewArea());
    render(page);
    window->sendEvent(Event::mouseEvent(EventType::MouseMoved, dayCenterInWindow(page, 4, 7), 0, 0,
                                        window.get()));
    EXPECT_TRUE(page->cellForDayAndMonth(4, 7)->drawsCalendarWeek());
    scroller->moveViewsToYear(2025);
    settle();
    EXPECT_TRUE(scroller->yearView(1)->viewArea());
}

TEST_F(ScrollerFixture, YearAndWeekButtonsFollowTheCollapsedPane) {
    // The handle's two images are the application's own, of the handle's size.
    for (const char* name : {"VerticalSplitButton", "VerticalSplitButton_disabled"}) {
        const QImage image = kit::Image::named(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(kit::Image::sizeInPoints(image), QSizeF(43, 23)) << name;
    }
    // Dark grip lines on the usable handle, none on the disabled one.
    const auto darkPixels = [this] {
        const QImage shot = handle->renderToImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qAlpha(shot.pixel(x, y)) > 200 && qGray(shot.pixel(x, y)) < 150) ++n;
        return n;
    };
    scroller->updateRightSplitterHandle();
    EXPECT_GT(darkPixels(), 20);

    scroller->showYearView(nullptr);
    EXPECT_EQ(yearPane->frame().height(), 700);
    EXPECT_FALSE(scroller->weekViewVisible());
    EXPECT_FALSE(yearButton->isEnabled());
    EXPECT_TRUE(weekButton->isEnabled());
    EXPECT_EQ(handle->image(), kit::Image::named(QStringLiteral("VerticalSplitButton_disabled")));
    EXPECT_EQ(darkPixels(), 0);

    scroller->showWeekView(nullptr);
    EXPECT_EQ(yearPane->frame().height(), 23);
    EXPECT_FALSE(scroller->yearViewVisible());
    EXPECT_TRUE(yearButton->isEnabled());
    EXPECT_FALSE(weekButton->isEnabled());
    EXPECT_EQ(handle->image(), kit::Image::named(QStringLiteral("VerticalSplitButton")));

    scroller->ensureWeekViewVisibility();
    EXPECT_TRUE(scroller->splitterIsUpFlag());  // the week pane was already big enough
    EXPECT_TRUE(weekButton->isEnabled() == false);
}

TEST_F(ScrollerFixture, DayRollOverIntoANewYearMovesThePages) {
    delegate->today = MyDate::dateWithDayMonthYear(16, 3, 2024);
    foundation::NotificationCenter::defaultCenter().post(AppDelegate::kCurrentDateChanged);
    expectThreePages(2024);
    // From the minute timer's thread the move runs on the main thread.
    delegate->today = MyDate::dateWithDayMonthYear(1, 1, 2025);
    std::atomic<bool> done{false};
    std::thread timer([&] {
        foundation::NotificationCenter::defaultCenter().post(AppDelegate::kCurrentDateChanged);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::processEvents();
        return done.load();
    }));
    timer.join();
    expectThreePages(2025);
}

TEST(YVPageIndicatorTest, OffsetFollowsTheDragWithinOneRing) {
    YVPageIndicator indicator(QRectF(0, 0, 300, 22));
    const std::pair<double, double> cases[] = {{2.5, -1}, {-3, 1}, {0.25, -0.25}, {0, 0}};
    for (auto [x, offset] : cases) {
        indicator.moveIndicatorTo(x);
        EXPECT_DOUBLE_EQ(indicator.currentOffset(), offset) << x;
    }
    indicator.centerIndicator();
    EXPECT_EQ(indicator.currentOffset(), 0);
}

TEST(YVPageIndicatorTest, AnimationCarriesTheDotOnOrBack) {
    YVPageIndicator indicator(QRectF(0, 0, 300, 22));
    YVPIAnimation animation;
    animation.setPageIndicator(&indicator);  // at 0: stays in the centre
    EXPECT_EQ(animation.width(), 0);
    animation.setCurrentProgress(1);
    EXPECT_EQ(indicator.currentOffset(), 0);

    indicator.moveIndicatorTo(-0.4);  // dot at 0.4
    animation.setPageIndicator(&indicator);
    animation.setAnimationReverts(true);
    animation.setCurrentProgress(0.5);
    EXPECT_NEAR(indicator.currentOffset(), 0.2, 1e-9);
    animation.setCurrentProgress(1);
    EXPECT_NEAR(indicator.currentOffset(), 0, 1e-9);

    indicator.moveIndicatorTo(0.3);  // dot at -0.3: on to the left ring
    animation.setPageIndicator(&indicator);
    animation.setCurrentProgress(1);
    EXPECT_EQ(indicator.currentOffset(), -1);
}

}  // namespace
