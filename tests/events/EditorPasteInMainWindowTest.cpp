// Pasting into the notes of the event editor opened from the main window's week,
// by the keys a person presses, with nothing on the clipboard (as in a fresh
// session), then with the notes' own text copied onto it.

#include "WeekWindowWorld.h"
#include "events/EventConfigController.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextEdit>

namespace {

using testtimes::berlinAt;

// Each test starts with one timed event stored on 13 March 2024 and the main window open, and
// closes the window again afterwards.
class EditorPasteInMainWindowFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void SetUp() override {
        WeekWindowWorldFixture::SetUp();
        uid = storeEvent(work, QStringLiteral("Planning meeting"), berlinAt(2024, 3, 13, 9, 0),
                         berlinAt(2024, 3, 13, 10, 0));
        // The predicate keeps the window from counting as open until the stored event can be read
        // back as a record.
        openWindow([this] { return bool(record(uid)); });
    }
    // Hands the uid to the base fixture so it can remove the event it stored.
    void TearDown() override { tearDownWindow({uid}); }
    // Sends a press and then a release of the same key, each with Control held, so that Key_V acts
    // as Ctrl+V, Key_A as Ctrl+A, and so on, just as a person's keystroke would reach the text
    // edit.
    static void key(QWidget* target, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::ControlModifier);
        QApplication::sendEvent(target, &release);
    }
    QString uid;
};

}  // namespace

// The notes start with text that is known, so each step can check whether a paste kept the notes,
// replaced them or added to them.
TEST_F(EditorPasteInMainWindowFixture, PastesIntoTheNotesWithAnEmptyClipboardKeepTheNotes) {
    const EventDayPtr event = record(uid);
    ASSERT_TRUE(event);
    week->selectEvent(event);
    ASSERT_TRUE(EventEditorHooks::shared());
    // The editor is opened through the shared hooks, as the main window opens it, rather than by
    // building a controller directly.
    EventEditorHooks::shared()->showWindowForEvent(event->event(), week);
    EventConfigController* editor = EventConfigController::controllerForEvent(event->event());
    ASSERT_TRUE(editor && editor->gui_notesPane && editor->gui_npNotes);
    // The notes pane is expanded so that the notes view is shown before it gets the focus and the
    // keys.
    editor->gui_notesPane->setCollapsed(false);
    kit::TextView* notes = editor->gui_npNotes;
    // The notes view is made the window's first responder before any key is sent, as a click into
    // it would do.
    editor->window()->makeFirstResponder(notes);
    QTextEdit* edit = notes->textEdit();
    notes->setString(QStringLiteral("Bring the figures"));

    // A QMimeData with no formats leaves the clipboard empty, so Ctrl+V has nothing to insert and
    // must leave the notes as they were.
    QApplication::clipboard()->setMimeData(new QMimeData);
    key(edit, Qt::Key_V);
    EXPECT_EQ(notes->string(), "Bring the figures");
    // With the whole text selected, a paste from the empty clipboard must not replace the
    // selection with nothing.
    key(edit, Qt::Key_A);
    key(edit, Qt::Key_V);
    EXPECT_EQ(notes->string(), "Bring the figures");
    // The whole text is still selected after the empty paste, so Ctrl+C copies all of it.
    key(edit, Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text(), "Bring the figures");
    // Ctrl+End moves the caret to the end and drops the selection, so the next paste appends:
    // "Bring the figures" followed by the same text again.
    key(edit, Qt::Key_End);
    key(edit, Qt::Key_V);
    EXPECT_EQ(notes->string(), "Bring the figuresBring the figures");
    editor->closeWindow();
}
