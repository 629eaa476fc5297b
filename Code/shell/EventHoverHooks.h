#pragma once

#include "data/EventDay.h"
#include "data/SharedHooks.h"
#include "platform/kit/Event.h"

#include <QObject>
#include <QRectF>

namespace kit {
class View;
}

// What the week view, the year area, the main window and the preferences ask
// of the event hover (the details of one event beside its box), which lies in
// the events module above them. The program's wiring registers the one
// implementation; without one, questions answer no and requests do nothing.
// Main thread only.
class EventHoverHooks : public SharedHooks<EventHoverHooks> {
public:
    virtual ~EventHoverHooks() = default;

    virtual bool windowOpen() const = 0;
    // Opens the hover of an event at a rectangle of an anchor view (a week
    // column's events or its header).
    virtual void showWindowForEventAtRectInView(const EventDayPtr& event, const QRectF& rect,
                                                kit::View* anchor) = 0;
    // Closes the hover; the sender is the one asking, if any.
    virtual void closeWindow(QObject* sender) = 0;
    // The pointer left what opened the hover by resting on it: the hover
    // closes, at once when the pointer is not on it, else when the pointer
    // leaves it (unless it is opened for something else meanwhile).
    virtual void closeWindowUnlessPointerOn(QObject* sender) { closeWindow(sender); }
    // Offers a scroll event to the hover; true when it scrolled its own content.
    virtual bool scrollNotify(const kit::Event& event) = 0;
    // The window under the hover moved: the hover re-anchors itself.
    virtual void originatingViewMoved() = 0;
    virtual void loadPreferences() = 0;
    virtual void updatePreferences() = 0;
};
