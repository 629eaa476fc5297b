#include "MarkJobsTestSupport.h"
#include "WritersTestSupport.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <map>

using namespace markjobs;

namespace {

using Loader = YearViewEventLoader;
using Chosen = YearViewEventLoader::DeletionCalendars;

class DayDeletionFixture : public MarkJobsFixture {
protected:
    // 5 and 6 March 2030: events of "work", of a second calendar also titled
    // "Work", of "home", marks and notes. A two-day event and a daily event show
    // on both days.
    void writeDays() {
        addCalendar("work2", "Work");
        writeTimed("work", "standup", "20300305T080000", "20300305T090000");
        writeAllDay("work", "trip", "20300305", "20300307");
        writeEvent(
            "work", "daily",
            {"DTSTART:20300301T070000Z", "DTEND:20300301T073000Z", "RRULE:FREQ=DAILY;COUNT=30"});
        writeTimed("work2", "other-work", "20300305T100000", "20300305T110000");
        writeTimed("home", "dinner", "20300306T180000", "20300306T190000");
        writeMark("marks", "mark", markLocation(kTwoA), "20300305");
        writeMark("marks", "notes", "Zolt:Notes", "20300306");
    }
    const std::vector<MyDatePtr> days{day(2030, 3, 5), day(2030, 3, 6)};
};

TEST_F(DayDeletionFixture, DeletingFromOneCalendarTakesEachOfItsEventsOnceAndLeavesTheOthers) {
    defineUsualMarkers();
    writeDays();
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        days, Chosen::calendarWithUID("work"), page));
    ASSERT_TRUE(done(loader));

    EXPECT_EQ(page->day(5, 3), sorted({"other-work", markLocation(kTwoA)}));
    EXPECT_EQ(page->day(6, 3), sorted({"dinner", "Zolt:Notes"}));
    // The daily event loses its occurrences on the selected days only.
    EXPECT_EQ(page->page->daysOf("daily").size(), 28);
    for (const char* uid : {"standup", "trip"}) EXPECT_TRUE(storedWithUID(uid).isEmpty()) << uid;
    QStringList expected{"home 2030-03-06 dinner", "work2 2030-03-05 other-work",
                         "marks 2030-03-05 " + markLocation(kTwoA), "marks 2030-03-06 Zolt:Notes"};
    for (int d = 1; d <= 30; ++d)
        if (d != 5 && d != 6)
            expected << QStringLiteral("work 2030-03-%1 daily").arg(d, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(storedEvents(), sorted(expected));
    const QString daily = QString::fromUtf8(dir.read("store/work/daily.ics"));
    EXPECT_TRUE(daily.contains("RRULE:FREQ=DAILY;COUNT=30"));
    EXPECT_TRUE(daily.contains("20300305T070000Z"));  // excluded
    EXPECT_TRUE(daily.contains("20300306T070000Z"));
    EXPECT_FALSE(log.contains("ERROR"));
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(4));
}

// A repeating event's occurrences on the chosen days go, each with its own
// start: one moved onto a chosen day goes, one moved away from it stays with
// its own time and title, and the series keeps the rest.
TEST_F(DayDeletionFixture, MovedOccurrencesGoByTheDayTheyAreOn) {
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("weekly"),
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:weekly\r\n"
                        "DTSTART:20300304T090000Z\r\nDTEND:20300304T100000Z\r\n"
                        "RRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
                        // 11 March moved onto 5 March, 4 March moved to 7 March.
                        "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:moved here\r\n"
                        "RECURRENCE-ID:20300311T090000Z\r\n"
                        "DTSTART:20300305T120000Z\r\nDTEND:20300305T130000Z\r\nEND:VEVENT\r\n"
                        "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:moved away\r\n"
                        "RECURRENCE-ID:20300304T090000Z\r\n"
                        "DTSTART:20300307T120000Z\r\nDTEND:20300307T130000Z\r\nEND:VEVENT\r\n"
                        "END:VCALENDAR\r\n");
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 4), day(2030, 3, 5)}, Chosen::calendarWithUID("work"), page));
    ASSERT_TRUE(done(loader));

    EXPECT_EQ(storedEvents(), sorted({"work 2030-03-07 moved away", "work 2030-03-18 weekly",
                                      "work 2030-03-25 weekly"}));
    const auto kept = storedWithUID("weekly");
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept.first()->startDate(),
              QDateTime(QDate(2030, 3, 7), QTime(12, 0), QTimeZone::utc()));
    EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(DayDeletionFixture, DeletingFromAllCalendarsEmptiesTheDaysMarksAndNotesIncluded) {
    defineUsualMarkers();
    writeDays();
    writeTimed("home", "later", "20300310T180000", "20300310T190000");
    openWithMarkers();
    auto page = loadedPage(2030);

    const auto loader = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        days, Chosen::allCalendars(), page));
    ASSERT_TRUE(done(loader));

    EXPECT_TRUE(page->day(5, 3).isEmpty());
    EXPECT_TRUE(page->day(6, 3).isEmpty());
    EXPECT_EQ(storedEvents(QStringLiteral("later")), QStringList{"home 2030-03-10 later"});
    // The daily event keeps its other 28 days.
    EXPECT_EQ(storedEvents(QStringLiteral("daily")).size(), 28);
    EXPECT_EQ(storedEvents().size(), 29);
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(8));
}

TEST_F(DayDeletionFixture, AnUnknownCalendarStartsNoJobAndEmptyDaysOnlyRedraw) {
    addCalendar("odd", "All Calendars");  // titled like the menu's entry for all
    writeTimed("work", "standup", "20300305T080000", "20300305T090000");
    writeTimed("odd", "odd-one", "20300305T100000", "20300305T110000");
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    for (const QString& uid : {QString("nowhere"), QString(), QString("Work")})
        EXPECT_FALSE(loader->startDeletingEventsFromDaysFromCalendarFromView(
            days, Chosen::calendarWithUID(uid), page));
    EXPECT_FALSE(loader->isRunning());
    EXPECT_EQ(log.count("oops, not deleting the events of days"), 3);

    // A calendar titled like the all-calendars entry is just that calendar.
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        days, Chosen::calendarWithUID("odd"), page));
    ASSERT_TRUE(done(loader));
    EXPECT_EQ(page->day(5, 3), QStringList{"standup"});
    EXPECT_EQ(storedEvents(), QStringList{"work 2030-03-05 standup"});

    sink->clear();
    const int updates = page->page->updates();
    const auto empty = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(empty->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 8, 1)}, Chosen::allCalendars(), page));
    ASSERT_TRUE(done(empty));
    EXPECT_EQ(page->page->updates(), updates + 1);
    EXPECT_EQ(sink->shown(), QStringList{"busy"});
    EXPECT_EQ(storedEvents().size(), 1);
}

// Calendars that cannot be written (the store's birthdays, a subscription)
// keep their events when all calendars lose a day: nothing is tried on them,
// so the window is told of no refusal. A writable event another program
// changed meanwhile still fails, is logged as the event it is, and is shown.
TEST_F(DayDeletionFixture, ReadOnlyCalendarsAreLeftAloneAndOnlyRealFailuresAreShown) {
    addCalendar("birthdays", "Birthdays");
    storeFiles.setAttributes(QStringLiteral("birthdays"), QByteArray(R"({"type": "birthday"})"));
    addCalendar("subscribed", "Subscribed");
    storeFiles.setAttributes(QStringLiteral("subscribed"),
                             QByteArray(R"({"type": "subscription"})"));
    writeAllDay("birthdays", "birthday", "20300305", "20300306");
    writeTimed("subscribed", "match", "20300305T180000", "20300305T200000");
    writeTimed("work", "standup", "20300305T080000", "20300305T090000");
    writeTimed("home", "changed", "20300305T120000", "20300305T130000");
    openWithMarkers();
    auto page = loadedPage(2030);
    ASSERT_EQ(page->day(5, 3), sorted({"birthday", "match", "standup", "changed"}));
    // Another program rewrites one event after the store read it.
    writeTimed("home", "changed", "20300305T140000", "20300305T150000");
    std::map<QString, QByteArray> readOnly;
    for (const char* path : {"store/birthdays/birthday.ics", "store/subscribed/match.ics"})
        readOnly[QString::fromLatin1(path)] = dir.read(QString::fromLatin1(path));
    writerstest::ScopedHooks hooks;
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 5)}, Chosen::allCalendars(), page));
    ASSERT_TRUE(done(loader));

    EXPECT_TRUE(storedWithUID(QStringLiteral("standup")).isEmpty());
    for (const auto& [path, bytes] : readOnly)
        EXPECT_EQ(dir.read(path), bytes) << path.toStdString();
    // The store's line and the job's, both of the changed event.
    EXPECT_EQ(log.count("ERROR"), 2);
    EXPECT_EQ(log.count("ERROR: deleting event failed!"), 1);
    EXPECT_FALSE(log.contains("read-only"));
    ASSERT_EQ(hooks->refused().size(), 1);
    EXPECT_FALSE(hooks->refused().first().contains("read-only"));
    EXPECT_EQ(page->day(5, 3), sorted({"birthday", "match", "changed"}));

    // Chosen alone, a read-only calendar starts no job.
    const auto alone = Loader::newEventLoaderForYear(2030);
    EXPECT_FALSE(alone->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 5)}, Chosen::calendarWithUID("birthdays"), page));
    EXPECT_FALSE(alone->isRunning());
    EXPECT_EQ(log.count("the calendar birthdays is read-only"), 1);
    EXPECT_EQ(hooks->refused().size(), 1);
}

// Only what the user sees goes. A hidden calendar keeps its all-day event
// over the day and its repeating event (with a moved and a cancelled
// occurrence) byte for byte, and a hidden marker keeps its mark; the shown
// calendars lose the day as before, their moved and cancelled occurrences
// respected.
class HiddenCalendarsFixture : public DayDeletionFixture {
protected:
    void writeStore() {
        defineUsualMarkers();
        addCalendar("hidden", "Hidden");
        writeAllDay("hidden", "hidden-trip", "20300304", "20300308");
        storeFiles.addEvent(QStringLiteral("hidden"), QStringLiteral("hidden-weekly"),
                            weeklyFile("hidden-weekly"));
        writeEvent(
            "hidden", "hidden-daily",
            {"DTSTART:20300301T070000Z", "DTEND:20300301T073000Z", "RRULE:FREQ=DAILY;COUNT=30"});
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("weekly"), weeklyFile("weekly"));
        writeTimed("work", "standup", "20300305T080000", "20300305T090000");
        writeAllDay("home", "trip", "20300304", "20300306");
        writeMark("marks", "shown-mark", markLocation(kTwoA), "20300305");
        writeMark("marks", "hidden-mark", markLocation(kTypeEight), "20300305");
    }
    // Weekly on Tuesdays at 9:00 from 5 March 2030, four times: 12 March
    // cancelled, 19 March moved onto 5 March at 15:00, 26 March moved to
    // 28 March.
    static QByteArray weeklyFile(const char* uid) {
        return QStringLiteral(
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                   "BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1\r\n"
                   "DTSTART:20300305T090000Z\r\nDTEND:20300305T100000Z\r\n"
                   "RRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE:20300312T090000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1 moved here\r\n"
                   "RECURRENCE-ID:20300319T090000Z\r\n"
                   "DTSTART:20300305T150000Z\r\nDTEND:20300305T160000Z\r\nEND:VEVENT\r\n"
                   "BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%1 moved away\r\n"
                   "RECURRENCE-ID:20300326T090000Z\r\n"
                   "DTSTART:20300328T090000Z\r\nDTEND:20300328T100000Z\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n")
            .arg(QString::fromLatin1(uid))
            .toUtf8();
    }
    void hide() {
        sources->calendarWithUID(QStringLiteral("hidden"))->setSelected(false);
        markerOf(kTypeEight)->setSelected(false);
    }
    // The files the deletion must not touch.
    std::map<QString, QByteArray> untouchable() const {
        std::map<QString, QByteArray> files;
        for (const char* path : {"store/hidden/hidden-trip.ics", "store/hidden/hidden-weekly.ics",
                                 "store/hidden/hidden-daily.ics", "store/marks/hidden-mark.ics"}) {
            files[QString::fromLatin1(path)] = dir.read(QString::fromLatin1(path));
            EXPECT_FALSE(files[QString::fromLatin1(path)].isEmpty()) << path;
        }
        return files;
    }
    void expectUntouched(const std::map<QString, QByteArray>& before) const {
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(dir.read(path), bytes) << path.toStdString();
    }
};

TEST_F(HiddenCalendarsFixture, AllCalendarsTakesOnlyTheShownCalendarsAndMarkers) {
    writeStore();
    openWithMarkers();
    hide();
    auto page = loadedPage(2030);
    const auto before = untouchable();
    const QStringList hiddenOnTheDay =
        sorted({"hidden-trip", "hidden-weekly", "hidden-weekly moved here", "hidden-daily",
                markLocation(kTypeEight)});
    ASSERT_EQ(page->day(5, 3),
              sorted(hiddenOnTheDay + QStringList{"weekly", "weekly moved here", "standup", "trip",
                                                  markLocation(kTwoA)}));
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 5)}, Chosen::allCalendars(), page));
    ASSERT_TRUE(done(loader));

    expectUntouched(before);
    // The page still shows what is hidden, for when it is shown again.
    EXPECT_EQ(page->day(5, 3), hiddenOnTheDay);
    // The shown calendars lost the day: the single events whole, the series
    // its two occurrences there (its own and the one moved onto the day); the
    // cancelled 12 March stays cancelled, the one moved away stays moved.
    EXPECT_TRUE(storedWithUID(QStringLiteral("standup")).isEmpty());
    EXPECT_TRUE(storedWithUID(QStringLiteral("trip")).isEmpty());
    EXPECT_TRUE(storedWithUID(QStringLiteral("shown-mark")).isEmpty());
    EXPECT_EQ(storedEvents(QStringLiteral("weekly")),
              sorted({"work 2030-03-28 weekly moved away", "hidden 2030-03-05 hidden-weekly",
                      "hidden 2030-03-05 hidden-weekly moved here",
                      "hidden 2030-03-28 hidden-weekly moved away"}));
    const QString weekly = QString::fromUtf8(dir.read("store/work/weekly.ics"));
    EXPECT_TRUE(weekly.contains("20300312T090000Z"));  // still cancelled
    EXPECT_EQ(storedEvents(QStringLiteral("hidden-daily")).size(), 30);
    EXPECT_FALSE(log.contains("ERROR"));
}

TEST_F(HiddenCalendarsFixture, AHiddenCalendarChosenAloneStartsNoJob) {
    writeStore();
    openWithMarkers();
    hide();
    auto page = loadedPage(2030);
    const auto before = untouchable();
    const QByteArray standup = dir.read("store/work/standup.ics");
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    EXPECT_FALSE(loader->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 5)}, Chosen::calendarWithUID("hidden"), page));
    EXPECT_FALSE(loader->isRunning());
    EXPECT_EQ(log.count("not deleting the events of days: the calendar hidden is hidden"), 1);
    expectUntouched(before);
    EXPECT_EQ(dir.read("store/work/standup.ics"), standup);

    // Shown again, the calendar loses its events of the day like any other.
    sources->calendarWithUID(QStringLiteral("hidden"))->setSelected(true);
    const auto shown = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(shown->startDeletingEventsFromDaysFromCalendarFromView(
        {day(2030, 3, 5)}, Chosen::calendarWithUID("hidden"), page));
    ASSERT_TRUE(done(shown));
    EXPECT_TRUE(storedWithUID(QStringLiteral("hidden-trip")).isEmpty());
    EXPECT_EQ(storedEvents(QStringLiteral("hidden-daily")).size(), 29);
    EXPECT_EQ(dir.read("store/work/standup.ics"), standup);
}

// What a deletion takes is fixed when it is asked for: a calendar shown or
// hidden while the job waits its turn changes nothing.
TEST_F(HiddenCalendarsFixture, TheScopeIsTakenWhenTheDeletionIsAskedFor) {
    writeStore();
    openWithMarkers();
    hide();
    const auto scope = Loader::deletionScope(Chosen::allCalendars(), sources);
    EXPECT_FALSE(scope.calendarUIDs.contains(QStringLiteral("hidden")));
    EXPECT_TRUE(scope.calendarUIDs.contains(QStringLiteral("work")));
    EXPECT_TRUE(scope.calendarUIDs.contains(QStringLiteral("marks")));
    EXPECT_EQ(scope.hiddenMarkerUIDs, QSet<QString>{kTypeEight});
    EXPECT_TRUE(
        Loader::deletionScope(Chosen::calendarWithUID("hidden"), sources).calendarUIDs.isEmpty());
    EXPECT_TRUE(
        Loader::deletionScope(Chosen::calendarWithUID("nowhere"), sources).calendarUIDs.isEmpty());
    EXPECT_TRUE(Loader::deletionScope(Chosen::allCalendars(), nullptr).calendarUIDs.isEmpty());
}

// --- The consistency check ---------------------------------------------------------------

using ConsistencyCheckFixture = MarkJobsFixture;

TEST_F(ConsistencyCheckFixture, OrphanedMarksOfTwentyOneYearsGoAndNothingElse) {
    defineUsualMarkers();
    // The page's year is 2030: 2020 to 2040 are checked.
    writeMark("marks", "orphan-2020", markLocation(kGone), "20200101");
    writeMark("marks", "orphan-2030", markLocation(kGone), "20300705");
    writeMark("home", "orphan-home", markLocation("0123456789ABCDEF0123456789ABCDEF"), "20350101");
    writeMark("marks2", "orphan-2040", markLocation(kGone), "20401231");
    // A repeating orphan across the new year: found in two years, removed once.
    writeEvent("marks", "orphan-weekly",
               {"LOCATION:" + markLocation(kGone), "DTSTART;VALUE=DATE:20311224",
                "DTEND;VALUE=DATE:20311225", "RRULE:FREQ=WEEKLY;COUNT=4"});
    // Left alone: outside the years, marks of known markers, the notes, and
    // "Zolt:" locations of other lengths.
    writeMark("marks", "orphan-2019", markLocation(kGone), "20191231");
    writeMark("marks", "orphan-2041", markLocation(kGone), "20410101");
    writeMark("marks", "known", markLocation(kTwoA), "20300705");
    writeMark("marks", "notes", "Zolt:Notes", "20300705");
    writeMark("marks", "short", "Zolt:" + kGone.left(31), "20300705");
    writeMark("marks", "long", "Zolt:" + kGone + "X", "20300705");
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    const auto markers = sources->markersGroup()->markers();
    ASSERT_TRUE(loader->startRemovingOrphanedMarksForMarkersAndView(
        std::vector<EMarkerPtr>(markers.begin(), markers.end()), page));
    ASSERT_TRUE(done(loader));

    EXPECT_EQ(page->day(5, 7), sorted({markLocation(kTwoA), "Zolt:Notes", "Zolt:" + kGone.left(31),
                                       "Zolt:" + kGone + "X"}));
    for (const char* uid :
         {"orphan-2020", "orphan-2030", "orphan-home", "orphan-2040", "orphan-weekly"})
        EXPECT_TRUE(storedWithUID(uid).isEmpty()) << uid;
    for (const char* uid : {"orphan-2019", "orphan-2041", "known", "notes", "short", "long"})
        EXPECT_EQ(storedWithUID(uid).size(), 1) << uid;
    EXPECT_EQ(log.count("removed 5 orphaned mark(s) from calendars"), 1);
    EXPECT_FALSE(log.contains("ERROR"));
    EXPECT_FALSE(log.contains("all calendars consistent"));
    // 21 years read, then one task per orphan.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(21) + batch(5));
    EXPECT_EQ(page->page->updates(), 2);  // the population's and the check's
}

TEST_F(ConsistencyCheckFixture, ACheckWithoutOrphansSaysSoAndAFailedRemovalIsNotCounted) {
    defineUsualMarkers();
    writeMark("marks", "known", markLocation(kTwoA), "20300705");
    openWithMarkers();
    auto page = loadedPage(2030);
    const auto markers = sources->markersGroup()->markers();
    const std::vector<EMarkerPtr> known(markers.begin(), markers.end());
    foundation::LogCapture log;

    const auto clean = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(clean->startRemovingOrphanedMarksForMarkersAndView(known, page));
    ASSERT_TRUE(done(clean));
    EXPECT_EQ(log.count("all calendars consistent; no orphaned marks found"), 1);
    EXPECT_FALSE(log.contains("orphaned mark(s)"));
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(21));
    EXPECT_EQ(page->page->updates(), 2);

    // Without the markers every mark is an orphan; one of them was changed by
    // another program after the store read it, so it stays.
    writeMark("marks", "later", markLocation(kTwoB), "20300706");
    store->rescan();
    writeMark("marks", "known", markLocation(kTwoA), "20300707");
    log.clear();
    sink->clear();
    const auto failing = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(failing->startRemovingOrphanedMarksForMarkersAndView({}, page));
    ASSERT_TRUE(done(failing));
    EXPECT_EQ(log.count("ERROR: deleting marker event failed!"), 1);
    EXPECT_EQ(log.count("removed 1 orphaned mark(s) from calendars"), 1);
    EXPECT_TRUE(storedWithUID("later").isEmpty());
    EXPECT_EQ(storedWithUID("known").size(), 1);
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(21) + batch(2));
}

}  // namespace
