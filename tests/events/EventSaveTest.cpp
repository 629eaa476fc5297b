// Saving from the event editor: the check of the entries, the dates and the
// rule a save builds, and what the store file holds afterwards.

#include "data/MyNthWeekDay.h"
#include "events/EditorTestSupport.h"
#include "events/MyDatePicker.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/store/Capabilities.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestTimes.h"

#include <QFile>

#include <gtest/gtest.h>

using testtimes::berlinAt;
using writerstest::ChangeRecorder;

namespace {

using testtimes::inBerlin;

// -- Dates

TEST(EventSaveDates, TheRangeAndTheTimeFieldsGiveStartAndEnd) {
    // Every expected time is read through inBerlin, so the user calendar is set to Europe/Berlin
    // for the scope of this test.
    ScopedUserCalendar berlin{"Europe/Berlin", 2, 4};
    // interval is the span of the picked range in seconds. A negative span runs backwards: Mar 15
    // minus two days makes Mar 13 the start date, which is paired with the 09:00 start time. With
    // fullday, the last day is day plus interval: 3*86400-2 from Mar 13 00:00 lands on Mar 15, so
    // the end is Mar 16 00:00. 86400 from Mar 13 09:05 lands on Mar 14, so the end is Mar 15.
    const struct {
        const char* name;
        QDateTime day;
        double interval;
        bool fullday;
        QDateTime startTime, endTime;
        const char *start, *end;
    } cases[] = {
        // Nothing is widened here: the store bridge gives the event its shortest length.
        {"zero-length range", berlinAt(2024, 3, 13, 9, 5), 0, false, berlinAt(2024, 3, 13, 9, 5),
         berlinAt(2024, 3, 13, 9, 5), "2024-03-13 09:05", "2024-03-13 09:05"},
        // A late-evening event stays on its day.
        {"late evening", berlinAt(2024, 3, 13, 23, 57), 120, false, berlinAt(2024, 3, 13, 23, 57),
         berlinAt(2024, 3, 13, 23, 59), "2024-03-13 23:57", "2024-03-13 23:59"},
        {"over midnight", berlinAt(2024, 3, 13, 23, 0), 5400, false, berlinAt(2024, 3, 13, 23, 0),
         berlinAt(2024, 3, 14, 0, 30), "2024-03-13 23:00", "2024-03-14 00:30"},
        // The times are taken as picked, also an end before the start.
        {"end before start", berlinAt(2024, 3, 13, 10, 0), 0, false, berlinAt(2024, 3, 13, 10, 0),
         berlinAt(2024, 3, 13, 9, 0), "2024-03-13 10:00", "2024-03-13 09:00"},
        {"range picked backwards", berlinAt(2024, 3, 15, 9, 0), -2 * 86400.0, false,
         berlinAt(2024, 3, 15, 9, 0), berlinAt(2024, 3, 15, 11, 0), "2024-03-13 09:00",
         "2024-03-15 11:00"},
        // Full days end at the start of the day after the last.
        {"one full day",
         berlinAt(2024, 3, 13),
         0,
         true,
         {},
         {},
         "2024-03-13 00:00",
         "2024-03-14 00:00"},
        {"three full days as opened",
         berlinAt(2024, 3, 13),
         3 * 86400.0 - 2,
         true,
         {},
         {},
         "2024-03-13 00:00",
         "2024-03-16 00:00"},
        {"full day from a timed start",
         berlinAt(2024, 3, 13, 9, 5),
         86400,
         true,
         {},
         {},
         "2024-03-13 00:00",
         "2024-03-15 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // startEndFromRange is static, so each case runs without an editor: the date and time of
        // the range come from day and interval, the clock times from startTime and endTime, and
        // fullday drops the times.
        const auto made = EventConfigController::startEndFromRange(c.day, c.interval, c.fullday,
                                                                   c.startTime, c.endTime);
        // Only the first 16 characters are compared, which is the date and the minute as in
        // "2024-03-13 09:05", so whatever inBerlin writes after the minute does not count.
        EXPECT_EQ(inBerlin(made.start).left(16), QString::fromLatin1(c.start));
        EXPECT_EQ(inBerlin(made.end).left(16), QString::fromLatin1(c.end));
    }
}

// -- The rule

TEST(EventSaveRule, EveryKindAndPrecedence) {
    // Builds an ordinal weekday. The cases show weekday 3 as TU and 6 as FR, with week -1 meaning
    // the last, so nth(3, 2) is written as 2TU.
    const auto nth = [](int weekday, int week) {
        return std::make_shared<MyNthWeekDay>(weekday, week);
    };
    // A rule record with the repeat flag set. The cases map type 0 to 3 onto DAILY, WEEKLY,
    // MONTHLY and YEARLY, and an interval of 1 is left out of the text.
    const auto rule = [](int type, int interval = 1) {
        LocalRecurrenceRule r;
        r.rule = true;
        r.recurrenceType = type;
        r.recurrenceInterval = interval;
        return r;
    };
    // A null text means toStoreRule must return no value at all.
    struct Case {
        const char* name;
        LocalRecurrenceRule record;
        const char* text;  // none: no rule
    };
    std::vector<Case> cases;
    cases.push_back({"daily", rule(0, 2), "FREQ=DAILY;INTERVAL=2"});
    cases.push_back({"weekly", rule(1), "FREQ=WEEKLY"});
    {
        auto r = rule(1, 3);
        // Day numbers 2 and 4 come out as MO and WE, in the order given.
        r.daysOfTheWeek = QList<int>{2, 4};
        cases.push_back({"weekly on days", r, "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,WE"});
    }
    cases.push_back({"monthly", rule(2), "FREQ=MONTHLY"});
    {
        auto r = rule(2);
        // Of the two ordinal weekdays only the first, the second Tuesday, reaches the text; the
        // last Friday is dropped.
        r.nthWeekDaysOfTheMonth = QList<MyNthWeekDayPtr>{nth(3, 2), nth(6, -1)};
        cases.push_back({"monthly on the first ordinal weekday only", r, "FREQ=MONTHLY;BYDAY=2TU"});
        // The same record now also has days of the month, and these replace BYDAY entirely.
        r.daysOfTheMonth = QList<int>{1, 15};
        cases.push_back(
            {"monthly days win over ordinal weekdays", r, "FREQ=MONTHLY;BYMONTHDAY=1,15"});
    }
    cases.push_back({"yearly", rule(3), "FREQ=YEARLY"});
    {
        auto r = rule(3);
        r.monthsOfTheYear = QList<int>{3, 6};
        r.daysOfTheMonth = QList<int>{4};  // the yearly rule ignores days of the month
        cases.push_back({"yearly in months", r, "FREQ=YEARLY;BYMONTH=3,6"});
        // In a yearly rule the ordinal weekday is written before BYMONTH.
        r.nthWeekDaysOfTheMonth = QList<MyNthWeekDayPtr>{nth(6, -1)};
        cases.push_back(
            {"yearly ordinal weekday in months", r, "FREQ=YEARLY;BYDAY=-1FR;BYMONTH=3,6"});
        // Clearing the months removes BYMONTH and leaves the ordinal weekday on its own.
        r.monthsOfTheYear.reset();
        cases.push_back({"yearly ordinal weekday alone", r, "FREQ=YEARLY;BYDAY=-1FR"});
    }
    {
        auto r = rule(0);
        // Both a count and an end date are set. Without recurrenceEndUsesEndDate only COUNT is
        // written.
        r.recurrenceEnd = true;
        r.recurrenceEndOccurrenceCount = 5;
        r.recurrenceEndEndDate = MyDate::dateWithNSDate(berlinAt(2024, 6, 1, 12, 0));
        cases.push_back({"ending after a count", r, "FREQ=DAILY;COUNT=5"});
        r.recurrenceEndUsesEndDate = true;
        // UNTIL is written in UTC: noon in Berlin on 1 June is summer time (UTC+2), so it becomes
        // 10:00Z.
        cases.push_back({"ending on a date", r, "FREQ=DAILY;UNTIL=20240601T100000Z"});
    }
    {
        auto r = rule(1);
        // With the repeat flag off there is no rule, even though a type is set.
        r.rule = false;
        cases.push_back({"not repeating", r, nullptr});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = c.record.toStoreRule();
        if (!c.text) {
            EXPECT_FALSE(made.has_value());
            continue;
        }
        // ASSERT stops the case here, so made is never dereferenced when it holds no value.
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->iCalendarText(), QString::fromLatin1(c.text));
    }
}

// -- Saving to the store

// A repeating event with all the editor does not show: an alarm, attendees
// with addresses and parameters, an unknown property, an excluded date, a
// changed occurrence and a rule the repetition pane cannot hold (the first and
// third Monday of each month).
const char* const kSeries =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Zolt//Tests//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:series\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "SUMMARY:Review\r\n"
    "DTSTART:20240101T090000Z\r\n"
    "DTEND:20240101T100000Z\r\n"
    "RRULE:FREQ=MONTHLY;BYDAY=1MO,3MO\r\n"
    "EXDATE:20240115T090000Z\r\n"
    "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED;ROLE=CHAIR;RSVP=TRUE:mailto:ann@example.org\r\n"
    "ATTENDEE;CN=Bob;PARTSTAT=DECLINED;ROLE=OPT-PARTICIPANT:mailto:bob@example.org\r\n"
    "X-ZOLT-TEST:keep me\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Reminder\r\n"
    "TRIGGER:-PT15M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:series\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240205T090000Z\r\n"
    "SUMMARY:Review moved\r\n"
    "DTSTART:20240206T090000Z\r\n"
    "DTEND:20240206T100000Z\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Each test starts with two events in the "work" calendar, the repeating series and the one-hour
// "plain" event on 13 March. Both are written before open() is called.
class EventSaveFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("series"), kSeries);
        writeTimed(QStringLiteral("work"), QStringLiteral("plain"),
                   QStringLiteral("20240313T080000"), QStringLiteral("20240313T090000"));
        open();
    }
    // Capabilities::shared() is process-wide, and tests remove operations from it. Restoring it
    // here keeps a removed operation from carrying over into the next test.
    void TearDown() override {
        calstore::Capabilities::shared().restoreAll();
        EventConfigControllerFixture::TearDown();
    }
    // Raw bytes of the event's store file, read from the test directory.
    QByteArray file(const QString& uid) const {
        return dir.read(QStringLiteral("store/work/%1.ics").arg(uid));
    }
    // The file's text with its folded lines joined.
    QByteArray unfolded(const QString& uid) const { return file(uid).replace("\r\n ", ""); }
    // The occurrence of the series on the given day of 2024.
    calstore::EventPtr occurrence(int month, int day) const {
        // Returns the first event of the series whose start falls on that day, or null when no
        // occurrence starts then.
        for (const auto& e : eventsWithUID(QStringLiteral("series")))
            if (e->startDate().date() == QDate(2024, month, day)) return e;
        return nullptr;
    }
    // With forNew the window opens as for a freshly created event. The failed-save test shows that
    // such an event then reports isEventNew and is removed when the window closes unsaved.
    EventConfigController* openEditor(const calstore::EventPtr& event, bool forNew = false) {
        EventConfigController* editor = editorFor(event);
        if (forNew)
            editor->showWindowForNew();
        else
            editor->showWindow();
        return editor;
    }
    // A warning counts as shown only when both the icon and the label are visible.
    static bool warningShown(EventConfigController* editor) {
        return !editor->gui_warningIcon->isHidden() && !editor->gui_warningLabel->isHidden();
    }
    // Records posted change notifications. Tests compare its size before and after a press to tell
    // whether anything was written.
    ChangeRecorder changes;
};

TEST_F(EventSaveFixture, ANewTitleKeepsWhatTheEditorDoesNotShow) {
    // 4 March 2024 is the first Monday of March, so the series has an occurrence then.
    const auto march = occurrence(3, 4);
    ASSERT_NE(march, nullptr);
    EventConfigController* editor = openEditor(march);
    editor->gui_title->setStringValue(QStringLiteral("Quarterly review"));
    editor->saveButton();

    // A successful save closes the window.
    EXPECT_FALSE(editor->windowOpen());
    const QByteArray text = unfolded(QStringLiteral("series"));
    EXPECT_TRUE(text.contains("SUMMARY:Quarterly review")) << text.constData();
    // Editing one occurrence rewrites the series: the January DTSTART, the rule, the exception,
    // the moved occurrence, the alarm, the unknown property and both attendees with all their
    // parameters must all survive.
    for (const char* kept :
         {"DTSTART:20240101T090000Z", "DTEND:20240101T100000Z", "RRULE:FREQ=MONTHLY;BYDAY=1MO,3MO",
          "EXDATE:20240115T090000Z", "RECURRENCE-ID:20240205T090000Z", "SUMMARY:Review moved",
          "BEGIN:VALARM", "TRIGGER:-PT15M", "X-ZOLT-TEST:keep me", "mailto:ann@example.org",
          "PARTSTAT=ACCEPTED", "ROLE=CHAIR", "RSVP=TRUE", "mailto:bob@example.org",
          "PARTSTAT=DECLINED"})
        EXPECT_TRUE(text.contains(kept)) << kept << "\n" << text.constData();
    // The replaced editor left the registry; the next opening makes a fresh one.
    EXPECT_EQ(EventConfigController::registeredControllerForUID(QStringLiteral("series")), nullptr);
    // Clears the fixture's made list and delivers the pending DeferredDelete events, so any object
    // queued with deleteLater is destroyed inside the test rather than after it.
    made.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EventSaveFixture, AttendeesKeepTheirAddressWhileTheirNameStays) {
    EventConfigController* editor = openEditor(occurrence(3, 4));
    // Attendees are shown by their common names, joined with ", ".
    EXPECT_EQ(editor->gui_apAttendees->stringValue(), QStringLiteral("Ann, Bob"));
    // Bob goes, Cleo comes; the items are trimmed.
    editor->gui_apAttendees->setStringValue(QStringLiteral("  Cleo ,, Ann ,"));
    // The field is split on commas, trimmed, and empty items are skipped. A name that matches an
    // existing attendee brings back that attendee's address, status and role. A new name has no
    // address.
    const QList<calstore::AttendeePtr> list = editor->attendeesList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->commonName(), QStringLiteral("Cleo"));
    EXPECT_TRUE(list[0]->address().isEmpty());
    EXPECT_EQ(list[1]->commonName(), QStringLiteral("Ann"));
    EXPECT_EQ(list[1]->address(), QUrl(QStringLiteral("mailto:ann@example.org")));
    EXPECT_EQ(list[1]->status(), calstore::AttendeeStatusAccepted);
    EXPECT_EQ(list[1]->role(), calstore::AttendeeRoleChair);

    editor->saveButton();
    const QByteArray text = unfolded(QStringLiteral("series"));
    // Removing Bob's name removes his whole attendee line, address included.
    EXPECT_FALSE(text.contains("bob@example.org")) << text.constData();
    EXPECT_TRUE(text.contains("CN=Cleo"));
    EXPECT_TRUE(text.contains("RSVP=TRUE"));  // Ann's own line stays
    made.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(EventSaveFixture, AChangedRepetitionReplacesTheRule) {
    // The occurrence on 1 January is the first of the series.
    EventConfigController* editor = openEditor(occurrence(1, 1));
    editor->gui_rpPattern->setSelectedSegment(2);  // weekly
    // The segment change is applied through an explicit patternSelect call with the control as
    // argument.
    editor->patternSelect(editor->gui_rpPattern);
    editor->saveButton();

    const QByteArray text = unfolded(QStringLiteral("series"));
    // The new pattern replaces the whole RRULE, including the BYDAY the repetition pane could not
    // show.
    EXPECT_FALSE(text.contains("BYDAY=1MO,3MO")) << text.constData();
    EXPECT_TRUE(text.contains("RRULE:FREQ=WEEKLY")) << text.constData();
    // Every Monday from 1 January still gives the cancelled and the moved
    // occurrence: both stay, as does the rest.
    EXPECT_TRUE(text.contains("EXDATE:20240115T090000Z"));
    EXPECT_TRUE(text.contains("RECURRENCE-ID:20240205T090000Z"));
    EXPECT_TRUE(text.contains("BEGIN:VALARM"));
    EXPECT_TRUE(text.contains("X-ZOLT-TEST:keep me"));
    made.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Unlike startEndFromRange, which keeps a zero length, a save gives the event at least five
// minutes: 11:00 to 11:00 is stored as 11:00 to 11:05.
TEST_F(EventSaveFixture, TimesAreSavedInOrderWithTheShortestLength) {
    const struct {
        const char* name;
        QDateTime startTime, endTime;
        const char *start, *end;
    } cases[] = {
        {"zero length", berlinAt(2024, 3, 13, 11, 0), berlinAt(2024, 3, 13, 11, 0),
         "2024-03-13 11:00", "2024-03-13 11:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new editor on the stored event and reads the event back after saving.
        EventConfigController* editor = openEditor(stored(QStringLiteral("plain")));
        editor->gui_dpStartTime->setDateValue(c.startTime);
        editor->gui_dpEndTime->setDateValue(c.endTime);
        editor->saveButton();
        EXPECT_FALSE(editor->windowOpen());
        const auto saved = stored(QStringLiteral("plain"));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(inBerlin(saved->startDate()).left(16), QString::fromLatin1(c.start));
        EXPECT_EQ(inBerlin(saved->endDate()).left(16), QString::fromLatin1(c.end));
        // Deferred deletions are delivered each round because every round opens its own editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    made.clear();
}

// The first press only warns and writes nothing. A second press saves, leaving out what was warned
// about.
TEST_F(EventSaveFixture, TheDataCheckWarnsOnceAndTheSecondPressSaves) {
    const QString limitation = QStringLiteral(
        "Attendees cannot be saved in this calendar store. Save again to save without them.");
    const QString malformed =
        QStringLiteral("The URL is not valid. Save again to save without it.");
    const struct {
        const char* name;
        const char* attendees;
        const char* url;
        bool storeTakesAttendees;
        // An empty warning means the first press must already save and close the window.
        QString warning;  // empty: no warning, saved at once
    } cases[] = {
        {"attendees the store cannot take", "Ann", "", false, limitation},
        {"malformed URL", "", "http://exa mple.org", true, malformed},
        {"both: the URL's warning", "Ann", "http://exa mple.org", false, malformed},
        {"empty entries", "", "", false, QString()},
        {"good entries", "Ann", "https://example.org/agenda", true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from full capabilities. Removing setHasAttendee: turns the store into
        // one that cannot take attendees.
        calstore::Capabilities::shared().restoreAll();
        if (!c.storeTakesAttendees)
            calstore::Capabilities::shared().removeOperation(
                calstore::Capabilities::ManagedEventClass, QStringLiteral("setHasAttendee:"));
        EventConfigController* editor = openEditor(stored(QStringLiteral("plain")));
        editor->gui_title->setStringValue(QString::fromLatin1(c.name));
        editor->gui_apAttendees->setStringValue(QString::fromLatin1(c.attendees));
        editor->gui_upUrl->setStringValue(QString::fromLatin1(c.url));
        // The number of posted changes before the press. An unchanged count shows the warning
        // press wrote nothing.
        const int posted = int(changes.posted().size());
        editor->saveButton();
        if (!c.warning.isEmpty()) {
            EXPECT_TRUE(editor->windowOpen());
            EXPECT_TRUE(warningShown(editor));
            EXPECT_EQ(editor->gui_warningLabel->stringValue(), c.warning);
            // The editor now reports that the next press is the second try.
            EXPECT_TRUE(editor->isSecondSaveTry());
            EXPECT_EQ(int(changes.posted().size()), posted);  // nothing written
            editor->saveButton();
        }
        EXPECT_FALSE(editor->windowOpen());
        const auto saved = stored(QStringLiteral("plain"));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->title(), QString::fromLatin1(c.name));
        // An unusable URL is left out; attendees the store cannot take stay as they were.
        EXPECT_EQ(saved->url().toString(), QString::fromLatin1(c.url).contains(QLatin1Char(' '))
                                               ? QString()
                                               : QString::fromLatin1(c.url));
        // One attendee is saved only when the store takes attendees and a name was entered.
        // Otherwise none are saved, as the plain event had none.
        EXPECT_EQ(saved->attendees().size(),
                  c.storeTakesAttendees ? QString::fromLatin1(c.attendees).isEmpty() ? 0 : 1 : 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    made.clear();
}

// The store refuses the write: nothing changes on disk, the editor stays open
// with its warning giving the store's reason, and a new event is still removed
// when it closes unsaved.
class FailedSaveFixture : public EventSaveFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FailedSaveFixture, LeavesTheFileAndTheEditorOpen) {
    // true runs the test with the editor opened as for a new event, false with it opened on the
    // stored event.
    const bool forNew = GetParam();
    const QByteArray before = file(QStringLiteral("plain"));
    EventConfigController* editor = openEditor(stored(QStringLiteral("plain")), forNew);
    editor->gui_title->setStringValue(QStringLiteral("Not written"));
    // Makes the next atomic file write fail, so the store refuses this save.
    foundation::testhooks::interruptNextAtomicWrite();
    editor->saveButton();

    // The failed write leaves the file byte for byte as it was.
    EXPECT_EQ(file(QStringLiteral("plain")), before);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_TRUE(warningShown(editor));
    // The store's reason, naming the event and what went wrong.
    const QString warning = editor->gui_warningLabel->stringValue();
    // The warning names the event by its new title and appends the store's own reason.
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Could not save the event \"Not written\": ")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("could not be written"))) << warning.toStdString();
    // A failed save does not change whether the event counts as new.
    EXPECT_EQ(editor->isEventNew(), forNew);
    EXPECT_TRUE(changes.posted().empty());

    // Closing without a successful save removes the store file of an event opened as new and keeps
    // that of a stored one.
    editor->closeWindow();
    EXPECT_EQ(QFile::exists(dir.file(QStringLiteral("store/work/plain.ics"))), !forNew);
}

// Names the two instances by their parameter instead of by index.
INSTANTIATE_TEST_SUITE_P(Editor, FailedSaveFixture, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "NewEvent" : "StoredEvent");
});

}  // namespace
