// Saves and removals of repeating events with each span, checked by the
// occurrences that remain, both in the store that wrote them and in one that
// reads the files anew.
#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace calstore;
using namespace storetest;

namespace {

// "MM-dd HH:mm title [calendar]" of every occurrence in March and April 2024.
QStringList occurrences(const StorePtr& store) {
    // Queries the store from 1 March to 1 May 2024 in Berlin time. Characters 5 to 15 of the zoned
    // start drop the year and keep the "MM-dd HH:mm" part, such as "03-04 09:00".
    QStringList out;
    for (const auto& e : query(store, berlinAt(2024, 3, 1), berlinAt(2024, 5, 1))) {
        QString line = inZone(e->startDate()).mid(5, 11) + QLatin1Char(' ') + e->title();
        // Only events outside "home" get the bracketed calendar, so a move into "work" shows up in
        // the expected lines.
        if (e->calendar()->uid() != QStringLiteral("home"))
            line += QStringLiteral(" [") + e->calendar()->uid() + QLatin1Char(']');
        out << line;
    }
    return out;
}

// A weekly standup, six times from 4 March 9:00, the second one moved to 12 March 14:00.
struct Weekly {
    // COUNT=6 from Monday 4 March gives 4, 11, 18 and 25 March and 1 and 8 April. The second
    // VEVENT takes the place of the 11 March occurrence, and it still counts as one of the six.
    Weekly() {
        dir.addCalendar(QStringLiteral("home"));
        dir.addCalendar(QStringLiteral("work"));
        QStringList lines = vevent(
            QStringLiteral("w"),
            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240304T090000"),
             QStringLiteral("DTEND;TZID=Europe/Berlin:20240304T093000"),
             QStringLiteral("SUMMARY:Standup"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6")});
        // Both VEVENTs carry the UID "w" and go into the single file "w.ics", so they form one
        // series with one override.
        lines << vevent(QStringLiteral("w"),
                        {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240311T090000"),
                         QStringLiteral("DTSTART;TZID=Europe/Berlin:20240312T140000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240312T143000"),
                         QStringLiteral("SUMMARY:Moved")});
        dir.write(QStringLiteral("home"), QStringLiteral("w.ics"), calendarText(lines));
        // The store is opened only after the file is written, so it reads the series from disk.
        store = dir.open();
    }
    // Occurrences are looked up by their original 09:00 start. occurrence(3, 11) therefore returns
    // the override now at 12 March 14:00, as the cases that change or remove it expect.
    EventPtr occurrence(int mo, int d) const {
        return store->eventWithUIDOccurrence(QStringLiteral("w"), berlinAt(2024, mo, d, 9));
    }

    // Captures the store's log so that a failed change can print it in its assertion message.
    foundation::LogCapture log;
    StoreDir dir;
    StorePtr store;
};

// Start and end move by the same amount, so each standup keeps its 30 minutes; for example, 60
// turns 09:00–09:30 into 10:00–10:30.
void later(const EventPtr& e, int minutes) {
    e->setStartDate(e->startDate().addSecs(minutes * 60));
    e->setEndDate(e->endDate().addSecs(minutes * 60));
}

}  // namespace

class StoreSpansFixture : public BerlinFixture {};

TEST_F(StoreSpansFixture, OccurrencesThatRemainAfterEachSpan) {
    // name labels the trace, change reports whether the store accepted the save or removal,
    // expected lists the occurrences left, and files is how many event files "home" must hold
    // afterwards.
    struct Case {
        const char* name;
        std::function<bool(Weekly&)> change;
        QStringList expected;
        int files;
    };
    const std::vector<Case> cases = {
        {"this occurrence, new title",
         [](Weekly& w) {
             auto e = w.occurrence(3, 18);
             e->setTitle(QStringLiteral("Changed"));
             // A single occurrence saved with ThisEvent stays in the one file, beside the existing
             // override.
             return w.store->saveEvent(e, Span::ThisEvent);
         },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Changed", "03-25 09:00 Standup",
          "04-01 09:00 Standup", "04-08 09:00 Standup"},
         1},
        {"this occurrence, an hour later",
         [](Weekly& w) {
             auto e = w.occurrence(3, 18);
             later(e, 60);
             return w.store->saveEvent(e, Span::ThisEvent);
         },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 10:00 Standup", "03-25 09:00 Standup",
          "04-01 09:00 Standup", "04-08 09:00 Standup"},
         1},
        {"an occurrence changed before, changed again",
         [](Weekly& w) {
             // The override is changed from its current times: its 14:00 start plus 30 minutes
             // gives 14:30, not 09:30.
             auto e = w.occurrence(3, 11);
             e->setTitle(QStringLiteral("Moved again"));
             later(e, 30);
             return w.store->saveEvent(e, Span::ThisEvent);
         },
         {"03-04 09:00 Standup", "03-12 14:30 Moved again", "03-18 09:00 Standup",
          "03-25 09:00 Standup", "04-01 09:00 Standup", "04-08 09:00 Standup"},
         1},
        {"this and future occurrences, new title",
         [](Weekly& w) {
             auto e = w.occurrence(3, 25);
             e->setTitle(QStringLiteral("Later"));
             // Splitting at 25 March leaves the old series ending before it and puts a new series
             // in a second file, hence 2 files.
             return w.store->saveEvent(e, Span::FutureEvents);
         },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Standup", "03-25 09:00 Later",
          "04-01 09:00 Later", "04-08 09:00 Later"},
         2},
        {"this and future occurrences, an hour later",
         [](Weekly& w) {
             auto e = w.occurrence(3, 25);
             later(e, 60);
             return w.store->saveEvent(e, Span::FutureEvents);
         },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Standup", "03-25 10:00 Standup",
          "04-01 10:00 Standup", "04-08 10:00 Standup"},
         2},
        {"this and future from the first occurrence is the whole series",
         [](Weekly& w) {
             auto e = w.occurrence(3, 4);
             e->setTitle(QStringLiteral("Daily scrum"));
             // Nothing comes before the first occurrence, so no split happens: the whole series is
             // retitled and stays in one file.
             return w.store->saveEvent(e, Span::FutureEvents);
         },
         {"03-04 09:00 Daily scrum", "03-12 14:00 Moved", "03-18 09:00 Daily scrum",
          "03-25 09:00 Daily scrum", "04-01 09:00 Daily scrum", "04-08 09:00 Daily scrum"},
         1},
        {"all occurrences, an hour later (the moved one stays moved)",
         [](Weekly& w) {
             auto e = w.occurrence(3, 18);
             later(e, 60);
             // The shift of the 18 March occurrence applies to every occurrence, 4 March included.
             // The 11 March override keeps its own 14:00 start.
             return w.store->saveEvent(e, Span::AllEvents);
         },
         {"03-04 10:00 Standup", "03-12 14:00 Moved", "03-18 10:00 Standup", "03-25 10:00 Standup",
          "04-01 10:00 Standup", "04-08 10:00 Standup"},
         1},
        {"all occurrences, a new rule",
         [](Weekly& w) {
             auto e = w.occurrence(3, 4);
             // Every two weeks, three times from 4 March gives 4 March, 18 March and 1 April. 11
             // March is no longer an occurrence, so its override is gone.
             e->setRecurrenceRule(RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(
                 2, RecurrenceEnd::recurrenceEndWithOccurrenceCount(3)));
             return w.store->saveEvent(e, Span::AllEvents);
         },
         {"03-04 09:00 Standup", "03-18 09:00 Standup", "04-01 09:00 Standup"},
         1},
        {"all occurrences, no more repetition",
         [](Weekly& w) {
             auto e = w.occurrence(3, 4);
             // Without a rule only the first start, 4 March, remains.
             e->setRecurrenceRule(std::nullopt);
             return w.store->saveEvent(e, Span::AllEvents);
         },
         {"03-04 09:00 Standup"},
         1},
        {"this occurrence into another calendar",
         [](Weekly& w) {
             auto e = w.occurrence(3, 18);
             // The count of 1 file covers only "home"; the occurrence shown in "work" is not
             // counted there.
             e->setCalendar(w.store->calendarWithUID(QStringLiteral("work")));
             return w.store->saveEvent(e, Span::ThisEvent);
         },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Standup [work]",
          "03-25 09:00 Standup", "04-01 09:00 Standup", "04-08 09:00 Standup"},
         1},
        {"remove this occurrence",
         [](Weekly& w) { return w.store->removeEvent(w.occurrence(3, 18), Span::ThisEvent); },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-25 09:00 Standup", "04-01 09:00 Standup",
          "04-08 09:00 Standup"},
         1},
        {"remove the occurrence changed before",
         [](Weekly& w) { return w.store->removeEvent(w.occurrence(3, 11), Span::ThisEvent); },
         {"03-04 09:00 Standup", "03-18 09:00 Standup", "03-25 09:00 Standup",
          "04-01 09:00 Standup", "04-08 09:00 Standup"},
         1},
        {"remove this and future occurrences",
         [](Weekly& w) { return w.store->removeEvent(w.occurrence(3, 25), Span::FutureEvents); },
         {"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Standup"},
         1},
        {"remove from the changed occurrence on",
         [](Weekly& w) { return w.store->removeEvent(w.occurrence(3, 11), Span::FutureEvents); },
         {"03-04 09:00 Standup"},
         1},
        {"remove all occurrences",
         [](Weekly& w) { return w.store->removeEvent(w.occurrence(3, 18), Span::AllEvents); },
         {},
         0},
    };
    // Each case builds its own Weekly, and so its own directory, so no case sees another's
    // changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Weekly w;
        // The assertion message carries the captured log lines, and a failure ends the test at
        // this case.
        ASSERT_TRUE(c.change(w)) << w.log.lines().join(QLatin1Char('\n')).toStdString();
        const QString expected = c.expected.join(QLatin1Char('\n'));
        EXPECT_EQ(occurrences(w.store).join(QLatin1Char('\n')).toStdString(),
                  expected.toStdString());
        // A store opened anew reads the files, which checks that the change was written and not
        // only held in memory.
        EXPECT_EQ(occurrences(w.dir.open()).join(QLatin1Char('\n')).toStdString(),
                  expected.toStdString());
        QStringList files = w.dir.files(QStringLiteral("home"));
        // The "displayname" entry is not an event file, so it is dropped before the files are
        // counted.
        files.removeAll(QStringLiteral("displayname"));
        EXPECT_EQ(files.size(), c.files) << files.join(QLatin1Char(' ')).toStdString();
        // No written file may be skipped by a fresh store, so everything written must read back.
        EXPECT_TRUE(w.dir.open()->skippedFiles().isEmpty());
    }
}

TEST_F(StoreSpansFixture, ASplitSeriesKeepsItsCountAndItsExclusions) {
    // Removing 1 April first puts an exclusion inside the part of the series that the split will
    // move.
    Weekly w;
    // An exclusion after the split moves along with the new series.
    auto e = w.occurrence(4, 1);
    ASSERT_TRUE(w.store->removeEvent(e, Span::ThisEvent));
    auto from = w.occurrence(3, 25);
    // Two hours later moves 25 March from 09:00 to 11:00. The excluded 1 April stays out, and 8
    // April follows the move to 11:00.
    later(from, 120);
    QString error;
    // The error text explains a refused save in the failure message.
    ASSERT_TRUE(w.store->saveEvent(from, Span::FutureEvents, &error)) << error.toStdString();
    EXPECT_EQ(occurrences(w.dir.open()),
              (QStringList{"03-04 09:00 Standup", "03-12 14:00 Moved", "03-18 09:00 Standup",
                           "03-25 11:00 Standup", "04-08 11:00 Standup"}));
    // The saved event is the first of the new series, under a new UID.
    EXPECT_NE(from->uid(), QStringLiteral("w"));
    EXPECT_EQ(from->startDate(), berlinAt(2024, 3, 25, 11));
    const QByteArray text = w.dir.textOf(QStringLiteral("home"), from->uid());
    // Three of the six occurrences (4, 11 and 18 March) stay in the old series, so the new one
    // counts the other three, the excluded 1 April among them.
    EXPECT_TRUE(text.contains("COUNT=3")) << text.toStdString();
    // The old series ends one second before the split. 25 March 09:00 in Berlin, still at +01:00,
    // is 08:00Z, so UNTIL is 07:59:59Z.
    EXPECT_TRUE(w.dir.textOf(QStringLiteral("home"), QStringLiteral("w"))
                    .contains("RRULE:FREQ=WEEKLY;UNTIL=20240325T075959Z"));
}

TEST_F(StoreSpansFixture, AllDaySeriesSplitOnTheirDays) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"));
    // A daily all-day series of five days, 10 to 14 March.
    dir.write(QStringLiteral("home"), QStringLiteral("d.ics"),
              eventFile(QStringLiteral("d"), {QStringLiteral("DTSTART;VALUE=DATE:20240310"),
                                              QStringLiteral("SUMMARY:Holiday"),
                                              QStringLiteral("RRULE:FREQ=DAILY;COUNT=5")}));
    const auto store = dir.open();
    auto third = store->eventWithUIDOccurrence(QStringLiteral("d"), berlinAt(2024, 3, 12));
    ASSERT_TRUE(third);
    third->setTitle(QStringLiteral("Trip"));
    QString error;
    // The split falls on the third day, 12 March, so 12 to 14 March get the new title.
    ASSERT_TRUE(store->saveEvent(third, Span::FutureEvents, &error)) << error.toStdString();
    EXPECT_EQ(occurrences(dir.open()),
              (QStringList{"03-10 00:00 Holiday", "03-11 00:00 Holiday", "03-12 00:00 Trip",
                           "03-13 00:00 Trip", "03-14 00:00 Trip"}));
    // The old series' UNTIL is a plain date, 11 March, the day before the split, with no time
    // part.
    EXPECT_TRUE(dir.textOf(QStringLiteral("home"), QStringLiteral("d"))
                    .contains("RRULE:FREQ=DAILY;UNTIL=20240311\r\n"));
    // The saved event is still all-day after the split.
    EXPECT_TRUE(third->isAllDay());
}

namespace {

// A weekly meeting as calendar servers write it: its UNTIL is the start of its
// last occurrence, Monday 29 March 2027. It has an exclusion (15 March), an
// occurrence moved from 8 to 9 March, an attendee without a name and a
// property of another program.
struct EndsOnLastStart {
    const char* name;
    // Like every text field below, it starts with ";" or ":" so it can be appended straight to the
    // property name.
    QString start;  // the DTSTART and DTEND lines' parameters and values, 09:30 to 10:30
    QString end;
    // The RRULE's UNTIL value, equal to the start of the 29 March occurrence in the form's own way
    // of writing time.
    QString until;
    QString exdate;
    QString recurrenceId;
    QString movedStart;
    QString movedEnd;
    QByteArray hourLater;  // the UNTIL moved an hour later with the start
    QStringList zone;      // VTIMEZONE lines, where the file has them
};

// Berlin is at +01:00 until the last Sunday of March, then at +02:00. On 29 March 2027, the day
// after the switch, 09:30 local is 07:30Z.
QStringList berlinZone() {
    return {QStringLiteral("BEGIN:VTIMEZONE"),
            QStringLiteral("TZID:Europe/Berlin"),
            QStringLiteral("BEGIN:DAYLIGHT"),
            QStringLiteral("TZOFFSETFROM:+0100"),
            QStringLiteral("TZOFFSETTO:+0200"),
            QStringLiteral("TZNAME:CEST"),
            QStringLiteral("DTSTART:19700329T020000"),
            QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"),
            QStringLiteral("END:DAYLIGHT"),
            QStringLiteral("BEGIN:STANDARD"),
            QStringLiteral("TZOFFSETFROM:+0200"),
            QStringLiteral("TZOFFSETTO:+0100"),
            QStringLiteral("TZNAME:CET"),
            QStringLiteral("DTSTART:19701025T030000"),
            QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"),
            QStringLiteral("END:STANDARD"),
            QStringLiteral("END:VTIMEZONE")};
}

// The file holds the zone lines if given, the series, and an override moving 8 March to 9 March
// 14:00–15:00. Both VEVENTs carry a fixed DTSTAMP.
QByteArray endsOnLastStartFile(const EndsOnLastStart& f) {
    QStringList lines = f.zone;
    lines << vevent(
        QStringLiteral("m"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"), QStringLiteral("DTSTART") + f.start,
         QStringLiteral("DTEND") + f.end, QStringLiteral("SUMMARY:Planning"),
         QStringLiteral("RRULE:FREQ=WEEKLY;UNTIL=") + f.until, QStringLiteral("EXDATE") + f.exdate,
         QStringLiteral("ATTENDEE:mailto:ann@example.org"),
         QStringLiteral("X-OTHER-APP-COLOR:teal")});
    lines << vevent(
        QStringLiteral("m"),
        {QStringLiteral("DTSTAMP:20260101T000000Z"),
         QStringLiteral("RECURRENCE-ID") + f.recurrenceId, QStringLiteral("DTSTART") + f.movedStart,
         QStringLiteral("DTEND") + f.movedEnd, QStringLiteral("SUMMARY:Planning (moved)")});
    return calendarText(lines);
}

// "MM-dd HH:mm" of every occurrence of the meeting from February to May 2027.
QStringList meetingOccurrences(const StorePtr& store) {
    // Sorting orders the occurrences by "MM-dd HH:mm", so the result does not depend on the
    // query's order.
    QStringList out;
    for (const auto& e : query(store, berlinAt(2027, 2, 1), berlinAt(2027, 6, 1)))
        out << inZone(e->startDate()).mid(5, 11);
    out.sort();
    return out;
}

// The first five characters are the "MM-dd" day, so a comparison ignores the time of day.
QStringList daysOf(const QStringList& occurrences) {
    QStringList days;
    for (const QString& o : occurrences) days << o.left(5);
    return days;
}

// The lines of a file that a move of the series' times leaves alone.
QList<QByteArray> linesAMoveKeeps(const QByteArray& text) {
    QList<QByteArray> kept;
    for (const QByteArray& line : text.split('\n')) {
        // The property name is the text before the first ":" and then before the first ";". A line
        // without ":" is taken whole.
        const QByteArray name = line.left(line.indexOf(':')).split(';').first();
        static const QList<QByteArray> moving = {"DTSTART",  "DTEND",         "RRULE",
                                                 "EXDATE",   "RECURRENCE-ID", "LAST-MODIFIED",
                                                 "SEQUENCE", "DTSTAMP"};
        // Lines naming any other property, such as the attendee, SUMMARY and the X- property, must
        // come through a move unchanged.
        if (!moving.contains(name)) kept << line;
    }
    return kept;
}

}  // namespace

// Moving a series' time keeps its occurrences: an UNTIL naming the start of
// the last occurrence moves with a later start, so that the last occurrence
// stays, and stays as it was for an earlier one, which it still ends.
TEST_F(StoreSpansFixture, MovingASeriesKeepsTheOccurrencesOfItsEndDay) {
    // The same meeting in three ways of writing time: a Berlin zone with a UTC UNTIL, all UTC, and
    // floating times without a zone.
    const std::vector<EndsOnLastStart> forms = {
        {"a zone with a UTC end", QStringLiteral(";TZID=Europe/Berlin:20270301T093000"),
         QStringLiteral(";TZID=Europe/Berlin:20270301T103000"), QStringLiteral("20270329T073000Z"),
         QStringLiteral(";TZID=Europe/Berlin:20270315T093000"),
         QStringLiteral(";TZID=Europe/Berlin:20270308T093000"),
         QStringLiteral(";TZID=Europe/Berlin:20270309T140000"),
         QStringLiteral(";TZID=Europe/Berlin:20270309T150000"), "20270329T083000Z", berlinZone()},
        {"UTC",
         QStringLiteral(":20270301T083000Z"),
         QStringLiteral(":20270301T093000Z"),
         QStringLiteral("20270329T083000Z"),
         QStringLiteral(":20270315T083000Z"),
         QStringLiteral(":20270308T083000Z"),
         QStringLiteral(":20270309T130000Z"),
         QStringLiteral(":20270309T140000Z"),
         "20270329T093000Z",
         {}},
        {"floating",
         QStringLiteral(":20270301T093000"),
         QStringLiteral(":20270301T103000"),
         QStringLiteral("20270329T093000"),
         QStringLiteral(":20270315T093000"),
         QStringLiteral(":20270308T093000"),
         QStringLiteral(":20270309T140000"),
         QStringLiteral(":20270309T150000"),
         "20270329T103000",
         {}},
    };
    const struct {
        const char* name;
        int startMinutes;
        int endMinutes;
        Span span;
    } moves[] = {
        {"an hour later", 60, 60, Span::AllEvents},
        {"an hour earlier", -60, -60, Span::AllEvents},
        {"only longer", 0, 30, Span::AllEvents},
        {"from 22 March on, an hour later", 60, 60, Span::FutureEvents},
    };
    for (const auto& f : forms) {
        for (const auto& m : moves) {
            SCOPED_TRACE(std::string(f.name) + ", " + m.name);
            StoreDir dir;
            dir.addCalendar(QStringLiteral("home"));
            const QByteArray before = endsOnLastStartFile(f);
            dir.write(QStringLiteral("home"), QStringLiteral("m.ics"), before);
            const StorePtr store = dir.open();
            const QStringList was = meetingOccurrences(store);
            // 8 March is moved to 9 March and 15 March is excluded, so four days remain: 1, 9, 22
            // and 29 March.
            ASSERT_EQ(daysOf(was), (QStringList{"03-01", "03-09", "03-22", "03-29"}));

            const bool future = m.span == Span::FutureEvents;
            // A move of the whole series starts from its first occurrence; the FutureEvents move
            // starts from 22 March.
            auto e = store->eventWithUIDOccurrence(
                QStringLiteral("m"),
                future ? berlinAt(2027, 3, 22, 9, 30) : berlinAt(2027, 3, 1, 9, 30));
            ASSERT_TRUE(e);
            e->setStartDate(e->startDate().addSecs(m.startMinutes * 60));
            e->setEndDate(e->endDate().addSecs(m.endMinutes * 60));
            QString error;
            ASSERT_TRUE(store->saveEvent(e, m.span, &error)) << error.toStdString();

            const QStringList now = meetingOccurrences(dir.open());
            EXPECT_EQ(daysOf(now), daysOf(was)) << now.join(QLatin1Char(' ')).toStdString();
            // The moved override keeps its own 14:00 start whatever the series does.
            EXPECT_TRUE(now.contains(QStringLiteral("03-09 14:00")));
            const QByteArray until = m.startMinutes > 0 ? f.hourLater : f.until.toLatin1();
            // e->uid() is the saved series' UID, which after a FutureEvents save is that of the
            // new series.
            const QByteArray series = dir.textOf(QStringLiteral("home"), e->uid());
            EXPECT_TRUE(series.contains("\r\nRRULE:FREQ=WEEKLY;UNTIL=" + until + "\r\n"))
                << series.toStdString();
            // A FutureEvents save splits the series, so the original file changes beyond these
            // properties; only whole-series moves are compared with it line by line.
            if (!future) {
                // Reads the raw file so that the lines are compared as written on disk.
                EXPECT_EQ(linesAMoveKeeps(dir.dir.read(QStringLiteral("home/m.ics"))),
                          linesAMoveKeeps(before));
            }
        }
    }
}
