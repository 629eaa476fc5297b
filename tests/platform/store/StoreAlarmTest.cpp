// Alarms as the store reads and writes them: what other programs wrote is read
// as it is (also when it is wrong) and written back byte for byte; only the
// alarms a save changes are rewritten.
#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/store/Alarm.h"

#include <gtest/gtest.h>

using namespace calstore;
using namespace storetest;

namespace {

class StoreAlarmFixture : public BerlinFixture {};

// Lines that every save stamps anew.
bool stampLine(const QByteArray& line) {
    return line.startsWith("DTSTAMP") || line.startsWith("LAST-MODIFIED") ||
           line.startsWith("SEQUENCE");
}

QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> out;
    for (const QByteArray& line : text.split('\n'))
        if (!stampLine(line) && !line.isEmpty()) out << line;
    return out;
}

// What other programs write: alarms relative to the end, at a time of their
// own, with sounds, mails, repetitions and X- properties, folded lines, and
// alarms that are wrong in every way this store meets.
const char* const kForeign =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other//Client//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:alarms\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "DTSTART:20261208T080000Z\r\n"
    "DTEND:20261208T090000Z\r\n"
    "SUMMARY:Standup\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Standup\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "X-EVOLUTION-ALARM-UID:4f2a\r\n"
    "TRIGGER;RELATED=END:PT5M\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Wrap up \r\n"
    " now\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:AUDIO\r\n"
    "TRIGGER;VALUE=DATE-TIME:20261208T064500Z\r\n"
    "ATTACH;FMTTYPE=audio/basic:http://example.com/ring.au\r\n"
    "REPEAT:2\r\n"
    "DURATION:PT5M\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:EMAIL\r\n"
    "TRIGGER:-P1D\r\n"
    "SUMMARY:Tomorrow\r\n"
    "DESCRIPTION:Standup tomorrow\r\n"
    "ATTENDEE:mailto:ann@example.com\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "TRIGGER:soon please\n"
    "DESCRIPTION:unreadable\n"
    "END:VALARM\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:no trigger\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "TRIGGER:-PT1H\r\n"
    "REPEAT:-3\r\n"
    "DURATION:PT1M\r\n"
    "DESCRIPTION:negative\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "TRIGGER:-PT1H\r\n"
    "REPEAT:99999999999\r\n"
    "DURATION:PT1S\r\n"
    "DESCRIPTION:huge\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "TRIGGER:-P10950D\r\n"
    "DESCRIPTION:decades\r\n"
    "X-MOZ-LASTACK:20240101T000000Z\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

struct Foreign {
    Foreign() {
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.write(QStringLiteral("work"), QStringLiteral("alarms.ics"), kForeign);
        store = dir.open();
    }
    QByteArray text() const { return dir.dir.read(QStringLiteral("work/alarms.ics")); }
    EventPtr event() const { return store->eventWithUIDOccurrence(QStringLiteral("alarms"), {}); }

    foundation::LogCapture log;
    StoreDir dir;
    StorePtr store;
};

// Opens a store whose one calendar holds `name`, written by another client
// with the VEVENTs `events`.
StorePtr storeWithFile(StoreDir& dir, const QString& name, const QByteArray& events) {
    dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    dir.write(QStringLiteral("work"), name,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n" + events +
                  "END:VCALENDAR\r\n");
    return dir.open();
}

}  // namespace

TEST_F(StoreAlarmFixture, ReadsEveryAlarmAsWritten) {
    Foreign t;
    const auto e = t.event();
    ASSERT_TRUE(e);
    const Alarms& a = e->alarms();
    ASSERT_EQ(a.size(), 9);
    for (int i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].index, i);

    EXPECT_EQ(a[0].kind, Alarm::Kind::Relative);
    EXPECT_EQ(a[0].offset(), -15 * 60);
    EXPECT_EQ(a[0].description, QStringLiteral("Standup"));

    EXPECT_TRUE(a[1].relatedToEnd);
    EXPECT_EQ(a[1].offset(), 5 * 60);
    EXPECT_EQ(a[1].description, QStringLiteral("Wrap up now"));

    EXPECT_EQ(a[2].kind, Alarm::Kind::Absolute);
    EXPECT_EQ(a[2].at, QDateTime(QDate(2026, 12, 8), QTime(6, 45), Qt::UTC));
    EXPECT_EQ(a[2].action, QStringLiteral("AUDIO"));
    EXPECT_EQ(a[2].repeat, 2);
    EXPECT_EQ(a[2].repeatSeconds, 300);

    EXPECT_EQ(a[3].action, QStringLiteral("EMAIL"));
    EXPECT_EQ(a[3].days, -1);

    EXPECT_EQ(a[4].kind, Alarm::Kind::BadTrigger);
    EXPECT_EQ(a[4].triggerText, QStringLiteral("soon please"));
    EXPECT_EQ(a[5].kind, Alarm::Kind::NoTrigger);
    EXPECT_EQ(a[6].problem, Alarm::Problem::RepeatNegative);
    EXPECT_EQ(a[6].repeat, 0);
    EXPECT_EQ(a[7].problem, Alarm::Problem::RepeatHuge);
    EXPECT_EQ(a[7].repeat, 0);
    EXPECT_EQ(a[8].problem, Alarm::Problem::FarAway);
    EXPECT_EQ(a[8].acknowledged, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));

    // When they go off for this occurrence.
    const QDateTime start = berlinAt(2026, 12, 8, 9), end = berlinAt(2026, 12, 8, 10);
    EXPECT_EQ(a[0].triggerFor(start, end, false), berlinAt(2026, 12, 8, 8, 45));
    EXPECT_EQ(a[1].triggerFor(start, end, false), berlinAt(2026, 12, 8, 10, 5));
    EXPECT_EQ(a[2].triggerFor(start, end, false), berlinAt(2026, 12, 8, 7, 45));
    EXPECT_EQ(a[3].triggerFor(start, end, false), berlinAt(2026, 12, 7, 9));
    EXPECT_FALSE(a[4].triggerFor(start, end, false));
    EXPECT_FALSE(a[5].triggerFor(start, end, false));
    // The bad ones are named in the log, with the file.
    EXPECT_TRUE(t.log.contains(QStringLiteral("unreadable TRIGGER")));
    EXPECT_TRUE(t.log.contains(QStringLiteral("negative REPEAT")));
}

// Changing one alarm, removing another and adding a third rewrites those and
// nothing else: the file is the old one line for line but for them.
TEST_F(StoreAlarmFixture, SaveRewritesOnlyTheAlarmsTheUserChanged) {
    Foreign t;
    auto e = t.event();
    ASSERT_TRUE(e);
    Alarms alarms = e->alarms();
    alarms[0] = Alarm(alarms[0]);
    alarms[0].days = 0;
    alarms[0].seconds = -30 * 60;
    alarms.removeAt(3);  // the mail
    alarms << Alarm::relativeToStart(-10 * 60);
    e->setAlarms(alarms);
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();

    QList<QByteArray> expected = linesOf(kForeign);
    const qsizetype changed = expected.indexOf("TRIGGER:-PT15M\r");
    ASSERT_GE(changed, 0);
    expected[changed] = "TRIGGER:-PT30M\r";
    const qsizetype mail = expected.indexOf("ACTION:EMAIL\r") - 1;
    expected.remove(mail, 7);
    const qsizetype endEvent = expected.indexOf("END:VEVENT\r");
    const QList<QByteArray> added{"BEGIN:VALARM\r", "ACTION:DISPLAY\r", "DESCRIPTION:Standup\r",
                                  "TRIGGER:-PT10M\r", "END:VALARM\r"};
    for (qsizetype i = 0; i < added.size(); ++i) expected.insert(endEvent + i, added[i]);
    const QList<QByteArray> written = linesOf(t.text());
    EXPECT_EQ(written, expected) << t.text().toStdString();

    // Read back: the same alarms, in the file's order.
    const auto again = t.dir.open()->eventWithUIDOccurrence(QStringLiteral("alarms"), {});
    ASSERT_EQ(again->alarms().size(), 9);
    EXPECT_EQ(again->alarms()[0].offset(), -30 * 60);
    EXPECT_EQ(again->alarms()[3].kind, Alarm::Kind::BadTrigger);
    EXPECT_EQ(again->alarms()[8].offset(), -10 * 60);
}

// A save of something else, and a save of the same alarms, leave every alarm
// byte for byte.
TEST_F(StoreAlarmFixture, OtherChangesKeepEveryAlarmByteForByte) {
    Foreign t;
    auto e = t.event();
    e->setAlarms(Alarms(e->alarms()));
    e->setLocation(QStringLiteral("Room 2"));
    QString error;
    ASSERT_TRUE(t.store->saveEvent(e, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = t.text();
    const QByteArray foreign(kForeign);
    const qsizetype from = foreign.indexOf("BEGIN:VALARM"),
                    to = foreign.lastIndexOf("END:VALARM\r\n") + 12;
    EXPECT_TRUE(text.contains(foreign.mid(from, to - from))) << text.toStdString();
    EXPECT_TRUE(text.contains("LOCATION:Room 2\r\n"));
}

// An alarm of one changed occurrence belongs to that occurrence: removing it
// leaves the series' alarms alone, and the series' alarms do not reach it.
TEST_F(StoreAlarmFixture, AlarmsOfOneOccurrenceStayWithIt) {
    StoreDir dir;
    const auto store =
        storeWithFile(dir, QStringLiteral("weekly.ics"),
                      "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20240101T000000Z\r\n"
                      "DTSTART;TZID=Europe/Berlin:20261201T090000\r\n"
                      "DTEND;TZID=Europe/Berlin:20261201T100000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\n"
                      "SUMMARY:Weekly\r\n"
                      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Weekly\r\nTRIGGER:-PT5M\r\n"
                      "X-APPLE-DEFAULT-ALARM:FALSE\r\nEND:VALARM\r\n"
                      "END:VEVENT\r\n"
                      "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20240101T000000Z\r\n"
                      "RECURRENCE-ID;TZID=Europe/Berlin:20261208T090000\r\n"
                      "DTSTART;TZID=Europe/Berlin:20261208T110000\r\n"
                      "DTEND;TZID=Europe/Berlin:20261208T120000\r\nSUMMARY:Weekly (moved)\r\n"
                      "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:-PT1H\r\nEND:VALARM\r\n"
                      "END:VEVENT\r\n");
    const auto events = query(store, berlinAt(2026, 12, 8), berlinAt(2026, 12, 9));
    ASSERT_EQ(events.size(), 1);
    auto moved = events.front();
    ASSERT_EQ(moved->alarms().size(), 1);
    EXPECT_EQ(moved->alarms()[0].action, QStringLiteral("AUDIO"));
    moved->setAlarms({});
    QString error;
    // The editor saves the whole series: the occurrence's alarm goes, the
    // series' alarm stays as written.
    ASSERT_TRUE(store->saveEvent(moved, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = dir.dir.read(QStringLiteral("work/weekly.ics"));
    EXPECT_TRUE(
        text.contains("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Weekly\r\n"
                      "TRIGGER:-PT5M\r\nX-APPLE-DEFAULT-ALARM:FALSE\r\nEND:VALARM\r\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("ACTION:AUDIO")) << text.toStdString();
    const auto first = query(store, berlinAt(2026, 12, 1), berlinAt(2026, 12, 2));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.front()->alarms().size(), 1);
}

// A client that marks the alarms of an event seen on the event itself
// (X-MOZ-LASTACK) marks those of that component only: an occurrence changed on
// its own keeps its alarms' own marks.
TEST_F(StoreAlarmFixture, AnEventsLastAcknowledgementMarksItsOwnAlarms) {
    StoreDir dir;
    const auto store = storeWithFile(
        dir, QStringLiteral("daily.ics"),
        "BEGIN:VEVENT\r\nUID:daily\r\nDTSTAMP:20240101T000000Z\r\n"
        "DTSTART:20261207T080000Z\r\nDTEND:20261207T090000Z\r\n"
        "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\n"
        "X-MOZ-LASTACK:20261207T074600Z\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\n"
        "ACKNOWLEDGED:20261207T080000Z\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT1H\r\n"
        "ACKNOWLEDGED:20261201T000000Z\r\nEND:VALARM\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:daily\r\nDTSTAMP:20240101T000000Z\r\n"
        "RECURRENCE-ID:20261208T080000Z\r\n"
        "DTSTART:20261208T100000Z\r\nDTEND:20261208T110000Z\r\nSUMMARY:Daily (moved)\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
        "END:VEVENT\r\n");
    const QDateTime mark(QDate(2026, 12, 7), QTime(7, 46), Qt::UTC);
    const auto first = query(store, berlinAt(2026, 12, 7), berlinAt(2026, 12, 8));
    ASSERT_EQ(first.size(), 1);
    const Alarms& a = first.front()->alarms();
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].acknowledged, mark);
    // An alarm's own later mark stands; an earlier one gives way.
    EXPECT_EQ(a[1].acknowledged, QDateTime(QDate(2026, 12, 7), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(a[2].acknowledged, mark);
    const auto moved = query(store, berlinAt(2026, 12, 8), berlinAt(2026, 12, 9));
    ASSERT_EQ(moved.size(), 1);
    ASSERT_EQ(moved.front()->alarms().size(), 1);
    EXPECT_FALSE(moved.front()->alarms()[0].acknowledged.isValid());
    // A change elsewhere in the event keeps the mark where it was written.
    auto event = first.front();
    event->setTitle(QStringLiteral("Daily standup"));
    QString error;
    ASSERT_TRUE(store->saveEvent(event, Span::AllEvents, &error)) << error.toStdString();
    const QByteArray text = dir.dir.read(QStringLiteral("work/daily.ics"));
    EXPECT_EQ(text.count("X-MOZ-LASTACK:20261207T074600Z\r\n"), 1) << text.toStdString();
    EXPECT_EQ(text.count("ACKNOWLEDGED:"), 2) << text.toStdString();
}

// The trigger texts: what other programs write, and what is not a length.
TEST(AlarmDurations, ReadAndWritten) {
    const struct {
        const char* text;
        std::optional<qint64> seconds;
    } cases[] = {
        {"-PT15M", -900},
        {"PT0S", 0},
        {"+PT5M", 300},
        {"-P1DT15H", -140400},
        {"P2W", 1209600},
        {"-PT1H30M", -5400},
        {"P", std::nullopt},
        {"PT", std::nullopt},
        {"-P1W2D", std::nullopt},
        {"PT5", std::nullopt},
        {"PT5M1H", std::nullopt},
        {"P99999999999D", std::nullopt},
        {"15 minutes", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        qint64 days = 0, seconds = 0;
        EXPECT_EQ(Alarm::parseDuration(c.text, &days, &seconds), c.seconds) << c.text;
        if (c.seconds && *c.seconds != 0) {
            qint64 d2 = 0, s2 = 0;
            // What the store writes reads back as the same length.
            EXPECT_EQ(Alarm::parseDuration(Alarm::durationText(days, seconds), &d2, &s2), c.seconds)
                << c.text;
        }
    }
    EXPECT_EQ(Alarm::durationText(0, -900), QByteArray("-PT15M"));
    EXPECT_EQ(Alarm::durationText(-1, -54000), QByteArray("-P1DT15H"));
    EXPECT_EQ(Alarm::durationText(-7, 0), QByteArray("-P1W"));
    EXPECT_EQ(Alarm::durationText(0, 0), QByteArray("PT0S"));
}

// A full-day event's alarms count from the local start of its day, and one
// related to its end from the midnight after its last day.
TEST_F(StoreAlarmFixture, FullDayAlarmsCountFromTheLocalDay) {
    const QDateTime start = berlinAt(2026, 3, 29), end = berlinAt(2026, 3, 29, 23, 59, 59);
    const Alarm dayBefore = Alarm::relativeToStart(-15 * 3600);
    EXPECT_EQ(dayBefore.triggerFor(start, end, true), berlinAt(2026, 3, 28, 9));
    Alarm atEnd;
    atEnd.relatedToEnd = true;
    EXPECT_EQ(atEnd.triggerFor(start, end, true), berlinAt(2026, 3, 30));
    // An hour before that midnight is 23:00 of the day, short an hour as it is.
    atEnd.seconds = -3600;
    EXPECT_EQ(atEnd.triggerFor(start, end, true), berlinAt(2026, 3, 29, 23));
    // A day counts on the wall clock across the change to summer time.
    Alarm twoDays;
    twoDays.days = -2;
    EXPECT_EQ(twoDays.triggerFor(berlinAt(2026, 3, 30, 9), berlinAt(2026, 3, 30, 10), false),
              berlinAt(2026, 3, 28, 9));
}
