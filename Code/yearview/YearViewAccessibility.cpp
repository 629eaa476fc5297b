/*
 * Makes each year page readable to assistive tools as a table with one cell per day of its year,
 * installed once for the page's class through kit::setAccessibleElements. The element count comes
 * from the page's year, and an element's index counts days from 1 January, which gives its date,
 * its cell and its rectangle from the model's layout.
 */
#include "yearview/YearViewAccessibility.h"

#include "platform/kit/AccessibleElement.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"
#include "yearview/YearViewModel.h"

#include <QDate>
#include <QLocale>

namespace {

int daysInYear(const YearView* page) {
    return QDate::isLeapYear(page->year()) ? 366 : 365;
}

kit::AccessibleElement dayElement(const YearView* page, int index) {
    kit::AccessibleElement e;
    e.role = QAccessible::Cell;
    e.selectable = true;
    // Index 59 gives 29 February in 2024 but 1 March in 2025, so indices stay below daysInYear.
    const QDate date = QDate(page->year(), 1, 1).addDays(index);
    const YearViewCellPtr cell = page->cellForDayAndMonth(date.day(), date.month());
    const YearViewModel::Layout l = page->model()->layout();
    // Month columns from the left, days downwards from the grid's top edge.
    e.rect = QRectF(l.dayCellStartX + (date.month() - 1) * l.cellWidth,
                    l.dayCellStartY - date.day() * l.cellHeight, l.cellWidth, l.cellHeight);
    // A cell with no valid date is still named, by its English date alone, and is never reported
    // selected.
    if (cell && cell->isValidDate()) {
        e.name = YearViewAccessibility::textForCell(*cell);
        e.selected = cell->isHighlighted();
    } else {
        e.name = QLocale(QLocale::English).toString(date, QStringLiteral("dddd d MMMM yyyy"));
    }
    return e;
}

}  // namespace

QString YearViewAccessibility::textForCell(const YearViewCell& cell) {
    const MyDatePtr day = cell.cellDate();
    if (!day) return QString();
    const QDate date(day->yearNum(), day->monthNum(), day->dayNum());
    QString text = QLocale(QLocale::English).toString(date, QStringLiteral("dddd d MMMM yyyy"));
    int events = 0;
    const YearViewCell::EventListPtr list = cell.events();
    // Marks, the notes among them, are not counted as events; null records are skipped.
    for (const EventDayPtr& record : *list)
        if (record && !record->isMark()) ++events;
    text += events == 0   ? QStringLiteral(", no events")
            : events == 1 ? QStringLiteral(", 1 event")
                          : QStringLiteral(", %1 events").arg(events);
    // marksText joins mark titles with newlines; they are split back, empty ones dropped, and read
    // as "A and B".
    const QStringList marks = cell.marksText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!marks.isEmpty()) text += QStringLiteral(", marked ") + marks.join(QStringLiteral(" and "));
    return text;
}

void YearViewAccessibility::install() {
    kit::setAccessibleElements(
        YearView::staticMetaObject,
        {QAccessible::Table,
         [](const kit::View* view) { return daysInYear(static_cast<const YearView*>(view)); },
         [](const kit::View* view, int index) {
             return dayElement(static_cast<const YearView*>(view), index);
         }});
}
