// Hour scrolling of the week view: the wheel with its acceleration, clamp and
// bounce, the soft range over the shown events, the scroller's parts, showing
// an hour; and the Space and Escape keys.

#include "weekview/WeekViewTestSupport.h"

#include "platform/kit/Animation.h"
#include "platform/kit/Event.h"
#include "platform/kit/Window.h"
#include "weekview/WDEventsView.h"
#include "weekview/WeekViewScroller.h"
#include "weekview/WeekdayView.h"

#ifdef ZOLT_HAS_SAMPLE_STORE
#include "SampleStore.h"
#include "platform/store/Store.h"
#include "support/TestSupport.h"

#include <map>
#endif

using namespace wvtest;

namespace {

// Fixture for the scrolling tests. SetUp makes animations finish at once and hands the week view a
// clock that reads the fixture's `clock` field, so a test moves time by assigning to `clock`.
// TearDown undoes both in reverse order.
class WeekViewScrollingFixture : public WeekViewFixture {
protected:
    void SetUp() override {
        WeekViewFixture::SetUp();
        kit::Animation::setInstantForTesting(true);
        // The lambda captures `this`, so later changes to `clock`, such as `clock += 0.6` in the
        // bounce test, are seen by the view without installing the clock again.
        WeekView::setClock([this] { return clock; });
        setWeekPref(QStringLiteral("Show RelativeInYear"), false);
    }
    void TearDown() override {
        // The clock is cleared before the fixture goes away, because the installed lambda points
        // into this fixture and would dangle otherwise.
        WeekView::setClock(nullptr);
        kit::Animation::setInstantForTesting(false);
        WeekViewFixture::TearDown();
    }

    // Hours are doubles. The soft scroll range starts from these two values, e.g. 8 and 18 in the
    // range test.
    void setWorkday(double start, double end) {
        setGeneralPref(QStringLiteral("Workday Starts At"), start);
        setGeneralPref(QStringLiteral("Workday Ends At"), end);
    }

    // The week of 13 to 19 June 2011.
    std::unique_ptr<WeekView> week() { return drawnWeek(day(2011, 6, 15)); }

    // The minutes are split into an hour and a minute, e.g. 390 gives 6:30. The event goes into
    // the year area's cell for that June day. The tests call this before week() builds the view
    // that shows it.
    void addEvent(int dayOfMonth, int fromMinute, int toMinute) {
        YearViewCellPtr cell = yearArea->cellForDate(day(2011, 6, dayOfMonth));
        cell->addEventFromCalendar(
            yvtest::makeEvent(
                yvtest::berlinAt(2011, 6, dayOfMonth, fromMinute / 60, fromMinute % 60),
                yvtest::berlinAt(2011, 6, dayOfMonth, toMinute / 60, toMinute % 60)),
            calendar);
    }

    // A wheel event with the time stamp `at` on the test's clock.
    void wheel(WeekView& view, double deltaY, double at) {
        // The point (500, 300) is fixed and there is no horizontal delta. The time stamp comes
        // from the caller so the bounce's quiet period is measured on the fixture's clock.
        kit::Event e = kit::Event::scrollEvent(QPointF(500, 300), 0, deltaY);
        e.setTimestamp(at);
        view.scrollWheel(e);
    }

    static double value(WeekView& view) { return view.gui_vScroller()->doubleValue(); }

    // The starting time. The tests compare time stamps against it and offsets of it, such as +0.3
    // and +0.6.
    double clock = 100.0;
    CalendarPtr calendar =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, Qt::blue, QStringLiteral("Work"));
};

}  // namespace

TEST_F(WeekViewScrollingFixture, WheelDeltasAreAcceleratedAndClamped) {
    setWorkday(0, 24);  // the whole day in range: no bounce
    struct Case {
        const char* what;
        double accelerate, deltaY, expectedValue, keptAccelerate;
    };
    // Expected values follow 0.5 + steps/150. A negative deltaY moves down, so the value grows.
    // The steps are the delta times the factor, with the factor capped at 10 and the delta's size
    // clamped to 10. For example, factor 3 and delta -1 give 3 steps, so the value is 0.5 + 0.02.
    // A factor below 1 leaves the delta as it is: -2 gives 2 steps. keptAccelerate is the factor
    // the view holds afterwards, e.g. 12 becomes 10.
    const Case cases[] = {
        {"one step, factor 3", 3, -1, 0.5 + 3 / 150.0, 3},
        {"one step up, factor 3", 3, 1, 0.5 - 3 / 150.0, 3},
        {"factor 12 acts as 10", 12, -1, 0.5 + 10 / 150.0, 10},
        {"delta 20 clamped to 10", 1, -20, 0.5 + 10 / 150.0, 1},
        {"factor below 1 leaves the delta", 0.5, -2, 0.5 + 2 / 150.0, 0.5},
        {"no delta", 3, 0, 0.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh view so one case's factor and scroller value cannot carry into
        // the next.
        auto view = week();
        view->setAccelerateScroll(c.accelerate);
        view->gui_vScroller()->setDoubleValue(0.5);
        wheel(*view, c.deltaY, clock);
        EXPECT_NEAR(value(*view), c.expectedValue, 1e-6);
        EXPECT_DOUBLE_EQ(view->accelerateScroll(), c.keptAccelerate);
        // The columns follow the scroller together.
        const WeekdayView* first = view->viewSet().front();
        // With no delta the case checks only the unchanged value and that the columns agree.
        if (c.deltaY != 0) {
            EXPECT_NEAR(view->shownHour(), first->hourForScrollPercent(c.expectedValue), 1e-6);
        }
        for (const WeekdayView* column : view->viewSet())
            EXPECT_DOUBLE_EQ(column->eventsView()->frame().y(), first->eventsView()->frame().y());
    }

    // A factor stored in the settings above the clamp acts as 10, and the
    // view keeps 10.
    setWeekPref(QStringLiteral("Accelerate Scroll"), 12);
    auto view = week();
    // The stored 12 is held as it is until the first wheel event, which applies the cap and leaves
    // 10 behind.
    ASSERT_DOUBLE_EQ(view->accelerateScroll(), 12);
    view->gui_vScroller()->setDoubleValue(0.5);
    wheel(*view, -1, clock);
    EXPECT_NEAR(value(*view), 0.5 + 10 / 150.0, 1e-6);
    EXPECT_DOUBLE_EQ(view->accelerateScroll(), 10);
}

TEST_F(WeekViewScrollingFixture, TheSoftRangeIsTheWorkdayWidenedByTheShownEvents) {
    setWorkday(8, 18);
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> events;  // day, from and to in minutes
        double lo, hi;
    };
    // The bounds are one hour beyond the events that lie outside the workday, cut to the day. An
    // event from 6:30 to 7:30 gives 6.5 - 1 = 5.5, and one from 20:00 to 21:00 gives 22. For 0:30
    // to 23:45, 0.5 - 1 is cut to 0 and 23.75 + 1 is cut to 24.
    const Case cases[] = {
        {"no events", {}, 8, 18},
        {"events inside the workday", {{15, 9 * 60, 10 * 60}}, 8, 18},
        {"an hour before and after",
         {{14, 6 * 60 + 30, 7 * 60 + 30}, {16, 20 * 60, 21 * 60}},
         5.5,
         22},
        {"at the ends of the day", {{13, 30, 23 * 60 + 45}}, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cells are emptied so the previous case's events do not widen this case's range.
        yearArea->cells.clear();
        for (const auto& e : c.events) addEvent(e[0], e[1], e[2]);
        auto view = week();
        view->calculateScrollBounds();
        const WeekdayView* first = view->viewSet().front();
        const double min = first->scrollPercentForHour(c.lo);
        EXPECT_NEAR(view->scrollMinBound(), min, 1e-6);
        // The upper bound is never below the lower one, which is why the expectation takes the max
        // of the two.
        EXPECT_NEAR(view->scrollMaxBound(), std::max(min, first->maxScrollPercentForHour(c.hi)),
                    1e-6);
        EXPECT_LE(view->scrollMinBound(), view->scrollMaxBound());
        // Computing the bounds leaves the view's changed-events flag cleared.
        EXPECT_FALSE(view->eventSetHasChanged());
    }
}

TEST_F(WeekViewScrollingFixture, ScrollingPastAnEndBouncesAndQuietsTheWheelForHalfASecond) {
    setWorkday(6, 20);
    for (bool top : {true, false}) {
        SCOPED_TRACE(top ? "top" : "bottom");
        auto view = week();
        view->setAccelerateScroll(1);
        view->calculateScrollBounds();
        const double min = view->scrollMinBound(), max = view->scrollMaxBound();
        ASSERT_LT(min, max);
        // The test starts at the range's edge, either the lower bound for the top or the upper
        // bound for the bottom.
        const double bound = top ? min : max;
        const double outward = top ? 1 : -1;  // wheel deltas are inverted
        view->gui_vScroller()->setDoubleValue(bound);

        // The first outward wheel is undone, leaving the value at the bound, and it stamps the
        // bounce with the current clock, 100 in the first pass.
        wheel(*view, outward, clock);
        EXPECT_NEAR(value(*view), bound, 1e-6) << "bounced back";
        EXPECT_DOUBLE_EQ(view->bounceTimeStamp(), clock);

        // Further out within half a second: dropped.
        view->gui_vScroller()->setDoubleValue(bound);
        wheel(*view, outward, clock + 0.3);
        EXPECT_NEAR(value(*view), bound, 1e-6);
        EXPECT_DOUBLE_EQ(view->bounceTimeStamp(), clock);
        // Back into the range: acted on at once.
        wheel(*view, -outward, clock + 0.3);
        // With factor 1, one inward step moves 1/150 into the range. At the top that is bound +
        // 1/150, and at the bottom bound - 1/150.
        EXPECT_NEAR(value(*view), bound + outward / 150.0, 1e-6);
        // Out again after half a second: another bounce.
        clock += 0.6;
        view->gui_vScroller()->setDoubleValue(bound);
        wheel(*view, outward, clock);
        EXPECT_DOUBLE_EQ(view->bounceTimeStamp(), clock);
        EXPECT_NEAR(value(*view), bound, 1e-6);
    }
}

TEST_F(WeekViewScrollingFixture, ScrollerPartsStepLinesAndPagesAndLeaveTheSlotAlone) {
    using Part = kit::Scroller::Part;
    struct Case {
        const char* what;
        Part part;
        unsigned modifiers;
        double start;
        double step;  // in half hours for lines, fractions for pages
    };
    // Line parts move by `step` times the view's scroll difference for half an hour. Page parts
    // move by 0.3 of the range. The result is clamped to 0..1, so 0.9 + 0.3 ends at 1.
    const Case cases[] = {
        {"line down", Part::IncrementLine, 0, 0.5, 1},
        {"line up", Part::DecrementLine, 0, 0.5, -1},
        {"page down", Part::IncrementPage, 0, 0.5, 0.3},
        {"page up", Part::DecrementPage, 0, 0.5, -0.3},
        {"page down from 0.9 ends at 1", Part::IncrementPage, 0, 0.9, 0.3},
    };
    kit::Window window(QRectF(0, 0, 1000, 700));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test owns the released view and deletes it at the end of each case, after adding it
        // to the window's content view.
        WeekView* view = week().release();
        window.contentView()->addSubview(view);
        WeekViewScroller* scroller = view->gui_vScroller();
        // The style with line arrows.
        scroller->setScrollerStyle(kit::Scroller::Style::Legacy);
        scroller->setDoubleValue(c.start);
        const QRectF rect = scroller->rectForPart(c.part);
        ASSERT_FALSE(rect.isEmpty());
        // The part's centre is turned from scroller coordinates into window coordinates, where
        // mouse events carry their location.
        scroller->mouseDown(kit::Event::mouseEvent(
            kit::EventType::LeftMouseDown, scroller->convertPointToView(rect.center(), nullptr),
            c.modifiers));
        // This checks that the click landed on the intended part before the value is checked.
        ASSERT_EQ(scroller->hitPart(), c.part);
        const bool line = c.part == Part::IncrementLine || c.part == Part::DecrementLine;
        const double s = line ? c.step * view->viewSet().front()->scrollDiffForHalfHour() : c.step;
        const double expected = std::clamp(c.start + s, 0.0, 1.0);
        EXPECT_NEAR(scroller->doubleValue(), expected, 1e-6);
        EXPECT_NEAR(view->shownHour(), view->viewSet().front()->hourForScrollPercent(expected),
                    1e-6);
        delete view;
    }

    // An Option-click in the slot jumps there; the action adds no page.
    WeekView* view = week().release();
    window.contentView()->addSubview(view);
    WeekViewScroller* scroller = view->gui_vScroller();
    scroller->setDoubleValue(0.0);
    const QRectF slot = scroller->rectForPart(Part::IncrementPage);
    const QPointF at = scroller->convertPointToView(slot.center(), nullptr);
    // The release is queued before mouseDown handles the click, so it is already waiting when the
    // click is handled.
    window.postEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at));
    scroller->mouseDown(
        kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at, kit::ModifierFlags::Option));
    // With Option held, the click counts as a slot hit and not a page part. The value only has to
    // have moved off 0, not by 0.3.
    EXPECT_EQ(scroller->hitPart(), Part::KnobSlot);
    EXPECT_GT(scroller->doubleValue(), 0.0);
    EXPECT_NEAR(view->shownHour(),
                view->viewSet().front()->hourForScrollPercent(scroller->doubleValue()), 1e-6);
    delete view;
}

TEST_F(WeekViewScrollingFixture, ShowingAnHourMovesEveryColumnWithOrWithoutAnimation) {
    for (bool animate : {false, true}) {
        SCOPED_TRACE(animate ? "animated" : "at once");
        auto view = week();
        // The view starts at hour 0 so that showing hour 9 is a real move in both passes.
        // Animations are instant in SetUp, so the animated pass can be checked right away.
        view->scrollToHourAnimate(0, false);
        view->scrollToHourAnimate(9, animate);
        const WeekdayView* first = view->viewSet().front();
        // The expected column offset is hour 9 turned into a scroll fraction and then into a y
        // position.
        const double y = first->yPosForScrollPercent(first->scrollPercentForHour(9));
        EXPECT_DOUBLE_EQ(view->shownHour(), 9);
        for (const WeekdayView* column : view->viewSet())
            EXPECT_NEAR(column->eventsView()->frame().y(), y, 1e-6);
    }
}

// The arrows move the selection to events above and below the hours shown:
// the hours scroll, as little as it takes, until the selected event shows
// whole below the header; an event already in view moves nothing.
TEST_F(WeekViewScrollingFixture, TheArrowsScrollTheHoursToTheSelectedEvent) {
    // The workday runs from 8 to 18. The 15th has events at 1, 9 and 22 o'clock, and the 16th has
    // one at 23, so some lie above and below the hours that start out shown.
    setWorkday(8, 18);
    addEvent(15, 1 * 60, 2 * 60);
    addEvent(15, 9 * 60, 10 * 60);
    addEvent(15, 22 * 60, 23 * 60);
    addEvent(16, 23 * 60, 23 * 60 + 30);
    auto view = week();
    const WeekdayView* first = view->viewSet().front();
    // If every hour fit, no step could scroll and the `scrolls` expectations would be meaningless.
    ASSERT_LT(first->visibleHours(), 20.0) << "the hours all show: nothing to scroll";
    // The view starts showing from 8 o'clock, which puts the 9 o'clock event in view and the
    // others out of it.
    view->scrollWheelProgress(first->scrollPercentForHour(8));
    const auto key = [&](int code) {
        view->keyDown(kit::Event::keyEvent(kit::EventType::KeyDown, code, QString()));
    };
    // The selected event's box in its column, and whether it lies whole in
    // the hours the column shows below its header (y grows upwards).
    const auto shownWhole = [&](std::string* where) {
        const EventDayPtr e = view->selection();
        const WeekdayView* column = e ? view->firstViewContainingEvent(e) : nullptr;
        // No selection, no column, or a box with no height counts as not shown.
        if (!column || e->hitH() <= 0) return false;
        // hitY is relative to the events view, so the events view's offset in the column is added
        // to get column coordinates.
        const double bottom = e->hitY() + column->eventsView()->frame().y();
        const double top = bottom + e->hitH();
        // The part of the column below its header runs from 0 up to the column's height minus the
        // header cover.
        const double visibleTop = column->frame().height() - column->headerCover();
        *where = "box " + std::to_string(bottom) + ".." + std::to_string(top) + " in 0.." +
                 std::to_string(visibleTop);
        return bottom >= 0 && top <= visibleTop;
    };
    const auto startHour = [&] {
        const EventDayPtr e = view->selection();
        // Gives -1 when nothing is selected or the selection has no event.
        return e && e->event() ? MyDate::dateWithNSDate(e->event()->startDate())->hourNum() : -1;
    };
    struct Step {
        int key;
        int hour;      // where the selected event starts
        bool scrolls;  // whether the hours had to move for it
    };
    const Step steps[] = {
        {kit::KeyCodes::DownArrow, 1, true},    // the first of the week, above the hours shown
        {kit::KeyCodes::DownArrow, 9, false},   // in view already
        {kit::KeyCodes::DownArrow, 22, true},   // below
        {kit::KeyCodes::RightArrow, 23, true},  // the next day's, lower still
        {kit::KeyCodes::LeftArrow, 1, true},    // back to the top of the 15th
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.hour);
        const double before = value(*view);
        key(step.key);
        EXPECT_EQ(startHour(), step.hour);
        std::string where;
        EXPECT_TRUE(shownWhole(&where)) << where;
        // The value is compared exactly, so any move at all counts as a scroll.
        EXPECT_EQ(value(*view) != before, step.scrolls) << before << " to " << value(*view);
        // Every column shows the same hours, the scroller's.
        for (const WeekdayView* column : view->viewSet())
            EXPECT_NEAR(column->eventsView()->frame().y(),
                        first->yPosForScrollPercent(value(*view)), 1e-6);
    }
}

TEST_F(WeekViewScrollingFixture, SpaceAndEscapeActOnTheHoverFirst) {
    bool hoverOpen = false;
    int closes = 0;
    EventDayPtr opened;
    // The hooks stand in for the hover. `open` reports `hoverOpen`, `closed` counts closes, and
    // `shown` records the event shown.
    WatchedEventHover& hover = watchEventHover();
    hover.open = [&] { return hoverOpen; };
    hover.closed = [&](QObject*) { ++closes; };
    hover.shown = [&](const EventDayPtr& e, const QRectF&, kit::View*) { opened = e; };
    addEvent(15, 9 * 60, 10 * 60);
    auto view = week();
    // Column 2 of the week starting on Monday 13 June is the 15th, whose only event is the one
    // added above.
    const EventDayPtr e = view->viewSet().at(2)->events().at(0);
    auto key = [&](int code) {
        view->keyDown(kit::Event::keyEvent(kit::EventType::KeyDown, code, QString()));
    };

    key(kit::KeyCodes::Space);  // nothing selected
    EXPECT_EQ(opened, nullptr);

    view->selectEvent(e);
    // The count is reset so that only closes caused by the keys below are counted.
    closes = 0;
    key(kit::KeyCodes::Space);
    EXPECT_EQ(opened, e);
    hoverOpen = true;
    opened = nullptr;
    // While the hover reports open, Space closes it and shows nothing.
    key(kit::KeyCodes::Space);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opened, nullptr);

    key(kit::KeyCodes::Escape);  // the open hover closes, the selection stays
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(view->selection(), e);
    hoverOpen = false;
    // With no hover open, Escape clears the selection and the event's selected flag.
    key(kit::KeyCodes::Escape);
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_FALSE(e->isSelected());
}

TEST_F(WeekViewScrollingFixture, InAWindowTheWheelAndTheScrollerMoveAllColumnsOfABusyWeek) {
#ifndef ZOLT_HAS_SAMPLE_STORE
    GTEST_SKIP() << "built without the sample store";
#else
    BusySampleWeek week;
    ASSERT_TRUE(week.open());
    // Days 4 to 10 March 2024 are filled, with each day's index passed along.
    for (int d = 0; d < 7; ++d) week.fillDay(yearArea->cellForDate(day(2024, 3, 4 + d)), d);
    setWorkday(0, 24);
    kit::Window window(QRectF(0, 0, 1000, 700));
    WeekView* view = makeView(1000, 700, 1, day(2024, 3, 6)).release();
    window.contentView()->addSubview(view);
    window.makeKeyAndOrderFront();
    view->setAccelerateScroll(3);
    // The scroller value and the columns' offset are both set to 0.2 so they agree before the
    // wheel.
    view->gui_vScroller()->setDoubleValue(0.2);
    view->scrollWheelProgress(0.2);
    auto columnsAt = [&](double y) {
        for (const WeekdayView* column : view->viewSet())
            if (column->eventsView()->frame().y() != y) return false;
        return true;
    };

    // The wheel over a column reaches the week view through the column.
    const WeekdayView* wednesday = view->viewSet().at(2);
    // The point lies 60 in from the Wednesday column's left edge at half its height, converted to
    // window coordinates. The window then routes the wheel to the column.
    const QPointF overWednesday =
        wednesday->convertPointToView(QPointF(60, wednesday->frame().height() / 2), nullptr);
    kit::Event wheelDown = kit::Event::scrollEvent(overWednesday, 0, -2, kit::EventPhase::None,
                                                   kit::EventPhase::None, false, 0, &window);
    wheelDown.setTimestamp(clock);
    window.sendEvent(wheelDown);
    // Factor 3 times delta -2 gives 6 steps, so the value is 0.2 + 6/150 = 0.24.
    EXPECT_NEAR(value(*view), 0.2 + 6 / 150.0, 1e-6);
    EXPECT_TRUE(columnsAt(view->viewSet().front()->yPosForScrollPercent(value(*view))));

    // A page down in the scroller's slot below the knob.
    WeekViewScroller* scroller = view->gui_vScroller();
    const QPointF below = scroller->convertPointToView(
        scroller->rectForPart(kit::Scroller::Part::IncrementPage).center(), nullptr);
    const double before = value(*view);
    window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, below, 0, 1, &window));
    window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, below, 0, 1, &window));
    // One page is 0.3 of the range, capped at 1.
    EXPECT_NEAR(value(*view), std::min(1.0, before + 0.3), 1e-6);
    EXPECT_TRUE(columnsAt(view->viewSet().front()->yPosForScrollPercent(value(*view))));

    // The arrows (of the style that has them) step up and back down.
    scroller->setScrollerStyle(kit::Scroller::Style::Legacy);
    const auto clickPart = [&](kit::Scroller::Part part) {
        const QPointF at =
            scroller->convertPointToView(scroller->rectForPart(part).center(), nullptr);
        window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, at, 0, 1, &window));
        window.sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, at, 0, 1, &window));
    };
    const double beforeArrows = value(*view);
    clickPart(kit::Scroller::Part::DecrementLine);
    const double afterUp = value(*view);
    EXPECT_LT(afterUp, beforeArrows);
    EXPECT_TRUE(columnsAt(view->viewSet().front()->yPosForScrollPercent(afterUp)));
    clickPart(kit::Scroller::Part::IncrementLine);
    // One step up followed by one step down returns to the starting value.
    EXPECT_NEAR(value(*view), beforeArrows, 1e-6);
    EXPECT_TRUE(columnsAt(view->viewSet().front()->yPosForScrollPercent(value(*view))));

    view->forcedRedraw();
    // The rendered content view is saved as an image for inspection.
    testsupport::saveForInspection(window.contentView()->renderToImage(),
                                   QStringLiteral("week-scrolled-busy-week"));
    delete view;
#endif
}
