#include "data/DayEventLayout.h"

#include "data/Calendar.h"
#include "platform/store/Event.h"

#include <algorithm>

namespace {

// Events that begin less than this many milliseconds after a group's first
// event join its group.
constexpr qint64 kSameTimeWindowMs = 1200 * 1000;

bool isShownTimed(const EventDayPtr& record) {
    return DayEventLayout::isShown(record) && !record->fulldayEvent();
}

// The milliseconds from the start of `a` to the start of `b`, and whether `a`
// ends by the time `b` starts, as their date-times answer: from the instants
// the events keep beside them, so that a busy day builds no date-time.
qint64 startToStart(const calstore::Event& a, const calstore::Event& b) {
    if (a.hasValidStart() && b.hasValidStart()) return b.startMSecs() - a.startMSecs();
    return a.startDate().msecsTo(b.startDate());
}

bool endsByStartOf(const calstore::Event& a, const calstore::Event& b) {
    if (a.hasValidEnd() && b.hasValidStart()) return a.endMSecs() <= b.startMSecs();
    return a.endDate() <= b.startDate();
}

// How many shown timed events after `first` begin within the same-time window
// of its start. Full-day entries and hidden events neither count nor end the
// look-ahead.
int followersAtSameTime(const std::vector<EventDayPtr>& sorted, size_t first) {
    const calstore::Event& start = *sorted[first]->event();
    int count = 0;
    for (size_t i = first + 1; i < sorted.size(); ++i) {
        const EventDayPtr& next = sorted[i];
        if (!isShownTimed(next)) continue;
        if (startToStart(start, *next->event()) >= kSameTimeWindowMs) break;
        ++count;
    }
    return count;
}

}  // namespace

bool DayEventLayout::isShown(const EventDayPtr& record) {
    return record && record->event() && record->calendar() && record->calendar()->isSelected();
}

std::vector<EventDayPtr> DayEventLayout::sortedBySortPercent(
    const std::vector<EventDayPtr>& entries) {
    std::vector<EventDayPtr> sorted;
    sorted.reserve(entries.size());
    for (const EventDayPtr& record : entries)
        if (record) sorted.push_back(record);
    std::stable_sort(sorted.begin(), sorted.end(), [](const EventDayPtr& a, const EventDayPtr& b) {
        return a->sortPercent() < b->sortPercent();
    });
    return sorted;
}

std::vector<DayEventLayout::TimedEvent> DayEventLayout::timedEvents(
    const std::vector<EventDayPtr>& sorted) {
    std::vector<TimedEvent> events;
    events.reserve(sorted.size());
    std::vector<size_t> running;  // places in `events` of events still running
    int groupSize = 0, groupIndex = 0, indent = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const EventDayPtr& record = sorted[i];
        if (!isShownTimed(record)) continue;
        if (groupIndex >= groupSize) {
            groupSize = 1 + followersAtSameTime(sorted, i);
            groupIndex = 0;
            const calstore::Event& start = *record->event();
            std::erase_if(running, [&](size_t place) {
                return endsByStartOf(*events[place].record->event(), start);
            });
            indent = running.empty() ? 0 : events[running.back()].indentLevel + 1;
        }
        events.push_back({record, indent, groupIndex, groupSize});
        ++groupIndex;
        running.push_back(events.size() - 1);
    }
    return events;
}
