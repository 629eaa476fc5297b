/*
 * Draws and drives a month calendar widget. Its state is month_ (the first day of the month shown)
 * and anchor_ and end_ (the two ends of the selection). cellRect, dayAt and arrowRect map between
 * pixels and a 7-by-6 grid of days that starts at firstShownDay. The mouse and key handlers route
 * every change of selection through userMoved, which clamps to the minimum day, repaints, and
 * calls `picked` only when the first or last day really changed. showMonth changes only which
 * month is shown, never the selection.
 */
#include "platform/kit/MonthGrid.h"

#include "platform/foundation/UserCalendar.h"
#include "platform/kit/Event.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kit {

namespace {

// Pixel heights of the title row with its arrows and of the weekday-name row; the day grid takes
// the rest of the height.
constexpr int kTitleHeight = 22;
constexpr int kWeekdayHeight = 16;
constexpr int kArrowWidth = 24;
// Six rows always suffice: a 31-day month starting in the last column fills 1 day of row 0, then
// 28 days in rows 1 to 4, and 2 days in row 5.
constexpr int kWeeks = 6;

QDate firstOfMonth(const QDate& d) {
    return QDate(d.year(), d.month(), 1);
}

}  // namespace

// Strong focus lets a tab or a click give the widget focus, so keyPressEvent receives the arrow
// keys; the widget starts with today selected as a single day.
MonthGrid::MonthGrid() {
    setFocusPolicy(Qt::StrongFocus);
    const QDate today = QDate::currentDate();
    anchor_ = end_ = today;
    month_ = firstOfMonth(today);
}

void MonthGrid::setSelection(const QDate& first, const QDate& last) {
    // Invalid dates are ignored, and the ends are stored ordered, with the anchor at the earlier
    // day.
    if (!first.isValid() || !last.isValid()) return;
    // The user's own selection coming back keeps its anchor.
    if (first == firstSelected() && last == lastSelected()) return;
    anchor_ = std::min(first, last);
    end_ = std::max(first, last);
    update();
}

void MonthGrid::showMonth(const QDate& anyDay) {
    if (!anyDay.isValid()) return;
    month_ = firstOfMonth(anyDay);
    update();
}

// Any stored value outside 1 to 7, including the default 0, falls back to the user calendar.
int MonthGrid::firstWeekday() const {
    return firstWeekday_ >= 1 && firstWeekday_ <= 7
               ? firstWeekday_
               : foundation::UserCalendar::current().firstWeekday();
}

void MonthGrid::setFirstWeekday(int weekday) {
    if (weekday == firstWeekday_) return;
    firstWeekday_ = weekday;
    update();
}

// Steps back from the 1st to the nearest first weekday. With first weekday 1 and the 1st on
// weekday 4: (4-1+7)%7 = 3 days back. The +7 keeps the result non-negative: weekday 1 with first 2
// gives (1-2+7)%7 = 6.
QDate MonthGrid::firstShownDay() const {
    const int first = firstWeekday();
    const int weekday = foundation::UserCalendar::weekdayOfDate(month_);
    return month_.addDays(-((weekday - first + 7) % 7));
}

int MonthGrid::gridTop() const {
    return kTitleHeight + kWeekdayHeight;
}

QRect MonthGrid::cellRect(int index) const {
    const int row = index / 7, col = index % 7;
    const int h = height() - gridTop();
    return QRect(width() * col / 7, gridTop() + h * row / kWeeks,
                 width() * (col + 1) / 7 - width() * col / 7,
                 h * (row + 1) / kWeeks - h * row / kWeeks);
}

QRect MonthGrid::rectOfDay(const QDate& day) const {
    const qint64 index = firstShownDay().daysTo(day);
    if (!day.isValid() || index < 0 || index >= 7 * kWeeks) return QRect();
    return cellRect(int(index));
}

// Inverse of cellRect. A point above the grid gets row -1. With `nearest`, the column and row are
// clamped, so a drag past the right edge lands on that row's last day. The max(1, …) guards keep a
// collapsed widget from dividing by zero.
QDate MonthGrid::dayAt(const QPoint& p, bool nearest) const {
    const int h = std::max(1, height() - gridTop());
    int col = p.x() * 7 / std::max(1, width());
    int row = p.y() < gridTop() ? -1 : (p.y() - gridTop()) * kWeeks / h;
    if (!nearest && (col < 0 || col >= 7 || row < 0 || row >= kWeeks)) return QDate();
    col = std::clamp(col, 0, 6);
    row = std::clamp(row, 0, kWeeks - 1);
    return firstShownDay().addDays(row * 7 + col);
}

// A negative direction is the left arrow (previous month); any other is the right arrow.
QRect MonthGrid::arrowRect(int direction) const {
    return direction < 0 ? QRect(0, 0, kArrowWidth, kTitleHeight)
                         : QRect(width() - kArrowWidth, 0, kArrowWidth, kTitleHeight);
}

void MonthGrid::setMinimumDay(const QDate& day) {
    minimumDay_ = day;
    update();
}

// Clamps rather than rejects. mousePressEvent compares allowed(day) with the day to refuse early
// days, while userMoved uses it to pin key moves at the minimum.
QDate MonthGrid::allowed(const QDate& day) const {
    return minimumDay_.isValid() && day.isValid() && day < minimumDay_ ? minimumDay_ : day;
}

// Outside range mode the anchor follows `end`, so only one day is ever selected. The old ends are
// captured first so that a move that changes nothing, such as a key press held at the minimum,
// does not call `picked`.
void MonthGrid::userMoved(const QDate& anchor, const QDate& end) {
    if (!anchor.isValid() || !end.isValid()) return;
    const QDate wasFirst = firstSelected(), wasLast = lastSelected();
    anchor_ = allowed(range_ ? anchor : end);
    end_ = allowed(end);
    update();
    if ((firstSelected() != wasFirst || lastSelected() != wasLast) && picked)
        picked(firstSelected(), lastSelected());
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QColor text = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const QColor grey = pal.color(QPalette::Disabled, QPalette::Text);

    // Title and arrows.
    const QLocale locale;
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(text);
    p.drawText(QRect(0, 0, width(), kTitleHeight), Qt::AlignCenter,
               locale.standaloneMonthName(month_.month()) + QLatin1Char(' ') +
                   QString::number(month_.year()));
    p.setPen(Qt::NoPen);
    p.setBrush(text);
    for (int direction : {-1, 1}) {
        const QPointF c = QRectF(arrowRect(direction)).center();
        const double s = 4;
        // The tip points the way the arrow goes.
        const QPointF tri[3] = {c + QPointF(-direction * s, -s), c + QPointF(-direction * s, s),
                                c + QPointF(direction * s, 0)};
        p.drawPolygon(tri, 3);
    }

    // Weekday names, from the first weekday on.
    p.setFont(font());
    p.setPen(grey);
    // The weekday names come from the dates of the first row, so they follow firstWeekday.
    const QDate first = firstShownDay();
    for (int col = 0; col < 7; ++col) {
        const QRect cell = cellRect(col);
        p.drawText(QRect(cell.x(), kTitleHeight, cell.width(), kWeekdayHeight), Qt::AlignCenter,
                   locale.standaloneDayName(first.addDays(col).dayOfWeek(), QLocale::NarrowFormat));
    }

    // Days; the selection is one band per week row.
    const QColor highlight =
        pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    const QDate selFirst = firstSelected(), selLast = lastSelected();
    for (int i = 0; i < 7 * kWeeks; ++i) {
        const QDate day = first.addDays(i);
        const QRect cell = cellRect(i);
        const bool selected = day >= selFirst && day <= selLast;
        if (selected) p.fillRect(cell.adjusted(0, 1, 0, -1), highlight);
        // Days outside the shown month, or before the minimum, are greyed; selected days use the
        // highlighted text colour either way.
        const bool inMonth = day.month() == month_.month() && allowed(day) == day;
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : inMonth ? text : grey);
        p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    }
    // The dotted ring marks end_, the day that arrow keys move from; rectOfDay is empty when end_
    // is off the grid, and then no ring is drawn.
    if (hasFocus()) {
        const QRect cell = rectOfDay(end_);
        if (!cell.isEmpty()) {
            p.setPen(QPen(text, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(1, 1, -2, -2));
        }
    }
}

void MonthGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    const QPoint p = e->position().toPoint();
    // Arrows are checked first. They lie in the title row, where dayAt without `nearest` finds no
    // day.
    for (int direction : {-1, 1}) {
        if (arrowRect(direction).contains(p)) {
            showMonth(month_.addMonths(direction));
            return;
        }
    }
    const QDate day = dayAt(p, false);
    // A press outside the grid or on a day before the minimum starts no tracking.
    if (!day.isValid() || allowed(day) != day) return;
    pressed_ = day;
    tracking_ = true;
    // Shift-click keeps the far end as the anchor. With a run of 10 to 15, a shift-click on 5 uses
    // 15 as the anchor, giving 5 to 15; a shift-click on 20 uses 10, giving 10 to 20.
    if (range_ && (e->modifiers() & Qt::ShiftModifier))
        userMoved(day < firstSelected() ? lastSelected() : firstSelected(), day);
    else
        userMoved(day, day);
}

void MonthGrid::mouseMoveEvent(QMouseEvent* e) {
    if (!tracking_ || !(e->buttons() & Qt::LeftButton)) return e->ignore();
    // Uses `nearest` so that dragging off the grid keeps extending the selection. Passing anchor_
    // leaves single-day mode following the mouse.
    const QDate day = dayAt(e->position().toPoint(), true);
    if (day != end_) userMoved(anchor_, day);
}

void MonthGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !tracking_) return e->ignore();
    tracking_ = false;
    const QDate day = dayAt(e->position().toPoint(), false);
    // Only a click (the release lands on the pressed day, without Shift) on a day of another month
    // flips to that month; a drag that ends elsewhere leaves the month alone.
    if (day == pressed_ && !(e->modifiers() & Qt::ShiftModifier) && firstOfMonth(day) != month_)
        showMonth(day);
    pressed_ = QDate();
}

void MonthGrid::keyPressEvent(QKeyEvent* e) {
    // Page keys change only the shown month, not the selection.
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
        showMonth(month_.addMonths(e->key() == Qt::Key_PageUp ? -1 : 1));
        return;
    }
    const int step = Event::gridStepForQtKey(e->key(), 7);
    // A step of 0 means the key is not a move, so the key is passed on.
    if (step == 0) return e->ignore();
    const QDate day = end_.addDays(step);
    const bool extend = range_ && (e->modifiers() & Qt::ShiftModifier);
    userMoved(extend ? anchor_ : day, day);
    if (firstOfMonth(day) != month_) showMonth(day);
}

}  // namespace kit
