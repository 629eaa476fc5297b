/*
 * Tests MyDate, a date object read through the user calendar. Each test starts in Europe/Berlin
 * with first weekday 2 and minimum days 4, the pair the week-rule table below names ISO, and some
 * tests switch to another zone or rule for a while with a nested ScopedUserCalendar. The helper
 * `at` builds a date from a local reading in the current zone, `isLocal` reads it back field by
 * field, and `hoursBetween` measures real elapsed time. Together they check the cached components,
 * the relative and composed arithmetic across daylight-saving changes, the day comparisons, and
 * the week numbering under several rules.
 */
#include "data/MyDate.h"

#include "data/ScopedUserCalendar.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserCalendar.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using foundation::UserCalendar;

namespace {

// A local reading in the current calendar's zone.
struct Local {
    // Hour, minute and second default to 0, so a three-field reading such as {2024, 1, 1} means
    // local midnight.
    int year, month, day, hour = 0, minute = 0, second = 0;
};

// The reading is turned into an instant with whatever calendar is current at call time, so the
// same Local gives a different instant once another ScopedUserCalendar is active.
MyDatePtr at(const Local& l) {
    return MyDate::dateWithNSDate(UserCalendar::current().dateFromComponents(
        l.year, l.month, l.day, l.hour, l.minute, l.second));
}

// Null becomes the text "null", so failure messages and the before/after receiver checks never
// dereference an empty pointer.
std::string text(const MyDatePtr& d) {
    return d ? d->description().toStdString() : "null";
}

// Compares the full local reading, seconds included, in the current zone.
::testing::AssertionResult isLocal(const MyDatePtr& d, const Local& l) {
    // A null result fails the assertion instead of crashing the test.
    if (!d) return ::testing::AssertionFailure() << "null date";
    // Components are read in the current zone, so the comparison follows the innermost
    // ScopedUserCalendar, the same one `at` used.
    const auto c = UserCalendar::current().components(d->nsDate());
    // Milliseconds must also be zero, so a result that keeps a fractional second fails even when
    // every printed field matches.
    if (c.year == l.year && c.month == l.month && c.day == l.day && c.hour == l.hour &&
        c.minute == l.minute && c.second == l.second && c.millisecond == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << text(d) << ", expected " << l.year << "-" << l.month << "-" << l.day << " "
           << l.hour << ":" << l.minute << ":" << l.second;
}

// This is elapsed real time, not wall-clock difference: Berlin 30 March 2024 12:00 to 31 March
// 12:00 gives 23.0, because the clocks spring forward in between.
double hoursBetween(const MyDatePtr& a, const MyDatePtr& b) {
    return (b->timeIntervalSince1970() - a->timeIntervalSince1970()) / 3600.0;
}

class MyDateFixture : public ::testing::Test {
protected:
    // Every test begins in Berlin under this pair; a nested ScopedUserCalendar in a test only
    // overrides it for its own scope.
    ScopedUserCalendar calendar_{"Europe/Berlin", 2, 4};
};

}  // namespace

TEST_F(MyDateFixture, ComponentsComeFromTheUserCalendarAndAreCached) {
    const MyDatePtr d = at({2011, 2, 3, 14, 5, 9});
    EXPECT_EQ(d->dayNum(), 3);
    EXPECT_EQ(d->monthNum(), 2);
    EXPECT_EQ(d->yearNum(), 2011);
    EXPECT_EQ(d->hourNum(), 14);
    EXPECT_EQ(d->minuteNum(), 5);
    // The weekday counts Sunday as 0, as the week of 7 to 13 January 2024 below shows, so Thursday
    // is 4.
    EXPECT_EQ(d->weekdayNum(), 4);  // Thursday
    EXPECT_EQ(d->calendarWeek(), 5);

    // Once read, the components stay with the object; a fresh object reads the new zone.
    ScopedUserCalendar newYork("America/New_York", 1, 1);
    // Berlin is UTC+1 and New York UTC-5 in February. The cached hour stays 14, while a fresh copy
    // reads 14 - 6 = 8 under the new zone.
    EXPECT_EQ(d->hourNum(), 14);
    EXPECT_EQ(d->copy()->hourNum(), 8);
}

TEST_F(MyDateFixture, SetNSDateClearsEveryCachedComponent) {
    // Under ISO weeks starting Monday, Sunday 7 January 2024 closes week 1, which spans 1 to 7
    // January.
    const MyDatePtr d = at({2024, 1, 7, 23, 30});  // Sunday of ISO week 1
    EXPECT_EQ(d->calendarWeek(), 1);
    EXPECT_EQ(d->weekdayNum(), 0);
    EXPECT_EQ(d->hourNum(), 23);
    // Every component was read and cached above, so each expectation below shows that setNSDate
    // invalidated that field, week and weekday included.
    d->setNSDate(at({2024, 3, 13, 0, 0})->nsDate());  // Wednesday of week 11
    EXPECT_EQ(d->calendarWeek(), 11);
    EXPECT_EQ(d->weekdayNum(), 3);
    EXPECT_EQ(d->dayNum(), 13);
    EXPECT_EQ(d->monthNum(), 3);
    EXPECT_EQ(d->yearNum(), 2024);
    EXPECT_EQ(d->hourNum(), 0);
    EXPECT_EQ(d->minuteNum(), 0);
}

TEST_F(MyDateFixture, ConstructionAndIntervalsKeepTheInstant) {
    // The quarter second checks that the fractional part survives construction and read-back.
    const MyDatePtr d = MyDate::dateWithTimeIntervalSince1970(1296738309.25);
    EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), 1296738309.25);
    // The reference-date interval is the 1970 interval shifted by this fixed offset.
    EXPECT_DOUBLE_EQ(d->timeIntervalSinceReferenceDate(), 1296738309.25 - 978307200.0);
    // The stored instant is kept in UTC whatever zone it came from.
    EXPECT_EQ(d->nsDate().timeSpec(), Qt::UTC);

    // A date given in any zone is the same instant.
    const QDateTime tokyo(QDate(2011, 2, 3), QTime(22, 5, 9), QTimeZone(QByteArray("Asia/Tokyo")));
    const MyDatePtr fromTokyo = MyDate::dateWithNSDate(tokyo);
    // QDateTime equality compares instants, so the UTC-held value equals the Tokyo-zoned one.
    EXPECT_EQ(fromTokyo->nsDate(), tokyo);
    // Tokyo 22:05 is UTC+9, that is 13:05 UTC, which reads as 14:05 in Berlin at UTC+1.
    EXPECT_EQ(fromTokyo->hourNum(), 14);  // Berlin

    // copyOf makes a distinct object holding the same instant, and a null input gives null back.
    const MyDatePtr copy = MyDate::copyOf(fromTokyo);
    EXPECT_NE(copy.get(), fromTokyo.get());
    EXPECT_EQ(copy->nsDate(), fromTokyo->nsDate());
    EXPECT_EQ(MyDate::copyOf(MyDatePtr()), nullptr);

    // The call is bracketed by two clock readings, so the current-time date must fall between
    // them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const MyDatePtr now = MyDate::date();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(now->nsDate().toMSecsSinceEpoch(), before);
    EXPECT_LE(now->nsDate().toMSecsSinceEpoch(), after);

    // The arguments are day, month, year in that order, and the leap day lands at local midnight.
    EXPECT_TRUE(isLocal(MyDate::dateWithDayMonthYear(29, 2, 2024), {2024, 2, 29}));
}

TEST_F(MyDateFixture, InvalidInputIsReportedAndReadsAsTheEpoch) {
    // The capture collects log output for its scope so the complaint about the invalid input can
    // be checked.
    foundation::LogCapture capture;
    // An invalid QDateTime still yields an object, which reads as the epoch rather than null.
    const MyDatePtr d = MyDate::dateWithNSDate(QDateTime());
    EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), 0.0);
    // The epoch is 01:00 on 1 January 1970 in Berlin, so the year is still 1970.
    EXPECT_EQ(d->yearNum(), 1970);
    EXPECT_TRUE(capture.contains(QStringLiteral("oops, ")));
}

TEST_F(MyDateFixture, DescriptionIsTheLocalTimeWithItsOffset) {
    // The offset follows the zone's rule for that instant: +0100 in winter and +0200 in summer.
    EXPECT_EQ(at({2011, 2, 3, 14, 5})->description(), QStringLiteral("2011-02-03 14:05:00 +0100"));
    EXPECT_EQ(at({2011, 7, 3, 14, 5})->description(), QStringLiteral("2011-07-03 14:05:00 +0200"));
    // In New York the February offset is -0500.
    ScopedUserCalendar newYork("America/New_York", 1, 1);
    EXPECT_EQ(at({2011, 2, 3, 9, 0, 1})->description(),
              QStringLiteral("2011-02-03 09:00:01 -0500"));
}

TEST_F(MyDateFixture, RelativeArithmeticKeepsTheTimeOfDay) {
    // std::function accepts both member pointers such as &MyDate::nextDay and lambdas, each called
    // with a const MyDate&.
    struct Case {
        const char* name;
        Local from;
        std::function<MyDatePtr(const MyDate&)> op;
        Local expected;
    };
    const Case cases[] = {
        {"nextDay over the year end",
         {2023, 12, 31, 10, 15},
         &MyDate::nextDay,
         {2024, 1, 1, 10, 15}},
        {"nextDay into a leap day", {2024, 2, 28, 8}, &MyDate::nextDay, {2024, 2, 29, 8}},
        {"nextDay, common year", {2023, 2, 28, 8}, &MyDate::nextDay, {2023, 3, 1, 8}},
        {"prevDay over the year start",
         {2024, 1, 1, 6, 1, 2},
         &MyDate::prevDay,
         {2023, 12, 31, 6, 1, 2}},
        {"prevDay out of March", {2024, 3, 1}, &MyDate::prevDay, {2024, 2, 29}},
        {"secondearlier over midnight",
         {2024, 1, 1},
         &MyDate::secondearlier,
         {2023, 12, 31, 23, 59, 59}},
        {"nextMonth clamps", {2024, 1, 31, 18}, &MyDate::nextMonth, {2024, 2, 29, 18}},
        {"nextMonth clamps, common year", {2023, 1, 31, 18}, &MyDate::nextMonth, {2023, 2, 28, 18}},
        {"nextMonth over the year end", {2023, 12, 15, 12}, &MyDate::nextMonth, {2024, 1, 15, 12}},
        {"prevMonth clamps", {2023, 3, 31, 7}, &MyDate::prevMonth, {2023, 2, 28, 7}},
        {"prevMonth over the year start", {2024, 1, 31}, &MyDate::prevMonth, {2023, 12, 31}},
    };
    // Each case also checks that the receiver's description is unchanged, so these operations
    // return new dates rather than editing in place. For example, nextMonth takes 31 January 2024
    // 18:00 to 29 February 18:00, clamping the day and keeping the time.
    for (const auto& c : cases) {
        const MyDatePtr from = at(c.from);
        const std::string before = text(from);
        EXPECT_TRUE(isLocal(c.op(*from), c.expected)) << c.name;
        EXPECT_EQ(text(from), before) << c.name << ": the receiver changed";
    }
}

// nextDay and prevDay keep the local clock time, so the real distance is 23 or 25 hours across a
// clock change.
TEST_F(MyDateFixture, NextAndPreviousDayKeepTheWallClockAcrossTimeChanges) {
    struct Case {
        const char* zone;
        Local from;
        bool forward;
        Local expected;
        double hours;
    };
    // The Sao Paulo case shows a missing local time: 00:30 on 4 November 2018 is skipped and
    // becomes 01:30, which is still exactly 24 real hours later.
    const Case cases[] = {
        {"Europe/Berlin", {2024, 3, 30, 12}, true, {2024, 3, 31, 12}, 23},
        {"Europe/Berlin", {2024, 10, 26, 12}, true, {2024, 10, 27, 12}, 25},
        {"Europe/Berlin", {2024, 4, 1, 0, 30}, false, {2024, 3, 31, 0, 30}, -23},
        {"Europe/Berlin", {2024, 4, 1, 9}, false, {2024, 3, 31, 9}, -24},
        {"America/New_York", {2024, 3, 9, 22}, true, {2024, 3, 10, 22}, 23},
        {"America/New_York", {2024, 11, 2, 22}, true, {2024, 11, 3, 22}, 25},
        // The clocks skip 00:00-01:00; 00:30 the next day does not exist and moves on.
        {"America/Sao_Paulo", {2018, 11, 3, 0, 30}, true, {2018, 11, 4, 1, 30}, 24},
    };
    for (const auto& c : cases) {
        // Each case's zone is active only for that loop iteration.
        ScopedUserCalendar zone(c.zone, 2, 4);
        const MyDatePtr from = at(c.from);
        const MyDatePtr to = c.forward ? from->nextDay() : from->prevDay();
        EXPECT_TRUE(isLocal(to, c.expected)) << c.zone;
        // This checks real elapsed hours, so a result that merely printed the right wall time at
        // the wrong instant would fail.
        EXPECT_DOUBLE_EQ(hoursBetween(from, to), c.hours) << c.zone << " " << text(from);
    }
}

// Composed dates carry overflow instead of clamping and drop the time to midnight. 31 January plus
// one month is 31 February, which carries to 3 March in 2023 (28 days) and 2 March in 2024 (29
// days), unlike nextMonth's clamp.
TEST_F(MyDateFixture, ComposedDatesCarryAndLieAtMidnight) {
    struct Case {
        const char* name;
        Local from;
        std::function<MyDatePtr(const MyDate&)> op;
        Local expected;
    };
    const Case cases[] = {
        {"one month on 31 January",
         {2023, 1, 31, 18},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(0, 1, 0); },
         {2023, 3, 3}},
        {"one month on 31 January, leap year",
         {2024, 1, 31, 18},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(0, 1, 0); },
         {2024, 3, 2}},
        {"one day on 31 January 18:00",
         {2024, 1, 31, 18},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(0, 0, 1); },
         {2024, 2, 1}},
        {"a year on a leap day",
         {2024, 2, 29},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(1, 0, 0); },
         {2025, 3, 1}},
        {"days back over the year start",
         {2024, 1, 31, 9},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(0, 0, -31); },
         {2023, 12, 31}},
        {"months back over the year start",
         {2024, 2, 10},
         [](const MyDate& d) { return d.dateByAddingYearsMonthsDays(0, -2, 0); },
         {2023, 12, 10}},
        {"changeYearTo from a leap day",
         {2024, 2, 29, 11},
         [](const MyDate& d) { return d.changeYearTo(2023); },
         {2023, 3, 1}},
        {"changeYearTo",
         {2024, 7, 9, 11},
         [](const MyDate& d) { return d.changeYearTo(1999); },
         {1999, 7, 9}},
        {"changeTimeToHourMinute",
         {2024, 6, 1, 23, 10, 33},
         [](const MyDate& d) { return d.changeTimeToHourMinute(7, 45); },
         {2024, 6, 1, 7, 45}},
        {"setHourMinute",
         {2024, 6, 1, 23, 10, 33},
         [](const MyDate& d) { return d.setHourMinute(0, 5); },
         {2024, 6, 1, 0, 5}},
        {"dateOfFirstInNextMonth in December",
         {2023, 12, 15, 13},
         [](const MyDate& d) { return d.dateOfFirstInNextMonth(); },
         {2024, 1, 1}},
        {"dateOfFirstInNextMonth",
         {2024, 1, 31, 13},
         [](const MyDate& d) { return d.dateOfFirstInNextMonth(); },
         {2024, 2, 1}},
        {"firstDayInYear",
         {2024, 8, 8, 8},
         [](const MyDate& d) { return d.firstDayInYear(); },
         {2024, 1, 1}},
        {"lastDayInYear",
         {2024, 8, 8, 8},
         [](const MyDate& d) { return d.lastDayInYear(); },
         {2024, 12, 31}},
        {"startOfDay",
         {2024, 8, 8, 8, 8, 8},
         [](const MyDate& d) { return d.startOfDay(); },
         {2024, 8, 8}},
        {"endOfDay",
         {2024, 8, 8, 8, 8, 8},
         [](const MyDate& d) { return d.endOfDay(); },
         {2024, 8, 8, 23, 59, 59}},
        {"dateByYearMonthDay ignores the receiver",
         {2000, 1, 1},
         [](const MyDate& d) { return d.dateByYearMonthDay(2024, 2, 30); },
         {2024, 3, 1}},
        {"setDayMonthYear ignores the receiver",
         {2000, 1, 1},
         [](const MyDate& d) { return d.setDayMonthYear(32, 12, 2023); },
         {2024, 1, 1}},
        {"setDayMonthYear with day 0",
         {2000, 1, 1},
         [](const MyDate& d) { return d.setDayMonthYear(0, 3, 2024); },
         {2024, 2, 29}},
    };
    // As above, the receiver must be unchanged after each operation.
    for (const auto& c : cases) {
        const MyDatePtr from = at(c.from);
        const std::string before = text(from);
        EXPECT_TRUE(isLocal(c.op(*from), c.expected)) << c.name;
        EXPECT_EQ(text(from), before) << c.name << ": the receiver changed";
    }
}

// Start and end of day on days whose length differs from 24 hours, including days that have no
// midnight.
TEST_F(MyDateFixture, StartAndEndOfDayOnDaysWithTimeChanges) {
    struct Case {
        const char* zone;
        Local day;
        Local start;
        double hoursToEnd;  // from start to end of day, plus the last second
    };
    const Case cases[] = {
        {"Europe/Berlin", {2024, 3, 31, 15}, {2024, 3, 31}, 23},
        {"Europe/Berlin", {2024, 10, 27, 15}, {2024, 10, 27}, 25},
        // Midnight does not exist on these days: the day starts at 01:00.
        {"America/Sao_Paulo", {2018, 11, 4, 14}, {2018, 11, 4, 1}, 23},
        {"America/Havana", {2024, 3, 10, 14}, {2024, 3, 10, 1}, 23},
    };
    for (const auto& c : cases) {
        ScopedUserCalendar zone(c.zone, 2, 4);
        const MyDatePtr day = at(c.day);
        const MyDatePtr start = day->startOfDay();
        const MyDatePtr end = day->endOfDay();
        EXPECT_TRUE(isLocal(start, c.start)) << c.zone;
        EXPECT_TRUE(isLocal(end, {c.day.year, c.day.month, c.day.day, 23, 59, 59})) << c.zone;
        // The end is 23:59:59, one second short of the next day, so 1/3600 is added back. Berlin's
        // spring day gives 23 and its autumn day 25.
        EXPECT_DOUBLE_EQ(hoursBetween(start, end) + 1.0 / 3600, c.hoursToEnd) << c.zone;
        // Even when the start is 01:00 because midnight is skipped, it lies on the same date.
        EXPECT_TRUE(start->isSameDateAs(*day));
        // dateWithDayMonthYear must give the same instant as startOfDay, so on Sao Paulo and
        // Havana change days it too yields 01:00.
        EXPECT_EQ(MyDate::dateWithDayMonthYear(c.day.day, c.day.month, c.day.year)->nsDate(),
                  start->nsDate());
    }
}

TEST_F(MyDateFixture, PrevMondayAndNextThursday) {
    // The week of Sunday 7 January 2024 .. Saturday 13 January 2024.
    for (int day = 7; day <= 13; ++day) {
        const MyDatePtr d = at({2024, 1, day, 15, 30});
        // 7 January 2024 is a Sunday, weekday 0, so the offset from the 7th is the weekday.
        const int weekday = day - 7;
        EXPECT_EQ(d->weekdayNum(), weekday);

        // On a Monday the receiver itself is returned, keeping 15:30; otherwise the result is a
        // Monday at 00:00.
        const MyDatePtr monday = d->prevMonday();
        if (weekday == 1) {
            EXPECT_EQ(monday.get(), d.get());  // the receiver itself, at 15:30
        } else {
            // Sunday (0) goes back six days to Monday 1 January; Tuesday to Saturday go back to 8
            // January.
            const int mondayDay = weekday == 0 ? 1 : 8;
            EXPECT_TRUE(isLocal(monday, {2024, 1, mondayDay})) << "from " << day;
        }

        const MyDatePtr thursday = d->nextThursday();
        if (weekday == 4) {
            EXPECT_EQ(thursday.get(), d.get());
        } else {
            // Days before Thursday move forward to 11 January; Friday and Saturday move to the
            // next week's 18 January.
            const int thursdayDay = weekday < 4 ? 11 : 18;
            EXPECT_TRUE(isLocal(thursday, {2024, 1, thursdayDay})) << "from " << day;
        }
    }
    // Over month and year ends.
    EXPECT_TRUE(isLocal(at({2023, 1, 1, 9})->prevMonday(), {2022, 12, 26}));
    // Friday 29 December 2023 goes forward across the year end to Thursday 4 January 2024.
    EXPECT_TRUE(isLocal(at({2023, 12, 29, 9})->nextThursday(), {2024, 1, 4}));
    // Sunday 3 March 2024 goes back across the leap month end to Monday 26 February.
    EXPECT_TRUE(isLocal(at({2024, 3, 3, 9})->prevMonday(), {2024, 2, 26}));

    // An object not held by a shared_ptr answers a copy instead of itself.
    const MyDate onStack(at({2024, 1, 8, 15, 30})->nsDate());
    // 8 January 2024 is a Monday, so a shared-pointer-held date would return itself; this stack
    // object instead yields a new object with the same instant.
    const MyDatePtr copy = onStack.prevMonday();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->nsDate(), onStack.nsDate());
}

// isBefore and isSameDateAs compare only the local date, so 09:00 and 10:00 on one day are neither
// before nor after each other.
TEST_F(MyDateFixture, DayComparisonsIgnoreTheTimeOfDay) {
    const MyDatePtr ten = at({2024, 5, 6, 10});
    const MyDatePtr nine = at({2024, 5, 6, 9});
    EXPECT_FALSE(ten->isBefore(nine));
    EXPECT_FALSE(nine->isBefore(ten));
    EXPECT_TRUE(ten->isSameDateAs(nine));

    struct Case {
        Local a, b;
        bool before, same;
    };
    // Each case gives the expected isBefore and isSameDateAs results; 23:00 on 31 December still
    // counts as before 1 January.
    const Case cases[] = {
        {{2023, 12, 31, 23}, {2024, 1, 1}, true, false},
        {{2024, 2, 1}, {2024, 1, 31, 23}, false, false},
        {{2024, 1, 30}, {2024, 1, 31}, true, false},
        {{2023, 5, 6}, {2024, 5, 6}, true, false},
        {{2024, 5, 6, 23, 59, 59}, {2024, 5, 6}, false, true},
    };
    for (const auto& c : cases) {
        const MyDatePtr a = at(c.a), b = at(c.b);
        EXPECT_EQ(a->isBefore(b), c.before) << text(a) << " / " << text(b);
        EXPECT_EQ(a->isSameDateAs(b), c.same) << text(a) << " / " << text(b);
    }
    // A null argument answers false to both questions.
    EXPECT_FALSE(ten->isBefore(MyDatePtr()));
    EXPECT_FALSE(ten->isSameDateAs(MyDatePtr()));
}

// For every year and week the Monday found is a Monday at 00:00 in that week, and
// the weeks of a year are counted as the user's rules count them.
TEST_F(MyDateFixture, MondayInCalendarWeekAndWeeksInYearUnderSeveralRules) {
    // firstWeekday uses 1 for Sunday, 2 for Monday and 7 for Saturday, minimumDays sets how many
    // days week 1 needs in the new year, and usNorm is passed straight to
    // mondayInCalendarWeekUsNorm.
    struct Rule {
        const char* name;
        int firstWeekday, minimumDays;
        bool usNorm;
    };
    const Rule rules[] = {
        {"ISO", 2, 4, false},
        {"US", 1, 1, true},
        {"Monday, 1 January in week 1", 2, 1, false},
        {"Sunday, four-day first week", 1, 4, false},
        {"Saturday, 1 January in week 1", 7, 1, false},
        {"ISO, anchored at 1 January", 2, 4, true},
        {"US, anchored at 4 January", 1, 1, false},
    };
    for (const auto& rule : rules) {
        ScopedUserCalendar zone("Europe/Berlin", rule.firstWeekday, rule.minimumDays);
        const UserCalendar cal = UserCalendar::current();
        for (int year = 2000; year <= 2035; ++year) {
            // Mid-June keeps the probe well inside the year whatever the week rule.
            const MyDatePtr inYear = at({year, 6, 15, 12});
            const int weeks = inYear->weeksInYear();
            // The last week that belongs to the year.
            int expectedWeeks = 0;
            // The walk goes back from 31 December until a day owned by this year. Under ISO in
            // 2024, 31 and 30 December belong to week 1 of 2025, so it stops on Sunday 29
            // December, week 52.
            for (QDate d(year, 12, 31); expectedWeeks == 0; d = d.addDays(-1)) {
                int owner = 0;
                const int w = cal.weekOfYear(d, &owner);
                if (owner == year) expectedWeeks = w;
            }
            ASSERT_EQ(weeks, expectedWeeks) << rule.name << " " << year;
            for (int week = 1; week <= weeks; ++week) {
                // Every week from 1 to the count must map to a Monday at 00:00 whose week number
                // and owning year match, even when that Monday falls in the previous December.
                const MyDatePtr monday = inYear->mondayInCalendarWeekUsNorm(week, rule.usNorm);
                ASSERT_EQ(monday->weekdayNum(), 1) << rule.name << " " << year << " W" << week;
                ASSERT_EQ(monday->hourNum(), 0);
                int owner = 0;
                // The owner check catches a Monday in an adjacent year. For example, ISO week 1 of
                // 2026 starts on 29 December 2025 but is still owned by 2026.
                ASSERT_EQ(cal.weekOfYear(cal.localDate(monday->nsDate()), &owner), week)
                    << rule.name << " " << year << " W" << week << ": " << text(monday);
                ASSERT_EQ(owner, year) << rule.name << " " << year << " W" << week;
            }
        }
    }
}

TEST_F(MyDateFixture, KnownWeekCounts) {
    struct Case {
        int firstWeekday, minimumDays, year, weeks;
    };
    const Case cases[] = {
        {2, 4, 2020, 53}, {2, 4, 2021, 52}, {2, 4, 2026, 53},
        {2, 4, 2024, 52},                                      // 31 December 2024 is week 1 of 2025
        {1, 1, 2022, 53}, {1, 1, 2016, 53}, {1, 1, 2023, 52},  // 31 December 2023 is week 1 of 2024
    };
    for (const auto& c : cases) {
        // Week counts are checked in New York, so the result does not depend on the Berlin zone.
        ScopedUserCalendar zone("America/New_York", c.firstWeekday, c.minimumDays);
        EXPECT_EQ(at({c.year, 3, 1})->weeksInYear(), c.weeks)
            << c.firstWeekday << "/" << c.minimumDays << " " << c.year;
    }
    ScopedUserCalendar iso("Europe/Berlin", 2, 4);
    // Under ISO rules, week 1 of 2026 begins on Monday 29 December 2025.
    EXPECT_TRUE(isLocal(at({2026, 5, 5})->mondayInCalendarWeekUsNorm(1, false), {2025, 12, 29}));
    EXPECT_TRUE(isLocal(at({2020, 5, 5})->mondayInCalendarWeekUsNorm(53, false), {2020, 12, 28}));
    ScopedUserCalendar us("America/New_York", 1, 1);
    // Under US rules (Sunday start, 1 January in week 1), week 1 of 2023 runs from Sunday 1
    // January, so its Monday is 2 January.
    EXPECT_TRUE(isLocal(at({2023, 5, 5})->mondayInCalendarWeekUsNorm(1, true), {2023, 1, 2}));
}
