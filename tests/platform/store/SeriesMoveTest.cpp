// A series moved as a whole keeps its occurrences: the same number, each
// moved by the same offset, the last one included and none added. Checked on
// files as servers and other programs write them, by the occurrences a store
// reading them anew lists and by the RRULE line written. And a rule never ends
// before its start, whoever asks.
#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

using namespace calstore;
using namespace storetest;

namespace {

// The clock a series' occurrences are read on, from its DTSTART line.
enum class Clock { Zoned, Utc, Floating, Day };

Clock clockOf(const QString& start) {
    if (start.contains(QLatin1String("VALUE=DATE"))) return Clock::Day;
    if (start.contains(QLatin1String("TZID="))) return Clock::Zoned;
    return start.endsWith(QLatin1Char('Z')) ? Clock::Utc : Clock::Floating;
}

// "yyyy-MM-dd HH:mm" on the series' clock ("yyyy-MM-dd" for days).
QString onClock(const QDateTime& t, Clock c) {
    if (c == Clock::Day) return inZone(t, "Europe/Berlin", QStringLiteral("yyyy-MM-dd"));
    return inZone(t, c == Clock::Utc ? "UTC" : "Europe/Berlin", QStringLiteral("yyyy-MM-dd HH:mm"));
}

QDateTime fromClock(const QString& text, Clock c) {
    if (c == Clock::Day)
        return QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0),
                         testtimes::berlin());
    const QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(wall.date(), wall.time(),
                     c == Clock::Utc ? QTimeZone::utc() : testtimes::berlin());
}

// The same reading of the clock moved by `by`: minutes, or days for days.
QString later(const QString& text, int by, Clock c) {
    const QString format =
        c == Clock::Day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm");
    QDateTime wall = QDateTime::fromString(text, format);
    wall.setTimeZone(QTimeZone::utc());  // a plain reading, without gaps
    return (c == Clock::Day ? wall.addDays(by) : wall.addSecs(qint64(by) * 60)).toString(format);
}

QDateTime laterOnClock(const QDateTime& t, int by, Clock c) {
    return fromClock(later(onClock(t, c), by, c), c);
}

QStringList occurrencesOf(const StorePtr& store, Clock c) {
    QStringList out;
    for (const auto& e : query(store, berlinAt(2026, 1, 1), berlinAt(2031, 1, 1)))
        out << onClock(e->startDate(), c);
    out.sort();
    return out;
}

// The lines of the file's VEVENTs (a VTIMEZONE the writer adds stays out).
QList<QByteArray> eventLines(const QByteArray& file) {
    QList<QByteArray> lines;
    bool in = false;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l == "BEGIN:VEVENT") in = true;
        if (in) lines << l;
        if (l == "END:VEVENT") in = false;
    }
    return lines;
}

QByteArray rruleLine(const QByteArray& file) {
    for (const QByteArray& line : eventLines(file))
        if (line.startsWith("RRULE")) return line;
    return {};
}

// The event lines a move of the whole series leaves as they were.
QString linesKept(const QByteArray& text) {
    static const QList<QByteArray> moving = {"DTSTART",       "DTEND",    "RRULE",  "EXDATE",
                                             "LAST-MODIFIED", "SEQUENCE", "DTSTAMP"};
    QStringList kept;
    for (const QByteArray& line : eventLines(text))
        if (!moving.contains(line.left(line.indexOf(':')).split(';').first()))
            kept << QString::fromUtf8(line);
    return kept.join(QLatin1Char('|'));
}

const char* const kBerlin = ";TZID=Europe/Berlin:";

class SeriesMoveFixture : public BerlinFixture {};

// Every case the save of a whole series (or of this and the later
// occurrences) meets: UNTILs as the editor, servers and other programs write
// them, in zoned, UTC, floating and all-day series, over every frequency,
// across local and UTC midnight and a change of the clocks.
TEST_F(SeriesMoveFixture, AMovedSeriesKeepsItsOccurrences) {
    const std::string z = kBerlin;
    struct Case {
        std::string name, start, end, rule, opened;
        int by;  // minutes, or days for all-day series
        Span span;
        std::string ruleAfter;
    };
    const int day = 24 * 60;
    const std::vector<Case> cases = {
        // Monthly on the 15th "ending on 31 December" as the editor writes it,
        // moved to the 20th: the end the user chose covers the 20 December.
        {"monthly, zoned, end of a day", z + "20260115T100000", z + "20260115T110000",
         "FREQ=MONTHLY;INTERVAL=1;WKST=MO;UNTIL=20261231T225959Z", "2026-01-15 10:00", 5 * day,
         Span::AllEvents, "FREQ=MONTHLY;INTERVAL=1;WKST=MO;UNTIL=20261231T225959Z"},
        {"monthly, UTC, end of a day", ":20260115T090000Z", ":20260115T100000Z",
         "FREQ=MONTHLY;UNTIL=20261231T225959Z;WKST=SU", "2026-03-15 09:00", 5 * day,
         Span::AllEvents, "FREQ=MONTHLY;UNTIL=20261231T225959Z;WKST=SU"},
        {"monthly, floating, end of a day", ":20260115T100000", ":20260115T110000",
         "FREQ=MONTHLY;UNTIL=20261231T235959", "2026-01-15 10:00", 5 * day, Span::AllEvents,
         "FREQ=MONTHLY;UNTIL=20261231T235959"},
        {"monthly, all-day, its last day", ";VALUE=DATE:20260115", ";VALUE=DATE:20260116",
         "FREQ=MONTHLY;UNTIL=20261231", "2026-01-15", 5, Span::AllEvents,
         "FREQ=MONTHLY;UNTIL=20261231"},
        // Weekly on Mondays ending on a Friday, moved to Wednesday.
        {"weekly to a Friday, zoned", z + "20261102T090000", z + "20261102T100000",
         "FREQ=WEEKLY;UNTIL=20261127T225959Z", "2026-11-02 09:00", 2 * day, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261127T225959Z"},
        {"weekly to a Friday, zoned, this and future", z + "20261102T090000", z + "20261102T100000",
         "FREQ=WEEKLY;UNTIL=20261127T225959Z", "2026-11-16 09:00", 2 * day, Span::FutureEvents,
         "FREQ=WEEKLY;UNTIL=20261127T225959Z"},
        {"weekly to a Friday, UTC, this and future", ":20261102T080000Z", ":20261102T090000Z",
         "FREQ=WEEKLY;UNTIL=20261127T120000Z", "2026-11-16 08:00", 2 * day, Span::FutureEvents,
         "FREQ=WEEKLY;UNTIL=20261127T120000Z"},
        {"weekly to a Friday, floating", ":20261102T090000", ":20261102T100000",
         "FREQ=WEEKLY;UNTIL=20261127T235959", "2026-11-09 09:00", 2 * day, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261127T235959"},
        {"weekly to a Friday, all-day", ";VALUE=DATE:20261102", ";VALUE=DATE:20261103",
         "FREQ=WEEKLY;UNTIL=20261127", "2026-11-02", 2, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261127"},
        // UNTIL at the exact last start, moved a day later: it moves along.
        {"weekly to its last start, zoned", z + "20261102T100000", z + "20261102T110000",
         "FREQ=WEEKLY;WKST=SU;INTERVAL=1;UNTIL=20261123T090000Z", "2026-11-02 10:00", day,
         Span::AllEvents, "FREQ=WEEKLY;WKST=SU;INTERVAL=1;UNTIL=20261124T090000Z"},
        {"weekly to its last start, zoned, this and future", z + "20261102T100000",
         z + "20261102T110000", "FREQ=WEEKLY;WKST=SU;INTERVAL=1;UNTIL=20261123T090000Z",
         "2026-11-09 10:00", day, Span::FutureEvents,
         "FREQ=WEEKLY;WKST=SU;INTERVAL=1;UNTIL=20261124T090000Z"},
        {"weekly to its last start, UTC", ":20261102T090000Z", ":20261102T100000Z",
         "FREQ=WEEKLY;UNTIL=20261123T090000Z", "2026-11-02 09:00", day, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261124T090000Z"},
        {"weekly to its last start, floating", ":20261102T100000", ":20261102T110000",
         "FREQ=WEEKLY;UNTIL=20261123T100000", "2026-11-02 10:00", day, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261124T100000"},
        {"weekly to its last day, all-day, a day later", ";VALUE=DATE:20261102",
         ";VALUE=DATE:20261103", "FREQ=WEEKLY;UNTIL=20261123", "2026-11-02", 1, Span::AllEvents,
         "FREQ=WEEKLY;UNTIL=20261124"},
        {"yearly to its last start, zoned", z + "20260310T090000", z + "20260310T100000",
         "FREQ=YEARLY;UNTIL=20290310T080000Z;BYMONTH=3", "2027-03-10 09:00", day, Span::AllEvents,
         "FREQ=YEARLY;UNTIL=20290311T080000Z;BYMONTH=3"},
        // Four hourly occurrences moved a quarter of an hour.
        {"hourly later, zoned", z + "20261215T100000", z + "20261215T103000",
         "FREQ=HOURLY;INTERVAL=1;UNTIL=20261215T120000Z", "2026-12-15 10:00", 15, Span::AllEvents,
         "FREQ=HOURLY;INTERVAL=1;UNTIL=20261215T121500Z"},
        {"hourly earlier, zoned", z + "20261215T100000", z + "20261215T103000",
         "FREQ=HOURLY;INTERVAL=1;UNTIL=20261215T120000Z", "2026-12-15 11:00", -15, Span::AllEvents,
         "FREQ=HOURLY;INTERVAL=1;UNTIL=20261215T120000Z"},
        {"hourly later, UTC", ":20261215T100000Z", ":20261215T103000Z",
         "FREQ=HOURLY;UNTIL=20261215T130000Z", "2026-12-15 10:00", 15, Span::AllEvents,
         "FREQ=HOURLY;UNTIL=20261215T131500Z"},
        {"hourly later, floating", ":20261215T100000", ":20261215T103000",
         "FREQ=HOURLY;UNTIL=20261215T130000", "2026-12-15 12:00", 15, Span::AllEvents,
         "FREQ=HOURLY;UNTIL=20261215T131500"},
        {"hourly later, this and future", z + "20261215T100000", z + "20261215T103000",
         "FREQ=HOURLY;UNTIL=20261215T120000Z", "2026-12-15 12:00", 15, Span::FutureEvents,
         "FREQ=HOURLY;UNTIL=20261215T121500Z"},
        // Daily at 23:00 two hours later, and at 00:30 an hour earlier: over
        // local midnight.
        {"daily 23:00 later, zoned", z + "20261214T230000", z + "20261214T233000",
         "FREQ=DAILY;BYMONTH=12;UNTIL=20261217T220000Z", "2026-12-14 23:00", 120, Span::AllEvents,
         "FREQ=DAILY;BYMONTH=12;UNTIL=20261218T000000Z"},
        {"daily 23:00 later, UTC", ":20261214T230000Z", ":20261214T233000Z",
         "FREQ=DAILY;UNTIL=20261217T230000Z", "2026-12-14 23:00", 120, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261218T010000Z"},
        {"daily 23:00 later, floating", ":20261214T230000", ":20261214T233000",
         "FREQ=DAILY;UNTIL=20261217T230000", "2026-12-14 23:00", 120, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261218T010000"},
        {"daily 00:30 earlier, zoned", z + "20261215T003000", z + "20261215T010000",
         "FREQ=DAILY;BYMONTH=12;UNTIL=20261217T233000Z", "2026-12-15 00:30", -60, Span::AllEvents,
         "FREQ=DAILY;BYMONTH=12;UNTIL=20261217T233000Z"},
        {"daily 00:30 earlier, floating", ":20261215T003000", ":20261215T010000",
         "FREQ=DAILY;UNTIL=20261218T003000", "2026-12-16 00:30", -60, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261218T003000"},
        // A UTC series just after local midnight (00:30 in Berlin).
        {"UTC near local midnight, later", ":20261215T233000Z", ":20261216T000000Z",
         "FREQ=DAILY;UNTIL=20261218T233000Z", "2026-12-15 23:30", 60, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261219T003000Z"},
        {"UTC near local midnight, earlier", ":20261215T233000Z", ":20261216T000000Z",
         "FREQ=DAILY;UNTIL=20261218T233000Z", "2026-12-15 23:30", -60, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261218T233000Z"},
        // Over the end of summer time (25 October 2026): the same wall clock.
        {"daily over the change of the clocks", z + "20261023T090000", z + "20261023T100000",
         "FREQ=DAILY;UNTIL=20261027T080000Z", "2026-10-23 09:00", 60, Span::AllEvents,
         "FREQ=DAILY;UNTIL=20261027T090000Z"},
        // Monthly on the 30th, its end three weeks after its last start and
        // before the next, moved two days earlier: the end moved as far would
        // take in the 28 February the 30th never had, so the moved last start
        // ends the series.
        {"monthly on the 30th earlier, over February", z + "20261030T100000", z + "20261030T110000",
         "FREQ=MONTHLY;UNTIL=20270320T225959Z", "2026-10-30 10:00", -2 * day, Span::AllEvents,
         "FREQ=MONTHLY;UNTIL=20270128T090000Z"},
        // A counted rule stays as it is.
        {"counted", z + "20261102T100000", z + "20261102T110000", "FREQ=WEEKLY;COUNT=4;WKST=MO",
         "2026-11-02 10:00", day, Span::AllEvents, "FREQ=WEEKLY;COUNT=4;WKST=MO"},
    };
    foundation::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock clock = clockOf(QString::fromStdString(c.start));
        StoreDir dir;
        dir.addCalendar(QStringLiteral("home"));
        QStringList lines;
        lines << vevent(QStringLiteral("s"),
                        {QStringLiteral("DTSTAMP:20260101T000000Z"),
                         QStringLiteral("DTSTART") + QString::fromStdString(c.start),
                         QStringLiteral("DTEND") + QString::fromStdString(c.end),
                         QStringLiteral("SUMMARY:Series"),
                         QStringLiteral("RRULE:") + QString::fromStdString(c.rule),
                         QStringLiteral("X-OTHER-APP:kept")});
        const QByteArray before = calendarText(lines);
        dir.write(QStringLiteral("home"), QStringLiteral("s.ics"), before);
        const StorePtr store = dir.open();
        const QStringList was = occurrencesOf(store, clock);
        const QString opened = QString::fromStdString(c.opened);
        ASSERT_TRUE(was.contains(opened)) << was.join(QLatin1Char(' ')).toStdString();
        ASSERT_GT(was.size(), 2);

        auto e = store->eventWithUIDOccurrence(QStringLiteral("s"), fromClock(opened, clock));
        ASSERT_TRUE(e);
        e->setStartDate(laterOnClock(e->startDate(), c.by, clock));
        e->setEndDate(laterOnClock(e->endDate(), c.by, clock));
        QString error;
        ASSERT_TRUE(store->saveEvent(e, c.span, &error)) << error.toStdString();

        QStringList expected;
        for (const QString& o : was)
            expected << (c.span == Span::AllEvents || o >= opened ? later(o, c.by, clock) : o);
        expected.sort();
        EXPECT_EQ(occurrencesOf(dir.open(), clock).join(QLatin1Char(' ')).toStdString(),
                  expected.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(occurrencesOf(store, clock), expected);
        const QByteArray moved = dir.textOf(QStringLiteral("home"), e->uid());
        EXPECT_EQ(rruleLine(moved).toStdString(), "RRULE:" + c.ruleAfter);
        if (c.span == Span::AllEvents) {
            EXPECT_EQ(linesKept(moved).toStdString(), linesKept(before).toStdString());
        }
    }
}

// A series moved from days to hours, or back, on the same days: its end is
// written in the form of its new start (other programs refuse a rule whose
// UNTIL is a date under a start with a time, or the other way round).
TEST_F(SeriesMoveFixture, ASeriesMovedBetweenDaysAndHoursEndsInItsNewForm) {
    struct Case {
        const char* name;
        QStringList lines;  // DTSTART, DTEND and RRULE
        bool allDay;        // after the move
        QDateTime start, end;
        const char* ruleAfter;
        QStringList occurrences;  // "yyyy-MM-dd HH:mm" in Berlin
    };
    const QStringList days = {"2026-11-02", "2026-11-09", "2026-11-16", "2026-11-23"};
    QStringList at9, atMidnight;
    for (const QString& d : days) {
        at9 << d + QStringLiteral(" 09:00");
        atMidnight << d + QStringLiteral(" 00:00");
    }
    const std::vector<Case> cases = {
        {"all-day to 9:00",
         {QStringLiteral("DTSTART;VALUE=DATE:20261102"),
          QStringLiteral("DTEND;VALUE=DATE:20261103"),
          QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20261123")},
         false,
         berlinAt(2026, 11, 2, 9),
         berlinAt(2026, 11, 2, 10),
         "RRULE:FREQ=WEEKLY;UNTIL=20261123T080000Z",
         at9},
        {"9:00 to all-day",
         {QStringLiteral("DTSTART;TZID=Europe/Berlin:20261102T090000"),
          QStringLiteral("DTEND;TZID=Europe/Berlin:20261102T100000"),
          QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=20261123T080000Z")},
         true,
         berlinAt(2026, 11, 2),
         berlinAt(2026, 11, 2, 23, 59, 59),
         "RRULE:FREQ=WEEKLY;UNTIL=20261123",
         atMidnight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDir dir;
        dir.addCalendar(QStringLiteral("home"));
        const QStringList lines = QStringList{QStringLiteral("SUMMARY:Series")} + c.lines;
        dir.write(QStringLiteral("home"), QStringLiteral("s.ics"),
                  calendarText(vevent(QStringLiteral("s"), lines)));
        const StorePtr store = dir.open();
        auto e = store->eventWithUIDOccurrence(
            QStringLiteral("s"), c.allDay ? berlinAt(2026, 11, 2, 9) : berlinAt(2026, 11, 2));
        ASSERT_TRUE(e);
        e->setIsAllDay(c.allDay);
        e->setStartDate(c.start);
        e->setEndDate(c.end);
        QString error;
        ASSERT_TRUE(store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
        EXPECT_EQ(rruleLine(dir.textOf(QStringLiteral("home"), e->uid())).toStdString(),
                  c.ruleAfter);
        QStringList occurrences;
        for (const auto& o : query(dir.open(), berlinAt(2026, 1, 1), berlinAt(2027, 1, 1)))
            occurrences << inZone(o->startDate(), "Europe/Berlin",
                                  QStringLiteral("yyyy-MM-dd HH:mm"));
        occurrences.sort();
        EXPECT_EQ(occurrences, c.occurrences);
    }
}

// A series moved to another day: the days its rule names move with it
// (weekdays by the days moved, an nth weekday to the new start's place, days
// of the month and of the year by the days moved), counted and ended rules
// alike, whole or from an occurrence on. Each case lists the occurrences a
// store reading the file anew finds: each one moved (none given), or the
// ones named.
struct DayMove {
    std::string name, start, end, rule, opened;
    int by;  // minutes, or days for all-day series
    Span span;
    std::string ruleAfter;
    std::vector<std::string> after;  // when not every occurrence moves by `by`
};

// The occurrences before and after the save of `c`, the file before and after
// it, and the save's refusal.
struct DayMoveResult {
    QStringList was, now;
    QByteArray before, written;
    QByteArray remaining;  // the file of the series as it was, after the save
    bool saved = false;
    QString error;
};

DayMoveResult moveSeries(const DayMove& c, const QStringList& moreLines = {}) {
    DayMoveResult r;
    const Clock clock = clockOf(QString::fromStdString(c.start));
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    r.before =
        calendarText(vevent(QStringLiteral("s"),
                            QStringList{QStringLiteral("DTSTAMP:20260101T000000Z"),
                                        QStringLiteral("DTSTART") + QString::fromStdString(c.start),
                                        QStringLiteral("DTEND") + QString::fromStdString(c.end),
                                        QStringLiteral("SUMMARY:Class"),
                                        QStringLiteral("RRULE:") + QString::fromStdString(c.rule)} +
                                moreLines));
    dir.write(QStringLiteral("home"), QStringLiteral("s.ics"), r.before);
    const StorePtr store = dir.open();
    r.was = occurrencesOf(store, clock);
    const QString opened = QString::fromStdString(c.opened);
    EXPECT_TRUE(r.was.contains(opened)) << r.was.join(QLatin1Char(' ')).toStdString();
    auto e = store->eventWithUIDOccurrence(QStringLiteral("s"), fromClock(opened, clock));
    if (!e) return r;
    e->setStartDate(laterOnClock(e->startDate(), c.by, clock));
    e->setEndDate(laterOnClock(e->endDate(), c.by, clock));
    r.saved = store->saveEvent(e, c.span, &r.error);
    r.now = occurrencesOf(dir.open(), clock);
    r.written = dir.textOf(QStringLiteral("home"), r.saved ? e->uid() : QStringLiteral("s"));
    r.remaining = dir.textOf(QStringLiteral("home"), QStringLiteral("s"));
    return r;
}

TEST_F(SeriesMoveFixture, AMovedSeriesMovesItsDays) {
    const std::string z = kBerlin;
    const int day = 24 * 60;
    const std::vector<DayMove> cases = {
        // A Tuesday and Thursday class moved to Wednesday and Friday.
        {"weekly Tue/Thu counted",
         z + "20261103T180000",
         z + "20261103T193000",
         "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=6",
         "2026-11-03 18:00",
         day,
         Span::AllEvents,
         "FREQ=WEEKLY;BYDAY=WE,FR;COUNT=6",
         {}},
        {"weekly Tue/Thu to a date",
         z + "20261103T180000",
         z + "20261103T193000",
         "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261126T225959Z",
         "2026-11-03 18:00",
         day,
         Span::AllEvents,
         "FREQ=WEEKLY;BYDAY=WE,FR;UNTIL=20261127T225959Z",
         {}},
        {"weekly Tue/Thu, this and future",
         z + "20261103T180000",
         z + "20261103T193000",
         "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=6",
         "2026-11-10 18:00",
         day,
         Span::FutureEvents,
         "FREQ=WEEKLY;BYDAY=WE,FR;COUNT=4",
         {}},
        {"weekly Tue/Thu to a date, this and future",
         z + "20261103T180000",
         z + "20261103T193000",
         "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261126T225959Z",
         "2026-11-10 18:00",
         day,
         Span::FutureEvents,
         "FREQ=WEEKLY;BYDAY=WE,FR;UNTIL=20261127T225959Z",
         {}},
        // Every other week on Saturday and Sunday: the week begins a day later.
        {"every other weekend",
         z + "20261107T100000",
         z + "20261107T110000",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=SA,SU;WKST=MO;COUNT=6",
         "2026-11-07 10:00",
         day,
         Span::AllEvents,
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=SU,MO;WKST=TU;COUNT=6",
         {}},
        // At 23:30 UTC an hour later is the next day on the rule's clock.
        {"UTC Tue/Thu past midnight",
         ":20261103T233000Z",
         ":20261104T000000Z",
         "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=4",
         "2026-11-03 23:30",
         60,
         Span::AllEvents,
         "FREQ=WEEKLY;BYDAY=WE,FR;COUNT=4",
         {}},
        // The second Tuesday becomes the second Wednesday, which is not always
        // the day after (8 April, not 15 April).
        {"monthly 2TU",
         z + "20260113T090000",
         z + "20260113T100000",
         "FREQ=MONTHLY;BYDAY=2TU;COUNT=4",
         "2026-01-13 09:00",
         day,
         Span::AllEvents,
         "FREQ=MONTHLY;BYDAY=2WE;COUNT=4",
         {"2026-01-14 09:00", "2026-02-11 09:00", "2026-03-11 09:00", "2026-04-08 09:00"}},
        {"monthly on the 15th to its last start",
         z + "20260115T100000",
         z + "20260115T110000",
         "FREQ=MONTHLY;BYMONTHDAY=15;UNTIL=20260615T080000Z",
         "2026-01-15 10:00",
         day,
         Span::AllEvents,
         "FREQ=MONTHLY;BYMONTHDAY=16;UNTIL=20260616T080000Z",
         {}},
        // The last weekday of the month moves in its day as it is.
        {"last weekday an hour later",
         z + "20260130T170000",
         z + "20260130T180000",
         "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4",
         "2026-01-30 17:00",
         60,
         Span::AllEvents,
         "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4",
         {}},
        // The last Sunday of March (the change of the clocks) to the last Monday.
        {"yearly last Sunday of March",
         z + "20260329T100000",
         z + "20260329T110000",
         "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=3",
         "2026-03-29 10:00",
         day,
         Span::AllEvents,
         "FREQ=YEARLY;BYMONTH=3;BYDAY=-1MO;COUNT=3",
         {}},
        {"yearly on a day of the year, all-day",
         ";VALUE=DATE:20260410",
         ";VALUE=DATE:20260411",
         "FREQ=YEARLY;BYYEARDAY=100;COUNT=3",
         "2026-04-10",
         2,
         Span::AllEvents,
         "FREQ=YEARLY;BYYEARDAY=102;COUNT=3",
         {}},
        {"weekly Mon/Wed, all-day",
         ";VALUE=DATE:20261102",
         ";VALUE=DATE:20261103",
         "FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20261125",
         "2026-11-02",
         1,
         Span::AllEvents,
         "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261126",
         {}},
        // Over the end of summer time (25 October): the same wall clock.
        {"weekly Fri/Sat over the change of the clocks",
         z + "20261016T090000",
         z + "20261016T100000",
         "FREQ=WEEKLY;BYDAY=FR,SA;UNTIL=20261031T225959Z",
         "2026-10-16 09:00",
         2 * day,
         Span::AllEvents,
         "FREQ=WEEKLY;BYDAY=SU,MO;UNTIL=20261102T225959Z",
         {}},
    };
    for (const DayMove& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock clock = clockOf(QString::fromStdString(c.start));
        const DayMoveResult r = moveSeries(c);
        ASSERT_TRUE(r.saved) << r.error.toStdString();
        QStringList expected;
        if (c.after.empty()) {
            for (const QString& o : r.was)
                expected << (c.span == Span::AllEvents || o >= QString::fromStdString(c.opened)
                                 ? later(o, c.by, clock)
                                 : o);
        } else {
            for (const std::string& o : c.after) expected << QString::fromStdString(o);
        }
        expected.sort();
        EXPECT_EQ(r.now.join(QLatin1Char(' ')).toStdString(),
                  expected.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(rruleLine(r.written).toStdString(), "RRULE:" + c.ruleAfter);
    }
}

// A rule that takes occurrences out (EXRULE, still written by some programs)
// moves with the series: the Thursdays of every other week it took out of a
// Tuesday and Thursday class are the Fridays it takes out once the class
// meets on Wednesdays and Fridays.
TEST_F(SeriesMoveFixture, AMovedSeriesMovesTheDaysItLeavesOut) {
    const DayMove c = {"Tue/Thu less every other Thursday",
                       std::string(kBerlin) + "20261103T180000",
                       std::string(kBerlin) + "20261103T193000",
                       "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=8",
                       "2026-11-03 18:00",
                       24 * 60,
                       Span::AllEvents,
                       "FREQ=WEEKLY;BYDAY=WE,FR;COUNT=8",
                       {}};
    const DayMoveResult r =
        moveSeries(c, {QStringLiteral("EXRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH")});
    ASSERT_TRUE(r.saved) << r.error.toStdString();
    EXPECT_EQ(r.was.join(QLatin1Char(' ')),
              QStringLiteral("2026-11-03 18:00 2026-11-10 18:00 2026-11-12 18:00 "
                             "2026-11-17 18:00 2026-11-24 18:00 2026-11-26 18:00"));
    QStringList expected;
    for (const QString& o : r.was) expected << later(o, c.by, Clock::Zoned);
    EXPECT_EQ(r.now, expected);
    EXPECT_EQ(rruleLine(r.written).toStdString(), "RRULE:" + c.ruleAfter);
    EXPECT_TRUE(eventLines(r.written).contains("EXRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=FR"))
        << r.written.constData();
}

// "This and the later occurrences" of a series with a rule that takes
// occurrences out: the new series takes out what the old one took out from
// there on, its EXRULE moved with the days and counting what is left of its
// count; the old series keeps its lines. Where the rule would take out other
// occurrences of the new series (its weeks counted from another start),
// nothing is written and the refusal says why.
TEST_F(SeriesMoveFixture, ASplitSeriesKeepsTheOccurrencesItLeavesOut) {
    const std::string z = kBerlin;
    const int day = 24 * 60;
    const struct {
        DayMove move;
        const char* exrule;
        const char* exruleAfter;  // empty: refused
    } cases[] = {
        {{"every other Thursday out, moved a day",
          z + "20261103T180000",
          z + "20261103T193000",
          "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=10",
          "2026-11-17 18:00",
          day,
          Span::FutureEvents,
          "FREQ=WEEKLY;BYDAY=WE,FR;COUNT=6",
          {}},
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=FR"},
        {{"three Thursdays out, one of them before, an hour later",
          z + "20261103T180000",
          z + "20261103T193000",
          "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261203T225959Z",
          "2026-11-10 18:00",
          60,
          Span::FutureEvents,
          "FREQ=WEEKLY;BYDAY=TU,TH;UNTIL=20261203T225959Z",
          {}},
         "FREQ=WEEKLY;BYDAY=TH;COUNT=3",
         "FREQ=WEEKLY;BYDAY=TH;COUNT=2"},
        {{"Thursdays out until a date, all-day, moved two days",
          ";VALUE=DATE:20261102",
          ";VALUE=DATE:20261103",
          "FREQ=DAILY;UNTIL=20261130",
          "2026-11-09",
          2,
          Span::FutureEvents,
          "FREQ=DAILY;UNTIL=20261202",
          {}},
         "FREQ=WEEKLY;BYDAY=TH;UNTIL=20261120",
         "FREQ=WEEKLY;BYDAY=SA;UNTIL=20261122"},
        {{"every other Thursday out, from a week out of step",
          z + "20261103T180000",
          z + "20261103T193000",
          "FREQ=WEEKLY;BYDAY=TU,TH;COUNT=10",
          "2026-11-10 18:00",
          day,
          Span::FutureEvents,
          "",
          {}},
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH",
         ""},
    };
    foundation::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move.name);
        const Clock clock = clockOf(QString::fromStdString(c.move.start));
        const QByteArray exrule = QByteArray("EXRULE:") + c.exrule;
        const DayMoveResult r = moveSeries(c.move, {QString::fromLatin1(exrule)});
        ASSERT_TRUE(eventLines(r.before).contains(exrule));
        if (!*c.exruleAfter) {
            EXPECT_FALSE(r.saved);
            EXPECT_TRUE(r.error.contains(QLatin1String(c.exrule))) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(QLatin1String("this occurrence alone")))
                << r.error.toStdString();
            EXPECT_EQ(r.written, r.before);
            EXPECT_EQ(r.now, r.was);
            continue;
        }
        ASSERT_TRUE(r.saved) << r.error.toStdString();
        QStringList expected;
        for (const QString& o : r.was)
            expected << (o >= QString::fromStdString(c.move.opened) ? later(o, c.move.by, clock)
                                                                    : o);
        expected.sort();
        EXPECT_EQ(r.now.join(QLatin1Char(' ')).toStdString(),
                  expected.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(rruleLine(r.written).toStdString(), "RRULE:" + c.move.ruleAfter);
        EXPECT_TRUE(eventLines(r.written).contains(QByteArray("EXRULE:") + c.exruleAfter))
            << r.written.constData();
        // The old series ends before the split and keeps its EXRULE as written.
        const QByteArray old = r.remaining;
        EXPECT_TRUE(eventLines(old).contains(exrule)) << old.constData();
        EXPECT_TRUE(rruleLine(old).contains("UNTIL=")) << old.constData();
    }
}

// Where the moved days cannot be written as a rule, nothing is written and
// the refusal says why.
TEST_F(SeriesMoveFixture, ADayMoveNoRuleCanSayIsRefused) {
    const std::string z = kBerlin;
    const int day = 24 * 60;
    const struct {
        DayMove move;
        const char* why;
    } cases[] = {
        {{"the 30th past the end of a month",
          z + "20260130T100000",
          z + "20260130T110000",
          "FREQ=MONTHLY;BYMONTHDAY=30;COUNT=5",
          "2026-01-30 10:00",
          3 * day,
          Span::AllEvents,
          "",
          {}},
         "end of a month"},
        {{"the last weekday onto a Saturday",
          z + "20260130T170000",
          z + "20260130T180000",
          "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4",
          "2026-01-30 17:00",
          day,
          Span::AllEvents,
          "",
          {}},
         "by position"},
        {{"the 30th past the end of a month, this and future",
          z + "20260130T100000",
          z + "20260130T110000",
          "FREQ=MONTHLY;BYMONTHDAY=30;COUNT=5",
          "2026-03-30 10:00",
          3 * day,
          Span::FutureEvents,
          "",
          {}},
         "end of a month"},
    };
    foundation::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move.name);
        const DayMoveResult r = moveSeries(c.move);
        EXPECT_FALSE(r.saved);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.why))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String("this occurrence alone")))
            << r.error.toStdString();
        EXPECT_EQ(r.written, r.before);
        EXPECT_EQ(r.now, r.was);
    }
}

// Other programs refuse an event whose repetition ends before it starts
// ("UNTIL is before DTSTART"), so that it is gone for all of them: the store
// writes no such rule, for a new event nor for one changed, and says why.
// Nor does it write a new rule that does not fall on its start.
TEST_F(SeriesMoveFixture, NoRuleEndsBeforeItsStart) {
    foundation::LogCapture log;
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    const QByteArray before = calendarText(
        vevent(QStringLiteral("s"),
               {QStringLiteral("DTSTAMP:20260101T000000Z"),
                QStringLiteral("DTSTART;TZID=Europe/Berlin:20261102T090000"),
                QStringLiteral("DTEND;TZID=Europe/Berlin:20261102T100000"),
                QStringLiteral("SUMMARY:Series"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3")}));
    dir.write(QStringLiteral("home"), QStringLiteral("s.ics"), before);
    const StorePtr store = dir.open();
    const auto endingOn = [](const QDateTime& day) {
        return RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(
            1, RecurrenceEnd::recurrenceEndWithEndDate(day));
    };

    auto fresh = Event::event();
    fresh->setCalendar(store->calendarWithUID(QStringLiteral("home")));
    fresh->setTitle(QStringLiteral("New"));
    fresh->setStartDate(berlinAt(2026, 11, 10, 9));
    fresh->setEndDate(berlinAt(2026, 11, 10, 10));
    fresh->setRecurrenceRule(endingOn(berlinAt(2026, 11, 9, 12)));
    QString error;
    EXPECT_FALSE(store->saveEvent(fresh, Span::AllEvents, &error));
    EXPECT_TRUE(error.contains(QLatin1String("end before"))) << error.toStdString();
    EXPECT_EQ(dir.files(QStringLiteral("home")).filter(QStringLiteral(".ics")).size(), 1);

    auto series = store->eventWithUIDOccurrence(QStringLiteral("s"), berlinAt(2026, 11, 2, 9));
    ASSERT_TRUE(series);
    series->setRecurrenceRule(endingOn(berlinAt(2026, 11, 1, 12)));
    error.clear();
    EXPECT_FALSE(store->saveEvent(series, Span::AllEvents, &error));
    EXPECT_TRUE(error.contains(QLatin1String("end before"))) << error.toStdString();
    EXPECT_EQ(dir.dir.read(QStringLiteral("home/s.ics")), before);

    // Nor one whose days leave out its start, which would then not be its
    // first occurrence.
    series->setRecurrenceRule(RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(
        1, {3}, RecurrenceEnd::recurrenceEndWithOccurrenceCount(3)));
    error.clear();
    EXPECT_FALSE(store->saveEvent(series, Span::AllEvents, &error));
    EXPECT_TRUE(error.contains(QLatin1String("does not fall on its start"))) << error.toStdString();
    EXPECT_EQ(dir.dir.read(QStringLiteral("home/s.ics")), before);

    // An end on the start's own day keeps the start.
    series->setRecurrenceRule(endingOn(berlinAt(2026, 11, 2, 0)));
    EXPECT_TRUE(store->saveEvent(series, Span::AllEvents, &error)) << error.toStdString();
    EXPECT_EQ(occurrencesOf(dir.open(), Clock::Zoned), QStringList{"2026-11-02 09:00"});
}

}  // namespace
