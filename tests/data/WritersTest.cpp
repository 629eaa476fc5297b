/*
 * Tests for the year view's writers, which save notes, start and end times, moves, edits,
 * deletions and new events through the store and then bring a year page, the posted notifications
 * and the change reports into line with the save. Each test first writes event files into the
 * store folder, calls open(), then calls one writer and checks the stored events, the page, the
 * recorded notifications, the hook reports and the captured log. WritersFixture adds a page filled
 * as the year view fills it, a ChangeRecorder, ScopedHooks and a LogCapture to the loader fixture.
 * Calling changeUnderneath after open() makes the store refuse the next write of that event, which
 * is how the failure paths are reached.
 */
#include "data/YearViewEventLoader.h"

#include "WritersTestSupport.h"
#include "YearViewEventLoaderTestSupport.h"
#include "data/EventDay.h"
#include "data/MyAttendee.h"
#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/PrefGroups.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/store/Store.h"
#include "support/TestTimes.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using loadertest::LoaderFixture;
using loadertest::TestPage;
using writerstest::ChangeRecorder;
using writerstest::describe;
using writerstest::describeReport;
using writerstest::ScopedHooks;

namespace {

using testtimes::inBerlin;

using testtimes::berlinAt;

// Every test here builds on this fixture. The recorder, the hooks and the log capture are members,
// so they collect only what happens while one test runs.
class WritersFixture : public LoaderFixture {
protected:
    // A page of the year filled from the store, as the year view has it.
    std::shared_ptr<TestPage> pageOf(int year) {
        // The page is made for exactly one year. Writers that are given this page update it
        // themselves, which lets tests compare it afterwards with what the store holds.
        auto page = std::make_shared<TestPage>(year);
        // A fresh loader for the year fills the page once. That population counts as the page's
        // first update, which is why a writer that changes nothing leaves updates() at 1.
        YearViewEventLoader::newEventLoaderForYear(year)->populateView(page);
        return page;
    }

    // Returns the first event that the store lists under the UID, or null when there is none.
    // Tests that expect exactly one copy check eventsWithUID(...).size() separately.
    calstore::EventPtr stored(const QString& uid) const {
        const auto events = eventsWithUID(uid);
        return events.isEmpty() ? nullptr : events.first();
    }

    // Another program rewrites the event's file after the store read it, so
    // that the store refuses to overwrite or remove it.
    void changeUnderneath(const QString& folder, const QString& uid) {
        // The file gets new content (10 March 2091, 09:00 to 11:00 UTC, with a different
        // description) after open() has read it. The store's copy is therefore out of date, and
        // the writers' saves and removals of it fail.
        writeEvent(
            folder, uid,
            {QStringLiteral("DTSTART:20910310T090000Z"), QStringLiteral("DTEND:20910310T110000Z"),
             QStringLiteral("DESCRIPTION:changed elsewhere")});
    }

    // The editor's new event for `old`: a changed copy of it, or (another UID)
    // a new event in "home"; titled "Edited", on 12 March 2091 10:00 to 11:00.
    calstore::EventPtr editOf(const calstore::EventPtr& old, bool sameUID) const {
        // With sameUID the edit starts as a copy of the stored event, so it keeps the UID and the
        // calendar. Otherwise Event::event() makes a new event, whose UID differs from the old
        // one, and it is put into Home.
        calstore::EventPtr edited;
        if (sameUID) {
            edited = std::make_shared<calstore::Event>(*old);
        } else {
            edited = calstore::Event::event();
            edited->setCalendar(calendarNamed(QStringLiteral("Home"))->calendar());
        }
        edited->setTitle(QStringLiteral("Edited"));
        // Both branches end with the same title and the same Berlin times, so a failed edit can be
        // spotted by "Edited" in a file.
        edited->setStartDate(berlinAt(2091, 3, 12, 10, 0));
        edited->setEndDate(berlinAt(2091, 3, 12, 11, 0));
        return edited;
    }

    // Turns each posted notification into its describe() text, in the order they were posted. It
    // also checks that every notification came from the loader's sender, so a notification from
    // any other sender fails the test.
    QStringList described() const {
        QStringList texts;
        // An empty list means nothing was posted, and several tests compare against that.
        for (const auto& n : changes.posted()) {
            EXPECT_EQ(n.object, YearViewEventLoader::notificationSender());
            texts << describe(n.userInfo);
        }
        return texts;
    }
    // One text per hook report, built by describeReport as "uid:number". In these tests 1 goes
    // with a new event, 2 with an event the pages read again, and 3 with an event that was
    // removed.
    QStringList reports() const {
        QStringList texts;
        for (const auto& r : hooks->reports()) texts << describeReport(r);
        return texts;
    }

    // Collects the change reports that the writers make while the test runs.
    ScopedHooks hooks;
    // Records the notifications that the writers post.
    ChangeRecorder changes;
    // Holds the log lines, so tests can look for the writers' "ERROR:" messages.
    foundation::LogCapture log;
};

// --- Notes --------------------------------------------------------------------------------

TEST_F(WritersFixture, NotesAreWrittenChangedAndClearedInOneEventOfTheDay) {
    // Checks one day's notes through three calls in turn: they are created, then changed, then
    // cleared, all on the same event and the same page.
    open();
    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    auto page = pageOf(2091);
    auto otherPage = pageOf(2090);
    const MyDatePtr day = MyDate::dateWithDayMonthYear(14, 3, 2091);

    // The first notes make the day's notes event.
    ASSERT_TRUE(YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
        QStringLiteral("Call the bank"), nullptr, work, day, page));
    // The first notes add exactly one entry on 14 March to the 2091 page, and its calendar is the
    // one passed in.
    auto entries = page->eventsForDayAndMonth(14, 3);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front()->calendar(), work);
    const QString uid = entries->front()->event()->uid();
    calstore::EventPtr notes = stored(uid);
    ASSERT_TRUE(notes);
    // The notes event is marked by this location and the fixed title "Notes". It is all-day and
    // covers the Berlin day from 00:00:00 to 23:59:59.
    EXPECT_EQ(notes->location(), QStringLiteral("Zolt:Notes"));
    EXPECT_EQ(notes->title(), QStringLiteral("Notes"));
    EXPECT_EQ(notes->notes(), QStringLiteral("Call the bank"));
    EXPECT_TRUE(notes->isAllDay());
    EXPECT_EQ(inBerlin(notes->startDate()), QStringLiteral("2091-03-14 00:00:00"));
    EXPECT_EQ(inBerlin(notes->endDate()), QStringLiteral("2091-03-14 23:59:59"));
    EXPECT_EQ(notes->calendar()->uid(), work->uid());
    // The first call made one stored event and no duplicate.
    EXPECT_EQ(eventsWithUID(uid).size(), 1);

    // Changed notes keep the event; the caller names no calendar, the day's
    // entry still gets the event's own.
    ASSERT_TRUE(YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
        QStringLiteral("Call the bank at 9"), notes, nullptr, day, page));
    // The second call passes the existing notes event and a null calendar. The entry still belongs
    // to Work because it takes the event's own calendar.
    entries = page->eventsForDayAndMonth(14, 3);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front()->calendar(), work);
    // It is read again from the store so the new text is checked as saved, not only as set on the
    // object.
    notes = stored(uid);
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->notes(), QStringLiteral("Call the bank at 9"));
    EXPECT_EQ(notes->title(), QStringLiteral("Notes"));

    // Emptied notes remove the event from the store and the day.
    ASSERT_TRUE(YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(QString(), notes, nullptr,
                                                                          day, page));
    // An empty string deletes the event. The day's entry goes away and the store has no event with
    // that UID.
    EXPECT_TRUE(page->eventsForDayAndMonth(14, 3)->empty());
    EXPECT_TRUE(eventsWithUID(uid).isEmpty());

    // The page of another year was never touched; nothing was announced.
    EXPECT_EQ(otherPage->entryCount(), 0);
    // None of the three notes writes posted a notification or made a hook report, and no error was
    // logged.
    EXPECT_TRUE(changes.posted().empty());
    EXPECT_TRUE(hooks->reports().empty());
    EXPECT_FALSE(log.contains(QStringLiteral("ERROR")));
}

// Without an existing notes event and without a calendar there is nowhere to save the notes. The
// writer returns false.
TEST_F(WritersFixture, NotesWithoutACalendarAreNotWritten) {
    open();
    auto page = pageOf(2091);
    EXPECT_FALSE(YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
        QStringLiteral("lost?"), nullptr, nullptr, MyDate::dateWithDayMonthYear(2, 2, 2091), page));
    // The page gains no entry. Its update count stays at the 1 from populating it, so the writer
    // did not update the page at all.
    EXPECT_EQ(page->entryCount(), 0);
    EXPECT_EQ(page->updates(), 1);  // only the population's
}

TEST_F(WritersFixture, NotesThatCannotBeSavedAreReportedAsAFailure) {
    // An all-day event "n1" on 14 March stands in for an existing notes event that the store will
    // refuse to overwrite.
    writeAllDay(QStringLiteral("work"), QStringLiteral("n1"), QStringLiteral("20910314"),
                QStringLiteral("20910315"));
    open();
    const calstore::EventPtr notes = stored(QStringLiteral("n1"));
    // This runs after open() and after n1 was read, so the store's copy of n1 is stale when the
    // writer saves it.
    changeUnderneath(QStringLiteral("work"), QStringLiteral("n1"));
    EXPECT_FALSE(YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
        QStringLiteral("new text"), notes, nullptr, MyDate::dateWithDayMonthYear(14, 3, 2091),
        pageOf(2091)));
    // The failure shows up in the log and in the false return value, and the file on disk never
    // gets the new text.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: saving notes event failed!")));
    EXPECT_FALSE(dir.read(QStringLiteral("store/work/n1.ics")).contains("new text"));
}

// --- Start and end times ---------------------------------------------------------------------

struct TimeCase {
    // Gives the case its test name through the name generator of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // The start and end are written without a zone suffix and are read as UTC. In March Berlin is
    // one hour ahead, so "20910310T090000" becomes 10:00 in the stored* texts.
    const char* start;  // UTC, as stored
    const char* end;
    // When true, the start-time writer runs and the end stays where it was. When false, the
    // end-time writer runs and the start stays.
    bool movesStart;
    QDateTime to;  // the new start or end
    // The page's year can differ from the year of the new time. A page lists only days of its own
    // year.
    int pageYear;
    // Days as "MM-DD", in the order the page's daysOf gives them.
    QStringList pageDays;  // where the page lists the event afterwards
    // Berlin local times of the stored event after the write, in the "yyyy-MM-dd HH:mm:ss" form
    // that inBerlin produces.
    const char* storedStart;
    const char* storedEnd;
};

// Runs one test for each TimeCase below.
class TimeUpdateFixture : public WritersFixture, public ::testing::WithParamInterface<TimeCase> {};

// For example, StartLaterOnItsDay moves a 10:00 to 12:00 Berlin event so it starts at 11:00. The
// store then holds 11:00 to 12:00, and the page still lists only 03-10.
TEST_P(TimeUpdateFixture, PageStoreAndNotificationFollowTheNewTime) {
    const TimeCase& c = GetParam();
    const QString uid = QStringLiteral("meet");
    writeTimed(QStringLiteral("work"), uid, QString::fromLatin1(c.start),
               QString::fromLatin1(c.end));
    open();
    auto page = pageOf(c.pageYear);
    // The writer is given the store's own event object, the same object the page listed.
    const calstore::EventPtr event = stored(uid);
    ASSERT_TRUE(event);

    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    const bool saved =
        c.movesStart
            ? YearViewEventLoader::updateStartTimeForEventOnCalOnView(c.to, event, work, page)
            : YearViewEventLoader::updateEndTimeForEventOnCalOnView(c.to, event, work, page);
    // A time writer that is given a page returns true only when the save succeeded. Every case
    // here expects success.
    ASSERT_TRUE(saved);

    // This checks that the page moved the event in both directions: it added days the event now
    // covers and dropped days it left.
    EXPECT_EQ(page->daysOf(uid), c.pageDays);
    const calstore::EventPtr after = stored(uid);
    ASSERT_TRUE(after);
    EXPECT_EQ(inBerlin(after->startDate()), QString::fromLatin1(c.storedStart));
    EXPECT_EQ(inBerlin(after->endDate()), QString::fromLatin1(c.storedEnd));
    // Notifications name only the date that changed: startDate for the start writer, endDate for
    // the end writer.
    const QString changesText =
        c.movesStart ? QStringLiteral("startDate") : QStringLiteral("endDate");
    EXPECT_EQ(
        described(),
        QStringList{QStringLiteral("changes=%1, event=meet/meet, origin=Zolt").arg(changesText)});
    // Time writers that are given a page make no hook report, because the page is updated
    // directly.
    EXPECT_TRUE(hooks->reports().empty());
}

// EndIntoTheNextYear traces like this: 20:00 Berlin on 31 December 2091 up to 01:00 on 1 January
// 2092 still lists only 12-31 on the 2091 page, because that page has no day in 2092.
INSTANTIATE_TEST_SUITE_P(
    Writers, TimeUpdateFixture,
    ::testing::Values(TimeCase{"StartLaterOnItsDay",
                               "20910310T090000",
                               "20910310T110000",
                               true,
                               berlinAt(2091, 3, 10, 11, 0),
                               2091,
                               {QStringLiteral("03-10")},
                               "2091-03-10 11:00:00",
                               "2091-03-10 12:00:00"},
                      TimeCase{"StartIntoTheDayBefore",
                               "20910310T090000",
                               "20910310T110000",
                               true,
                               berlinAt(2091, 3, 9, 20, 0),
                               2091,
                               {QStringLiteral("03-09"), QStringLiteral("03-10")},
                               "2091-03-09 20:00:00",
                               "2091-03-10 12:00:00"},
                      TimeCase{"StartLeavesTheDayBefore",
                               "20910309T210000",
                               "20910310T010000",
                               true,
                               berlinAt(2091, 3, 10, 0, 30),
                               2091,
                               {QStringLiteral("03-10")},
                               "2091-03-10 00:30:00",
                               "2091-03-10 02:00:00"},
                      TimeCase{"EndIntoTheNextDay",
                               "20910310T090000",
                               "20910310T110000",
                               false,
                               berlinAt(2091, 3, 11, 9, 0),
                               2091,
                               {QStringLiteral("03-10"), QStringLiteral("03-11")},
                               "2091-03-10 10:00:00",
                               "2091-03-11 09:00:00"},
                      TimeCase{"EndBackIntoItsStartDay",
                               "20910309T210000",
                               "20910310T010000",
                               false,
                               berlinAt(2091, 3, 9, 23, 30),
                               2091,
                               {QStringLiteral("03-09")},
                               "2091-03-09 22:00:00",
                               "2091-03-09 23:30:00"},
                      TimeCase{"EndIntoTheNextYear",
                               "20911231T190000",
                               "20911231T210000",
                               false,
                               berlinAt(2092, 1, 1, 1, 0),
                               2091,
                               {QStringLiteral("12-31")},
                               "2091-12-31 20:00:00",
                               "2092-01-01 01:00:00"},
                      TimeCase{"StartIntoThePreviousYear",
                               "20920101T090000",
                               "20920101T110000",
                               true,
                               berlinAt(2091, 12, 31, 22, 0),
                               2092,
                               {QStringLiteral("01-01")},
                               "2091-12-31 22:00:00",
                               "2092-01-01 12:00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter chooses the writer: true runs the start-time writer and false runs the end-time
// writer.
class FailedTimeFixture : public WritersFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedTimeFixture, ATimeThatCannotBeSavedIsNotAnnounced) {
    // One test covers both time writers on the same refused event.
    const bool movesStart = GetParam();
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr event = stored(QStringLiteral("meet"));
    changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));

    // Both new times differ from the stored 10:00 start and 12:00 end, so each call really tries
    // to write.
    const QDateTime to = berlinAt(2091, 3, 10, movesStart ? 11 : 13, 0);
    // The calendar is null and the page is a throwaway made inline. Neither keeps the refused save
    // from failing.
    EXPECT_FALSE(movesStart ? YearViewEventLoader::updateStartTimeForEventOnCalOnView(
                                  to, event, nullptr, pageOf(2091))
                            : YearViewEventLoader::updateEndTimeForEventOnCalOnView(
                                  to, event, nullptr, pageOf(2091)));
    // The refusal is logged, and neither a notification nor a report follows it.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: updating event start/end times failed!")));
    EXPECT_TRUE(changes.posted().empty());
    EXPECT_TRUE(hooks->reports().empty());
}

// Names the two instances "Start" and "End".
INSTANTIATE_TEST_SUITE_P(Writers, FailedTimeFixture, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Start" : "End");
});

// A move has no page argument. Instead of updating a page it posts a "dates" notification and
// reports the UID with 2, so every page reads the event again.
TEST_F(WritersFixture, AMovedEventIsSavedAnnouncedAndReadAgainAcrossYears) {
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20911231T090000"),
               QStringLiteral("20911231T100000"));
    open();
    const calstore::EventPtr event = stored(QStringLiteral("meet"));

    // The move goes from 31 December 2091 to 2 January 2092, across a year boundary. A single
    // stored event remains, at the new Berlin times.
    ASSERT_TRUE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        berlinAt(2092, 1, 2, 10, 0), berlinAt(2092, 1, 2, 11, 0), event));
    const auto all = eventsWithUID(QStringLiteral("meet"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(inBerlin(all.first()->startDate()), QStringLiteral("2092-01-02 10:00:00"));
    EXPECT_EQ(inBerlin(all.first()->endDate()), QStringLiteral("2092-01-02 11:00:00"));
    EXPECT_EQ(described(),
              QStringList{QStringLiteral("changes=dates, event=meet/meet, origin=Zolt")});
    EXPECT_EQ(reports(), QStringList{QStringLiteral("meet:2")});
}

// When the move is refused, nothing is announced. The "meet:2" report is still made, so the pages
// read the event again and show it where the store still has it.
TEST_F(WritersFixture, AMoveThatCannotBeSavedIsOnlyReadAgain) {
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr event = stored(QStringLiteral("meet"));
    // This makes the move's save fail in the way the other failure tests do.
    changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));

    EXPECT_FALSE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        berlinAt(2091, 3, 11, 10, 0), berlinAt(2091, 3, 11, 11, 0), event));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: updating event after move failed!")));
    EXPECT_TRUE(changes.posted().empty());
    // Only the report, and no notification, follows the failed move.
    EXPECT_EQ(reports(), QStringList{QStringLiteral("meet:2")});
}

// --- Edited events -------------------------------------------------------------------------

TEST_F(WritersFixture, AnEditedEventWithItsOwnUIDIsUpdatedInPlace) {
    // The same timed meeting, 09:00 to 11:00 UTC on 10 March 2091, is the starting point for every
    // edit test.
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr old = stored(QStringLiteral("meet"));
    // A copy keeps the UID, so the writer takes the path that updates the event in place instead
    // of replacing it.
    auto edited = std::make_shared<calstore::Event>(*old);
    edited->setTitle(QStringLiteral("Edited"));

    // updateEventWithEvent is given the old event and the edit, and here no attendees.
    ASSERT_TRUE(YearViewEventLoader::updateEventWithEvent(old, edited));
    const auto all = eventsWithUID(QStringLiteral("meet"));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first()->title(), QStringLiteral("Edited"));
    // An in-place update is reported as a read-again (2) of the one UID.
    EXPECT_EQ(reports(), QStringList{QStringLiteral("meet:2")});
    // The notification carries both the old and the new UID and no event object. For an in-place
    // edit both UIDs are "meet".
    EXPECT_EQ(described(),
              QStringList{QStringLiteral(
                  "changes=updated, event=null, old-uid=meet, origin=Zolt, uid=meet")});
}

// The replacement is a new event with a new UID in Home, so the writer saves the new event and
// removes the old one.
TEST_F(WritersFixture, AnEditedEventWithANewUIDReplacesTheOldOne) {
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr old = stored(QStringLiteral("meet"));
    auto replacement = calstore::Event::event();
    replacement->setCalendar(calendarNamed(QStringLiteral("Home"))->calendar());
    replacement->setTitle(QStringLiteral("Replacement"));
    replacement->setStartDate(berlinAt(2091, 3, 12, 10, 0));
    replacement->setEndDate(berlinAt(2091, 3, 12, 11, 0));

    // This passes an empty attendee list, so no attendee write takes part in the edit.
    ASSERT_TRUE(YearViewEventLoader::updateEventWithEventAndAttendees(old, replacement, {}));
    // The UID that Event::event() gave the replacement, kept so the store and the report can be
    // checked against it.
    const QString newUID = replacement->uid();
    EXPECT_TRUE(eventsWithUID(QStringLiteral("meet")).isEmpty());
    ASSERT_EQ(eventsWithUID(newUID).size(), 1);
    EXPECT_EQ(eventsWithUID(newUID).first()->title(), QStringLiteral("Replacement"));
    ASSERT_EQ(hooks->reports().size(), 1u);
    // One report covers both events, with the old UID removed (3) and the new one added (1), in a
    // single map.
    EXPECT_EQ(hooks->reports().front(), (QVariantMap{{QStringLiteral("meet"), 3}, {newUID, 1}}));
    EXPECT_EQ(
        described(),
        QStringList{QStringLiteral("changes=updated, event=null, old-uid=meet, origin=Zolt, uid=%1")
                        .arg(newUID)});
}

// A failed save of the edit: the old event stays as the store has it, and
// nothing is announced.
class FailedEditFixture : public WritersFixture, public ::testing::WithParamInterface<bool> {};

// The same log text is expected in both cases, whether the event changed underneath (same UID) or
// its new calendar is gone (new UID).
TEST_P(FailedEditFixture, KeepsTheOldEventAndAnnouncesNothing) {
    const bool sameUID = GetParam();
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr old = stored(QStringLiteral("meet"));
    const calstore::EventPtr edited = editOf(old, sameUID);
    if (sameUID)  // another program changed the event meanwhile
        changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));
    else  // the target calendar went away meanwhile
        ASSERT_TRUE(store->removeCalendar(store->calendarWithUID(QStringLiteral("home"))));

    // The edit's save fails before anything is removed, so the old file stays exactly as
    // writeTimed wrote it.
    EXPECT_FALSE(YearViewEventLoader::updateEventWithEvent(old, edited));
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR: event update failed! (creation of new event data)")));
    // This reads the file from disk, so the check does not depend on what the store has in memory.
    const QByteArray file = dir.read(QStringLiteral("store/work/meet.ics"));
    EXPECT_TRUE(file.contains("SUMMARY:meet"));
    EXPECT_FALSE(file.contains("Edited"));
    // There is still exactly one "meet", and no notification or report follows the failure.
    EXPECT_EQ(eventsWithUID(QStringLiteral("meet")).size(), 1);
    EXPECT_TRUE(changes.posted().empty());
    EXPECT_TRUE(hooks->reports().empty());
}

// The instances are named after the UID case they run.
INSTANTIATE_TEST_SUITE_P(Writers, FailedEditFixture, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SameUID" : "NewUID");
});

// The new event in Work is saved, but removing the stale "meet" is refused. The call then returns
// false, and both events exist side by side.
TEST_F(WritersFixture, AnOldEventThatCannotBeRemovedStaysBesideTheNewOne) {
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr old = stored(QStringLiteral("meet"));
    changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));
    auto replacement = calstore::Event::event();
    replacement->setCalendar(calendarNamed(QStringLiteral("Work"))->calendar());
    replacement->setTitle(QStringLiteral("Replacement"));
    replacement->setStartDate(berlinAt(2091, 3, 12, 10, 0));
    replacement->setEndDate(berlinAt(2091, 3, 12, 11, 0));

    // The log names the removal of the old event as the step that failed, unlike the creation
    // failure above.
    EXPECT_FALSE(YearViewEventLoader::updateEventWithEvent(old, replacement));
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR: event update failed! (deletion of old event data)")));
    const QString newUID = replacement->uid();
    EXPECT_EQ(eventsWithUID(QStringLiteral("meet")).size(), 1);
    EXPECT_EQ(eventsWithUID(newUID).size(), 1);
    // Only the new event is news; the old one is still there.
    EXPECT_EQ(reports(), QStringList{newUID + QStringLiteral(":1")});
    // The notification is still posted even though the call returned false, because the new event
    // really was saved.
    EXPECT_EQ(
        described(),
        QStringList{QStringLiteral("changes=updated, event=null, old-uid=meet, origin=Zolt, uid=%1")
                        .arg(newUID)});
}

// The attendees and the event data of an edit are one step.
class FailedAttendeesFixture : public WritersFixture, public ::testing::WithParamInterface<bool> {};

// The attendee write fails after the event data was saved. The writer then takes the saved edit
// back, so the store looks as it did before the call.
TEST_P(FailedAttendeesFixture, TakeTheSavedEditBackAndAnnounceNothing) {
    const bool sameUID = GetParam();
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    const calstore::EventPtr old = stored(QStringLiteral("meet"));
    const calstore::EventPtr edited = editOf(old, sameUID);

    // Arms a failure for the next attendee write only, so it is set just before the writer runs.
    testhooks::failNextAttendeeWrite();
    // One attendee with an empty address URL is enough to make the writer reach its attendee step.
    EXPECT_FALSE(YearViewEventLoader::updateEventWithEventAndAttendees(
        old, edited, {MyAttendee::initWithNameAndAddress(QStringLiteral("Ann"), QUrl())}));
    EXPECT_TRUE(
        log.contains(QStringLiteral("ERROR: event update failed! (attendees of new event data)")));
    // The old event as it was, and nothing beside it.
    const auto all = eventsWithUID(QStringLiteral("meet"));
    ASSERT_EQ(all.size(), 1);
    // "meet" keeps its title and its 10:00 Berlin start, so the taken-back edit left nothing of
    // its own behind.
    EXPECT_EQ(all.first()->title(), QStringLiteral("meet"));
    EXPECT_EQ(inBerlin(all.first()->startDate()), QStringLiteral("2091-03-10 10:00:00"));
    if (!sameUID) {
        // With a new UID, no event with the edit's UID stays in the store.
        EXPECT_TRUE(eventsWithUID(edited->uid()).isEmpty());
    }
    // No file is left in home under the edit's UID. With the same UID that name is home/meet.ics,
    // which never existed.
    EXPECT_TRUE(dir.read(QStringLiteral("store/home/%1.ics").arg(edited->uid())).isEmpty());
    // The old file on disk was not left holding the edit.
    EXPECT_FALSE(dir.read(QStringLiteral("store/work/meet.ics")).contains("Edited"));
    EXPECT_TRUE(changes.posted().empty());
    EXPECT_TRUE(hooks->reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, FailedAttendeesFixture, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SameUID" : "NewUID");
});

// --- The page's events are never changed in place --------------------------------------------

enum class Writer { Start, End, Move, Notes };
// Gives the case its test name.
struct SharedCase {
    const char* name;
    Writer writer;
    // When true, the event's file is rewritten after open(), so the writer's save is refused.
    bool fails;  // another program changed the event's file first
};

// Each SharedCase runs one of the four writers that can be given the page's own event.
class SharedEventFixture : public WritersFixture,
                           public ::testing::WithParamInterface<SharedCase> {};

// The event a page lists is read by job threads and offscreen renders while a
// writer runs: the writer saves a copy, which takes its place once saved.
TEST_P(SharedEventFixture, TheWriterSavesACopyAndThePageListsItOnlyOnceSaved) {
    // Every writer receives the very object the page lists. Afterwards that object must still hold
    // what was read, whatever the writer did.
    const SharedCase& c = GetParam();
    writeEvent(QStringLiteral("work"), QStringLiteral("meet"),
               {QStringLiteral("DTSTART:20910310T090000Z"),
                QStringLiteral("DTEND:20910310T110000Z"), QStringLiteral("DESCRIPTION:old notes")});
    open();
    auto page = pageOf(2091);
    const auto entries = page->eventsForDayAndMonth(10, 3);
    ASSERT_EQ(entries->size(), 1u);
    // The page's own event, which other threads may be reading at the same moment.
    const calstore::EventPtr shown = entries->front()->event();
    // A value copy taken before the write, for comparing the shown object against afterwards.
    const calstore::Event before = *shown;
    if (c.fails) changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));

    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    bool ok = false;
    // The new times all fall on 11 March 2091, and only the notes writer keeps the event where it
    // was.
    switch (c.writer) {
        case Writer::Start:
            ok = YearViewEventLoader::updateStartTimeForEventOnCalOnView(
                berlinAt(2091, 3, 11, 9, 0), shown, work, page);
            break;
        case Writer::End:
            ok = YearViewEventLoader::updateEndTimeForEventOnCalOnView(berlinAt(2091, 3, 11, 13, 0),
                                                                       shown, work, page);
            break;
        case Writer::Move:
            ok = YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
                berlinAt(2091, 3, 11, 9, 0), berlinAt(2091, 3, 11, 10, 0), shown);
            break;
        case Writer::Notes:
            ok = YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
                QStringLiteral("new notes"), shown, nullptr,
                MyDate::dateWithDayMonthYear(10, 3, 2091), page);
            break;
    }
    // Every writer returns true exactly when its save was not refused.
    EXPECT_EQ(ok, !c.fails);

    // The event the page listed is as it was read.
    EXPECT_EQ(shown->startDate(), before.startDate());
    EXPECT_EQ(shown->endDate(), before.endDate());
    EXPECT_EQ(shown->notes(), QStringLiteral("old notes"));
    EXPECT_EQ(shown->dateStamp(), before.dateStamp());

    // After a refusal the page keeps the very same object on 10 March.
    if (c.fails) {
        // Nothing saved: the page still lists the event it had, where it had it.
        EXPECT_EQ(page->daysOf(QStringLiteral("meet")), QStringList{QStringLiteral("03-10")});
        // The comparison is by pointer, not by value: the page's entry is the original shared
        // object.
        EXPECT_EQ(page->eventsForDayAndMonth(10, 3)->front()->event(), shown);
        EXPECT_TRUE(changes.posted().empty());
        return;
    }
    // The move is read again by the pages through the change report; the
    // other writers list the saved copy themselves.
    if (c.writer == Writer::Move) return;
    // The last listed day is where the saved copy is looked up. For the end writer the event
    // covers 03-10 and 03-11, so the lookup uses day 11.
    const QStringList days = page->daysOf(QStringLiteral("meet"));
    ASSERT_FALSE(days.isEmpty());
    // "03-11".right(2) gives "11", which becomes 11. The month is always March in these cases.
    const int day = days.last().right(2).toInt();
    const calstore::EventPtr listed = page->eventsForDayAndMonth(day, 3)->front()->event();
    // The page now lists a different object from the one the writer was given, so the saved copy
    // replaced it.
    EXPECT_NE(listed, shown);
    const calstore::EventPtr inStore = stored(QStringLiteral("meet"));
    ASSERT_TRUE(inStore);
    // The replacement holds the dates and the notes as the store saved them.
    EXPECT_EQ(listed->startDate(), inStore->startDate());
    EXPECT_EQ(listed->endDate(), inStore->endDate());
    EXPECT_EQ(listed->notes(), inStore->notes());
}

// Each writer is run once with a save that succeeds and once with a save that is refused.
INSTANTIATE_TEST_SUITE_P(Writers, SharedEventFixture,
                         ::testing::Values(SharedCase{"Start", Writer::Start, false},
                                           SharedCase{"End", Writer::End, false},
                                           SharedCase{"Move", Writer::Move, false},
                                           SharedCase{"Notes", Writer::Notes, false},
                                           SharedCase{"StartRefused", Writer::Start, true},
                                           SharedCase{"EndRefused", Writer::End, true},
                                           SharedCase{"MoveRefused", Writer::Move, true},
                                           SharedCase{"NotesRefused", Writer::Notes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread keeps reading the event that the page first listed, while the main thread saves twenty
// new end times one after another.
TEST_F(WritersFixture, ARenderReadingThePagesEventWhileAWriterSavesSeesItUnchanged) {
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    auto page = pageOf(2091);
    const calstore::EventPtr shown = page->eventsForDayAndMonth(10, 3)->front()->event();
    const QDateTime start = shown->startDate();
    const QDateTime end = shown->endDate();

    // An offscreen render reads the event over and over while the writer saves.
    std::atomic<bool> stop{false};
    std::atomic<int> changedSeen{0};
    // It counts every read where the start or the end differs from the values read before the
    // thread started. Any write into the shared object would make that count rise.
    std::thread render([&] {
        while (!stop) {
            if (shown->startDate() != start || shown->endDate() != end) ++changedSeen;
        }
    });
    // Each pass gives the writer the object the page lists now, which is the copy saved in the
    // previous pass.
    calstore::EventPtr current = shown;
    // The end moves by one minute per pass, to 12:01, 12:02 and so on up to 12:20 Berlin on 10
    // March.
    for (int minute = 1; minute <= 20; ++minute) {
        ASSERT_TRUE(YearViewEventLoader::updateEndTimeForEventOnCalOnView(
            berlinAt(2091, 3, 10, 12, minute), current, nullptr, page));
        current = page->eventsForDayAndMonth(10, 3)->front()->event();
    }
    // The thread is stopped and joined before the count is read.
    stop = true;
    render.join();
    // The reading thread never saw a changed date, while the store ends with the last end time
    // written, 12:20.
    EXPECT_EQ(changedSeen, 0);
    EXPECT_EQ(inBerlin(stored(QStringLiteral("meet"))->endDate()),
              QStringLiteral("2091-03-10 12:20:00"));
}

// --- Deleting and creating -----------------------------------------------------------------

enum class DeleteKind {
    // A stored event deleted through its day record.
    StoredRecord,
    // The record is marked new, which tells the writer that the event is not in the store.
    NewRecord,
    // deleteEventC is given just the event, with no record.
    EventOnly,
    // The same deletion as StoredRecord, run from a thread that is not the main one.
    StoredRecordOffMain,
    // The event's file is rewritten first, so the store refuses to remove it.
    ChangedUnderneath
};
// Gives the case its test name.
struct DeleteCase {
    const char* name;
    DeleteKind kind;
    // The value the delete call is expected to return.
    bool result;
    // Whether the store still has an event with the UID "meet" afterwards.
    bool stillStored;
    bool announced;  // "deleted" posted
    // The one report text expected, as "uid:number".
    const char* report;
};

// Runs one test for each DeleteCase below.
class DeleteFixture : public WritersFixture, public ::testing::WithParamInterface<DeleteCase> {};

// Every case deletes the same stored "meet". Each case varies only how the call is made or what
// stands in its way.
TEST_P(DeleteFixture, RemovesAnnouncesAndReports) {
    const DeleteCase& c = GetParam();
    writeTimed(QStringLiteral("work"), QStringLiteral("meet"), QStringLiteral("20910310T090000"),
               QStringLiteral("20910310T110000"));
    open();
    // A day record holding the store's event, as a page's entry would.
    auto record = std::make_shared<EventDay>();
    record->setEvent(stored(QStringLiteral("meet")));
    bool result = false;
    switch (c.kind) {
        case DeleteKind::StoredRecord:
            result = YearViewEventLoader::deleteEvent(record);
            break;
        case DeleteKind::NewRecord:
            // A record marked new is deleted without touching the store. The event stays stored
            // and nothing is posted, but the pages still get the "meet:3" report.
            record->setIsNew(true);
            result = YearViewEventLoader::deleteEvent(record);
            break;
        case DeleteKind::EventOnly:
            // deleteEventC deletes, announces and reports in the same way as deleting a stored
            // record.
            result = YearViewEventLoader::deleteEventC(record->event());
            break;
        case DeleteKind::StoredRecordOffMain:
            // The find panel deletes found events from a thread of its own.
            std::thread([&] { result = YearViewEventLoader::deleteEvent(record); }).join();
            // The hooks counted exactly one report made off the main thread, the one from this
            // deletion.
            EXPECT_EQ(hooks->reportsOffMain(), 1);
            break;
        case DeleteKind::ChangedUnderneath:
            // Here the event is changed after open(), so the deletion is refused and logged.
            changeUnderneath(QStringLiteral("work"), QStringLiteral("meet"));
            result = YearViewEventLoader::deleteEvent(record);
            EXPECT_TRUE(log.contains(QStringLiteral("ERROR: deleting event failed!")));
            break;
    }
    // In the refused case the result is false and the event is still stored. The report becomes
    // "meet:2", so the pages read it again instead of dropping it.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(!eventsWithUID(QStringLiteral("meet")).isEmpty(), c.stillStored);
    // Only a deletion that removed the event from the store posts a "deleted" notification with
    // its calendar and UID.
    EXPECT_EQ(described(),
              c.announced
                  ? QStringList{QStringLiteral(
                        "calendar=work, changes=deleted, event=null, origin=Zolt, uid=meet")}
                  : QStringList());
    EXPECT_EQ(reports(), QStringList{QString::fromLatin1(c.report)});
}

// The cases differ in result, in what is still stored, in announcement and in report, as the
// fields above say.
INSTANTIATE_TEST_SUITE_P(
    Writers, DeleteFixture,
    ::testing::Values(
        DeleteCase{"StoredRecord", DeleteKind::StoredRecord, true, false, true, "meet:3"},
        // Not in the store yet: nothing to remove or announce, but the pages drop it.
        DeleteCase{"NewRecord", DeleteKind::NewRecord, true, true, false, "meet:3"},
        DeleteCase{"EventWithoutRecord", DeleteKind::EventOnly, true, false, true, "meet:3"},
        DeleteCase{"FromAnotherThread", DeleteKind::StoredRecordOffMain, true, false, true,
                   "meet:3"},
        // Still in the store: not announced, and the pages read it again.
        DeleteCase{"ChangedUnderneath", DeleteKind::ChangedUnderneath, false, true, false,
                   "meet:2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new event is saved into Work. Nothing is posted or reported, and a page that did not list it
// gains no entry.
TEST_F(WritersFixture, ANewlyCreatedEventIsSavedWithoutAnnouncement) {
    open();
    auto event = calstore::Event::event();
    event->setCalendar(calendarNamed(QStringLiteral("Work"))->calendar());
    event->setTitle(QStringLiteral("Fresh"));
    event->setStartDate(berlinAt(2091, 5, 1, 10, 0));
    event->setEndDate(berlinAt(2091, 5, 1, 10, 1));  // made at least 300 seconds long
    auto page = pageOf(2091);

    ASSERT_TRUE(YearViewEventLoader::storeNewlyCreatedEventOnCalOnView(
        event, calendarNamed(QStringLiteral("Work")), page));
    // The event passed in has its UID, so the store is searched with that UID.
    const auto all = eventsWithUID(event->uid());
    ASSERT_EQ(all.size(), 1);
    // The one-minute event is saved ending at 10:05, which is start + 300 seconds.
    EXPECT_EQ(inBerlin(all.first()->endDate()), QStringLiteral("2091-05-01 10:05:00"));
    // Because the page never listed the event, the writer adds nothing to it.
    EXPECT_EQ(page->entryCount(), 0);
    EXPECT_TRUE(changes.posted().empty());
    EXPECT_TRUE(hooks->reports().empty());
}

// A new event gets the alarm the preferences give events of its kind: none by
// default, then the one set for timed or for full-day events.
TEST_F(WritersFixture, ANewEventGetsTheDefaultAlarmOfItsKind) {
    // This test writes the general preferences, and its last step sets both alarm values back to
    // none.
    open();
    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    // Saves a one-hour timed event or a full-day event on 2 May 2091 with no page. It returns the
    // saved copy that the writer hands out through its last argument.
    auto make = [&](bool allDay) {
        auto event = calstore::Event::event();
        event->setCalendar(work->calendar());
        event->setTitle(QStringLiteral("Fresh"));
        event->setIsAllDay(allDay);
        event->setStartDate(allDay ? berlinAt(2091, 5, 2) : berlinAt(2091, 5, 1, 10));
        event->setEndDate(allDay ? berlinAt(2091, 5, 2, 23, 59, 59) : berlinAt(2091, 5, 1, 11));
        calstore::EventPtr saved;
        EXPECT_TRUE(
            YearViewEventLoader::storeNewlyCreatedEventOnCalOnView(event, work, nullptr, &saved));
        return saved;
    };
    // Only the two alarm keys of the general dictionary are replaced. Its other entries are
    // written back unchanged.
    auto setDefaults = [](const char* timed, const char* fullday) {
        QVariantMap general =
            foundation::Defaults::standard().dictionaryForKey(PrefGroups::general);
        general.insert(QStringLiteral("Default Alarm Timed"), QString::fromLatin1(timed));
        general.insert(QStringLiteral("Default Alarm Fullday"), QString::fromLatin1(fullday));
        foundation::Defaults::standard().setObject(PrefGroups::general, general);
    };
    // With "none" for both kinds, a new event gets no alarm.
    setDefaults("none", "none");
    const auto plain = make(false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->alarms().isEmpty());

    // "-PT15M" becomes an offset of -900 seconds. "-PT15H" on a full-day event starting 2 May
    // 00:00 Berlin fires 15 hours earlier, at 09:00 on 1 May.
    setDefaults("-PT15M", "-PT15H");
    const auto timed = make(false);
    const auto fullday = make(true);
    ASSERT_TRUE(timed && fullday);
    ASSERT_EQ(timed->alarms().size(), 1);
    // This checks the saved copy's offset, in seconds, against the timed setting.
    EXPECT_EQ(timed->alarms()[0].offset(), -15 * 60);
    ASSERT_EQ(fullday->alarms().size(), 1);
    // The full-day alarm is checked by its trigger time, worked out from the event's start and end
    // with the full-day flag set.
    EXPECT_EQ(fullday->alarms()[0].triggerFor(fullday->startDate(), fullday->endDate(), true),
              berlinAt(2091, 5, 1, 9));
    // Written as a display alarm with a text, read back from the store.
    const auto stored = eventsWithUID(timed->uid());
    // The alarm is also in the store, not only on the object the writer returned.
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored.first()->alarms().size(), 1);
    // The stored alarm is a DISPLAY alarm whose description is the event's title.
    EXPECT_EQ(stored.first()->alarms()[0].action, QStringLiteral("DISPLAY"));
    EXPECT_EQ(stored.first()->alarms()[0].description, QStringLiteral("Fresh"));

    // A text that is no length gives no alarm.
    setDefaults("soon", "none");
    // "soon" is not a duration, so even the timed event gets no alarm.
    EXPECT_TRUE(make(false)->alarms().isEmpty());
    // Puts both values back to none, the state this test began by setting.
    setDefaults("none", "none");
}

// A new event that the page already lists, added by another view, is swapped for the copy the
// store saved.
TEST_F(WritersFixture, ANewEventThePageListsIsReplacedThereByItsSavedCopy) {
    open();
    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    auto event = calstore::Event::event();
    event->setCalendar(work->calendar());
    event->setTitle(QStringLiteral("Fresh"));
    event->setStartDate(berlinAt(2091, 5, 1, 10, 0));
    event->setEndDate(berlinAt(2091, 5, 1, 10, 1));
    // The week view put its new event on the page's day.
    auto page = pageOf(2091);
    // The unsaved event is placed on 1 May as a full page load would place it, so the page holds
    // the caller's object.
    page->threadedAddEventFromCalendarForDayInMonthInFullLoading(event, work, 1, 5, false);

    // The writer is given the same object that the page lists.
    ASSERT_TRUE(YearViewEventLoader::storeNewlyCreatedEventOnCalOnView(event, work, page));
    // The caller's event still ends at 10:01. The 300-second minimum went only into the saved
    // copy.
    EXPECT_EQ(inBerlin(event->endDate()), QStringLiteral("2091-05-01 10:01:00"));
    const auto entries = page->eventsForDayAndMonth(1, 5);
    ASSERT_EQ(entries->size(), 1u);
    // The page's entry is now a different object with the same UID, ending at 10:05 as stored, and
    // still on Work.
    EXPECT_NE(entries->front()->event(), event);
    EXPECT_EQ(entries->front()->event()->uid(), event->uid());
    EXPECT_EQ(inBerlin(entries->front()->event()->endDate()),
              QStringLiteral("2091-05-01 10:05:00"));
    EXPECT_EQ(entries->front()->calendar(), work);
}

}  // namespace
