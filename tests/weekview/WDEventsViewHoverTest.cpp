// Hovering a timed event in the week: the pointer resting on its box opens
// the event's hover beside the box, as the header's rows and marks open
// theirs; a shorter pass and the empty hours open nothing.

#include "weekview/WeekViewTestSupport.h"

#include "platform/foundation/Timer.h"
#include "platform/kit/Event.h"
#include "platform/kit/Window.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekdayView.h"

#include <functional>

using namespace wvtest;

namespace {

class WDEventsViewHoverFixture : public WeekViewFixture {
protected:
    void SetUp() override {
        WeekViewFixture::SetUp();
        WDEventsView::setTimerClock(&clock);
        WatchedEventHover& hover = watchEventHover();
        hover.open = [this] { return bool(shown); };
        hover.shown = [this](const EventDayPtr& e, const QRectF& r, kit::View* anchor) {
            shown = e;
            shownRect = r;
            shownAnchor = anchor;
            ++opened;
        };
        hover.closed = [this](QObject*) { shown = nullptr; };
        calstore::EventPtr event =
            yvtest::makeEvent(yvtest::berlinAt(2011, 6, 15, 10), yvtest::berlinAt(2011, 6, 15, 12),
                              QStringLiteral("Dentist"));
        calstore::EventPtr other =
            yvtest::makeEvent(yvtest::berlinAt(2011, 6, 15, 14), yvtest::berlinAt(2011, 6, 15, 16),
                              QStringLiteral("Gym"));
        YearViewCellPtr cell = yearArea->cellForDate(day(2011, 6, 15));
        cell->addEventFromCalendar(event, calendar);
        cell->addEventFromCalendar(other, calendar);
        for (const EventDayPtr& r : *cell->events()) (r->event() == event ? dentist : gym) = r;

        window = std::make_unique<kit::Window>(QRectF(0, 0, 1000, 700));
        view = drawnWeek(day(2011, 6, 15)).release();
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        for (WeekdayView* c : view->viewSet())
            if (c->date() && dateOf(c->date()) == QDate(2011, 6, 15)) wednesday = c;
        ASSERT_TRUE(wednesday && dentist && gym);
        // The hours of the morning and the afternoon in sight.
        view->scrollToHourAnimate(9.0, false);
        wednesday->eventsView()->renderToImage();
        away();
    }
    void TearDown() override {
        window.reset();
        WDEventsView::setTimerClock(nullptr);
        WeekViewFixture::TearDown();
    }

    // The middle of an event's box, in the window.
    QPointF middleOf(const EventDayPtr& e) const {
        const QRectF box = wednesday->visibleRectForEvent(e);
        return wednesday->eventsView()->convertPointToView(box.center(), nullptr);
    }
    void moveTo(const QPointF& inWindow) {
        window->sendEvent(
            kit::Event::mouseEvent(kit::EventType::MouseMoved, inWindow, 0, 0, window.get()));
    }
    void away() { moveTo(QPointF(-50, -50)); }

    foundation::ManualClock clock;
    CalendarPtr calendar =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, Qt::blue, QStringLiteral("Work"));
    std::unique_ptr<kit::Window> window;
    WeekView* view = nullptr;  // owned by the window
    WeekdayView* wednesday = nullptr;
    EventDayPtr dentist, gym, shown;
    QRectF shownRect;
    kit::View* shownAnchor = nullptr;
    int opened = 0;
};

}  // namespace

TEST_F(WDEventsViewHoverFixture, RestingOnATimedEventOpensItsHoverBesideItsBox) {
    const QPointF p = middleOf(dentist);
    ASSERT_FALSE(wednesday->visibleRectForEvent(dentist).isEmpty());
    moveTo(p);
    EXPECT_TRUE(wednesday->eventsView()->hoverPending());
    clock.advance(0.55);
    EXPECT_EQ(opened, 0);
    clock.advance(0.05);
    ASSERT_EQ(shown, dentist);
    EXPECT_EQ(shownAnchor, wednesday->eventsView());
    EXPECT_EQ(shownRect, wednesday->visibleRectForEvent(dentist));
    // Moving within the box, or back onto it, opens nothing more.
    moveTo(p + QPointF(2, 2));
    clock.advance(2);
    EXPECT_EQ(opened, 1);

    // Resting on the other event shows that one.
    moveTo(middleOf(gym));
    clock.advance(WDEventsView::kHoverDelay);
    EXPECT_EQ(shown, gym);
    EXPECT_EQ(opened, 2);
}

TEST_F(WDEventsViewHoverFixture, APassAndTheEmptyHoursOpenNothing) {
    struct Case {
        const char* what;
        std::function<void()> after;  // what follows the pointer's arrival on the box
    };
    const Case cases[] = {
        {"left before the delay", [this] { away(); }},
        {"went on to the empty hours",
         [this] { moveTo(middleOf(dentist) - QPointF(0, 1.5 * wednesday->hourHeight())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        away();
        moveTo(middleOf(dentist));
        clock.advance(WDEventsView::kHoverDelay / 2);
        c.after();
        clock.advance(2 * WDEventsView::kHoverDelay);
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(wednesday->eventsView()->hoverPending());
    }
}

// The pointer gone from the event whose hover it opened, the hover is asked
// to close after a moment (it stays while the pointer is on it); back on the
// event within that moment, it stays.
TEST_F(WDEventsViewHoverFixture, LeavingTheEventClosesItsHoverAfterAMoment) {
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"out of the hours", [this] { away(); }},
        {"to the empty hours",
         [this] { moveTo(middleOf(dentist) - QPointF(0, 1.5 * wednesday->hourHeight())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moveTo(middleOf(dentist));
        clock.advance(WDEventsView::kHoverDelay);
        ASSERT_EQ(shown, dentist);
        c.leave();
        clock.advance(WDEventsView::kDehoverDelay / 2);
        EXPECT_EQ(shown, dentist);
        clock.advance(WDEventsView::kDehoverDelay);
        EXPECT_EQ(shown, nullptr) << "the hover stays after the pointer left";
    }

    moveTo(middleOf(dentist));
    clock.advance(WDEventsView::kHoverDelay);
    ASSERT_EQ(shown, dentist);
    away();
    clock.advance(WDEventsView::kDehoverDelay / 2);
    moveTo(middleOf(dentist));
    clock.advance(2 * WDEventsView::kDehoverDelay);
    EXPECT_EQ(shown, dentist) << "back on the event, the hover closed";
}
