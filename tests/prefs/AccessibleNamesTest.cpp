// What a screen reader finds in the program's windows, asked through
// QAccessible from each window down: every control shown has a name, and
// what the window hides is told as hidden.

#include "events/EventConfigController.h"
#include "platform/kit/Animation.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Event.h"
#include "prefs/AboutWinController.h"
#include "prefs/LxPrefsController.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/FindPanelController.h"
#include "support/AccessibleTree.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class AccessibleNamesFixture : public testsupport::WiredZoltFixture {
protected:
    void SetUp() override {
        prepareWorkStore();
        controller = testsupport::startWiredZolt(
            delegate, [this](AppDelegate&) { testsupport::wireZoltAfterSetup(*delegate); });
        ASSERT_TRUE(controller);
    }
    void TearDown() override {
        if (LxPrefsController* prefs = LxPrefsController::existingWinController();
            prefs && prefs->preferencesWindow())
            prefs->preferencesWindow()->close();
        AboutWinController::resetSharedWinControllerForTesting();
        FindPanelController::resetSharedWinController();
        closeWiredZolt();
    }

    static void expectAllNamed(const char* what, kit::Window* window) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(window && window->isVisible());
        const testsupport::AccessibleFindings found =
            testsupport::accessibleFindingsOf(window->widget());
        EXPECT_TRUE(found.unnamed.isEmpty()) << found.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(found.hiddenButShown.isEmpty())
            << found.hiddenButShown.join(u'\n').toStdString();
        EXPECT_FALSE(found.namedControls.isEmpty());
    }
};

TEST_F(AccessibleNamesFixture, EveryControlOfEveryPreferencesPaneHasAName) {
    LxPrefsController* prefs = LxPrefsController::sharedWinController();
    ASSERT_TRUE(prefs);
    const QStringList panes = prefs->panesOrder();
    ASSERT_FALSE(panes.isEmpty());
    for (const QString& pane : panes) {
        prefs->showPanes(panes, pane);
        expectAllNamed(qPrintable(QStringLiteral("preferences, ") + pane),
                       prefs->preferencesWindow());
    }
}

TEST_F(AccessibleNamesFixture, EveryControlOfTheOtherWindowsHasAName) {
    const std::pair<const char*, std::function<kit::WindowController*()>> windows[] = {
        {"find panel", [] { return FindPanelController::sharedWinController(); }},
        {"about window", [] { return AboutWinController::sharedWinController(); }},
    };
    for (const auto& [what, make] : windows) {
        kit::WindowController* owner = make();
        ASSERT_TRUE(owner);
        owner->showWindow();
        expectAllNamed(what, owner->window());
        owner->window()->orderOut();
    }
}

// The setup assistant, as the program opens it on the main window, in each of
// its steps.
TEST_F(AccessibleNamesFixture, EveryControlOfEveryStepOfTheSetupAssistantHasAName) {
    SetupWinController* setup = SetupWinController::sharedWinController();
    ASSERT_TRUE(setup);
    setup->openSetupSheetOnMainWindow();
    kit::Window* sheet = kit::Sheet::attachedSheet(controller->window());
    ASSERT_TRUE(sheet);
    for (int step = 1; step <= 5; ++step) {
        setup->prepareForPhase(step);
        expectAllNamed(qPrintable(QStringLiteral("setup assistant, step %1").arg(step)), sheet);
    }
    kit::Sheet::endSheet(sheet, kit::ModalSession::Cancel);
    SetupWinController::resetSharedWinController();
}

// The progress strip below the source list says "Loading" while a job runs;
// once it has slid away it is hidden from screen readers too.
TEST_F(AccessibleNamesFixture, TheProgressStripIsToldHiddenOnceItHasGone) {
    controller->showProgressView();
    controller->hideProgressView();
    kit::View* strip = controller->progressView();
    ASSERT_TRUE(strip);
    kit::TextField* text = nullptr;
    for (kit::View* sub : strip->subviews())
        if (auto* field = qobject_cast<kit::TextField*>(sub)) text = field;
    ASSERT_TRUE(text);
    QAccessibleInterface* loading = QAccessible::queryAccessibleInterface(text->hostedWidget());
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->text(QAccessible::Name), QStringLiteral("Loading"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return loading->state().invisible; }));
    const testsupport::AccessibleFindings found =
        testsupport::accessibleFindingsOf(controller->window()->widget());
    EXPECT_TRUE(found.hiddenButShown.isEmpty()) << found.hiddenButShown.join(u'\n').toStdString();
}

// What a screen reader is told of the main window, the event editor, each
// pane of Preferences, the find panel and each step of the setup assistant: a
// frame or a dialog with a name, every node that takes the focus named, and no
// radio button or toggle told as a check box; in the editor, Preferences and
// the find panel every button titled in words has a letter for Alt.
TEST_F(AccessibleNamesFixture, WindowsAreNamedFramesOrDialogsWithNamedFocusAndTrueRoles) {
    const auto expectMnemonics = [](kit::Window* window) {
        const testsupport::AccessibleFindings found =
            testsupport::accessibleFindingsOf(window->widget());
        EXPECT_TRUE(found.withoutMnemonic.isEmpty())
            << found.withoutMnemonic.join(u'\n').toStdString();
    };
    const auto expectTold = [](const QString& what, kit::Window* window) {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(window && window->isVisible());
        QString told;
        EXPECT_TRUE(testsupport::isNamedFrameOrDialog(window->widget(), &told))
            << told.toStdString();
        const testsupport::AccessibleFindings found =
            testsupport::accessibleFindingsOf(window->widget());
        EXPECT_TRUE(found.unnamedFocusable.isEmpty())
            << found.unnamedFocusable.join(u'\n').toStdString();
        EXPECT_TRUE(found.falseCheckBoxes.isEmpty())
            << found.falseCheckBoxes.join(u'\n').toStdString();
    };
    expectTold(QStringLiteral("main window"), controller->window());
    // The calendar list's buttons are named in words, not by their glyphs.
    const QStringList mainNames =
        testsupport::accessibleFindingsOf(controller->window()->widget()).namedControls;
    EXPECT_TRUE(mainNames.contains(QStringLiteral("Add"))) << mainNames.join(u'\n').toStdString();
    EXPECT_FALSE(mainNames.contains(QStringLiteral("+")));
    EXPECT_FALSE(mainNames.contains(QString(QChar(0x2699))));

    auto event = calstore::Event::event();
    event->setTitle(QStringLiteral("Dentist"));
    event->setStartDate(QDateTime(QDate(2026, 12, 8), QTime(10, 0)));
    event->setEndDate(QDateTime(QDate(2026, 12, 8), QTime(11, 0)));
    EventConfigController* editor = EventConfigController::controllerForEvent(event);
    ASSERT_TRUE(editor);
    editor->showWindow();
    expectTold(QStringLiteral("event editor"), editor->window());
    expectMnemonics(editor->window());
    // The two buttons that set the times are told apart.
    const testsupport::AccessibleFindings inEditor =
        testsupport::accessibleFindingsOf(editor->window()->widget());
    EXPECT_EQ(inEditor.namedControls.count(QStringLiteral("Set")), 0)
        << inEditor.namedControls.join(u'\n').toStdString();
    editor->window()->close();

    LxPrefsController* prefs = LxPrefsController::sharedWinController();
    ASSERT_TRUE(prefs);
    const QStringList panes = prefs->panesOrder();
    for (const QString& pane : panes) {
        prefs->showPanes(panes, pane);
        expectTold(QStringLiteral("preferences, ") + pane, prefs->preferencesWindow());
        expectMnemonics(prefs->preferencesWindow());
    }
    prefs->preferencesWindow()->close();

    FindPanelController* find = FindPanelController::sharedWinController();
    ASSERT_TRUE(find);
    find->showWindow();
    expectTold(QStringLiteral("find panel"), find->window());
    expectMnemonics(find->window());
    find->window()->orderOut();

    SetupWinController* setup = SetupWinController::sharedWinController();
    ASSERT_TRUE(setup);
    setup->openSetupSheetOnMainWindow();
    kit::Window* sheet = kit::Sheet::attachedSheet(controller->window());
    ASSERT_TRUE(sheet);
    for (int step = 1; step <= 5; ++step) {
        setup->prepareForPhase(step);
        expectTold(QStringLiteral("setup assistant, step %1").arg(step), sheet);
    }
    kit::Sheet::endSheet(sheet, kit::ModalSession::Cancel);
    SetupWinController::resetSharedWinController();
}

}  // namespace
