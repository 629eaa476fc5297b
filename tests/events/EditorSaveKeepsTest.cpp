// Saving from the event editor changes what the user changed and nothing
// else: attendees, links, changed occurrences, exceptions of a repetition and
// the repetition controls are read back as they were shown, and changes made
// elsewhere while the editor is open are taken or reported.

#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/PrefGroups.h"
#include "data/YearViewEventLoader.h"
#include "events/EditorTestSupport.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using testtimes::berlinAt;

namespace {

// Wraps the given VEVENT text in a calendar with CRLF line ends; each event constant below is
// built with it.
QByteArray calendarText(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zolt//Tests//EN\r\n" + events +
           "END:VCALENDAR\r\n";
}

// A meeting with a nameless attendee, a name holding a comma, an attendee
// with parameters the model does not hold, and a percent-encoded link.
const QByteArray kPeople = calendarText(
    "BEGIN:VEVENT\r\n"
    "UID:people\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "SUMMARY:Planning\r\n"
    "DTSTART:20240313T080000Z\r\n"
    "DTEND:20240313T090000Z\r\n"
    "ATTENDEE;PARTSTAT=ACCEPTED:mailto:carl@example.org\r\n"
    "ATTENDEE;CN=\"Doe, John\";PARTSTAT=TENTATIVE;ROLE=OPT-PARTICIPANT;RSVP=TRUE:mailto:john@"
    "example.org\r\n"
    "ATTENDEE;CN=Ann;ROLE=CHAIR;CUTYPE=INDIVIDUAL:mailto:ann@example.org\r\n"
    "URL:https://example.org/team%20notes/agenda\r\n"
    "END:VEVENT\r\n");

// Five weekly stand-ups; the third was moved to another room and renamed, the
// fourth has a room of its own.
const QByteArray kStandups = calendarText(
    "BEGIN:VEVENT\r\n"
    "UID:standups\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "SUMMARY:Stand-up\r\n"
    "LOCATION:Room 1\r\n"
    "DTSTART:20240101T090000Z\r\n"
    "DTEND:20240101T093000Z\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=5\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:standups\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240115T090000Z\r\n"
    "SUMMARY:Stand-up moved\r\n"
    "LOCATION:Room 7\r\n"
    "DTSTART:20240116T090000Z\r\n"
    "DTEND:20240116T093000Z\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:standups\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240122T090000Z\r\n"
    "SUMMARY:Stand-up\r\n"
    "LOCATION:Room 9\r\n"
    "DTSTART:20240122T090000Z\r\n"
    "DTEND:20240122T093000Z\r\n"
    "END:VEVENT\r\n");

// Ten daily meetings: the 3rd and 8th cancelled, the 4th and 9th moved.
const QByteArray kDaily = calendarText(
    "BEGIN:VEVENT\r\n"
    "UID:daily\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "SUMMARY:Daily\r\n"
    "DTSTART:20240101T090000Z\r\n"
    "DTEND:20240101T100000Z\r\n"
    "RRULE:FREQ=DAILY;COUNT=10\r\n"
    "EXDATE:20240103T090000Z\r\n"
    "EXDATE:20240108T090000Z\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:daily\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240104T090000Z\r\n"
    "SUMMARY:Daily late\r\n"
    "DTSTART:20240104T140000Z\r\n"
    "DTEND:20240104T150000Z\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:daily\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240109T090000Z\r\n"
    "SUMMARY:Daily late\r\n"
    "DTSTART:20240109T140000Z\r\n"
    "DTEND:20240109T150000Z\r\n"
    "END:VEVENT\r\n");

// Joins folded lines by dropping each CRLF that is followed by a space. The argument is taken by
// value, so the caller's text is left as it was.
QByteArray unfoldedText(QByteArray text) {
    return text.replace("\r\n ", "");
}

// Matching the name followed by ':' or ';' keeps, for example, "URL" from matching a longer
// property name. Lines are split at '\n', and trimmed() removes the '\r' left at their ends, so
// the entries compare equal to plain literals.
QList<QByteArray> linesNamed(const QByteArray& text, const QByteArray& name) {
    QList<QByteArray> out;
    for (const QByteArray& line : unfoldedText(text).split('\n'))
        if (line.startsWith(name + ':') || line.startsWith(name + ';')) out << line.trimmed();
    return out;
}

// The VEVENT blocks of a file, in order.
QList<QByteArray> eventBlocks(const QByteArray& text) {
    QList<QByteArray> blocks;
    const QByteArray all = unfoldedText(text);
    qsizetype at = 0;
    // Each block runs from BEGIN:VEVENT up to, but not including, its END:VEVENT. The search then
    // resumes from that END, so the next BEGIN is found after it.
    while ((at = all.indexOf("BEGIN:VEVENT", at)) >= 0) {
        const qsizetype end = all.indexOf("END:VEVENT", at);
        blocks << all.mid(at, end - at);
        at = end;
    }
    return blocks;
}

// Every test opens with the stored files below already in place and the week starting on Monday.
class EditorSaveKeepsFixture : public editortest::EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        // Fixes Monday as the first day of the week so that weekly rules read the same in every
        // test.
        setWeekStartsSunday(false);
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("people"), kPeople);
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("standups"), kStandups);
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("daily"), kDaily);
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("daily2"),
                            QByteArray(kDaily).replace("UID:daily", "UID:daily2"));
        // Five separate events with the same times, one per test that needs an event it alone
        // changes.
        for (const char* uid : {"plain", "fresh1", "fresh2", "other1", "other2"})
            writeTimed(QStringLiteral("work"), QString::fromLatin1(uid),
                       QStringLiteral("20240313T080000"), QStringLiteral("20240313T090000"));
        // A weekly rule on three days that includes Saturday, used to check that a change of week
        // start does not shift the days.
        writeEvent(
            QStringLiteral("work"), QStringLiteral("days"),
            {QStringLiteral("DTSTART:20240101T090000Z"), QStringLiteral("DTEND:20240101T100000Z"),
             QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE,SA")});
        // Mondays, Wednesdays and Fridays at 10:00 from 4 January 2027, in
        // Berlin's zone, on the floating clock, and all day.
        const QString mwf = QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR");
        writeEvent(QStringLiteral("work"), QStringLiteral("mwf-zoned"),
                   {QStringLiteral("DTSTART;TZID=Europe/Berlin:20270104T100000"),
                    QStringLiteral("DTEND;TZID=Europe/Berlin:20270104T110000"), mwf});
        writeEvent(QStringLiteral("work"), QStringLiteral("mwf-floating"),
                   {QStringLiteral("DTSTART:20270104T100000"),
                    QStringLiteral("DTEND:20270104T110000"), mwf});
        writeEvent(QStringLiteral("work"), QStringLiteral("mwf-allday"),
                   {QStringLiteral("DTSTART;VALUE=DATE:20270104"),
                    QStringLiteral("DTEND;VALUE=DATE:20270105"), mwf});
        writeEvent(
            QStringLiteral("work"), QStringLiteral("lastfriday"),
            {QStringLiteral("DTSTART:20240126T090000Z"), QStringLiteral("DTEND:20240126T100000Z"),
             QStringLiteral("RRULE:FREQ=MONTHLY;BYDAY=-1FR")});
        writeEvent(
            QStringLiteral("work"), QStringLiteral("monthly"),
            {QStringLiteral("DTSTART:20240113T090000Z"), QStringLiteral("DTEND:20240113T100000Z"),
             QStringLiteral("RRULE:FREQ=MONTHLY")});
        writeEvent(
            QStringLiteral("work"), QStringLiteral("hourly"),
            {QStringLiteral("DTSTART:20240113T090000Z"), QStringLiteral("DTEND:20240113T100000Z"),
             QStringLiteral("RRULE:FREQ=HOURLY;INTERVAL=4")});
        // A calendar subscribed to: the store takes no change to it.
        storeFiles.add(
            {QStringLiteral("feed"), QStringLiteral("Feed"), QStringLiteral("subscription")});
        writeTimed(QStringLiteral("feed"), QStringLiteral("fed"), QStringLiteral("20240313T080000"),
                   QStringLiteral("20240313T090000"));
        // Files are all written before open(), so the store reads them in at once.
        open();
    }
    // The preference is written to the standard defaults, so it is reset here, as well as by
    // SetUp, to keep a test that switched to Sunday from affecting the next one.
    void TearDown() override {
        setWeekStartsSunday(false);
        EventConfigControllerFixture::TearDown();
    }
    // The whole general group is replaced by a map with this one key. updatePreferences() is then
    // called so that the controllers take up the new setting.
    static void setWeekStartsSunday(bool sunday) {
        foundation::Defaults::standard().setObject(
            PrefGroups::general, QVariantMap{{QStringLiteral("Week Begins on Sunday"), sunday}});
        EventConfigController::updatePreferences();
    }
    // Reads only from the "work" calendar's folder; the "feed" file is read directly by its path.
    QByteArray file(const QString& uid) const {
        return dir.read(QStringLiteral("store/work/%1.ics").arg(uid));
    }
    // Finds an occurrence by the UTC date of its start in 2024. It returns the first match, or
    // nullptr when no occurrence starts on that day.
    calstore::EventPtr occurrence(const QString& uid, int month, int day) const {
        for (const auto& e : eventsWithUID(uid))
            if (e->startDate().toUTC().date() == QDate(2024, month, day)) return e;
        return nullptr;
    }
    // Returns nullptr when no editor can be had for the event. forNew opens the window as for a
    // newly made event, which changes what closing it without saving does.
    EventConfigController* openEditor(const calstore::EventPtr& event, bool forNew = false) {
        EventConfigController* editor = editorFor(event);
        if (!editor) return nullptr;
        if (forNew)
            editor->showWindowForNew();
        else
            editor->showWindow();
        return editor;
    }
    // Saves and lets the replaced editor go.
    void save(EventConfigController* editor) {
        editor->saveButton();
        // On failure the warning label's text is printed, so a refused save shows its reason in
        // the test output.
        EXPECT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();
        made.clear();
        // Delivers the pending deferred deletes, so editors released by the save are gone before
        // the test continues.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// -- Attendees

TEST_F(EditorSaveKeepsFixture, TheAttendeeFieldShowsEveryAttendeeAsOneItem) {
    // The field shows the address for an attendee without a name, the name in quotes when it holds
    // a comma, and otherwise the bare name.
    EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
    ASSERT_NE(editor, nullptr);
    const QString shown = editor->gui_apAttendees->stringValue();
    EXPECT_EQ(shown, QStringLiteral("carl@example.org, \"Doe, John\", Ann"));
    // Rebuilding the summary must give the collapsed pane exactly the field's text.
    editor->apUpdatePaneText();
    EXPECT_EQ(editor->gui_attendeesPane->dataForCollapsedState(), shown);
    // Splitting honours the quotes, so "Doe, John" stays one item and loses its quotes.
    EXPECT_EQ(EventConfigController::attendeeItems(shown),
              (QStringList{QStringLiteral("carl@example.org"), QStringLiteral("Doe, John"),
                           QStringLiteral("Ann")}));
    // Read back unchanged, every attendee keeps its address, status and role.
    const QList<calstore::AttendeePtr> list = editor->attendeesList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->address(), QUrl(QStringLiteral("mailto:carl@example.org")));
    EXPECT_TRUE(list[0]->commonName().isEmpty());
    EXPECT_EQ(list[0]->status(), calstore::AttendeeStatusAccepted);
    EXPECT_EQ(list[1]->commonName(), QStringLiteral("Doe, John"));
    EXPECT_EQ(list[1]->address(), QUrl(QStringLiteral("mailto:john@example.org")));
    EXPECT_EQ(list[1]->role(), calstore::AttendeeRoleOptional);
    EXPECT_EQ(list[2]->address(), QUrl(QStringLiteral("mailto:ann@example.org")));
}

// Only the title changes; the three ATTENDEE lines must come back byte for byte, including
// PARTSTAT, ROLE, RSVP and CUTYPE.
TEST_F(EditorSaveKeepsFixture, AnUntouchedAttendeeFieldKeepsEveryLine) {
    const QList<QByteArray> before = linesNamed(file(QStringLiteral("people")), "ATTENDEE");
    ASSERT_EQ(before.size(), 3);
    EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
    editor->gui_title->setStringValue(QStringLiteral("Planning, revised"));
    save(editor);
    const QByteArray text = file(QStringLiteral("people"));
    // The comma typed into the title is written escaped as "\," in SUMMARY.
    EXPECT_TRUE(unfoldedText(text).contains("SUMMARY:Planning\\, revised")) << text.constData();
    EXPECT_EQ(linesNamed(text, "ATTENDEE"), before) << text.constData();
}

// Items still in the field keep their original lines unchanged, Ann's is dropped, and the two new
// items become new lines after them.
TEST_F(EditorSaveKeepsFixture, AnEditedAttendeeFieldKeepsTheLinesOfUnchangedItems) {
    const QList<QByteArray> before = linesNamed(file(QStringLiteral("people")), "ATTENDEE");
    EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
    // Ann goes; a name and an e-mail address are typed in.
    editor->gui_apAttendees->setStringValue(
        QStringLiteral("carl@example.org, \"Doe, John\", Alice Example, bob@example.com"));
    save(editor);
    const QList<QByteArray> after = linesNamed(file(QStringLiteral("people")), "ATTENDEE");
    ASSERT_EQ(after.size(), 4) << file(QStringLiteral("people")).constData();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_TRUE(after[2].contains("CN=Alice Example")) << after[2].constData();
    // A typed name with no address is written with CN and an empty mailto.
    EXPECT_TRUE(after[2].endsWith(":mailto:")) << after[2].constData();
    // The typed address is the attendee's address, without a name.
    EXPECT_TRUE(after[3].endsWith(":mailto:bob@example.com")) << after[3].constData();
    EXPECT_FALSE(after[3].contains("CN=")) << after[3].constData();
    for (const QByteArray& line : after) EXPECT_FALSE(line.contains("ann@example.org"));
}

// Items are matched to the original attendees by what they show, not by position. The new order is
// written out, and the spaces around and between items do not matter.
TEST_F(EditorSaveKeepsFixture, AReorderedAttendeeFieldNeverLosesAnAddress) {
    EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
    editor->gui_apAttendees->setStringValue(QStringLiteral("Ann,carl@example.org,  \"Doe, John\""));
    save(editor);
    const QByteArray text = unfoldedText(file(QStringLiteral("people")));
    const QList<QByteArray> after = linesNamed(text, "ATTENDEE");
    ASSERT_EQ(after.size(), 3) << text.constData();
    EXPECT_TRUE(after[0].endsWith("mailto:ann@example.org")) << text.constData();
    // Ann is matched by her name alone and keeps CUTYPE, a parameter the model does not hold.
    EXPECT_TRUE(after[0].contains("CUTYPE=INDIVIDUAL"));
    EXPECT_EQ(after[1], QByteArray("ATTENDEE;PARTSTAT=ACCEPTED:mailto:carl@example.org"));
    EXPECT_TRUE(after[2].contains(";RSVP=TRUE"));
    EXPECT_TRUE(after[2].endsWith("mailto:john@example.org"));
}

// Empty items and those holding only spaces are dropped and the rest are trimmed. isMailAddress
// rejects a plain name, an address without a domain, the "Name <address>" form and a string
// containing a space.
TEST(EditorAttendeeItems, QuotesAndAddresses) {
    EXPECT_EQ(EventConfigController::attendeeItems(QStringLiteral(" a ,, \"b, c\" ,d,")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b, c"), QStringLiteral("d")}));
    EXPECT_TRUE(EventConfigController::isMailAddress(QStringLiteral("bob@example.com")));
    for (const char* item : {"Alice Example", "bob@", "Bob <bob@example.com>", "a b@c.de"})
        EXPECT_FALSE(EventConfigController::isMailAddress(QString::fromLatin1(item))) << item;
}

// -- Links

TEST_F(EditorSaveKeepsFixture, AnEncodedLinkIsShownEncodedAndNeverDropped) {
    // Two saves in a row, each from a freshly opened editor, must leave the link with "%20"
    // exactly as stored: it is neither decoded for display nor encoded a second time.
    const QByteArray url = "URL:https://example.org/team%20notes/agenda";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
        EXPECT_EQ(editor->gui_upUrl->stringValue(),
                  QStringLiteral("https://example.org/team%20notes/agenda"));
        editor->gui_title->setStringValue(QStringLiteral("Round %1").arg(round));
        save(editor);
        EXPECT_EQ(linesNamed(file(QStringLiteral("people")), "URL"), QList<QByteArray>{url});
    }
    EventConfigController* editor = openEditor(stored(QStringLiteral("people")));
    // A new link typed with an escape in it is written as typed.
    editor->gui_upUrl->setStringValue(QStringLiteral("https://example.org/team%20notes/minutes"));
    save(editor);
    EXPECT_EQ(linesNamed(file(QStringLiteral("people")), "URL"),
              QList<QByteArray>{"URL:https://example.org/team%20notes/minutes"});
}

// -- Changed occurrences

TEST_F(EditorSaveKeepsFixture,
       ANoteTypedIntoAMovedOccurrenceGoesToTheSeriesToItAndToOccurrencesWithoutTheirOwn) {
    // The occurrence found on 16 January is the third stand-up, whose RECURRENCE-ID is 15 January.
    const auto moved = occurrence(QStringLiteral("standups"), 1, 16);
    ASSERT_NE(moved, nullptr);
    ASSERT_TRUE(moved->isDetached());
    EventConfigController* editor = openEditor(moved);
    editor->gui_npNotes->setString(QStringLiteral("Bring the numbers"));
    save(editor);

    // The blocks come in file order: the series, the moved third, then the fourth with its own
    // room.
    const QList<QByteArray> blocks = eventBlocks(file(QStringLiteral("standups")));
    ASSERT_EQ(blocks.size(), 3);
    for (const QByteArray& block : blocks)
        EXPECT_TRUE(block.contains("DESCRIPTION:Bring the numbers")) << block.constData();
    // Nothing else moved: each keeps its own title and room.
    EXPECT_TRUE(blocks[0].contains("SUMMARY:Stand-up\r\n")) << blocks[0].constData();
    EXPECT_TRUE(blocks[0].contains("LOCATION:Room 1")) << blocks[0].constData();
    EXPECT_TRUE(blocks[0].contains("DTSTART:20240101T090000Z"));
    EXPECT_TRUE(blocks[1].contains("SUMMARY:Stand-up moved"));
    EXPECT_TRUE(blocks[1].contains("LOCATION:Room 7"));
    EXPECT_TRUE(blocks[1].contains("DTSTART:20240116T090000Z"));
    EXPECT_TRUE(blocks[2].contains("LOCATION:Room 9"));
}

TEST_F(EditorSaveKeepsFixture, OccurrencesWithTheirOwnValueKeepIt) {
    // Opened from the moved third, the editor shows and edits the series.
    EventConfigController* editor = openEditor(occurrence(QStringLiteral("standups"), 1, 16));
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Stand-up"));
    EXPECT_EQ(editor->gui_lpLocation->stringValue(), QStringLiteral("Room 1"));
    editor->gui_title->setStringValue(QStringLiteral("Sync"));
    editor->gui_lpLocation->setStringValue(QStringLiteral("Room 3"));
    save(editor);

    // Still three blocks, so saving the series neither drops nor adds a changed occurrence.
    const QList<QByteArray> blocks = eventBlocks(file(QStringLiteral("standups")));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(blocks[0].contains("SUMMARY:Sync")) << blocks[0].constData();
    EXPECT_TRUE(blocks[0].contains("LOCATION:Room 3")) << blocks[0].constData();
    // The moved third keeps the title and room it has of its own.
    EXPECT_TRUE(blocks[1].contains("SUMMARY:Stand-up moved")) << blocks[1].constData();
    EXPECT_TRUE(blocks[1].contains("LOCATION:Room 7")) << blocks[1].constData();
    // The fourth had the series' title, which it follows, and its own room.
    EXPECT_TRUE(blocks[2].contains("SUMMARY:Sync")) << blocks[2].constData();
    EXPECT_TRUE(blocks[2].contains("LOCATION:Room 9")) << blocks[2].constData();
}

// -- A changed repetition

TEST_F(EditorSaveKeepsFixture, ANewEndOrIntervalKeepsTheExceptionsItStillGives) {
    // Each case gives the new interval and count typed into the daily controls, the rule expected
    // in the file, texts that must stay and date texts that must be gone.
    const struct {
        const char* name;
        const char* interval;
        const char* count;
        const char* rule;
        std::vector<const char*> kept, gone;
    } cases[] = {
        {"daily",
         "1",
         "6",
         "RRULE:FREQ=DAILY;COUNT=6",
         {"EXDATE:20240103T090000Z", "RECURRENCE-ID:20240104T090000Z"},
         {"20240108T090000Z", "20240109T090000Z"}},
        {"daily2",
         "2",
         "10",
         "RRULE:FREQ=DAILY;COUNT=10;INTERVAL=2",
         {"EXDATE:20240103T090000Z", "RECURRENCE-ID:20240109T090000Z"},
         {"20240108T090000Z", "20240104T090000Z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QString::fromLatin1(c.name);
        EventConfigController* editor = openEditor(occurrence(uid, 1, 1));
        ASSERT_NE(editor, nullptr);
        // Index 0 holds the daily rule's controls.
        RecurrenceControls& daily = editor->rpControls(0);
        daily.interval->setStringValue(QString::fromLatin1(c.interval));
        daily.endingNum->setStringValue(QString::fromLatin1(c.count));
        save(editor);
        const QByteArray text = unfoldedText(file(uid));
        EXPECT_TRUE(text.contains(c.rule)) << text.constData();
        for (const char* kept : c.kept) EXPECT_TRUE(text.contains(kept)) << kept;
        for (const char* gone : c.gone) EXPECT_FALSE(text.contains(gone)) << gone;
        // The series' own start must not move when the rule changes.
        EXPECT_TRUE(text.contains("DTSTART:20240101T090000Z"));
    }
}

// "Ends on" a date takes in that date, and UNTIL has the form of the start:
// UTC for a start with a zone, a floating time for a floating start, a date
// for an all-day series. The editor shows the same end after the save.
TEST_F(EditorSaveKeepsFixture, ARepetitionEndingOnADateKeepsThatDaysOccurrence) {
    const struct {
        const char* uid;
        const char* rule;
        QDateTime lastStart;  // the occurrence on 20 January
    } cases[] = {
        {"mwf-zoned", "RRULE:FREQ=WEEKLY;UNTIL=20270120T225959Z;BYDAY=MO,WE,FR",
         berlinAt(2027, 1, 20, 10, 0)},
        {"mwf-floating", "RRULE:FREQ=WEEKLY;UNTIL=20270120T235959;BYDAY=MO,WE,FR",
         berlinAt(2027, 1, 20, 10, 0)},
        {"mwf-allday", "RRULE:FREQ=WEEKLY;UNTIL=20270120;BYDAY=MO,WE,FR",
         berlinAt(2027, 1, 20, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const QString uid = QString::fromLatin1(c.uid);
        EventConfigController* editor = openEditor(stored(uid));
        ASSERT_NE(editor, nullptr);
        // Index 1 holds the weekly rule's controls.
        RecurrenceControls& weekly = editor->rpControls(1);
        weekly.endingStyle->selectCellWithTag(3);
        // The action is sent as a click would send it, so the editor reacts to the change of
        // ending style before the end date is set.
        weekly.endingStyle->sendAction();
        weekly.endingDate->setDateValue(berlinAt(2027, 1, 20, 0, 0));
        editor->rpUpdatePaneText();
        // The summary is kept so it can be compared with the one shown after the file is read
        // back.
        const QString shown = editor->gui_recurrencePane->dataForCollapsedState();
        save(editor);

        const QByteArray text = unfoldedText(file(uid));
        ASSERT_EQ(eventBlocks(text).size(), 1);
        EXPECT_EQ(linesNamed(eventBlocks(text).first(), "RRULE"), QList<QByteArray>{c.rule})
            << text.constData();
        // The Wednesday is the last occurrence.
        QList<QDateTime> starts;
        for (const auto& e : eventsWithUID(uid)) starts << e->startDate();
        ASSERT_FALSE(starts.isEmpty());
        EXPECT_EQ(starts.last(), c.lastStart);
        // The Monday, Wednesday and Friday dates are 4, 6, 8, 11, 13, 15, 18 and 20 January, which
        // is eight occurrences.
        EXPECT_EQ(starts.size(), 8);  // 4 to 20 January: three weeks less two days

        // Opened again, the editor shows the end it was given.
        editor = openEditor(stored(uid));
        ASSERT_NE(editor, nullptr);
        const MyDate end(editor->rpControls(1).endingDate->dateValue());
        EXPECT_EQ(QDate(end.yearNum(), end.monthNum(), end.dayNum()), QDate(2027, 1, 20));
        EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(), shown);
        // Gone before the next case's save forgets which editors were made.
        made.removeAll(uid);
        editor->closeWindow();
        // Having been taken out of made, this editor is deleted here by the test itself.
        delete editor;
    }
}

// -- The week start changed while the editor is open

TEST_F(EditorSaveKeepsFixture, TheControlsReadBackWithTheWeekStartTheyWereLaidOutWith) {
    // kind picks the controls of the rule's own frequency, 1 for the weekly case and 2 for the
    // monthly one.
    const struct {
        const char* uid;
        int kind;
        const char* rule;
    } cases[] = {{"days", 1, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,SA"},
                 {"lastfriday", 2, "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        // The editor lays out its controls with a Monday week start. The switch to Sunday comes
        // after opening, so the save must still read them with Monday and write the same BYDAY
        // values, changing only the interval.
        setWeekStartsSunday(false);
        EventConfigController* editor = openEditor(stored(QString::fromLatin1(c.uid)));
        ASSERT_NE(editor, nullptr);
        setWeekStartsSunday(true);
        editor->rpControls(c.kind).interval->setStringValue(QStringLiteral("2"));
        save(editor);
        const QByteArray text = unfoldedText(file(QString::fromLatin1(c.uid)));
        EXPECT_TRUE(text.contains(c.rule)) << text.constData();
    }
}

// -- Changes made elsewhere while the editor is open

TEST_F(EditorSaveKeepsFixture, TheEventMovedInTheWeekViewIsTakenWithItsNewDates) {
    // The event is moved through the loader while the editor holds typed text.
    EventConfigController* editor = openEditor(stored(QStringLiteral("plain")));
    editor->gui_title->setStringValue(QStringLiteral("Typed before the move"));
    ASSERT_TRUE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        berlinAt(2024, 3, 14, 15, 0), berlinAt(2024, 3, 14, 16, 0),
        stored(QStringLiteral("plain"))));
    // The move does not close the editor; it keeps the typed title and shows the new 15:00 start.
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Typed before the move"));
    EXPECT_EQ(editor->gui_dpStartTime->dateValue().time(), QTime(15, 0));
    save(editor);
    const auto saved = stored(QStringLiteral("plain"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->title(), QStringLiteral("Typed before the move"));
    EXPECT_EQ(saved->startDate(), berlinAt(2024, 3, 14, 15, 0));
}

// Zolt's own save of the event while its editor is open leaves the editor's
// copy good: the editor saves what was typed into it, and what the other save
// wrote stays.
TEST_F(EditorSaveKeepsFixture, AnOwnSaveWhileTheEditorIsOpenLeavesItsCopyGood) {
    // The second save goes through the store directly on a copy of the event, with only its notes
    // changed.
    const calstore::EventPtr opened = stored(QStringLiteral("plain"));
    EventConfigController* editor = openEditor(opened);
    ASSERT_NE(editor, nullptr);
    editor->gui_title->setStringValue(QStringLiteral("Typed in the editor"));
    auto elsewhere = std::make_shared<calstore::Event>(*opened);
    elsewhere->setNotes(QStringLiteral("Written elsewhere"));
    QString error;
    // Saving through the store with Span::AllEvents while the editor is open must not spoil the
    // copy the editor holds.
    ASSERT_TRUE(MyEventStore::saveEventSpanError(elsewhere, calstore::Span::AllEvents, &error))
        << error.toStdString();
    save(editor);
    const QByteArray text = unfoldedText(file(QStringLiteral("plain")));
    EXPECT_TRUE(text.contains("SUMMARY:Typed in the editor\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("DESCRIPTION:Written elsewhere\r\n")) << text.constData();
}

TEST_F(EditorSaveKeepsFixture, AnotherOccurrenceMovedLeavesTheDatesShownAndIsKept) {
    // Opened from the second stand-up, the editor shows that occurrence's day and time.
    EventConfigController* editor = openEditor(occurrence(QStringLiteral("standups"), 1, 8));
    ASSERT_NE(editor, nullptr);
    const QDateTime shownDay = editor->gui_dpDates->dateValue();
    const QDateTime shownStart = editor->gui_dpStartTime->dateValue();
    editor->gui_title->setStringValue(QStringLiteral("Daily sync"));
    const auto fifth = occurrence(QStringLiteral("standups"), 1, 29);
    ASSERT_NE(fifth, nullptr);
    // Moving the fifth stand-up an hour later makes it a changed occurrence, with RECURRENCE-ID 29
    // January 09:00Z and DTSTART 10:00Z.
    ASSERT_TRUE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
        fifth->startDate().addSecs(3600), fifth->endDate().addSecs(3600), fifth));
    // The move of a different occurrence must not change the day or time the editor shows.
    EXPECT_EQ(editor->gui_dpDates->dateValue(), shownDay);
    EXPECT_EQ(editor->gui_dpStartTime->dateValue(), shownStart);
    save(editor);
    const QByteArray text = unfoldedText(file(QStringLiteral("standups")));
    EXPECT_TRUE(text.contains("SUMMARY:Daily sync")) << text.constData();
    EXPECT_TRUE(text.contains("RECURRENCE-ID:20240129T090000Z")) << text.constData();
    EXPECT_TRUE(text.contains("DTSTART:20240129T100000Z")) << text.constData();
    // The series keeps its own start, and the fifth keeps the move made while the editor was open.
    EXPECT_TRUE(text.contains("DTSTART:20240101T090000Z")) << text.constData();
}

TEST_F(EditorSaveKeepsFixture, ANewEventDraggedWhileItsEditorIsOpen) {
    // The same drag is tried once with a save and once with a close, on separate events so that
    // the two runs do not share a file.
    for (const bool saveIt : {true, false}) {
        SCOPED_TRACE(saveIt ? "saved" : "closed");
        const QString uid = saveIt ? QStringLiteral("fresh1") : QStringLiteral("fresh2");
        EventConfigController* editor = openEditor(stored(uid), true);
        ASSERT_NE(editor, nullptr);
        editor->gui_title->setStringValue(QStringLiteral("Lunch"));
        ASSERT_TRUE(YearViewEventLoader::updateStartTimeAndEndTimeForEvent(
            berlinAt(2024, 3, 21, 12, 0), berlinAt(2024, 3, 21, 13, 0), stored(uid)));
        EXPECT_TRUE(editor->windowOpen());
        if (saveIt) {
            // A saved new event's editor stays registered (closed) until TearDown.
            editor->saveButton();
            EXPECT_FALSE(editor->windowOpen());
            const auto saved = stored(uid);
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(saved->title(), QStringLiteral("Lunch"));
            EXPECT_EQ(saved->startDate(), berlinAt(2024, 3, 21, 12, 0));
        } else {
            editor->closeWindow();
            // Closing a new event's editor without saving removes its file, even after the drag.
            EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/%1.ics").arg(uid))));
        }
    }
}

TEST_F(EditorSaveKeepsFixture, AConflictWithAnotherProgramNamesTheCause) {
    EventConfigController* editor = openEditor(stored(QStringLiteral("plain")));
    editor->gui_title->setStringValue(QStringLiteral("Mine"));
    // The file is replaced with another title, as another program would write it, while the editor
    // holds "Mine".
    const QByteArray theirs =
        loadertest::eventFile(QStringLiteral("plain"), {QStringLiteral("SUMMARY:Theirs"),
                                                        QStringLiteral("DTSTART:20240313T080000Z"),
                                                        QStringLiteral("DTEND:20240313T090000Z")});
    storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("plain"), theirs);
    editor->saveButton();
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_warningLabel->stringValue(),
              QStringLiteral("The event could not be saved: it was changed by another program."));
    // The refused save writes nothing, so the other program's bytes stay exactly as they were.
    EXPECT_EQ(file(QStringLiteral("plain")), theirs);
}

// A save the store refuses keeps the editor open, says the store's reason in
// it and leaves the store's file as it was.
TEST_F(EditorSaveKeepsFixture, ARefusedSaveSaysWhy) {
    // "fed" lives in the subscribed "Feed" calendar, whose changes the store refuses.
    EventConfigController* editor = openEditor(stored(QStringLiteral("fed")));
    ASSERT_NE(editor, nullptr);
    const QString path = QStringLiteral("store/feed/fed.ics");
    const QByteArray before = dir.read(path);
    editor->gui_title->setStringValue(QStringLiteral("Mine"));
    editor->saveButton();
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_FALSE(editor->gui_warningLabel->isHidden());
    EXPECT_EQ(
        editor->gui_warningLabel->stringValue(),
        QStringLiteral("Could not save the event \"Mine\": the calendar \"Feed\" is read-only."));
    // The refused save leaves the file unchanged, read again by its path.
    EXPECT_EQ(dir.read(path), before);
}

// A reason longer than the window is wide shows whole: the warning wraps onto
// as many lines as it needs, the title field stays above it, and the header
// grows by the lines added and no more.
TEST_F(EditorSaveKeepsFixture, ALongRefusalShowsWhole) {
    EventConfigController* editor = openEditor(stored(QStringLiteral("fed")));
    ASSERT_NE(editor, nullptr);
    // The sheet's height and the title's frame are taken before the warning appears, so growth can
    // be measured against them.
    const double sheetBefore = editor->gui_sheet->frame().height();
    const QRectF titleBefore = editor->gui_title->frame();
    editor->gui_title->setStringValue(
        QStringLiteral("Football match (subscribed) with a title long enough to need lines"));
    editor->saveButton();
    ASSERT_FALSE(editor->gui_warningLabel->isHidden());
    const QString reason = editor->gui_warningLabel->stringValue();
    ASSERT_TRUE(reason.endsWith(QStringLiteral("is read-only."))) << reason.toStdString();
    auto* shown = qobject_cast<QLabel*>(editor->gui_warningLabel->hostedWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->wordWrap());
    const QRectF label = editor->gui_warningLabel->frame();
    // The label is as tall as Qt needs to show every line at its width.
    EXPECT_GE(label.height(), shown->heightForWidth(int(label.width())));
    EXPECT_GT(label.height(), 2 * shown->fontMetrics().height() - 1);
    const QRectF title = editor->gui_title->frame();
    // The title field is placed below the bottom of the warning label.
    EXPECT_GE(title.y(), kit::maxY(label));
    EXPECT_DOUBLE_EQ(title.y() - titleBefore.y(), label.height() - 16);
    EXPECT_DOUBLE_EQ(editor->gui_sheet->frame().height(), sheetBefore + label.height() - 16);
    // The label stays inside the window's content width, so the text wraps instead of running past
    // the edge.
    EXPECT_LE(kit::maxX(label), editor->window()->contentRect().width());
    // An image of the window is saved so the layout can be looked at by eye.
    testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                   QStringLiteral("editor-long-refusal"));
}

TEST_F(EditorSaveKeepsFixture, AnEditorClosedByAChangeElsewhereTellsOfLostEdits) {
    // Run once with a typed edit and once untouched, on separate events, so that only the edited
    // editor has work to lose.
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "untouched");
        const QString uid = edited ? QStringLiteral("other1") : QStringLiteral("other2");
        EventConfigController* editor = openEditor(stored(uid));
        ASSERT_NE(editor, nullptr);
        if (edited) editor->gui_lpLocation->setStringValue(QStringLiteral("Typed"));
        // The QPointer shows whether the change elsewhere deleted the editor outright. It must
        // survive, closed, so its notice can be read.
        const QPointer<EventConfigController> alive = editor;
        const auto before = stored(uid);
        auto changed = std::make_shared<calstore::Event>(*before);
        changed->setTitle(QStringLiteral("Changed elsewhere"));
        // Replacing the stored event through the loader is the change made elsewhere; it closes
        // the editor that has the event open.
        ASSERT_TRUE(YearViewEventLoader::updateEventWithEvent(before, changed));
        ASSERT_TRUE(alive);
        EXPECT_FALSE(editor->windowOpen());
        // Only an editor with unsaved edits gets a notice; an untouched one closes with an empty
        // notice.
        EXPECT_EQ(editor->closingNotice(),
                  edited ? QStringLiteral("“other1” was changed elsewhere in Zolt; your changes to "
                                          "it in its editor were not saved.")
                         : QString());
        made.clear();
        // The closed editor is let go just as save() does, before the next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// -- Summaries of the repetition

TEST_F(EditorSaveKeepsFixture, ThePaneSummaryTellsWhatTheRuleHolds) {
    // Each case gives the summary expected, the pattern segment expected to be selected, and the
    // rule that must come back unchanged after an unrelated edit.
    const struct {
        const char* uid;
        QString summary;
        int segment;
        const char* rule;
    } cases[] = {
        {"monthly", QStringLiteral("Monthly"), 3, "RRULE:FREQ=MONTHLY\r\n"},
        {"hourly", QStringLiteral("Repeats by a rule this editor cannot change"), -1,
         "RRULE:FREQ=HOURLY;INTERVAL=4\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        const QString uid = QString::fromLatin1(c.uid);
        EventConfigController* editor = openEditor(occurrence(uid, 1, 13));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(), c.summary);
        EXPECT_EQ(editor->gui_rpPattern->selectedSegment(), c.segment);
        // Rebuilding the summary must give the same text as when the pane was first filled.
        editor->rpUpdatePaneText();
        EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(), c.summary);
        editor->gui_title->setStringValue(QStringLiteral("Renamed"));
        save(editor);
        const QByteArray text = unfoldedText(file(uid));
        // The "\r\n" at the end makes sure nothing was added to the rule when it was written back.
        EXPECT_TRUE(text.contains(c.rule)) << text.constData();
    }
}

}  // namespace
