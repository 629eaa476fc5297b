#pragma once

#include "app/Wiring.h"
#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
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

// Before the wired main window goes: the delegate's calendar sources may outlive
// it (a store change still on its way reaches them); they no longer fill its
// source list, and the loaders let them go.
inline void releaseCalendarSources(AppDelegate* delegate) {
    if (delegate && delegate->calendarSources) delegate->calendarSources->setOutlineView(nullptr);
    YearViewEventLoader::setCalendarSources(nullptr);
}

}  // namespace testsupport
