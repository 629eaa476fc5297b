#pragma once

#include "data/Calendar.h"
#include "data/EMarker.h"
#include "data/SharedHooks.h"

#include <QRectF>

class SourceListOutline;

// What the model's commands and the source list ask of the calendar and
// marker hover (the details of a row, shown beside it), which lies in the
// sources module above the model. The program's wiring registers the one
// implementation; without one, questions answer no and requests do nothing.
// The main window's key presses and moves reach the hover through the main
// window's own entries. Main thread only.
class CalSourceHoverHooks : public SharedHooks<CalSourceHoverHooks> {
public:
    virtual ~CalSourceHoverHooks() = default;

    virtual bool windowOpen() const = 0;
    // The selection went: the model closes the hover.
    virtual void closeWindow() = 0;
    // Shows the hover beside a row of the list (the row's rectangle in it).
    virtual void showForCalendar(const CalendarPtr& calendar, const QRectF& rect,
                                 SourceListOutline* outline) = 0;
    virtual void showForMarker(const EMarkerPtr& marker, const QRectF& rect,
                               SourceListOutline* outline) = 0;
    // The row moved under the open hover (the list scrolled or resized).
    virtual void updateAnchor(const QRectF& rect) = 0;
};
