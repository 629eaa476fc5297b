/*
 * Wraps one instant, held in an atomic as milliseconds since 1970 UTC, and reads it through the
 * user's calendar. Day, month, year, hour and minute come from one conversion and are cached in
 * atomics until the instant is reassigned; the weekday and calendar week are cached one at a time.
 * Builders never change the date they are called on: each returns a new shared date, made by
 * composing components or by adding units through the calendar. Comparisons look only at the
 * calendar day and ignore the time.
 */
#include "data/MyDate.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserCalendar.h"

#include <cmath>
#include <cstdlib>

using foundation::UserCalendar;

namespace {

constexpr qint64 kReferenceDateMSecs = 978307200000;  // 2001-01-01 00:00 UTC

QDateTime utcDate(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

qint64 msecsOf(const QDateTime& date) {
    if (!date.isValid()) {
        // Nothing sensible can be read from it; the epoch at least keeps every
        // component in range.
        foundation::log(QStringLiteral("oops, MyDate made from an invalid date"));
        return 0;
    }
    return date.toMSecsSinceEpoch();
}

}  // namespace

// The default date is the current instant, read once at construction.
MyDate::MyDate() : theDate(QDateTime::currentMSecsSinceEpoch()) {}

MyDate::MyDate(const QDateTime& date) : theDate(msecsOf(date)) {}

// A copy is a new object: it shares no owner with the date it was copied from.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
MyDate::MyDate(const MyDate& other)
    : std::enable_shared_from_this<MyDate>(), theDate(other.theDate.load()) {}

// Assignment takes the other date's instant but not its caches: they are cleared, so the next
// component read converts this date's new time afresh.
MyDate& MyDate::operator=(const MyDate& other) {
    if (this != &other) {
        theDate = other.theDate.load();
        clearCaches();
    }
    return *this;
}

// ---- construction

MyDatePtr MyDate::fromMSecs(qint64 msecs) {
    // The instant passes through a UTC QDateTime and back through msecsOf, so a valid input keeps
    // its milliseconds exactly.
    return std::make_shared<MyDate>(utcDate(msecs));
}

MyDatePtr MyDate::date() {
    return std::make_shared<MyDate>();
}

MyDatePtr MyDate::dateWithNSDate(const QDateTime& date) {
    return std::make_shared<MyDate>(date);
}

MyDatePtr MyDate::dateWithTimeIntervalSince1970(double seconds) {
    // Infinite or NaN seconds fall back to 0, the 1970 epoch. Otherwise the value is rounded to
    // the nearest millisecond: 1.0005 s gives llround(1000.5) = 1001 ms.
    if (!std::isfinite(seconds)) {
        foundation::log(QStringLiteral("oops, MyDate made from a non-finite time interval"));
        seconds = 0;
    }
    return fromMSecs(qint64(std::llround(seconds * 1000.0)));
}

MyDatePtr MyDate::dateWithDayMonthYear(int day, int month, int year) {
    return fromMSecs(
        UserCalendar::current().dateFromComponents(year, month, day).toMSecsSinceEpoch());
}

MyDatePtr MyDate::copyOf(const MyDate& date) {
    return date.copy();
}

MyDatePtr MyDate::copyOf(const MyDatePtr& date) {
    // A null pointer copies to null rather than to a new date.
    return date ? date->copy() : nullptr;
}

MyDatePtr MyDate::copy() const {
    return fromMSecs(theDate.load());
}

// ---- access

QDateTime MyDate::nsDate() const {
    return utcDate(theDate.load());
}

void MyDate::setNSDate(const QDateTime& date) {
    theDate = msecsOf(date);
    clearCaches();
}

// Every cached component goes back to -1, which the readers take as not yet filled.
void MyDate::clearCaches() {
    cachedDayNum = -1;
    cachedMonthNum = -1;
    cachedYearNum = -1;
    cachedWeekdayNum = -1;
    cachedCalendarWeekNum = -1;
    cachedHourNum = -1;
    cachedMinuteNum = -1;
}

double MyDate::timeIntervalSinceReferenceDate() const {
    // Seconds counted from the reference instant: an instant 1500 ms after it gives 1.5, and one
    // before it gives a negative value.
    return double(theDate.load() - kReferenceDateMSecs) / 1000.0;
}

double MyDate::timeIntervalSince1970() const {
    return double(theDate.load()) / 1000.0;
}

QString MyDate::description() const {
    // The zone offset is taken for this very instant, and its sign and digits are printed from it:
    // an offset of -18000 s prints '-', then 18000 / 3600 = 05 and 18000 / 60 % 60 = 00, giving
    // -0500.
    const UserCalendar calendar = UserCalendar::current();
    const qint64 msecs = theDate.load();
    const auto c = calendar.components(utcDate(msecs));
    const int offset = calendar.offsetFromUtc(msecs);
    const int absOffset = std::abs(offset);
    return foundation::format("%04i-%02i-%02i %02i:%02i:%02i %c%02i%02i", c.year, c.month, c.day,
                              c.hour, c.minute, c.second, offset < 0 ? '-' : '+', absOffset / 3600,
                              absOffset / 60 % 60);
}

// ---- components

// One conversion gives all five wall-clock components, so they are filled together.
void MyDate::fillClockComponents() const {
    const auto c = UserCalendar::current().components(nsDate());
    cachedDayNum = c.day;
    cachedMonthNum = c.month;
    cachedYearNum = c.year;
    cachedHourNum = c.hour;
    cachedMinuteNum = c.minute;
}

int MyDate::dayNum() const {
    // The check and the read are separate relaxed loads with no lock. Two threads that both find
    // the cache unfilled each run the conversion, and both store the same components for an
    // unchanged instant.
    if (cachedDayNum.load(std::memory_order_relaxed) < 0) fillClockComponents();
    return cachedDayNum.load(std::memory_order_relaxed);
}

int MyDate::monthNum() const {
    if (cachedMonthNum.load(std::memory_order_relaxed) < 0) fillClockComponents();
    return cachedMonthNum.load(std::memory_order_relaxed);
}

int MyDate::yearNum() const {
    if (cachedYearNum.load(std::memory_order_relaxed) == -1) fillClockComponents();
    return cachedYearNum.load(std::memory_order_relaxed);
}

int MyDate::hourNum() const {
    if (cachedHourNum.load(std::memory_order_relaxed) < 0) fillClockComponents();
    return cachedHourNum.load(std::memory_order_relaxed);
}

int MyDate::minuteNum() const {
    if (cachedMinuteNum.load(std::memory_order_relaxed) < 0) fillClockComponents();
    return cachedMinuteNum.load(std::memory_order_relaxed);
}

int MyDate::weekdayNum() const {
    int weekday = cachedWeekdayNum.load(std::memory_order_relaxed);
    if (weekday >= 0) return weekday;
    const UserCalendar calendar = UserCalendar::current();
    const QDateTime date = nsDate();
    // The calendar is asked a few times; should it keep answering nonsense, the
    // weekday is counted from the local day instead of asking for ever.
    constexpr int kAttempts = 3;
    // A result outside 0 to 6 is asked for again, of the same calendar and about the same date.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        weekday = calendar.weekday(date) - 1;
        if (weekday >= 0 && weekday <= 6) break;
        foundation::log(foundation::format("oops: weekdayNum failed %i", weekday));
    }
    // QDate numbers Monday 1 to Sunday 7, so % 7 maps Sunday to 0 and keeps Monday to Saturday at
    // 1 to 6, the scale that prevMonday and nextThursday expect.
    if (weekday < 0 || weekday > 6) weekday = calendar.localDate(date).dayOfWeek() % 7;
    cachedWeekdayNum = weekday;
    return weekday;
}

int MyDate::calendarWeek() const {
    int week = cachedCalendarWeekNum.load(std::memory_order_relaxed);
    if (week >= 0) return week;
    week = UserCalendar::current().weekOfYear(nsDate());
    cachedCalendarWeekNum = week;
    return week;
}

// ---- builders

MyDatePtr MyDate::prevDay() const {
    // Steps a whole calendar day through the user calendar rather than subtracting 86400 seconds.
    return std::make_shared<MyDate>(UserCalendar::current().dateByAdding(nsDate(), 0, 0, -1));
}

MyDatePtr MyDate::nextDay() const {
    return std::make_shared<MyDate>(UserCalendar::current().dateByAdding(nsDate(), 0, 0, 1));
}

MyDatePtr MyDate::secondearlier() const {
    // Plain millisecond arithmetic: no calendar is consulted, so the result is exactly 1000 ms
    // earlier.
    return fromMSecs(theDate.load() - 1000);
}

MyDatePtr MyDate::nextMonth() const {
    return std::make_shared<MyDate>(UserCalendar::current().dateByAdding(nsDate(), 0, 1, 0));
}

MyDatePtr MyDate::prevMonth() const {
    return std::make_shared<MyDate>(UserCalendar::current().dateByAdding(nsDate(), 0, -1, 0));
}

MyDatePtr MyDate::composed(int year, int month, int day, int hour, int minute, int second) const {
    return std::make_shared<MyDate>(
        UserCalendar::current().dateFromComponents(year, month, day, hour, minute, second));
}

MyDatePtr MyDate::prevMonday() const {
    const int w = weekdayNum();
    // A date already on a Monday returns itself when a shared pointer owns it, and a copy
    // otherwise. A Sunday (0) goes back 6 days; any other weekday w goes back w - 1 days, so a
    // Wednesday (3) goes back 2.
    if (w == 1) {
        if (auto self = std::const_pointer_cast<MyDate>(weak_from_this().lock())) return self;
        return copy();
    }
    return dateByAddingYearsMonthsDays(0, 0, w == 0 ? -6 : -(w - 1));
}

MyDatePtr MyDate::nextThursday() const {
    const int w = weekdayNum();
    // From weekday w the step is 4 - w up to the Thursday and 11 - w past it: Tuesday (2) moves 2
    // days, Friday (5) moves 6 days, Sunday (0) moves 4 days.
    if (w == 4) {
        if (auto self = std::const_pointer_cast<MyDate>(weak_from_this().lock())) return self;
        return copy();
    }
    return dateByAddingYearsMonthsDays(0, 0, w < 4 ? 4 - w : 11 - w);
}

MyDatePtr MyDate::dateByAddingYearsMonthsDays(int years, int months, int days) const {
    // The sums go to the calendar as raw component numbers, with no range check here, so adding 5
    // days to the 30th asks for day 35 of that month.
    return composed(yearNum() + years, monthNum() + months, dayNum() + days);
}

MyDatePtr MyDate::dateByYearMonthDay(int year, int month, int day) const {
    return composed(year, month, day);
}

MyDatePtr MyDate::setDayMonthYear(int day, int month, int year) const {
    return composed(year, month, day);
}

MyDatePtr MyDate::changeYearTo(int year) const {
    return composed(year, monthNum(), dayNum());
}

MyDatePtr MyDate::changeTimeToHourMinute(int hour, int minute) const {
    return composed(yearNum(), monthNum(), dayNum(), hour, minute, 0);
}

MyDatePtr MyDate::setHourMinute(int hour, int minute) const {
    return changeTimeToHourMinute(hour, minute);
}

MyDatePtr MyDate::dateOfFirstInNextMonth() const {
    // In December this asks for month 13 of the same year; composing that is left to the calendar.
    return composed(yearNum(), monthNum() + 1, 1);
}

MyDatePtr MyDate::firstDayInYear() const {
    return composed(yearNum(), 1, 1);
}

MyDatePtr MyDate::lastDayInYear() const {
    return composed(yearNum(), 12, 31);
}

// The time comes out as 00:00:00, against 23:59:59 in endOfDay, both on the same calendar day.
MyDatePtr MyDate::startOfDay() const {
    return composed(yearNum(), monthNum(), dayNum());
}

MyDatePtr MyDate::endOfDay() const {
    return composed(yearNum(), monthNum(), dayNum(), 23, 59, 59);
}

// The anchor day lies in the wanted week under the usual rules; its Monday is then
// corrected by a week where the user's week rules count that Monday differently.
MyDatePtr MyDate::mondayInCalendarWeekUsNorm(int week, bool usNorm) const {
    // Under the ISO rule 4 January always lies in week 1; the US count starts at 1 January. Adding
    // (week - 1) * 7 days lands in the wanted week: for week 3, 4 January plus 14 days gives 18
    // January.
    MyDatePtr anchor = dateByYearMonthDay(yearNum(), 1, usNorm ? 1 : 4);
    if (week > 1) anchor = anchor->dateByAddingYearsMonthsDays(0, 0, (week - 1) * 7);
    const MyDatePtr monday = anchor->prevMonday();
    const int found = monday->calendarWeek();
    // When the found Monday's week is one off, the result moves a week the other way. The last two
    // tests catch the wrap at the turn of the year, where week 52 or 53 meets week 1.
    if (found == week + 1) return monday->dateByAddingYearsMonthsDays(0, 0, -7);
    if (found == week - 1) return monday->dateByAddingYearsMonthsDays(0, 0, 7);
    if (week > 50 && found == 1) return monday->dateByAddingYearsMonthsDays(0, 0, -7);
    if (week == 1 && found > 50) return monday->dateByAddingYearsMonthsDays(0, 0, 7);
    return monday;
}

int MyDate::weeksInYear() const {
    const MyDatePtr last = lastDayInYear();
    const int week = last->calendarWeek();
    // A 31 December in week 50 or later gives the count directly, 52 or 53.
    if (week >= 50) return week;
    // 31 December already counts as week 1 of the next year.
    return last->dateByAddingYearsMonthsDays(0, 0, -7)->calendarWeek();
}

// ---- comparisons

bool MyDate::isSameDateAs(const MyDate& other) const {
    // Compares the calendar day only, so two dates at different hours of the same day are equal.
    return dayNum() == other.dayNum() && monthNum() == other.monthNum() &&
           yearNum() == other.yearNum();
}

bool MyDate::isSameDateAs(const MyDatePtr& other) const {
    // A null other date is never the same date.
    return other && isSameDateAs(*other);
}

bool MyDate::isBefore(const MyDate& other) const {
    // Orders by year, then month, then day; the same day gives false in either order.
    if (yearNum() != other.yearNum()) return yearNum() < other.yearNum();
    if (monthNum() != other.monthNum()) return monthNum() < other.monthNum();
    return dayNum() < other.dayNum();
}

bool MyDate::isBefore(const MyDatePtr& other) const {
    return other && isBefore(*other);
}
