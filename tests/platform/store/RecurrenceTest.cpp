/*
 * Checks the store's recurrence handling in three ways. First, the RFC 5545 example rules are
 * written as event files, queried, and compared in New York time. Second, the RecurrenceRule model
 * is checked on how it reads rule text, both into its fields and as the catch-all Other type, and
 * on whether its constructors survive a write-and-read round trip. Third, the store's own
 * hooks::RecurrenceExpander is compared with the libical-backed reading of the same random rules,
 * both when walking from the start and after seek(). The RFC table, days() and walk() are the
 * shared inputs; StoreDir, eventFile and query build, open and search each store.
 */
#include "StoreTestSupport.h"

#include "platform/store/RecurrenceRule.h"
#include "platform/store/StoreHooks.h"

#include <QRandomGenerator>

#include <algorithm>

#include <libical/ical.h>

#include <gtest/gtest.h>

using namespace calstore;
using namespace storetest;

namespace {

// The examples of RFC 5545 (3.8.5.3), all in New York time. `expected` lists the
// first occurrences as "yyyyMMdd HHmm" (09:00 when only a date is given);
// `total`, when set, is the number of occurrences the rule gives at all.
struct RfcCase {
    // Used as the gtest name suffix by the generator at 201, so every name must be unique and made
    // only of letters.
    const char* name;
    // Local wall time of DTSTART; the test attaches TZID=America/New_York to it.
    const char* start;
    const char* rule;
    QStringList expected;
    // A value below zero skips the size check at 196; this is used for open-ended rules, whose
    // count depends only on the query window.
    int total = -1;
    // Only FridayThirteenth sets this. Its start, a Tuesday 2 September, is not a Friday the 13th
    // but would still be the first occurrence, so the EXDATE removes it and the list begins with
    // 19980213.
    const char* exdate = nullptr;
};

// Turns Latin-1 literals into a QStringList; entries are either "yyyyMMdd" or "yyyyMMdd HHmm", and
// the test pads the short form itself.
QStringList days(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* d : list) out << QString::fromLatin1(d);
    return out;
}

// The table is built once, on the first call, and the suite registration at 201 reads from it.
const std::vector<RfcCase>& rfcCases() {
    static const std::vector<RfcCase> cases = {
        {"DailyTen", "19970902T090000", "FREQ=DAILY;COUNT=10",
         days({"19970902", "19970903", "19970904", "19970905", "19970906", "19970907", "19970908",
               "19970909", "19970910", "19970911"}),
         10},
        {"DailyUntil", "19970902T090000", "FREQ=DAILY;UNTIL=19971224T000000Z",
         days({"19970902", "19970903"}), 113},
        {"EveryOtherDay", "19970902T090000", "FREQ=DAILY;INTERVAL=2",
         days({"19970902", "19970904", "19970906", "19970908"})},
        {"EveryTenDaysFive", "19970902T090000", "FREQ=DAILY;INTERVAL=10;COUNT=5",
         days({"19970902", "19970912", "19970922", "19971002", "19971012"}), 5},
        {"JanuaryDaysYearly", "19980101T090000",
         "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA",
         days({"19980101", "19980102"}), 93},
        {"JanuaryDaysDaily", "19980101T090000", "FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1",
         days({"19980101", "19980102"}), 93},
        {"WeeklyTen", "19970902T090000", "FREQ=WEEKLY;COUNT=10",
         days({"19970902", "19970909", "19970916", "19970923", "19970930", "19971007", "19971014",
               "19971021", "19971028", "19971104"}),
         10},
        {"WeeklyUntil", "19970902T090000", "FREQ=WEEKLY;UNTIL=19971224T000000Z",
         days({"19970902", "19970909"}), 17},
        {"EveryOtherWeek", "19970902T090000", "FREQ=WEEKLY;INTERVAL=2;WKST=SU",
         days({"19970902", "19970916", "19970930", "19971014"})},
        {"TuesdayThursdayUntil", "19970902T090000",
         "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
         days({"19970902", "19970904", "19970909", "19970911", "19970916", "19970918", "19970923",
               "19970925", "19970930", "19971002"}),
         10},
        {"TuesdayThursdayCount", "19970902T090000", "FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH",
         days({"19970902", "19970904", "19970909", "19970911", "19970916", "19970918", "19970923",
               "19970925", "19970930", "19971002"}),
         10},
        {"OtherWeekMonWedFri", "19970901T090000",
         "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR",
         days({"19970901", "19970903", "19970905", "19970915", "19970917", "19970919", "19970929",
               "19971001", "19971003", "19971013"}),
         25},
        {"OtherWeekTueThuEight", "19970902T090000",
         "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH",
         days({"19970902", "19970904", "19970916", "19970918", "19970930", "19971002", "19971014",
               "19971016"}),
         8},
        {"FirstFridayTen", "19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR",
         days({"19970905", "19971003", "19971107", "19971205", "19980102", "19980206", "19980306",
               "19980403", "19980501", "19980605"}),
         10},
        {"FirstFridayUntil", "19970905T090000", "FREQ=MONTHLY;UNTIL=19971224T000000Z;BYDAY=1FR",
         days({"19970905", "19971003", "19971107", "19971205"}), 4},
        {"FirstAndLastSunday", "19970907T090000", "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
         days({"19970907", "19970928", "19971102", "19971130", "19980104", "19980125", "19980301",
               "19980329", "19980503", "19980531"}),
         10},
        {"SecondToLastMonday", "19970922T090000", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO",
         days({"19970922", "19971020", "19971117", "19971222", "19980119", "19980216"}), 6},
        {"ThirdToLastDay", "19970928T090000", "FREQ=MONTHLY;BYMONTHDAY=-3",
         days({"19970928", "19971029", "19971128", "19971229", "19980129", "19980226"})},
        {"SecondAndFifteenth", "19970902T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15",
         days({"19970902", "19970915", "19971002", "19971015", "19971102", "19971115", "19971202",
               "19971215", "19980102", "19980115"}),
         10},
        {"FirstAndLastDay", "19970930T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1",
         days({"19970930", "19971001", "19971031", "19971101", "19971130", "19971201", "19971231",
               "19980101", "19980131", "19980201"}),
         10},
        {"EighteenMonths", "19970910T090000",
         "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15",
         days({"19970910", "19970911", "19970912", "19970913", "19970914", "19970915", "19990310",
               "19990311", "19990312", "19990313"}),
         10},
        {"TuesdaysOtherMonth", "19970902T090000", "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU",
         days({"19970902", "19970909", "19970916", "19970923", "19970930", "19971104", "19971111",
               "19971118", "19971125", "19980106"})},
        {"JuneJuly", "19970610T090000", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7",
         days({"19970610", "19970710", "19980610", "19980710", "19990610", "19990710", "20000610",
               "20000710", "20010610", "20010710"}),
         10},
        {"FirstQuarterOtherYear", "19970310T090000",
         "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3",
         days({"19970310", "19990110", "19990210", "19990310", "20010110", "20010210", "20010310",
               "20030110", "20030210", "20030310"}),
         10},
        {"YearDays", "19970101T090000", "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200",
         days({"19970101", "19970410", "19970719", "20000101", "20000409", "20000718", "20030101",
               "20030410", "20030719", "20060101"}),
         10},
        {"TwentiethMonday", "19970519T090000", "FREQ=YEARLY;BYDAY=20MO",
         days({"19970519", "19980518", "19990517"})},
        {"MondayOfWeekTwenty", "19970512T090000", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO",
         days({"19970512", "19980511", "19990517"})},
        {"ThursdaysInMarch", "19970313T090000", "FREQ=YEARLY;BYMONTH=3;BYDAY=TH",
         days({"19970313", "19970320", "19970327", "19980305", "19980312", "19980319", "19980326",
               "19990304"})},
        {"SummerThursdays", "19970605T090000", "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8",
         days({"19970605", "19970612", "19970619", "19970626", "19970703", "19970710", "19970717",
               "19970724", "19970731", "19970807"})},
        {"FridayThirteenth", "19970902T090000", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
         days({"19980213", "19980313", "19981113", "19990813", "20001013"}), -1, "19970902T090000"},
        {"SaturdayAfterFirstSunday", "19970913T090000",
         "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13",
         days({"19970913", "19971011", "19971108", "19971213", "19980110", "19980207", "19980307",
               "19980411", "19980509", "19980613"})},
        {"ElectionDay", "19961105T090000",
         "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8",
         days({"19961105", "20001107", "20041102"})},
        {"ThirdWeekdaySetPos", "19970904T090000", "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3",
         days({"19970904", "19971007", "19971106"}), 3},
        {"SecondToLastWeekday", "19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2",
         days(
             {"19970929", "19971030", "19971127", "19971230", "19980129", "19980226", "19980330"})},
        {"QuarterHours", "19970902T090000", "FREQ=MINUTELY;INTERVAL=15;COUNT=6",
         days({"19970902 0900", "19970902 0915", "19970902 0930", "19970902 0945", "19970902 1000",
               "19970902 1015"}),
         6},
        {"HourAndAHalf", "19970902T090000", "FREQ=MINUTELY;INTERVAL=90;COUNT=4",
         days({"19970902 0900", "19970902 1030", "19970902 1200", "19970902 1330"}), 4},
        {"EveryTwentyMinutesDaily", "19970902T090000",
         "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40",
         days({"19970902 0900", "19970902 0920", "19970902 0940", "19970902 1000",
               "19970902 1020"})},
        {"WeekStartMonday", "19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
         days({"19970805", "19970810", "19970819", "19970824"}), 4},
        {"WeekStartSunday", "19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
         days({"19970805", "19970817", "19970819", "19970831"}), 4},
        {"InvalidDatesSkipped", "20070115T090000", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5",
         days({"20070115", "20070130", "20070215", "20070315", "20070330"}), 5},
    };
    return cases;
}

// Each RfcCase becomes its own test, named after RfcCase::name, running on BerlinFixture.
class RfcExamplesFixture : public BerlinFixture, public ::testing::WithParamInterface<RfcCase> {};

}  // namespace

TEST_P(RfcExamplesFixture, ExpandAsTheStandardSays) {
    const RfcCase& c = GetParam();
    StoreDir store;
    store.addCalendar(QStringLiteral("cal"));
    QStringList props{QStringLiteral("DTSTART;TZID=America/New_York:") + QLatin1String(c.start),
                      QStringLiteral("DURATION:PT1H"),
                      QStringLiteral("RRULE:") + QLatin1String(c.rule)};
    // The exception date uses the same zone and time as DTSTART, so it names exactly the start
    // instance.
    if (c.exdate)
        props << QStringLiteral("EXDATE;TZID=America/New_York:") + QLatin1String(c.exdate);
    store.write(QStringLiteral("cal"), QStringLiteral("e.ics"),
                eventFile(QStringLiteral("rfc"), props));
    // The window 1996-01-01 to 2008-01-01 UTC holds the earliest start (ElectionDay, 1996-11-05)
    // and every bounded rule in full. For example, DailyUntil's UNTIL of 19971224T000000Z is 23
    // December 19:00 in New York, so 2 September to 23 December gives 29+31+30+23 = 113
    // occurrences.
    const auto events = query(store.open(), QDateTime(QDate(1996, 1, 1), QTime(0, 0), Qt::UTC),
                              QDateTime(QDate(2008, 1, 1), QTime(0, 0), Qt::UTC));
    QStringList got;
    for (const auto& e : events) {
        // Converting back to New York keeps the wall time at 09:00 across daylight-saving changes,
        // which is how the RFC lists the examples.
        const QDateTime ny = e->startDate().toTimeZone(QTimeZone("America/New_York"));
        got << ny.toString(QStringLiteral("yyyyMMdd HHmm"));
        // Each expanded instance must report its own start as its occurrence time.
        EXPECT_EQ(e->occurrence(), e->startDate());
        EXPECT_EQ(e->startDate().secsTo(e->endDate()), 3600);
    }
    QStringList want;
    // An 8-character entry is a bare date, so " 0900" is appended to match the format at 189.
    for (const QString& d : c.expected) want << (d.size() == 8 ? d + QStringLiteral(" 0900") : d);
    // Only the leading occurrences are compared. If fewer came back, mid() returns a shorter list
    // and the comparison fails.
    EXPECT_EQ(got.mid(0, want.size()), want);
    if (c.total >= 0) {
        EXPECT_EQ(got.size(), c.total);
    }
}

// Case names become test names, so they must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Rfc5545, RfcExamplesFixture, ::testing::ValuesIn(rfcCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The model's reading of rules.

namespace {

// The fields the model should read from one rule. Weekdays run from 1 (Sunday) to 7 (Saturday), so
// MO,WE,SU gives {1, 2, 4}, and -1FR gives the nth entry {6, -1}, weekday first. firstDayOfTheWeek
// is 0 when WKST is absent and 1 for WKST=SU. A count of 0 skips the count check. For a
// non-representable rule, only type, interval, text and count are compared.
struct ModelCase {
    const char* rule;
    bool representable;
    RecurrenceType type;
    QList<int> daysOfTheWeek;
    QList<int> daysOfTheMonth;
    QList<NthWeekDay> nth;
    QList<int> months;
    int interval = 1;
    int count = 0;
    int firstDayOfTheWeek = 0;
};

// A rule as libical writes it back (it orders the parts its own way).
QString libicalText(const char* rule) {
    icalrecurrencetype r = icalrecurrencetype_from_string(rule);
    const QString out = QString::fromUtf8(icalrecurrencetype_as_string(&r));
    return out;
}

}  // namespace

class RuleModelFixture : public BerlinFixture {};

// Each rule goes into its own file and UID (r0, r1, ...) with the floating start 2024-01-05 10:00,
// so one store open covers every case.
TEST_F(RuleModelFixture, ReadsEveryFormTheEditorMakesAndRefusesTheRest) {
    const std::vector<ModelCase> cases = {
        {"FREQ=DAILY", true, RecurrenceType::Daily, {}, {}, {}, {}},
        {"FREQ=DAILY;INTERVAL=3;COUNT=7", true, RecurrenceType::Daily, {}, {}, {}, {}, 3, 7},
        {"FREQ=WEEKLY", true, RecurrenceType::Weekly, {}, {}, {}, {}},
        {"FREQ=WEEKLY;BYDAY=MO,WE,SU;WKST=SU",
         true,
         RecurrenceType::Weekly,
         {1, 2, 4},
         {},
         {},
         {},
         1,
         0,
         1},
        {"FREQ=MONTHLY", true, RecurrenceType::Monthly, {}, {}, {}, {}},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15,-1", true, RecurrenceType::Monthly, {}, {1, 15, -1}, {}, {}},
        {"FREQ=MONTHLY;BYDAY=-1FR", true, RecurrenceType::Monthly, {}, {}, {{6, -1}}, {}},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU",
         true,
         RecurrenceType::Monthly,
         {},
         {},
         {{3, 2}},
         {},
         2},
        {"FREQ=YEARLY", true, RecurrenceType::Yearly, {}, {}, {}, {}},
        {"FREQ=YEARLY;BYMONTH=3,9", true, RecurrenceType::Yearly, {}, {}, {}, {3, 9}},
        {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", true, RecurrenceType::Yearly, {}, {}, {{5, 4}}, {11}},
        // More than the model holds: kept, expanded, but not offered as a simpler rule.
        {"FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=MONTHLY;BYDAY=1MO,3MO", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=HOURLY;INTERVAL=4", false, RecurrenceType::Other, {}, {}, {}, {}, 4},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=YEARLY;BYDAY=20MO", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", false, RecurrenceType::Other, {}, {}, {}, {}},
        {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", false, RecurrenceType::Other, {}, {}, {}, {}},
    };
    StoreDir store;
    store.addCalendar(QStringLiteral("cal"));
    for (size_t i = 0; i < cases.size(); ++i)
        store.write(QStringLiteral("cal"), QStringLiteral("r%1.ics").arg(i),
                    eventFile(QStringLiteral("r%1").arg(i),
                              {QStringLiteral("DTSTART:20240105T100000"),
                               QStringLiteral("RRULE:") + QLatin1String(cases[i].rule)}));
    const auto s = store.open();
    for (size_t i = 0; i < cases.size(); ++i) {
        const ModelCase& c = cases[i];
        SCOPED_TRACE(c.rule);
        // Asks for the event by UID with a null occurrence time.
        const auto e = s->eventWithUIDOccurrence(QStringLiteral("r%1").arg(i), QDateTime());
        ASSERT_TRUE(e);
        ASSERT_TRUE(e->recurrenceRule().has_value());
        const RecurrenceRule& r = *e->recurrenceRule();
        EXPECT_EQ(r.isRepresentable(), c.representable);
        EXPECT_EQ(r.recurrenceType(), c.type);
        EXPECT_EQ(r.recurrenceInterval(), c.interval);
        EXPECT_EQ(r.iCalendarText(), libicalText(c.rule));  // kept as read
        // Only cases with a COUNT check the end. For example, COUNT=7 must come back as an
        // occurrence-count end, not an end date.
        if (c.count) {
            ASSERT_TRUE(r.recurrenceEnd().has_value());
            EXPECT_FALSE(r.recurrenceEnd()->usesEndDate());
            EXPECT_EQ(r.recurrenceEnd()->occurrenceCount(), c.count);
        }
        // Non-representable rules expose only their type, interval and text, so the per-field
        // comparisons stop here.
        if (!c.representable) continue;
        EXPECT_EQ(r.daysOfTheWeek(), c.daysOfTheWeek);
        EXPECT_EQ(r.daysOfTheMonth(), c.daysOfTheMonth);
        EXPECT_EQ(r.nthWeekDaysOfTheMonth(), c.nth);
        EXPECT_EQ(r.monthsOfTheYear(), c.months);
        EXPECT_EQ(r.firstDayOfTheWeek(), c.firstDayOfTheWeek);
    }
}

TEST_F(RuleModelFixture, EveryConstructorSurvivesWritingAndReading) {
    // Both end forms are shared: an end date of 2025-03-01 10:00 Berlin and a count of 6. The
    // rules mix them with no end at all.
    const auto until = RecurrenceEnd::recurrenceEndWithEndDate(berlinAt(2025, 3, 1, 10, 0));
    const auto count = RecurrenceEnd::recurrenceEndWithOccurrenceCount(6);
    // Going by the weekday numbering above: {2, 6} is Monday and Friday; (2, 6, -1) is the last
    // Friday every other month; (1, 2, 1, {9}) is the first Monday of September each year.
    const std::vector<RecurrenceRule> rules = {
        RecurrenceRule::initDailyRecurrenceWithIntervalEnd(2, std::nullopt),
        RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(1, count),
        RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(3, {2, 6}, until),
        RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(1, std::nullopt),
        RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(1, {5, 20}, count),
        RecurrenceRule::initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
            2, 6, -1, until),
        RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(4, std::nullopt),
        RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(1, {1, 7}, count),
        RecurrenceRule::
            initYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                1, 2, 1, {9}, until),
    };
    // Each rule is written through its own iCalendarText() and read back. operator== then requires
    // the parsed rule to equal the constructed one, field for field.
    StoreDir store;
    store.addCalendar(QStringLiteral("cal"));
    for (size_t i = 0; i < rules.size(); ++i)
        store.write(QStringLiteral("cal"), QStringLiteral("c%1.ics").arg(i),
                    eventFile(QStringLiteral("c%1").arg(i),
                              {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240102T100000"),
                               QStringLiteral("RRULE:") + rules[i].iCalendarText()}));
    const auto s = store.open();
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].iCalendarText().toStdString());
        const auto e = s->eventWithUIDOccurrence(QStringLiteral("c%1").arg(i), QDateTime());
        ASSERT_TRUE(e && e->recurrenceRule());
        EXPECT_TRUE(e->recurrenceRule()->isRepresentable());
        EXPECT_EQ(*e->recurrenceRule(), rules[i]);
    }
}

// An interval of 0 is stored as 1. A week start of 9 is out of range and leaves the value at 0.
// Setting 1 adds WKST=SU, while interval 1 and no end add nothing to the text.
TEST(RuleModelValues, IntervalBelowOneBecomesOneAndWeekStartIsChecked) {
    auto r = RecurrenceRule::initDailyRecurrenceWithIntervalEnd(0, std::nullopt);
    EXPECT_EQ(r.recurrenceInterval(), 1);
    r.setFirstDayOfTheWeek(9);
    EXPECT_EQ(r.firstDayOfTheWeek(), 0);
    r.setFirstDayOfTheWeek(1);
    EXPECT_EQ(r.iCalendarText(), QStringLiteral("FREQ=DAILY;WKST=SU"));
}

// ---------------------------------------------------------------------------
// The store's own expansion against libical's, over many random rules of the
// forms it computes itself, from random starts and also when jumping ahead.

namespace {

// Builds a random rule. f indexes freqs (0 daily, 1 weekly, 2 monthly, 3 yearly). BYMONTHDAY never
// appears in weekly rules; its values are 1 to 31, negated a third of the time. Numbered BYDAY
// entries appear only in monthly or yearly rules without BYMONTHDAY, with ordinals up to 5 in a
// month and up to 4 in a year, negated half the time. Duplicates are dropped from every list.
QString randomRule(QRandomGenerator& rng) {
    static const char* const freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char* const dayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const int f = rng.bounded(4);
    QStringList parts{QStringLiteral("FREQ=") + QLatin1String(freqs[f])};
    if (rng.bounded(2)) parts << QStringLiteral("INTERVAL=%1").arg(1 + rng.bounded(4));
    if (rng.bounded(3) == 0)
        parts << QStringLiteral("WKST=") + QLatin1String(dayCodes[rng.bounded(7)]);
    const bool monthDays = f != 1 && rng.bounded(3) == 0;
    if (monthDays) {
        QStringList v;
        for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) {
            int d = 1 + rng.bounded(31);
            if (rng.bounded(3) == 0) d = -d;
            if (!v.contains(QString::number(d))) v << QString::number(d);
        }
        parts << QStringLiteral("BYMONTHDAY=") + v.join(QLatin1Char(','));
    }
    if (rng.bounded(2)) {
        QStringList v;
        const bool nth = (f == 2 || f == 3) && !monthDays && rng.bounded(2);
        for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) {
            QString code = QLatin1String(dayCodes[rng.bounded(7)]);
            if (nth) {
                int w = 1 + rng.bounded(f == 3 ? 4 : 5);
                if (rng.bounded(2)) w = -w;
                code = QString::number(w) + code;
            }
            if (!v.contains(code)) v << code;
        }
        parts << QStringLiteral("BYDAY=") + v.join(QLatin1Char(','));
    }
    // BYMONTH appears in a third of all rules, and yearly rules get a second chance, so 1/3 + 2/3
    // × 1/2 = 2/3 of yearly rules carry it.
    if (rng.bounded(3) == 0 || (f == 3 && rng.bounded(2))) {
        QStringList v;
        for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) {
            const QString m = QString::number(1 + rng.bounded(12));
            if (!v.contains(m)) v << m;
        }
        parts << QStringLiteral("BYMONTH=") + v.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

std::vector<qint64> walk(const hooks::RuleFields& spec, qint64 start, bool dateOnly, qint64 limit,
                         std::optional<qint64> seekTo = std::nullopt, size_t max = 120) {
    hooks::RecurrenceExpander e(spec, start, dateOnly);
    if (seekTo) e.seek(*seekTo);
    std::vector<qint64> out;
    while (out.size() < max) {
        auto w = e.next(limit);
        if (!w) break;
        if (!seekTo || *w >= *seekTo) out.push_back(*w);
    }
    return out;
}

}  // namespace

// The fixed seed makes the 600 rules, starts and seek points the same on every run. fromText(text,
// true) gives the libical reading used as the reference.
TEST(RecurrenceExpansion, OwnExpansionAgreesWithLibicalOnRandomRules) {
    QRandomGenerator rng(20240607);
    int compared = 0;
    for (int i = 0; i < 600; ++i) {
        const QString text = randomRule(rng);
        const auto own = hooks::RuleFields::fromText(text);
        const auto reference = hooks::RuleFields::fromText(text, true);
        ASSERT_TRUE(own && reference) << text.toStdString();
        if (own->libical) continue;  // a form the store leaves to libical anyway
        // Forms libical 3.0 gets wrong (cases of their own below): a yearly BYMONTHDAY
        // without BYMONTH, a negative BYMONTHDAY in a daily rule, and weeks of a
        // WKST other than the start's in weekly rules with an interval.
        const bool yearlyMonthDays = text.startsWith(QLatin1String("FREQ=YEARLY")) &&
                                     text.contains(QLatin1String("BYMONTHDAY")) &&
                                     !text.contains(QLatin1String("BYMONTH="));
        const bool dailyNegative =
            text.startsWith(QLatin1String("FREQ=DAILY")) &&
            (text.contains(QLatin1String("=-")) || text.contains(QLatin1String(",-")));
        const bool weeklyShifted = text.startsWith(QLatin1String("FREQ=WEEKLY")) &&
                                   text.contains(QLatin1String("INTERVAL")) &&
                                   text.contains(QLatin1String("WKST"));
        if (yearlyMonthDays || dailyNegative || weeklyShifted) continue;
        // Date-only starts fall at midnight; timed starts fall at 09:30 (9 × 3600 + 1800 = 34200
        // s). Days stop at 28 so every month and year is valid.
        const bool dateOnly = rng.bounded(2) == 0;
        const qint64 startDay =
            civil::daysFromCivil(1995 + rng.bounded(30), 1 + rng.bounded(12), 1 + rng.bounded(28));
        const qint64 start = startDay * civil::kSecondsPerDay + (dateOnly ? 0 : 9 * 3600 + 1800);
        // The limit is 15 × 366 days past the start, well beyond the 120 occurrences kept for any
        // rule that repeats at least yearly.
        const qint64 limit = start + 15 * 366 * civil::kSecondsPerDay;
        const auto mine = walk(*own, start, dateOnly, limit);
        const auto theirs = walk(*reference, start, dateOnly, limit);
        // libical gives nothing for a rule it refuses (Feb 30); the store then gives nothing too.
        if (theirs.empty() && !mine.empty()) continue;
        EXPECT_EQ(mine, theirs) << text.toStdString() << " from day " << startDay;
        // Jumping ahead gives the same occurrences as walking there.
        const qint64 later = start + qint64(rng.bounded(3000)) * civil::kSecondsPerDay;
        std::vector<qint64> tail;
        for (qint64 w : walk(*own, start, dateOnly, limit, std::nullopt, 100000))
            if (w >= later && tail.size() < 120) tail.push_back(w);
        EXPECT_EQ(walk(*own, start, dateOnly, limit, later), tail)
            << "seek in " << text.toStdString();
        ++compared;
    }
    // More than half of the 600 rules must survive the skips above, so the comparison keeps real
    // coverage.
    EXPECT_GT(compared, 300);
}

// Where libical 3.0 and RFC 5545 part ways, the store follows the standard.
TEST_F(RuleModelFixture, FormsLibicalGetsWrongFollowTheStandard) {
    struct Case {
        const char* start;
        const char* rule;
        QStringList expected;
    };
    // Traced examples. Case 1: the week from Thursday 30 April to Wednesday 6 May holds the start,
    // and its Monday (4 May) is earlier, so the start comes first. INTERVAL=2 skips the week of 7
    // May, then gives Monday 18 May and every second Monday after it. Case 2: in July or August
    // (31 days), -28 is day 31 − 28 + 1 = 4. Case 3: only 2007 and 2009 count, and 22 September,
    // 22 December 2007 and 22 August 2009 are the Saturdays falling on the 22nd.
    const std::vector<Case> cases = {
        // The week of a WKST Thursday holding a Wednesday start is the first period.
        {"20090506T093000", "FREQ=WEEKLY;INTERVAL=2;WKST=TH;BYDAY=MO",
         days({"20090506 0930", "20090518 0930", "20090601 0930", "20090615 0930"})},
        // -28 is the 28th day from the end of each month.
        {"20240704T093000", "FREQ=DAILY;BYMONTHDAY=30,-28",
         days({"20240704 0930", "20240730 0930", "20240804 0930", "20240830 0930"})},
        // A yearly BYMONTHDAY without BYMONTH means that day of every month.
        {"20070127T000000", "FREQ=YEARLY;INTERVAL=2;BYMONTHDAY=22;BYDAY=SA",
         days({"20070127 0000", "20070922 0000", "20071222 0000", "20090822 0000"})},
    };
    StoreDir store;
    store.addCalendar(QStringLiteral("cal"));
    for (size_t i = 0; i < cases.size(); ++i)
        store.write(QStringLiteral("cal"), QStringLiteral("w%1.ics").arg(i),
                    eventFile(QStringLiteral("w%1").arg(i),
                              {QStringLiteral("DTSTART:") + QLatin1String(cases[i].start),
                               QStringLiteral("RRULE:") + QLatin1String(cases[i].rule)}));
    const auto s = store.open();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].rule);
        QStringList got;
        // The UID argument limits the query to this case's event. The window of 2000 to 2030 in
        // Berlin covers every expected date.
        for (const auto& e :
             query(s, berlinAt(2000, 1, 1), berlinAt(2030, 1, 1), QStringLiteral("w%1").arg(i)))
            got << e->startDate().toString(QStringLiteral("yyyyMMdd HHmm"));
        // A start the rule does not give is still the first occurrence.
        EXPECT_EQ(got.mid(0, cases[i].expected.size()), cases[i].expected);
    }
}

// Rules more frequent than daily are laid out by the store day by day; they
// give what libical gives, also when jumping ahead. libical 3.0 leaves the
// times within a period in the order the rule lists them, and goes wrong where
// BYHOUR or BYMINUTE pick periods out (off the INTERVAL's grid, and skipping
// the start's first hours): those forms are checked against the standard's
// example instead.
TEST(RecurrenceExpansion, SubDailyRulesAgreeWithLibical) {
    {
        // Every 20 minutes from 9:00 to 16:40 every day.
        const auto rule = hooks::RuleFields::fromText(
            QStringLiteral("FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16"));
        ASSERT_TRUE(rule);
        // Seconds at midnight of 2 September 1997. Walking from 09:00 up to two days later should
        // give 8 hours × 3 minutes = 24 times a day, 48 in all, under the default cap of 120.
        const qint64 day = civil::daysFromCivil(1997, 9, 2) * civil::kSecondsPerDay;
        std::vector<qint64> expected;
        for (int d = 0; d < 2; ++d)
            for (int h = 9; h <= 16; ++h)
                for (int m : {0, 20, 40}) expected.push_back(day + d * 86400 + h * 3600 + m * 60);
        EXPECT_EQ(walk(*rule, day + 9 * 3600, false, day + 2 * 86400), expected);
    }
    // The fixed seed keeps the 80 sub-daily rules the same on every run. f indexes freqs: 0 is
    // secondly, 1 minutely, 2 hourly.
    QRandomGenerator rng(20261210);
    static const char* const freqs[] = {"SECONDLY", "MINUTELY", "HOURLY"};
    static const char* const dayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    // Returns between 1 and most distinct values in [low, high], joined by commas.
    auto some = [&](int low, int high, int most) {
        QStringList v;
        for (int i = 0, n = 1 + rng.bounded(most); i < n; ++i) {
            const QString x = QString::number(low + rng.bounded(high - low + 1));
            if (!v.contains(x)) v << x;
        }
        return v.join(QLatin1Char(','));
    };
    for (int i = 0; i < 80; ++i) {
        const int f = rng.bounded(3);
        QStringList parts{QStringLiteral("FREQ=") + QLatin1String(freqs[f])};
        // Filters that leave something every day or so (libical walks a rule that
        // matches nothing second by second).
        if (f > 0 && rng.bounded(3) == 0) parts << QStringLiteral("BYSECOND=") + some(0, 59, 2);
        if (f == 2 && rng.bounded(3) == 0) parts << QStringLiteral("BYMINUTE=") + some(0, 59, 3);
        // Secondly rules may step up to 90; the others up to 40.
        if (rng.bounded(2))
            parts << QStringLiteral("INTERVAL=%1").arg(1 + rng.bounded(f == 0 ? 90 : 40));
        // (libical walks days a filter leaves out second by second.)
        if (f == 0) {
        } else if (rng.bounded(4) == 0)
            parts << QStringLiteral("BYDAY=") + QLatin1String(dayCodes[rng.bounded(7)]) +
                         QLatin1Char(',') + QLatin1String(dayCodes[rng.bounded(7)]);
        else if (rng.bounded(4) == 0)
            parts << QStringLiteral("BYMONTHDAY=") + some(1, 28, 3);
        else if (rng.bounded(4) == 0)
            parts << QStringLiteral("BYMONTH=") + some(1, 12, 4);
        const QString text = parts.join(QLatin1Char(';'));
        const auto own = hooks::RuleFields::fromText(text);
        const auto reference = hooks::RuleFields::fromText(text, true);
        ASSERT_TRUE(own && reference) << text.toStdString();
        // Every sub-daily form made here must be expanded by the store itself, never handed to
        // libical.
        ASSERT_FALSE(own->libical) << text.toStdString();
        // The start is any second of a day between 2000 and 2029, so periods need not line up with
        // midnight.
        const qint64 start =
            civil::daysFromCivil(2000 + rng.bounded(30), 1 + rng.bounded(12), 1 + rng.bounded(28)) *
                civil::kSecondsPerDay +
            rng.bounded(86400);
        const qint64 limit = start + 2 * 366 * civil::kSecondsPerDay;
        // Sorting undoes libical's listed-order output within a period, so both sides are in time
        // order.
        auto theirs = walk(*reference, start, false, limit, std::nullopt, 80);
        std::sort(theirs.begin(), theirs.end());
        auto mine = walk(*own, start, false, limit, std::nullopt, 80);
        // Only the last period of the list may hold other members of it.
        theirs.resize(std::min<size_t>(theirs.size(), 70));
        // Cutting mine to the reference length also keeps the comparison valid when libical
        // returns fewer than 70 values before the limit.
        mine.resize(std::min<size_t>(mine.size(), theirs.size()));
        EXPECT_EQ(mine, theirs) << text.toStdString() << " from " << start;
        // The seek check needs at least 150 values. Seeking to the 101st value must return exactly
        // values 100 to 149 of the plain walk.
        const auto all = walk(*own, start, false, limit, std::nullopt, 200);
        if (all.size() >= 150) {
            EXPECT_EQ(walk(*own, start, false, limit, all[100], 50),
                      std::vector<qint64>(all.begin() + 100, all.begin() + 150))
                << "seek in " << text.toStdString();
        }
    }
}
