/*
 * Tests the jobs that act on every mark of one marker: removing them across its applied span in
 * every calendar, and moving them from the marker's old store to its new one, plus the calls that
 * start no move job. Each test defines markers in the settings, writes mark files into the store
 * folders, opens the model and fills a year page. It then starts one job on a fresh loader and
 * waits with done() for the job and for the calls it queued to the main thread. Results are
 * checked on the page, in the store files read afresh, in the log and in the progress strip's
 * values.
 */
#include "MarkJobsTestSupport.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace markjobs;

namespace {

using Loader = YearViewEventLoader;

// Midnight of the date in Berlin, in seconds since 1970, the unit MarkerDef's first and last
// fields are given in.
double berlinSeconds(int year, int month, int day) {
    return double(QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone("Europe/Berlin"))
                      .toSecsSinceEpoch());
}

using MarkerJobsFixture = MarkJobsFixture;

TEST_F(MarkerJobsFixture, RemovingAMarkersMarksSearchesItsAppliedSpanInEveryCalendar) {
    // Applied from 1 March 2010 on (a loaded marker's span also reaches to the
    // day it was loaded): windows of three years ending with 1 March 2013,
    // 2016, 2019 ...; a mark on a window's last day lies in two windows.
    defineMarkers(
        {{kTwoA, "Two A", 2, "marks", berlinSeconds(2010, 3, 1), berlinSeconds(2016, 6, 20)},
         {kTwoB, "Two B", 2, "marks"}});
    // Marks of A on the span's first day, on a window's last day in another store, on the page's
    // day, in a later window in "home", one day before the span and far after it; B's mark and the
    // notes share the page's day and must survive.
    writeMark("marks", "first", markLocation(kTwoA), "20100301");
    writeMark("marks2", "boundary", markLocation(kTwoA), "20130301");
    writeMark("marks", "in-page", markLocation(kTwoA), "20160620");
    writeMark("home", "next-window", markLocation(kTwoA), "20190301");
    writeMark("marks", "before", markLocation(kTwoA), "20100228");
    writeMark("marks", "far-after", markLocation(kTwoA), "20990601");
    writeMark("marks", "other", markLocation(kTwoB), "20160620");
    writeMark("marks", "notes", "Zolt:Notes", "20160620");
    openWithMarkers();
    auto page = loadedPage(2016);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2016);
    // The page is passed so the job takes the marks off it as well as out of the store.
    ASSERT_TRUE(loader->startRemovingMarksFromView(markerOf(kTwoA), page));
    ASSERT_TRUE(done(loader));

    // Only A's mark left 20 June; B's mark and the notes are still shown.
    EXPECT_EQ(page->day(20, 6), sorted({markLocation(kTwoB), "Zolt:Notes"}));
    // Of A's six marks, only the two outside the searched windows are still in the store files.
    EXPECT_EQ(storedEvents(kTwoA), sorted({"marks 2010-02-28 " + markLocation(kTwoA),
                                           "marks 2099-06-01 " + markLocation(kTwoA)}));
    EXPECT_EQ(storedEvents(kTwoB).size(), 1);
    EXPECT_EQ(storedEvents("Notes").size(), 1);
    EXPECT_FALSE(log.contains("ERROR"));
    // One busy value at the start, then batch(4), which is 0, 25, 50, 75 and busy: one task for
    // each of the four marks removed.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(4));
    EXPECT_EQ(page->page->updates(), 2);
}

TEST_F(MarkerJobsFixture, MovingAMarkersMarksTakesThemFromTheOldStoreOnlyToTheNewOne) {
    // The marker has just been given "marks2"; its marks are still in "marks".
    defineMarkers(
        {{kTwoA, "Two A", 2, "marks2", berlinSeconds(2011, 5, 5), berlinSeconds(2016, 4, 1)},
         {kTwoB, "Two B", 2, "marks"}});
    // A's marks in the old store (one on the page, one in 2011), one in "home" and B's mark in the
    // old store.
    writeMark("marks", "in-page", markLocation(kTwoA), "20160401");
    writeMark("marks", "earlier", markLocation(kTwoA), "20110505");
    writeMark("home", "elsewhere", markLocation(kTwoA), "20160402");
    writeMark("marks", "other", markLocation(kTwoB), "20160401");
    openWithMarkers();
    auto page = loadedPage(2016);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2016);
    // The old store is named by the caller, since the marker itself already names "marks2".
    ASSERT_TRUE(loader->startMovingMarksFromCalFromView(markerOf(kTwoA),
                                                        sources->calendarWithUID("marks"), page));
    ASSERT_TRUE(done(loader));

    // The same events, in the new store's folder.
    EXPECT_EQ(storedEvents(kTwoA), sorted({"marks2 2016-04-01 " + markLocation(kTwoA),
                                           "marks2 2011-05-05 " + markLocation(kTwoA),
                                           "home 2016-04-02 " + markLocation(kTwoA)}));
    // Each moved event's file leaves the old store's folder and appears under the same UID in the
    // new one.
    for (const char* uid : {"in-page", "earlier"}) {
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("store/marks2/%1.ics").arg(uid))))
            << uid;
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("store/marks/%1.ics").arg(uid))))
            << uid;
    }
    EXPECT_EQ(storedEvents(kTwoB), QStringList{"marks 2016-04-01 " + markLocation(kTwoB)});

    // On the page the mark stays on its day, now with the new store.
    const auto entries = page->eventsForDayAndMonth(1, 4);
    // The moved mark and B's mark, still on 1 April.
    ASSERT_EQ(entries->size(), 2u);
    for (const EventDayPtr& entry : *entries) {
        const bool moved = entry->event()->uid() == "in-page";
        EXPECT_EQ(entry->calendar()->uid(), moved ? "marks2" : "marks");
        EXPECT_EQ(entry->event()->calendar()->uid(), moved ? "marks2" : "marks");
    }
    EXPECT_FALSE(log.contains("ERROR"));
    // batch(2) is 0, 50 and busy: two tasks, for the two marks in "marks"; the one in "home" is
    // not counted.
    EXPECT_EQ(sink->shown(), QStringList{"busy"} + batch(2));

    // Moved marks are marks of the page like any other: removing them works.
    const auto removal = Loader::newEventLoaderForYear(2016);
    // A new loader removes every mark of the day, the moved one included, with no error logged.
    ASSERT_TRUE(removal->startRemovingAllMarksFromDaysFromView({day(2016, 4, 1)}, page));
    ASSERT_TRUE(done(removal));
    EXPECT_FALSE(log.contains("ERROR"));
    EXPECT_TRUE(storedWithUID("in-page").isEmpty());
}

TEST_F(MarkerJobsFixture, MovingToAMissingMarkerStoreOrFromNoStoreStartsNoJob) {
    // No store of that identifier exists, so A has no marker store.
    defineMarkers({{kTwoA, "Two A", 2, "vanished"}, {kTwoB, "Two B", 2, "marks"}});
    writeMark("marks", "mark", markLocation(kTwoA), "20300601");
    openWithMarkers();
    auto page = loadedPage(2030);
    foundation::LogCapture log;

    const auto loader = Loader::newEventLoaderForYear(2030);
    EXPECT_FALSE(loader->startMovingMarksFromCalFromView(markerOf(kTwoA),
                                                         sources->calendarWithUID("marks"), page));
    // Exactly one log line names the missing store.
    EXPECT_EQ(log.count("does not exist"), 1);
    log.clear();
    // Without the old store there is nothing to move, and nothing to say.
    EXPECT_FALSE(loader->startMovingMarksFromCalFromView(markerOf(kTwoB), nullptr, page));
    // A calendar made here is not one of the store's, so this is treated like no old store.
    EXPECT_FALSE(loader->startMovingMarksFromCalFromView(markerOf(kTwoB),
                                                         std::make_shared<Calendar>(), page));
    EXPECT_FALSE(loader->isRunning());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(storedEvents(kTwoA), QStringList{"marks 2030-06-01 " + markLocation(kTwoA)});
}

}  // namespace
