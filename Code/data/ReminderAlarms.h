#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

// The alarms of one event file, read for reminding: each VEVENT's VALARMs
// (the series' own and those of occurrences changed on their own) with their
// triggers, repetitions and what other programs marked as acknowledged, and
// the moments an alarm of one occurrence goes off. Alarms that cannot be used
// are left out and named among the problems, never guessed at.
class ReminderAlarms final {
public:
    struct Alarm {
        enum class Action { Display, Audio, Email, Procedure };
        Action action = Action::Display;
        // An absolute trigger (TRIGGER;VALUE=DATE-TIME), else an offset from
        // the start (or, RELATED=END, the end) of the occurrence.
        bool absolute = false;
        qint64 absoluteUtc = 0;
        qint64 offsetDays = 0;  // nominal days and weeks: they follow the wall clock
        qint64 offsetSecs = 0;
        bool relatedToEnd = false;
        int repeat = 0;  // repetitions after the first, each repeatSecs later
        qint64 repeatSecs = 0;
        // ACKNOWLEDGED: the moment another program was told the alarm was seen.
        std::optional<qint64> acknowledgedUtc;
        QString description;
        int index = 0;  // its place among the alarms of its component
    };

    // One VEVENT of the file.
    struct Component {
        // RECURRENCE-ID as an instant; none for the series' own component.
        std::optional<qint64> recurrenceUtc;
        // X-MOZ-LASTACK: alarms going off at or before it were seen elsewhere.
        std::optional<qint64> lastAcknowledgedUtc;
        std::vector<Alarm> alarms;
    };

    std::vector<Component> components;
    // What was left out, in words that follow the file's name.
    QStringList problems;

    // Reads the text of an event file; floating times and dates are read on `local`.
    static ReminderAlarms parse(const QByteArray& text, const QTimeZone& local);

    // The component whose alarms an occurrence has: the one changed on its own
    // for it, else the series' own. None when the file holds neither.
    const Component* componentFor(const QDateTime& occurrence, bool detached) const;

    // At most this many repetitions of one alarm are given.
    static constexpr int kMaxRepeats = 10;
    // Repetitions closer together than this are not given.
    static constexpr qint64 kMinRepeatSecs = 60;

    // The moments (seconds since the epoch) the alarm goes off for the
    // occurrence from `start` to `end` (for a full-day event: 00:00 of its
    // first day and 23:59:59 of its last, both local): its trigger, then its
    // repetitions.
    static std::vector<qint64> triggers(const Alarm& alarm, const QDateTime& start,
                                        const QDateTime& end, bool allDay);
};
