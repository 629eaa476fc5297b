// The keys that work from every window: Ctrl+Q, Ctrl+, and the help keys
// from the preferences, help and about windows, and Escape and Ctrl+W
// closing those windows; typed as real key presses into the focused widget.
#include "PrefsTestSupport.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Window.h"
#include "prefs/AboutWinController.h"
#include "prefs/HelpWinController.h"
#include "prefs/LxPrefsController.h"
#include "shell/ApplicationKeys.h"

#include <QApplication>
#include <QTest>

namespace {

using namespace prefstest;

class ApplicationKeysFixture : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        ApplicationKeys::install();
        ApplicationKeys::setQuitHandler([this] { ++quits; });
        delegate->changeServices([this](AppDelegate::Services& s) {
            s.showPreferences = [this](const QStringList&, const QString&) { ++preferences; };
            s.showHelp = [this] { ++helps; };
        });
    }
    void TearDown() override {
        ApplicationKeys::setQuitHandler(nullptr);
        if (prefs) prefs->preferencesWindow()->close();
        prefs.reset();
        HelpWinController::resetSharedWinControllerForTesting();
        AboutWinController::resetSharedWinControllerForTesting();
        PrefsFixture::TearDown();
    }
    // The three secondary windows, open; each is the key window in turn.
    kit::Window* openPreferences() {
        prefs = std::make_unique<LxPrefsController>();
        prefs->showPanes(prefs->panesOrder(), QStringLiteral("General"));
        return prefs->preferencesWindow();
    }
    static kit::Window* openHelp() {
        HelpWinController::sharedWinController()->showWindow();
        return HelpWinController::sharedWinController()->window();
    }
    static kit::Window* openAbout() {
        AboutWinController::sharedWinController()->showWindow();
        return AboutWinController::sharedWinController()->window();
    }
    // A key typed where the focus is in `window` (its own widget when nothing in it has it).
    static void type(kit::Window* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        window->makeKeyAndOrderFront();
        QWidget* top = window->widget();
        top->activateWindow();
        EXPECT_TRUE(testsupport::waitUntilFocused(top));
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != top) focus = top;
        QTest::keyClick(focus, key, modifiers);
        EXPECT_TRUE(testsupport::runQueuedCalls());
    }

    int quits = 0, preferences = 0, helps = 0;
    std::unique_ptr<LxPrefsController> prefs;
};

TEST_F(ApplicationKeysFixture, QuitPreferencesAndHelpWorkFromEverySecondaryWindow) {
    const std::pair<const char*, std::function<kit::Window*()>> windows[] = {
        {"preferences", [this] { return openPreferences(); }},
        {"help", [] { return openHelp(); }},
        {"about", [] { return openAbout(); }}};
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        quits = preferences = helps = 0;
        kit::Window* window = open();
        ASSERT_TRUE(window && window->isVisible());
        type(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(preferences, 1);
        type(window, Qt::Key_F1);
        type(window, Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(helps, 2);
        type(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, 1);
        // None of them closed the window; an ordinary key does nothing here.
        EXPECT_TRUE(window->isVisible());
        type(window, Qt::Key_X);
        EXPECT_EQ(quits + preferences + helps, 4);
    }
}

// Behind a question up on any window (an editor's Save question, the setup
// assistant on the main window) the keys open nothing, from that window or
// another; Ctrl+Q goes on only behind a question the quit asks again.
TEST_F(ApplicationKeysFixture, BehindAQuestionTheKeysOpenNothingAndQuitWaitsUnlessAskedAgain) {
    kit::Window editor(QRectF(0, 0, 300, 200), kit::Window::Titled);
    kit::Window question(QRectF(0, 0, 200, 100), kit::Window::Titled);
    kit::Window* window = openAbout();
    ASSERT_TRUE(kit::Sheet::beginSheet(&question, &editor));
    for (kit::Window* typedIn : {window, &question}) {
        type(typedIn, Qt::Key_Comma, Qt::ControlModifier);
        type(typedIn, Qt::Key_F1);
        type(typedIn, Qt::Key_Q, Qt::ControlModifier);
    }
    EXPECT_EQ(preferences + helps + quits, 0);
    kit::Sheet::setPassesQuit(&question, true);
    type(window, Qt::Key_Q, Qt::ControlModifier);
    type(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(preferences, 0);
    kit::Sheet::endSheet(&question);
    question.orderOut();
    type(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(preferences, 1);
}

TEST_F(ApplicationKeysFixture, EscapeAndCtrlWCloseThePreferencesHelpAndAboutWindows) {
    const std::pair<const char*, std::function<kit::Window*()>> windows[] = {
        {"preferences", [this] { return openPreferences(); }},
        {"help", [] { return openHelp(); }},
        {"about", [] { return openAbout(); }}};
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        kit::Window* window = open();
        ASSERT_TRUE(window->isVisible());
        type(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        window = open();
        ASSERT_TRUE(window->isVisible());
        type(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_EQ(quits, 0);
}

TEST_F(ApplicationKeysFixture, EscapeLeavesAWindowThatDidNotAskForIt) {
    kit::Window other(QRectF(0, 0, 200, 100));
    other.makeKeyAndOrderFront();
    type(&other, Qt::Key_Escape);
    type(&other, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(other.isVisible());
}

}  // namespace
