#pragma once

#include "platform/store/Calendar.h"

#include <QString>
#include <QVariantMap>

// Which calendars remind of their alarms: every calendar that can be written,
// but not the birthday, holiday and marker stores, unless the user turned it
// on or off from the calendar's menu ("Reminds" in the calendar's settings in
// "AppPref Calendars"). Both the window and the reminder service read it here.
class ReminderCalendars final {
public:
    static inline const QString remindsKey = QStringLiteral("Reminds");

    // `calendarsPrefs` is the group "AppPref Calendars".
    static bool reminds(const QVariantMap& calendarsPrefs, const calstore::Calendar& calendar);
    // The same from the process's settings.
    static bool reminds(const calstore::Calendar& calendar);
    // Turns reminding on or off for the calendar, in the process's settings.
    static void setReminds(const QString& calendarUid, bool on);
};
