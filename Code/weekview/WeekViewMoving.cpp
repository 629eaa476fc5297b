// Moving a timed event with the mouse: up and down changes its time of day,
// sideways moves it to another shown day. The columns show a preview over a
// copy of the store event while the pointer moves over them, on quarter
// hours; Escape drops it. A pointer that leaves the columns (over the
// calendar list, the year area, out of the window) leaves the preview where
// it last was inside them, and the preview never starts on a day the week
// does not show. The release writes the move once, on the nearest quarter
// hour, and only when the start changed.

#include "weekview/WeekView.h"

#include "data/YearViewEventLoader.h"
#include "platform/kit/Cursor.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Window.h"
#include "platform/store/Event.h"
#include "weekview/WeekdayView.h"

#include <algorithm>
#include <cmath>

namespace {

// The column of a horizontal position in the view, kept within the shown ones.
int columnAt(double x, double innerX, double columnWidth, int n) {
    if (!(columnWidth > 0)) return 0;
    return std::clamp(int(std::floor((x - innerX) / columnWidth)), 0, n - 1);
}

// The moment `days` calendar days and `seconds` after `start`: the days keep
// the time of day also across a change of the clock.
QDateTime shifted(const QDateTime& start, int days, double seconds) {
    const MyDatePtr d = MyDate::dateWithNSDate(start);
    const MyDatePtr day = d->dateByAddingYearsMonthsDays(0, 0, days);
    const QDateTime sameTime =
        day->setHourMinute(d->hourNum(), d->minuteNum())->nsDate().addSecs(start.time().second());
    return sameTime.addSecs(qint64(std::llround(seconds)));
}

// The start a release writes: the day of `start` at its time rounded to the
// nearest quarter hour, from 0:00 to 23:45.
QDateTime releasedStart(const QDateTime& start) {
    const MyDatePtr d = MyDate::dateWithNSDate(start);
    double t = d->hourNum() + d->minuteNum() / 60.0;
    t = std::floor((t + 0.125) * 4) / 4;
    int h = int(std::floor(t));
    int m = int(std::floor((t - h) * 60));
    m = int(std::floor((m + 7) / 15.0)) * 15;
    if (h < 0) h = m = 0;
    if (h > 23 || (h == 23 && m > 45)) {
        h = 23;
        m = 45;
    }
    return d->setHourMinute(h, m)->nsDate();
}

}  // namespace

void WeekView::startDraggingEvent(const EventDayPtr& record) {
    if (!record || !record->event() || viewSet_.empty()) return;
    closeEventHover();
    const calstore::EventPtr stored = record->event();
    const QDateTime initialStart = stored->startDate(), initialEnd = stored->endDate();
    const qint64 duration = initialStart.secsTo(initialEnd);
    const QPointF startInWindow = record->dragStart();
    const QPointF startPoint = convertPointFromView(startInWindow, nullptr);

    // The columns show a copy of the record over a copy of the event: the
    // store event the loaders read stays as it is.
    auto moved = std::make_shared<calstore::Event>(*stored);
    auto preview = std::make_shared<EventDay>(*record);
    preview->setEvent(moved);
    preview->setIsInDragging(true);
    record->setIsInDragging(true);
    for (WeekdayView* column : viewSet_) column->setDraggedEvent(preview, stored);
    setInModalGesture(true);

    const int n = numberOfDaysInDisplay();
    const QRectF I = innerRectForDrawing();
    const double columnWidth = kit::width(I) / n;
    const int startColumn = columnAt(startPoint.x(), kit::minX(I), columnWidth, n);
    const double hh = viewSet_.front()->hourHeight();
    const MyDatePtr s = MyDate::dateWithNSDate(initialStart);
    const double f = 24 - s->hourNum() - s->minuteNum() / 60.0;
    const double quarterOffset = f - std::floor(4 * f) / 4;
    // The earliest and latest start on the shown days: from the first day's
    // 0:00 to the last day's 23:45, the latest start a release writes.
    const size_t shown = std::min(viewSet_.size(), size_t(std::max(1, n)));
    const MyDatePtr firstDay = viewSet_.front()->date();
    const MyDatePtr lastDay = viewSet_[shown - 1]->date();
    const QDateTime earliest = firstDay ? firstDay->setHourMinute(0, 0)->nsDate() : QDateTime();
    const QDateTime latest = lastDay ? lastDay->setHourMinute(23, 45)->nsDate() : QDateTime();

    kit::Cursor::closedHandCursor().push();
    bool abandoned = false;
    kit::Window* win = window();
    const bool wasKey = win && win->isKeyWindow();
    while (win) {
        const auto next = WeekdayView::nextEventOfPress(win, wasKey);
        if (!next || next->isMouseUp()) break;
        if (next->type() == kit::EventType::KeyDown) {
            abandoned = true;
            break;
        }
        const QPointF p = next->locationInWindow();
        const QPointF inView = convertPointFromView(p, nullptr);
        // Outside the columns the pointer points at no day and no time.
        if (!kit::pointInRect(inView, I)) continue;
        const double down = startInWindow.y() - p.y();
        const int days = columnAt(inView.x(), kit::minX(I), columnWidth, n) - startColumn;
        const double shift = std::floor(down / hh * 3600 / 900) * 900 + quarterOffset * 3600;
        QDateTime start = shifted(initialStart, days, shift);
        // Dragged above the first day's midnight or below the last day's:
        // the preview stops at the edge of the shown days.
        if (earliest.isValid() && start < earliest) start = earliest;
        if (latest.isValid() && start > latest) start = latest;
        // A step within the same quarter hour and day changes nothing shown.
        if (start == moved->startDate()) continue;
        const QDateTime before = moved->startDate(), beforeEnd = moved->endDate();
        moved->setStartDate(start);
        moved->setEndDate(start.addSecs(duration));
        // Only the days the preview leaves or reaches change.
        for (WeekdayView* column : viewSet_)
            if (column->dayOverlaps(before, beforeEnd) ||
                column->dayOverlaps(start, start.addSecs(duration)))
                column->forceRedrawEvents();
    }
    kit::Cursor::pop();
    kit::Cursor::arrowCursor().set();
    preview->setIsInDragging(false);
    record->setIsInDragging(false);

    bool keep = false;
    if (!abandoned) {
        const QDateTime start = releasedStart(moved->startDate());
        const QDateTime end = start.addSecs(duration);
        // Released where it is stored: nothing to write, and a repeating
        // event's occurrence stays part of its series.
        if (start != initialStart) {
            moved->setStartDate(start);
            moved->setEndDate(end);
            // A failed save shows the event where the store still has it.
            keep = YearViewEventLoader::updateStartTimeAndEndTimeForEvent(start, end, stored);
            if (keep) record->setIsNew(false);
        }
    }
    for (WeekdayView* column : viewSet_) column->resetDraggedEvent(!keep);
    // The selection ends with the move, which draws every column anew.
    selectEvent(nullptr);
    setInModalGesture(false);
}
