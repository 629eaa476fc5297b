/*
 * Exposes a week-view day column's events to assistive technology as a list of accessible items.
 * install registers a List role for WeekdayView with a count callback and an element callback, and
 * both rebuild the same shownEvents list on each call, so an index means the same event in both.
 * Each element carries an English label from textForEvent, its selection state, and, when visible,
 * a rect in column coordinates.
 */
#include "weekview/WeekdayViewAccessibility.h"

#include "data/Calendar.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/kit/AccessibleElement.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekdayView.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace {

// The events the column draws: the timed ones of shown calendars, then the
// full-day entries of its header.
std::vector<EventDayPtr> shownEvents(const WeekdayView* column) {
    std::vector<EventDayPtr> shown;
    // Timed events are dropped when their calendar is missing or unselected; full-day entries are
    // kept whatever their calendar's state.
    for (const EventDayPtr& e : column->events())
        if (e && e->event() && !e->fulldayEvent() && e->calendar() && e->calendar()->isSelected())
            shown.push_back(e);
    for (const EventDayPtr& e : column->fdevents())
        if (e && e->event()) shown.push_back(e);
    return shown;
}

QDate dayOf(const WeekdayView* column) {
    const MyDatePtr date = column->date();
    // A column without a date yields an invalid QDate.
    return date ? QDate(date->yearNum(), date->monthNum(), date->dayNum()) : QDate();
}

kit::AccessibleElement eventElement(const WeekdayView* column, int index) {
    kit::AccessibleElement e;
    const std::vector<EventDayPtr> shown = shownEvents(column);
    // An out-of-range index returns a default element rather than failing.
    if (index < 0 || index >= int(shown.size())) return e;
    const EventDayPtr& record = shown[size_t(index)];
    e.role = QAccessible::ListItem;
    e.name = WeekdayViewAccessibility::textForEvent(*record, dayOf(column));
    e.selectable = true;
    e.selected = record->isSelected();
    const QRectF seen = column->visibleRectForEvent(record);
    kit::View* area = record->fulldayEvent() ? static_cast<kit::View*>(column->headerView())
                                             : static_cast<kit::View*>(column->eventsView());
    // An empty visible rect leaves the rect unset. Full-day rects come from the header, timed ones
    // from the events view.
    if (area && !seen.isEmpty()) e.rect = column->convertRectFromView(seen, area);
    return e;
}

}  // namespace

QString WeekdayViewAccessibility::textForEvent(const EventDay& record, const QDate& day) {
    // The label is always built in English, whatever the system locale.
    const QLocale english(QLocale::English);
    QStringList parts;
    const calstore::EventPtr& event = record.event();
    parts << (event ? event->title() : QString());
    parts << english.toString(day, QStringLiteral("dddd d MMMM"));
    // A record without an event is labelled all day.
    if (record.fulldayEvent() || !event) {
        parts << QStringLiteral("all day");
    } else {
        const QTimeZone zone = foundation::UserCalendar::current().timeZone();
        // Times use the user's calendar time zone, joined by an en dash, e.g. "09:00–10:30".
        parts << event->startDate().toTimeZone(zone).toString(QStringLiteral("HH:mm")) +
                     QChar(0x2013) +
                     event->endDate().toTimeZone(zone).toString(QStringLiteral("HH:mm"));
    }
    if (record.calendar()) parts << record.calendar()->title();
    // For example: "Standup, Monday 3 March, 09:00–09:15, Work".
    return parts.join(QStringLiteral(", "));
}

void WeekdayViewAccessibility::install() {
    kit::setAccessibleElements(
        WeekdayView::staticMetaObject,
        {QAccessible::List,
         [](const kit::View* view) {
             return int(shownEvents(static_cast<const WeekdayView*>(view)).size());
         },
         [](const kit::View* view, int index) {
             return eventElement(static_cast<const WeekdayView*>(view), index);
         }});
}
