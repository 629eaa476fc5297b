#pragma once

#include "platform/store/Alarm.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The words for an event's alarms and the moments they go off: shared by the
// event editor's alarm pane and whatever reminds of events. "15 minutes
// before", "1 day before at 09:00" (a full-day event), "at 8 Dec 2026 07:45"
// (an alarm at a time of its own), "5 minutes after the end". Every word comes
// from the string table by key and is filled by the safe formatter; an alarm
// that another program wrote badly is worded as what it is. Any thread.
class AlarmText final {
public:
    // The alarm in words for an event (full-day or not). `monthFirst` orders
    // dates month first ("Dec 8, 2026"), else day first ("8 Dec 2026").
    static QString words(const calstore::Alarm& alarm, bool allDay, bool monthFirst);
    // The same in the user's date order (the "Date format" preference, as the
    // editor orders its dates).
    static QString words(const calstore::Alarm& alarm, bool allDay);
    static bool userOrdersMonthFirst();

    // A length in words: "15 minutes", "1 day 2 hours", "2 weeks".
    static QString lengthWords(qint64 seconds);
    // A date and time in words: "8 Dec 2026 07:45" or "Dec 8, 2026 07:45".
    static QString dateTimeWords(const QDateTime& when, bool monthFirst);

    // When the alarm goes off for an occurrence from `start` to `end` (for a
    // full-day event: its first midnight and the last second of its last day,
    // as the store hands it out): relative to the start or the end, at a time
    // of its own, and for a full-day event from the local start of its day.
    // None for an alarm without a readable time.
    static std::optional<QDateTime> triggerTime(const calstore::Alarm& alarm,
                                                const QDateTime& start, const QDateTime& end,
                                                bool allDay);

    // The lengths before the start the editor offers, in seconds (negative:
    // before); for full-day events they count from the midnight the day
    // starts with ("on the day at 09:00", "1 day before at 09:00" ...).
    static QList<qint64> presetOffsets(bool allDay);

    // The alarm the preferences give new events ("Default Alarm Timed",
    // "Default Alarm Fullday"); none when they give none or a text that is no
    // length.
    static std::optional<calstore::Alarm> defaultAlarm(bool allDay);
    // The preference's text for an offset from the start, and "none".
    static QString defaultAlarmText(std::optional<qint64> offset);
};
