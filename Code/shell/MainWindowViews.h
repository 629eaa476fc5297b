#pragma once

#include "data/SharedHooks.h"

#include <QRectF>
#include <QSizeF>

class SourceColumn;
class SourceOutline;
class WeekPane;
class WeekPrintout;
class YearArea;
namespace kit {
class View;
}

// Makes the main window's views that belong to modules above the shell: the
// year area, the week pane, the side column with its list and outline, and the
// printed week. Each is a view (placed and owned by the window, the printed
// week by the print command) implementing the interface that the shell calls.
// The program's wiring registers the one implementation; without one (or for
// a view it does not make) the window shows empty placeholders and its
// commands on them do nothing. Main thread only.
class MainWindowViews : public SharedHooks<MainWindowViews> {
public:
    virtual ~MainWindowViews() = default;

    // The year area for that frame (in its container's coordinates).
    virtual YearArea* makeYearScroller(const QRectF& frame) = 0;
    // The week pane's first week view for that frame.
    virtual WeekPane* makeWeekView(const QRectF& frame) = 0;
    // The side column for that frame.
    virtual SourceColumn* makeSourceView(const QRectF& frame) = 0;
    // The scrolling source list inside the column, above the progress strip.
    virtual kit::View* makeSourceListView(const QRectF& frame) = 0;
    // The outline of calendars and markers inside that list; null when it has none.
    virtual SourceOutline* outlineViewOf(kit::View* sourceListView) = 0;
    // A printed week of the week view at that size; null when it cannot be made.
    virtual WeekPrintout* printViewForWeekView(kit::View* weekView, const QSizeF& size) = 0;
};
