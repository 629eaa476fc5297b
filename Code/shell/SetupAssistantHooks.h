#pragma once

#include "data/SharedHooks.h"

// What the application delegate asks of the setup assistant (the sheet on the
// main window that sets up the marker, holiday and birthday stores), which
// lies in the prefs module above it: the start-up check asks which stores
// exist and opens the sheet when one is missing; the Setup Assistant command
// opens it. The program's wiring registers the one implementation; without
// one, every store counts as defined and nothing opens. Main thread only.
class SetupAssistantHooks : public SharedHooks<SetupAssistantHooks> {
public:
    virtual ~SetupAssistantHooks() = default;

    // Whether a calendar of the marker (holiday, birthday) type exists.
    virtual bool markerStoreDefined() const = 0;
    virtual bool holidayStoreDefined() const = 0;
    virtual bool birthdayStoreDefined() const = 0;
    // Opens the assistant's sheet on the main window (nothing when the window
    // carries a sheet already).
    virtual void openSetupSheetOnMainWindow() = 0;
};
