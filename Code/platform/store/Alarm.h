#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace calstore {

// One alarm of an event (a VALARM) as the store reads it: when it goes off,
// what it does, how often it repeats, and what is wrong with it when another
// program wrote it badly. An alarm read from a file remembers its place among
// the alarms of its component there, so that a save rewrites only the alarms
// the user changed and leaves the others exactly as they were written.
struct Alarm {
    enum class Kind : unsigned char {
        Relative,    // a length before or after the start (or end)
        Absolute,    // a date and time of its own
        NoTrigger,   // no TRIGGER at all
        BadTrigger,  // a TRIGGER that cannot be read
    };
    Kind kind = Kind::Relative;
    // Relative: the signed length from the start or end, as nominal days (which
    // follow the wall clock) and exact seconds; both carry the same sign.
    qint64 days = 0;
    qint64 seconds = 0;
    bool relatedToEnd = false;
    // Absolute: the instant (floating values read on the store's clock).
    QDateTime at;
    // The ACTION as written, upper case (DISPLAY, AUDIO, EMAIL, PROCEDURE ...).
    QString action = QStringLiteral("DISPLAY");
    QString description;
    // REPEAT and DURATION: how many more times, and how far apart.
    int repeat = 0;
    qint64 repeatSeconds = 0;
    // When another program acknowledged it (ACKNOWLEDGED, X-MOZ-LASTACK of the
    // alarm or of its event, whichever is later): it went off up to then.
    QDateTime acknowledged;
    // The TRIGGER value as written, to show what an unreadable one says.
    QString triggerText;
    // What is wrong with it besides its trigger.
    enum class Problem : unsigned char {
        None,
        RepeatNotNumber,
        RepeatNegative,
        RepeatHuge,             // more than kMaxRepeat; repeats no more
        RepeatWithoutDuration,  // a REPEAT without a DURATION; repeats no more
        FarAway,                // more than kFarDays from its event
    };
    Problem problem = Problem::None;
    // Its place among the VALARMs of its component in the file; -1 for an
    // alarm that is not in the file yet.
    int index = -1;

    bool operator==(const Alarm&) const = default;

    // A display alarm `offsetSeconds` from the event's start (negative: before).
    static Alarm relativeToStart(qint64 offsetSeconds);

    // The signed length in seconds, a nominal day counting 86,400.
    qint64 offset() const { return days * 86400 + seconds; }
    // Whether it has a time it goes off at.
    bool hasTrigger() const { return kind == Kind::Relative || kind == Kind::Absolute; }

    // When it goes off for an occurrence running from `start` to `end`. A
    // full-day occurrence starts at the local midnight of its first day and
    // its `end` is the last second of its last day (as the store hands events
    // out); the alarm counts from that midnight, or from the midnight after
    // the last day when related to the end. None for an alarm without a time.
    std::optional<QDateTime> triggerFor(const QDateTime& start, const QDateTime& end,
                                        bool allDay) const;

    // The problem for a log line ("has a negative REPEAT"); empty for none.
    QString problemText() const;

    // Reads a VALARM from its unfolded content lines (without BEGIN and END).
    static Alarm fromLines(const QList<QByteArray>& lines, int index);
    // The TRIGGER value and whether it needs VALUE=DATE-TIME.
    QByteArray triggerValue(bool* dateTime) const;

    // A relative trigger text ("-PT15M", "-P1DT15H", "P1W"); none when it cannot
    // be read or is out of every sensible range.
    static std::optional<qint64> parseDuration(const QByteArray& text, qint64* days,
                                               qint64* seconds);
    static QByteArray durationText(qint64 days, qint64 seconds);

    // Alarms further than this from their event are shown as a problem.
    static constexpr qint64 kFarDays = 3660;
    // REPEAT counts above this are shown as a problem and repeat no more.
    static constexpr int kMaxRepeat = 1000;
};

using Alarms = QList<Alarm>;

}  // namespace calstore
