#pragma once

#include "data/Calendar.h"
#include "data/EMarker.h"
#include "data/SharedHooks.h"

// What the model's commands on the source list's rows ask of the sheets that
// edit, list, purge and delete calendars and markers, which lie in the
// sources module above the model; each sheet opens on the main window. The
// program's wiring registers the one implementation; without one, the
// commands open nothing and no new calendar or marker is made (only its sheet
// could finish it). Main thread only.
class SourceSheetHooks : public SharedHooks<SourceSheetHooks> {
public:
    virtual ~SourceSheetHooks() = default;

    // The edit sheets, which also finish a new calendar or marker.
    virtual void openCalendarSheet(const CalendarPtr& calendar) = 0;
    virtual void openMarkerSheet(const EMarkerPtr& marker) = 0;
    // The list sheets of a birthday store and of a holiday store.
    virtual void openBirthdaySheet(const CalendarPtr& calendar) = 0;
    virtual void openHolidaySheet(const CalendarPtr& calendar) = 0;
    virtual void openPurgeSheet(const CalendarPtr& calendar) = 0;
    virtual void openCalendarDeleteSheet(const CalendarPtr& calendar) = 0;
    virtual void openMarkerDeleteSheet(const EMarkerPtr& marker) = 0;
};
