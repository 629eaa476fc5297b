// The merging of changes that other programs make in the store: event changes
// collected per UID and handed on after a quiet period, calendar changes
// applied to the groups at once.

#include "data/CalendarSources.h"

#include "data/MainWindowHooks.h"
#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/OutlineViewSpacer.h"
#include "data/SourceListOutline.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/store/StoreError.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

using calstore::Store;
using foundation::Guard;

namespace {

// The store's events of the UID in the span; none after logging when the store
// raised.
QList<calstore::EventPtr> eventsWithUID(const QString& uid, const QDateTime& from,
                                        const QDateTime& to) {
    QString reason;
    try {
        return MyEventStore::eventsWithPredicate(
            MyEventStore::eventPredicateWithStartDateEndDateUIDCalendars(
                from, to, uid, MyEventStore::calendars()));
    } catch (const calstore::StoreError& error) {
        reason = error.reason();
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    foundation::log(QStringLiteral("ERROR: querying calendar failed with exception ") + reason);
    return {};
}

foundation::ManualClock*& quietPeriodClock() {
    static foundation::ManualClock* clock = nullptr;
    return clock;
}

}  // namespace

void CalendarSources::setQuietPeriodClock(foundation::ManualClock* clock) {
    quietPeriodClock() = clock;
}

void CalendarSources::TimerOnMainDeleter::operator()(foundation::Timer* timer) const {
    if (!timer) return;
    if (foundation::isMainThread())
        delete timer;
    else
        foundation::onMain([timer] { delete timer; });
}

void CalendarSources::startObservingStoreChanges() {
    if (!iCalStore || observingStore_.exchange(true)) return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    const void* store = iCalStore.get();
    center.addObserver(this, Store::eventsChangedExternallyNotification, store,
                       [this](const foundation::Notification& n) { iCalEventChanges(n); });
    center.addObserver(this, Store::calendarsChangedExternallyNotification, store,
                       [this](const foundation::Notification& n) { iCalCalendarChanges(n); });
}

// --- Event changes ----------------------------------------------------------------------

void CalendarSources::iCalEventChanges(const foundation::Notification& notification) {
    // The quiet period's timer and the week view live on the main thread.
    if (!foundation::isMainThread()) {
        std::weak_ptr<CalendarSources> weak = weak_from_this();
        foundation::onMain([weak, notification] {
            if (const auto self = weak.lock()) self->iCalEventChanges(notification);
        });
        return;
    }

    // Later lists override earlier ones for a UID named in several: they are
    // merged in this order, after what earlier notifications named.
    const QVariantMap& info = notification.userInfo;
    {
        Guard guard(lock_);
        const std::size_t before = unmergedEventChanges_.size();
        for (const auto& [key, code] :
             {std::pair{Store::deletedRecordsKey, YearViewEventLoader::kEventDeleted},
              std::pair{Store::insertedRecordsKey, YearViewEventLoader::kEventInserted},
              std::pair{Store::updatedRecordsKey, YearViewEventLoader::kEventChanged}})
            for (const QString& uid : info.value(key).toStringList())
                unmergedEventChanges_.emplace_back(uid, code);
        if (unmergedEventChanges_.size() == before) return;  // a pending delivery keeps its time
    }
    // A part is merged at once; the rest follow on later turns.
    if (!mergeQueued_) mergeEventChangesSlice();
}

void CalendarSources::mergeEventChangesSlice() {
    mergeQueued_ = false;
    const std::shared_ptr<MainWindowHooks> hooks = MainWindowHooks::shared();
    std::vector<std::pair<QString, int>> slice;
    bool more = false;
    {
        Guard guard(lock_);
        const std::size_t n = std::min(unmergedEventChanges_.size(), std::size_t(kChangesPerSlice));
        slice.assign(std::make_move_iterator(unmergedEventChanges_.begin()),
                     std::make_move_iterator(unmergedEventChanges_.begin() + std::ptrdiff_t(n)));
        unmergedEventChanges_.erase(unmergedEventChanges_.begin(),
                                    unmergedEventChanges_.begin() + std::ptrdiff_t(n));
        more = !unmergedEventChanges_.empty();
    }
    QVariantMap batch;
    for (const auto& [uid, code] : slice) {
        if (code == YearViewEventLoader::kEventChanged) {
            // The week view's own event being created: its saves come back as updates.
            if (hooks && hooks->isCurrentlyInCreation(uid)) continue;
        }
        if (hooks && code != YearViewEventLoader::kEventInserted)
            hooks->deselectEventInWeekView(uid);
        batch.insert(uid, code);
    }
    std::weak_ptr<CalendarSources> weak = weak_from_this();
    const bool shared = !weak.expired();
    if (!batch.isEmpty()) {
        addEventsToUpdateList(batch);
        // Every change postpones the delivery to a quiet period after it.
        // A test's clock counts only the quiet periods begun while it is set.
        delayedUpdateTimer.reset(new foundation::Timer(quietPeriodClock()));
        delayedUpdateTimer->start(kQuietPeriodSeconds, false, [weak, shared, this] {
            if (!shared) {
                delayedConsolidatedUpdate();  // the timer goes with the object
                return;
            }
            if (const auto self = weak.lock()) self->delayedConsolidatedUpdate();
        });
    }
    if (!more) return;
    mergeQueued_ = true;
    if (!shared) {
        // Not owned by a shared pointer: nothing would keep it for a later turn.
        mergeEventChangesSlice();
        return;
    }
    foundation::onMain([weak] {
        if (const auto self = weak.lock()) self->mergeEventChangesSlice();
    });
}

void CalendarSources::addEventsToUpdateList(const QVariantMap& changes) {
    Guard guard(lock_);
    if (!consolidatedUpdateList) consolidatedUpdateList.emplace();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        consolidatedUpdateList->insert(it.key(), it.value());
}

std::optional<QVariantMap> CalendarSources::getUpdateList() {
    Guard guard(lock_);
    if (!consolidatedUpdateList) return std::nullopt;
    QVariantMap taken;
    taken.swap(*consolidatedUpdateList);
    return taken;
}

bool CalendarSources::hasUndeliveredEventChanges() const {
    Guard guard(lock_);
    if (!unmergedEventChanges_.empty()) return true;
    return consolidatedUpdateList && !consolidatedUpdateList->isEmpty();
}

void CalendarSources::delayedConsolidatedUpdate() {
    {
        Guard guard(lock_);
        if (!unmergedEventChanges_.empty()) return;
    }
    const QVariantMap changes = getUpdateList().value_or(QVariantMap());
    if (changes.isEmpty()) return;
    updateOpenEventConfigDialogs(changes);
    if (const auto hooks = MainWindowHooks::shared()) hooks->eventsUpdated(changes);
}

void CalendarSources::updateOpenEventConfigDialogs(const QVariantMap& changes) {
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Heard only by open editors and the find panel. With none of them open
    // the store is not asked for each changed event on the main thread (for
    // a start that finds thousands of changed files, a third of a second).
    if (!center.hasObservers(YearViewEventLoader::eventDataChangedNotification, this)) return;
    const MyDatePtr from = MyDate::date()->firstDayInYear();
    const MyDatePtr to = from->dateByAddingYearsMonthsDays(2, 0, 0);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString& uid = it.key();
        const int code = it.value().toInt();
        if (code == YearViewEventLoader::kEventDeleted) {
            center.post(
                YearViewEventLoader::eventDataChangedNotification, this,
                {{YearViewEventLoader::kEventKey, QVariant::fromValue(calstore::EventPtr())},
                 {YearViewEventLoader::kChangesKey, QStringLiteral("deleted")},
                 {YearViewEventLoader::kUIDKey, uid},
                 {YearViewEventLoader::kOriginKey, YearViewEventLoader::kOriginOtherProgram}});
        } else if (code == YearViewEventLoader::kEventInserted ||
                   code == YearViewEventLoader::kEventChanged) {
            const QList<calstore::EventPtr> events =
                eventsWithUID(uid, from->nsDate(), to->nsDate());
            if (events.isEmpty()) continue;
            center.post(
                YearViewEventLoader::eventDataChangedNotification, this,
                {{YearViewEventLoader::kEventKey, QVariant::fromValue(events.first())},
                 {YearViewEventLoader::kChangesKey, QStringLiteral("unknown")},
                 {YearViewEventLoader::kUIDKey, uid},
                 {YearViewEventLoader::kOriginKey, YearViewEventLoader::kOriginOtherProgram}});
        }
    }
}

// --- Calendar changes ---------------------------------------------------------------------

void CalendarSources::iCalCalendarChanges(const foundation::Notification& notification) {
    // The groups are shown by the source list, which lives on the main thread.
    if (!foundation::isMainThread()) {
        std::weak_ptr<CalendarSources> weak = weak_from_this();
        foundation::onMain([weak, notification] {
            if (const auto self = weak.lock()) self->iCalCalendarChanges(notification);
        });
        return;
    }

    // The store names all three lists with every change, most of them empty:
    // only calendars it really deleted, and that the model knows, are removed.
    const QVariantMap& info = notification.userInfo;
    std::vector<CalendarPtr> removed;
    for (const QString& uid : info.value(Store::deletedRecordsKey).toStringList()) {
        const CalendarPtr calendar = findCalendarWithUid(uid).second;
        if (!calendar) continue;
        removeICalendarWithUid(uid);
        {
            Guard guard(lock_);
            allCalendars_.removeAll(calendar);
        }
        removed.push_back(calendar);
    }

    // Whether a calendar the model knows took another colour: the pages and
    // the week redraw, as after a change made in the calendar sheet.
    bool recoloured = false;
    const auto update = [&](const QString& uid, const calstore::CalendarPtr& storeCalendar) {
        const CalendarPtr known = findCalendarWithUid(uid).second;
        const QColor before = known ? known->color() : QColor();
        updateICalendarWithUidWithData(uid, storeCalendar);
        if (!known || known->color() == before) return;
        // Its images show the colour its folder has now.
        known->createMiniIcon();
        known->createCheckboxImage();
        recoloured = true;
    };

    QList<CalendarGroupPtr> groupsBefore;
    {
        Guard guard(lock_);
        groupsBefore = allCalGroups.values();
    }
    for (const QString& uid : info.value(Store::insertedRecordsKey).toStringList()) {
        const calstore::CalendarPtr storeCalendar = MyEventStore::calendarWithUID(uid);
        if (!storeCalendar) continue;
        // A calendar the groups know already is not listed twice.
        if (findCalendarWithUid(uid).second) {
            update(uid, storeCalendar);
            continue;
        }
        sortCalendarIntoGroups(std::make_shared<Calendar>(storeCalendar));
    }

    for (const QString& uid : info.value(Store::updatedRecordsKey).toStringList()) {
        if (const calstore::CalendarPtr storeCalendar = MyEventStore::calendarWithUID(uid))
            update(uid, storeCalendar);
    }

    if (!removed.empty()) dropGoneAccountGroups();
    if (SourceListOutline* view = outlineView()) {
        view->reloadData();
        // A group that came with a new calendar opens on it.
        QList<CalendarGroupPtr> groupsNow;
        {
            Guard guard(lock_);
            groupsNow = allCalGroups.values();
        }
        for (const CalendarGroupPtr& group : groupsNow)
            if (!groupsBefore.contains(group)) view->expandSourceItem(group);
    }
    if (recoloured) postTypeOrColorChanged();

    // A rename or a new colour removes nothing and starts no job on the pages.
    if (removed.empty()) return;
    foundation::NotificationCenter::defaultCenter().post(calendarSelectionChangedNotification,
                                                         this);
    if (const auto hooks = MainWindowHooks::shared()) hooks->calendarsRemoved(removed);
}

// An account (or the last subscription) removed leaves no empty group behind
// in the list.
void CalendarSources::dropGoneAccountGroups() {
    QStringList gone;
    {
        Guard guard(lock_);
        for (auto it = allCalGroups.cbegin(); it != allCalGroups.cend(); ++it)
            if ((it.value()->type() == CalendarGroup::kTypeCalendarServer ||
                 it.value()->type() == CalendarGroup::kTypeSubscriptions) &&
                it.value()->count() == 0)
                gone << it.key();
    }
    for (const QString& key : gone) {
        if (MyEventStore::groupWithUID(key)) continue;
        Guard guard(lock_);
        const CalendarGroupPtr group = allCalGroups.take(key);
        const qsizetype at = listOfSources_.indexOf(group);
        if (at < 0) continue;
        listOfSources_.removeAt(at);
        // With the spacer before it.
        if (at > 0 && sourceItemAs<OutlineViewSpacer>(listOfSources_.value(at - 1)))
            listOfSources_.removeAt(at - 1);
    }
}

void CalendarSources::retitleAccountGroups() {
    const std::optional<QList<MyStoreGroupPtr>> storeGroups = MyEventStore::groups();
    if (!storeGroups) return;
    bool changed = false;
    for (const MyStoreGroupPtr& storeGroup : *storeGroups) {
        if (!storeGroup || storeGroup->groupType() != 1) continue;
        CalendarGroupPtr group;
        {
            Guard guard(lock_);
            group = allCalGroups.value(storeGroup->uid());
        }
        if (!group || group->longName() == storeGroup->title()) continue;
        group->setTitle(storeGroup->title());
        changed = true;
    }
    if (!changed) return;
    if (SourceListOutline* view = outlineView()) view->reloadData();
}

std::pair<CalendarGroupPtr, CalendarPtr> CalendarSources::findCalendarWithUid(
    const QString& uid) const {
    // Every group that holds calendars, the reminders group too (whose look-ups
    // answer nothing), the local group first.
    for (const auto& group : calendarGroupsLocalFirst())
        for (const auto& calendar : group->calendars())
            if (calendar->uid() == uid) return {group, calendar};
    return {};
}

void CalendarSources::removeICalendarWithUid(const QString& uid) {
    const auto [group, calendar] = findCalendarWithUid(uid);
    if (!group) return;
    if (group->holdsCalendars())
        group->removeICalendarWithUid(uid);
    else
        group->removeElement(calendar);
}

void CalendarSources::updateICalendarWithUidWithData(const QString& uid,
                                                     const calstore::CalendarPtr& calendar) {
    const auto [group, known] = findCalendarWithUid(uid);
    if (!group || !calendar) return;
    if (group->holdsCalendars())
        group->updateICalendarWithUidWithData(uid, calendar);
    else
        known->setCalendar(calendar);
}
