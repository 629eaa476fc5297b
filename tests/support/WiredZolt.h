#pragma once

#include "app/Wiring.h"
#include "shell/AppDelegate.h"

namespace testsupport {

// Every module wired as the program wires it, for a user who has been through
// the setup assistant: the start-up check finds the marker, holiday and
// birthday stores defined and opens no setup sheet over the main window.
inline void wireZoltAfterSetup(AppDelegate& delegate) {
    wiring::wireZolt(delegate);
    delegate.changeServices([](AppDelegate::Services& app) {
        app.markerStoreDefined = [] { return true; };
        app.holidayStoreDefined = [] { return true; };
        app.birthdayStoreDefined = [] { return true; };
    });
}

}  // namespace testsupport
