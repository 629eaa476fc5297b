// Closing an event editor that holds edits asks first, in a sheet on the
// editor: Save, Don't Save or Cancel, whichever way it is closed (its close
// button, Ctrl+W, the application's Quit); an editor without edits closes at
// once. Each answer is checked in the store's file.

#include "WeekWindowWorld.h"
#include "events/EventConfigController.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

namespace {

using testtimes::berlinAt;

class EditorCloseQuestionFixture : public eventswindow::WeekWindowWorldFixture {
protected:
    void SetUp() override {
        WeekWindowWorldFixture::SetUp();
        meetingUID = storeEvent(work, QStringLiteral("Planning meeting"),
                                berlinAt(2024, 3, 13, 9, 0), berlinAt(2024, 3, 13, 10, 0));
        lunchUID = storeEvent(work, QStringLiteral("Lunch"), berlinAt(2024, 3, 13, 12, 0),
                              berlinAt(2024, 3, 13, 13, 0));
        openWindow([this] { return record(meetingUID) && record(lunchUID); });
        delegate->setTerminator([this] { ++quits; });
    }
    void TearDown() override {
        delegate->setTerminator(nullptr);
        tearDownWindow({meetingUID, lunchUID});
    }

    QString file(const QString& uid) const { return QStringLiteral("store/work/%1.ics").arg(uid); }
    // The event's editor, open, with its title typed over.
    EventConfigController* editedEditor(const QString& uid, const QString& typed) {
        const EventDayPtr r = record(uid);
        EXPECT_TRUE(r);
        if (!r) return nullptr;
        EventConfigController* editor = EventConfigController::controllerForEvent(r->event());
        editor->showWindow(week);
        if (!typed.isEmpty()) editor->gui_title->setStringValue(typed);
        return editor;
    }
    // The ways a user closes an editor.
    enum class Path { CloseButton, CtrlW, Quit };
    void close(EventConfigController* editor, Path path) {
        kit::Window* w = editor->window();
        switch (path) {
            case Path::CloseButton: {
                // The window system's close, as the title bar's button sends it.
                QCloseEvent event;
                QCoreApplication::sendEvent(w->widget(), &event);
                break;
            }
            case Path::CtrlW:
                w->makeKeyAndOrderFront();
                w->widget()->activateWindow();
                ASSERT_TRUE(testsupport::waitUntilFocused(w->widget()));
                QTest::keyClick(w->widget(), Qt::Key_W, Qt::ControlModifier);
                break;
            case Path::Quit:
                delegate->requestQuit();
                break;
        }
    }
    static void answer(EventConfigController* editor, int button) {
        kit::Alert* question = editor->closeQuestion();
        ASSERT_TRUE(question);
        ASSERT_LT(size_t(button), question->buttons().size());
        question->buttons()[size_t(button)]->performClick();
    }

    QString meetingUID, lunchUID;
    int quits = 0;
};

const char* nameOf(int path) {
    static const char* names[] = {"close button", "Ctrl+W", "Quit"};
    return names[path];
}

TEST_F(EditorCloseQuestionFixture, EveryWayOfClosingAsksAndEachAnswerDoesWhatItSays) {
    enum Answer { Save = 0, DontSave = 1, Cancel = 2 };
    const char* answers[] = {"Save", "Don't Save", "Cancel"};
    QString stored = QStringLiteral("Planning meeting");
    for (int path = 0; path < 3; ++path) {
        for (int a : {Save, DontSave, Cancel}) {
            SCOPED_TRACE(std::string(nameOf(path)) + ", " + answers[a]);
            quits = 0;
            const QByteArray before = dir.read(file(meetingUID));
            const QString typed = QStringLiteral("Planning meeting %1 %2").arg(path).arg(a);
            EventConfigController* editor = editedEditor(meetingUID, typed);
            ASSERT_TRUE(editor && editor->windowOpen());
            close(editor, Path(path));

            // Asked in a sheet on the editor, which stays open meanwhile.
            ASSERT_TRUE(editor->closeQuestion());
            EXPECT_TRUE(editor->windowOpen());
            EXPECT_EQ(kit::Sheet::attachedSheet(editor->window()),
                      static_cast<kit::Window*>(editor->closeQuestion()->window()));
            EXPECT_EQ(
                editor->closeQuestion()->messageText(),
                QStringLiteral("Do you want to save the changes you made to “%1”?").arg(typed));
            EXPECT_EQ(quits, 0);
            EXPECT_EQ(dir.read(file(meetingUID)), before);
            if (path == int(Path::CloseButton) && a == Save)
                testsupport::saveForInspection(editor->window()->widget()->grab().toImage(),
                                               QStringLiteral("editor-close-question"));
            answer(editor, a);

            EXPECT_FALSE(editor->closeQuestion());
            EXPECT_EQ(kit::Sheet::attachedSheet(editor->window()), nullptr);
            const QByteArray after = dir.read(file(meetingUID));
            switch (a) {
                case Save:
                    EXPECT_FALSE(editor->windowOpen());
                    EXPECT_TRUE(after.contains(("SUMMARY:" + typed).toUtf8())) << after.data();
                    stored = typed;
                    break;
                case DontSave:
                    EXPECT_FALSE(editor->windowOpen());
                    EXPECT_EQ(after, before);
                    break;
                case Cancel:
                    EXPECT_TRUE(editor->windowOpen());
                    EXPECT_EQ(editor->gui_title->stringValue(), typed);
                    EXPECT_EQ(after, before);
                    break;
            }
            // Quit goes on unless cancelled.
            EXPECT_EQ(quits, path == int(Path::Quit) && a != Cancel ? 1 : 0);
            if (editor->windowOpen()) {
                editor->closeWindow();  // the edits thrown away without asking
                EXPECT_EQ(dir.read(file(meetingUID)), before);
            }
            // The week shows the event as stored before the next editor opens.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                const EventDayPtr shown = record(meetingUID);
                return shown && shown->event()->title() == stored;
            }));
        }
    }
}

TEST_F(EditorCloseQuestionFixture, AnEditorWithoutEditsClosesAtOnceAndQuitDoesNotWait) {
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(nameOf(path));
        quits = 0;
        const QByteArray before = dir.read(file(meetingUID));
        EventConfigController* editor = editedEditor(meetingUID, QString());
        ASSERT_TRUE(editor && editor->windowOpen());
        // Typed and typed back is no edit.
        editor->gui_title->setStringValue(QStringLiteral("Something else"));
        editor->gui_title->setStringValue(QStringLiteral("Planning meeting"));
        close(editor, Path(path));
        EXPECT_FALSE(editor->closeQuestion());
        EXPECT_EQ(quits, path == int(Path::Quit) ? 1 : 0);
        if (path != int(Path::Quit)) {
            EXPECT_FALSE(editor->windowOpen());
        }
        EXPECT_EQ(dir.read(file(meetingUID)), before);
        editor->closeWindow();
    }
}

// Two editors hold edits at Quit: they ask in turn; the first is saved, the
// second cancels, and the application goes on with the second still open.
TEST_F(EditorCloseQuestionFixture, QuitAsksEachEditedEditorInTurnAndACancelStopsIt) {
    EventConfigController* meeting = editedEditor(meetingUID, QStringLiteral("Meeting moved"));
    EventConfigController* lunch = editedEditor(lunchUID, QStringLiteral("Lunch later"));
    ASSERT_TRUE(meeting && lunch);
    delegate->requestQuit();
    EventConfigController* first = meeting->closeQuestion() ? meeting : lunch;
    EventConfigController* second = first == meeting ? lunch : meeting;
    ASSERT_TRUE(first->closeQuestion());
    EXPECT_FALSE(second->closeQuestion());
    // A second Quit while asking asks nothing more.
    delegate->requestQuit();
    EXPECT_FALSE(second->closeQuestion());

    const QString firstUID = first->eventUID(), secondUID = second->eventUID();
    const QString firstTitle = first->gui_title->stringValue();
    const QByteArray secondBefore = dir.read(file(secondUID));
    answer(first, 0);  // Save
    EXPECT_FALSE(first->windowOpen());
    EXPECT_TRUE(dir.read(file(firstUID)).contains(("SUMMARY:" + firstTitle).toUtf8()));
    ASSERT_TRUE(second->closeQuestion());
    answer(second, 2);  // Cancel
    EXPECT_TRUE(second->windowOpen());
    EXPECT_EQ(dir.read(file(secondUID)), secondBefore);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(delegate->quitPending());

    // Asked again, Don't Save lets the quit go on.
    delegate->requestQuit();
    answer(second, 1);
    EXPECT_FALSE(second->windowOpen());
    EXPECT_EQ(dir.read(file(secondUID)), secondBefore);
    EXPECT_EQ(quits, 1);
}

// Ctrl+N writes its new event into the store at once. A quit with that
// event's editor untouched takes the event out again, as closing the editor
// does, after any edited editor has been answered; a cancelled quit leaves
// both editors open and the event in the store.
TEST_F(EditorCloseQuestionFixture, AQuitTakesTheUntouchedNewEventWithItsEditor) {
    enum Before { NothingAsked = -1, DontSave = 1, Cancel = 2 };
    for (const Before before : {NothingAsked, DontSave, Cancel}) {
        SCOPED_TRACE(before == NothingAsked ? "no edits elsewhere"
                     : before == DontSave   ? "an edited editor answered Don't Save"
                                            : "an edited editor answered Cancel");
        quits = 0;
        EventConfigController* edited =
            before == NothingAsked ? nullptr : editedEditor(meetingUID, QStringLiteral("Typed"));
        kit::Window* main = controller->window();
        main->makeKeyAndOrderFront();
        main->widget()->activateWindow();
        ASSERT_TRUE(testsupport::waitUntilFocused(main->widget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        kit::Window* active = kit::Window::forWidget(QApplication::activeWindow());
        EventConfigController* fresh = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            active = kit::Window::forWidget(QApplication::activeWindow());
            fresh = active ? qobject_cast<EventConfigController*>(active->delegate()) : nullptr;
            return fresh && fresh->isEventNew();
        })) << "Ctrl+N opens no new event's editor";
        const QString uid = fresh->eventUID();
        // Its editor goes with the test, as the others' do.
        const auto forget = qScopeGuard([uid] {
            if (EventConfigController* editor =
                    EventConfigController::registeredControllerForUID(uid))
                delete editor;
        });
        ASSERT_TRUE(QFile::exists(dir.file(file(uid)))) << "the new event is not in the store";

        delegate->requestQuit();
        if (edited) answer(edited, before);
        const bool quit = before != Cancel;
        EXPECT_EQ(quits, quit ? 1 : 0);
        EXPECT_EQ(QFile::exists(dir.file(file(uid))), !quit) << "the untouched new event";
        EXPECT_EQ(fresh->windowOpen(), !quit);
        EXPECT_TRUE(dir.read(file(meetingUID)).contains("SUMMARY:Planning meeting\r\n"));
        if (fresh->windowOpen()) fresh->closeWindow();
        if (edited && edited->windowOpen()) edited->closeWindow();
        EXPECT_FALSE(QFile::exists(dir.file(file(uid))));
    }
}

// An editor closed from elsewhere while it asks (its event changed in the
// store): the question goes with it and a quit waiting for it goes on.
TEST_F(EditorCloseQuestionFixture, AnEditorClosedWhileAskingLetsTheQuitGoOn) {
    EventConfigController* editor = editedEditor(meetingUID, QStringLiteral("Typed"));
    ASSERT_TRUE(editor);
    delegate->requestQuit();
    ASSERT_TRUE(editor->closeQuestion());
    ASSERT_TRUE(delegate->quitPending());
    editor->closeWindow();
    EXPECT_FALSE(editor->closeQuestion());
    EXPECT_EQ(kit::Sheet::attachedSheet(editor->window()), nullptr);
    EXPECT_FALSE(delegate->quitPending());
    EXPECT_EQ(quits, 1);
}

// The main window closed (Ctrl+W: it hides and asks for a quit) while an
// editor asks about its edits, before or after a Quit: a Cancel keeps the
// application running with the main window shown again.
TEST_F(EditorCloseQuestionFixture, ACancelledQuitShowsTheClosedMainWindowAgain) {
    kit::Window* main = controller->window();
    ASSERT_TRUE(main);
    delegate->quitWhenWindowCloses(main);
    for (const bool quitFirst : {true, false}) {
        SCOPED_TRACE(quitFirst ? "Quit, then the main window closed"
                               : "the main window closed, then Quit");
        quits = 0;
        EventConfigController* editor = editedEditor(meetingUID, QStringLiteral("Typed"));
        ASSERT_TRUE(editor);
        const auto closeMain = [&] {
            main->performClose(nullptr);
            EXPECT_FALSE(main->isVisible());
            // The closed window's quit request comes from the event loop.
            ASSERT_TRUE(testsupport::runQueuedCalls());
        };
        if (quitFirst) {
            delegate->requestQuit();
            ASSERT_TRUE(editor->closeQuestion());
            closeMain();
        } else {
            closeMain();
            ASSERT_TRUE(editor->closeQuestion());
            delegate->requestQuit();
        }
        answer(editor, 2);  // Cancel
        EXPECT_TRUE(testsupport::waitUntil([&] { return main->isVisible(); }))
            << "the main window stays hidden";
        EXPECT_TRUE(editor->windowOpen());
        EXPECT_FALSE(delegate->quitPending());
        EXPECT_EQ(quits, 0);
        editor->closeWindow();
    }
}

}  // namespace
