/*
 * Specializes the entry list sheet for birthdays. Opening checks whether the calendar is the
 * platform's birthday calendar, which is then read-only, and loads the current year's birthday
 * events on a worker thread. Once the rows are back on the main thread, leap-day series are marked
 * and any requested selection is restored. A leap-day birthday is a row flag; entry and changed
 * events turn that flag back into a yearly last-day-of-February rule anchored on a leap year. OK
 * deletes the removed stored rows and writes the changed ones.
 */
#include "sources/BirthdaySheetController.h"

#include "data/MyEventStore.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/store/Calendar.h"
#include "platform/store/RecurrenceRule.h"
#include "platform/store/StoreError.h"

#include <QDate>
#include <QTimeZone>

namespace {

// Set by the first controller constructed and cleared by its destructor; sharedWinController
// relies on the constructor to fill it.
BirthdaySheetController* BSC_sharedWinController = nullptr;

QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// Yearly on the last day of February: 29 February in leap years, the 28th in
// the others.
const QString kLeapDayRule = QStringLiteral("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1");

// Steps back to the nearest leap year at or before year, e.g. 2023 gives 2020 and 2024 gives 2024.
int latestLeapYearUpTo(int year) {
    while (!QDate::isLeapYear(year)) --year;
    return year;
}

bool isLeapDay(int day, int month) {
    return day == 29 && month == 2;
}

}  // namespace

BirthdaySheetController* BirthdaySheetController::sharedWinController() {
    // The new object registers itself in its constructor, so the pointer is not stored here.
    if (!BSC_sharedWinController) new BirthdaySheetController();
    return BSC_sharedWinController;
}

void BirthdaySheetController::resetSharedWinController() {
    // The destructor clears the pointer, so the next sharedWinController builds a new controller.
    delete BSC_sharedWinController;
}

BirthdaySheetController::BirthdaySheetController() {
    if (!BSC_sharedWinController) BSC_sharedWinController = this;
}

BirthdaySheetController::~BirthdaySheetController() {
    if (BSC_sharedWinController == this) BSC_sharedWinController = nullptr;
}

kit::Window* BirthdaySheetController::loadWindow() {
    return buildSheet(QStringLiteral("Candle"), 0, "newBirthday", "removeBirthdays");
}

int BirthdaySheetController::entryYear() const {
    return MyDate::date()->yearNum();
}

int BirthdaySheetController::yearForDayAndMonth(int day, int month) const {
    // 29 February is read in a year that has it.
    return isLeapDay(day, month) ? latestLeapYearUpTo(entryYear()) : entryYear();
}

// Returns whether the row changed. Leaving 29 February clears the flag and counts as a change even
// when the base class sees none. Typing 29 February again on a leap-day row changes nothing.
// Otherwise the row is dated on the last day of this year's February, e.g. 28 February 2025, and
// flagged.
bool BirthdaySheetController::takeTypedDate(Birthday& row, const MyDate& date) {
    const bool wasLeapDay = row.isLeapDay();
    if (!isLeapDay(date.dayNum(), date.monthNum())) {
        row.setIsLeapDay(false);
        return EntryListSheet::takeTypedDate(row, date) || wasLeapDay;
    }
    if (wasLeapDay) return false;
    // The row lies in this year: on the last day of its February.
    const int year = entryYear();
    row.setDate(MyDate::dateWithDayMonthYear(QDate(year, 2, 1).daysInMonth(), 2, year)
                    ->timeIntervalSince1970());
    row.setIsLeapDay(true);
    return true;
}

bool BirthdaySheetController::isLeapDayEvent(const calstore::EventPtr& event) {
    // A null event, or one without a recurrence rule, is not a leap-day event.
    const auto& rule = event ? event->recurrenceRule() : std::nullopt;
    if (!rule) return false;
    // The rule's parts are compared in upper case and in any order, so other parts beside the
    // three do not prevent a match.
    const QStringList parts = rule->iCalendarText(true).toUpper().split(QLatin1Char(';'));
    return parts.contains(QStringLiteral("FREQ=YEARLY")) &&
           parts.contains(QStringLiteral("BYMONTH=2")) &&
           parts.contains(QStringLiteral("BYMONTHDAY=-1"));
}

void BirthdaySheetController::openSheetForCalendarOnWindowFromWithCurrentYView(
    const CalendarPtr& calendar, kit::Window* host, const std::shared_ptr<CalendarSources>& sources,
    const YearPages& pages) {
    if (!prepareOpening(calendar, host, sources, pages)) return;
    const calstore::CalendarPtr stored = calendar->calendar();
    // Only the platform's built-in birthday calendar is flagged; the flag chooses the heading, the
    // counter texts and read-only mode.
    builtin_ = stored && stored->type() == calstore::CalendarTypeBirthday;
    lineToSelect_.clear();
    showLoadingState();
    gui_heading->setStringValue(builtin_ ? text("birthdaysSheetNameBuiltinBirthdays")
                                         : text("birthdaysSheetNameNormal"));
    // Loading starts only once the sheet is up on the host.
    if (!beginSheetOn(host)) return;
    startLoadingBirthdays();
}

void BirthdaySheetController::startLoadingBirthdays() {
    // The load number travels with the worker's results and the finishing call.
    const int load = beginLoad();
    refreshCounter();
    const calstore::CalendarPtr stored = calendar_->calendar();
    const MyDatePtr now = MyDate::date();
    // To the end of 31 December, so that a birthday on that day is listed.
    const QDateTime from = now->firstDayInYear()->nsDate();
    const QDateTime to = now->lastDayInYear()->endOfDay()->nsDate();
    // The QPointer turns null if the sheet is destroyed while the worker runs.
    const QPointer<EntryListSheet> sheet(this);
    // The query runs off the main thread; its rows, and then finishLoadingBirthdays, are handed
    // back to the main thread.
    foundation::startThread([sheet, load, stored, from, to] {
        runLoadHook();
        handLoadedRows(sheet, load, queryEvents(stored, from, to, QStringLiteral("birthday")));
        handToMain(sheet, load, [](EntryListSheet* s) {
            static_cast<BirthdaySheetController*>(s)->finishLoadingBirthdays();
        });
    });
}

void BirthdaySheetController::finishLoadingBirthdays() {
    // The query yields plain rows, so leap-day series are recognized here by their rule.
    for (const BirthdayPtr& row : rows_)
        if (isLeapDayEvent(row->event())) row->setIsLeapDay(true);
    showEditingState(!builtin_);
    refreshCounter();
    // The selection is touched only when a title was asked for; then the first row with exactly
    // that title is selected, and none when no row matches.
    if (lineToSelect_.isEmpty()) return;
    gui_table->deselectAll();
    for (int index = 0; index < rows_.size(); ++index) {
        if (rows_.at(index)->title() == lineToSelect_) {
            selectAndShow(index);
            return;
        }
    }
}

void BirthdaySheetController::selectLineWithTitle(const QString& title) {
    lineToSelect_ = title;
    // While the sheet is closed or still loading, the title waits for finishLoadingBirthdays.
    if (isSheetUp() && !isLoading()) finishLoadingBirthdays();
}

QString BirthdaySheetController::dateTextOfRow(const Birthday& row) const {
    const MyDatePtr date = MyDate::dateWithTimeIntervalSince1970(row.date());
    // A leap-day row shows 29 February whatever date it holds, e.g. 28 February 2025 reads 2/29 in
    // US English and 29.2. elsewhere.
    const int day = row.isLeapDay() ? 29 : date->dayNum();
    const int month = row.isLeapDay() ? 2 : date->monthNum();
    if (foundation::isUSEnglishLocale(language)) return QStringLiteral("%1/%2").arg(month).arg(day);
    return QStringLiteral("%1.%2.").arg(day).arg(month);
}

void BirthdaySheetController::refreshCounter() {
    reloadTable();
    // Exactly one row takes the singular text; zero rows and several rows take the plural.
    const bool single = rows_.size() == 1;
    const char* key =
        builtin_
            ? (single ? "birthdaysSheetCounterTextSingleAB" : "birthdaysSheetCounterTextMultipleAB")
            : (single ? "birthdaysSheetCounterTextSingle" : "birthdaysSheetCounterTextMultiple");
    gui_countText->setStringValue(foundation::formatLocalizedWith(text(key), int(rows_.size())));
}

BirthdayPtr BirthdaySheetController::makeNewRow() const {
    auto row = std::make_shared<Birthday>();
    // A new row starts on today's date with a placeholder title and is flagged new and changed, so
    // OK writes it.
    row->setDate(MyDate::date()->timeIntervalSince1970());
    row->setTitle(text("birthdaysSheetNewBirthdayTitle"));
    row->setIsNew(true);
    row->setIsChanged(true);
    return row;
}

calstore::EventPtr BirthdaySheetController::entryEventForRow(const Birthday& row) const {
    calstore::EventPtr event = EntryListSheet::entryEventForRow(row);
    // A leap-day row is anchored on 29 February of the latest leap year up to the row's year, so
    // its first occurrence exists, and it gets the last-day-of-February rule text.
    if (row.isLeapDay()) {
        const MyDatePtr day = MyDate::dateWithDayMonthYear(
            29, 2,
            latestLeapYearUpTo(MyDate::dateWithTimeIntervalSince1970(row.date())->yearNum()));
        event->setStartDate(day->startOfDay()->nsDate());
        event->setEndDate(day->endOfDay()->nsDate());
        event->setRecurrenceRule(calstore::RecurrenceRule::unrepresentable(kLeapDayRule, 1, {}));
        return event;
    }
    // Any other row repeats yearly without end from the base event's dates.
    event->setRecurrenceRule(calstore::RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, {}));
    return event;
}

calstore::EventPtr BirthdaySheetController::changedEventForRow(const Birthday& row) const {
    const calstore::EventPtr shown = row.event();
    // A row without a stored event, or whose event has no calendar, gives no change.
    if (!shown || !shown->calendar()) return nullptr;
    // The series as the store holds it, from its first date on.
    calstore::EventPtr first;
    try {
        // Every occurrence of the UID in that calendar from 1600 up to the shown end date; the
        // earliest start is the series' first date. A store error is logged and leaves no change.
        const auto found = MyEventStore::eventsWithPredicate(
            MyEventStore::eventPredicateWithStartDateEndDateUIDCalendars(
                QDateTime(QDate(1600, 1, 1), QTime(0, 0), QTimeZone::utc()), shown->endDate(),
                shown->uid(), {shown->calendar()}));
        for (const calstore::EventPtr& event : found)
            if (!first || event->startDate() < first->startDate()) first = event;
    } catch (const calstore::StoreError& error) {
        foundation::log(QStringLiteral("ERROR: querying birthday calendar failed with exception %1")
                            .arg(error.reason()));
    }
    if (!first) return nullptr;
    // Built as a copy, so the found event stays as the store gave it.
    auto changed = std::make_shared<calstore::Event>(*first);
    changed->setTitle(row.title());
    const MyDatePtr was = MyDate::dateWithNSDate(first->startDate());
    const bool wasLeapDay = isLeapDayEvent(first);
    const MyDatePtr now = MyDate::dateWithTimeIntervalSince1970(row.date());
    const int day = row.isLeapDay() ? 29 : now->dayNum();
    const int month = row.isLeapDay() ? 2 : now->monthNum();
    // The row is re-dated when the leap flag flips or, for a non-leap row, when its day or month
    // differs from the first date. E.g. a row on 3 May, against a series first on 3 May 1990,
    // keeps its dates and takes only the title.
    const bool redated = row.isLeapDay() != wasLeapDay ||
                         (!row.isLeapDay() && (day != was->dayNum() || month != was->monthNum()));
    if (!redated) return changed;
    // A new day and month in the year of the series' first date (a leap
    // year for 29 February).
    const int year = row.isLeapDay() ? latestLeapYearUpTo(was->yearNum()) : was->yearNum();
    const MyDatePtr start = MyDate::dateWithDayMonthYear(day, month, year);
    changed->setIsAllDay(true);
    changed->setStartDate(start->startOfDay()->nsDate());
    changed->setEndDate(start->endOfDay()->nsDate());
    // The rule changes only when the leap flag flips; otherwise the series keeps its own rule.
    if (row.isLeapDay() != wasLeapDay)
        changed->setRecurrenceRule(
            row.isLeapDay() ? calstore::RecurrenceRule::unrepresentable(kLeapDayRule, 1, {})
                            : calstore::RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(1, {}));
    return changed;
}

QList<YearViewTargetPtr> BirthdaySheetController::pagesShowing(const MyDate&) const {
    // A birthday comes back every year: every page shows it.
    return {pages_.current, pages_.following, pages_.preceding};
}

void BirthdaySheetController::newBirthday(QObject*) {
    newEntry();
}

void BirthdaySheetController::removeBirthdays(QObject*) {
    removeEntries();
}

void BirthdaySheetController::okPressed(QObject*) {
    // Ignored while the sheet is closed or loading.
    if (!isSheetUp() || isLoading()) return;
    deselectAndHideButtons();
    // The built-in calendar is read-only, so OK only closes the sheet.
    if (builtin_) {
        endSheet();
        return;
    }
    gui_progress->startAnimation();
    QList<BirthdayPtr> toDelete, toWrite;
    // Removed rows that were never written to the store need no deletion; only rows flagged
    // changed are written.
    for (const BirthdayPtr& row : removed_)
        if (!row->isNew()) toDelete << row;
    for (const BirthdayPtr& row : rows_)
        if (row->isChanged()) toWrite << row;
    writeAndEnd(toWrite, toDelete);
}
