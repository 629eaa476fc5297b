#pragma once

#include "app/Wiring.h"
#include "data/CalendarSources.h"
#include "data/SourceSheetHooks.h"
#include "data/YearViewEventLoader.h"
#include "events/DayPopupController.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/kit/Action.h"
#include "platform/kit/Animation.h"
#include "platform/store/Store.h"
#include "prefs/AboutWinController.h"
#include "prefs/HelpWinController.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SetupAssistantHooks.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSheetController.h"
#include "sources/FindPanelController.h"
#include "sources/MarkerSheetController.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "weekview/WeekView.h"
#include "yearview/YearViewScroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace testsupport {

// The setup assistant as the program wires it, except that it finds every
// store defined; its command still opens the real sheet.
class AssistantAfterSetup final : public SetupAssistantHooks {
public:
    explicit AssistantAfterSetup(std::shared_ptr<SetupAssistantHooks> wired)
        : wired_(std::move(wired)) {}
    bool markerStoreDefined() const override { return true; }
    bool holidayStoreDefined() const override { return true; }
    bool birthdayStoreDefined() const override { return true; }
    void openSetupSheetOnMainWindow() override { wired_->openSetupSheetOnMainWindow(); }

private:
    std::shared_ptr<SetupAssistantHooks> wired_;
};

// Every module wired as the program wires it, for a user who has been through
// the setup assistant: the start-up check finds the marker, holiday and
// birthday stores defined and opens no setup sheet over the main window.
inline void wireZoltAfterSetup(AppDelegate& delegate) {
    wiring::wireZolt(delegate);
    SetupAssistantHooks::setShared(
        std::make_shared<AssistantAfterSetup>(SetupWinController::hooks()));
}

// Starts the program's main window as main() does: a new delegate, wired by
// `wire`, through its launch, until the loaders have filled the shown pages.
// Answers the main window's controller, or nothing when no window came up or
// the pages were not filled.
inline MainWindowCtrl* startWiredZolt(
    std::unique_ptr<AppDelegate>& delegate,
    const std::function<void(AppDelegate&)>& wire = wireZoltAfterSetup) {
    MainWindowCtrl::resetSharedWinController();
    delegate = std::make_unique<AppDelegate>();
    kit::Action::setApplicationDelegate(delegate.get());
    wire(*delegate);
    delegate->awakeFromNib();
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    MainWindowCtrl* controller = MainWindowCtrl::sharedWinController();
    if (!controller || !controller->window()) return nullptr;
    if (!waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; })) return nullptr;
    return controller;
}

// Before the wired main window goes: the delegate's calendar sources may outlive
// it (a store change still on its way reaches them); they no longer fill its
// source list, and the loaders let them go.
inline void releaseCalendarSources(AppDelegate* delegate) {
    if (delegate && delegate->calendarSources) delegate->calendarSources->setOutlineView(nullptr);
    YearViewEventLoader::setCalendarSources(nullptr);
}

// After the wired main window has closed and its jobs have ended: every shared
// controller, entry and setting the wiring made goes, with the delegate, so that
// the next test starts from nothing.
inline void forgetWiredZolt(std::unique_ptr<AppDelegate>& delegate) {
    MainWindowCtrl::resetSharedWinController();
    MainWindowCtrl::changeServices([](auto& s) { s = {}; });
    YearViewScroller::changeServices([](auto& s) { s = {}; });
    WeekView::changeServices([](auto& s) { s = {}; });
    CalendarSources::changeServices([](auto& s) { s = {}; });
    SourceSheetHooks::setShared(nullptr);
    kit::Action::setApplicationDelegate(nullptr);
    delegate.reset();
    AboutWinController::resetSharedWinControllerForTesting();
    HelpWinController::resetSharedWinControllerForTesting();
    SetupWinController::resetSharedWinController();
    CalendarSheetController::resetSharedWinController();
    MarkerSheetController::resetSharedWinController();
    FindPanelController::resetSharedWinController();
    EventHoverController::resetSharedWinController();
    CalSourceHoverController::resetSharedWinController();
    DayPopupController::resetSharedWinController();
    kit::Animation::setInstantForTesting(false);
    calstore::Store::setDefaultStore(nullptr);
    foundation::Defaults::resetStandard();
}

// Closes the wired main window, waits for its jobs and lets everything the
// wiring made go.
inline void closeWiredZolt(std::unique_ptr<AppDelegate>& delegate, MainWindowCtrl* controller) {
    releaseCalendarSources(delegate.get());
    if (controller && controller->window()) controller->window()->close();
    foundation::waitForThreads(10.0);
    runQueuedCalls();
    forgetWiredZolt(delegate);
}

// A test of the wired program in a place of its own: the store folder, the
// settings file and the cloud folder in a temporary folder, named by the
// variables the program reads.
class WiredZoltFixture : public ::testing::Test {
protected:
    // Before a start: no store open yet, the settings those of the place's file.
    void resetStoreAndSettings() {
        calstore::Store::setDefaultStore(nullptr);
        foundation::Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
    }
    // Before a start: a store of one calendar, "Work", no settings, and
    // animations that end as they begin.
    void prepareWorkStore() {
        resetStoreAndSettings();
        storeFiles.addCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                               QStringLiteral("#3366CC"));
        kit::Animation::setInstantForTesting(true);
    }
    void closeWiredZolt() { testsupport::closeWiredZolt(delegate, controller); }

    TempDir dir;
    StoreBuilder storeFiles{dir.file(QStringLiteral("store"))};
    ScopedEnv storeDir{"ZOLT_STORE_DIR", dir.file(QStringLiteral("store"))};
    ScopedEnv defaults{"ZOLT_DEFAULTS", dir.file(QStringLiteral("Defaults.plist"))};
    ScopedEnv cloud{"ZOLT_CLOUD_DIR", dir.file(QStringLiteral("cloud"))};
    std::unique_ptr<AppDelegate> delegate;
    MainWindowCtrl* controller = nullptr;
};

}  // namespace testsupport
