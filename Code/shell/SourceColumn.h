#pragma once

#include <memory>

class CalendarSources;
class QObject;
namespace kit {
class View;
}

// What the main window asks of its side column (the calendar source list with
// its bar), which lies in the sources module above the shell. Main thread only.
class SourceColumn {
public:
    virtual ~SourceColumn() = default;

    // The view whose divider the column's grip moves.
    virtual void setSiblingView(kit::View* view) = 0;
    // The model root whose commands the column's menus run.
    virtual void setCalendarSources(const std::shared_ptr<CalendarSources>& sources) = 0;
    // The window became or stopped being the main one: the column's colours follow.
    virtual void setWindowKeyStatus(bool isKey) = 0;
    // A new calendar in the local group.
    virtual void cmiNewCalendar(QObject* sender) = 0;
    // A new marker.
    virtual void cmiNewMarker(QObject* sender) = 0;
};
