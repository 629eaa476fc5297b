// Sliding the week view to other days: the columns of the new days are built
// beside the shown ones and the whole row slides until they fill the view.
// Also the highlight of an event (its hour brought into view, selected,
// blinked) and the page indicator the slides and drags move.

#include "weekview/WeekView.h"

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Window.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearViewScroller.h"

#include <algorithm>
#include <cmath>

namespace {

std::function<void(const kit::Animation&)>& animationObserver() {
    static std::function<void(const kit::Animation&)> observer;
    return observer;
}

}  // namespace

void WeekView::setAnimationObserver(std::function<void(const kit::Animation&)> observer) {
    animationObserver() = std::move(observer);
}

void WeekView::runBlocking(kit::Animation& animation) {
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    if (const auto& observe = animationObserver()) observe(animation);
    animation.startAnimation();
}

// -- Moving

void WeekView::moveToWeekOf(const MyDatePtr& day) {
    if (!day) return;
    moveTo(newReferenceDateForDay(day));
}

void WeekView::fastMoveToWeekOf(const MyDatePtr& day) {
    acceleratedSlide_ = true;
    moveToWeekOf(day);
    acceleratedSlide_ = false;
}

void WeekView::moveTo(const MyDatePtr& firstDay) {
    // A move asked for while a slide runs (between its frames) is not taken:
    // the slide owns the columns until it ends.
    if (firstDay && !sliding_ && !(referenceDate_ && firstDay->isSameDateAs(referenceDate_))) {
        ensureYearOfDaysIsShown(firstDay);
        animateSlidingTo(firstDay);
        setReferenceDate(firstDay);
        repositionViewsDuringResize();
    }
    setNeedsDisplay(true);
}

void WeekView::showCalendarWeek(int week) {
    if (!referenceDateY_ || sliding_) return;
    MyDatePtr d = referenceDateY_->mondayInCalendarWeekUsNorm(week, weekStartsSunday_);
    if (!d) return;
    const int mode = effectiveDisplayMode();
    if ((mode == kWeek7Day || mode == kNext7Days) && weekStartsSunday_)
        d = d->dateByAddingYearsMonthsDays(0, 0, -1);
    if (referenceDate_ && d->isSameDateAs(referenceDate_)) {
        setNeedsDisplay(true);
        return;
    }
    if (YearViewScroller* area = yearArea()) area->ensureYearIsShown(referenceDateY_->yearNum());
    ensureYearOfDaysIsShown(d);
    animateSlidingTo(d);
    setReferenceDate(d);
    // Week 1 counts in the year of its Thursday, also when its Monday lies in
    // December.
    if (week == 1) {
        referenceDateY_ = d->nextThursday();
        weeksInYear_ = referenceDateY_->weeksInYear();
        activateCalWeekHover();
    }
    repositionViewsDuringResize();
    setNeedsDisplay(true);
}

void WeekView::ensureYearOfDaysIsShown(const MyDatePtr& firstDay, int count) {
    YearViewScroller* year = yearArea();
    if (!year) return;
    const int days = count < 0 ? numberOfDaysInDisplay() : count;
    MyDatePtr day = firstDay;
    for (int i = 0; i < days && day; ++i, day = day->nextDay()) {
        if (year->cellForDate(day)) continue;
        // The year area builds its pages anew: the week keeps the keyboard
        // if it had it.
        kit::Window* win = window();
        const bool wasFirst = win && win->firstResponder() == this;
        year->ensureYearIsShown(day->yearNum());
        if (wasFirst) win->makeFirstResponder(this);
        return;
    }
}

YearViewCellPtr WeekView::yearAreasCellFor(WeekdayView* column) {
    const MyDatePtr day = column ? column->date() : nullptr;
    if (!day) return column ? column->dataCell() : nullptr;
    YearViewScroller* area = yearArea();
    const YearViewCellPtr cell = area ? area->cellForDate(day) : nullptr;
    return cell ? cell : column->dataCell();
}

// -- The slide

void WeekView::animateSlidingTo(const MyDatePtr& firstDay) {
    const int off = dateOffsetFromTo(referenceDate_, firstDay);
    if (off == 0 || !firstDay) return;
    if (viewSet_.empty()) {
        // Nothing shown to slide away from: the new days simply appear.
        referenceDate_ = firstDay;
        initViews();
        return;
    }
    sliding_ = true;
    const std::vector<WeekdayView*> columns = createSlideSetForRefDate(firstDay, off);
    // The slide runs the event loop: columns that go meanwhile are passed
    // over, and a set that lost any is no longer whole, so that the new days
    // are built afresh instead.
    const SlideColumns held(columns.begin(), columns.end());
    slideViews(columns, off);
    std::vector<WeekdayView*> set;
    for (const QPointer<WeekdayView>& column : held)
        if (column) set.push_back(column);
    if (set.size() == held.size()) {
        adoptSlideSet(set, off);
    } else {
        viewSet_ = set;
        referenceDate_ = firstDay;
        initViews();
    }
    sliding_ = false;
    // What the loaders brought meanwhile reaches the days now shown.
    runHeldBackRefresh();
}

void WeekView::adoptSlideSet(const std::vector<WeekdayView*>& set, int off) {
    const size_t n = size_t(viewSetMaxIndex()) + 1;
    const size_t first = off > 0 && set.size() >= n ? set.size() - n : 0;
    viewSet_.clear();
    for (size_t i = 0; i < set.size(); ++i) {
        if (i >= first && i < first + n) {
            viewSet_.push_back(set[i]);
        } else {
            set[i]->removeFromSuperview();
            set[i]->deleteLater();
        }
    }
}

std::vector<WeekdayView*> WeekView::createSlideSetForRefDate(const MyDatePtr& firstDay, int off,
                                                             bool asTheyCome) {
    std::vector<WeekdayView*> set;
    if (!firstDay || viewSet_.empty()) return set;
    const int n = viewSetMaxIndex() + 1;
    const QRectF B = bounds();
    const QRectF I = innerRectForDrawing();
    const double w = kit::width(I) / n;
    WeekdayView* front = viewSet_.front();
    // The new columns show the same hours as the shown ones.
    const double y0 = front->yPosForScrollPercent(front->scrollPercentForHour(shownHour_));
    const int mode = effectiveDisplayMode();
    const bool dayByDay = mode == kNext7Days || mode == kNext5Days;

    // The new columns are drawn together once placed.
    std::vector<WeekdayView*> fresh;
    auto addNew = [&](MyDatePtr day, double x, int k) {
        // The new days may lie in a year no page holds yet: each column
        // gets its day cell.
        ensureYearOfDaysIsShown(day, k);
        for (int i = 0; i < k && day; ++i, day = day->nextDay()) {
            WeekdayView* column = newColumnForDay(day);
            // The hours of the shown columns, until the slide ends.
            column->setHeaderCover(front->headerCover());
            column->setFrame(kit::makeRect(x, kit::minY(I), std::floor(w + 0.5), kit::height(I)));
            column->setEventsViewYpos(y0);
            column->setPositionInView(k == 1 ? 5 : i == 0 ? 2 : i == k - 1 ? 4 : 3);
            fresh.push_back(column);
            set.push_back(column);
            x = std::floor(x + w + 0.5);
        }
    };

    if (off < 0) {
        const int k = std::min(-off, n);
        MyDatePtr day = firstDay;
        if (dayByDay && -off < n && front->date())
            day = front->date()->dateByAddingYearsMonthsDays(0, 0, -k);
        addNew(day, std::floor(kit::minX(B) - w * k), k);
    }
    for (WeekdayView* column : viewSet_) set.push_back(column);
    if (off > 0) {
        const int k = std::min(off, n);
        MyDatePtr day = firstDay;
        if (dayByDay && off < n && viewSet_.back()->date())
            day = viewSet_.back()->date()->nextDay();
        addNew(day, kit::minX(B) + kit::width(B), k);
    }
    // A drag or swipe follows the pointer while the painters draw. A slide
    // asked for at once leaves the window answering while they are drawn; a
    // slide inside another gesture's tracking loop leaves its events to it.
    if (asTheyCome)
        WeekdayView::drawOffscreenAsTheyCome(fresh);
    else
        WeekdayView::drawOffscreenTogether(fresh, !inModalGesture());
    return set;
}

WVAnimationConfig WeekView::prepareAnimationConfigFor(const std::vector<WeekdayView*>& set,
                                                      int off) {
    const int n = viewSetMaxIndex() + 1;
    const int count = int(set.size());
    const int k = std::min(std::abs(off), n);
    const QRectF I = innerRectForDrawing();
    const float w = float(kit::width(I)) / float(n);
    WVAnimationConfig c;
    c.viewCount = count;
    c.slideSet.assign(set.begin(), set.end());
    c.borderWidth = 40.0f;
    c.xBase = float(kit::minX(I));
    c.yBase = float(kit::minY(I));
    c.width = w;
    c.refOffset = off;
    c.refIndex = off < 0 ? 0 : count - n;
    c.rearIndex = n - 1;
    c.frontIndex = count - n;
    c.slideByPixels = w * float(k);
    c.dir = off <= 0 ? 1.0f : -1.0f;
    c.caller = this;
    return c;
}

void WeekView::slideViews(const std::vector<WeekdayView*>& set, int off) {
    WeekViewAnimation animation(acceleratedSlide_ ? 0.1 : 0.5, kit::Animation::Curve::EaseIn);
    animation.setFrameRate(40);
    animation.setConfiguration(prepareAnimationConfigFor(set, off));
    const SlideColumns held(set.begin(), set.end());
    for (WeekdayView* column : set) column->willStartLiveMove();
    runBlocking(animation);
    for (const QPointer<WeekdayView>& column : held)
        if (column) column->didEndLiveMove();
}

void WeekView::updateAnimationProgress(double progress) {
    moveIndicatorTo(progress);
}

// -- An event that reaches the week after it was asked for

void WeekView::awaitEventOfShownDays(const calstore::EventPtr& event) {
    // What the loaders can still bring lies in the shown days; an event of
    // other days never comes. A moment's event counts in the day it begins.
    const QDateTime start = event->startDate();
    const QDateTime end = std::max(event->endDate(), start.addSecs(1));
    const bool shown = std::any_of(viewSet_.begin(), viewSet_.end(), [&](WeekdayView* column) {
        return column && column->dayOverlaps(start, end);
    });
    if (!shown) return;
    // Nothing else stays selected meanwhile: the commands would act on it.
    selectEvent(nullptr);
    awaited_ = AwaitedEvent{event->uid(), event->occurrence()};
}

void WeekView::takeAwaitedEvent() {
    if (!awaited_) return;
    // Its box among the hours or, a full-day event, its row in the header of
    // its first shown day.
    EventDayPtr record;
    WeekdayView* holder = nullptr;
    for (WeekdayView* column : viewSet_) {
        if (!column) continue;
        for (const auto* list : {&column->events(), &column->fdevents()})
            for (const EventDayPtr& entry : *list) {
                const calstore::EventPtr own = entry ? entry->event() : nullptr;
                if (!record && own && own->uid() == awaited_->uid &&
                    own->occurrence() == awaited_->occurrence) {
                    record = entry;
                    holder = column;
                }
            }
        if (record) break;
    }
    if (!record) {
        // Changes on their way may still bring it: those waiting for their
        // quiet period, and those handed on whose loaders have not changed
        // the pages yet (this refresh may have been asked for before they
        // were handed on). Once none are, it is not coming, and a later
        // refresh must not select it out of nowhere.
        const std::shared_ptr<CalendarSources> sources = YearViewEventLoader::calendarSources();
        const bool undelivered = sources && sources->hasUndeliveredEventChanges();
        if (!undelivered && !YearViewEventLoader::eventUpdatesUnderway()) stopAwaitingEvent();
        return;
    }
    stopAwaitingEvent();
    selectEvent(record);
    scrollToShowEvent(record, holder);
}

// -- The page indicator

void WeekView::moveIndicatorTo(double value) {
    dotOffset_ = dotDirection_ * std::clamp(value, -1.0, 1.0);
}

void WeekView::centerIndicator() {
    dotOffset_ = 0;
    dotDirection_ = 0;
    setNeedsDisplay(true);
}

// -- Highlighting an event

void WeekView::highlightCalEvent(const calstore::EventPtr& event) {
    if (!event || viewSet_.empty()) return;
    // A full-day event shows in the headers, above the hours: it has no hour
    // to bring into view, and it is selected as a click on its row does.
    if (!event->isAllDay()) {
        WeekdayView* front = viewSet_.front();
        const double hour = MyDate::dateWithNSDate(event->startDate())->hourNum();
        const double q = front->scrollPercentForHour(hour);
        if (!front->hourIsVisible(hour)) {
            scrollToHourAnimate(hour, false);
            scrollWheelProgress(q);
        }
    }
    const EventDayPtr record = eventDayForCalEvent(event);
    if (!record) {
        awaitEventOfShownDays(event);
        return;
    }
    selectEvent(record);
    if (record->fulldayEvent()) return;
    // Out and in, twice.
    WeekEventBlinkAnimation blink(0.18, kit::Animation::Curve::EaseIn);
    blink.setFrameRate(10);
    for (const bool appear : {false, true, false, true}) {
        blink.setConfiguration({appear, record, this});
        runBlocking(blink);
    }
}
