/*
 * Decides whether a calendar reminds of its alarms and stores the user's choice. Task calendars
 * never remind. Otherwise an explicit "Reminds" entry in the calendar's settings decides. Without
 * one, only writable calendars of the normal type remind. `setReminds` writes the entry and posts
 * remindersChangedNotification.
 */
#include "data/ReminderCalendars.h"

#include "data/Calendar.h"
#include "data/PrefGroups.h"
#include "data/ReminderScheduler.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"

bool ReminderCalendars::reminds(const QVariantMap& calendarsPrefs,
                                const calstore::Calendar& calendar) {
    // This check comes before the settings, so even a stored "Reminds" cannot turn reminding on
    // for a task calendar.
    if (calendar.holdsTasks()) return false;
    const QVariantMap entry = calendarsPrefs.value(calendar.uid()).toMap();
    const QVariant set = entry.value(remindsKey);
    // A stored choice wins in both directions, over both the type and read-only.
    if (set.isValid()) return set.toBool();
    // A calendar with no stored type counts as normal.
    const int type = entry.value(QStringLiteral("Calendar Type"), ::Calendar::kTypeNormal).toInt();
    if (type != ::Calendar::kTypeNormal) return false;
    return !calendar.isReadOnly();
}

bool ReminderCalendars::reminds(const calstore::Calendar& calendar) {
    return reminds(foundation::Defaults::standard().dictionaryForKey(PrefGroups::calendars),
                   calendar);
}

void ReminderCalendars::setReminds(const QString& calendarUid, bool on) {
    foundation::Defaults& defaults = foundation::Defaults::standard();
    // The whole group is read, changed and written back. This keeps other calendars' entries and
    // the other keys of this one.
    QVariantMap all = defaults.dictionaryForKey(PrefGroups::calendars);
    QVariantMap entry = all.value(calendarUid).toMap();
    entry.insert(remindsKey, on);
    all.insert(calendarUid, entry);
    defaults.setObject(PrefGroups::calendars, all);
    // Posted after the write, so whoever reacts to it reads the new value.
    foundation::NotificationCenter::defaultCenter().post(
        ReminderScheduler::remindersChangedNotification);
}
