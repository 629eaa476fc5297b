// The date-times a query gives its events, taken from the process's grid of
// quarter hours, and the order of the one-pass answer of every calendar.
#include "StoreTestSupport.h"

#include "platform/store/StoreHooks.h"

#include <gtest/gtest.h>

#include <QSet>

#include <optional>
#include <thread>
#include <tuple>
#include <vector>

using namespace calstore;
using namespace storetest;
using calstore::hooks::QuarterHourGrid;
using calstore::hooks::ZoneInstants;

namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kNewYork("America/New_York");

qint64 secs(const QDateTime& at) {
    return at.toSecsSinceEpoch();
}

// Quarter hours on the grid and other instants beside it are the date-times
// the zone makes of them, also around both changes of the clock and at the
// midnights of the year's ends.
TEST(QueryInstants, AreTheZonesOwnDateTimes) {
    ZoneInstants instants(kBerlin);
    const QList<QDateTime> cases = {
        berlinAt(2024, 3, 31, 1, 45), berlinAt(2024, 3, 31, 3),
        berlinAt(2024, 10, 27, 2),    berlinAt(2024, 10, 27, 2).addSecs(3600),
        berlinAt(2024, 1, 1),         berlinAt(2025, 1, 1),
        berlinAt(2024, 6, 1, 9, 7),   berlinAt(2024, 6, 1, 23, 59).addSecs(59)};
    for (const QDateTime& at : cases) {
        const QDateTime expected = QDateTime::fromSecsSinceEpoch(secs(at), kBerlin);
        // Asked twice: made, then found.
        for (int round = 0; round < 2; ++round) {
            const auto& instant = instants.at(secs(at));
            const QDateTime& got = instant.dateTime;
            EXPECT_EQ(got, expected) << at.toString(Qt::ISODate).toStdString();
            EXPECT_TRUE(instant.valid);
            EXPECT_EQ(instant.msecs, expected.toMSecsSinceEpoch());
            EXPECT_EQ(got.offsetFromUtc(), expected.offsetFromUtc());
            EXPECT_EQ(got.timeZone(), kBerlin);
        }
    }
}

// The grid is the store zone's: once another zone is asked for, a grid kept
// from before must not answer with the first zone's date-times.
TEST(QueryInstants, AnotherZoneIsNotAnsweredFromTheGridBefore) {
    const qint64 noonUtc = secs(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC));
    {
        ZoneInstants berlin(kBerlin);
        EXPECT_EQ(berlin.at(noonUtc).dateTime.offsetFromUtc(), 2 * 3600);
    }
    ZoneInstants newYork(kNewYork);
    const QDateTime& there = newYork.at(noonUtc).dateTime;
    EXPECT_EQ(there.timeZone(), kNewYork);
    EXPECT_EQ(there.offsetFromUtc(), -4 * 3600);
    EXPECT_EQ(there.time(), QTime(8, 0));
    // And back: the first zone's grid is made again, with its own date-times.
    ZoneInstants berlinAgain(kBerlin);
    EXPECT_EQ(berlinAgain.at(noonUtc).dateTime.time(), QTime(14, 0));
    EXPECT_EQ(QuarterHourGrid::forZone(kBerlin)->zone(), kBerlin);
}

// A grid lays out a bounded number of blocks; instants past the bound are
// still answered (by the threads' own tables), rightly.
TEST(QueryInstants, PastTheGridsBoundInstantsAreStillRight) {
    QuarterHourGrid grid(kBerlin);
    const qint64 blockSeconds = QuarterHourGrid::kBlockSlots * QuarterHourGrid::kSlotSeconds;
    const qint64 first = secs(berlinAt(2000, 1, 1));
    for (int i = 0; i < QuarterHourGrid::kMaxBlocks; ++i)
        ASSERT_TRUE(grid.holds(first + i * blockSeconds));
    EXPECT_EQ(grid.blocks(), QuarterHourGrid::kMaxBlocks);
    const qint64 beyond = first + QuarterHourGrid::kMaxBlocks * blockSeconds;
    EXPECT_FALSE(grid.holds(beyond));
    EXPECT_FALSE(grid.holds(first + 7));  // not a quarter hour
    EXPECT_EQ(grid.dateTimeAt(first), QDateTime::fromSecsSinceEpoch(first, kBerlin));

    ZoneInstants instants(kBerlin);
    for (int i = 0; i < 3 * QuarterHourGrid::kMaxBlocks; ++i) {
        const qint64 at = first + i * blockSeconds;
        ASSERT_EQ(instants.at(at).dateTime, QDateTime::fromSecsSinceEpoch(at, kBerlin)) << i;
    }
}

class OnePassAnswer : public BerlinFixture {};

// A query's events hold the grid's quarter hours without their date-times,
// which are made when an event is first asked for one, once for all the
// events and threads that ask; the milliseconds need none.
TEST_F(OnePassAnswer, QuarterHoursAreMadeWhenFirstAskedFor) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.write(QStringLiteral("home"), QStringLiteral("daily.ics"),
              eventFile(QStringLiteral("daily"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20310301T091500"),
                         QStringLiteral("DURATION:PT45M"), QStringLiteral("SUMMARY:Daily"),
                         QStringLiteral("RRULE:FREQ=DAILY;COUNT=40")}));
    const StorePtr store = dir.open();
    // A fresh grid of the store's zone, with room for the days asked for:
    // another zone is asked for first.
    ASSERT_NE(QuarterHourGrid::forZone(kNewYork)->zone(), kBerlin);
    const auto grid = QuarterHourGrid::forZone(kBerlin);
    const int before = grid->made();
    const QDateTime from = berlinAt(2031, 3, 1);
    const auto events = store->eventsOfEachCalendarWithPredicate(
        Store::eventPredicateWithStartDateEndDateCalendars(from, berlinAt(2031, 5, 1),
                                                           store->calendars()),
        4);
    ASSERT_EQ(events.size(), size_t(1));
    ASSERT_EQ(events[0].size(), 40);
    for (qsizetype i = 0; i < events[0].size(); ++i) {
        const QDateTime start = berlinAt(2031, 3, 1, 9, 15).addDays(i);
        EXPECT_EQ(events[0][i]->startMSecs(), start.toMSecsSinceEpoch());
        EXPECT_EQ(events[0][i]->endMSecs(), start.addSecs(45 * 60).toMSecsSinceEpoch());
        EXPECT_TRUE(events[0][i]->hasValidStart());
    }
    EXPECT_EQ(grid->made(), before);
    const EventPtr& first = events[0][0];
    EXPECT_EQ(first->startDate(), berlinAt(2031, 3, 1, 9, 15));
    EXPECT_EQ(grid->made(), before + 1);
    const Event copy = *first;
    EXPECT_EQ(copy.startDate(), berlinAt(2031, 3, 1, 9, 15));
    EXPECT_EQ(copy.occurrence(), berlinAt(2031, 3, 1, 9, 15));
    EXPECT_EQ(first->endDate(), berlinAt(2031, 3, 1, 10));
    EXPECT_EQ(grid->made(), before + 2);
    // Asked on several threads at once: each made once, the same for all.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&events] {
            for (const auto& e : events[0]) (void)e->startDate().offsetFromUtc();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(grid->made(), before + 40 + 1);
    for (qsizetype i = 0; i < events[0].size(); ++i)
        EXPECT_EQ(events[0][i]->startDate(), berlinAt(2031, 3, 1, 9, 15).addDays(i));
}

// "HH:mm title" of each event of an answer.
QStringList lines(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events)
        out << inZone(e->startDate()).mid(11, 5) + QLatin1Char(' ') + e->title();
    return out;
}

// Each calendar's answer of the one pass is the answer of a query of that
// calendar alone: by start, and events starting together by UID (which the
// files' names do not follow), with a repeating event, a moved occurrence
// and an all-day event among them, on one thread and on several.
TEST_F(OnePassAnswer, IsEachCalendarsOwnAnswer) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.addCalendar(QStringLiteral("work"));
    const auto single = [&](const QString& folder, const QString& file, const QString& uid,
                            const QString& start, const QString& title) {
        dir.write(
            folder, file,
            eventFile(uid, {QStringLiteral("DTSTART;TZID=Europe/Berlin:") + start,
                            QStringLiteral("DURATION:PT30M"), QStringLiteral("SUMMARY:") + title}));
    };
    // Names against UIDs: a.ics holds the last UID.
    single(QStringLiteral("home"), QStringLiteral("a.ics"), QStringLiteral("zz"),
           QStringLiteral("20240304T090000"), QStringLiteral("Z"));
    single(QStringLiteral("home"), QStringLiteral("b.ics"), QStringLiteral("mm"),
           QStringLiteral("20240304T090000"), QStringLiteral("M"));
    single(QStringLiteral("home"), QStringLiteral("c.ics"), QStringLiteral("aa"),
           QStringLiteral("20240304T090000"), QStringLiteral("A"));
    single(QStringLiteral("home"), QStringLiteral("d.ics"), QStringLiteral("bb"),
           QStringLiteral("20240304T083000"), QStringLiteral("B"));
    QStringList weekly =
        vevent(QStringLiteral("kk"), {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
                                      QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:K"),
                                      QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")});
    weekly << vevent(QStringLiteral("kk"),
                     {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240305T090000"),
                      QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T083000"),
                      QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:K moved")});
    dir.write(QStringLiteral("home"), QStringLiteral("0.ics"), calendarText(weekly));
    dir.write(QStringLiteral("work"), QStringLiteral("x.ics"),
              eventFile(QStringLiteral("day"), {QStringLiteral("DTSTART;VALUE=DATE:20240304"),
                                                QStringLiteral("SUMMARY:Day")}));
    single(QStringLiteral("work"), QStringLiteral("y.ics"), QStringLiteral("a1"),
           QStringLiteral("20240304T000000"), QStringLiteral("Midnight"));

    const StorePtr store = dir.open();
    const auto calendars = store->calendars();
    const QDateTime from = berlinAt(2024, 3, 1);
    const QDateTime to = berlinAt(2024, 4, 1);
    for (const size_t threads : {size_t(1), size_t(4)}) {
        const auto answers = store->eventsOfEachCalendarWithPredicate(
            Store::eventPredicateWithStartDateEndDateCalendars(from, to, calendars), threads);
        ASSERT_EQ(answers.size(), size_t(calendars.size()));
        for (qsizetype i = 0; i < calendars.size(); ++i) {
            const auto alone = store->eventsWithPredicate(
                Store::eventPredicateWithStartDateEndDateCalendars(from, to, {calendars[i]}));
            EXPECT_EQ(lines(answers[size_t(i)]), lines(alone)) << calendars[i]->uid().toStdString();
        }
    }
    const auto home = store->eventsOfEachCalendarWithPredicate(
        Store::eventPredicateWithStartDateEndDateCalendars(
            from, to, {store->calendarWithUID(QStringLiteral("home"))}),
        4);
    ASSERT_EQ(home.size(), size_t(1));
    EXPECT_EQ(lines(home[0]),
              (QStringList{QStringLiteral("08:30 B"), QStringLiteral("08:30 K moved"),
                           QStringLiteral("09:00 A"), QStringLiteral("09:00 K"),
                           QStringLiteral("09:00 M"), QStringLiteral("09:00 Z"),
                           QStringLiteral("09:00 K")}));
}

// A calendar big enough to be expanded in several runs and merged in several
// slices answers as a query of it alone: occurrences that start together (in
// every run) by UID, for a table of series as servers and other programs
// write them: rules crossing both ends of the year, all-day spans over
// them, moved, excluded and cancelled occurrences, extra dates in the
// clock's gap and overlap, zones of their own and floating times; on one
// thread and on several.
TEST_F(OnePassAnswer, ManyRunsMergeAsTheCalendarsOwnAnswer) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("big"));
    dir.addCalendar(QStringLiteral("small"));
    const QList<QStringList> kinds = {
        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20231220T090000"),
         QStringLiteral("DURATION:PT1H"),
         QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20250110T080000Z")},
        {QStringLiteral("DTSTART;VALUE=DATE:20231229"), QStringLiteral("DTEND;VALUE=DATE:20240102"),
         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=60")},
        {QStringLiteral("DTSTART;TZID=America/New_York:20231231T030000"),
         QStringLiteral("DTEND;TZID=America/New_York:20231231T040000"),
         QStringLiteral("RRULE:FREQ=DAILY"),
         QStringLiteral("EXDATE;TZID=America/New_York:20240105T030000,20240310T030000")},
        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20241231T233000"),
         QStringLiteral("DURATION:PT1H"),
         QStringLiteral("RDATE;TZID=Europe/Berlin:20240331T023000,20241027T023000,"
                        "20240101T000000")},
        {QStringLiteral("DTSTART:20231231T120000"), QStringLiteral("DURATION:PT30M"),
         QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=2")},
        {QStringLiteral("DTSTART:20231231T230000Z"), QStringLiteral("DTEND:20240101T010000Z"),
         QStringLiteral("RRULE:FREQ=DAILY;COUNT=5")},
        {QStringLiteral("DTSTART;VALUE=DATE:20241230"),
         QStringLiteral("DTEND;VALUE=DATE:20250103")},
    };
    constexpr int kSeries = 300;
    for (int i = 0; i < kSeries; ++i) {
        const int kind = i % int(kinds.size());
        // The files' names run against the UIDs.
        const QString uid = QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0'));
        QStringList text =
            vevent(uid, kinds[kind] + QStringList{QStringLiteral("SUMMARY:S%1").arg(i)});
        if (kind == 2) {
            text << vevent(
                uid, {QStringLiteral("RECURRENCE-ID;TZID=America/New_York:"
                                     "20240601T030000"),
                      QStringLiteral("DTSTART;TZID=Europe/Berlin:20240601T090000"),
                      QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:S%1 moved").arg(i)});
            text << vevent(uid,
                           {QStringLiteral("RECURRENCE-ID;TZID=America/New_York:"
                                           "20240602T030000"),
                            QStringLiteral("DTSTART;TZID=America/New_York:20240602T030000"),
                            QStringLiteral("DURATION:PT1H"), QStringLiteral("STATUS:CANCELLED"),
                            QStringLiteral("SUMMARY:S%1 cancelled").arg(i)});
        }
        dir.write(QStringLiteral("big"), QStringLiteral("f%1.ics").arg(kSeries - i),
                  calendarText(text));
    }
    dir.write(QStringLiteral("small"), QStringLiteral("a.ics"),
              eventFile(QStringLiteral("a"), kinds[0] + QStringList{QStringLiteral("SUMMARY:A")}));

    const StorePtr store = dir.open();
    const auto describe = [](const QList<EventPtr>& events) {
        QStringList out;
        for (const auto& e : events)
            out << e->uid() + u' ' + e->title() + u' ' + e->startDate().toString(Qt::ISODate) +
                       u'/' + e->endDate().toString(Qt::ISODate) + u'/' +
                       e->occurrence().toString(Qt::ISODate) + (e->isAllDay() ? u'A' : u'-') +
                       (e->isDetached() ? u'D' : u'-') + (e->isCancelled() ? u'C' : u'-');
        return out;
    };
    const QDateTime from = berlinAt(2024, 1, 1);
    const QDateTime to = berlinAt(2025, 1, 1);
    const CalendarPtr big = store->calendarWithUID(QStringLiteral("big"));
    const CalendarPtr small = store->calendarWithUID(QStringLiteral("small"));
    const QStringList bigAlone = describe(store->eventsWithPredicate(
        Store::eventPredicateWithStartDateEndDateCalendars(from, to, {big})));
    const QStringList smallAlone = describe(store->eventsWithPredicate(
        Store::eventPredicateWithStartDateEndDateCalendars(from, to, {small})));
    // Enough to be merged in slices, with occurrences of every series.
    ASSERT_GT(bigAlone.size(), 40000);
    QSet<QString> shown;
    for (const QString& line : bigAlone) shown.insert(line.section(u' ', 0, 0));
    EXPECT_EQ(shown.size(), kSeries);
    for (const size_t threads : {size_t(1), size_t(3), size_t(8)}) {
        const auto answers = store->eventsOfEachCalendarWithPredicate(
            Store::eventPredicateWithStartDateEndDateCalendars(from, to, {small, big}), threads);
        ASSERT_EQ(answers.size(), size_t(2));
        EXPECT_EQ(describe(answers[0]), smallAlone) << threads;
        EXPECT_EQ(describe(answers[1]), bigAlone) << threads;
    }
}

// The events of a query share their start and end date-times instead of
// holding copies: each is still the date-time in the store's zone a copy
// would be (zone, offset, validity, milliseconds), for files as servers and
// other programs write them: a zone of their own (TZID), extra dates
// (RDATE), UNTIL at the exact last start, UTC starts near midnight, all-day
// events and a moved occurrence; on one thread and on several. (Later
// occurrences of the event across the change of New York's clock last the
// first one's exact hour.)
TEST_F(OnePassAnswer, SharedDateTimesAreTheZonesOwn) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.write(QStringLiteral("home"), QStringLiteral("ny.ics"),
              eventFile(QStringLiteral("ny"),
                        {QStringLiteral("DTSTART;TZID=America/New_York:20240310T013000"),
                         QStringLiteral("DTEND;TZID=America/New_York:20240310T033000"),
                         QStringLiteral("RRULE:FREQ=DAILY;UNTIL=20240312T053000Z"),
                         QStringLiteral("SUMMARY:NY")}));
    dir.write(QStringLiteral("home"), QStringLiteral("rdate.ics"),
              eventFile(QStringLiteral("rdate"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240330T021500"),
                         QStringLiteral("DURATION:PT50M"),
                         QStringLiteral("RDATE;TZID=Europe/Berlin:20240331T021500,20240401T101010"),
                         QStringLiteral("SUMMARY:Rdate")}));
    dir.write(QStringLiteral("home"), QStringLiteral("utc.ics"),
              eventFile(QStringLiteral("utc"),
                        {QStringLiteral("DTSTART:20240302T233000Z"),
                         QStringLiteral("DTEND:20240303T000100Z"), QStringLiteral("SUMMARY:UTC")}));
    dir.write(QStringLiteral("home"), QStringLiteral("day.ics"),
              eventFile(QStringLiteral("day"), {QStringLiteral("DTSTART;VALUE=DATE:20240330"),
                                                QStringLiteral("DTEND;VALUE=DATE:20240401"),
                                                QStringLiteral("SUMMARY:Days")}));
    QStringList moved =
        vevent(QStringLiteral("mv"), {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
                                      QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Mv"),
                                      QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=2")});
    moved << vevent(QStringLiteral("mv"),
                    {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240311T090000"),
                     QStringLiteral("DTSTART;TZID=Europe/Berlin:20240311T164500"),
                     QStringLiteral("DURATION:PT1H"), QStringLiteral("SUMMARY:Mv moved")});
    dir.write(QStringLiteral("home"), QStringLiteral("mv.ics"), calendarText(moved));

    const StorePtr store = dir.open();
    const QTimeZone zone = foundation::UserCalendar::current().timeZone();
    const QDateTime from = berlinAt(2024, 3, 1);
    const QDateTime to = berlinAt(2024, 4, 5);
    const auto describe = [&](const QList<EventPtr>& events) {
        QStringList out;
        for (const auto& e : events) {
            // As a copy made of the instant would be.
            for (const auto& [got, msecs, valid] :
                 {std::tuple(e->startDate(), e->startMSecs(), e->hasValidStart()),
                  std::tuple(e->endDate(), e->endMSecs(), e->hasValidEnd())}) {
                const QDateTime made = QDateTime::fromMSecsSinceEpoch(msecs, zone);
                EXPECT_EQ(got, made) << e->title().toStdString();
                EXPECT_EQ(got.timeZone(), zone) << e->title().toStdString();
                EXPECT_EQ(got.timeSpec(), made.timeSpec());
                EXPECT_EQ(got.offsetFromUtc(), made.offsetFromUtc());
                EXPECT_EQ(got.isValid(), valid);
                EXPECT_EQ(got.toMSecsSinceEpoch(), msecs);
            }
            out << e->title() + QLatin1Char(' ') + e->startDate().toString(Qt::ISODate) + u'/' +
                       e->endDate().toString(Qt::ISODate) + u'/' +
                       e->occurrence().toString(Qt::ISODate);
        }
        return out;
    };
    const QStringList expected = {
        QStringLiteral("UTC 2024-03-03T00:30:00+01:00/2024-03-03T01:01:00+01:00/"
                       "2024-03-03T00:30:00+01:00"),
        QStringLiteral("Mv 2024-03-04T09:00:00+01:00/2024-03-04T10:00:00+01:00/"
                       "2024-03-04T09:00:00+01:00"),
        QStringLiteral("NY 2024-03-10T07:30:00+01:00/2024-03-10T08:30:00+01:00/"
                       "2024-03-10T07:30:00+01:00"),
        QStringLiteral("NY 2024-03-11T06:30:00+01:00/2024-03-11T07:30:00+01:00/"
                       "2024-03-11T06:30:00+01:00"),
        QStringLiteral("Mv moved 2024-03-11T16:45:00+01:00/2024-03-11T17:45:00+01:00/"
                       "2024-03-11T09:00:00+01:00"),
        QStringLiteral("NY 2024-03-12T06:30:00+01:00/2024-03-12T07:30:00+01:00/"
                       "2024-03-12T06:30:00+01:00"),
        QStringLiteral("Days 2024-03-30T00:00:00+01:00/2024-03-31T23:59:59+02:00/"
                       "2024-03-30T00:00:00+01:00"),
        QStringLiteral("Rdate 2024-03-30T02:15:00+01:00/2024-03-30T03:05:00+01:00/"
                       "2024-03-30T02:15:00+01:00"),
        QStringLiteral("Rdate 2024-03-31T03:15:00+02:00/2024-03-31T04:05:00+02:00/"
                       "2024-03-31T03:15:00+02:00"),
        QStringLiteral("Rdate 2024-04-01T10:10:10+02:00/2024-04-01T11:00:10+02:00/"
                       "2024-04-01T10:10:10+02:00")};
    EXPECT_EQ(describe(query(store, from, to)), expected);
    for (const size_t threads : {size_t(1), size_t(4)}) {
        const auto answers = store->eventsOfEachCalendarWithPredicate(
            Store::eventPredicateWithStartDateEndDateCalendars(from, to, store->calendars()),
            threads);
        ASSERT_EQ(answers.size(), size_t(1));
        EXPECT_EQ(describe(answers[0]), expected) << threads;
    }
}

// The date-times the events share live as long as an event, or a copy of
// one, holds them: after the query's answer, the store and the store zone's
// grid are let go (another zone asked for); and a copy changed keeps its own.
TEST_F(OnePassAnswer, SharedDateTimesLiveAsLongAsTheEvents) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    dir.write(QStringLiteral("home"), QStringLiteral("a.ics"),
              eventFile(QStringLiteral("a"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240304T093333"),
                         QStringLiteral("SUMMARY:A")}));
    std::weak_ptr<QuarterHourGrid> grid;
    std::optional<Event> copy;
    EventPtr held;
    {
        StorePtr store = dir.open();
        auto answers = store->eventsOfEachCalendarWithPredicate(
            Store::eventPredicateWithStartDateEndDateCalendars(
                berlinAt(2024, 3, 1), berlinAt(2024, 4, 1), store->calendars()),
            4);
        ASSERT_EQ(answers.size(), size_t(1));
        ASSERT_EQ(answers[0].size(), 1);
        grid = QuarterHourGrid::forZone(kBerlin);
        copy = *answers[0][0];
        held = answers[0][0];
    }
    // The grid of another zone takes the place of the store zone's.
    ASSERT_NE(QuarterHourGrid::forZone(kNewYork)->zone(), kBerlin);
    EXPECT_FALSE(grid.expired());
    for (const Event* e : {&*copy, held.get()}) {
        EXPECT_EQ(e->startDate(), berlinAt(2024, 3, 4, 9));
        EXPECT_EQ(e->startDate().timeZone(), kBerlin);
        EXPECT_EQ(e->endDate(), berlinAt(2024, 3, 4, 9, 33).addSecs(33));
        EXPECT_EQ(e->occurrence(), berlinAt(2024, 3, 4, 9));
    }
    // A copy changed has date-times of its own; the other keeps the shared ones.
    copy->setStartDate(berlinAt(2024, 3, 5, 10));
    copy->setEndDate(berlinAt(2024, 3, 5, 11));
    EXPECT_EQ(copy->startDate(), berlinAt(2024, 3, 5, 10));
    EXPECT_EQ(copy->startMSecs(), berlinAt(2024, 3, 5, 10).toMSecsSinceEpoch());
    EXPECT_EQ(copy->endDate(), berlinAt(2024, 3, 5, 11));
    EXPECT_EQ(copy->occurrence(), berlinAt(2024, 3, 4, 9));
    EXPECT_EQ(held->startDate(), berlinAt(2024, 3, 4, 9));
    EXPECT_EQ(held->endDate(), berlinAt(2024, 3, 4, 9, 33).addSecs(33));
    // A copy of an event with date-times of its own has its own copies of them.
    {
        Event again = *copy;
        copy->setStartDate(berlinAt(2024, 3, 6, 10));
        EXPECT_EQ(again.startDate(), berlinAt(2024, 3, 5, 10));
        EXPECT_EQ(copy->startDate(), berlinAt(2024, 3, 6, 10));
        again = *held;
        EXPECT_EQ(again.startDate(), berlinAt(2024, 3, 4, 9));
        EXPECT_EQ(again.endDate(), berlinAt(2024, 3, 4, 9, 33).addSecs(33));
    }
    // The unchanged event still holds the grid; once it is gone, nothing does.
    copy.reset();
    EXPECT_FALSE(grid.expired());
    held.reset();
    EXPECT_TRUE(grid.expired());
}

}  // namespace
