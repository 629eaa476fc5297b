// The event texts, table by table: date ranges in both orders, single dates,
// ordinals, list joining, weekday and month lists, days-in-month phrases,
// endings and repetition sentences of every kind, for the editor's working
// rule and for a stored rule as the details view shows it.

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/ScopedUserCalendar.h"
#include "events/EventTexts.h"
#include "platform/foundation/Defaults.h"
#include "support/TestSupport.h"
#include "support/TestTimes.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using testtimes::berlinAt;

class EventTextsFixture : public ::testing::Test {
protected:
    // Each test runs under this scoped calendar, which is in the same zone that berlinAt builds
    // its times in. The other two arguments are passed as they stand.
    ScopedUserCalendar calendar{"Europe/Berlin", 2, 4};
    // The first Variant flag puts the month before the day. The second adds the "Repeats: "
    // prefix, which only the details texts carry, as the last test shows.
    const EventTexts english{{true, false}};
    const EventTexts dayFirst{{false, false}};
    const EventTexts details{{true, true}};
};

// One range with its expected text in each date order. The `what` field labels a failing case
// through SCOPED_TRACE.
struct RangeCase {
    const char* what;
    QDateTime start, end;
    bool fullday;
    const char* english;
    const char* dayFirst;
};

TEST_F(EventTextsFixture, DateRangesInBothOrders) {
    // A full-day end is exclusive: 13 June to 14 June is the single day 13 June, and 31 December
    // to 1 January is the single day 31 December. An end at 23:59:59 on 14 June still counts 14
    // June. The year is written once when both ends share it, and on each side when they differ. A
    // timed range on one day gives the long date and then both times. Across days it gives short
    // month names and a full date and time on each side.
    const RangeCase cases[] = {
        {"one full day", berlinAt(2011, 6, 13), berlinAt(2011, 6, 14), true,
         "Monday, June 13, 2011", "Monday, 13. June 2011"},
        {"two full days name the second, not the day after", berlinAt(2011, 6, 13),
         berlinAt(2011, 6, 15), true, "Monday, June 13 - Tuesday, June 14, 2011",
         "Monday, 13. June - Tuesday, 14. June 2011"},
        {"the store's end inside the last day", berlinAt(2011, 6, 13),
         berlinAt(2011, 6, 14, 23, 59, 59), true, "Monday, June 13 - Tuesday, June 14, 2011",
         "Monday, 13. June - Tuesday, 14. June 2011"},
        {"over the year's end", berlinAt(2011, 12, 31), berlinAt(2012, 1, 2), true,
         "Saturday, December 31, 2011 - Sunday, January 1, 2012",
         "Saturday, 31. December 2011 - Sunday, 1. January 2012"},
        {"the year's last day", berlinAt(2011, 12, 31), berlinAt(2012, 1, 1), true,
         "Saturday, December 31, 2011", "Saturday, 31. December 2011"},
        {"timed, one day", berlinAt(2011, 6, 13, 9, 5), berlinAt(2011, 6, 13, 10, 30), false,
         "Monday, June 13, 2011, 9:05 - 10:30", "Monday, 13. June 2011, 9:05 - 10:30"},
        {"timed, two days", berlinAt(2011, 6, 13, 10, 30), berlinAt(2011, 6, 14, 9, 5), false,
         "Jun 13, 2011, 10:30 - Jun 14, 2011, 9:05", "13. Jun 2011, 10:30 - 14. Jun 2011, 9:05"},
        {"timed, midnight and a padded minute", berlinAt(2011, 12, 31, 0, 0),
         berlinAt(2012, 1, 1, 0, 9), false, "Dec 31, 2011, 0:00 - Jan 1, 2012, 0:09",
         "31. Dec 2011, 0:00 - 1. Jan 2012, 0:09"},
    };
    // Both variants see the same start, end and fullday flag, so only the date order differs
    // between the two expected texts.
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(english.determineDatesTextForStartAndEndIsFullday(c.start, c.end, c.fullday),
                  QString::fromUtf8(c.english));
        EXPECT_EQ(dayFirst.determineDatesTextForStartAndEndIsFullday(c.start, c.end, c.fullday),
                  QString::fromUtf8(c.dayFirst));
    }
}

// The user's texts take the date order from the "Date format" preference as
// it is at the time, whatever the language.
TEST_F(EventTextsFixture, TheUsersTextsFollowTheDateOrderPreference) {
    // A fresh defaults file in a temporary folder keeps these preference writes away from the
    // standard store. The final resetStandard() with no file undoes it for later tests.
    testsupport::TempDir dir;
    foundation::Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
    auto& defaults = foundation::Defaults::standard();
    // The language is fixed to English so that the date format preference is the only thing that
    // changes between the two cases.
    defaults.setObject(QStringLiteral("AppleLanguages"), QVariantList{QStringLiteral("en")});
    const QDateTime start = berlinAt(2026, 12, 8, 10, 0), end = berlinAt(2026, 12, 8, 11, 45);
    const struct {
        bool monthFirst;
        const char* dates;
        const char* stamp;
    } cases[] = {
        {true, "Tuesday, December 8, 2026, 10:00 - 11:45", "10:00, Dec 8, 2026"},
        {false, "Tuesday, 8. December 2026, 10:00 - 11:45", "10:00, 8. Dec 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monthFirst);
        // The preference sits in the general group's map under useUSDateFormat's name. Writing the
        // whole map each round replaces the previous round's value.
        defaults.setObject(PrefGroups::general,
                           QVariantMap{{GeneralPrefs::useUSDateFormat.name(), c.monthFirst}});
        // forUser is called again each round, after the preference is written, because the test
        // expects the order as it stands at the time of the call.
        const EventTexts texts = EventTexts::forUser(true);
        EXPECT_EQ(texts.determineDatesTextForStartAndEndIsFullday(start, end, false),
                  QString::fromLatin1(c.dates));
        EXPECT_EQ(texts.determineDateTextFor(start), QString::fromLatin1(c.stamp));
        // forUser(true) turns the prefix on, whatever the date order.
        EXPECT_TRUE(texts.variant().repeatsPrefix);
    }
    foundation::Defaults::resetStandard();
}

TEST_F(EventTextsFixture, LanguageComesFromThePreferredLanguages) {
    testsupport::TempDir dir;
    foundation::Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
    foundation::Defaults::standard().setObject(
        QStringLiteral("AppleLanguages"), QVariantList{QStringLiteral("fr"), QStringLiteral("en")});
    // Only the first of the preferred languages is taken, even when a later one is English.
    EXPECT_EQ(EventTexts::preferredLanguage(), QStringLiteral("fr"));
    foundation::Defaults::resetStandard();
}

TEST_F(EventTextsFixture, SingleDateText) {
    // Single dates put the time first, then the short date. Minutes are padded to two digits and
    // hours are not, e.g. 9:05.
    EXPECT_EQ(english.determineDateTextFor(berlinAt(2011, 6, 13, 9, 5)),
              QStringLiteral("9:05, Jun 13, 2011"));
    EXPECT_EQ(english.determineDateTextFor(berlinAt(2011, 12, 31, 23, 30)),
              QStringLiteral("23:30, Dec 31, 2011"));
    EXPECT_EQ(dayFirst.determineDateTextFor(berlinAt(2011, 12, 31, 23, 30)),
              QStringLiteral("23:30, 31. Dec 2011"));
    // An invalid QDateTime gives a null QString, not just an empty one.
    EXPECT_TRUE(english.determineDateTextFor(QDateTime()).isNull());
}

TEST_F(EventTextsFixture, OrdinalsOneToThirtyOne) {
    for (int n = 1; n <= 31; ++n) {
        // The expected suffix is worked out here independently. For n = 22, last is 2, which gives
        // "nd". For n = 12, teen wins over last == 2 and gives "th".
        const int last = n % 10;
        const bool teen = n >= 11 && n <= 13;
        const char* suffix = teen        ? "th"
                             : last == 1 ? "st"
                             : last == 2 ? "nd"
                             : last == 3 ? "rd"
                                         : "th";
        EXPECT_EQ(EventTexts::textForNumber(n), QString::number(n) + QString::fromLatin1(suffix));
    }
    // The teens of every hundred too.
    for (const auto& [n, text] : {std::pair{111, "111th"},
                                  {112, "112th"},
                                  {113, "113th"},
                                  {101, "101st"},
                                  {122, "122nd"},
                                  {213, "213th"}})
        EXPECT_EQ(EventTexts::textForNumber(n), QString::fromLatin1(text));
    // A negative remainder takes the general suffix.
    EXPECT_EQ(EventTexts::textForNumber(-1), QStringLiteral("-1th"));
}

TEST_F(EventTextsFixture, ListJoining) {
    // An empty list gives an empty QString. Three or more items get a serial comma before "and".
    EXPECT_EQ(EventTexts::joinList({}), QString());
    EXPECT_EQ(EventTexts::joinList({"a"}), QStringLiteral("a"));
    EXPECT_EQ(EventTexts::joinList({"a", "b"}), QStringLiteral("a and b"));
    EXPECT_EQ(EventTexts::joinList({"a", "b", "c"}), QStringLiteral("a, b, and c"));
    EXPECT_EQ(EventTexts::joinList({"a", "b", "c", "d"}), QStringLiteral("a, b, c, and d"));
}

TEST_F(EventTextsFixture, WeekdayAndMonthLists) {
    // The weekday list falls back to this date's weekday, Monday, when it has no items.
    const QDateTime monday = berlinAt(2011, 6, 13, 9, 0);
    const struct {
        std::optional<QList<int>> items;
        const char* weekdays;
        const char* months;
    } cases[] = {
        {std::nullopt, "Monday", ""},
        {QList<int>{}, "Monday", ""},
        {QList<int>{2}, "Monday", " in February"},
        {QList<int>{2, 4}, "Monday and Wednesday", " in February and April"},
        {QList<int>{1, 2, 7}, "Su, Mo, and Sa", " in Jan, Feb, and Jul"},
        // Out of range: weekdays clamp to Sunday and Saturday, months to January and December.
        {QList<int>{0, 13}, "Sunday and Saturday", " in January and December"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventTexts::weekdaysForArray(c.items, monday), QString::fromLatin1(c.weekdays));
        EXPECT_EQ(EventTexts::monthsForArray(c.items), QString::fromLatin1(c.months));
    }
}

// The pairs are (weekday, week), but objWithNthAndWeekday takes the week first, so the pair is
// swapped on the way in. Week -1 means the last such weekday of the month, e.g. {6, -1} is the
// last Friday.
LocalRecurrenceRule withNth(QList<std::pair<int, int>> entries) {
    LocalRecurrenceRule rule;
    QList<MyNthWeekDayPtr> list;
    for (auto [weekday, week] : entries) list << MyNthWeekDay::objWithNthAndWeekday(week, weekday);
    rule.nthWeekDaysOfTheMonth = list;
    return rule;
}

TEST_F(EventTextsFixture, DaysInMonthPhrases) {
    LocalRecurrenceRule days;
    days.daysOfTheMonth = QList<int>{1, 15};
    // Plain days of the month become ordinals joined as a list, with " of the month" added once at
    // the end.
    EXPECT_EQ(EventTexts::daysInMonthForRule(days), QStringLiteral("1st and 15th of the month"));
    EXPECT_EQ(EventTexts::daysInMonthForRule(withNth({{6, -1}})),
              QStringLiteral("last Friday of the month"));
    EXPECT_EQ(EventTexts::daysInMonthForRule(withNth({{3, 2}})),
              QStringLiteral("2nd Tuesday of the month"));
    // Several nth weekdays switch to two-letter weekday names, in the same way the weekday lists
    // do.
    EXPECT_EQ(EventTexts::daysInMonthForRule(withNth({{2, 1}, {4, 3}, {6, -1}})),
              QStringLiteral("1st Mo, 3rd We, and last Fr of the month"));
    // Week 0 ("every such weekday") cannot be said here: the whole phrase gives way.
    EXPECT_EQ(EventTexts::daysInMonthForRule(withNth({{2, 1}, {3, 0}})),
              QStringLiteral("days this editor cannot show"));
    // A rule whose day list is present but empty gives an empty QString rather than a phrase.
    LocalRecurrenceRule none;
    none.daysOfTheMonth = QList<int>{};
    EXPECT_EQ(EventTexts::daysInMonthForRule(none), QString());
}

TEST_F(EventTextsFixture, Endings) {
    // Noon on 30 June, so the written day does not depend on where midnight falls.
    const MyDatePtr june30 = MyDate::dateWithNSDate(berlinAt(2011, 6, 30, 12));
    const EventTexts monthFirst(EventTexts::Variant{true, false});
    const EventTexts dayFirst(EventTexts::Variant{false, false});
    // With the date flag set, the count is ignored and the ending reads "on" followed by the short
    // date.
    EXPECT_EQ(monthFirst.endingTextUsingDateWithDateWithCount(true, june30, 0),
              QStringLiteral("on Jun 30, 2011"));
    // The day first under the day-first date format, whatever the language.
    EXPECT_EQ(dayFirst.endingTextUsingDateWithDateWithCount(true, june30, 0),
              QStringLiteral("on 30. Jun 2011"));
    // Without a date, the count decides the form: exactly 1 is singular and 2 is plural.
    EXPECT_EQ(monthFirst.endingTextUsingDateWithDateWithCount(false, nullptr, 1),
              QStringLiteral("after 1 occurrence"));
    EXPECT_EQ(monthFirst.endingTextUsingDateWithDateWithCount(false, nullptr, 2),
              QStringLiteral("after 2 occurrences"));
    // No end at all gives an empty QString. A stored count end goes through the same wording as a
    // plain count.
    EXPECT_EQ(monthFirst.endingTextFor(std::nullopt), QString());
    EXPECT_EQ(
        monthFirst.endingTextFor(calstore::RecurrenceEnd::recurrenceEndWithOccurrenceCount(7)),
        QStringLiteral("after 7 occurrences"));
}

// Builds a repeating rule from a type and an interval. In the cases below, types 0 to 3 read as
// daily, weekly, monthly and yearly, and any other type gives no text.
LocalRecurrenceRule rule(int type, int interval) {
    LocalRecurrenceRule r;
    r.rule = true;
    r.recurrenceType = type;
    r.recurrenceInterval = interval;
    return r;
}

TEST_F(EventTextsFixture, RecurrenceSentencesOfEveryKind) {
    const QDateTime monday = berlinAt(2011, 6, 13, 9, 0);
    // Weekly on days 2 and 4, i.e. Monday and Wednesday, which the weekday numbering maps to full
    // names.
    LocalRecurrenceRule weeklyDays = rule(1, 1);
    weeklyDays.daysOfTheWeek = QList<int>{2, 4};
    LocalRecurrenceRule monthlyDay = rule(2, 1);
    monthlyDay.daysOfTheMonth = QList<int>{15};
    LocalRecurrenceRule yearlyLastFriday = withNth({{6, -1}});
    yearlyLastFriday.rule = true;
    yearlyLastFriday.recurrenceType = 3;
    // Yearly in June (month 6), on the last Friday that withNth set up.
    yearlyLastFriday.monthsOfTheYear = QList<int>{6};
    LocalRecurrenceRule countEnd = rule(0, 1);
    countEnd.recurrenceEnd = true;
    countEnd.recurrenceEndOccurrenceCount = 5;
    LocalRecurrenceRule dateEnd = rule(3, 2);
    dateEnd.recurrenceEnd = true;
    dateEnd.recurrenceEndUsesEndDate = true;
    dateEnd.recurrenceEndEndDate = MyDate::dateWithNSDate(berlinAt(2015, 6, 13, 9));
    LocalRecurrenceRule notRepeating = rule(0, 1);
    // The same daily rule with the `rule` flag off gives no text at all.
    notRepeating.rule = false;

    const struct {
        LocalRecurrenceRule rule;
        const char* text;
    } cases[] = {
        {rule(0, 1), "Daily"},
        {rule(0, 3), "Every 3rd day"},
        {weeklyDays, "Every Monday and Wednesday"},
        {rule(1, 2), "Every 2nd week on Monday"},
        {monthlyDay, "Monthly on the 15th of the month"},
        {rule(2, 2), "Every 2nd month"},
        {yearlyLastFriday, "Yearly in June on the last Friday of the month"},
        {rule(3, 1), "Yearly"},
        {countEnd, "Daily, ending after 5 occurrences"},
        {dateEnd, "Every 2nd year, ending on Jun 13, 2015"},
        {rule(7, 1), ""},
        {notRepeating, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(english.determineRecurrenceText(c.rule, monday), QString::fromLatin1(c.text));
    }
}

TEST_F(EventTextsFixture, DetailsViewSaysTheStoredRuleWithItsPrefix) {
    const QDateTime monday = berlinAt(2011, 6, 13, 9, 0);
    // No stored rule gives an empty QString, even with the prefix on.
    EXPECT_EQ(details.determineRecurrenceTextForStoreRule(std::nullopt, monday), QString());
    const auto weekly =
        calstore::RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(
            1, {2}, calstore::RecurrenceEnd::recurrenceEndWithEndDate(berlinAt(2011, 6, 30, 23)));
    // Ending on Thursday 30 June, its last Monday is 27 June: the day it ends on.
    EXPECT_EQ(details.determineRecurrenceTextForStoreRule(weekly, monday),
              QStringLiteral("Repeats: Every Monday, ending on Jun 27, 2011"));
    // The day-first variant with the prefix also moves the day first in the ending date.
    EXPECT_EQ(EventTexts(EventTexts::Variant{false, true})
                  .determineRecurrenceTextForStoreRule(weekly, monday),
              QStringLiteral("Repeats: Every Monday, ending on 27. Jun 2011"));
    // No days in the stored rule: the shown event's own weekday.
    const auto everyOther =
        calstore::RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(2, std::nullopt);
    EXPECT_EQ(details.determineRecurrenceTextForStoreRule(everyOther, berlinAt(2011, 6, 15, 9)),
              QStringLiteral("Repeats: Every 2nd week on Wednesday"));
    // Monthly at interval 1 on weekday 6 (Friday) of week -1 (the last week), ending after one
    // occurrence, which is worded in the singular.
    const auto monthly = calstore::RecurrenceRule::
        initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
            1, 6, -1, calstore::RecurrenceEnd::recurrenceEndWithOccurrenceCount(1));
    EXPECT_EQ(details.determineRecurrenceTextForStoreRule(monthly, monday),
              QStringLiteral(
                  "Repeats: Monthly on the last Friday of the month, ending after 1 occurrence"));
    // The editor's texts carry no prefix.
    EXPECT_EQ(english.determineRecurrenceTextForStoreRule(monthly, monday),
              QStringLiteral("Monthly on the last Friday of the month, ending after 1 occurrence"));
}

}  // namespace
