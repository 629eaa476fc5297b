#pragma once

#include "app/Wiring.h"
#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/SetupAssistantHooks.h"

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

// Before the wired main window goes: the delegate's calendar sources may outlive
// it (a store change still on its way reaches them); they no longer fill its
// source list, and the loaders let them go.
inline void releaseCalendarSources(AppDelegate* delegate) {
    if (delegate && delegate->calendarSources) delegate->calendarSources->setOutlineView(nullptr);
    YearViewEventLoader::setCalendarSources(nullptr);
}

}  // namespace testsupport
