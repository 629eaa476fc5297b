/*
 * Checks how the store reacts to hostile or malformed content and whether it stays bounded while
 * doing so. Each entry of hostileCases plants one bad thing beside a good event: pipes, symbolic
 * links, devices, huge or malformed files, bad recurrence rules, bad metadata. The first test
 * opens and queries every case on a watchdog thread through endsWithin. It expects the right
 * titles and exactly one warning naming the file, and checks that a rescan does not repeat it.
 * Further tests cover an unreadable folder, rules that are costly to expand, and calendar folders
 * reached through symbolic links.
 */
#include "StoreTestSupport.h"

#include "platform/foundation/Log.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace calstore;
using namespace storetest;

namespace {

// Builds an event file with DTSTART, SUMMARY and RRULE. With no start given, it starts at 5
// January 2024, 10:00, with no zone.
QByteArray ruleFile(const QString& uid, const QString& rule, const QString& start = QString()) {
    return eventFile(uid, {QStringLiteral("DTSTART:") +
                               (start.isEmpty() ? QStringLiteral("20240105T100000") : start),
                           QStringLiteral("SUMMARY:") + uid, QStringLiteral("RRULE:") + rule});
}

bool makePipe(const QString& path) {
    // Removes any existing file first, because mkfifo fails on a path that already exists.
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeLink(const QString& target, const QString& path) {
    // symlink does not require the target to exist, which lets the cases build dangling links and
    // loops.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) ==
           0;
}

// Runs `work` on a thread of its own and answers whether it ended within
// `seconds`; a store that hangs fails the test instead of stopping the suite.
bool endsWithin(double seconds, const std::function<void()>& work) {
    // The promise is shared with the detached thread because that thread sets it after endsWithin
    // may already have returned on a timeout.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work, done] {
        work();
        done->set_value();
    }).detach();
    // Gives true only if work finished within the limit. On a timeout the detached thread is left
    // running.
    return ended.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

// One hostile thing in a calendar folder beside a good event.
struct HostileCase {
    // Used as the SCOPED_TRACE label, so a failure names its case.
    const char* name;
    // Runs after the good event is written and before the store is opened.
    std::function<void(StoreDir&)> make;
    QString named;       // the file the warning names, relative to the store
    QString message;     // what the warning says of it
    QStringList titles;  // what a query of 2024 gives, besides the good event
};

// Builds the table of cases. Each case sets up its own folder contents and gives the warning and
// titles expected from a 2024 query.
std::vector<HostileCase> hostileCases() {
    QByteArray longLine =
        eventFile(QStringLiteral("long"),
                  {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("SUMMARY:Long")});
    // Swaps the summary for a single DESCRIPTION line of 1100 KiB, which is over a megabyte.
    longLine.replace("SUMMARY:Long", "DESCRIPTION:" + QByteArray(1100 * 1024, 'x'));
    QStringList zone{QStringLiteral("BEGIN:VTIMEZONE"), QStringLiteral("TZID:Many")};
    // 2100 observances exceed the 2000-onset limit named in the expected warning; the years cycle
    // through 1900 to 2199, so onsets repeat.
    for (int i = 0; i < 2100; ++i)
        zone << QStringLiteral("BEGIN:STANDARD")
             << QStringLiteral("DTSTART:%10101T000000").arg(1900 + i % 300)
             << QStringLiteral("TZOFFSETFROM:+0100") << QStringLiteral("TZOFFSETTO:+0100")
             << QStringLiteral("END:STANDARD");
    zone << QStringLiteral("END:VTIMEZONE");
    zone << vevent(QStringLiteral("manyzone"),
                   {QStringLiteral("DTSTART;TZID=Many:20240301T100000")});
    QStringList twice =
        vevent(QStringLiteral("twice"),
               {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("SUMMARY:Twice"),
                QStringLiteral("RRULE:FREQ=DAILY;COUNT=3")});
    // Two overrides share one RECURRENCE-ID of the three-day series. The expected titles (Twice,
    // Second change, Twice) show that the later one replaces 2 March.
    for (const char* title : {"First change", "Second change"})
        twice << vevent(QStringLiteral("twice"),
                        {QStringLiteral("RECURRENCE-ID:20240302T100000"),
                         QStringLiteral("DTSTART:20240302T120000"),
                         QStringLiteral("SUMMARY:") + QLatin1String(title)});
    // The outer VEVENT is left open around a complete inner one. Only "Outer" is expected in the
    // results.
    QStringList nested{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:outer"),
                       QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("SUMMARY:Outer")};
    nested << vevent(QStringLiteral("outer"), {QStringLiteral("DTSTART:20240302T100000")})
           << QStringLiteral("END:VEVENT");
    // The offset +995959 is 99 hours, 59 minutes and 59 seconds, far past the one-day bound in the
    // expected warning.
    QStringList offset{
        QStringLiteral("BEGIN:VTIMEZONE"),      QStringLiteral("TZID:Far"),
        QStringLiteral("BEGIN:STANDARD"),       QStringLiteral("DTSTART:19700101T000000"),
        QStringLiteral("TZOFFSETFROM:+995959"), QStringLiteral("TZOFFSETTO:+995959"),
        QStringLiteral("END:STANDARD"),         QStringLiteral("END:VTIMEZONE")};
    offset << vevent(QStringLiteral("far"), {QStringLiteral("DTSTART;TZID=Far:20240301T100000"),
                                             QStringLiteral("SUMMARY:Far")});
    // Returns a make step that writes the given bytes under that file name into the calendar
    // folder "cal".
    auto write = [](const char* file, QByteArray data) {
        return [file, data](StoreDir& d) {
            d.write(QStringLiteral("cal"), QLatin1String(file), data);
        };
    };
    // Shortcut for a case of series "r" with a rule it cannot use. The expected warning is built
    // from a fixed prefix and the problem text, and the single expected title "r" means the event
    // is still shown once.
    auto rule = [&](const char* file, const char* text, const char* problem) {
        return HostileCase{
            file,
            write(file, ruleFile(QStringLiteral("r"), QLatin1String(text))),
            QStringLiteral("cal/") + QLatin1String(file),
            QStringLiteral("has a recurrence rule it cannot use (it ") + QLatin1String(problem),
            {QStringLiteral("r")}};
    };
    // The same message serves the four metadata files replaced by pipes. The store's own calendar
    // files that are pipes get a different message.
    const QString pipeMessage = QStringLiteral("was ignored: it is a named pipe");
    return {
        // Only regular files are opened, and never so that opening blocks.
        {"displayname pipe",
         [](StoreDir& d) { makePipe(d.path(QStringLiteral("cal/displayname"))); },
         QStringLiteral("cal/displayname"),
         pipeMessage,
         {}},
        {"color pipe",
         [](StoreDir& d) { makePipe(d.path(QStringLiteral("cal/color"))); },
         QStringLiteral("cal/color"),
         pipeMessage,
         {}},
        {"attributes pipe",
         [](StoreDir& d) { makePipe(d.path(QStringLiteral("cal/zolt-calendar.json"))); },
         QStringLiteral("cal/zolt-calendar.json"),
         pipeMessage,
         {}},
        {"groups pipe",
         [](StoreDir& d) { makePipe(d.path(QStringLiteral("zolt-groups.json"))); },
         QStringLiteral("zolt-groups.json"),
         pipeMessage,
         {}},
        {"calendar file pipe",
         [](StoreDir& d) { makePipe(d.path(QStringLiteral("cal/p.ics"))); },
         QStringLiteral("cal/p.ics"),
         QStringLiteral("was skipped: it is not a regular file"),
         {}},
        {"link loop",
         [](StoreDir& d) {
             // The two links point at each other, forming a loop. The warning names a.ics.
             makeLink(d.path(QStringLiteral("cal/b.ics")), d.path(QStringLiteral("cal/a.ics")));
             makeLink(d.path(QStringLiteral("cal/a.ics")), d.path(QStringLiteral("cal/b.ics")));
         },
         QStringLiteral("cal/a.ics"),
         QStringLiteral("was skipped: it is a loop of symbolic links"),
         {}},
        {"dangling link",
         [](StoreDir& d) {
             // d.ics points at gone.ics, which is never created.
             makeLink(d.path(QStringLiteral("cal/gone.ics")), d.path(QStringLiteral("cal/d.ics")));
         },
         QStringLiteral("cal/d.ics"),
         QStringLiteral("was skipped: it is a link to nothing"),
         {}},
        {"link to a device",
         [](StoreDir& d) {
             // /dev/zero is a device that never reaches end of file, so reading it as a calendar
             // would not finish.
             makeLink(QStringLiteral("/dev/zero"), d.path(QStringLiteral("cal/z.ics")));
         },
         QStringLiteral("cal/z.ics"),
         QStringLiteral("was skipped: it is not a regular file"),
         {}},
        {"folder named like a calendar file",
         [](StoreDir& d) { QDir().mkpath(d.path(QStringLiteral("cal/folder.ics"))); },
         QStringLiteral("cal/folder.ics"),
         QStringLiteral("was skipped: it is a folder"),
         {}},
        {"title of NULs",
         [](StoreDir& d) {
             // 65536 NUL bytes as the calendar title file.
             d.dir.write(QStringLiteral("cal/displayname"), QByteArray(65536, '\0'));
         },
         QStringLiteral("cal/displayname"),
         QStringLiteral("was ignored: it holds control characters"),
         {}},
        {"name not UTF-8",
         [](StoreDir& d) {
             QFile f(d.path(QStringLiteral("cal")) + QFile::decodeName("/caf\xE9.ics"));
             // The path is built as raw bytes and written through stdio, so the file name keeps a
             // byte that is not valid UTF-8. The expected warning shows it escaped as \xe9.
             const QByteArray raw =
                 QFile::encodeName(d.path(QStringLiteral("cal"))) + "/caf\xE9.ics";
             FILE* out = std::fopen(raw.constData(), "wb");
             const QByteArray text =
                 eventFile(QStringLiteral("cafe"), {QStringLiteral("DTSTART:20240301T100000")});
             if (out) {
                 std::fwrite(text.constData(), 1, size_t(text.size()), out);
                 std::fclose(out);
             }
         },
         QStringLiteral("cal/caf\\xe9.ics"),
         QStringLiteral("was skipped: its name is not valid UTF-8"),
         {}},
        // Costly files get limits.
        {"line of a megabyte",
         write("long.ics", longLine),
         QStringLiteral("cal/long.ics"),
         QStringLiteral("was skipped: it has a line longer than"),
         {}},
        {"zone of thousands of observances",
         write("zone.ics", calendarText(zone)),
         QStringLiteral("cal/zone.ics"),
         QStringLiteral("was skipped: it has time zone definitions with more than 2000 onsets"),
         {}},
        // Readings that were wrong without a word.
        {"end before start",
         write("end.ics",
               eventFile(QStringLiteral("end"),
                         {QStringLiteral("DTSTART:20240301T100000"),
                          QStringLiteral("DTEND:20240301T090000"), QStringLiteral("SUMMARY:End")})),
         QStringLiteral("cal/end.ics"),
         QStringLiteral("has an end before its start"),
         {QStringLiteral("End")}},
        {"negative duration",
         write("dur.ics",
               eventFile(QStringLiteral("dur"),
                         {QStringLiteral("DTSTART:20240301T100000"),
                          QStringLiteral("DURATION:-PT1H"), QStringLiteral("SUMMARY:Dur")})),
         QStringLiteral("cal/dur.ics"),
         QStringLiteral("has a negative DURATION"),
         {QStringLiteral("Dur")}},
        {"30 February",
         write("feb.ics",
               eventFile(QStringLiteral("feb"), {QStringLiteral("DTSTART:20230230T100000"),
                                                 QStringLiteral("SUMMARY:Feb")})),
         QStringLiteral("cal/feb.ics"),
         QStringLiteral("was skipped: it has a start on a day that does not exist (2023-02-30)"),
         {}},
        {"changed twice",
         write("twice.ics", calendarText(twice)),
         QStringLiteral("cal/twice.ics"),
         QStringLiteral("changes one occurrence twice"),
         {QStringLiteral("Twice"), QStringLiteral("Second change"), QStringLiteral("Twice")}},
        {"nested event",
         write("nested.ics", calendarText(nested)),
         QStringLiteral("cal/nested.ics"),
         QStringLiteral("has an event or task nested inside another"),
         {QStringLiteral("Outer")}},
        {"offset of 99 hours",
         write("far.ics", calendarText(offset)),
         QStringLiteral("cal/far.ics"),
         QStringLiteral("has a time zone \"Far\" with a UTC offset of a day or more"),
         {QStringLiteral("Far")}},
        rule("month13.ics", "FREQ=MONTHLY;BYMONTH=13", "has BYMONTH=13 out of range"),
        rule("week54.ics", "FREQ=MONTHLY;BYDAY=-54MO", "has BYDAY=-54MO out of range"),
        rule("day367.ics", "FREQ=YEARLY;BYYEARDAY=367", "has BYYEARDAY=367 out of range"),
        rule("interval.ics", "FREQ=DAILY;INTERVAL=1e14", "has INTERVAL=1e14 out of range"),
        rule("empty.ics", "", "is empty"),
        // libical walks such a rule month by month to the year 2582 inside one call.
        rule("noday.ics", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=31;BYSETPOS=1",
             "fits no day of the calendar"),
        rule("setpos.ics", "FREQ=MINUTELY;BYSECOND=1,2;BYSETPOS=1",
             "repeats more often than daily with BYSETPOS"),
        // Parts the store reads otherwise than written, or cannot use.
        rule("bogus.ics", "FREQ=YEARLY;RSCALE=BOGUS",
             "uses the calendar scale RSCALE=BOGUS, which the store does not know"),
        rule("setpos2.ics", "FREQ=MONTHLY;BYSETPOS=2",
             "has BYSETPOS with no other BY part to pick from"),
        {"BYSETPOS=1 alone",
         write("setpos1.ics",
               ruleFile(QStringLiteral("r"), QStringLiteral("FREQ=MONTHLY;BYSETPOS=1"))),
         QStringLiteral("cal/setpos1.ics"),
         QStringLiteral("has a recurrence rule with BYSETPOS with no other BY part to pick from"),
         QStringList(12, QStringLiteral("r"))},
        {"title not UTF-8",
         write("latin1.ics",
               eventFile(QStringLiteral("latin1"), {QStringLiteral("DTSTART:20240301T100000")})
                   .replace("END:VEVENT", "SUMMARY:caf\xe9\r\nEND:VEVENT")),
         QStringLiteral("cal/latin1.ics"),
         QStringLiteral("has a title that is not valid UTF-8"),
         {QStringLiteral("caf\uFFFD")}},
        {"UID not UTF-8",
         write("uid.ics",
               eventFile(QStringLiteral("ux"),
                         {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("SUMMARY:Uid")})
                   .replace("UID:ux", "UID:u\xe9")),
         QStringLiteral("cal/uid.ics"),
         QStringLiteral("has a UID that is not valid UTF-8"),
         {QStringLiteral("Uid")}},
        {"empty TZID",
         write("emptytz.ics", eventFile(QStringLiteral("emptytz"),
                                        {QStringLiteral("DTSTART;TZID=:20240301T100000"),
                                         QStringLiteral("SUMMARY:Empty zone")})),
         QStringLiteral("cal/emptytz.ics"),
         QStringLiteral("has an empty TZID, read as local time"),
         {QStringLiteral("Empty zone")}},
        {"unknown TZID twice in one event",
         write("nowhere.ics",
               eventFile(QStringLiteral("nowhere"),
                         {QStringLiteral("DTSTART;TZID=Nowhere/City:20240301T100000"),
                          QStringLiteral("DTEND;TZID=Nowhere/City:20240301T110000"),
                          QStringLiteral("SUMMARY:Nowhere")})),
         QStringLiteral("cal/nowhere.ics"),
         QStringLiteral("has an unknown time zone \"Nowhere/City\""),
         {QStringLiteral("Nowhere")}},
        {"garbage colour",
         [](StoreDir& d) {
             // The colour value has no #RRGGBB form, so the store ignores it with a warning naming
             // cal/color.
             d.store.addCalendar(QStringLiteral("cal"), {}, QStringLiteral("purple-ish"));
         },
         QStringLiteral("cal/color"),
         QStringLiteral("was ignored: it holds no colour of the form #RRGGBB"),
         {}},
        {"attributes of the wrong kind",
         [](StoreDir& d) {
             // type and order have the wrong JSON kinds, while notes is valid; only the first two
             // are named in the warning.
             d.store.setAttributes(QStringLiteral("cal"),
                                   R"({"type": 5, "notes": "fine", "order": "first"})");
         },
         QStringLiteral("cal/zolt-calendar.json"),
         QStringLiteral("has values of the wrong kind for type, order; they were ignored"),
         {}},
        {"groups of the wrong kind",
         [](StoreDir& d) {
             // One group's title is a number and one array element is not an object; the warning
             // names both.
             d.dir.write(QStringLiteral("zolt-groups.json"),
                         R"({"groups": [{"uid": "local", "title": 5}, 7]})");
         },
         QStringLiteral("zolt-groups.json"),
         QStringLiteral("has values of the wrong kind (\"title\", a group that is no object); they "
                        "were ignored"),
         {}},
    };
}

}  // namespace

class HostileStoreFixture : public BerlinFixture {};

// Each hostile thing is reported once, naming its file, the good event beside
// it is still read, and nothing hangs.
TEST_F(HostileStoreFixture, EachCaseIsReportedOnceByNameAndTheRestIsRead) {
    // Each case gets a fresh store directory, so one case's files cannot affect another.
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        StoreDir dir;
        dir.addCalendar(QStringLiteral("cal"), QStringLiteral("Mine"));
        // The good event on 1 January 2024 lies before every hostile event's date, which is why
        // "Fine" heads the expected titles.
        dir.write(QStringLiteral("cal"), QStringLiteral("good.ics"),
                  eventFile(QStringLiteral("good"), {QStringLiteral("DTSTART:20240101T100000"),
                                                     QStringLiteral("SUMMARY:Fine")}));
        c.make(dir);
        // Capture starts before open, so warnings raised while reading the folder are counted.
        foundation::LogCapture log;
        StorePtr store;
        QList<EventPtr> events;
        // Opening and querying share one 20-second limit, and a hang aborts this test with
        // "hangs".
        ASSERT_TRUE(endsWithin(20, [&] {
            store = dir.open();
            events = query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1));
        })) << "hangs";
        QStringList expected{QStringLiteral("Fine")};
        expected << c.titles;
        EXPECT_EQ(titlesOf(events), expected);
        // The expected warning is the absolute path of the named file, a space, then the message.
        const QString line = dir.path(c.named) + QLatin1Char(' ') + c.message;
        EXPECT_EQ(log.count(line), 1) << log.lines().join(QLatin1Char('\n')).toStdString();

        // A rescan that reads the folder again does not repeat the warning.
        dir.write(QStringLiteral("cal"), QStringLiteral("more.ics"),
                  eventFile(QStringLiteral("more"), {QStringLiteral("DTSTART:20240102T100000")}));
        // more.ics forces the folder to be read again; the count staying at 1 shows the warning is
        // not repeated.
        ASSERT_TRUE(endsWithin(20, [&] { store->rescan(); }));
        EXPECT_EQ(log.count(line), 1);
    }
}

// Permissions do not bind the superuser: it runs as an ordinary user.
TEST_F(HostileStoreFixture, AnUnreadableFolderIsReportedNotShownEmpty) {
    // Runs as an ordinary user, since a superuser could read the folder whatever its mode.
    testsupport::runUnprivileged([] {
        StoreDir dir;
        dir.addCalendar(QStringLiteral("cal"));
        dir.write(QStringLiteral("cal"), QStringLiteral("a.ics"),
                  eventFile(QStringLiteral("a"), {QStringLiteral("DTSTART:20240301T100000")}));
        ::chmod(QFile::encodeName(dir.path(QStringLiteral("cal"))).constData(), 0);
        foundation::LogCapture log;
        // The folder has mode 0 only while the store opens; it is set back to 0700 right after.
        const auto store = dir.open();
        ::chmod(QFile::encodeName(dir.path(QStringLiteral("cal"))).constData(), 0700);
        EXPECT_TRUE(log.contains(QStringLiteral("calendar folder ") +
                                 dir.path(QStringLiteral("cal")) +
                                 QStringLiteral(" cannot be read")));
    });
}

// Rules that are costly to expand: each query ends within a generous bound,
// and counted rules come out whole.
TEST_F(HostileStoreFixture, CostlyRulesStayBoundedAndCountedOnesComeOutWhole) {
    StoreDir dir;
    dir.addCalendar(QStringLiteral("cal"));
    // Minutely on 30 February never occurs, so expansion finds no occurrence however far it looks.
    dir.write(
        QStringLiteral("cal"), QStringLiteral("never.ics"),
        ruleFile(QStringLiteral("never"), QStringLiteral("FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30"),
                 QStringLiteral("20000101T000000")));
    // Secondly on 31 April likewise never occurs.
    dir.write(
        QStringLiteral("cal"), QStringLiteral("never-s.ics"),
        ruleFile(QStringLiteral("never-s"), QStringLiteral("FREQ=SECONDLY;BYMONTHDAY=31;BYMONTH=4"),
                 QStringLiteral("20000101T000000")));
    // Fifty counted series of a million seconds each, about 11.6 days. They start on 1 to 28
    // January 2001 (the month and day padded to four digits, 0101 to 0128), so all end long before
    // 2024.
    for (int i = 0; i < 50; ++i)
        dir.write(
            QStringLiteral("cal"), QStringLiteral("past%1.ics").arg(i),
            ruleFile(QStringLiteral("past%1").arg(i), QStringLiteral("FREQ=SECONDLY;COUNT=1000000"),
                     QStringLiteral("2001%1T000000").arg(101 + i % 28, 4, 10, QLatin1Char('0'))));
    // 400000 minutes from midnight, 1 January 2024.
    dir.write(QStringLiteral("cal"), QStringLiteral("minutes.ics"),
              ruleFile(QStringLiteral("minutes"), QStringLiteral("FREQ=MINUTELY;COUNT=400000"),
                       QStringLiteral("20240101T000000")));
    foundation::LogCapture log;
    StorePtr store;
    // Opening alone must finish within 30 seconds.
    ASSERT_TRUE(endsWithin(30, [&] { store = dir.open(); }));
    QList<EventPtr> year, lastDay, after, whole;
    ASSERT_TRUE(endsWithin(30, [&] {
        year = query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1), QStringLiteral("never"));
        year += query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1), QStringLiteral("never-s"));
        // Five queries of a week in 2030, when no series has an occurrence; all must fit into the
        // same 30-second limit.
        for (int i = 0; i < 5; ++i)
            whole = query(store, berlinAt(2030, 1, 1), berlinAt(2030, 1, 8));
        // 400000 minutes of the wall clock from New Year's Day end on 4 October at 18:39.
        lastDay =
            query(store, berlinAt(2024, 10, 4), berlinAt(2024, 10, 5), QStringLiteral("minutes"));
        after =
            query(store, berlinAt(2024, 10, 5), berlinAt(2024, 10, 6), QStringLiteral("minutes"));
    }));
    EXPECT_TRUE(year.isEmpty());
    EXPECT_TRUE(whole.isEmpty());
    ASSERT_FALSE(lastDay.isEmpty());
    // Occurrences run from 00:00 to 18:39 on 4 October, which is 18*60+40 = 1120 minutes, the last
    // being number 400000.
    EXPECT_EQ(lastDay.size(), 18 * 60 + 40);
    EXPECT_EQ(inZone(lastDay.last()->startDate()), QStringLiteral("2024-10-04 18:39:00"));
    EXPECT_TRUE(after.isEmpty());
    // No "left out" warning appears, so counted rules come out whole rather than cut short.
    EXPECT_FALSE(log.contains(QStringLiteral("left out")));
}

// A calendar folder linked to another is one calendar: the folder that is no
// link is read, and removing a calendar never deletes files through a link.
TEST_F(HostileStoreFixture, AFolderLinkedToAnotherIsReadOnceAndNeverEmptiedThroughTheLink) {
    // Each case plants links to one folder holding a calendar titled "Work" with one event.
    struct Case {
        const char* name;
        QStringList links;  // folder names linked to "work"
        bool workInside;    // whether "work" is a calendar folder of the store
        QString read;       // the folder read
    };
    // In the third case a-link is read though b-link was made first, so the choice does not follow
    // creation order.
    const std::vector<Case> cases = {
        {"link after the folder", {QStringLiteral("work-copy")}, true, QStringLiteral("work")},
        {"link before the folder", {QStringLiteral("a-work")}, true, QStringLiteral("work")},
        {"two links to a folder outside",
         {QStringLiteral("b-link"), QStringLiteral("a-link")},
         false,
         QStringLiteral("a-link")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir outside;
        StoreDir dir;
        // Files go into "work" inside the store, or into a temporary folder outside it that only
        // links reach.
        const auto target = [&](const QString& f) {
            return c.workInside ? dir.path(QStringLiteral("work/") + f) : outside.file(f);
        };
        const QString work = c.workInside ? dir.path(QStringLiteral("work")) : outside.path();
        ASSERT_TRUE(QDir().mkpath(work));
        {
            // The block closes both files before links are made and the store opens.
            QFile title(target(QStringLiteral("displayname")));
            ASSERT_TRUE(title.open(QIODevice::WriteOnly));
            title.write("Work");
            QFile ev(target(QStringLiteral("e.ics")));
            ASSERT_TRUE(ev.open(QIODevice::WriteOnly));
            ev.write(eventFile(QStringLiteral("e"), {QStringLiteral("DTSTART:20240301T100000"),
                                                     QStringLiteral("SUMMARY:Once")}));
        }
        for (const QString& link : c.links) ASSERT_TRUE(makeLink(work, dir.path(link)));
        foundation::LogCapture log;
        const auto store = dir.open();
        const auto calendars = store->calendars();
        ASSERT_EQ(calendars.size(), 1);
        // The calendar's UID is the name of the folder that was read.
        EXPECT_EQ(calendars.first()->uid(), c.read);
        EXPECT_EQ(titlesOf(query(store, berlinAt(2024, 1, 1), berlinAt(2025, 1, 1))),
                  QStringList{QStringLiteral("Once")});
        // Every other name, including "work" when it is inside the store, must be reported once as
        // the same folder as the one read. The outside folder has no name in the store and so is
        // not checked.
        for (const QString& link : c.links + QStringList{QStringLiteral("work")}) {
            if (link == c.read || (link == QStringLiteral("work") && !c.workInside)) continue;
            EXPECT_EQ(log.count(QStringLiteral("calendar folder ") + dir.path(link) +
                                QStringLiteral(" was skipped: it is the same folder as ") +
                                dir.path(c.read)),
                      1)
                << log.lines().join(QLatin1Char('\n')).toStdString();
        }
        store->rescan();
        EXPECT_EQ(store->calendars().size(), 1);
        // The total after the rescan equals the names skipped on the first read: one for each link
        // when "work" is inside, one fewer when it is outside. So the rescan adds no repeat.
        EXPECT_EQ(log.count(QStringLiteral("was skipped: it is the same folder")),
                  qsizetype(c.links.size() - (c.workInside ? 0 : 1)));

        // Removing the calendar read through a link removes the link alone.
        if (!c.workInside) {
            // Only the case whose calendar is read through a link is removed. Files in the outside
            // folder must survive, and the link itself must be gone.
            ASSERT_TRUE(store->removeCalendar(calendars.first()));
            EXPECT_TRUE(QFile::exists(outside.file(QStringLiteral("e.ics"))));
            EXPECT_TRUE(QFile::exists(outside.file(QStringLiteral("displayname"))));
            EXPECT_FALSE(QFileInfo(dir.path(c.read)).isSymLink());
        }
    }
}
