/*
 * Holds one ordered list of source-list items (calendars, markers or nested groups) under its own
 * lock, together with a short name and a long name. Readers work on a copy of the list that
 * elements() makes under the lock, and filter it by kind with sourceItemAs, so per-item calls such
 * as title() or uid() run without this group's lock held. The group type decides which look-ups
 * answer: calendar look-ups for types 2 to 5, marker look-ups for type 6. Other types answer null,
 * -1 or nullopt. Mutators edit or reorder the list in place under the lock.
 */
#include "data/CalendarGroup.h"

#include "data/Calendar.h"
#include "data/EMarker.h"

#include <algorithm>

// Both names start as the given name.
CalendarGroup::CalendarGroup(const QString& name, int type)
    : shortName_(name), longName_(name), type_(type) {}

// Only the long name is replaced; for example ("LOCAL", 2, "Local") gives the short name LOCAL and
// the long name Local.
CalendarGroup::CalendarGroup(const QString& name, int type, const QString& origName)
    : CalendarGroup(name, type) {
    longName_ = origName;
}

QString CalendarGroup::shortName() const {
    foundation::Guard guard(lock_);
    return shortName_;
}

QString CalendarGroup::longName() const {
    foundation::Guard guard(lock_);
    return longName_;
}

void CalendarGroup::setTitle(const QString& title) {
    {
        foundation::Guard guard(lock_);
        // The short name is the upper-cased title, the same form CalendarSources uses when it
        // builds groups.
        shortName_ = title.toUpper();
        longName_ = title;
    }
    // Its calendars name the group they belong to.
    for (const auto& calendar : calendars()) calendar->setSourceStore(title.toUpper());
}

const QList<SourceListItemPtr> CalendarGroup::elements() const {
    foundation::Guard guard(lock_);
    return unsharedCopy(elements_);
}

const QList<CalendarPtr> CalendarGroup::calendars() const {
    QList<CalendarPtr> result;
    // Items that are not calendars, such as markers or nested groups, come back null from
    // sourceItemAs and are skipped.
    for (const auto& element : elements())
        if (auto calendar = sourceItemAs<Calendar>(element)) result.append(calendar);
    return result;
}

const QList<EMarkerPtr> CalendarGroup::markers() const {
    QList<EMarkerPtr> result;
    for (const auto& element : elements())
        if (auto marker = sourceItemAs<EMarker>(element)) result.append(marker);
    return result;
}

QStringList CalendarGroup::elementNames() const {
    QStringList names;
    // The group type chooses the source, so a group of any other type lists nothing even when it
    // holds items.
    if (holdsCalendars()) {
        for (const auto& calendar : calendars()) names.append(calendar->title());
    } else if (holdsMarkers()) {
        for (const auto& marker : markers()) names.append(marker->title());
    }
    return names;
}

int CalendarGroup::count() const {
    foundation::Guard guard(lock_);
    return int(elements_.size());
}

void CalendarGroup::addElement(const SourceListItemPtr& element) {
    // Null items are dropped, but duplicates are not checked, so the same item can be added twice.
    if (!element) return;
    foundation::Guard guard(lock_);
    elements_.append(element);
}

void CalendarGroup::removeElement(const SourceListItemPtr& element) {
    foundation::Guard guard(lock_);
    // removeAll matches shared pointers by identity and takes out every occurrence.
    elements_.removeAll(element);
}

void CalendarGroup::exchangeObjectAtIndexWithObjectAtIndex(int first, int second) {
    foundation::Guard guard(lock_);
    const int n = int(elements_.size());
    // Out-of-range indices do nothing, and an index swapped with itself leaves the list unchanged.
    if (first < 0 || second < 0 || first >= n || second >= n) return;
    elements_.swapItemsAt(first, second);
}

void CalendarGroup::moveObjectFromIndexToIndex(int from, int to) {
    foundation::Guard guard(lock_);
    if (from == to) return;
    // `to` is a drop position counted before removal; after takeAt the later items shift down by
    // one, so a later target drops by one. For example, with A B C D E and from 1 to 4, the target
    // is 3 and the result is A C D B E, with B just before E.
    const int target = to > from ? to - 1 : to;
    if (target == from) return;
    const int n = int(elements_.size());
    // The range check uses the size before removal, so a drop at the end (to == n, moving down)
    // gives target n - 1 and lands last.
    if (from < 0 || from >= n || target < 0 || target >= n) return;
    const SourceListItemPtr moved = elements_.takeAt(from);
    elements_.insert(target, moved);
}

void CalendarGroup::sort() {
    // Groups of other types keep their order.
    if (!holdsCalendars() && !holdsMarkers()) return;
    foundation::Guard guard(lock_);
    const auto sequence = [](const SourceListItemPtr& item) {
        if (auto calendar = sourceItemAs<Calendar>(item)) return calendar->sequenceNumber();
        if (auto marker = sourceItemAs<EMarker>(item)) return marker->sequenceNumber();
        // Items that are neither calendars nor markers sort as sequence 0.
        return 0;
    };
    // stable_sort keeps the current order for equal numbers, so calendars still at the default 999
    // stay in load order.
    std::stable_sort(elements_.begin(), elements_.end(),
                     [&](const SourceListItemPtr& a, const SourceListItemPtr& b) {
                         return sequence(a) < sequence(b);
                     });
}

void CalendarGroup::removeICalendarWithUid(const QString& uid) {
    if (!holdsCalendars()) return;
    foundation::Guard guard(lock_);
    // Only the first calendar with that uid is removed.
    const int index = indexOfICalendarWithUid(uid);
    if (index >= 0) elements_.removeAt(index);
}

int CalendarGroup::indexOfICalendarWithUid(const QString& uid) const {
    if (!holdsCalendars()) return -1;
    foundation::Guard guard(lock_);
    for (int i = 0; i < elements_.size(); ++i) {
        // Only calendars are compared, and the first match wins.
        const auto calendar = sourceItemAs<Calendar>(elements_.at(i));
        if (calendar && calendar->uid() == uid) return i;
    }
    return -1;
}

int CalendarGroup::indexOfItem(const SourceListItemPtr& item) const {
    foundation::Guard guard(lock_);
    return int(elements_.indexOf(item));
}

void CalendarGroup::updateICalendarWithUidWithData(const QString& uid,
                                                   const calstore::CalendarPtr& calendar) {
    // Does nothing when no calendar of this group has the uid; setCalendar() announces an
    // appearance change.
    if (auto element = calendarWithUID(uid)) element->setCalendar(calendar);
}

// Items that are not groups are skipped, and the short name must match exactly, case included.
CalendarGroupPtr CalendarGroup::calendarGroupWithName(const QString& name) const {
    for (const auto& element : elements()) {
        const auto group = sourceItemAs<CalendarGroup>(element);
        if (!group) continue;
        if (group->shortName() == name) return group;
        if (auto inner = group->calendarGroupWithName(name)) return inner;
    }
    return nullptr;
}

CalendarPtr CalendarGroup::calendarWithUID(const QString& uid) const {
    if (!holdsCalendars()) return nullptr;
    for (const auto& calendar : calendars())
        if (calendar->uid() == uid) return calendar;
    return nullptr;
}

CalendarPtr CalendarGroup::calendarWithName(const QString& name) const {
    if (!holdsCalendars()) return nullptr;
    for (const auto& calendar : calendars())
        if (calendar->title() == name) return calendar;
    return nullptr;
}

CalendarPtr CalendarGroup::firstCalendarInList() const {
    if (!holdsCalendars()) return nullptr;
    for (const auto& calendar : calendars())
        if (calendar->calendarType() == Calendar::kTypeNormal) return calendar;
    return nullptr;
}

EMarkerPtr CalendarGroup::markerWithUID(const QString& uid) const {
    if (!holdsMarkers()) return nullptr;
    for (const auto& marker : markers())
        if (marker->uID() == uid) return marker;
    return nullptr;
}

EMarkerPtr CalendarGroup::markerWithName(const QString& name) const {
    if (!holdsMarkers()) return nullptr;
    for (const auto& marker : markers())
        if (marker->title() == name) return marker;
    return nullptr;
}

bool CalendarGroup::nameHasDuplicateAside(const QString& name,
                                          const SourceListItemPtr& element) const {
    // Titles are compared exactly, so "Work" and "work" do not clash; nested groups are not looked
    // at.
    if (!holdsCalendars() && !holdsMarkers()) return false;
    for (const auto& other : elements()) {
        // The item itself is skipped by pointer identity, so keeping an item's own title is no
        // clash.
        if (other == element) continue;
        if (auto calendar = sourceItemAs<Calendar>(other)) {
            if (calendar->title() == name) return true;
        } else if (auto marker = sourceItemAs<EMarker>(other)) {
            if (marker->title() == name) return true;
        }
    }
    return false;
}

std::optional<QMap<QString, QString>> CalendarGroup::allMarkerCalendars() const {
    // A calendar group with no marker calendar gives an empty map, and any other group type gives
    // nullopt.
    if (!holdsCalendars()) return std::nullopt;
    QMap<QString, QString> result;
    for (const auto& calendar : calendars())
        if (calendar->calendarType() == Calendar::kTypeMarker)
            result.insert(calendar->uid(), calendar->title());
    return result;
}
