#pragma once

#include "data/SourceListOutline.h"

#include <QString>

#include <memory>

class CalendarSources;

// What the main window sets up on the outline of the side column (the rows of
// calendar groups, calendars and markers), which lies in the sources module
// above the shell; the model then reaches the outline as a SourceListOutline.
// Main thread only.
class SourceOutline : public SourceListOutline {
public:
    // The model root that answers the rows.
    virtual void setCalendarSources(const std::shared_ptr<CalendarSources>& sources) = 0;
    // The name under which the outline keeps its settings.
    virtual void setAutosaveName(const QString& name) = 0;
    // Whether the open groups are kept (without saved ones, every group opens).
    virtual void setAutosaveExpandedItems(bool on) = 0;
};
