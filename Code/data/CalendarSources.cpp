/*
 * Builds and keeps the source list: the local group, a group per calendar-server or mail-server
 * account, a subscriptions group, an optional reminders group and the markers group, each after a
 * spacer row, plus a flat list of shown calendars. loadCalendarsFromICal() reads the saved
 * settings, builds the groups, wraps and restores each store calendar, files it into a group, then
 * sorts, saves and starts observing. loadMarkers() reads the calendars and the old-to-new
 * identifier map that the first pass leaves, so it must run after it. Selection-change
 * notifications write settings back to the defaults, on a new thread when the object has a shared
 * owner. Lists and maps sit under lock_, and look-ups read copies of them.
 */
#include "data/CalendarSources.h"

#include "data/AccountCenter.h"
#include "data/MyEventStore.h"
#include "data/OutlineViewSpacer.h"
#include "data/ReminderCalendars.h"
#include "data/SourceListOutline.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"

#include <optional>

using foundation::Defaults;
using foundation::Guard;

namespace {

// The upper-cased form of these localized names becomes each fixed group's short name.
QString localGroupName() {
    return foundation::localized(QStringLiteral("csCalendarGroupNameLocal"),
                                 QStringLiteral("Local"));
}

QString subscriptionGroupName() {
    return foundation::localized(QStringLiteral("csCalendarGroupNameSubscription"),
                                 QStringLiteral("Subscriptions"));
}

QString remindersGroupName() {
    return foundation::localized(QStringLiteral("csCalendarGroupNameReminders"),
                                 QStringLiteral("Reminders"));
}

// A preference group as it is stored now; an absent group gives nothing.
std::optional<appPref> savedGroup(const QString& name) {
    // Any stored value that is not a map, including no value, reads as absent, so the restore is
    // skipped instead of running on empty settings.
    const QVariant value = Defaults::standard().objectForKey(name);
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return appPref::fromMap(value.toMap());
}

// The store calendar's settings, as "AppPref Calendars" keeps them for it.
QVariantMap calendarEntry(const Calendar& calendar, const calstore::Calendar& storeCalendar,
                          int sequence) {
    // These are the keys that restoreCalendarSettings() reads back: Selected, Calendar Type and
    // Sequence, plus Name and CalStore Type for the title match.
    appPref entry;
    entry.setObject(QStringLiteral("Name"), storeCalendar.title());
    entry.setBoolForKey(calendar.isSelected(), QStringLiteral("Selected"));
    entry.setIntForKey(calendar.calendarType(), QStringLiteral("Calendar Type"));
    entry.setObject(QStringLiteral("CalStore Type"), storeCalendar.type());
    entry.setIntForKey(sequence, QStringLiteral("Sequence"));
    return entry.toVariantMap();
}

}  // namespace

// The store handle is taken once; finishLoadingCalendarsFromICal() checks it for null before using
// it.
CalendarSources::CalendarSources() : iCalStore(MyEventStore::defaultCalendarStore()) {}

CalendarSources::~CalendarSources() {
    // Removes both notification observers, whose callbacks capture this.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

bool CalendarSources::readShowReminders() {
    // A copy: a missing key reads as off and is not written back.
    appPref general = appPref::fromMap(Defaults::standard().dictionaryForKey(kGeneralPrefs));
    // The general preferences are read again on every call, so checkShowReminders() sees changes
    // made after loading.
    return general.boolForKey(kShowReminders);
}

// --- Loading -------------------------------------------------------------------------

void CalendarSources::loadCalendarsFromICal() {
    // The saved settings are read once, before anything is rebuilt or saved, and passed to each
    // restore.
    std::optional<appPref> saved = savedGroup(kCalendarsPrefs);
    {
        Guard guard(lock_);
        // Must be set before prepareCalendarGroups(), which uses it to decide whether the
        // reminders group gets a row.
        showReminderCalendars_ = readShowReminders();
    }
    prepareCalendarGroups();

    const QList<calstore::CalendarPtr> storeCalendars = MyEventStore::calendars();
    QSet<QString> storeUIDs;
    // The full set of live identifiers lets the title fallback skip saved entries that still
    // belong to a calendar in the store.
    for (const auto& storeCalendar : storeCalendars) storeUIDs.insert(storeCalendar->uid());

    for (const auto& storeCalendar : storeCalendars) {
        auto calendar = std::make_shared<Calendar>(storeCalendar);
        // Without saved settings a calendar keeps its defaults: shown, its type from the
        // constructor, and sequence 999.
        if (saved) restoreCalendarSettings(calendar, *saved, storeUIDs);
        sortCalendarIntoGroups(calendar);
    }
    finishLoadingCalendarsFromICal();
}

void CalendarSources::prepareCalendarGroups() {
    // The store is asked first, outside the lock, so that the lock is never held
    // while the store works.
    const std::optional<QList<MyStoreGroupPtr>> storeGroups = MyEventStore::groups();
    // Subscriptions covers both the subscription and the birthday store types, and reminders
    // covers any calendar the store reports as a reminder list; both are checked only when the
    // store has account groups.
    bool subscriptions = false, reminders = false;
    if (storeGroups) {
        for (const auto& storeCalendar : MyEventStore::calendars()) {
            subscriptions = subscriptions ||
                            storeCalendar->type() == calstore::CalendarTypeSubscription ||
                            storeCalendar->type() == calstore::CalendarTypeBirthday;
            reminders = reminders || MyEventStore::calendarIsReminder(storeCalendar);
        }
    }

    Guard guard(lock_);
    // The local group is always built and comes first, for example with the short name LOCAL and
    // the long name Local.
    iCalGroup = std::make_shared<CalendarGroup>(localGroupName().toUpper(),
                                                CalendarGroup::kTypeLocal, localGroupName());
    listOfSources_.append(std::make_shared<OutlineViewSpacer>());
    listOfSources_.append(iCalGroup);
    if (!storeGroups) return;  // without account groups every calendar is local

    // Every group goes into allCalGroups under its key, but only listed groups get a spacer and a
    // row; a hidden reminders group stays registered so checkShowReminders() can insert it later.
    const auto addGroup = [&](const QString& key, const QString& title, int type, bool listed) {
        const auto group = std::make_shared<CalendarGroup>(title.toUpper(), type, title);
        allCalGroups.insert(key, group);
        if (!listed) return;
        listOfSources_.append(std::make_shared<OutlineViewSpacer>());
        listOfSources_.append(group);
    };
    for (const auto& storeGroup : *storeGroups) {
        // Store group type 1 becomes a calendar-server group and type 4 a mail-server group. Other
        // store group types get no group, so their calendars end in the local group.
        if (storeGroup->groupType() == 1)
            addGroup(storeGroup->uid(), storeGroup->title(), CalendarGroup::kTypeCalendarServer,
                     true);
        else if (storeGroup->groupType() == 4)
            addGroup(storeGroup->uid(), storeGroup->title(), CalendarGroup::kTypeMailServer, true);
    }
    // The subscriptions group is keyed by the subscription type string itself, the same key
    // sortCalendarIntoGroups() looks up.
    if (subscriptions)
        addGroup(calstore::CalendarTypeSubscription, subscriptionGroupName(),
                 CalendarGroup::kTypeSubscriptions, true);
    if (reminders)
        addGroup(kRemindersGroupKey, remindersGroupName(), CalendarGroup::kTypeReminders,
                 showReminderCalendars_);
}

void CalendarSources::restoreCalendarSettings(const CalendarPtr& calendar, appPref& saved,
                                              const QSet<QString>& storeUIDs) {
    // setCalendarType() keeps a birthday store calendar as kTypeBirthday, whatever type was saved.
    const auto restoreFrom = [&](appPref& entry) {
        calendar->setSelected(entry.boolForKey(QStringLiteral("Selected")));
        calendar->setCalendarType(entry.intForKey(QStringLiteral("Calendar Type")));
        calendar->setSequenceNumber(entry.intForKey(QStringLiteral("Sequence")));
    };

    const QString uid = calendar->uid();
    // An entry under the calendar's own identifier wins; an empty entry counts as absent and falls
    // through to the title match.
    if (std::optional<appPref> own = saved.dictForKey(uid); own && !own->isEmpty()) {
        restoreFrom(*own);
        return;
    }

    // A calendar whose identifier changed (an account set up again, a calendar
    // imported anew) finds its settings by title and store type. Entries of
    // calendars that are still in the store belong to those: taking them over
    // would also hand their markers to this calendar.
    const QString title = calendar->title();
    const QString storeType = calendar->calendarOSType();
    for (const QString& key : saved.keys()) {
        if (storeUIDs.contains(key)) continue;
        std::optional<appPref> entry = saved.dictForKey(key);
        if (!entry) continue;
        const QString name = entry->object(QStringLiteral("Name")).toString();
        const QString savedType = entry->object(QStringLiteral("CalStore Type")).toString();
        // Entries saved without a store type match on title alone, otherwise both must agree. For
        // example, a saved local Work matches a new local Work, but not a subscription called
        // Work.
        const bool matches =
            savedType.isEmpty() ? name == title : (name == title && savedType == storeType);
        if (!matches) continue;
        restoreFrom(*entry);
        Guard guard(lock_);
        // Records the old identifier against the new one so loadMarkers() can move markers that
        // named the old calendar. The first matching key in saved.keys() order is taken.
        calIDtranslation_.insert(key, uid);
        return;
    }
}

void CalendarSources::sortCalendarIntoGroups(const CalendarPtr& calendar) {
    if (!calendar) return;
    const calstore::CalendarPtr storeCalendar = calendar->calendar();
    const QString storeType = calendar->calendarOSType();

    // The store's answers first, outside the lock; the first rule that applies
    // chooses the group.
    QString groupKey;
    MyStoreGroupPtr storeGroup;
    bool reminder = false;
    // (A subscribed calendar joins the subscriptions as the first rule's do, but
    // only once it is known not to hold reminders: the order is the rule.)
    if (storeType == calstore::CalendarTypeSubscription ||
        storeType == calstore::CalendarTypeBirthday) {  // NOLINT(bugprone-branch-clone)
        groupKey = calstore::CalendarTypeSubscription;
    } else if (storeCalendar && MyEventStore::calendarIsReminder(storeCalendar)) {
        // Reminder calendars are filed into their group even while hidden; only the flat list
        // below may leave them out.
        groupKey = kRemindersGroupKey;
        reminder = true;
    } else if (storeCalendar && MyEventStore::calendarIsSubscribed(storeCalendar)) {
        groupKey = calstore::CalendarTypeSubscription;
    } else if (storeCalendar) {
        // The store is asked for the account group only when none of the rules above matched.
        storeGroup = MyEventStore::groupOfCalendar(storeCalendar);
        if (storeGroup) groupKey = storeGroup->uid();
    }

    // Without account groups in the store every calendar is local.
    const bool storeHasGroups =
        groupKey == calstore::CalendarTypeSubscription && MyEventStore::groups().has_value();
    // storeHasGroups holds only for a subscription key when the store has account groups; it
    // decides whether a missing subscriptions group is created below instead of falling back to
    // local.
    CalendarGroupPtr group;
    {
        Guard guard(lock_);
        // Hidden reminder calendars stay out of allCalendars_, and checkShowReminders() adds them
        // from their group later.
        if (showReminderCalendars_ || !reminder) allCalendars_.append(calendar);
        // A null key (no rule matched, for example a calendar with no store calendar) finds
        // nothing here and ends in the local group.
        group = groupKey.isNull() ? nullptr : allCalGroups.value(groupKey);
        // An account added while the program runs brings its group along.
        if (!group && iCalGroup && storeGroup && storeGroup->groupType() == 1) {
            // Only store groups of type 1 are created late; a calendar of a late mail-server
            // account goes to the local group.
            group = std::make_shared<CalendarGroup>(storeGroup->title().toUpper(),
                                                    CalendarGroup::kTypeCalendarServer,
                                                    storeGroup->title());
            allCalGroups.insert(groupKey, group);
            listOfSources_.append(std::make_shared<OutlineViewSpacer>());
            listOfSources_.append(group);
        }
        // So does the first subscription made while the program runs.
        if (!group && iCalGroup && storeHasGroups) {
            // Stored under the same key prepareCalendarGroups() uses, so later subscriptions find
            // this group.
            group = std::make_shared<CalendarGroup>(subscriptionGroupName().toUpper(),
                                                    CalendarGroup::kTypeSubscriptions,
                                                    subscriptionGroupName());
            allCalGroups.insert(groupKey, group);
            listOfSources_.append(std::make_shared<OutlineViewSpacer>());
            listOfSources_.append(group);
        }
        if (!group) group = iCalGroup;
        if (!group) return;  // before the groups were built
        // The source store is the group's short name, for example LOCAL.
        calendar->setSourceStore(group->shortName());
        group->addElement(calendar);
    }
}

void CalendarSources::finishLoadingCalendarsFromICal() {
    // Groups are sorted by restored sequence before the save below, so the saved Sequence values
    // are positions after sorting.
    for (const auto& group : calendarGroupsLocalFirst()) group->sort();
    // A store still reading the calendars' events reads them in the order the
    // year pages take them.
    if (iCalStore) {
        QStringList order;
        for (const auto& calendar : allCalendars()) order << calendar->uid();
        iCalStore->readEventsFirst(order);
    }
    // Saving right after loading rewrites every entry under current identifiers, including ones
    // found by title, and drops entries of calendars no longer in the store.
    saveCalendarConfig();
    startObservingStoreChanges();

    // exchange makes the observer register only once, even if loading runs again.
    if (observingCalendars_.exchange(true)) return;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, calendarSelectionChangedNotification, nullptr,
        [this](const foundation::Notification& n) { calendarSelectionChange(n); });
}

void CalendarSources::loadMarkers() {
    std::optional<appPref> saved = savedGroup(kMarkersPrefs);
    // The group is filled completely and only then published under the lock, so readers never see
    // it half built.
    auto group = std::make_shared<CalendarGroup>(kMarkersGroupName, CalendarGroup::kTypeMarkers);
    // A copy of the old-to-new identifier map recorded while calendars were restored.
    const QHash<QString, QString> translation = calIDtranslation();

    if (saved) {
        for (const QString& key : saved->keys()) {
            std::optional<appPref> entry = saved->dictForKey(key);
            if (!entry) continue;
            // The saved key is the marker's identifier.
            auto marker = std::make_shared<EMarker>(key);
            marker->setTitle(entry->object(QStringLiteral("Name")).toString());
            marker->setSelected(entry->boolForKey(QStringLiteral("Selected")));
            marker->setNotes(entry->object(QStringLiteral("Description")).toString());
            marker->setColor(entry->colorForKey(QStringLiteral("Color")));
            marker->setMarkerType(entry->intForKey(QStringLiteral("Type")));
            marker->setCalendarUID(entry->object(QStringLiteral("Calendar")).toString());
            // A missing date is no date: read as 0 it would stretch the span back to 1970.
            for (const QString& date : {QStringLiteral("First"), QStringLiteral("Last")})
                if (entry->contains(date)) marker->appliedToDate(entry->doubleForKey(date));
            marker->setSequenceNumber(entry->intForKey(QStringLiteral("Sequence")));
            marker->setNotNew();

            const QString translated = translation.value(marker->calendarUID());
            // A marker that names a changed identifier is moved to the calendar's new identifier.
            if (!translated.isEmpty()) marker->setCalendarUID(translated);

            // If the calendar exists but is not a marker calendar, the marker keeps the link and
            // carries an error message. If the calendar is gone, the link is cleared to an empty
            // identifier.
            if (const CalendarPtr calendar = calendarWithUID(marker->calendarUID())) {
                if (calendar->calendarType() != Calendar::kTypeMarker)
                    marker->setErrorMsg(foundation::localized(
                        QStringLiteral("markerErrorBadCalendar"),
                        QStringLiteral("The calendar of this marker is no marker calendar.")));
            } else {
                marker->setCalendarUID(QStringLiteral(""));
            }
            group->addElement(marker);
        }
    }
    // Sorted by restored Sequence; saveMarkerConfig() below then renumbers from 0 in this order.
    group->sort();

    {
        Guard guard(lock_);
        markersGroup_ = group;
        // Appended last, after every calendar group; checkShowReminders() inserts the reminders
        // group before this last row.
        listOfSources_.append(std::make_shared<OutlineViewSpacer>());
        listOfSources_.append(group);
    }
    saveMarkerConfig();

    // Registers the marker observer once per object, as for calendars.
    if (observingMarkers_.exchange(true)) return;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, markerSelectionChangedNotification, nullptr,
        [this](const foundation::Notification& n) { markerSelectionChange(n); });
}

// --- Configuration ---------------------------------------------------------------------

void CalendarSources::saveCalendarConfig() {
    // The whole save holds the lock: the lists cannot change under it, and two
    // saves never overtake each other with older pictures.
    Guard guard(lock_);
    QVariantMap record;
    // Whether a calendar reminds is set from its menu and kept as it was.
    const QVariantMap before = Defaults::standard().dictionaryForKey(kCalendarsPrefs);
    for (const auto& group : calendarGroupsLocalFirst()) {
        // The sequence counts per group and also advances past new calendars that are not saved.
        // For example, a new calendar at position 1 leaves the next calendar saved with 2.
        int sequence = 0;
        for (const auto& calendar : group->calendars()) {
            // A calendar just started in its sheet has no store calendar, and
            // no identifier, yet.
            if (const calstore::CalendarPtr storeCalendar = calendar->calendar()) {
                QVariantMap entry = calendarEntry(*calendar, *storeCalendar, sequence);
                const QVariant reminds =
                    before.value(storeCalendar->uid()).toMap().value(ReminderCalendars::remindsKey);
                if (reminds.isValid()) entry.insert(ReminderCalendars::remindsKey, reminds);
                record.insert(storeCalendar->uid(), entry);
            }
            ++sequence;
        }
    }
    // Replaces the whole key, so entries of calendars in no group disappear.
    Defaults::standard().setObject(kCalendarsPrefs, record);
}

void CalendarSources::saveMarkerConfig() {
    Guard guard(lock_);
    if (!markersGroup_) return;
    QVariantMap record;
    int sequence = 0;
    for (const auto& marker : markersGroup_->markers()) {
        appPref entry;
        entry.setBoolForKey(marker->isSelected(), QStringLiteral("Selected"));
        entry.setObject(QStringLiteral("Name"), marker->title());
        entry.setObject(QStringLiteral("Description"), marker->notes());
        entry.setColorForKey(marker->color(), QStringLiteral("Color"));
        entry.setIntForKey(marker->markerType(), QStringLiteral("Type"));
        const QString calendarUID = marker->calendarUID();
        // A null identifier is written as an empty string.
        entry.setObject(QStringLiteral("Calendar"),
                        calendarUID.isNull() ? QStringLiteral("") : calendarUID);
        entry.setDoubleForKey(marker->earliestMarkerApplied(), QStringLiteral("First"));
        entry.setDoubleForKey(marker->latestMarkerApplied(), QStringLiteral("Last"));
        // Renumbers by current group order, so the saved values are positions, not the numbers
        // read at load.
        entry.setIntForKey(sequence++, QStringLiteral("Sequence"));
        record.insert(marker->uID(), entry.toVariantMap());
    }
    Defaults::standard().setObject(kMarkersPrefs, record);
}

void CalendarSources::calendarSelectionChange(const foundation::Notification&) {
    // With a shared owner, the save runs on a new thread that keeps this object alive through the
    // captured pointer; without one, the save runs on the calling thread.
    const std::shared_ptr<CalendarSources> self = weak_from_this().lock();
    if (!self) {
        saveCalendarConfig();
        return;
    }
    foundation::startThread([self] { self->saveCalendarConfig(); });
}

// Same dispatch as calendarSelectionChange(), for the marker settings.
void CalendarSources::markerSelectionChange(const foundation::Notification&) {
    const std::shared_ptr<CalendarSources> self = weak_from_this().lock();
    if (!self) {
        saveMarkerConfig();
        return;
    }
    foundation::startThread([self] { self->saveMarkerConfig(); });
}

void CalendarSources::checkShowReminders() {
    const bool show = readShowReminders();
    SourceListOutline* view = nullptr;
    {
        Guard guard(lock_);
        // Nothing changes when the preference already matches what is shown.
        if (show == showReminderCalendars_) return;
        const CalendarGroupPtr reminders = allCalGroups.value(kRemindersGroupKey);
        if (reminders) {
            const qsizetype index = listOfSources_.indexOf(reminders);
            if (show && index < 0) {
                // Before the markers group, which stays the last one.
                const qsizetype at = std::max<qsizetype>(0, listOfSources_.size() - 1);
                // For example, rows [spacer, LOCAL, spacer, markers] give at = 3 and become
                // [spacer, LOCAL, spacer, reminders, spacer, markers].
                listOfSources_.insert(at, reminders);
                listOfSources_.insert(at + 1, std::make_shared<OutlineViewSpacer>());
            } else if (!show && index >= 0) {
                listOfSources_.removeAt(index);
                if (index < listOfSources_.size()) listOfSources_.removeAt(index);
            }
            // Reminder calendars are taken out of the flat list and, when shown, appended at its
            // end.
            for (const auto& calendar : reminders->calendars()) {
                allCalendars_.removeAll(calendar);
                if (show) allCalendars_.append(calendar);
            }
        }
        showReminderCalendars_ = show;
        // The view pointer is taken under the lock, and the reload and notification run after
        // release. The notification also triggers a configuration save through
        // calendarSelectionChange().
        view = theOutlineView;
    }
    if (view) view->reloadData();
    foundation::NotificationCenter::defaultCenter().post(calendarSelectionChangedNotification,
                                                         this);
}

// --- Look-ups ---------------------------------------------------------------------------

const QList<CalendarGroupPtr> CalendarSources::calendarGroupsLocalFirst() const {
    // Gives the local group, then every group in allCalGroups, including a hidden reminders group;
    // the markers group is never included.
    Guard guard(lock_);
    QList<CalendarGroupPtr> groups;
    if (iCalGroup) groups.append(iCalGroup);
    for (const auto& group : allCalGroups) groups.append(group);
    return groups;
}

const QList<CalendarPtr> CalendarSources::allCalendars() const {
    Guard guard(lock_);
    return unsharedCopy(allCalendars_);
}

QStringList CalendarSources::configuredMarkerNames() const {
    const CalendarGroupPtr markers = markersGroup();
    return markers ? markers->elementNames() : QStringList();
}

QStringList CalendarSources::configuredCalendarNames() const {
    QStringList names;
    for (const auto& calendar : allCalendars()) names.append(calendar->title());
    return names;
}

QMap<QString, QString> CalendarSources::allMarkerCalendars() const {
    QMap<QString, QString> result;
    for (const auto& group : calendarGroupsLocalFirst()) {
        const auto stores = group->allMarkerCalendars();
        // Groups that do not hold calendars give nullopt and are skipped.
        if (!stores) continue;
        for (auto it = stores->cbegin(); it != stores->cend(); ++it)
            result.insert(it.key(), it.value());
    }
    return result;
}

CalendarPtr CalendarSources::calendarWithUID(const QString& uid) const {
    // The local group is searched first and the first match wins; calendars in a hidden reminders
    // group are found too.
    for (const auto& group : calendarGroupsLocalFirst())
        if (CalendarPtr calendar = group->calendarWithUID(uid)) return calendar;
    return nullptr;
}

CalendarPtr CalendarSources::calendarWithName(const QString& name) const {
    for (const auto& group : calendarGroupsLocalFirst())
        if (CalendarPtr calendar = group->calendarWithName(name)) return calendar;
    return nullptr;
}

CalendarGroupPtr CalendarSources::groupOfCalendar(const CalendarPtr& calendar) const {
    if (!calendar) return nullptr;
    for (const auto& group : calendarGroupsLocalFirst())
        if (group->indexOfItem(calendar) >= 0) return group;
    return nullptr;
}

CalendarPtr CalendarSources::firstCalendarInList() const {
    for (const auto& group : calendarGroupsLocalFirst())
        if (CalendarPtr calendar = group->firstCalendarInList()) return calendar;
    return nullptr;
}

CalendarPtr CalendarSources::firstCalendarForNewEvents() const {
    // Answers the first calendar that is shown, ordinary, writable, holds events and is already
    // saved, in local-first group order.
    for (const auto& calendar : calendarsTakingEvents())
        if (calendar->canCreateNewEvent()) return calendar;
    return nullptr;
}

QList<CalendarPtr> CalendarSources::calendarsTakingEvents() const {
    QList<CalendarPtr> found;
    for (const auto& group : calendarGroupsLocalFirst()) {
        // Reminder groups are skipped whether or not they are shown.
        if (group->type() == CalendarGroup::kTypeReminders) continue;
        for (const auto& calendar : group->calendars())
            if (calendar->takesEvents() && !calendar->isNew()) found << calendar;
    }
    return found;
}

CalendarPtr CalendarSources::firstMarkerCalendar() const {
    for (const auto& group : calendarGroupsLocalFirst())
        for (const auto& calendar : group->calendars())
            if (calendar->calendarType() == Calendar::kTypeMarker) return calendar;
    return nullptr;
}

EMarkerPtr CalendarSources::markerWithName(const QString& name) const {
    const CalendarGroupPtr markers = markersGroup();
    return markers ? markers->markerWithName(name) : nullptr;
}

EMarkerPtr CalendarSources::markerWithUID(const QString& uid) const {
    const CalendarGroupPtr markers = markersGroup();
    return markers ? markers->markerWithUID(uid) : nullptr;
}

QStringList CalendarSources::knownCalendarGroupNames() const {
    // The local name is listed first on its own, because the local group is not in allCalGroups;
    // the others contribute their long names.
    QStringList names{localGroupName()};
    Guard guard(lock_);
    for (const auto& group : allCalGroups) names.append(group->longName());
    return names;
}

QString CalendarSources::accountOfCalendar(const CalendarPtr& calendar) const {
    const CalendarGroupPtr group = groupOfCalendar(calendar);
    // Only calendar-server groups map to accounts; the answer is the group's key, accepted only
    // when the account center knows it as an account.
    if (!group || group->type() != CalendarGroup::kTypeCalendarServer) return {};
    const QMap<QString, CalendarGroupPtr> groups = allCalendarGroups();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it.value() == group && AccountCenter::shared()->isAccount(it.key())) return it.key();
    return {};
}

QString CalendarSources::accountGroupNamed(const QString& name) const {
    const QMap<QString, CalendarGroupPtr> groups = allCalendarGroups();
    // The long name must match exactly; the first qualifying key in iteration order wins.
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it.value()->type() == CalendarGroup::kTypeCalendarServer &&
            it.value()->longName() == name && AccountCenter::shared()->isAccount(it.key()))
            return it.key();
    return {};
}

QMap<QString, CalendarGroupPtr> CalendarSources::allCalendarGroups() const {
    Guard guard(lock_);
    QMap<QString, CalendarGroupPtr> copy;
    for (auto it = allCalGroups.cbegin(); it != allCalGroups.cend(); ++it)
        copy.insert(it.key(), it.value());
    return copy;
}

SourceListItemPtr CalendarSources::selectedItem() const {
    SourceListOutline* view = outlineView();
    if (!view) return nullptr;
    const int row = view->selectedRow();
    // No view or no selected row gives null.
    return row < 0 ? nullptr : view->itemAtRow(row);
}

CalendarPtr CalendarSources::selectedCalendar() const {
    return sourceItemAs<Calendar>(selectedItem());
}

bool CalendarSources::calendarIsSelected() const {
    return selectedCalendar() != nullptr;
}

int CalendarSources::typeOfSelectedCalendar() const {
    const CalendarPtr calendar = selectedCalendar();
    // Answers 0 when nothing, or a row that is not a calendar, is selected; real types start at 1.
    return calendar ? calendar->calendarType() : 0;
}

bool CalendarSources::markerIsSelected() const {
    return sourceItemAs<EMarker>(selectedItem()) != nullptr;
}

void CalendarSources::ensureCalendarIsSelected(const SourceListItemPtr& item) {
    SourceListOutline* view = outlineView();
    if (!view || !item) return;
    const int row = view->rowForItem(item);
    // An item the view does not show leaves the selection as it is.
    if (row >= 0) view->selectRow(row);
}

void CalendarSources::setOutlineView(SourceListOutline* view) {
    Guard guard(lock_);
    theOutlineView = view;
}

SourceListOutline* CalendarSources::outlineView() const {
    Guard guard(lock_);
    return theOutlineView;
}

const QList<SourceListItemPtr> CalendarSources::listOfSources() const {
    Guard guard(lock_);
    return unsharedCopy(listOfSources_);
}

CalendarGroupPtr CalendarSources::localGroup() const {
    Guard guard(lock_);
    return iCalGroup;
}

CalendarGroupPtr CalendarSources::markersGroup() const {
    Guard guard(lock_);
    return markersGroup_;
}

bool CalendarSources::showReminderCalendars() const {
    Guard guard(lock_);
    return showReminderCalendars_;
}

QHash<QString, QString> CalendarSources::calIDtranslation() const {
    Guard guard(lock_);
    QHash<QString, QString> copy;
    // Returns a copy, so loadMarkers() can read it without holding lock_.
    for (auto it = calIDtranslation_.cbegin(); it != calIDtranslation_.cend(); ++it)
        copy.insert(it.key(), it.value());
    return copy;
}
