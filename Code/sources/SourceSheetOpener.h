#pragma once

#include "data/SourceSheetHooks.h"
#include "data/YearViewTarget.h"

namespace kit {
class View;
}

// The sheets of the source list's commands: each opens on the main window over
// the application's calendar sources; the birthday and holiday sheets also
// keep the shown year page and its neighbours up to date. The program's
// wiring registers it once. Main thread only.
class SourceSheetOpener final : public SourceSheetHooks {
public:
    void openCalendarSheet(const CalendarPtr& calendar) override;
    void openMarkerSheet(const EMarkerPtr& marker) override;
    void openBirthdaySheet(const CalendarPtr& calendar) override;
    void openHolidaySheet(const CalendarPtr& calendar) override;
    void openPurgeSheet(const CalendarPtr& calendar) override;
    void openCalendarDeleteSheet(const CalendarPtr& calendar) override;
    void openMarkerDeleteSheet(const EMarkerPtr& marker) override;

    // The year page of a view of the main window (none when it is not one).
    static YearViewTargetPtr yearPageOf(kit::View* view);
};
