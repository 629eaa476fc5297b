#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"

#include <QDir>
#include <QFileInfo>

#include <libical/ical.h>

#include <gtest/gtest.h>

using namespace calstore;
using namespace storetest;

namespace {

QStringList startsOf(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events) out << inZone(e->startDate()).left(16);
    return out;
}

}  // namespace

class StoreReadingFixture : public BerlinFixture {};

TEST_F(StoreReadingFixture, CalendarsComeFromTheFoldersInAStableOrder) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("b-folder"), QStringLiteral("Work"), QStringLiteral("#ff8000"));
    dir.addCalendar(QStringLiteral("a-folder"), QStringLiteral("private"),
                    QStringLiteral("#11223380"));
    dir.addCalendar(QStringLiteral("c-folder"), QStringLiteral("Birthdays"));
    dir.store.setAttributes(QStringLiteral("c-folder"),
                            R"({"type": "birthday", "notes": "Family", "order": 0})");
    dir.dir.write(QStringLiteral("d-folder/x.ics"),
                  calendarText({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:t1"),
                                QStringLiteral("SUMMARY:Buy milk"), QStringLiteral("END:VTODO")}));
    dir.store.addCalendar(QStringLiteral(".hidden"), QStringLiteral("Hidden"));
    const auto store = dir.open();
    const auto calendars = store->calendars();
    ASSERT_EQ(calendars.size(), 4);
    // An explicit place first, then by title regardless of case, then by folder.
    EXPECT_EQ(calendars[0]->title(), QStringLiteral("Birthdays"));
    EXPECT_EQ(calendars[0]->type(), CalendarTypeBirthday);
    EXPECT_EQ(calendars[0]->notes(), QStringLiteral("Family"));
    EXPECT_EQ(calendars[1]->uid(), QStringLiteral("d-folder"));  // no displayname: folder name
    EXPECT_TRUE(calendars[1]->holdsTasks());                     // it holds to-dos only
    EXPECT_EQ(calendars[2]->title(), QStringLiteral("private"));
    EXPECT_EQ(calendars[2]->color(), (foundation::Rgba{0x11, 0x22, 0x33, 0x80}));
    EXPECT_EQ(calendars[3]->title(), QStringLiteral("Work"));
    EXPECT_EQ(calendars[3]->color(), (foundation::Rgba{0xff, 0x80, 0x00}));
    EXPECT_EQ(calendars[3]->type(), CalendarTypeLocal);
    EXPECT_FALSE(calendars[3]->holdsTasks());
    ASSERT_TRUE(store->calendarWithUID(QStringLiteral("b-folder")));
    EXPECT_FALSE(store->calendarWithUID(QStringLiteral(".hidden")));
    // Copies: changing one changes nothing in the store.
    calendars[3]->setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(store->calendarWithUID(QStringLiteral("b-folder"))->title(), QStringLiteral("Work"));
}

TEST_F(StoreReadingFixture, AMissingRootIsAnEmptyStoreAndTheRootFollowsTheEnvironment) {
    EXPECT_TRUE(Store::openAt(QStringLiteral("/nonexistent/zolt-store"))->calendars().isEmpty());
    {
        testsupport::ScopedEnv root("ZOLT_STORE_DIR", QStringLiteral("/tmp/some-store/"));
        EXPECT_EQ(Store::defaultRootPath(), QStringLiteral("/tmp/some-store"));
    }
    testsupport::ScopedEnv root("ZOLT_STORE_DIR", QString());
    testsupport::ScopedEnv data("XDG_DATA_HOME", QStringLiteral("/tmp/data"));
    EXPECT_EQ(Store::defaultRootPath(), QStringLiteral("/tmp/data/zolt/calendars"));
}

TEST_F(StoreReadingFixture, EventFieldsAreRead) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"), QStringLiteral("Work"));
    dir.write(
        QStringLiteral("cal"), QStringLiteral("e.ics"),
        eventFile(
            QStringLiteral("meeting-1"),
            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000"),
             QStringLiteral("DTEND;TZID=Europe/Berlin:20240305T113000"),
             QStringLiteral("SUMMARY:Planning\\, quarterly"), QStringLiteral("LOCATION:Room 4"),
             QStringLiteral("DESCRIPTION:Line one\\nLine two"),
             QStringLiteral("URL:https://example.com/plan"),
             QStringLiteral("LAST-MODIFIED:20240301T080000Z"),
             QStringLiteral(
                 "ATTENDEE;CN=Ann Lee;PARTSTAT=ACCEPTED;ROLE=CHAIR:mailto:ann@example.com"),
             QStringLiteral("ATTENDEE:mailto:bob@example.com"), QStringLiteral("BEGIN:VALARM"),
             QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT15M"),
             QStringLiteral("DESCRIPTION:x"), QStringLiteral("END:VALARM")}));
    const auto events = query(dir.open(), berlinAt(2024, 3, 1), berlinAt(2024, 4, 1));
    ASSERT_EQ(events.size(), 1);
    const auto& e = events[0];
    EXPECT_EQ(e->uid(), QStringLiteral("meeting-1"));
    EXPECT_EQ(e->calendar()->title(), QStringLiteral("Work"));
    EXPECT_EQ(e->title(), QStringLiteral("Planning, quarterly"));
    EXPECT_EQ(e->location(), QStringLiteral("Room 4"));
    EXPECT_EQ(e->notes(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(e->url(), QUrl(QStringLiteral("https://example.com/plan")));
    EXPECT_EQ(e->startDate(), berlinAt(2024, 3, 5, 10, 0));
    EXPECT_EQ(e->endDate(), berlinAt(2024, 3, 5, 11, 30));
    EXPECT_EQ(e->occurrence(), e->startDate());
    EXPECT_FALSE(e->isAllDay());
    EXPECT_FALSE(e->recurrenceRule().has_value());
    EXPECT_EQ(e->dateStamp(), QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    EXPECT_TRUE(e->hasAlarm());
    ASSERT_EQ(e->attendees().size(), 2);
    EXPECT_EQ(e->attendees()[0]->commonName(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(e->attendees()[0]->address(), QUrl(QStringLiteral("mailto:ann@example.com")));
    EXPECT_EQ(e->attendees()[0]->status(), AttendeeStatusAccepted);
    EXPECT_EQ(e->attendees()[0]->role(), AttendeeRoleChair);
    EXPECT_EQ(e->attendees()[1]->status(), AttendeeStatusNeedsAction);
    EXPECT_EQ(e->attendees()[1]->role(), AttendeeRoleRequired);
    // Results are copies.
    e->setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(query(dir.open(), berlinAt(2024, 3, 1), berlinAt(2024, 4, 1))[0]->title(),
              QStringLiteral("Planning, quarterly"));
}

// The occurrences of a series share what their component says until one of
// them is changed: a change reaches neither the other occurrences, nor a copy,
// nor the next query of the same store.
TEST_F(StoreReadingFixture, OccurrencesShareTheirTextsUntilOneIsChanged) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"), QStringLiteral("Work"));
    dir.write(QStringLiteral("cal"), QStringLiteral("e.ics"),
              eventFile(QStringLiteral("daily-1"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240305T110000"),
                         QStringLiteral("RRULE:FREQ=DAILY;COUNT=3"),
                         QStringLiteral("SUMMARY:Stand-up"), QStringLiteral("LOCATION:Hall"),
                         QStringLiteral("ATTENDEE:mailto:ann@example.com")}));
    const auto store = dir.open();
    auto events = query(store, berlinAt(2024, 3, 1), berlinAt(2024, 4, 1));
    ASSERT_EQ(events.size(), 3);
    auto& first = events[0];
    const auto& second = events[1];

    calstore::Event copy = *first;
    const QDateTime readStart = first->startDate();
    const calstore::CalendarPtr readCalendar = first->calendar();
    ASSERT_TRUE(readCalendar);
    first->setTitle(QStringLiteral("Changed"));
    first->setAttendees({});
    first->setRecurrenceRule(std::nullopt);
    first->setCalendar(nullptr);
    first->setStartDate(readStart.addSecs(1800));
    EXPECT_EQ(first->title(), QStringLiteral("Changed"));
    EXPECT_EQ(first->location(), QStringLiteral("Hall"));  // the rest is kept
    EXPECT_FALSE(first->recurrenceRule().has_value());
    EXPECT_FALSE(first->calendar());
    EXPECT_EQ(first->uid(), QStringLiteral("daily-1"));
    // A moved start leaves the occurrence the rule gave it.
    EXPECT_EQ(first->occurrence(), readStart);
    EXPECT_EQ(first->startDate(), readStart.addSecs(1800));
    for (const calstore::Event* other : {second.get(), &copy}) {
        EXPECT_EQ(other->title(), QStringLiteral("Stand-up"));
        EXPECT_EQ(other->attendees().size(), 1);
        EXPECT_TRUE(other->recurrenceRule().has_value());
        EXPECT_EQ(other->calendar(), readCalendar);
        EXPECT_EQ(other->occurrence(), other->startDate());
    }
    EXPECT_EQ(copy.startDate(), readStart);
    // The copy's own change stays its own, and the changed event's second
    // change lands on its own copy.
    copy.setNotes(QStringLiteral("copy only"));
    first->setNotes(QStringLiteral("first only"));
    EXPECT_EQ(copy.notes(), QStringLiteral("copy only"));
    EXPECT_EQ(copy.title(), QStringLiteral("Stand-up"));
    EXPECT_EQ(first->notes(), QStringLiteral("first only"));
    EXPECT_TRUE(second->notes().isEmpty());
    const calstore::Event later = *first;  // shares the changed event's own texts
    first->setTitle(QStringLiteral("Again"));
    EXPECT_EQ(later.title(), QStringLiteral("Changed"));

    const auto again = query(store, berlinAt(2024, 3, 1), berlinAt(2024, 4, 1));
    ASSERT_EQ(again.size(), 3);
    for (const auto& e : again) {
        EXPECT_EQ(e->title(), QStringLiteral("Stand-up"));
        EXPECT_TRUE(e->notes().isEmpty());
        EXPECT_TRUE(e->recurrenceRule().has_value());
    }
}

// Files the store cannot use are skipped, reported by name, and never touched;
// their neighbours are read as usual.
TEST_F(StoreReadingFixture, BadAndHostileFilesAreSkippedReportedAndLeftAlone) {
    struct Case {
        const char* file;
        QByteArray data;
    };
    QByteArray nested = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 100000; ++i) nested += "BEGIN:X-A\r\n";
    QByteArray huge =
        calendarText(vevent(QStringLiteral("huge"), {QStringLiteral("DTSTART:20240301T100000")}));
    huge.prepend(QByteArray(9 * 1024 * 1024, 'x'));
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919) % 256);
    QStringList twoUids =
        vevent(QStringLiteral("one"), {QStringLiteral("DTSTART:20240301T100000")});
    twoUids << vevent(QStringLiteral("two"), {QStringLiteral("DTSTART:20240302T100000")});
    QStringList twoMasters =
        vevent(QStringLiteral("same"), {QStringLiteral("DTSTART:20240301T100000")});
    twoMasters << vevent(QStringLiteral("same"), {QStringLiteral("DTSTART:20240302T100000")});
    const std::vector<Case> cases = {
        {"garbage.ics", "this is not a calendar at all\n"},
        {"empty.ics", ""},
        {"binary.ics", binary},
        {"truncated.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:t\r\nDTSTART:2024"},
        {"nested.ics", nested},
        {"huge.ics", huge},
        {"two-uids.ics", calendarText(twoUids)},
        {"two-masters.ics", calendarText(twoMasters)},
        {"todo.ics", calendarText({QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:todo"),
                                   QStringLiteral("END:VTODO")})},
        {"journal.ics", calendarText({QStringLiteral("BEGIN:VJOURNAL"), QStringLiteral("UID:j"),
                                      QStringLiteral("END:VJOURNAL")})},
        {"no-uid.ics",
         calendarText({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("DTSTART:20240301T100000"),
                       QStringLiteral("END:VEVENT")})},
        {"no-start.ics", eventFile(QStringLiteral("nostart"), {QStringLiteral("SUMMARY:When?")})},
        {"bad-start.ics",
         eventFile(QStringLiteral("badstart"), {QStringLiteral("DTSTART:tomorrow")})},
        {"bad-rule.ics",
         eventFile(QStringLiteral("badrule"), {QStringLiteral("DTSTART:20240301T100000"),
                                               QStringLiteral("RRULE:FREQ=SOMETIMES")})},
        {"zero-interval.ics",
         eventFile(QStringLiteral("zero"), {QStringLiteral("DTSTART:20240301T100000"),
                                            QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=0")})},
        {"bad-exdate.ics",
         eventFile(QStringLiteral("badex"),
                   {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("RRULE:FREQ=DAILY"),
                    QStringLiteral("EXDATE:someday")})},
        {"no-event.ics", calendarText({})},
        {"zz-duplicate.ics",
         eventFile(QStringLiteral("good"), {QStringLiteral("DTSTART:20240303T100000"),
                                            QStringLiteral("SUMMARY:Second copy")})},
    };
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    dir.write(QStringLiteral("cal"), QStringLiteral("good.ics"),
              eventFile(QStringLiteral("good"), {QStringLiteral("DTSTART:20240301T100000"),
                                                 QStringLiteral("SUMMARY:Fine")}));
    std::vector<QDateTime> modified;
    for (const auto& c : cases) {
        dir.write(QStringLiteral("cal"), QLatin1String(c.file), c.data);
        modified.push_back(
            QFileInfo(dir.path(QStringLiteral("cal/") + QLatin1String(c.file))).lastModified());
    }

    foundation::LogCapture log;
    const auto store = dir.open();
    const auto events = query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1));
    EXPECT_EQ(titlesOf(events), QStringList{QStringLiteral("Fine")});
    const QStringList skipped = store->skippedFiles();
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString path = dir.path(QStringLiteral("cal/") + QLatin1String(cases[i].file));
        SCOPED_TRACE(cases[i].file);
        EXPECT_TRUE(skipped.contains(path));
        EXPECT_EQ(log.count(QStringLiteral("WARNING: calendar file ") + path +
                            QStringLiteral(" was skipped")),
                  1);
        EXPECT_EQ(dir.dir.read(QStringLiteral("cal/") + QLatin1String(cases[i].file)),
                  cases[i].data);
        EXPECT_EQ(QFileInfo(path).lastModified(), modified[i]);
    }
    EXPECT_EQ(skipped.size(), qsizetype(cases.size()));
    EXPECT_TRUE(log.contains(QStringLiteral("repeats the UID of ") +
                             dir.path(QStringLiteral("cal/good.ics"))));
}

TEST_F(StoreReadingFixture, RunawayAndImpossibleRulesEndTheirQuery) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    const QStringList rules = {
        QStringLiteral("FREQ=SECONDLY"),
        QStringLiteral("FREQ=MINUTELY;BYSECOND=0,10,20,30,40,50"),
        QStringLiteral("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"),
        QStringLiteral("FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31;BYSETPOS=1"),
        QStringLiteral("FREQ=DAILY;COUNT=2147483647"),
        QStringLiteral("FREQ=DAILY;UNTIL=19990101T000000Z"),
    };
    for (int i = 0; i < rules.size(); ++i)
        dir.write(
            QStringLiteral("cal"), QStringLiteral("r%1.ics").arg(i),
            eventFile(QStringLiteral("r%1").arg(i), {QStringLiteral("DTSTART:20000101T000000"),
                                                     QStringLiteral("RRULE:") + rules[i]}));
    foundation::LogCapture log;
    const auto store = dir.open();
    auto count = [&](int i, const QDateTime& from, const QDateTime& to) {
        return query(store, from, to, QStringLiteral("r%1").arg(i)).size();
    };
    // Cut at the cap (less what lies just before the span), and reported once per series.
    for (int i : {0, 1, 0}) {
        const auto n = count(i, berlinAt(2020, 1, 1), berlinAt(2021, 1, 1));
        EXPECT_LE(n, Store::kMaxOccurrencesPerQuery);
        EXPECT_GT(n, Store::kMaxOccurrencesPerQuery * 9 / 10);
    }
    EXPECT_EQ(log.count(QStringLiteral("occurrences in one query")), 2);
    EXPECT_EQ(count(2, berlinAt(2000, 1, 1), berlinAt(2100, 1, 1)), 1);  // only its start
    EXPECT_EQ(count(3, berlinAt(2000, 1, 1), berlinAt(2100, 1, 1)), 1);
    EXPECT_EQ(count(4, berlinAt(2024, 1, 1), berlinAt(2024, 1, 11)), 10);
    EXPECT_EQ(count(5, berlinAt(1990, 1, 1), berlinAt(2100, 1, 1)), 1);  // ended before it began
}

TEST_F(StoreReadingFixture, AllDayEventsEndInsideTheirLastDay) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    dir.write(QStringLiteral("cal"), QStringLiteral("one.ics"),
              eventFile(QStringLiteral("one"), {QStringLiteral("DTSTART;VALUE=DATE:20240310"),
                                                QStringLiteral("DTEND;VALUE=DATE:20240311")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("three.ics"),
              eventFile(QStringLiteral("three"), {QStringLiteral("DTSTART;VALUE=DATE:20240330"),
                                                  QStringLiteral("DTEND;VALUE=DATE:20240402")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("noend.ics"),
              eventFile(QStringLiteral("noend"), {QStringLiteral("DTSTART;VALUE=DATE:20240315")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("yearly.ics"),
              eventFile(QStringLiteral("yearly"), {QStringLiteral("DTSTART;VALUE=DATE:20000229"),
                                                   QStringLiteral("RRULE:FREQ=YEARLY")}));
    const auto store = dir.open();
    struct Case {
        const char* uid;
        QDateTime start, end;
    };
    const std::vector<Case> cases = {
        {"one", berlinAt(2024, 3, 10), berlinAt(2024, 3, 10, 23, 59, 59)},
        {"three", berlinAt(2024, 3, 30),
         berlinAt(2024, 4, 1, 23, 59, 59)},  // across the clock change
        {"noend", berlinAt(2024, 3, 15), berlinAt(2024, 3, 15, 23, 59, 59)},
        {"yearly", berlinAt(2024, 2, 29), berlinAt(2024, 2, 29, 23, 59, 59)},  // leap days only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const auto events =
            query(store, berlinAt(2021, 1, 1), berlinAt(2025, 1, 1), QLatin1String(c.uid));
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events[0]->isAllDay());
        EXPECT_EQ(events[0]->startDate(), c.start);
        EXPECT_EQ(events[0]->endDate(), c.end);
        EXPECT_EQ(events[0]->occurrence(), c.start);
        // The last second of the last day belongs to it, the next midnight does not.
        EXPECT_EQ(query(store, c.end, c.end.addSecs(1), QLatin1String(c.uid)).size(), 1);
        EXPECT_EQ(query(store, c.end.addSecs(1), c.end.addDays(2), QLatin1String(c.uid)).size(), 0);
        EXPECT_EQ(query(store, c.start.addDays(-2), c.start, QLatin1String(c.uid)).size(), 0);
    }
    // Dates stay on their days when the user's zone changes.
    foundation::UserCalendar::setCurrent(
        foundation::UserCalendar(QTimeZone("America/New_York"), 1, 1));
    const auto events =
        query(store, QDateTime(QDate(2024, 3, 10), QTime(0, 0), QTimeZone("America/New_York")),
              QDateTime(QDate(2024, 3, 11), QTime(0, 0), QTimeZone("America/New_York")),
              QStringLiteral("one"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(inZone(events[0]->startDate(), "America/New_York"),
              QStringLiteral("2024-03-10 00:00:00"));
    EXPECT_EQ(inZone(events[0]->endDate(), "America/New_York"),
              QStringLiteral("2024-03-10 23:59:59"));
}

TEST_F(StoreReadingFixture, QueriesIncludeTheirStartAndExcludeTheirEnd) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    dir.write(QStringLiteral("cal"), QStringLiteral("hour.ics"),
              eventFile(QStringLiteral("hour"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240305T110000")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("instant.ics"),
              eventFile(QStringLiteral("instant"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("long.ics"),
              eventFile(QStringLiteral("long"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240303T220000"),
                         QStringLiteral("DTEND;TZID=Europe/Berlin:20240306T020000")}));
    const auto store = dir.open();
    struct Case {
        const char* uid;
        QDateTime from, to;
        int expected;
    };
    const std::vector<Case> cases = {
        {"hour", berlinAt(2024, 3, 5, 9), berlinAt(2024, 3, 5, 10), 0},  // ends at its start
        {"hour", berlinAt(2024, 3, 5, 9), berlinAt(2024, 3, 5, 10, 0, 1), 1},
        {"hour", berlinAt(2024, 3, 5, 10, 59, 59), berlinAt(2024, 3, 5, 12), 1},
        {"hour", berlinAt(2024, 3, 5, 11), berlinAt(2024, 3, 5, 12), 0},  // starts at its end
        {"hour", berlinAt(2024, 3, 5, 10, 30), berlinAt(2024, 3, 5, 10, 31), 1},  // inside
        {"hour", berlinAt(2024, 3, 5, 12), berlinAt(2024, 3, 5, 9), 0},           // reversed span
        {"instant", berlinAt(2024, 3, 5, 10), berlinAt(2024, 3, 5, 10, 0, 1), 1},
        {"instant", berlinAt(2024, 3, 5, 9), berlinAt(2024, 3, 5, 10), 0},
        {"long", berlinAt(2024, 3, 4), berlinAt(2024, 3, 5), 1},  // a middle day
        {"long", berlinAt(2024, 3, 6, 2), berlinAt(2024, 3, 7), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uid) + " " + inZone(c.from).toStdString() + " - " +
                     inZone(c.to).toStdString());
        EXPECT_EQ(query(store, c.from, c.to, QLatin1String(c.uid)).size(), c.expected);
    }
}

TEST_F(StoreReadingFixture, ExclusionsExtraDatesAndChangedOccurrences) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    QStringList lines =
        vevent(QStringLiteral("weekly"),
               {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240301T090000"),
                QStringLiteral("DTEND;TZID=Europe/Berlin:20240301T100000"),
                QStringLiteral("SUMMARY:Standup"), QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=6"),
                QStringLiteral("EXDATE;TZID=Europe/Berlin:20240308T090000"),
                QStringLiteral("RDATE;TZID=Europe/Berlin:20240320T150000")});
    // The third occurrence moves to Saturday afternoon, the fourth out of the month.
    lines << vevent(QStringLiteral("weekly"),
                    {QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:20240315T090000"),
                     QStringLiteral("DTSTART;TZID=Europe/Berlin:20240316T140000"),
                     QStringLiteral("DTEND;TZID=Europe/Berlin:20240316T150000"),
                     QStringLiteral("SUMMARY:Standup moved")});
    lines << vevent(QStringLiteral("weekly"),
                    {QStringLiteral("RECURRENCE-ID:20240322T080000Z"),
                     QStringLiteral("DTSTART;TZID=Europe/Berlin:20240501T090000"),
                     QStringLiteral("DTEND;TZID=Europe/Berlin:20240501T100000"),
                     QStringLiteral("SUMMARY:Standup far away")});
    dir.write(QStringLiteral("cal"), QStringLiteral("w.ics"), calendarText(lines));
    const auto store = dir.open();
    const auto march = query(store, berlinAt(2024, 3, 1), berlinAt(2024, 4, 1));
    EXPECT_EQ(
        startsOf(march),
        (QStringList{QStringLiteral("2024-03-01 09:00"), QStringLiteral("2024-03-16 14:00"),
                     QStringLiteral("2024-03-20 15:00"), QStringLiteral("2024-03-29 09:00")}));
    EXPECT_EQ(titlesOf(march),
              (QStringList{QStringLiteral("Standup"), QStringLiteral("Standup moved"),
                           QStringLiteral("Standup"), QStringLiteral("Standup")}));
    ASSERT_EQ(march.size(), 4);
    EXPECT_TRUE(march[1]->isDetached());
    EXPECT_EQ(march[1]->occurrence(), berlinAt(2024, 3, 15, 9));
    EXPECT_FALSE(march[0]->isDetached());
    EXPECT_EQ(march[2]->endDate(), berlinAt(2024, 3, 20, 16));  // an extra date keeps the length
    for (const auto& e : march) {
        EXPECT_EQ(e->uid(), QStringLiteral("weekly"));
        EXPECT_TRUE(e->recurrenceRule().has_value());
    }
    // The occurrence moved far away is found where it is now.
    const auto may = query(store, berlinAt(2024, 5, 1), berlinAt(2024, 5, 2));
    EXPECT_EQ(titlesOf(may), QStringList{QStringLiteral("Standup far away")});
    // Looking up occurrences by the start the rule gave them.
    EXPECT_EQ(
        store->eventWithUIDOccurrence(QStringLiteral("weekly"), berlinAt(2024, 3, 15, 9))->title(),
        QStringLiteral("Standup moved"));
    EXPECT_EQ(store->eventWithUIDOccurrence(QStringLiteral("weekly"), berlinAt(2024, 3, 29, 9))
                  ->startDate(),
              berlinAt(2024, 3, 29, 9));
    EXPECT_FALSE(store->eventWithUIDOccurrence(QStringLiteral("weekly"), berlinAt(2024, 3, 8, 9)));
    EXPECT_FALSE(
        store->eventWithUIDOccurrence(QStringLiteral("weekly"), berlinAt(2024, 3, 29, 10)));
    EXPECT_EQ(store->eventWithUIDOccurrence(QStringLiteral("weekly"), QDateTime())->startDate(),
              berlinAt(2024, 3, 1, 9));
    EXPECT_FALSE(store->eventWithUIDOccurrence(QStringLiteral("nobody"), QDateTime()));
    // COUNT=6 counts the excluded and the moved occurrences too: 1, 8, 15, 22, 29 March, 5 April.
    EXPECT_EQ(startsOf(query(store, berlinAt(2024, 4, 1), berlinAt(2024, 4, 30))),
              QStringList{QStringLiteral("2024-04-05 09:00")});
}

TEST_F(StoreReadingFixture, TheSameUidInTwoCalendarsIsFoundInBoth) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("a"), QStringLiteral("A"));
    dir.addCalendar(QStringLiteral("b"), QStringLiteral("B"));
    const QByteArray file =
        eventFile(QStringLiteral("shared"), {QStringLiteral("DTSTART:20240301T100000")});
    dir.write(QStringLiteral("a"), QStringLiteral("s.ics"), file);
    dir.write(QStringLiteral("b"), QStringLiteral("s.ics"), file);
    dir.write(QStringLiteral("b"), QStringLiteral("o.ics"),
              eventFile(QStringLiteral("other"), {QStringLiteral("DTSTART:20240301T100000")}));
    const auto store = dir.open();
    const auto found =
        query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1), QStringLiteral("shared"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]->calendar()->title(), QStringLiteral("A"));
    EXPECT_EQ(found[1]->calendar()->title(), QStringLiteral("B"));
    // Only the calendars asked for are searched.
    const auto onlyB =
        store->eventsWithPredicate(Store::eventPredicateWithStartDateEndDateCalendars(
            berlinAt(2024, 1, 1), berlinAt(2025, 1, 1),
            {store->calendarWithUID(QStringLiteral("b"))}));
    EXPECT_EQ(onlyB.size(), 2);
    EXPECT_TRUE(store
                    ->eventsWithPredicate(Store::eventPredicateWithStartDateEndDateCalendars(
                        berlinAt(2024, 1, 1), berlinAt(2025, 1, 1), {}))
                    .isEmpty());
}

TEST_F(StoreReadingFixture, TasksAreReadFromTaskCalendars) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("todo"), QStringLiteral("Reminders"));
    dir.store.setAttributes(QStringLiteral("todo"), R"({"items": "tasks"})");
    auto todo = [](const QString& uid, const QStringList& props) {
        QStringList lines{QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid};
        lines << props << QStringLiteral("END:VTODO");
        return calendarText(lines);
    };
    dir.write(QStringLiteral("todo"), QStringLiteral("a.ics"),
              todo(QStringLiteral("a"),
                   {QStringLiteral("SUMMARY:Taxes"), QStringLiteral("DUE:20240415T120000Z"),
                    QStringLiteral("PRIORITY:1")}));
    dir.write(QStringLiteral("todo"), QStringLiteral("b.ics"),
              todo(QStringLiteral("b"),
                   {QStringLiteral("SUMMARY:Done"), QStringLiteral("STATUS:COMPLETED"),
                    QStringLiteral("COMPLETED:20240301T100000Z")}));
    dir.write(QStringLiteral("todo"), QStringLiteral("c.ics"),
              todo(QStringLiteral("c"), {QStringLiteral("SUMMARY:Someday")}));
    const auto store = dir.open();
    const auto calendars = store->calendars();
    ASSERT_TRUE(calendars[0]->holdsTasks());
    EXPECT_EQ(store->tasksWithPredicate(Store::taskPredicateWithCalendars(calendars)).size(), 3);
    EXPECT_EQ(store->tasksWithPredicate(Store::taskPredicateWithUncompletedTasks(calendars)).size(),
              2);
    const auto due =
        store->tasksWithPredicate(Store::taskPredicateWithUncompletedTasksDueBeforeCalendars(
            berlinAt(2024, 5, 1), calendars));
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0]->title(), QStringLiteral("Taxes"));
    EXPECT_EQ(due[0]->priority(), 1);
    const auto done = store->tasksWithPredicate(
        Store::taskPredicateWithTasksCompletedSinceCalendars(berlinAt(2024, 2, 1), calendars));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0]->completedDate(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(store->taskWithUID(QStringLiteral("c"))->title(), QStringLiteral("Someday"));
    // A task calendar gives no events.
    EXPECT_TRUE(query(store, berlinAt(2000, 1, 1), berlinAt(2100, 1, 1)).isEmpty());
}

TEST_F(StoreReadingFixture, LookUpsAndExclusionsWrittenInOtherForms) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    // The start itself is excluded: the first occurrence is the next one.
    dir.write(QStringLiteral("cal"), QStringLiteral("a.ics"),
              eventFile(QStringLiteral("a"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240101T100000"),
                         QStringLiteral("RRULE:FREQ=DAILY;COUNT=5"),
                         QStringLiteral("EXDATE;TZID=Europe/Berlin:20240101T100000")}));
    // An EXDATE in UTC, one as a plain date, and an RDATE the rule gives anyway.
    dir.write(QStringLiteral("cal"), QStringLiteral("b.ics"),
              eventFile(QStringLiteral("b"),
                        {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240101T100000"),
                         QStringLiteral("RRULE:FREQ=DAILY;COUNT=5"),
                         QStringLiteral("EXDATE:20240102T090000Z"),
                         QStringLiteral("EXDATE;VALUE=DATE:20240104"),
                         QStringLiteral("RDATE;TZID=Europe/Berlin:20240105T100000")}));
    // Exclusions of an all-day series, one as a date-time.
    dir.write(QStringLiteral("cal"), QStringLiteral("c.ics"),
              eventFile(QStringLiteral("c"),
                        {QStringLiteral("DTSTART;VALUE=DATE:20240101"),
                         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"),
                         QStringLiteral("EXDATE;VALUE=DATE:20240108"),
                         QStringLiteral("EXDATE;TZID=Europe/Berlin:20240115T000000")}));
    const auto store = dir.open();
    EXPECT_EQ(store->eventWithUIDOccurrence(QStringLiteral("a"), QDateTime())->startDate(),
              berlinAt(2024, 1, 2, 10));
    EXPECT_EQ(
        startsOf(query(store, berlinAt(2024, 1, 1), berlinAt(2024, 2, 1), QStringLiteral("b"))),
        (QStringList{QStringLiteral("2024-01-01 10:00"), QStringLiteral("2024-01-03 10:00"),
                     QStringLiteral("2024-01-05 10:00")}));
    EXPECT_EQ(
        startsOf(query(store, berlinAt(2024, 1, 1), berlinAt(2024, 2, 1), QStringLiteral("c"))),
        (QStringList{QStringLiteral("2024-01-01 00:00"), QStringLiteral("2024-01-22 00:00")}));
    // An all-day occurrence is found by the midnight it starts at.
    const auto c = store->eventWithUIDOccurrence(QStringLiteral("c"), berlinAt(2024, 1, 22));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isAllDay());
    EXPECT_EQ(c->endDate(), berlinAt(2024, 1, 22, 23, 59, 59));
}

namespace {

// The starts libical's own walk of a rule gives from DTSTART within [from, to)
// ("yyyy-MM-dd HH:mm" of the start's wall clock), for rules read in UTC.
QStringList libicalStarts(const char* rule, const char* start, const QString& from,
                          const QString& to) {
    QStringList out;
    icalrecurrencetype r = icalrecurrencetype_from_string(rule);
    icalrecur_iterator* it = icalrecur_iterator_new(r, icaltime_from_string(start));
    for (int i = 0; it && i < 100000; ++i) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t)) break;
        const QString shown = QStringLiteral("%1-%2-%3 %4:%5")
                                  .arg(t.year, 4, 10, QLatin1Char('0'))
                                  .arg(t.month, 2, 10, QLatin1Char('0'))
                                  .arg(t.day, 2, 10, QLatin1Char('0'))
                                  .arg(t.hour, 2, 10, QLatin1Char('0'))
                                  .arg(t.minute, 2, 10, QLatin1Char('0'));
        if (shown >= to) break;
        if (shown >= from) out << shown;
    }
    if (it) icalrecur_iterator_free(it);
    icalmemory_free_buffer(r.rscale);
    return out;
}

// "start - end" of each occurrence, on the UTC clock.
QStringList spansOf(const QList<EventPtr>& events) {
    QStringList out;
    for (const auto& e : events)
        out << inZone(e->startDate(), "UTC").left(16) + QStringLiteral(" - ") +
                   inZone(e->endDate(), "UTC").mid(11, 5);
    return out;
}

}  // namespace

// Readings where the store once differed from the iCalendar library, each
// listed over the queried span as the library lists it.
TEST_F(StoreReadingFixture, RulesAndChangesReadAsTheLibraryReadsThem) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    // Every minute, but every second is excluded: nothing, however long the span.
    dir.write(QStringLiteral("cal"), QStringLiteral("minutes.ics"),
              eventFile(QStringLiteral("minutes"), {QStringLiteral("DTSTART:20240301T000000Z"),
                                                    QStringLiteral("RRULE:FREQ=MINUTELY"),
                                                    QStringLiteral("EXRULE:FREQ=SECONDLY")}));
    dir.write(QStringLiteral("cal"), QStringLiteral("week53.ics"),
              eventFile(QStringLiteral("week53"),
                        {QStringLiteral("DTSTART:20200105T100000Z"),
                         QStringLiteral("RRULE:FREQ=YEARLY;BYWEEKNO=53;BYMONTH=1;BYDAY=SU")}));
    // The start, and each period with its own length.
    dir.write(QStringLiteral("cal"), QStringLiteral("period.ics"),
              eventFile(QStringLiteral("period"),
                        {QStringLiteral("DTSTART:20231120T090000Z"),
                         QStringLiteral("DTEND:20231120T100000Z"),
                         QStringLiteral("RDATE;VALUE=PERIOD:20231125T090000Z/20231125T123000Z,"
                                        "20231126T090000Z/PT2H")}));
    // From the third on, two hours later and half an hour long; the fifth was
    // changed on its own and keeps its change.
    QStringList future =
        vevent(QStringLiteral("future"), {QStringLiteral("DTSTART:20240301T100000Z"),
                                          QStringLiteral("DTEND:20240301T110000Z"),
                                          QStringLiteral("RRULE:FREQ=DAILY;COUNT=6")});
    future << vevent(QStringLiteral("future"),
                     {QStringLiteral("RECURRENCE-ID;RANGE=THISANDFUTURE:20240303T100000Z"),
                      QStringLiteral("DTSTART:20240303T120000Z"),
                      QStringLiteral("DTEND:20240303T123000Z")})
           << vevent(QStringLiteral("future"), {QStringLiteral("RECURRENCE-ID:20240305T100000Z"),
                                                QStringLiteral("DTSTART:20240305T080000Z"),
                                                QStringLiteral("DTEND:20240305T090000Z")});
    dir.write(QStringLiteral("cal"), QStringLiteral("future.ics"), calendarText(future));
    // A floating start (10:00 in Berlin, 09:00 UTC) ending at 10:00 UTC.
    dir.write(QStringLiteral("cal"), QStringLiteral("mixed.ics"),
              eventFile(QStringLiteral("mixed"), {QStringLiteral("DTSTART:20240301T100000"),
                                                  QStringLiteral("DTEND:20240301T100000Z")}));
    // The thirteenth month of the Ethiopian calendar (RFC 7529).
    dir.write(QStringLiteral("cal"), QStringLiteral("pagume.ics"),
              eventFile(QStringLiteral("pagume"),
                        {QStringLiteral("DTSTART:20130906T100000Z"),
                         QStringLiteral("RRULE:RSCALE=ETHIOPIC;FREQ=MONTHLY;BYMONTH=13")}));
    foundation::LogCapture log;
    const auto store = dir.open();
    const auto utc = [](int y, int m, int d) {
        return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc());
    };

    EXPECT_TRUE(
        query(store, utc(2024, 3, 1), utc(2024, 3, 3), QStringLiteral("minutes")).isEmpty());
    // Only a January Sunday that lies in week 53 of the year before: not 8
    // January 2090, which lies in week 1 (libical 3.0 lists it).
    EXPECT_EQ(spansOf(query(store, utc(2089, 1, 1), utc(2091, 1, 1), QStringLiteral("week53")))
                  .replaceInStrings(QStringLiteral(" - 10:00"), QString()),
              QStringList{QStringLiteral("2089-01-02 10:00")});
    EXPECT_EQ(spansOf(query(store, utc(2093, 1, 1), utc(2096, 1, 1), QStringLiteral("week53")))
                  .replaceInStrings(QStringLiteral(" - 10:00"), QString()),
              QStringList{QStringLiteral("2094-01-03 10:00")});
    EXPECT_EQ(spansOf(query(store, utc(2023, 11, 1), utc(2023, 12, 1), QStringLiteral("period"))),
              (QStringList{QStringLiteral("2023-11-20 09:00 - 10:00"),
                           QStringLiteral("2023-11-25 09:00 - 12:30"),
                           QStringLiteral("2023-11-26 09:00 - 11:00")}));
    EXPECT_EQ(
        spansOf(query(store, utc(2024, 3, 1), utc(2024, 4, 1), QStringLiteral("future"))),
        (QStringList{
            QStringLiteral("2024-03-01 10:00 - 11:00"), QStringLiteral("2024-03-02 10:00 - 11:00"),
            QStringLiteral("2024-03-03 12:00 - 12:30"), QStringLiteral("2024-03-04 12:00 - 12:30"),
            QStringLiteral("2024-03-05 08:00 - 09:00"),
            QStringLiteral("2024-03-06 12:00 - 12:30")}));
    // A span that only the moved occurrences reach.
    EXPECT_EQ(spansOf(query(store, utc(2024, 3, 6).addSecs(11 * 3600 + 1800), utc(2024, 3, 7),
                            QStringLiteral("future"))),
              QStringList{QStringLiteral("2024-03-06 12:00 - 12:30")});
    EXPECT_EQ(spansOf(query(store, utc(2024, 3, 1), utc(2024, 3, 2), QStringLiteral("mixed"))),
              QStringList{QStringLiteral("2024-03-01 09:00 - 10:00")});
    EXPECT_EQ(log.count(dir.path(QStringLiteral("cal/mixed.ics")) +
                        QStringLiteral(" has a start in floating time and an end at a fixed "
                                       "instant")),
              1);
    EXPECT_EQ(spansOf(query(store, utc(2013, 1, 1), utc(2017, 1, 1), QStringLiteral("pagume")))
                  .replaceInStrings(QStringLiteral(" - 10:00"), QString()),
              libicalStarts("RSCALE=ETHIOPIC;FREQ=MONTHLY;BYMONTH=13", "20130906T100000",
                            QStringLiteral("2013-01-01"), QStringLiteral("2017-01-01")));
    EXPECT_FALSE(log.contains(QStringLiteral("pagume.ics has a recurrence rule it cannot use")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("period.ics was skipped")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(StoreReadingFixture, CalendarsOneLevelTooDeepAreEachNamedOnceWithTheLayoutRead) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    // A folder per account, each holding calendars: a layout that is not read.
    dir.dir.write(
        QStringLiteral("account/work/a.ics"),
        calendarText({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:w1"),
                      QStringLiteral("DTSTART:20261211T100000Z"),
                      QStringLiteral("SUMMARY:Team review"), QStringLiteral("END:VEVENT")}));
    dir.store.addCalendar(QStringLiteral("account/family"), QStringLiteral("Family"));
    dir.dir.write(QStringLiteral("account/.cache/x.ics"), "");
    dir.dir.write(QStringLiteral("account/notes/readme.txt"), "no calendar");
    // A calendar with events of its own and a folder inside is no account.
    dir.dir.write(
        QStringLiteral("home/e.ics"),
        calendarText({QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:h1"),
                      QStringLiteral("DTSTART:20261211T100000Z"), QStringLiteral("END:VEVENT")}));
    dir.store.addCalendar(QStringLiteral("home/attachments"), QStringLiteral("x"));
    foundation::LogCapture log;
    const auto store = dir.open();
    const QString hint = QStringLiteral(
                             "is not read: it lies one level too deep. Calendars are "
                             "folders directly inside the store (%1/<calendar>/"
                             "<event>.ics)")
                             .arg(dir.dir.path());
    EXPECT_EQ(log.count(QStringLiteral("WARNING: calendar folder ") + dir.path("account/work") +
                        QLatin1Char(' ') + hint),
              1);
    EXPECT_EQ(log.count(QStringLiteral("WARNING: calendar folder ") + dir.path("account/family") +
                        QLatin1Char(' ') + hint),
              1);
    EXPECT_EQ(log.count(QStringLiteral("one level too deep")), 2)
        << log.lines().join('\n').toStdString();
    // The account folder is no calendar: the list holds only "home", and the
    // user is told once which folder was skipped and which layout is read.
    const auto calendars = store->calendars();
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_EQ(calendars[0]->uid(), QStringLiteral("home"));
    const QStringList notices = store->notices();
    ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("The folder ") + dir.path("account") +
                                      QStringLiteral(" was skipped")))
        << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("(family, work)")));
    EXPECT_TRUE(notices[0].contains(dir.dir.path() + QStringLiteral("/<calendar>/<event>.ics")));
    // Read again (a rescan), nothing is said twice.
    log.clear();
    const auto again = dir.open();
    EXPECT_EQ(log.count(QStringLiteral("one level too deep")), 0);
    EXPECT_EQ(again->notices(), notices);
    // A write keeps the notice; a rescan after the folder moved up drops it.
    auto event = calstore::Event::event();
    event->setCalendar(again->calendarWithUID(QStringLiteral("home")));
    event->setTitle(QStringLiteral("Lunch"));
    event->setStartDate(berlinAt(2026, 12, 11, 12));
    event->setEndDate(berlinAt(2026, 12, 11, 13));
    ASSERT_TRUE(again->saveEvent(event, calstore::Span::ThisEvent));
    EXPECT_EQ(again->notices(), notices);
    ASSERT_TRUE(QDir().rename(dir.path("account/work"), dir.path("work")));
    ASSERT_TRUE(QDir().rename(dir.path("account/family"), dir.path("family")));
    ASSERT_TRUE(QDir(dir.path("account")).removeRecursively());
    again->rescan();
    EXPECT_TRUE(again->notices().isEmpty()) << again->notices().join('\n').toStdString();
    EXPECT_EQ(again->calendars().size(), 3);
}

// A calendar whose attributes say it holds tasks hides the events of its
// files: the log and the notice name the attributes file as the cause, the
// notice once for the calendar with each file, and the events come once the
// entry goes.
TEST_F(StoreReadingFixture, EventsHiddenByTheDeclaredKindNameTheAttributesFile) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    dir.store.setAttributes(QStringLiteral("work"), R"({"items": "tasks"})");
    for (const char* uid : {"a", "b"})
        dir.write(QStringLiteral("work"), QString::fromLatin1(uid) + QStringLiteral(".ics"),
                  calendarText({QStringLiteral("BEGIN:VEVENT"),
                                QStringLiteral("UID:") + QString::fromLatin1(uid),
                                QStringLiteral("DTSTART:20261211T100000Z"),
                                QStringLiteral("DTEND:20261211T110000Z"),
                                QStringLiteral("SUMMARY:Review"), QStringLiteral("END:VEVENT")}));
    foundation::LogCapture log;
    const auto store = dir.open();
    for (const char* name : {"work/a.ics", "work/b.ics"})
        EXPECT_EQ(log.count(dir.path(QString::fromLatin1(name)) +
                            QStringLiteral(" was skipped: it holds events, but "
                                           "zolt-calendar.json of its calendar says "
                                           "\"items\": \"tasks\"")),
                  1)
            << log.lines().join('\n').toStdString();
    EXPECT_TRUE(query(store, berlinAt(2026, 1, 1), berlinAt(2027, 1, 1)).isEmpty());
    const QStringList notices = store->notices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0],
              QStringLiteral("The calendar \"Work\" shows none of its 2 event files (a.ics, "
                             "b.ics): its file %1 says \"items\": \"tasks\". Remove that entry, "
                             "or make it \"events\", to show them.")
                  .arg(dir.path(QStringLiteral("work/zolt-calendar.json"))));
    // A rescan with nothing changed keeps the notice and says nothing again.
    log.clear();
    store->rescan();
    EXPECT_EQ(store->notices(), notices);
    EXPECT_EQ(log.count(QStringLiteral("was skipped")), 0);
    // Without the entry the events come, and the notice goes.
    dir.store.setAttributes(QStringLiteral("work"), R"({"items": "events"})");
    store->rescan();
    EXPECT_EQ(query(store, berlinAt(2026, 1, 1), berlinAt(2027, 1, 1)).size(), 2);
    EXPECT_TRUE(store->notices().isEmpty());
}
