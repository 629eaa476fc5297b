#pragma once

#include "platform/store/Event.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace calstore {

// The file an event was read from, as a log names it: its path, and the SHA-1
// of the bytes read (which version of the file the event is of).
struct EventOrigin {
    QString path;
    QByteArray hash;
};

// None for an event made here, not read from the store.
std::optional<EventOrigin> originOf(const Event& event);

}  // namespace calstore
