/*
 * Tests the jobs that mark days with a marker, remove marks, and move or copy marks between days,
 * all started on a year page. Each fixture test defines markers, writes marks and other events
 * into the store folders, opens the model and fills the page. It then starts jobs on loaders and
 * waits for each with done(). The checks cover the page's days, the store files as a fresh store
 * reads them, the log, the progress strip, the loader's task counts and the saved marker settings.
 * Several tests give each case its own year, so that one case's page and marks stay clear of the
 * others.
 */
#include "MarkJobsTestSupport.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

using namespace markjobs;

namespace {

using Loader = YearViewEventLoader;

// Each case lists two types in the order they are passed and whether markerTypesShareGroup must
// say they share a group.
TEST(MarkerGroups, TypesEightAndNineShareAGroupAndOtherTypesOnlyTheirOwn) {
    struct Case {
        int a, b;
        bool shared;
    };
    // 8 and 9 share in either order, and any type shares with itself; 7 with 8, 9 with 7, 1 with 9
    // and 2 with 3 do not.
    const Case cases[] = {{8, 9, true},  {9, 8, true},  {8, 8, true},  {7, 7, true},
                          {7, 8, false}, {9, 7, false}, {1, 9, false}, {2, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Loader::markerTypesShareGroup(c.a, c.b), c.shared) << c.a << " " << c.b;
}

using MarkingJobsFixture = MarkJobsFixture;

TEST_F(MarkingJobsFixture, MarkingReplacesTheMarksOfTheMarkersGroupAndNothingElse) {
    // Nine's group is types 8 and 9, so marking with Nine must take Eight's mark and Nine's own
    // older mark, and leave types 7, the notes, the mark of no marker and the ordinary event.
    defineUsualMarkers();  // applied up to 1 January 2030
    // 5 March: marks of types 8 and 7, the notes, a mark of a deleted marker and
    // an ordinary event; 6 March: a mark of the marker itself; 7 March: nothing.
    writeMark("marks", "eight", markLocation(kTypeEight), "20300305");
    writeMark("marks", "seven", markLocation(kTypeSeven), "20300305");
    writeMark("marks", "notes", QStringLiteral("Zolt:Notes"), "20300305");
    writeMark("marks", "gone", markLocation(kGone), "20300305");
    writeAllDay("work", "meeting", "20300305", "20300306");
    writeMark("marks", "nine-before", markLocation(kTypeNine), "20300306");
    openWithMarkers();
    auto page = loadedPage(2030);
    const EMarkerPtr nine = markerOf(kTypeNine);
    ASSERT_TRUE(nine);

    // The page is changed and redrawn before the store is written.
    QStringList storeAtRedraw;
    // The hook runs when the job asks for its redraw, so it records what the store held at that
    // moment.
    page->onUpdate = [&] { storeAtRedraw = storedEvents(kTypeNine); };

    const auto loader = Loader::newEventLoaderForYear(2030);
    // Three days: one with a mark of the group, one with Nine's own mark, one empty.
    ASSERT_TRUE(loader->startMarkingDaysWithMarkerFromView(
        {day(2030, 3, 5), day(2030, 3, 6), day(2030, 3, 7)}, nine, page));
    ASSERT_TRUE(done(loader));

    // At the redraw the store still held only the old mark of 6 March: the page is redrawn before
    // any store write.
    EXPECT_EQ(storeAtRedraw, QStringList{"marks 2030-03-06 " + markLocation(kTypeNine)});
    EXPECT_EQ(page->day(5, 3), sorted({"Zolt:Notes", markLocation(kTypeSeven),
                                       markLocation(kTypeNine), markLocation(kGone), "meeting"}));
    EXPECT_EQ(page->day(6, 3), QStringList{markLocation(kTypeNine)});
    // 6 March shows Nine's location, but under a new UID: the old mark was replaced, not kept.
    EXPECT_FALSE(page->uidsOn(6, 3).contains("nine-before"));  // a new event
    EXPECT_EQ(page->day(7, 3), QStringList{markLocation(kTypeNine)});

    // Every "Zolt:" event after the job: Eight's mark is gone and Nine marks all three days.
    EXPECT_EQ(storedEvents("Zolt:"),
              sorted({"marks 2030-03-05 Zolt:Notes", "marks 2030-03-05 " + markLocation(kTypeSeven),
                      "marks 2030-03-05 " + markLocation(kTypeNine),
                      "marks 2030-03-05 " + markLocation(kGone),
                      "marks 2030-03-06 " + markLocation(kTypeNine),
                      "marks 2030-03-07 " + markLocation(kTypeNine)}));
    // Eight's old mark and Nine's old mark are deleted from the store.
    EXPECT_TRUE(storedWithUID("eight").isEmpty());
    EXPECT_TRUE(storedWithUID("nine-before").isEmpty());
    EXPECT_EQ(storedEvents("meeting"), QStringList{"work 2030-03-05 meeting"});

    // A new mark in its file: an all-day event of one day titled like the marker.
    const QString newUID = page->uidsOn(7, 3).value(0);
    const auto stored = storedWithUID(newUID);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first()->isAllDay());
    EXPECT_EQ(stored.first()->title(), QStringLiteral("Nine"));
    const QByteArray text = dir.read(QStringLiteral("store/marks/%1.ics").arg(newUID));
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20300307")) << text.toStdString();
    // DTEND is the day after DTSTART, so the all-day mark covers one day.
    EXPECT_TRUE(text.contains("DTEND;VALUE=DATE:20300308")) << text.toStdString();

    // Two removals and three saves, one task each.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(5));
    // No task is left counted once the job is done.
    EXPECT_EQ(Loader::taskCounts().toDo, 0);

    // The marker's applied span now reaches on to 7 March and is saved.
    const double march7 = day(2030, 3, 7)->timeIntervalSince1970();
    // The span's last end moved from 1 January to 7 March, the latest of the marked days, both on
    // the marker and in the saved settings.
    EXPECT_EQ(nine->latestMarkerApplied(), march7);
    EXPECT_EQ(foundation::Defaults::standard()
                  .dictionaryForKey(CalendarSources::kMarkersPrefs)
                  .value(kTypeNine)
                  .toMap()
                  .value("Last")
                  .toDouble(),
              march7);
}

TEST_F(MarkingJobsFixture, MarkingWithAnotherGroupLeavesTheMarkAndAnEmptySelectionStillRedraws) {
    defineUsualMarkers();
    // Eight's mark, then Seven marks the same day: 7 is not in Eight's group.
    writeMark("marks", "eight", markLocation(kTypeEight), "20300305");
    openWithMarkers();
    auto page = loadedPage(2030);
    const int updatesBefore = page->page->updates();

    const auto seven = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(
        seven->startMarkingDaysWithMarkerFromView({day(2030, 3, 5)}, markerOf(kTypeSeven), page));
    ASSERT_TRUE(done(seven));
    // Both marks stay on 5 March, on the page and in the store.
    EXPECT_EQ(page->day(5, 3), sorted({markLocation(kTypeSeven), markLocation(kTypeEight)}));
    EXPECT_EQ(storedEvents("Zolt:").size(), 2);

    sink->clear();
    // The saved marker settings are emptied so the check below shows that this job writes them
    // again.
    foundation::Defaults::standard().setObject(CalendarSources::kMarkersPrefs, QVariantMap());
    const auto none = Loader::newEventLoaderForYear(2030);
    // No days at all: the job still starts and runs.
    ASSERT_TRUE(none->startMarkingDaysWithMarkerFromView({}, markerOf(kTypeNine), page));
    ASSERT_TRUE(done(none));
    // Two redraws more than before Seven's job: the job with no days still asks for one.
    EXPECT_EQ(page->page->updates(), updatesBefore + 2);
    // Only the busy value: with no days there is no task, so no batch of values follows.
    EXPECT_EQ(sink->shown(), QStringList{"busy"});  // no task announced
    // The marker settings were saved all the same.
    EXPECT_TRUE(foundation::Defaults::standard()
                    .dictionaryForKey(CalendarSources::kMarkersPrefs)
                    .contains(kTypeNine));
}

TEST_F(MarkingJobsFixture, RemovingOneMarkersMarksLeavesOthersAndRemovingAllTakesEveryZoltEvent) {
    defineUsualMarkers();
    for (const char* d : {"20300410", "20300411"}) {
        const QString s = QString::fromLatin1(d);
        // Marks of A and B on both days; B is a different marker of the same type.
        writeMark("marks", "a" + s, markLocation(kTwoA), s);
        writeMark("marks", "b" + s, markLocation(kTwoB), s);  // the same marker type as A
    }
    // Also the notes on 10 April, a mark of no known marker on 11 April and an ordinary two-day
    // event.
    writeMark("marks", "notes", QStringLiteral("Zolt:Notes"), "20300410");
    writeMark("marks2", "gone", markLocation(kGone), "20300411");
    writeAllDay("home", "party", "20300410", "20300412");
    openWithMarkers();
    auto page = loadedPage(2030);
    const std::vector<MyDatePtr> days{day(2030, 4, 10), day(2030, 4, 11)};

    const auto one = Loader::newEventLoaderForYear(2030);
    // Removes only A's marks: B's stay though it shares A's group, so this removal goes by marker,
    // not by group.
    ASSERT_TRUE(one->startRemovingMarksOfMarkerFromDaysFromView(markerOf(kTwoA), days, page));
    ASSERT_TRUE(done(one));
    EXPECT_EQ(page->day(10, 4), sorted({"Zolt:Notes", markLocation(kTwoB), "party"}));
    EXPECT_EQ(page->day(11, 4), sorted({markLocation(kTwoB), markLocation(kGone), "party"}));
    EXPECT_TRUE(storedEvents(kTwoA).isEmpty());
    EXPECT_EQ(storedEvents(kTwoB).size(), 2);
    // Two tasks, one for each of A's removed marks.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(2));

    sink->clear();
    const auto all = Loader::newEventLoaderForYear(2030);
    // This removal goes by the "Zolt:" location, not by marker: B's marks, the notes and the mark
    // of no marker all go, but not the party.
    ASSERT_TRUE(all->startRemovingAllMarksFromDaysFromView(days, page));
    ASSERT_TRUE(done(all));
    EXPECT_EQ(page->day(10, 4), QStringList{"party"});
    EXPECT_EQ(page->day(11, 4), QStringList{"party"});
    EXPECT_TRUE(storedEvents("Zolt:").isEmpty());
    EXPECT_EQ(storedEvents("party"), QStringList{"home 2030-04-10 party"});
    // Four tasks: B's two marks, the notes and the mark of no marker.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(4));
    // The marker settings are not written by removals.
    EXPECT_TRUE(foundation::Defaults::standard()
                    .dictionaryForKey(CalendarSources::kMarkersPrefs)
                    .value(kTwoA)
                    .toMap()
                    .value("First")
                    .isValid());
}

TEST_F(MarkingJobsFixture, AMarkerWithoutItsMarkerStoreStartsNoJob) {
    // "missing" is no store of the fixture, so Nine has no marker store.
    defineMarkers({{kTypeNine, QStringLiteral("Nine"), 9, QStringLiteral("missing")}});
    writeMark("marks", "nine", markLocation(kTypeNine), "20300305");
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    // Both starts return false at once, with no job running and, unlike a move to a missing store,
    // nothing logged.
    EXPECT_FALSE(
        loader->startMarkingDaysWithMarkerFromView({day(2030, 3, 6)}, markerOf(kTypeNine), page));
    EXPECT_FALSE(loader->startRemovingMarksOfMarkerFromDaysFromView(markerOf(kTypeNine),
                                                                    {day(2030, 3, 5)}, page));
    EXPECT_FALSE(loader->isRunning());
    // Queued calls are run in case a rejected start handed anything to the main thread; the page
    // and store must still be as before.
    testsupport::runQueuedCalls();
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(page->day(5, 3), QStringList{markLocation(kTypeNine)});
    EXPECT_TRUE(page->day(6, 3).isEmpty());
    EXPECT_EQ(storedEvents("Zolt:"), QStringList{"marks 2030-03-05 " + markLocation(kTypeNine)});
}

// Mark moves and copies, each on a page of its own year. Source day: 5 May;
// 12 May holds a mark of marker B (the same group as A); A's day is 5 May.
struct MoveCase {
    // The case's name, shown by SCOPED_TRACE on failure.
    const char* name;
    // The day in May the marks go to.
    int destDay;
    // True to copy, false to move.
    bool copy;
    // Locations shown on 5 May after the job.
    QStringList may5;  // the page's days afterwards
    // Locations shown on the destination day after the job.
    QStringList destination;
    // Number of progress tasks, one per store write; 0 means only the busy value is shown.
    int tasks;           // store writes
    // Stored marks of the case's year, as day of month and location.
    QStringList stored;  // "dd location" of the year, sorted
};

TEST_F(MarkingJobsFixture, MarksMoveAndCopyBetweenDaysButNotOntoAMarkOfTheirGroup) {
    defineUsualMarkers();
    // A's and B's markers share type 2; the third location names no marker.
    const QString a = markLocation(kTwoA);
    const QString b = markLocation(kTwoB);
    const QString gone = markLocation(kGone);
    // Moving or copying onto a day that already holds a mark of A's group leaves the destination's
    // mark. A move then still takes A off 5 May, which costs one task. Moving onto 5 May itself
    // takes two tasks and replaces A's event with a new one, and copying onto it takes none.
    const QList<MoveCase> cases = {
        {"move", 10, false, {gone}, {a}, 2, {"05 " + gone, "10 " + a, "12 " + b}},
        {"copy", 10, true, {a, gone}, {a}, 1, {"05 " + a, "05 " + gone, "10 " + a, "12 " + b}},
        {"move onto the group", 12, false, {gone}, {b}, 1, {"05 " + gone, "12 " + b}},
        {"copy onto the group", 12, true, {a, gone}, {b}, 0, {"05 " + a, "05 " + gone, "12 " + b}},
        {"move onto its own day",
         5,
         false,
         {a, gone},
         {a, gone},
         2,
         {"05 " + a, "05 " + gone, "12 " + b}},
        {"copy onto its own day",
         5,
         true,
         {a, gone},
         {a, gone},
         0,
         {"05 " + a, "05 " + gone, "12 " + b}},
    };
    foundation::LogCapture log;
    // One year per case, 2040 to 2045, each holding its own A, B and unknown marks.
    int year = 2040;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString y = QString::number(year);
        writeMark("marks", "a" + y, a, y + "0505");
        writeMark("marks", "gone" + y, gone, y + "0505");  // no marker: stays where it is
        writeMark("marks", "b" + y, b, y + "0512");
        ++year;
    }
    openWithMarkers();

    year = 2040;
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString y = QString::number(year);
        auto page = loadedPage(year);
        QList<calstore::EventPtr> marks;
        // Both marks of 5 May are passed to the job, the one of no known marker among them.
        const auto entries = page->eventsForDayAndMonth(5, 5);
        for (const EventDayPtr& entry : *entries) marks << entry->event();
        ASSERT_EQ(marks.size(), 2);
        // Cleared so that each case sees only its own job's progress values.
        sink->clear();

        const auto loader = Loader::newEventLoaderForYear(year);
        ASSERT_TRUE(loader->startMovingEventsFromDayToDayCopyFromView(
            marks, day(year, 5, 5), day(year, 5, c.destDay), c.copy, page));
        ASSERT_TRUE(done(loader));

        EXPECT_EQ(page->day(5, 5), sorted(c.may5));
        EXPECT_EQ(page->day(c.destDay, 5), sorted(c.destination));
        QStringList stored;
        // A line like "marks 2040-05-10 Zolt:…" becomes "10 Zolt:…": the date's last two
        // characters, then the rest from the third word on; only lines of this case's year are
        // kept.
        for (const QString& line : storedEvents("Zolt:"))
            if (line.contains(" " + y + "-"))
                stored << line.section(' ', 1, 1).right(2) + " " + line.section(' ', 2);
        EXPECT_EQ(sorted(stored), sorted(c.stored));
        // busy alone for a case with no tasks, else busy followed by batch(tasks).
        EXPECT_EQ(sink->shown(), QStringList{"busy"} + (c.tasks ? batch(c.tasks) : QStringList()));
        // The mark of no known marker stays where it is, and says so.
        EXPECT_EQ(log.count("oops, mark " + gone + " stays on its day"), 1);
        log.clear();
        if (QString(c.name) == "move onto its own day") {
            // A move onto the same day deletes A's old event and saves a new one, so the old UID
            // is gone.
            EXPECT_FALSE(page->uidsOn(5, 5).contains("a" + y));  // replaced by a new event
        }
        ++year;
    }
}

TEST_F(MarkingJobsFixture, CommandsGivenInQuickSuccessionWorkOnWhatTheOneBeforeLeft) {
    defineUsualMarkers();
    openWithMarkers();
    auto page = loadedPage(2030);
    std::vector<MyDatePtr> days;
    // 1 to 20 June 2030.
    for (int d = 1; d <= 20; ++d) days.push_back(day(2030, 6, d));
    foundation::LogCapture log;

    // Marked, marked again, and unmarked before any of the jobs could finish:
    // the marks just made are in the store when the next job removes them.
    const auto first = Loader::newEventLoaderForYear(2030);
    const auto second = Loader::newEventLoaderForYear(2030);
    const auto third = Loader::newEventLoaderForYear(2030);
    ASSERT_TRUE(first->startMarkingDaysWithMarkerFromView(days, markerOf(kTypeEight), page));
    ASSERT_TRUE(second->startMarkingDaysWithMarkerFromView(days, markerOf(kTypeNine), page));
    // The third job removes Nine's marks from the first ten days.
    ASSERT_TRUE(third->startRemovingMarksOfMarkerFromDaysFromView(
        markerOf(kTypeNine), {days.begin(), days.begin() + 10}, page));
    ASSERT_TRUE(done(first));
    ASSERT_TRUE(done(second));
    ASSERT_TRUE(done(third));

    EXPECT_FALSE(log.contains(QStringLiteral("ERROR")));
    // 5 June lost Eight's mark to Nine and then Nine's mark to the third job.
    EXPECT_TRUE(page->day(5, 6).isEmpty());
    EXPECT_EQ(page->day(15, 6), QStringList{markLocation(kTypeNine)});
    // Eight and Nine share a group, so Nine's marking replaced all twenty of Eight's marks; the
    // removal then left Nine's ten marks of 11 to 20 June.
    EXPECT_TRUE(storedEvents(kTypeEight).isEmpty());
    EXPECT_EQ(storedEvents(kTypeNine).size(), 10);
    // The earliest stored mark is on 11 June, the first day outside the removal.
    EXPECT_EQ(storedEvents(kTypeNine).first(), "marks 2030-06-11 " + markLocation(kTypeNine));
}

TEST_F(MarkingJobsFixture, JobsStartedOnOneLoaderEachDoTheirOwnAndLaterJobsStillRun) {
    defineUsualMarkers();
    openWithMarkers();
    auto page = loadedPage(2030);

    // Two jobs on one loader, the second started before the first could read
    // what it was given.
    const auto loader = Loader::newEventLoaderForYear(2030);
    // Both jobs go to one loader; each must mark its own day with its own marker.
    ASSERT_TRUE(
        loader->startMarkingDaysWithMarkerFromView({day(2030, 7, 1)}, markerOf(kTypeEight), page));
    ASSERT_TRUE(
        loader->startMarkingDaysWithMarkerFromView({day(2030, 7, 2)}, markerOf(kTypeSeven), page));
    ASSERT_TRUE(done(loader));
    const auto later = Loader::newEventLoaderForYear(2030);
    // A removal on a day with no marks, started after the loader finished, must still finish for
    // done() to be true.
    ASSERT_TRUE(later->startRemovingAllMarksFromDaysFromView({day(2030, 7, 3)}, page));
    ASSERT_TRUE(done(later));

    EXPECT_EQ(page->day(1, 7), QStringList{markLocation(kTypeEight)});
    EXPECT_EQ(page->day(2, 7), QStringList{markLocation(kTypeSeven)});
    EXPECT_EQ(storedEvents("Zolt:"), sorted({"marks 2030-07-01 " + markLocation(kTypeEight),
                                             "marks 2030-07-02 " + markLocation(kTypeSeven)}));
}

TEST_F(MarkingJobsFixture, ADayWhoseNewMarkCannotBeSavedKeepsItsOldMark) {
    // Eight's marks live in "marks2", Nine's in "marks", which goes away.
    defineMarkers({{kTypeEight, QStringLiteral("Eight"), 8, QStringLiteral("marks2")},
                   {kTypeNine, QStringLiteral("Nine"), 9, QStringLiteral("marks")}});
    // Eight's mark of 5 March lives in "marks2", a store that stays.
    writeMark("marks2", "eight", markLocation(kTypeEight), "20300305");
    openWithMarkers();
    auto page = loadedPage(2030);
    // The store Nine's new marks would go to is taken away after the page is loaded.
    ASSERT_TRUE(store->removeCalendar(store->calendarWithUID(QStringLiteral("marks"))));
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    // Nine shares Eight's group, so on 5 March Eight's mark would be replaced; on 6 March there is
    // nothing to replace.
    ASSERT_TRUE(loader->startMarkingDaysWithMarkerFromView({day(2030, 3, 5), day(2030, 3, 6)},
                                                           markerOf(kTypeNine), page));
    ASSERT_TRUE(done(loader));

    // One failed save for each of the two days, and the old mark of 5 March is not deleted at all.
    EXPECT_EQ(log.count(QStringLiteral("ERROR: saving marker event failed!")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("ERROR: deleting marker event")));
    // The day keeps its mark, in the store and on the page, which shows no
    // mark the store does not hold.
    EXPECT_EQ(storedEvents("Zolt:"), QStringList{"marks2 2030-03-05 " + markLocation(kTypeEight)});
    EXPECT_EQ(page->day(5, 3), QStringList{markLocation(kTypeEight)});
    EXPECT_TRUE(page->day(6, 3).isEmpty());
    // The failed days leave no task counted.
    EXPECT_EQ(Loader::taskCounts().toDo, 0);
}

// Jobs whose store write of one event fails: another program changed that
// event's file after the page was loaded. The page shows the event again as
// the store holds it; the other events go.
TEST_F(MarkingJobsFixture, AnEventTheStoreKeepsIsShownAgainAfterTheJob) {
    // A's marks are used for every job; marker type 2 is in the usual markers.
    defineUsualMarkers();
    const QStringList jobs = {"remove all marks", "remove the marker's marks", "delete the events",
                              "move the marks"};
    // One year per job, 2050 to 2053, each with a mark on 5 May and one on 6 May.
    int year = 2050;
    for (int i = 0; i < jobs.size(); ++i, ++year) {
        const QString y = QString::number(year);
        writeMark("marks", "kept" + y, markLocation(kTwoA), y + "0505");
        writeMark("marks", "going" + y, markLocation(kTwoA), y + "0506");
    }
    openWithMarkers();

    year = 2050;
    for (const QString& job : jobs) {
        SCOPED_TRACE(job.toStdString());
        const QString y = QString::number(year);
        auto page = loadedPage(year);
        // Rewrites the 5 May mark's file with another location after the page was loaded, so the
        // file no longer matches the event the page holds.
        writeMark("marks", "kept" + y, markLocation(kTwoA) + "-changed-elsewhere", y + "0505");
        const std::vector<MyDatePtr> days{day(year, 5, 5), day(year, 5, 6)};
        const auto loader = Loader::newEventLoaderForYear(year);
        foundation::LogCapture log;
        if (job == "remove all marks") {
            ASSERT_TRUE(loader->startRemovingAllMarksFromDaysFromView(days, page));
        } else if (job == "remove the marker's marks") {
            ASSERT_TRUE(
                loader->startRemovingMarksOfMarkerFromDaysFromView(markerOf(kTwoA), days, page));
        } else if (job == "delete the events") {
            ASSERT_TRUE(loader->startDeletingEventsFromDaysFromCalendarFromView(
                days, Loader::DeletionCalendars::calendarWithUID(QStringLiteral("marks")), page));
        } else {
            QList<calstore::EventPtr> marks;
            const auto entries = page->eventsForDayAndMonth(5, 5);
            for (const EventDayPtr& entry : *entries) marks << entry->event();
            // Only the 5 May mark is moved, to 20 May.
            ASSERT_TRUE(loader->startMovingEventsFromDayToDayCopyFromView(
                marks, day(year, 5, 5), day(year, 5, 20), false, page));
        }
        ASSERT_TRUE(done(loader));
        // Each job logs that deleting the changed mark failed.
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: deleting marker event failed!")));
        // The page shows that mark again on 5 May, under its own UID, and the store still has it.
        EXPECT_EQ(page->uidsOn(5, 5), QStringList{"kept" + y});
        EXPECT_FALSE(storedWithUID("kept" + y).isEmpty());
        if (job == "move the marks") {
            // Saved at its new day, and kept at its old one: both are shown.
            EXPECT_EQ(page->day(20, 5), QStringList{markLocation(kTwoA)});
        } else {
            // The mark whose file was not changed is gone from 6 May, on the page and in the
            // store.
            EXPECT_TRUE(page->uidsOn(6, 5).isEmpty());
            EXPECT_TRUE(storedWithUID("going" + y).isEmpty());
        }
        ++year;
    }
}

}  // namespace
