/*
 * Keeps a point in time as the control's value and shows it through one hosted widget chosen by
 * style: a QDateTimeEdit text field, a MonthGrid calendar or a ClockFace. rebuild creates that
 * widget and wires its callback to userChanged, which clamps to the minimum day, stores the value
 * and interval, and sends the action. Setters called from code go through refresh, which pushes
 * date_ and interval_ back into the widget while refreshing_ makes the field ignore its own change
 * signal. Days and times of day come from the user calendar; the text field runs in UTC, and on a
 * fixed day when it shows time only.
 */
#include "platform/kit/DatePicker.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/kit/ClockFace.h"
#include "platform/kit/MonthGrid.h"
#include "platform/kit/Window.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

using foundation::UserCalendar;

// The day a time-only field keeps: Qt pins such a field to the day it holds
// when its format is set.
const QDate kTimeFieldDay(2001, 1, 1);

QDate dayOf(const QDateTime& date) {
    return UserCalendar::current().localDate(date);
}

QTime timeOf(const QDateTime& date) {
    const UserCalendar::Components c = UserCalendar::current().components(date);
    return QTime(c.hour, c.minute, c.second, c.millisecond);
}

// The point in time of a local day and time of day.
QDateTime at(const QDate& day, const QTime& time) {
    // The calendar gets whole seconds and the milliseconds are added after, so 14:05:30.250 is
    // built as 14:05:30 plus 250 ms.
    return UserCalendar::current()
        .dateFromComponents(day.year(), day.month(), day.day(), time.hour(), time.minute(),
                            time.second())
        .addMSecs(time.msec());
}

QString displayFormat(const QLocale& locale, DatePicker::Elements elements) {
    // A short format such as "M/d/yy" becomes "M/d/yyyy"; one that already has yyyy stays.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // Two-digit years would leave the century to guesswork.
    if (!date.contains(QLatin1String("yyyy"))) date.replace(QLatin1String("yy"), "yyyy");
    // Times are picked to the minute, and written in 24 hours as the program
    // writes every time of day (a 12-hour locale's half of the day goes).
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Drops the seconds with their separator, so "HH:mm:ss" becomes "HH:mm".
    time.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    // Removes the AM/PM marker with the spaces, including no-break spaces, around it; "h:mm AP"
    // becomes "h:mm", then "H:mm" once h turns to H.
    static const QRegularExpression halfOfDay(
        QStringLiteral("[\\s\\x{a0}\\x{202f}]*\\b(AP|ap|A|a)\\b[\\s\\x{a0}\\x{202f}]*"));
    time.remove(halfOfDay);
    time.replace(u'h', u'H');
    switch (elements) {
        case DatePicker::Elements::Date:
            return date;
        case DatePicker::Elements::Time:
            return time;
        case DatePicker::Elements::DateAndTime:
            break;
    }
    return date + QLatin1Char(' ') + time;
}

}  // namespace

DatePicker::DatePicker(const QRectF& frame, Style style, Elements elements)
    : Control(frame), style_(style), elements_(elements) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Rounds down to the whole minute: 12:34:56.789 loses 56789 ms and becomes 12:34:00.000.
    date_ = now.addMSecs(-(now.toMSecsSinceEpoch() % 60000));
    storeValue(date_);
    rebuild();
}

void DatePicker::setDatePickerElements(Elements elements) {
    if (elements == elements_) return;
    elements_ = elements;
    // Only the text field's format depends on the elements; the grid and clock stay as built.
    if (style_ == Style::TextField) rebuild();
}

void DatePicker::setDatePickerMode(Mode mode) {
    mode_ = mode;
    if (grid_) grid_->setRangeMode(mode == Mode::Range);
    refresh(false);
}

void DatePicker::setDateValue(const QDateTime& date) {
    foundation::requireMainThread("DatePicker::setDateValue");
    if (!date.isValid()) return;
    // A day before the minimum moves to the minimum day, keeping the time of day.
    date_ = minimumDate_.isValid() && dayOf(date) < minimumDate_ ? at(minimumDate_, timeOf(date))
                                                                 : date;
    storeValue(date_);
    refresh(true);
}

void DatePicker::setTimeInterval(double seconds) {
    if (!std::isfinite(seconds)) return;
    interval_ = seconds;
    refresh(false);
}

QDate DatePicker::displayedMonth() const {
    return grid_ ? grid_->month() : QDate();
}

QRectF DatePicker::rectOfDay(const QDate& day) const {
    if (!grid_) return QRectF();
    const QRect r = grid_->rectOfDay(day);
    if (r.isEmpty()) return QRectF();
    // The grid's rows run downwards, the view's y upwards.
    return QRectF(r.x(), bounds().height() - r.y() - r.height(), r.width(), r.height());
}

QDateTimeEdit* DatePicker::dateTimeEdit() const {
    return edit_;
}

MonthGrid* DatePicker::monthGrid() const {
    return grid_;
}

ClockFace* DatePicker::clockFace() const {
    return clock_;
}

QDateTime DatePicker::editValue() const {
    // A time-only field is pinned to kTimeFieldDay, a date-only one to midnight; built as UTC so
    // the UTC field shows the local parts unchanged.
    const QDate day = elements_ == Elements::Time ? kTimeFieldDay : dayOf(date_);
    const QTime time = elements_ == Elements::Date ? QTime(0, 0) : timeOf(date_);
    return QDateTime(day, time, Qt::UTC);
}

void DatePicker::rebuild() {
    // The previous widget is dropped by setHostedWidget; these pointers would otherwise name it.
    edit_ = nullptr;
    grid_ = nullptr;
    clock_ = nullptr;
    switch (style_) {
        case Style::TextField: {
            auto* e = new QDateTimeEdit;
            edit_ = e;
            e->setTimeSpec(Qt::UTC);
            e->setDateTime(editValue());
            e->setDisplayFormat(displayFormat(e->locale(), elements_));
            if (minimumDate_.isValid() && elements_ != Elements::Time)
                e->setMinimumDate(minimumDate_);
            e->setFocusPolicy(Qt::StrongFocus);
            // Clicks reach the field's text line, a child of the edit.
            if (auto* line = e->findChild<QLineEdit*>()) line->installEventFilter(this);
            // Parts the field does not show are kept from date_, so a date-only field keeps the
            // current time of day.
            connect(e, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& shown) {
                if (refreshing_) return;
                const QDate day = elements_ == Elements::Time ? dayOf(date_) : shown.date();
                const QTime time = elements_ == Elements::Date ? timeOf(date_) : shown.time();
                userChanged(at(day, time), interval_);
            });
            setHostedWidget(e);
            break;
        }
        case Style::Graphical: {
            auto* g = new MonthGrid;
            grid_ = g;
            g->setRangeMode(mode_ == Mode::Range);
            g->setFirstWeekday(firstWeekday_);
            g->setMinimumDay(minimumDate_);
            g->picked = [this](const QDate& first, const QDate& last) {
                const QTime time = timeOf(date_);
                const QDateTime start = at(first, time);
                // In range mode the span becomes the interval in seconds: three days apart gives
                // 259200.
                const double interval =
                    mode_ == Mode::Range ? start.msecsTo(at(last, time)) / 1000.0 : interval_;
                userChanged(start, interval);
            };
            setHostedWidget(g);
            break;
        }
        case Style::Clock: {
            auto* c = new ClockFace;
            clock_ = c;
            c->set = [this](int hour, int minute) {
                const QTime was = timeOf(date_);
                // Seconds and milliseconds are kept, as the clock sets only hour and minute.
                userChanged(at(dayOf(date_), QTime(hour, minute, was.second(), was.msec())),
                            interval_);
            };
            setHostedWidget(c);
            break;
        }
    }
    // true so the grid turns to the month of the value.
    refresh(true);
}

void DatePicker::setMinimumDate(const QDate& day) {
    foundation::requireMainThread("DatePicker::setMinimumDate");
    minimumDate_ = day;
    if (grid_) grid_->setMinimumDay(day);
    if (edit_) {
        // Changing the minimum may move the field's value; refreshing_ keeps that from counting as
        // the user's change.
        refreshing_ = true;
        if (day.isValid() && elements_ != Elements::Time)
            edit_->setMinimumDate(day);
        else
            edit_->clearMinimumDate();
        refreshing_ = false;
    }
    // A value now before the minimum is clamped through setDateValue, which sends no action.
    if (day.isValid() && dayOf(date_) < day) setDateValue(date_);
}

void DatePicker::setFirstWeekday(int weekday) {
    firstWeekday_ = weekday;
    if (grid_) grid_->setFirstWeekday(weekday);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    // The line edit is a child of the edit, so a press on it arrives here with the edit as parent.
    if (edit_ && press && (watched == edit_ || watched->parent() == edit_)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        auto* line = edit_->findChild<QLineEdit*>();
        const QPoint inLine = line ? line->mapFrom(widget, mouse->position().toPoint()) : QPoint();
        if (mouse->button() == Qt::LeftButton && line && line->rect().contains(inLine) &&
            isEnabled()) {
            // The click is the field's from here: it takes the keyboard as
            // the window's first responder, as any click into a control does.
            if (Window* w = window(); w && w->firstResponder() != this) w->makeFirstResponder(this);
            if (!edit_->hasFocus()) edit_->setFocus(Qt::MouseFocusReason);
            chooseSectionAt(line, inLine);
            // Consumed, so the line edit does not also place its cursor from the press.
            return true;
        }
    }
    return Control::eventFilter(watched, event);
}

void DatePicker::chooseSectionAt(QWidget* in, const QPoint& point) {
    auto* line = qobject_cast<QLineEdit*>(in);
    if (!edit_ || !line) return;
    // The edit follows its text cursor into the section the cursor stands in.
    line->setCursorPosition(line->cursorPositionAt(point));
    // Selects the whole section under the click rather than leaving a bare cursor.
    edit_->setSelectedSection(edit_->currentSection());
}

void DatePicker::refresh(bool showValuesMonth) {
    refreshing_ = true;
    if (edit_ && edit_->dateTime() != editValue()) edit_->setDateTime(editValue());
    if (grid_) {
        const QDate first = dayOf(date_);
        const QDate last =
            mode_ == Mode::Range ? dayOf(date_.addMSecs(qint64(interval_ * 1000))) : first;
        grid_->setSelection(std::min(first, last), std::max(first, last));
        // The earlier day's month is shown, so a backward range still opens at its start.
        if (showValuesMonth) grid_->showMonth(std::min(first, last));
    }
    if (clock_) {
        const QTime time = timeOf(date_);
        clock_->setTime(time.hour(), time.minute());
    }
    refreshing_ = false;
}

void DatePicker::userChanged(const QDateTime& given, double interval) {
    const QDateTime date = minimumDate_.isValid() && given.isValid() && dayOf(given) < minimumDate_
                               ? at(minimumDate_, timeOf(given))
                               : given;
    // Nothing changes and no action goes when both value and interval are as before.
    if (!date.isValid() || (date == date_ && interval == interval_)) return;
    date_ = date;
    interval_ = interval;
    storeValue(date_);
    // The widget shows what it was given; this only mends a time the clocks
    // skip (2:30 on the night they go forward is 3:30).
    refresh(false);
    // Sent after refresh, so the action's receivers find the widget already showing the value.
    sendAction();
}

}  // namespace kit
