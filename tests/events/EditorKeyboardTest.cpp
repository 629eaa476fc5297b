// The event editor from the keyboard, in the main window built as the program
// builds it: Ctrl+N opens a new event's editor ready for its title, and Tab
// goes through the editor's controls in the order they are shown.

#include "WeekWindowWorld.h"
#include "events/EventConfigController.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Event.h"
#include "platform/kit/SegmentedControl.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace {

using testtimes::berlinAt;

class EditorKeyboardFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void SetUp() override {
        WeekWindowWorldFixture::SetUp();
        meetingUID = storeEvent(work, QStringLiteral("Planning meeting"),
                                berlinAt(2024, 3, 13, 9, 0), berlinAt(2024, 3, 13, 10, 0));
        openWindow([this] { return record(meetingUID) != nullptr; });
    }
    void TearDown() override { tearDownWindow({meetingUID, newUID}); }

    // Brings the window to the front and waits until it has the keyboard.
    static bool activate(kit::Window* window) {
        window->makeKeyAndOrderFront();
        window->widget()->activateWindow();
        return testsupport::waitUntilFocused(window->widget());
    }
    // The editor whose window has the keyboard, if any.
    static EventConfigController* activeEditor() {
        kit::Window* active = kit::Window::forWidget(QApplication::activeWindow());
        return active ? qobject_cast<EventConfigController*>(active->delegate()) : nullptr;
    }
    // The control of `controls` that has the keyboard now, or null.
    static kit::View* focusedOf(const QList<kit::View*>& controls) {
        QWidget* focus = QApplication::focusWidget();
        for (kit::View* control : controls)
            if (focus && (control == focus || control->isAncestorOf(focus))) return control;
        return nullptr;
    }
    // The controls the keyboard goes through from the title with Tab (or
    // Shift+Tab) until it is back at the title; null for a stop elsewhere.
    static QList<kit::View*> tabRound(EventConfigController* editor,
                                      const QList<kit::View*>& controls, bool back) {
        QList<kit::View*> visited;
        editor->window()->makeFirstResponder(editor->gui_title);
        for (int step = 0; step < 2 * int(controls.size()) + 2; ++step) {
            visited << focusedOf(controls);
            QWidget* focus = QApplication::focusWidget();
            if (!focus) break;
            QTest::keyClick(focus, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            if (focusedOf(controls) == editor->gui_title) break;
        }
        return visited;
    }

    QString meetingUID;
    QString newUID;
};

// Ctrl+N in the main window: the new event's editor opens with its title
// field holding the keyboard and its text selected, so typing replaces it;
// Save writes the typed title to the store.
TEST_F(EditorKeyboardFixture, TypingAfterCtrlNReplacesTheNewEventsTitle) {
    ASSERT_TRUE(activate(controller->window()));
    const QStringList before =
        QDir(dir.file(QStringLiteral("store/work"))).entryList({QStringLiteral("*.ics")});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EventConfigController* editor = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (editor = activeEditor()) != nullptr; }, 10))
        << "no editor came up";
    newUID = editor->eventUID();
    ASSERT_TRUE(editor->isEventNew());
    EXPECT_FALSE(editor->gui_title->stringValue().isEmpty());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Dentist"));
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Dentist"));
    QTest::mouseClick(editor->gui_saveButton->hostedWidget(), Qt::LeftButton);
    EXPECT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();

    QStringList added =
        QDir(dir.file(QStringLiteral("store/work"))).entryList({QStringLiteral("*.ics")});
    for (const QString& name : before) added.removeOne(name);
    ASSERT_EQ(added, QStringList{newUID + QStringLiteral(".ics")});
    const QByteArray text = dir.read(QStringLiteral("store/work/") + added.first());
    EXPECT_TRUE(text.contains("SUMMARY:Dentist\r\n")) << text.constData();
}

// Keys that type no text, as the window hands them on (a key held back while
// a drag was under way comes this way): F10, arrows and the other keys whose
// characters are private-use ones put nothing into the title or the notes,
// and the saved event holds neither such a character nor a NUL.
TEST_F(EditorKeyboardFixture, KeysThatAreNoTextPutNothingIntoTheTitleOrTheNotes) {
    ASSERT_TRUE(activate(controller->window()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EventConfigController* editor = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (editor = activeEditor()) != nullptr; }, 10))
        << "no editor came up";
    newUID = editor->eventUID();
    kit::Window* window = editor->window();
    auto send = [&](int code, const QString& chars) {
        window->sendEvent(kit::Event::keyEvent(kit::EventType::KeyDown, code, chars));
    };
    auto type = [&](const QString& text) {
        for (const QChar c : text) send(0xFFFF, QString(c));
    };
    auto notText = [&] {
        send(kit::KeyCodes::F10, QString(QChar(0xF70D)) + QChar(0));
        send(kit::KeyCodes::F10, QString(QChar(0xF70D)));
        send(kit::KeyCodes::F2, QString(QChar(kit::KeyCharacters::F1 + 1)));
        send(kit::KeyCodes::RightArrow, QString(QChar(kit::KeyCharacters::RightArrow)));
        send(kit::KeyCodes::End, QString(QChar(kit::KeyCharacters::End)));
        send(0xFFFF, QString(QChar(0xE000)));
    };
    window->makeFirstResponder(editor->gui_title);
    editor->gui_title->setStringValue(QString());
    type(QStringLiteral("Lunch"));
    notText();
    EXPECT_EQ(editor->gui_title->stringValue(), QStringLiteral("Lunch"));
    window->makeFirstResponder(editor->gui_npNotes);
    type(QStringLiteral("12:30"));
    notText();
    EXPECT_EQ(editor->gui_npNotes->string(), QStringLiteral("12:30"));

    QTest::mouseClick(editor->gui_saveButton->hostedWidget(), Qt::LeftButton);
    ASSERT_FALSE(editor->windowOpen()) << editor->gui_warningLabel->stringValue().toStdString();
    const QByteArray text =
        dir.read(QStringLiteral("store/work/") + newUID + QStringLiteral(".ics"));
    EXPECT_TRUE(text.contains("SUMMARY:Lunch\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("DESCRIPTION:12:30\r\n")) << text.constData();
    EXPECT_FALSE(text.contains('\0'));
}

// Tab goes from the title down through the disclosed panes, along each row
// from left to right, to the buttons, and round to the title; Shift+Tab goes
// the other way. Collapsed panes and the time fields of a full-day event
// (switched on from the keyboard here) are passed over.
TEST_F(EditorKeyboardFixture, TabFollowsTheOrderTheControlsAreShownIn) {
    EventConfigController* editor =
        EventConfigController::controllerForEvent(record(meetingUID)->event());
    ASSERT_TRUE(editor);
    editor->showWindow(week);
    for (CollapsablePanel* pane : {editor->gui_datePane, editor->gui_recurrencePane,
                                   editor->gui_locationPane, editor->gui_notesPane})
        pane->setCollapsedState(false);
    ASSERT_TRUE(activate(editor->window()));

    // Each pane's disclosure button stands in its header band, over its content.
    const auto head = [](CollapsablePanel* pane) -> kit::View* { return pane->disclosureButton(); };
    const QList<kit::View*> timed = {editor->gui_title,
                                     head(editor->gui_datePane),
                                     editor->gui_dpDates,
                                     editor->gui_dpFullday,
                                     editor->gui_dpStartTime,
                                     editor->gui_dpSetStartTime,
                                     editor->gui_dpEndTime,
                                     editor->gui_dpSetEndTime,
                                     head(editor->gui_recurrencePane),
                                     editor->gui_rpPattern,
                                     head(editor->gui_locationPane),
                                     editor->gui_lpLocation,
                                     head(editor->gui_attendeesPane),
                                     head(editor->gui_alarmPane),
                                     head(editor->gui_urlPane),
                                     head(editor->gui_notesPane),
                                     editor->gui_npNotes,
                                     editor->gui_findButton,
                                     editor->gui_saveButton};
    // Every control the editor has that takes the keyboard, to name a stop
    // outside the expected ones.
    QList<kit::View*> all = timed;
    all << editor->gui_apAttendees << editor->gui_upUrl;
    EXPECT_EQ(tabRound(editor, all, false), timed);
    QList<kit::View*> backwards(timed.rbegin(), timed.rend());
    backwards.prepend(backwards.takeLast());  // from the title, first to Save
    EXPECT_EQ(tabRound(editor, all, true), backwards);

    // Full day, from the keyboard: the time fields go out of the round.
    editor->window()->makeFirstResponder(editor->gui_dpFullday);
    ASSERT_EQ(focusedOf(all), editor->gui_dpFullday);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(editor->gui_dpFullday->state(), kit::Button::On);
    ASSERT_TRUE(editor->gui_dpStartTime->isHidden());
    QList<kit::View*> fullday = timed;
    for (kit::View* time :
         std::initializer_list<kit::View*>{editor->gui_dpStartTime, editor->gui_dpSetStartTime,
                                           editor->gui_dpEndTime, editor->gui_dpSetEndTime})
        fullday.removeOne(time);
    EXPECT_EQ(tabRound(editor, all, false), fullday);
}

}  // namespace
