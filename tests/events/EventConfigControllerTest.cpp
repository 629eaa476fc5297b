// The event editor: its registry, opening and closing (new-event mode with
// the store files), following store changes, the panes and their collapsed
// summaries, the full-day switch, and how the window looks.

#include "events/EditorTestSupport.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/MonthGrid.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "support/TestSupport.h"
#include "weekview/WeekView.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using writerstest::ChangeRecorder;
using writerstest::ScopedHooks;

namespace {

using editortest::EventConfigControllerFixture;
using testtimes::berlinAt;

// -- Registry

TEST_F(EventConfigControllerFixture, OneEditorPerUIDAndAnOpenEditorKeepsItsEvent) {
    // memoryEvent makes a Monday 13 June 2011 9:05–10:00 event outside the store; editorFor
    // records its UID in made, so TearDown closes and deletes this editor after the test.
    const auto first = memoryEvent();
    EventConfigController* editor = editorFor(first);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->eventUID(), first->uid());
    EXPECT_NE(editor->gui_datePane, nullptr);  // the window is built with the controller

    // Another object of the same UID (another occurrence): the same editor,
    // which takes it while closed ...
    auto second = std::make_shared<calstore::Event>(*first);
    second->setTitle(QStringLiteral("Second"));
    // With the window closed, controllerForEvent both returns the registered editor and hands it
    // the object passed in, which is why event() now yields second rather than first.
    EXPECT_EQ(EventConfigController::controllerForEvent(second), editor);
    EXPECT_EQ(editor->event(), second);

    // ... and keeps what it shows while open; showing it again changes nothing.
    editor->showWindow();
    ASSERT_TRUE(editor->windowOpen());
    // The typed title stands for unsaved user input; the calls that follow must leave it in place,
    // showing that an open editor neither swaps its event nor reloads its fields.
    editor->gui_title->setStringValue(QStringLiteral("typed by the user"));
    auto third = std::make_shared<calstore::Event>(*first);
    EXPECT_EQ(EventConfigController::controllerForEvent(third), editor);
    EXPECT_EQ(editor->event(), second);
    editor->showWindow();
    // Called on an editor that is already open, showWindowForNew does not switch it to new-event
    // mode: isEventNew stays false below.
    editor->showWindowForNew();
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("typed by the user"));
    EXPECT_FALSE(editor->isEventNew());

    // A null event yields no editor, and nothing is registered for it.
    EXPECT_EQ(EventConfigController::controllerForEvent(nullptr), nullptr);
}

TEST_F(EventConfigControllerFixture, CollectionStartsAtTenAndKeepsOpenEditors) {
    // Nine editors, of which only numbers 2 and 5 are opened; the seven closed ones are what a
    // collection may drop.
    std::vector<EventConfigController*> editors;
    for (int i = 0; i < 9; ++i) editors.push_back(editorFor(memoryEvent()));
    editors[2]->showWindow();
    editors[5]->showWindow();
    ASSERT_EQ(EventConfigController::numberOfRegisteredControllers(), 9);

    // The tenth is added without collecting.
    editors.push_back(editorFor(memoryEvent()));
    // Reaching ten does not start a collection; only a request for an unregistered UID while ten
    // or more are registered does.
    EXPECT_EQ(EventConfigController::numberOfRegisteredControllers(), 10);

    // With ten registered, a new UID first drops every closed editor.
    const auto eleventh = memoryEvent();
    // Worked through: ten registered, two of them open; dropping the eight closed ones leaves two,
    // and registering the eleventh makes three.
    editorFor(eleventh);
    EXPECT_EQ(EventConfigController::numberOfRegisteredControllers(), 3);
    EXPECT_EQ(EventConfigController::registeredControllerForUID(editors[2]->eventUID()),
              editors[2]);
    EXPECT_EQ(EventConfigController::registeredControllerForUID(editors[5]->eventUID()),
              editors[5]);
    EXPECT_NE(EventConfigController::registeredControllerForUID(eleventh->uid()), nullptr);
    // editors[0] was closed when the collection ran, so its UID no longer has an editor.
    EXPECT_EQ(EventConfigController::registeredControllerForUID(editors[0]->eventUID()), nullptr);
    // A request for a registered UID never collects.
    EventConfigController::controllerForEvent(eleventh);
    EXPECT_EQ(EventConfigController::numberOfRegisteredControllers(), 3);
}

TEST_F(EventConfigControllerFixture, ADroppedEditorNoLongerFollowsTheStore) {
    const auto event = memoryEvent();
    // A QPointer reads null once the editor is deleted, so the test can check that it survives and
    // later that it is gone, without touching a dangling pointer.
    QPointer<EventConfigController> editor = editorFor(event);
    editor->showWindow();
    // Removal only unregisters: the window stays open and the object alive, as the checks below
    // show; the second call finds nothing and must do nothing.
    EventConfigController::removeControllerForEvent(event);
    EXPECT_EQ(EventConfigController::registeredControllerForUID(event->uid()), nullptr);
    EventConfigController::removeControllerForEvent(event);  // not registered: nothing
    // Until it is gone, store changes of its event leave it alone.
    foundation::NotificationCenter::defaultCenter().post(
        YearViewEventLoader::eventDataChangedNotification, nullptr,
        {{YearViewEventLoader::kChangesKey, QStringLiteral("deleted")},
         {YearViewEventLoader::kEventKey, QVariant::fromValue(event)}});
    // The deletion notice for its event neither deleted nor closed the dropped editor.
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->windowOpen());
    editor->closeWindow();
    // Closing queues the editor's deletion; flushing deferred deletions carries it out, after
    // which the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor);
    // The UID is not registered any more and the editor is gone, so made is emptied for TearDown.
    made.clear();
}

// -- New-event mode

class NewEventFixture : public EventConfigControllerFixture {
protected:
    void SetUp() override {
        EventConfigControllerFixture::SetUp();
        // This store file is what new-event mode must delete when the editor closes unsaved;
        // open() reads the store again so the model holds the event.
        writeTimed(QStringLiteral("work"), QStringLiteral("drawn"),
                   QStringLiteral("20110613T070000"), QStringLiteral("20110613T080000"));
        open();
        event = stored(QStringLiteral("drawn"));
        ASSERT_NE(event, nullptr);
        // The week view is handed to the hooks for the fixture's lifetime, and an EventDay
        // wrapping the event is selected so tests can check that an unsaved close clears the
        // selection.
        week.reset(WeekView::initWithFrame(QRectF(0, 0, 700, 400)));
        hooks->weekView = week.get();
        auto record = std::make_shared<EventDay>();
        record->setEvent(event);
        week->selectEvent(record);
        ASSERT_NE(week->selection(), nullptr);
    }
    void TearDown() override {
        // The hooks' pointer is cleared before the view is destroyed, and the base TearDown, which
        // closes and deletes editors, runs last.
        hooks->weekView = nullptr;
        week.reset();
        EventConfigControllerFixture::TearDown();
    }
    // Looks at the file on disk, so a deletion is seen whether or not the model has caught up.
    bool fileExists() const {
        return QFile::exists(dir.file(QStringLiteral("store/work/drawn.ics")));
    }
    ScopedHooks hooks;
    // changes collects the notifications posted while the fixture lives; tests count them to see a
    // deletion announced exactly once.
    ChangeRecorder changes;
    std::unique_ptr<WeekView> week;
    calstore::EventPtr event;
};

TEST_F(NewEventFixture, OpensWithTheDatesPaneDisclosed) {
    EventConfigController* editor = editorFor(event);
    // Opened in new-event mode, the stored event counts as not yet saved, which is what makes an
    // unsaved close delete it in the next test.
    editor->showWindowForNew(week.get());
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_TRUE(editor->isEventNew());
    // Only the dates pane is disclosed; every other pane starts collapsed.
    for (CollapsablePanel* pane : editor->panes())
        EXPECT_EQ(pane->isCollapsed(), pane != editor->gui_datePane);
}

TEST_F(NewEventFixture, ClosingUnsavedDeletesTheEventOnceAndClearsTheWeekSelection) {
    EventConfigController* editor = editorFor(event);
    editor->showWindowForNew(week.get());
    ASSERT_TRUE(fileExists());

    // The user closes the window.
    editor->window()->performClose();
    // An unsaved new event is deleted on close: the new flag clears, the file and the model entry
    // go, and the week no longer selects it.
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_FALSE(editor->isEventNew());
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(stored(QStringLiteral("drawn")), nullptr);
    EXPECT_EQ(week->selection(), nullptr);
    // The deletion was announced once; the announcement coming back to the
    // editor neither closed nor deleted again, and closing again does nothing.
    ASSERT_EQ(changes.posted().size(), 1u);
    // A second close and a direct windowWillClose must post nothing more; deleting the same event
    // twice would show up as a second entry.
    editor->closeWindow();
    editor->windowWillClose();
    EXPECT_EQ(changes.posted().size(), 1u);
    // The editor stays registered for its UID after closing; only a collection or a removal drops
    // it.
    EXPECT_EQ(EventConfigController::registeredControllerForUID(QStringLiteral("drawn")), editor);
}

TEST_F(NewEventFixture, ASavedNewEventStays) {
    EventConfigController* editor = editorFor(event);
    editor->showWindowForNew(week.get());
    // eventWasSaved marks the new event as kept, so the close that follows leaves file and model
    // alone and announces nothing.
    editor->eventWasSaved();
    editor->closeWindow();
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_TRUE(fileExists());
    EXPECT_NE(stored(QStringLiteral("drawn")), nullptr);
    EXPECT_TRUE(changes.posted().empty());
}

// -- Store changes made elsewhere

TEST_F(NewEventFixture, FollowsChangesOfItsOwnEventOnly) {
    EventConfigController* editor = editorFor(event);
    editor->showWindow(week.get());
    // post builds the change notification by hand: the change kind, the event (possibly null), and
    // optionally the UID and the old UID a replacement came from.
    auto post = [](const QString& change, const calstore::EventPtr& e, const QString& uid = {},
                   const QString& oldUID = {}) {
        QVariantMap info{{YearViewEventLoader::kChangesKey, change},
                         {YearViewEventLoader::kEventKey, QVariant::fromValue(e)}};
        if (!uid.isEmpty()) info.insert(YearViewEventLoader::kUIDKey, uid);
        if (!oldUID.isEmpty()) info.insert(QStringLiteral("old-uid"), oldUID);
        foundation::NotificationCenter::defaultCenter().post(
            YearViewEventLoader::eventDataChangedNotification, nullptr, info);
    };
    // Another event's change is not the editor's business.
    post(QStringLiteral("deleted"), nullptr, QStringLiteral("other"));
    EXPECT_TRUE(editor->windowOpen());

    // New dates: the dates pane follows.
    auto moved = std::make_shared<calstore::Event>(*event);
    moved->setStartDate(berlinAt(2011, 6, 14, 9, 5));
    moved->setEndDate(berlinAt(2011, 6, 14, 10, 30));
    // A copy with new dates and the same UID, posted as a dates change: the collapsed summary then
    // reads 14 June, 9:05 - 10:30.
    post(QStringLiteral("dates"), moved);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(),
              QStringLiteral("Tuesday, June 14, 2011, 9:05 - 10:30"));
    // Only the dates follow; the editor's event still has the stored event's title.
    EXPECT_EQ(editor->event()->title(), event->title());

    // Replaced under another UID: closed and dropped from the registry.
    auto replacement = calstore::Event::event();
    // An update carrying a new UID with "drawn" as the old one means the event was replaced, so
    // the editor closes and leaves the registry.
    post(QStringLiteral("updated"), replacement, replacement->uid(), QStringLiteral("drawn"));
    EXPECT_FALSE(editor->windowOpen());
    EXPECT_EQ(EventConfigController::registeredControllerForUID(QStringLiteral("drawn")), nullptr);
    // The editor is unregistered and its deletion queued; made is emptied and the queued deletion
    // run here rather than in TearDown.
    made.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NewEventFixture, DeletedElsewhereClosesAndANewEditorOnlyFollowsDeletion) {
    EventConfigController* editor = editorFor(event);
    editor->showWindowForNew(week.get());
    auto moved = std::make_shared<calstore::Event>(*event);
    moved->setStartDate(berlinAt(2011, 6, 20, 9));
    moved->setEndDate(berlinAt(2011, 6, 20, 10));
    // A new event's editor takes a dates change of its own event as the whole object, as the next
    // check shows.
    foundation::NotificationCenter::defaultCenter().post(
        YearViewEventLoader::eventDataChangedNotification, nullptr,
        {{YearViewEventLoader::kChangesKey, QStringLiteral("dates")},
         {YearViewEventLoader::kEventKey, QVariant::fromValue(moved)}});
    // A new event moved while its editor is open is taken with its new dates.
    EXPECT_EQ(editor->event(), moved);
    // Deleted by another writer: the editor closes; the event is gone already
    // and nothing is deleted again.
    ASSERT_TRUE(YearViewEventLoader::deleteEventC(event));
    EXPECT_FALSE(editor->windowOpen());
    // Counts deletion notices among everything posted: the editor closing after an outside
    // deletion must not add its own, so the count stays at one.
    int deletions = 0;
    for (const auto& n : changes.posted())
        deletions +=
            n.userInfo.value(YearViewEventLoader::kChangesKey) == QStringLiteral("deleted");
    EXPECT_EQ(deletions, 1);
}

// Every kind of change, posted on the main thread and on a background thread
// (as the find panel's deletion and the purge post them): the editor takes it
// on the main thread.
class StoreChangeThreadFixture : public NewEventFixture,
                                 public ::testing::WithParamInterface<bool> {
protected:
    // deliver posts a change carrying a null event and the UID, plus the old UID when one is
    // given.
    void deliver(const QString& change, const QString& uid, const QString& oldUID = {}) {
        QVariantMap info{
            {YearViewEventLoader::kChangesKey, change},
            {YearViewEventLoader::kEventKey, QVariant::fromValue(calstore::EventPtr())},
            {YearViewEventLoader::kUIDKey, uid}};
        if (!oldUID.isEmpty()) info.insert(YearViewEventLoader::kOldUIDKey, oldUID);
        auto post = [info] {
            foundation::NotificationCenter::defaultCenter().post(
                YearViewEventLoader::eventDataChangedNotification, nullptr, info);
        };
        // With the parameter true the notification is posted from a separate thread that is joined
        // before going on; runQueuedCalls then runs what was queued for the main thread, so in
        // both variants the editor has reacted before the checks.
        if (GetParam()) {
            std::thread poster(post);
            poster.join();
        } else {
            post();
        }
        testsupport::runQueuedCalls();
    }
};

TEST_P(StoreChangeThreadFixture, EachKindOfChange) {
    const QString uid = QStringLiteral("drawn");
    EventConfigController* editor = editorFor(event);

    // Another event's deletion leaves the editor open.
    editor->showWindow();
    deliver(QStringLiteral("deleted"), QStringLiteral("other"));
    EXPECT_TRUE(editor->windowOpen());

    // New dates without an event: the dates pane is set from the event again,
    // and its warning goes; other entries stay.
    editor->gui_title->setStringValue(QStringLiteral("typed"));
    // The dates picker is moved and the warning shown so the dates change below can be seen
    // resetting the picker to the event's start and hiding the warning, while the typed title
    // survives.
    editor->gui_dpDates->setDateValue(berlinAt(2011, 7, 1, 9, 0));
    editor->gui_warningLabel->setHidden(false);
    deliver(QStringLiteral("dates"), uid);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_dpDates->dateValue(), event->startDate());
    EXPECT_TRUE(editor->gui_warningLabel->isHidden());
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("typed"));
    editor->closeWindow();

    // A new event's editor follows nothing but its deletion.
    editor->showWindowForNew();
    editor->gui_dpDates->setDateValue(berlinAt(2011, 7, 1, 9, 0));
    deliver(QStringLiteral("dates"), uid);
    deliver(QStringLiteral("updated"), uid, uid);
    EXPECT_TRUE(editor->windowOpen());
    EXPECT_EQ(editor->gui_dpDates->dateValue(), berlinAt(2011, 7, 1, 9, 0));
    deliver(QStringLiteral("deleted"), uid);
    EXPECT_FALSE(editor->windowOpen());
    // The deletion came from elsewhere, so the editor deletes nothing itself: the file written in
    // SetUp stays.
    EXPECT_TRUE(fileExists());  // its deletion is someone else's

    // Replaced: closed and out of the registry; it goes once the loop runs.
    QPointer<EventConfigController> replaced = editor;
    editor->showWindow();
    // An update whose old UID equals the UID counts as a replacement too; the QPointer shows the
    // editor lives on until deferred deletions are run.
    deliver(QStringLiteral("updated"), uid, uid);
    EXPECT_FALSE(replaced && replaced->windowOpen());
    EXPECT_EQ(EventConfigController::registeredControllerForUID(uid), nullptr);
    made.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(replaced);
}

// Test names end in Background or Main instead of the raw boolean.
INSTANTIATE_TEST_SUITE_P(Editor, StoreChangeThreadFixture, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Background" : "Main");
});

// -- Panes

TEST_F(EventConfigControllerFixture, HeaderIconsStandForAlarmAndRepetition) {
    // An alarm fifteen minutes before, a weekly rule without days, and a start at 07:00 UTC on
    // Monday 13 June 2011; the rule takes its weekday from that start, giving "Every Monday".
    const QStringList alarm{QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                            QStringLiteral("TRIGGER:-PT15M"), QStringLiteral("END:VALARM")};
    const QStringList timed{QStringLiteral("DTSTART:20110613T070000Z"),
                            QStringLiteral("DTEND:20110613T080000Z")};
    const QString weekly = QStringLiteral("RRULE:FREQ=WEEKLY");
    writeEvent(QStringLiteral("work"), QStringLiteral("both"), timed + QStringList{weekly} + alarm);
    writeEvent(QStringLiteral("work"), QStringLiteral("rule"), timed + QStringList{weekly});
    writeEvent(QStringLiteral("work"), QStringLiteral("plain"), timed);
    open();
    // alarmShown and ruleShown say which header icons are visible; ruleShift places the repetition
    // icon relative to the alarm icon: moved left by kIconShift when both show, on the same frame
    // otherwise.
    const struct {
        const char* uid;
        bool alarmShown, ruleShown;
        double ruleShift;
        const char* summary;
    } cases[] = {
        {"both", true, true, -EventConfigController::kIconShift, "Every Monday"},
        {"rule", false, true, 0, "Every Monday"},
        {"plain", false, false, 0, "Does not repeat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EventConfigController* editor = editorFor(stored(QString::fromLatin1(c.uid)));
        editor->showWindow();
        EXPECT_EQ(!editor->gui_alarmIcon->isHidden(), c.alarmShown);
        EXPECT_EQ(!editor->gui_recurrenceIcon->isHidden(), c.ruleShown);
        EXPECT_EQ(editor->gui_recurrenceIcon->frame(),
                  editor->gui_alarmIcon->frame().translated(c.ruleShift, 0));
        EXPECT_EQ(editor->gui_recurrencePane->dataForCollapsedState(),
                  QString::fromLatin1(c.summary));
        // The grab is written out for a person to look at; it asserts nothing.
        testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                       QStringLiteral("editor-icons-%1").arg(QLatin1String(c.uid)));
    }
}

TEST_F(EventConfigControllerFixture, SummariesAreCutAfterFortyFiveCharacters) {
    // 45 characters are kept whole; the 46-character text is cut to its first 45 with "..."
    // appended, while the field itself keeps all 46.
    const QString exact(45, QLatin1Char('x'));
    const QString longer = exact + QLatin1Char('y');
    auto event = memoryEvent();
    event->setLocation(longer);
    event->setNotes(exact);
    event->setUrl(QUrl(QStringLiteral("https://example.org/agenda")));
    EventConfigController* editor = editorFor(event);
    editor->showWindow();
    EXPECT_EQ(editor->gui_lpLocation->stringValue(), longer);
    EXPECT_EQ(editor->gui_locationPane->dataForCollapsedState(), exact + QStringLiteral("..."));
    EXPECT_EQ(editor->gui_notesPane->dataForCollapsedState(), exact);
    EXPECT_EQ(editor->gui_urlPane->dataForCollapsedState(),
              QStringLiteral("https://example.org/agenda"));
    // With no attendees the summary is empty, not a placeholder text.
    EXPECT_EQ(editor->gui_attendeesPane->dataForCollapsedState(), QString());
    // Only collapsed panes show their summary; a pane collapsed by the user
    // gets it afresh from its field.
    editor->gui_locationPane->setCollapsedState(false);
    editor->gui_lpLocation->setStringValue(QStringLiteral("Room 4"));
    editor->gui_locationPane->setCollapsedState(true);
    EXPECT_EQ(editor->gui_locationPane->dataForCollapsedState(), QStringLiteral("Room 4"));
}

TEST_F(EventConfigControllerFixture, AttendeeEntriesAndTheirSummary) {
    EventConfigController* editor = editorFor(memoryEvent());
    editor->showWindow();
    const QString longName(50, QLatin1Char('n'));
    const struct {
        const char* name;
        QString entry;
        QString summary;
        QStringList names;
    } cases[] = {
        {"two names",
         QStringLiteral("Ann, Bob"),
         QStringLiteral("Ann, Bob"),
         {QStringLiteral("Ann"), QStringLiteral("Bob")}},
        {"commas in a row and at the end",
         QStringLiteral("Ann,,Bob,"),
         QStringLiteral("Ann, Bob"),
         {QStringLiteral("Ann"), QStringLiteral("Bob")}},
        {"blanks and line breaks around items",
         QStringLiteral("  Ann Lee ,\n Bob  \t"),
         QStringLiteral("Ann Lee, Bob"),
         {QStringLiteral("Ann Lee"), QStringLiteral("Bob")}},
        {"only separators", QStringLiteral(" , ,"), QString(), {}},
        {"a long name", longName, longName.left(45) + QStringLiteral("..."), {longName}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each entry goes into the field and apUpdatePaneText rebuilds the summary; as the cases
        // show, attendeesList splits at commas, trims blanks, tabs and line breaks, and drops
        // empty items.
        editor->gui_apAttendees->setStringValue(c.entry);
        editor->apUpdatePaneText();
        EXPECT_EQ(editor->gui_attendeesPane->dataForCollapsedState(), c.summary);
        QStringList names;
        for (const calstore::AttendeePtr& attendee : editor->attendeesList()) {
            names << attendee->commonName();
            // Attendees typed by name carry no address.
            EXPECT_TRUE(attendee->address().isEmpty());
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(EventConfigControllerFixture, TheFocusLeavesAPaneThatCollapses) {
    EventConfigController* editor = editorFor(memoryEvent());
    editor->showWindow();
    kit::Window* window = editor->window();
    // Both panes are disclosed so the focus can sit in fields inside them.
    editor->gui_notesPane->setCollapsedState(false);
    editor->gui_locationPane->setCollapsedState(false);

    // Typing in the notes, the user collapses the notes pane: the title takes the keyboard.
    ASSERT_TRUE(window->makeFirstResponder(editor->gui_npNotes));
    editor->gui_npNotes->setString(QStringLiteral("Bring the slides"));
    editor->gui_notesPane->setCollapsedState(true);
    // The collapsing pane held the focus, so it moves to the title; the notes text becomes the
    // collapsed summary.
    EXPECT_EQ(window->firstResponder(), editor->gui_title);
    EXPECT_EQ(editor->gui_notesPane->dataForCollapsedState(), QStringLiteral("Bring the slides"));

    // Collapsing a pane the focus is not in leaves the focus alone.
    ASSERT_TRUE(window->makeFirstResponder(editor->gui_lpLocation));
    editor->gui_urlPane->setCollapsedState(false);
    editor->gui_urlPane->setCollapsedState(true);
    EXPECT_EQ(window->firstResponder(), editor->gui_lpLocation);

    // Opening a pane changes neither focus nor summary.
    editor->gui_lpLocation->setStringValue(QStringLiteral("Room 4"));
    editor->gui_notesPane->setCollapsedState(false);
    EXPECT_EQ(window->firstResponder(), editor->gui_lpLocation);
    // The location pane has stayed disclosed since it was opened above, and only collapsed panes
    // show a summary, so it is still empty despite "Room 4".
    EXPECT_EQ(editor->gui_locationPane->dataForCollapsedState(), QString());

    // viewContainsElement answers whether a view lies inside a pane: the notes view does, the
    // location field does not.
    EXPECT_TRUE(
        EventConfigController::viewContainsElement(editor->gui_notesPane, editor->gui_npNotes));
    EXPECT_FALSE(
        EventConfigController::viewContainsElement(editor->gui_notesPane, editor->gui_lpLocation));
}

// The icon: the "Event" image with the mask, tinted, over it. A mask made for
// twice the resolution (wider than 65 pixels) is halved first.
TEST_F(EventConfigControllerFixture, TheIconTintsItsMaskAndHalvesAWideOne) {
    // A 64×64 white image at device pixel ratio 2 stands for the base image, so colours read back
    // show where the mask tinted it.
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::white);
    icon.setDevicePixelRatio(2);
    // Masks white in their top-left quarter only.
    auto mask = [](int pixels) {
        QImage m(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        m.fill(Qt::transparent);
        QPainter painter(&m);
        painter.fillRect(QRect(0, 0, pixels / 2, pixels / 2), Qt::white);
        painter.end();
        m.setDevicePixelRatio(2);
        return m;
    };
    const QColor red(220, 30, 30, 80);  // the colour's own alpha is not used
    // The 128-pixel mask is wider than 65 and is halved to 64 first; both runs then expect the
    // same picture: red inside the 32-pixel quarter, white outside.
    for (int width : {128, 64}) {
        SCOPED_TRACE(width);
        const QImage made =
            EventConfigController::eventImageFromImagesWithColor(icon, mask(width), red);
        ASSERT_EQ(made.size(), icon.size());
        testsupport::saveForInspection(made.scaled(128, 128),
                                       QStringLiteral("editor-icon-mask-%1").arg(width));
        // Inside the quarter the tint is full red even though the colour passed in carries alpha
        // 80.
        EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(made, 10, 10), QColor(220, 30, 30)));
        // Halved, the 128-pixel mask's quarter covers 32 pixels, as the 64-pixel mask's does.
        EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(made, 48, 48), Qt::white));
        EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(made, 28, 28), QColor(220, 30, 30)));
    }
    // The real icon tinted green; the two sampled pixels lie on the frame and on the page,
    // compared within a tolerance of 20.
    const QImage real = EventConfigController::eventImageWithColor(QColor(40, 160, 60));
    testsupport::saveForInspection(real.scaled(256, 256), QStringLiteral("editor-event-icon"));
    // The frame is in the colour, the page stays white.
    EXPECT_TRUE(
        testsupport::colorNear(testsupport::pixel(real, 2 * 16, 2 * 27), QColor(40, 160, 60), 20));
    EXPECT_TRUE(testsupport::colorNear(testsupport::pixel(real, 2 * 20, 2 * 14), Qt::white, 20));
}

TEST_F(EventConfigControllerFixture, FullDayRangeShowsItsLastDay) {
    auto event = memoryEvent();
    // An all-day event from 13 June up to 15 June, the end being exclusive.
    event->setIsAllDay(true);
    event->setStartDate(berlinAt(2011, 6, 13));
    event->setEndDate(berlinAt(2011, 6, 15));  // Monday to Tuesday
    EventConfigController* editor = editorFor(event);
    editor->showWindow();
    EXPECT_TRUE(editor->isFullday());
    EXPECT_EQ(editor->gui_dpDates->dateValue(), berlinAt(2011, 6, 13));
    // The picker's interval added to its start lands on 14 June: the pane shows the last day held,
    // not the exclusive end.
    EXPECT_EQ(MyDate(editor->gui_dpDates->dateValue().addSecs(
                         qint64(editor->gui_dpDates->timeInterval())))
                  .dayNum(),
              14);
    const QString summary = QStringLiteral("Monday, June 13 - Tuesday, June 14, 2011");
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(), summary);
    // Disclosing and collapsing again rebuilds the summary from the pickers and gives the same
    // text.
    editor->gui_datePane->setCollapsedState(false);
    editor->gui_datePane->setCollapsedState(true);
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(), summary);
}

TEST_F(EventConfigControllerFixture, ChangedEndTimeReachesTheSummaryWhenCollapsing) {
    EventConfigController* editor = editorFor(memoryEvent());
    editor->showWindowForNew();
    // The dates pane is disclosed in new-event mode, so the end time changes while it is open;
    // collapsing builds the summary from the pickers, giving 9:05 - 11:30.
    editor->gui_dpEndTime->setDateValue(berlinAt(2011, 6, 13, 11, 30));
    editor->gui_datePane->setCollapsedState(true);
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(),
              QStringLiteral("Monday, June 13, 2011, 9:05 - 11:30"));
}

TEST_F(EventConfigControllerFixture, FullDaySwitchShowsTheTimeBlockOnlyForTimedEvents) {
    EventConfigController* editor = editorFor(memoryEvent());
    editor->showWindowForNew();
    CollapsablePanel* pane = editor->gui_datePane;
    // The timed height must exceed kTimeBlockPaneEdge, or the switch would leave the pane alone as
    // it does at the end of this test.
    const double timed = pane->frame().height();
    ASSERT_GT(timed, EventConfigController::kTimeBlockPaneEdge);
    // Gives 1 when all ten time-block views are hidden, 0 when none are, and -1 for a mix.
    auto timeBlockHidden = [&] {
        int hidden = 0;
        for (kit::View* view : editor->timeBlock()) hidden += view->isHidden() ? 1 : 0;
        return hidden == 10 ? 1 : hidden == 0 ? 0 : -1;
    };
    EXPECT_EQ(timeBlockHidden(), 0);

    // The user ticks the box; then the switch runs again for the same state.
    QWidget* box = editor->gui_dpFullday->hostedWidget();
    // A real click at x = 8, mid-height, on the hosted check box ticks it and runs its action the
    // way a user would.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    ASSERT_EQ(editor->gui_dpFullday->state(), kit::Button::On);
    for (int i = 0; i < 2; ++i) {
        // The second pass runs the action again with the state still On; the pane must not shrink
        // a second time.
        if (i > 0) editor->dpClickFullday(editor->gui_dpFullday);
        EXPECT_EQ(pane->frame().height(), timed - EventConfigController::kTimeBlockHeight);
        EXPECT_EQ(timeBlockHidden(), 1);
    }
    testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                   QStringLiteral("editor-fullday"));
    // Set Off, the action run twice restores the timed height once and keeps it there.
    editor->gui_dpFullday->setState(kit::Button::Off);
    for (int i = 0; i < 2; ++i) {
        editor->dpClickFullday(editor->gui_dpFullday);
        EXPECT_EQ(pane->frame().height(), timed);
        EXPECT_EQ(timeBlockHidden(), 0);
    }
    // A pane of exactly the edge's height is left alone either way.
    pane->changeContentHeightBy(float(EventConfigController::kTimeBlockPaneEdge - timed));
    ASSERT_EQ(pane->frame().height(), EventConfigController::kTimeBlockPaneEdge);
    for (int state : {kit::Button::On, kit::Button::Off}) {
        editor->gui_dpFullday->setState(state);
        editor->dpClickFullday(editor->gui_dpFullday);
        EXPECT_EQ(pane->frame().height(), EventConfigController::kTimeBlockPaneEdge);
    }
}

TEST_F(EventConfigControllerFixture, ReopeningCollapsedFollowsTheFullDayFlag) {
    auto event = memoryEvent();
    EventConfigController* editor = editorFor(event);
    editor->showWindow();  // every pane collapsed, the event timed
    // Measured while the event is timed, to compare with the full-day height after reopening.
    const double disclosedTimed = editor->datePaneDisclosedHeight();
    editor->closeWindow();

    auto allDay = std::make_shared<calstore::Event>(*event);
    allDay->setIsAllDay(true);
    allDay->setStartDate(berlinAt(2011, 6, 13));
    allDay->setEndDate(berlinAt(2011, 6, 14));
    // With the window closed, the registry hands the editor the all-day copy of the same UID.
    EventConfigController::controllerForEvent(allDay);
    editor->showWindow();
    EXPECT_TRUE(editor->gui_datePane->isCollapsed());
    EXPECT_TRUE(editor->gui_dpTimes->isHidden());
    // Reopened collapsed, the full-day state already hides the times and takes kTimeBlockHeight
    // off the disclosed height; the summary names one day because 14 June is the exclusive end.
    EXPECT_EQ(editor->datePaneDisclosedHeight(),
              disclosedTimed - EventConfigController::kTimeBlockHeight);
    EXPECT_EQ(editor->gui_datePane->dataForCollapsedState(),
              QStringLiteral("Monday, June 13, 2011"));
    // Disclosed, the pane has the full-day height.
    editor->gui_datePane->setCollapsedState(false);
    EXPECT_EQ(editor->gui_datePane->frame().height(),
              disclosedTimed - EventConfigController::kTimeBlockHeight);
}

TEST_F(EventConfigControllerFixture, TimeFieldsAndTheClock) {
    EventConfigController* editor = editorFor(memoryEvent());
    editor->showWindowForNew();
    editor->gui_dpEndTime->setDateValue(berlinAt(2011, 6, 13, 10, 0));
    // With the end field focused, the clock picker shows its 10:00.
    ASSERT_TRUE(editor->window()->makeFirstResponder(editor->gui_dpEndTime));
    EXPECT_EQ(MyDate(editor->gui_dpTimes->dateValue()).hourNum(), 10);
    // A click into the start field brings its time to the clock.
    editor->window()->widget()->activateWindow();
    QTest::mouseClick(editor->gui_dpStartTime->hostedWidget(), Qt::LeftButton);
    EXPECT_EQ(MyDate(editor->gui_dpTimes->dateValue()).hourNum(), 9);
    EXPECT_EQ(MyDate(editor->gui_dpTimes->dateValue()).minuteNum(), 5);
    editor->gui_dpTimes->setDateValue(berlinAt(2011, 6, 13, 8, 45));
    // setStartTime copies the clock's 8:45 into the start field.
    editor->setStartTime();
    EXPECT_EQ(editor->gui_dpStartTime->dateValue(), berlinAt(2011, 6, 13, 8, 45));
    // A picker of another editor is no business of this one.
    EventConfigController* other = editorFor(memoryEvent());
    // Focus reported from another editor's picker leaves this editor's clock at 8:45.
    editor->timePickerGotFocus(other->gui_dpStartTime);
    EXPECT_EQ(editor->gui_dpTimes->dateValue(), berlinAt(2011, 6, 13, 8, 45));
}

TEST_F(EventConfigControllerFixture, OpeningHidesAnEarlierWarning) {
    EventConfigController* editor = editorFor(memoryEvent());
    // Warnings left visible before opening must be hidden by showWindow.
    editor->gui_warningIcon->setHidden(false);
    editor->gui_warningLabel->setHidden(false);
    editor->showWindow();
    EXPECT_TRUE(editor->gui_warningIcon->isHidden());
    EXPECT_TRUE(editor->gui_warningLabel->isHidden());
}

}  // namespace

namespace {

void setWeekBeginsOnSunday(bool sunday) {
    auto& defaults = foundation::Defaults::standard();
    QVariantMap general = defaults.dictionaryForKey(QStringLiteral("AppPref General"));
    general.insert(QStringLiteral("Week Begins on Sunday"), sunday);
    defaults.setObject(QStringLiteral("AppPref General"), general);
    // updatePreferences makes editors already open, and those made later, use the setting, as the
    // test below checks for both.
    EventConfigController::updatePreferences();
}

// The leftmost day of the top row of a month calendar.
QDate firstShownDay(kit::MonthGrid* grid) {
    // Scans the seven days before the first of the month and the first itself, keeping the one
    // whose cell lies furthest left; days not drawn have an empty rect and are skipped.
    QDate first;
    for (QDate d = grid->month().addDays(-7); d <= grid->month(); d = d.addDays(1)) {
        const QRect r = grid->rectOfDay(d);
        if (!r.isEmpty() && (!first.isValid() || r.left() < grid->rectOfDay(first).left()))
            first = d;
    }
    return first;
}

TEST_F(EventConfigControllerFixture, MonthCalendarsStartTheirWeeksOnTheConfiguredDay) {
    setWeekBeginsOnSunday(false);
    EventConfigController* editor = editorFor(memoryEvent());  // Monday 13 June 2011
    ASSERT_TRUE(editor);
    editor->showWindow();
    kit::MonthGrid* dates = editor->gui_dpDates->monthGrid();
    ASSERT_TRUE(dates);
    ASSERT_EQ(dates->month(), QDate(2011, 6, 1));  // a Wednesday
    // June 2011 begins on a Wednesday, so a Monday-first grid opens its top row with Monday 30
    // May.
    EXPECT_EQ(firstShownDay(dates), QDate(2011, 5, 30));

    // Changed while the editor is open: its calendars follow at once.
    setWeekBeginsOnSunday(true);
    // Sunday-first, the same row starts a day earlier, on Sunday 29 May, without reopening the
    // editor.
    EXPECT_EQ(firstShownDay(dates), QDate(2011, 5, 29));
    // The ending-date pickers of all four repetition kinds follow the setting too; 1 is the first
    // weekday the Sunday setting gives, matching the grid's 29 May start.
    for (int kind = 0; kind < 4; ++kind) {
        kit::DatePicker* ending = editor->rpControls(kind).endingDate;
        ASSERT_TRUE(ending && ending->monthGrid());
        EXPECT_EQ(ending->monthGrid()->firstWeekday(), 1) << "kind " << kind;
    }
    // An editor made afterwards starts there too.
    EventConfigController* later = editorFor(memoryEvent(QStringLiteral("Later")));
    ASSERT_TRUE(later && later->gui_dpDates->monthGrid());
    EXPECT_EQ(later->gui_dpDates->monthGrid()->firstWeekday(), 1);
    // Set back, the open grid returns to Monday 30 May.
    setWeekBeginsOnSunday(false);
    EXPECT_EQ(firstShownDay(dates), QDate(2011, 5, 30));
}

}  // namespace

namespace {

// An editor opened before another program changed its calendar's colour shows
// the new colour when opened again, with the event the week still holds.
TEST_F(EventConfigControllerFixture, AnEditorOpenedAgainShowsTheCalendarsColourOfNow) {
    writeTimed(QStringLiteral("work"), QStringLiteral("e"), QStringLiteral("20110613T070000"),
               QStringLiteral("20110613T080000"));
    open();
    const calstore::EventPtr held = stored(QStringLiteral("e"));
    ASSERT_TRUE(held);
    EventConfigController* editor = editorFor(held);
    ASSERT_TRUE(editor);
    // Samples the event image at (32, 54), a pixel of its coloured frame.
    auto frameColour = [&] { return testsupport::pixel(editor->gui_eventImage->image(), 32, 54); };
    editor->showWindow();
    // The calendar's colour before the change, within a tolerance of 20.
    EXPECT_TRUE(testsupport::colorNear(frameColour(), QColor(0x33, 0x66, 0xCC), 20));
    editor->closeWindow();

    const CalendarPtr work = calendarNamed(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    const QColor red(0xE0, 0x30, 0x20);
    // Writing the calendar's colour file stands for another program's change; rescan picks it up,
    // and waitUntil polls until the calendar reports red, since the change does not arrive at
    // once.
    ASSERT_TRUE(dir.write(QStringLiteral("store/work/color"), "#e03020"));
    store->rescan();
    ASSERT_TRUE(testsupport::waitUntil([&] { return work->color().rgb() == red.rgb(); }));

    // The week's old event object still maps to the same closed editor, which on reopening draws
    // its image in the calendar's current colour.
    ASSERT_EQ(EventConfigController::controllerForEvent(held), editor);
    editor->showWindow();
    EXPECT_TRUE(testsupport::colorNear(frameColour(), red, 20));
}

// Lost edits name who made the change as the change itself says, whoever
// posts the notification.
TEST_F(EventConfigControllerFixture, LostEditsNameWhoChangedTheEventByTheChangesOrigin) {
    open();
    struct Case {
        QString origin;
        // sender is who posts the notification; the cases vary it apart from origin so the notice
        // is seen to follow the origin key alone.
        const void* sender;
        QString change;
        QString notice;
    };
    const Case cases[] = {
        {YearViewEventLoader::kOriginOtherProgram, nullptr, QStringLiteral("unknown"),
         QStringLiteral("“Meeting” was changed by another program; your changes to it were "
                        "not saved.")},
        {YearViewEventLoader::kOriginZolt, sources.get(), QStringLiteral("unknown"),
         QStringLiteral("“Meeting” was changed elsewhere in Zolt; your changes to it in its "
                        "editor were not saved.")},
        {YearViewEventLoader::kOriginOtherProgram, YearViewEventLoader::notificationSender(),
         QStringLiteral("deleted"),
         QStringLiteral("“Meeting” was deleted by another program; your changes to it were "
                        "not saved.")},
        {YearViewEventLoader::kOriginZolt, sources.get(), QStringLiteral("deleted"),
         QStringLiteral("“Meeting” was deleted in Zolt; your changes to it in its editor were "
                        "not saved.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.origin + QLatin1Char(' ') + c.change).toStdString());
        const auto event = memoryEvent();
        const QPointer<EventConfigController> editor = editorFor(event);
        ASSERT_TRUE(editor);
        editor->showWindow();
        // A typed location gives the editor unsaved edits to lose.
        editor->gui_lpLocation->setStringValue(QStringLiteral("Typed"));
        foundation::NotificationCenter::defaultCenter().post(
            YearViewEventLoader::eventDataChangedNotification, c.sender,
            {{YearViewEventLoader::kChangesKey, c.change},
             {YearViewEventLoader::kEventKey, QVariant::fromValue(calstore::EventPtr())},
             {YearViewEventLoader::kUIDKey, event->uid()},
             {YearViewEventLoader::kOriginKey, c.origin}});
        ASSERT_TRUE(editor);
        // Each notice closes the window; closingNotice then holds the text naming who changed or
        // deleted the event.
        EXPECT_FALSE(editor->windowOpen());
        EXPECT_EQ(editor->closingNotice(), c.notice);
    }
}

}  // namespace
