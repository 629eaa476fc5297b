/*
 * Reads and writes VALARM data for the store. fromLines splits each unfolded content line into
 * name, parameters and value and keeps only the first of each property. It turns TRIGGER into a
 * relative duration or an absolute instant, and records REPEAT and DURATION faults in problem
 * instead of refusing the alarm. parseDuration and durationText convert between duration texts and
 * the days-plus-seconds pair. triggerValue writes the trigger back, and triggerFor turns it into
 * an instant for one occurrence.
 */
#include "platform/store/Alarm.h"

#include "platform/store/IcsDocument.h"
#include "platform/store/StoreTime.h"

#include <QTimeZone>

#include <cstdlib>

namespace calstore {

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// Longer lengths than any calendar means (some 27,000 years): not read.
constexpr qint64 kMaxDays = 10000000;

// One content line split into its name, parameters and value.
struct Line {
    QByteArray name;
    QList<QPair<QByteArray, QByteArray>> parameters;  // names upper case, values unquoted
    QByteArray value;

    // Gives the first parameter with that name; an absent one yields an empty array, the same as
    // one present with no value.
    QByteArray parameter(const QByteArray& wanted) const {
        for (const auto& [n, v] : parameters)
            if (n == wanted) return v;
        return {};
    }
};

// Finds the first colon outside double quotes, so a quoted parameter value may hold colons;
// semicolons before it separate parameters. "TRIGGER;RELATED=END:-PT5M" gives name TRIGGER,
// parameter RELATED=END and value -PT5M. Without a colon the whole text is the head and the value
// is empty.
Line split(const QByteArray& text) {
    Line line;
    bool quoted = false;
    qsizetype colon = -1;
    QList<qsizetype> semicolons;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ';') semicolons << i;
        if (c == ':') {
            colon = i;
            break;
        }
    }
    const qsizetype head = colon < 0 ? text.size() : colon;
    // The head's end is pushed as a sentinel, so each parameter runs between two consecutive
    // entries.
    semicolons << head;
    line.name = text.left(semicolons.front()).trimmed().toUpper();
    for (qsizetype k = 0; k + 1 < semicolons.size(); ++k) {
        const QByteArray part = text.mid(semicolons[k] + 1, semicolons[k + 1] - semicolons[k] - 1);
        const qsizetype eq = part.indexOf('=');
        // A parameter without '=' keeps its name with an empty value.
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        line.parameters.push_back(
            {part.left(eq < 0 ? part.size() : eq).trimmed().toUpper(), value.trimmed().toUpper()});
    }
    // The value is neither trimmed nor upper-cased here; callers do that as they need.
    line.value = colon < 0 ? QByteArray() : text.mid(colon + 1);
    return line;
}

// "yyyyMMddThhmmss[Z]" as an instant: UTC with Z, on the zone a TZID names,
// else on the store's clock. Invalid when it is not such a text.
QDateTime dateTimeOf(const QByteArray& raw, const QByteArray& tzid) {
    const QByteArray text = raw.trimmed();
    const bool utc = text.endsWith('Z') || text.endsWith('z');
    const QByteArray body = utc ? text.left(text.size() - 1) : text;
    // The body must be exactly 15 characters with T at index 8, once an optional trailing Z is
    // removed.
    if (body.size() != 15 || (body.at(8) != 'T' && body.at(8) != 't')) return {};
    for (qsizetype i = 0; i < body.size(); ++i)
        if (i != 8 && (body.at(i) < '0' || body.at(i) > '9')) return {};
    // The digits are checked above, so toInt cannot fail; QDate and QTime reject out-of-range
    // parts such as month 13.
    const QDate date(body.left(4).toInt(), body.mid(4, 2).toInt(), body.mid(6, 2).toInt());
    const QTime time(body.mid(9, 2).toInt(), body.mid(11, 2).toInt(), body.mid(13, 2).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    if (utc) return QDateTime(date, time, Qt::UTC);
    const QTimeZone zone(tzid);
    // A missing or unknown TZID falls back to the store's zone rather than failing.
    return QDateTime(date, time, !tzid.isEmpty() && zone.isValid() ? zone : storeTimeZone());
}

}  // namespace

Alarm Alarm::relativeToStart(qint64 offsetSeconds) {
    Alarm a;
    // Division truncates toward zero, so both parts share the sign: -90000 gives days -1 and
    // seconds -3600.
    a.days = offsetSeconds / kSecondsPerDay;
    a.seconds = offsetSeconds % kSecondsPerDay;
    return a;
}

std::optional<qint64> Alarm::parseDuration(const QByteArray& raw, qint64* daysOut,
                                           qint64* secondsOut) {
    QByteArray text = raw.trimmed().toUpper();
    int sign = 1;
    if (text.startsWith('+') || text.startsWith('-')) {
        sign = text.startsWith('-') ? -1 : 1;
        text = text.mid(1);
    }
    // At least P, a number and a unit are needed, so "P" and "P5" fail here.
    if (!text.startsWith('P') || text.size() < 3) return std::nullopt;
    qint64 days = 0, seconds = 0;
    bool inTime = false, any = false, weeks = false, dayPart = false;
    QByteArray number;
    char lastUnit = 0;
    // The parts must come in their order: D before T, then H, M, S.
    auto order = [](char unit) {
        switch (unit) {
            case 'H':
                return 1;
            case 'M':
                return 2;
            case 'S':
                return 3;
            default:
                return 0;
        }
    };
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c >= '0' && c <= '9') {
            number += c;
            // Nine digits at most keep n times 3600 or times 7 far from qint64 overflow.
            if (number.size() > 9) return std::nullopt;
            continue;
        }
        if (c == 'T') {
            // T may appear once, not after a pending number and not after weeks.
            if (inTime || !number.isEmpty() || weeks) return std::nullopt;
            inTime = true;
            continue;
        }
        if (number.isEmpty()) return std::nullopt;
        const qint64 n = number.toLongLong();
        number.clear();
        any = true;
        if (!inTime) {
            // W and D exclude each other and each may appear once, so "P1W2D" is refused.
            if (c == 'W' && !dayPart && !weeks) {
                weeks = true;
                days += n * 7;
            } else if (c == 'D' && !dayPart && !weeks) {
                dayPart = true;
                days += n;
            } else {
                return std::nullopt;
            }
        } else {
            // Time units must strictly increase; "PT5M1H" and "PT1H1H" fail. A lastUnit of 0 ranks
            // 0, so any first unit passes.
            if (order(c) == 0 || order(c) <= order(lastUnit)) return std::nullopt;
            lastUnit = c;
            // Seconds may exceed a day: "PT25H" keeps 90000 seconds rather than one day.
            seconds += c == 'H' ? n * 3600 : c == 'M' ? n * 60 : n;
        }
    }
    // Refuses trailing digits ("PT5"), an empty body, and a T with no time part ("P1DT").
    if (!number.isEmpty() || !any || (inTime && lastUnit == 0)) return std::nullopt;
    if (weeks && (inTime || dayPart)) return std::nullopt;
    if (days + seconds / kSecondsPerDay > kMaxDays) return std::nullopt;
    if (daysOut) *daysOut = sign * days;
    if (secondsOut) *secondsOut = sign * seconds;
    // "-P1DT2H" gives days -1, seconds -7200 and a result of -(86400 + 7200) = -93600.
    return sign * (days * kSecondsPerDay + seconds);
}

QByteArray Alarm::durationText(qint64 days, qint64 seconds) {
    // The sign comes from either part; the parts are expected to share it, as relativeToStart and
    // parseDuration produce them.
    const bool negative = days < 0 || seconds < 0;
    const qint64 d = std::llabs(days), s = std::llabs(seconds);
    QByteArray text = negative ? "-P" : "P";
    if (d == 0 && s == 0) return "PT0S";
    // Whole weeks without seconds are written as W: 14 days gives "P2W", while 1 day and 54000
    // seconds give "P1DT15H".
    if (s == 0 && d % 7 == 0) return text + QByteArray::number(d / 7) + 'W';
    if (d) text += QByteArray::number(d) + 'D';
    if (s) {
        text += 'T';
        if (s / 3600) text += QByteArray::number(s / 3600) + 'H';
        if (s % 3600 / 60) text += QByteArray::number(s % 3600 / 60) + 'M';
        if (s % 60) text += QByteArray::number(s % 60) + 'S';
    }
    return text;
}

Alarm Alarm::fromLines(const QList<QByteArray>& lines, int index) {
    Alarm a;
    a.index = index;
    // The default DISPLAY is cleared, so a VALARM without an ACTION keeps an empty action and the
    // first ACTION line is detected by emptiness.
    a.action.clear();
    bool haveTrigger = false, haveRepeat = false, haveDuration = false;
    for (const QByteArray& text : lines) {
        const Line line = split(text);
        // Each property counts only at its first occurrence; later duplicates are ignored.
        if (line.name == "TRIGGER" && !haveTrigger) {
            haveTrigger = true;
            a.triggerText = QString::fromUtf8(line.value.left(200));
            a.relatedToEnd = line.parameter("RELATED") == "END";
            // VALUE=DATE-TIME forces the absolute reading; otherwise a duration is tried first and
            // a date-time second.
            const bool dateTime = line.parameter("VALUE") == "DATE-TIME";
            qint64 days = 0, seconds = 0;
            if (!dateTime && parseDuration(line.value, &days, &seconds)) {
                a.kind = Kind::Relative;
                a.days = days;
                a.seconds = seconds;
                // kFarDays is 3660 days, 316,224,000 seconds; beyond that the alarm stays relative
                // but is marked FarAway.
                if (std::llabs(a.offset()) > kFarDays * kSecondsPerDay)
                    a.problem = Problem::FarAway;
            } else if (const QDateTime at = dateTimeOf(line.value, line.parameter("TZID"));
                       at.isValid()) {
                a.kind = Kind::Absolute;
                a.at = at.toUTC();
                // An absolute trigger ignores RELATED.
                a.relatedToEnd = false;
            } else {
                a.kind = Kind::BadTrigger;
            }
        } else if (line.name == "ACTION" && a.action.isEmpty()) {
            a.action = QString::fromUtf8(line.value.trimmed().toUpper().left(100));
        } else if (line.name == "DESCRIPTION" && a.description.isNull()) {
            a.description = IcsDocument::unescapeText(line.value);
        } else if (line.name == "REPEAT" && !haveRepeat) {
            haveRepeat = true;
            bool ok = false;
            const qint64 n = line.value.trimmed().toLongLong(&ok);
            // Only one problem is kept; a bad REPEAT leaves repeat at 0.
            if (!ok)
                a.problem = Problem::RepeatNotNumber;
            else if (n < 0)
                a.problem = Problem::RepeatNegative;
            else if (n > kMaxRepeat)
                a.problem = Problem::RepeatHuge;
            else
                a.repeat = int(n);
        } else if (line.name == "DURATION" && !haveDuration) {
            haveDuration = true;
            qint64 days = 0, seconds = 0;
            // A zero, negative or unreadable DURATION is dropped, leaving repeatSeconds at 0.
            if (parseDuration(line.value, &days, &seconds) && days * kSecondsPerDay + seconds > 0)
                a.repeatSeconds = days * kSecondsPerDay + seconds;
        } else if ((line.name == "ACKNOWLEDGED" || line.name == "X-MOZ-LASTACK") &&
                   !a.acknowledged.isValid()) {
            // An unreadable value leaves acknowledged invalid, so a later line of either name can
            // still fill it.
            a.acknowledged = dateTimeOf(line.value, line.parameter("TZID")).toUTC();
        }
    }
    if (!haveTrigger) a.kind = Kind::NoTrigger;
    // A repeat without spacing is dropped; its problem is recorded only when none came before, so
    // FarAway, for instance, is kept.
    if (a.repeat > 0 && a.repeatSeconds <= 0) {
        if (a.problem == Problem::None) a.problem = Problem::RepeatWithoutDuration;
        a.repeat = 0;
    }
    return a;
}

QString Alarm::problemText() const {
    switch (problem) {
        case Problem::None:
            return {};
        case Problem::RepeatNotNumber:
            return QStringLiteral("has a REPEAT that is not a number");
        case Problem::RepeatNegative:
            return QStringLiteral("has a negative REPEAT");
        case Problem::RepeatHuge:
            return QStringLiteral("has a REPEAT of more than %1").arg(kMaxRepeat);
        case Problem::RepeatWithoutDuration:
            return QStringLiteral("repeats without a DURATION");
        case Problem::FarAway:
            return QStringLiteral("goes off more than ten years away from its event");
    }
    return {};
}

QByteArray Alarm::triggerValue(bool* dateTime) const {
    if (dateTime) *dateTime = kind == Kind::Absolute;
    if (kind == Kind::Absolute)
        return at.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
    // Every other kind writes its days and seconds, giving "PT0S" when both are zero.
    return durationText(days, seconds);
}

std::optional<QDateTime> Alarm::triggerFor(const QDateTime& start, const QDateTime& end,
                                           bool allDay) const {
    // An absolute trigger ignores the occurrence's start and end.
    if (kind == Kind::Absolute) return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
    if (kind != Kind::Relative) return std::nullopt;
    QDateTime base = relatedToEnd ? end : start;
    if (!base.isValid()) return std::nullopt;
    // A full-day event's end is the last second of its last day; the alarm
    // counts from the midnight that ends it.
    if (relatedToEnd && allDay) base = base.addSecs(1);
    // addDays keeps the wall-clock time across offset changes and the seconds are then exact, so
    // -P1D before a 9:00 start stays at 9:00 on the previous day.
    return base.addDays(days).addSecs(seconds);
}

}  // namespace calstore
