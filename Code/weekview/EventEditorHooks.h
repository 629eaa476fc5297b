#pragma once

#include "data/SharedHooks.h"
#include "platform/store/Event.h"

#include <QObject>

// What the week view and its columns ask of the event editor, which lies in
// the events module above them: the one editor of a store event (made on the
// first request). The program's wiring registers the one implementation;
// without one, no editor opens. Main thread only.
class EventEditorHooks : public SharedHooks<EventEditorHooks> {
public:
    virtual ~EventEditorHooks() = default;

    // Opens the editor of an event of the store; the sender is the asking view.
    virtual void showWindowForEvent(const calstore::EventPtr& event, QObject* sender) = 0;
    // Opens the editor of an event just created in a column (closed unsaved,
    // it removes the event again); false when no editor opened.
    virtual bool showWindowForNewEvent(const calstore::EventPtr& event, QObject* sender) = 0;
};
