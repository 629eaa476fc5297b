// Hour scrolling of the week view: one scroll fraction (0 the top of the
// day, 1 its end) shared by all columns, set by the scroller, the wheel with
// its soft bounce at the ends of the range the shown events need, and the
// operations that bring an hour into view; and the view's keys.

#include "weekview/WeekView.h"

#include "data/MyDate.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/ViewAnimation.h"
#include "platform/kit/Window.h"
#include "platform/store/Event.h"
#include "weekview/WDEventsView.h"
#include "weekview/WeekScrollAnimation.h"
#include "weekview/WeekViewScroller.h"
#include "weekview/WeekdayView.h"

#include <algorithm>

namespace {

constexpr double kPageStep = 0.3;
constexpr double kMaxWheelDelta = 10.0;
constexpr double kWheelDivisor = 150.0;
constexpr double kBounceOvershoot = 0.05;
constexpr double kBounceQuiet = 0.5;  // seconds after a bounce that out-of-range events are dropped
// The room, in hours, kept above or below an event the arrows scroll to.
constexpr double kKeyScrollMargin = 0.25;

std::function<double()>& clockFunction() {
    static std::function<double()> clock;
    return clock;
}

}  // namespace

void WeekView::setClock(std::function<double()> clock) {
    clockFunction() = std::move(clock);
}

double WeekView::now() {
    const auto& clock = clockFunction();
    return clock ? clock() : kit::Event::systemUptime();
}

void WeekView::scrollWheelProgress(double fraction) {
    if (viewSet_.empty()) return;
    const WeekdayView* first = viewSet_.front();
    const double y = first->yPosForScrollPercent(fraction);
    shownHour_ = first->hourForScrollPercent(fraction);
    if (gui_vScroller_) gui_vScroller_->setDoubleValue(fraction);
    for (WeekdayView* column : viewSet_) column->setEventsViewYpos(y);
    display();
}

// The columns' hour areas move; the scroller is left to the caller.
void WeekView::scrollToHourAnimate(double hour, bool animate) {
    shownHour_ = hour;
    if (viewSet_.empty()) return;
    const WeekdayView* first = viewSet_.front();
    const double y = first->yPosForScrollPercent(first->scrollPercentForHour(hour));
    if (!animate) {
        for (WeekdayView* column : viewSet_) column->setEventsViewYpos(y);
        return;
    }
    std::vector<kit::ViewAnimation::Entry> entries;
    for (WeekdayView* column : viewSet_) {
        WDEventsView* events = column->eventsView();
        if (!events) continue;
        QRectF end = events->frame();
        end.moveTop(y);
        entries.push_back({events, events->frame(), end, kit::ViewAnimation::Effect::None});
    }
    kit::ViewAnimation animation(entries);
    animation.setDuration(0.5);
    animation.setAnimationCurve(kit::Animation::Curve::EaseInOut);
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    animation.startAnimation();
}

void WeekView::scrollToStartOfDay() {
    scrollToHourAnimate(workdayStart_, true);
}

void WeekView::runScrollAnimation(double from, double to, double duration) {
    WeekScrollAnimation animation(duration, kit::Animation::Curve::EaseIn);
    animation.setFrameRate(20);
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    animation.setConfiguration({float(from), float(to), this});
    animation.startAnimation();
}

void WeekView::scrollAction(QObject*) {
    WeekViewScroller* scroller = gui_vScroller_;
    if (!scroller || viewSet_.empty()) return;
    using Part = kit::Scroller::Part;
    const Part part = scroller->hitPart();
    if (part == Part::NoPart) return;
    closeEventHover();
    const double v = scroller->doubleValue();
    const double s = viewSet_.front()->scrollDiffForHalfHour();
    double n = v;
    switch (part) {
        case Part::DecrementLine:
            n = v - s;
            break;
        case Part::IncrementLine:
            n = v + s;
            break;
        case Part::DecrementPage:
            n = v - kPageStep;
            break;
        case Part::IncrementPage:
            n = v + kPageStep;
            break;
        default:
            break;
    }
    n = std::clamp(n, 0.0, 1.0);
    if (part == Part::DecrementPage || part == Part::IncrementPage) {
        runScrollAnimation(v, n, 0.3);
        return;
    }
    scroller->setDoubleValue(n);
    display();
    if (!viewSet_.empty()) scrollToHourAnimate(viewSet_.front()->hourForScrollPercent(n), false);
}

void WeekView::discardPendingScrollWheelEvents() {
    if (kit::Window* win = window())
        while (win->nextEventMatchingMask(kit::EventMasks::ScrollWheel, 0.0)) {
        }
}

void WeekView::scrollHoursWithWheel(const kit::Event& event) {
    if (isTrackingTouches_) return;
    if (EventHoverHooks* hover = EventHoverHooks::shared(); hover && hover->scrollNotify(event))
        return;
    if (viewSet_.empty() || !gui_vScroller_) return;
    if (eventSetHasChanged_) calculateScrollBounds();
    double d = -event.deltaY();
    if (d == 0) return;
    if (accelerateScroll_ > 1) {
        accelerateScroll_ = std::min(accelerateScroll_, 10.0);
        d *= accelerateScroll_;
    }
    d = std::clamp(d, -kMaxWheelDelta, kMaxWheelDelta);
    const double v = gui_vScroller_->doubleValue();
    const double n = std::clamp(v + d / kWheelDivisor, 0.0, 1.0);
    const bool inRange = n > scrollMinBound_ && n < scrollMaxBound_;
    if (!(event.timestamp() - bounceTimeStamp_ > kBounceQuiet || inRange)) return;

    gui_vScroller_->setDoubleValue(n);
    display();
    scrollToHourAnimate(viewSet_.front()->hourForScrollPercent(n), false);

    const bool pastTop = d < 0 && n < scrollMinBound_;
    const bool pastBottom = d > 0 && n > scrollMaxBound_;
    if (pastTop || pastBottom) {
        const double b =
            pastTop ? std::max(0.0, n - kBounceOvershoot) : std::min(1.0, n + kBounceOvershoot);
        runScrollAnimation(v, b, 0.15);
        discardPendingScrollWheelEvents();
        runScrollAnimation(b, pastTop ? scrollMinBound_ : scrollMaxBound_, 0.3);
        discardPendingScrollWheelEvents();
        bounceTimeStamp_ = now();
    }
    kit::View::scrollWheel(event);
}

void WeekView::calculateScrollBounds() {
    if (viewSet_.empty()) return;
    double lo = 24, hi = 0;
    for (const WeekdayView* column : viewSet_) {
        lo = std::min<double>(lo, column->earliestEvent());
        hi = std::max<double>(hi, column->latestEvent());
    }
    lo = lo > workdayStart_ ? workdayStart_ : std::max(0.0, lo - 1);
    hi = workdayEnd_ > hi ? workdayEnd_ : std::min(24.0, hi + 1);
    const WeekdayView* first = viewSet_.front();
    scrollMinBound_ = first->scrollPercentForHour(lo);
    scrollMaxBound_ = std::max(first->maxScrollPercentForHour(hi), scrollMinBound_);
    eventSetHasChanged_ = false;
}

namespace {

// A day's events in the order the arrows go through them: the full-day ones
// as the header lists them, then the timed ones by their start.
std::vector<EventDayPtr> keyboardOrder(const WeekdayView* column) {
    std::vector<EventDayPtr> order;
    for (const EventDayPtr& e : column->fdevents())
        if (e) order.push_back(e);
    std::vector<EventDayPtr> timed;
    for (const EventDayPtr& e : column->events())
        if (e) timed.push_back(e);
    std::stable_sort(timed.begin(), timed.end(), [](const EventDayPtr& a, const EventDayPtr& b) {
        return a->startPercent() < b->startPercent();
    });
    order.insert(order.end(), timed.begin(), timed.end());
    return order;
}

}  // namespace

bool WeekView::moveSelectionWithArrow(int keyCode) {
    const int shown = int(std::min(viewSet_.size(), size_t(std::max(0, numberOfDaysInDisplay()))));
    if (shown == 0) return false;
    std::vector<std::vector<EventDayPtr>> days;
    for (int i = 0; i < shown; ++i) days.push_back(keyboardOrder(viewSet_[size_t(i)]));
    const auto placeIn = [&](int column) {
        const auto& day = days[size_t(column)];
        const auto it = std::find(day.begin(), day.end(), selection_);
        return it == day.end() ? -1 : int(it - day.begin());
    };
    // Where the selection stands: the column the arrows went to last when it
    // is still there, else the first that shows it.
    int column = -1, place = -1;
    if (selection_) {
        if (keyColumn_ >= 0 && keyColumn_ < shown && placeIn(keyColumn_) >= 0) column = keyColumn_;
        for (int i = 0; i < shown && column < 0; ++i)
            if (placeIn(i) >= 0) column = i;
        if (column >= 0) place = placeIn(column);
    }
    const bool forward =
        keyCode == kit::KeyCodes::DownArrow || keyCode == kit::KeyCodes::RightArrow;
    const bool alongDay = keyCode == kit::KeyCodes::DownArrow || keyCode == kit::KeyCodes::UpArrow;
    EventDayPtr target;
    int targetColumn = -1;
    if (column < 0) {
        // Nothing selected here: the first event of the week that way.
        for (int k = 0; k < shown && !target; ++k) {
            const int i = forward ? k : shown - 1 - k;
            const auto& day = days[size_t(i)];
            if (day.empty()) continue;
            target = forward ? day.front() : day.back();
            targetColumn = i;
        }
    } else if (alongDay) {
        const auto& day = days[size_t(column)];
        const int next = place + (forward ? 1 : -1);
        if (next >= 0 && next < int(day.size())) {
            target = day[size_t(next)];
            targetColumn = column;
        }
    } else {
        // The next day that way holding another event, at the same place in
        // its order as far as it reaches.
        for (int i = column + (forward ? 1 : -1); i >= 0 && i < shown && !target;
             i += forward ? 1 : -1) {
            std::vector<EventDayPtr> day = days[size_t(i)];
            day.erase(std::remove(day.begin(), day.end(), selection_), day.end());
            if (day.empty()) continue;
            target = day[size_t(std::min(place, int(day.size()) - 1))];
            targetColumn = i;
        }
    }
    if (!target) return false;
    selectEvent(target);
    keyColumn_ = targetColumn;
    scrollToShowEvent(target, viewSet_[size_t(targetColumn)]);
    return true;
}

void WeekView::scrollToShowEvent(const EventDayPtr& event, const WeekdayView* column) {
    if (!event || !event->event() || event->fulldayEvent() || !column || viewSet_.empty()) return;
    const MyDatePtr day = column->date();
    if (!day) return;
    // The event's hours in that column's day: one that began before it or
    // ends after it fills the day up to its edge.
    const QDateTime dayStart = day->startOfDay()->nsDate();
    const QDateTime nextDay = day->nextDay()->startOfDay()->nsDate();
    const auto hoursOf = [](const QDateTime& moment) {
        const MyDatePtr d = MyDate::dateWithNSDate(moment);
        return d->hourNum() + d->minuteNum() / 60.0;
    };
    const QDateTime start = event->event()->startDate(), end = event->event()->endDate();
    const double from = start <= dayStart ? 0.0 : hoursOf(start);
    const double to = std::max(from, end >= nextDay ? 24.0 : hoursOf(end));

    const WeekdayView* first = viewSet_.front();
    const double shown = first->visibleHours();
    if (shown >= 24.0) return;  // every hour shows
    const double current =
        gui_vScroller_ ? gui_vScroller_->doubleValue() : first->scrollPercentForHour(shownHour_);
    const double top = first->hourForScrollPercent(current);
    // Its start goes to the top when it lies above the hours shown or is
    // taller than they are; its end to the bottom when it lies below them.
    const bool startAtTop =
        to - from + 2 * kKeyScrollMargin >= shown || from - kKeyScrollMargin < top;
    if (!startAtTop && to + kKeyScrollMargin <= top + shown) return;
    const double wanted = startAtTop ? from - kKeyScrollMargin : to + kKeyScrollMargin - shown;
    const double fraction =
        std::clamp(first->scrollPercentForHour(std::clamp(wanted, 0.0, 24.0 - shown)), 0.0, 1.0);
    if (fraction == current) return;
    scrollWheelProgress(fraction);
}

void WeekView::keyDown(const kit::Event& event) {
    const EventDayPtr selected = selection_;
    switch (event.keyCode()) {
        case kit::KeyCodes::Space:
            if (!selected) break;
            if (eventHoverIsOpen())
                closeEventHover();
            else
                openInfosForEvent(selected);
            return;
        case kit::KeyCodes::Delete:
        case kit::KeyCodes::ForwardDelete:  // Backspace and Delete alike
            if (!selected) break;
            // One key press never removes every occurrence of a repeating event:
            // the user confirms that in the delete sheet first.
            if (selected->event() && selected->event()->isRecurring()) {
                if (const auto& sheet = services().eventDeleteSheet) sheet(this, selected);
            } else {
                selectionGotDeleted();
            }
            return;
        case kit::KeyCodes::UpArrow:
        case kit::KeyCodes::DownArrow:
        case kit::KeyCodes::LeftArrow:
        case kit::KeyCodes::RightArrow:
            moveSelectionWithArrow(event.keyCode());
            return;
        case kit::KeyCodes::Escape:
            stopAwaitingEvent();
            if (eventHoverIsOpen())
                closeEventHover();
            else
                selectEvent(nullptr);
            kit::Cursor::arrowCursor().set();
            return;
        default:
            break;
    }
    kit::View::keyDown(event);
}
