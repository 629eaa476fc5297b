/*
 * Builds an event's origin from its series' path and stamp hash, or none when the event has no
 * series.
 */
#include "platform/store/EventOrigin.h"

#include "platform/store/EventAccess.h"

namespace calstore {

std::optional<EventOrigin> originOf(const Event& event) {
    const auto& series = detail::EventAccess::seriesOf(event);
    if (!series) return std::nullopt;
    return EventOrigin{series->path, series->stamp.hash};
}

}  // namespace calstore
