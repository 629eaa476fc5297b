/*
 * Turns calendar alarms into localized phrases and gives the event editor its preset and default
 * offsets. words() first builds the trigger phrase: relativeWords for offsets, which hands
 * full-day alarms tied to the start to fullDayWords, or a date, a missing-trigger or a bad-trigger
 * phrase. It then wraps that text in the action phrase, the repeat phrase and the problem phrase,
 * in that order, so the problem note ends up outermost. Each phrase is a string-table key filled
 * by the localized formatter.
 */
#include "data/AlarmText.h"

#include "data/DateTexts.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/UserCalendar.h"

#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

using calstore::Alarm;

namespace {

// Unit lengths in seconds.
constexpr qint64 kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 7 * kDay;

QString word(const char* key) {
    return foundation::localized(QString::fromLatin1(key), QString());
}

QString fill(const char* key, const QString& value) {
    return foundation::formatLocalizedWith(word(key), value);
}

QString fill(const char* key, const QString& a, const QString& b) {
    return foundation::formatLocalizedWith(word(key), a, b);
}

// "1 minute" or "%d minutes" for one unit.
QString unitWords(qint64 n, const char* one, const char* many) {
    // Only exactly one takes the singular key; zero and larger counts take the plural key, filled
    // with the number.
    if (n == 1) return word(one);
    return foundation::formatLocalizedWith(word(many), n);
}

// Seconds within the minute are dropped, e.g. 32700 s is 545 minutes, giving "09:05".
QString timeOfDay(qint64 secondsIntoDay) {
    const qint64 minutes = secondsIntoDay / kMinute;
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A full-day event's alarm relative to its first midnight: the day it goes
// off on and the time on that day.
QString fullDayWords(const Alarm& a) {
    const qint64 offset = a.offset();
    // Days before or after, counted as whole days from the midnight; the time
    // is what is left on that day.
    qint64 day = offset / kDay;
    qint64 rest = offset % kDay;
    if (rest < 0) {
        day -= 1;
        rest += kDay;
    }
    if (day == 0 && rest == 0) return word("alarmAtStart");
    const QString time = timeOfDay(rest);
    if (day == 0) return fill("alarmOnDayAt", time);
    const QString days = unitWords(std::llabs(day), "alarmDay", "alarmDays");
    return fill(day < 0 ? "alarmDaysBeforeAt" : "alarmDaysAfterAt", days, time);
}

QString relativeWords(const Alarm& a, bool allDay) {
    // A full-day alarm tied to the end falls through to the plain length wording below.
    if (allDay && !a.relatedToEnd) return fullDayWords(a);
    const qint64 offset = a.offset();
    // The length is unsigned; the offset's sign only chooses the before or after key.
    const QString length = AlarmText::lengthWords(std::llabs(offset));
    if (a.relatedToEnd) {
        if (offset == 0) return word("alarmAtEnd");
        return fill(offset < 0 ? "alarmBeforeEnd" : "alarmAfterEnd", length);
    }
    if (offset == 0) return word("alarmAtStart");
    return fill(offset < 0 ? "alarmBefore" : "alarmAfterStart", length);
}

}  // namespace

QString AlarmText::lengthWords(qint64 seconds) {
    // The sign is dropped, so callers may pass negative offsets.
    seconds = std::llabs(seconds);
    // Zero gives the plural minutes phrase filled with 0.
    if (seconds == 0) return unitWords(0, "alarmMinute", "alarmMinutes");
    // Weeks are used only for whole multiples, e.g. 1209600 gives "2 weeks". Otherwise 8 days
    // stays "8 days" and 93600 becomes "1 day 2 hours", with zero units left out.
    if (seconds % kWeek == 0) return unitWords(seconds / kWeek, "alarmWeek", "alarmWeeks");
    QStringList parts;
    if (seconds / kDay) parts << unitWords(seconds / kDay, "alarmDay", "alarmDays");
    if (seconds % kDay / kHour)
        parts << unitWords(seconds % kDay / kHour, "alarmHour", "alarmHours");
    if (seconds % kHour / kMinute)
        parts << unitWords(seconds % kHour / kMinute, "alarmMinute", "alarmMinutes");
    if (seconds % kMinute) parts << unitWords(seconds % kMinute, "alarmSecond", "alarmSeconds");
    return parts.join(QLatin1Char(' '));
}

QString AlarmText::dateTimeWords(const QDateTime& when, bool monthFirst) {
    if (!when.isValid()) return QString();
    // The moment is shown in the user's time zone, so its date and time are read after converting.
    const QDateTime local = when.toTimeZone(foundation::UserCalendar::current().timeZone());
    const QDate d = local.date();
    // The clamp keeps the key between shortMonthText1 and shortMonthText12.
    const QString month = foundation::localized(
        QStringLiteral("shortMonthText%1").arg(std::clamp(d.month(), 1, 12)), QString());
    const QString time = timeOfDay(local.time().msecsSinceStartOfDay() / 1000);
    if (monthFirst)
        return QStringLiteral("%1 %2, %3 %4").arg(month).arg(d.day()).arg(d.year()).arg(time);
    return QStringLiteral("%1 %2 %3 %4").arg(d.day()).arg(month).arg(d.year()).arg(time);
}

QString AlarmText::words(const Alarm& a, bool allDay, bool monthFirst) {
    QString text;
    switch (a.kind) {
        case Alarm::Kind::Relative:
            text = relativeWords(a, allDay);
            break;
        case Alarm::Kind::Absolute:
            text = fill("alarmAtDate", dateTimeWords(a.at, monthFirst));
            break;
        case Alarm::Kind::NoTrigger:
            text = word("alarmNoTrigger");
            break;
        case Alarm::Kind::BadTrigger:
            // Text written by other programs is shortened before showing: the trigger to 40
            // characters, and below, an unknown action to 30.
            text = fill("alarmBadTrigger", a.triggerText.left(40));
            break;
    }
    // DISPLAY adds no wording; an empty or unknown action is named as such.
    if (a.action == QLatin1String("AUDIO"))
        text = fill("alarmWithSound", text);
    else if (a.action == QLatin1String("EMAIL"))
        text = fill("alarmByEmail", text);
    else if (a.action.isEmpty())
        text = fill("alarmNoAction", text);
    else if (a.action != QLatin1String("DISPLAY"))
        text = fill("alarmOtherAction", text, a.action.left(30));
    // The repeat phrase wraps the text built so far, with the count and the interval in length
    // words.
    if (a.repeat > 0)
        text = foundation::formatLocalizedWith(word("alarmRepeats"), text, qint64(a.repeat),
                                               lengthWords(a.repeatSeconds));
    const char* problem = nullptr;
    switch (a.problem) {
        case Alarm::Problem::None:
            break;
        // The three repeat faults share one message.
        case Alarm::Problem::RepeatNotNumber:
        case Alarm::Problem::RepeatNegative:
        case Alarm::Problem::RepeatHuge:
            problem = "alarmBadRepeat";
            break;
        case Alarm::Problem::RepeatWithoutDuration:
            problem = "alarmRepeatWithoutDuration";
            break;
        case Alarm::Problem::FarAway:
            problem = "alarmFarAway";
            break;
    }
    if (problem) text = fill(problem, text);
    return text;
}

bool AlarmText::userOrdersMonthFirst() {
    return DateTexts::monthFirst();
}

QString AlarmText::words(const Alarm& alarm, bool allDay) {
    return words(alarm, allDay, userOrdersMonthFirst());
}

std::optional<QDateTime> AlarmText::triggerTime(const Alarm& alarm, const QDateTime& start,
                                                const QDateTime& end, bool allDay) {
    return alarm.triggerFor(start, end, allDay);
}

std::optional<Alarm> AlarmText::defaultAlarm(bool allDay) {
    const PrefKey& key =
        allDay ? GeneralPrefs::defaultAlarmFullday : GeneralPrefs::defaultAlarmTimed;
    const QString text = foundation::Defaults::standard()
                             .dictionaryForKey(PrefGroups::general)
                             .value(key)
                             .toString()
                             .trimmed();
    // An empty value, "none" or a text that does not parse as a duration all give no alarm.
    qint64 days = 0, seconds = 0;
    if (text.isEmpty() || text == QLatin1String("none") ||
        !Alarm::parseDuration(text.toLatin1(), &days, &seconds))
        return std::nullopt;
    // Only the parsed days and seconds are set; every other member keeps the Alarm defaults.
    Alarm a;
    a.days = days;
    a.seconds = seconds;
    return a;
}

QString AlarmText::defaultAlarmText(std::optional<qint64> offset) {
    // Writes the preference text that defaultAlarm reads back, "none" when there is no offset.
    if (!offset) return QStringLiteral("none");
    const Alarm a = Alarm::relativeToStart(*offset);
    return QString::fromLatin1(Alarm::durationText(a.days, a.seconds));
}

QList<qint64> AlarmText::presetOffsets(bool allDay) {
    // The full-day offsets count from the day's midnight: 9 h gives "on the day at 09:00", and
    // -(86400+54000) floors to day -2, rest 32400, giving "2 days before at 09:00".
    if (allDay) return {0, 9 * kHour, -15 * kHour, -(kDay + 15 * kHour), -(6 * kDay + 15 * kHour)};
    return {0,      -5 * kMinute, -10 * kMinute, -15 * kMinute, -30 * kMinute,
            -kHour, -2 * kHour,   -kDay,         -2 * kDay,     -kWeek};
}
