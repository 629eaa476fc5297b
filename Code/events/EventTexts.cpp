/*
 * Builds the user-facing texts of an event: date ranges, a time-and-date stamp, attendee lists,
 * ordinal numbers, joined lists and recurrence descriptions. Words come from the localized string
 * table through word(), and day and month names come from a table read once. The Variant decides
 * whether dates use month-first (English) order and whether recurrence texts begin with a
 * "repeats" word; forUser takes the order from DateTexts. determineRecurrenceText composes the
 * frequency, the weekdays, months or days of the month, and the ending from the other helpers, and
 * the store-rule form converts the rule first and then delegates.
 */
#include "events/EventTexts.h"

#include "data/DateTexts.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"

#include <QPair>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

QString word(const QString& key) {
    return foundation::localized(key, QString());
}

QString word(const char* key) {
    return word(QString::fromLatin1(key));
}

// The name tables, read once from the string table.
struct NameTables {
    std::array<QString, 8> days, shortDays;
    std::array<QString, 12> months, shortMonths;
};

const NameTables& names() {
    // Filled on the first call; static local initialization happens once even with concurrent
    // callers. Month keys run 1..12 but are stored at indexes 0..11.
    static const NameTables tables = [] {
        NameTables t;
        for (int i = 0; i < 8; ++i) {
            t.days[size_t(i)] = word(QStringLiteral("dayText%1").arg(i));
            t.shortDays[size_t(i)] = word(QStringLiteral("shortDayText%1").arg(i));
        }
        for (int i = 0; i < 12; ++i) {
            t.months[size_t(i)] = word(QStringLiteral("monthText%1").arg(i + 1));
            t.shortMonths[size_t(i)] = word(QStringLiteral("shortMonthText%1").arg(i + 1));
        }
        return t;
    }();
    return tables;
}

QString dayName(const MyDate& d) {
    // Weekday numbers outside 0..6 are pinned to the nearest end instead of indexing past the
    // table.
    return names().days[size_t(std::clamp(d.weekdayNum(), 0, 6))];
}
QString monthName(const MyDate& d) {
    // monthNum is 1-based: June (6) reads index 5.
    return names().months[size_t(std::clamp(d.monthNum() - 1, 0, 11))];
}
QString shortMonthName(const MyDate& d) {
    return names().shortMonths[size_t(std::clamp(d.monthNum() - 1, 0, 11))];
}
QString num(int value) {
    return QString::number(value);
}
QString timeOf(const MyDate& d) {
    return EventTexts::timeText(d.hourNum(), d.minuteNum());
}
// "Jun 13, 2011", or "13. Jun 2011" day first.
QString shortDateText(const MyDate& d, bool monthFirst) {
    if (monthFirst)
        return shortMonthName(d) + QLatin1Char(' ') + num(d.dayNum()) + QStringLiteral(", ") +
               num(d.yearNum());
    return num(d.dayNum()) + QStringLiteral(". ") + shortMonthName(d) + QLatin1Char(' ') +
           num(d.yearNum());
}

// Names of list items under a key prefix: the long one for fewer than three
// items, the short one from three on.
QString namesJoined(const QList<int>& items, const char* longPrefix, const char* shortPrefix,
                    int low, int high, int offset) {
    const QString prefix = QString::fromLatin1(items.size() < 3 ? longPrefix : shortPrefix);
    QStringList parts;
    // Builds each key from the prefix plus item + offset, clamped. Weekdays use offset -1 within
    // 0..6, so store day 2 gives "dayText1"; months use offset 0 within 1..12.
    for (int item : items) parts << word(prefix + num(std::clamp(item + offset, low, high)));
    return EventTexts::joinList(parts);
}

}  // namespace

// The date order follows the user's setting, and the caller chooses the recurrence prefix.
EventTexts EventTexts::forUser(bool repeatsPrefix) {
    return EventTexts(Variant{DateTexts::monthFirst(), repeatsPrefix});
}

// The first preferred language, or empty when none is set.
QString EventTexts::preferredLanguage() {
    const QStringList languages = foundation::Defaults::standard().preferredLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

// Only the minute is zero-padded: (9, 5) gives "9:05" and (14, 30) gives "14:30".
QString EventTexts::timeText(int hour, int minute) {
    return minute < 10 ? QStringLiteral("%1:0%2").arg(hour).arg(minute)
                       : QStringLiteral("%1:%2").arg(hour).arg(minute);
}

QString EventTexts::determineDatesTextForStartAndEndIsFullday(const QDateTime& start,
                                                              const QDateTime& end,
                                                              bool fullday) const {
    // An invalid start or end yields no dates text.
    if (!start.isValid() || !end.isValid()) return QString();
    const MyDate s(start);
    const bool english = englishOrder();
    QString text;
    if (fullday) {
        // A full-day end is exclusive, so one second earlier lands on the last day: start Jun 13
        // 00:00 with end Jun 14 00:00 gives last = Jun 13, a one-day event.
        const MyDate last(end.addSecs(-1));
        const bool sameYear = s.yearNum() == last.yearNum();
        const bool oneDay = last.isSameDateAs(s);
        if (english) {
            text = dayName(s) + QStringLiteral(", ") + monthName(s) + QLatin1Char(' ') +
                   num(s.dayNum());
            // Within one year, the year is written once at the end, as in "Monday, June 13, 2011".
            // Across years, each date carries its own year, as in "Friday, December 30, 2011 -
            // Monday, January 2, 2012".
            if (!sameYear) text += QStringLiteral(", ") + num(s.yearNum());
            if (!oneDay) {
                text += QStringLiteral(" - ") + dayName(last) + QStringLiteral(", ") +
                        monthName(last) + QLatin1Char(' ') + num(last.dayNum());
                if (!sameYear) text += QStringLiteral(", ") + num(last.yearNum());
            }
            if (sameYear) text += QStringLiteral(", ") + num(s.yearNum());
        } else {
            text = dayName(s) + QStringLiteral(", ") + num(s.dayNum()) + QStringLiteral(". ") +
                   monthName(s);
            if (!sameYear) text += QLatin1Char(' ') + num(s.yearNum());
            if (!oneDay) {
                text += QStringLiteral(" - ") + dayName(last) + QStringLiteral(", ") +
                        num(last.dayNum()) + QStringLiteral(". ") + monthName(last);
                if (!sameYear) text += QLatin1Char(' ') + num(last.yearNum());
            }
            if (sameYear) text += QLatin1Char(' ') + num(s.yearNum());
        }
        return text;
    }
    const MyDate e(end);
    // A timed event within one day shows one long date and both times. Otherwise both ends get a
    // short date with their own time.
    if (s.isSameDateAs(e)) {
        if (english)
            return dayName(s) + QStringLiteral(", ") + monthName(s) + QLatin1Char(' ') +
                   num(s.dayNum()) + QStringLiteral(", ") + num(s.yearNum()) +
                   QStringLiteral(", ") + timeOf(s) + QStringLiteral(" - ") + timeOf(e);
        return dayName(s) + QStringLiteral(", ") + num(s.dayNum()) + QStringLiteral(". ") +
               monthName(s) + QLatin1Char(' ') + num(s.yearNum()) + QStringLiteral(", ") +
               timeOf(s) + QStringLiteral(" - ") + timeOf(e);
    }
    if (english)
        return shortMonthName(s) + QLatin1Char(' ') + num(s.dayNum()) + QStringLiteral(", ") +
               num(s.yearNum()) + QStringLiteral(", ") + timeOf(s) + QStringLiteral(" - ") +
               shortMonthName(e) + QLatin1Char(' ') + num(e.dayNum()) + QStringLiteral(", ") +
               num(e.yearNum()) + QStringLiteral(", ") + timeOf(e);
    return num(s.dayNum()) + QStringLiteral(". ") + shortMonthName(s) + QLatin1Char(' ') +
           num(s.yearNum()) + QStringLiteral(", ") + timeOf(s) + QStringLiteral(" - ") +
           num(e.dayNum()) + QStringLiteral(". ") + shortMonthName(e) + QLatin1Char(' ') +
           num(e.yearNum()) + QStringLiteral(", ") + timeOf(e);
}

// Time first, then the short date, e.g. "14:30, Jun 13, 2011" in month-first order.
QString EventTexts::determineDateTextFor(const QDateTime& date) const {
    if (!date.isValid()) return QString();
    return timeOf(MyDate(date)) + QStringLiteral(", ") +
           shortDateText(MyDate(date), englishOrder());
}

// Without a name, a mailto address shows only its path (the bare address), and any other scheme
// shows the whole URL.
QString EventTexts::attendeeText(const calstore::Attendee& attendee) {
    const QString name = attendee.commonName().trimmed();
    if (name.isEmpty()) {
        const QUrl address = attendee.address();
        return address.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0
                   ? address.path()
                   : address.toString();
    }
    // A name that would split, or lose its quotes, is shown in double quotes.
    if (name.contains(QLatin1Char(',')) || name.contains(QLatin1Char('"')))
        return QLatin1Char('"') + QString(name).remove(QLatin1Char('"')) + QLatin1Char('"');
    return name;
}

// Skips null and empty entries and keeps the first of any pair with the same text and the same
// lower-cased address, in input order, joined by ", ".
QString EventTexts::determineAttendeesText(const QList<calstore::AttendeePtr>& attendees) {
    QStringList parts;
    QSet<QPair<QString, QString>> seen;
    for (const auto& attendee : attendees) {
        if (!attendee) continue;
        const QString text = attendeeText(*attendee);
        if (text.isEmpty()) continue;
        const QString address = attendee->address().toString().toLower();
        if (seen.contains({text, address})) continue;
        seen.insert({text, address});
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

QString EventTexts::textForNumber(int number) {
    const char* suffix = "numberExtenderOther";
    // Eleventh, twelfth and thirteenth of every hundred take the general suffix.
    const int hundreds = number % 100;
    // Examples: 1 and 21 take suffix 1, 22 takes suffix 2, and 11, 12, 13, 111 and 112 take the
    // general one. Negative numbers get negative remainders and so also fall to the general
    // suffix.
    switch (hundreds >= 11 && hundreds <= 13 ? 0 : number % 10) {
        case 1:
            suffix = "numberExtender1";
            break;
        case 2:
            suffix = "numberExtender2";
            break;
        case 3:
            suffix = "numberExtender3";
            break;
        default:
            break;
    }
    return num(number) + word(suffix);
}

// Separators go only between items: one item stands alone, two get the "and" word, and three or
// more get ", " between the first ones and the comma-and word before the last, e.g. "a, b" +
// separator + "c". An empty list gives an empty string.
QString EventTexts::joinList(const QStringList& items) {
    QString text;
    const auto count = items.size();
    for (qsizetype k = 0; k < count; ++k) {
        if (k > 0 && k < count - 1)
            text += QStringLiteral(", ");
        else if (k > 0)
            text += word(count == 2 ? "enumSeparatorAnd" : "enumSeparatorCommaAnd");
        text += items[k];
    }
    return text;
}

QString EventTexts::weekdaysForArray(const std::optional<QList<int>>& days,
                                     const QDateTime& eventStart) {
    // With no weekdays in the rule, the weekday of the event's start is named, or nothing when
    // that start is invalid.
    if (!days || days->isEmpty())
        return eventStart.isValid() ? dayName(MyDate(eventStart)) : QString();
    return namesJoined(*days, "dayText", "shortDayText", 0, 6, -1);
}

QString EventTexts::monthsForArray(const std::optional<QList<int>>& months) {
    // Months are preceded by the "in" word; an empty or absent list adds nothing.
    if (!months || months->isEmpty()) return QString();
    return word("wveipRecurrenceIn") +
           namesJoined(*months, "monthText", "shortMonthText", 1, 12, 0);
}

QString EventTexts::daysInMonthForRule(const LocalRecurrenceRule& rule) {
    // Days of the month take precedence; the nth-weekday entries are read only when there are
    // none.
    if (rule.daysOfTheMonth && !rule.daysOfTheMonth->isEmpty()) {
        QStringList parts;
        for (int day : *rule.daysOfTheMonth) parts << textForNumber(day);
        return joinList(parts) + word("wveipRecurrenceOfMonth");
    }
    if (!rule.nthWeekDaysOfTheMonth || rule.nthWeekDaysOfTheMonth->isEmpty()) return QString();
    const QList<MyNthWeekDayPtr>& entries = *rule.nthWeekDaysOfTheMonth;
    // Long or short names are chosen from the entry count, which includes any null entries skipped
    // below.
    const QString prefix =
        entries.size() < 3 ? QStringLiteral("dayText") : QStringLiteral("shortDayText");
    QStringList parts;
    for (const MyNthWeekDayPtr& entry : entries) {
        if (!entry) continue;
        // A week number of 0 replaces the whole text with the unknown-rule word and discards the
        // parts already built.
        if (entry->weekNumber() == 0) return word("wveipRecurrenceUnknownRule");
        // Any negative week number reads as "last", so -2 is worded the same as -1.
        const QString ordinal = entry->weekNumber() < 0 ? word("numberExtenderLast")
                                                        : textForNumber(entry->weekNumber());
        parts << ordinal + QLatin1Char(' ') +
                     word(prefix + num(std::clamp(entry->dayOfTheWeek() - 1, 0, 6)));
    }
    return joinList(parts) + word("wveipRecurrenceOfMonth");
}

QString EventTexts::endingTextUsingDateWithDateWithCount(bool usesDate, const MyDatePtr& date,
                                                         int count) const {
    if (usesDate) {
        const QString text = word("wveipRecurrenceEndingOn");
        // Ending on a date that is absent shows only the "ending on" word.
        return date ? text + shortDateText(*date, englishOrder()) : text;
    }
    // A count of 1 has its own wording; every other count, including 0, goes through the numbered
    // format.
    if (count == 1) return word("wveipRecurrenceAfter1Occurrence");
    return foundation::formatLocalizedWith(word("wveipRecurrenceAfterNthOccurrence"), count);
}

QString EventTexts::endingTextFor(const std::optional<calstore::RecurrenceEnd>& end) const {
    if (!end) return QString();
    // The end date is converted only when the end uses a date, so a count-based end passes a null
    // date.
    return endingTextUsingDateWithDateWithCount(
        end->usesEndDate(), end->usesEndDate() ? MyDate::dateWithNSDate(end->endDate()) : nullptr,
        end->occurrenceCount());
}

QString EventTexts::determineRecurrenceText(const LocalRecurrenceRule& rule,
                                            const QDateTime& eventStart) const {
    // Without a store rule there is no recurrence text, not even the prefix.
    if (!rule.rule) return QString();
    QString text = variant_.repeatsPrefix ? word("wveipRecurrenceRepeats") : QString();
    const int n = rule.recurrenceInterval;
    // Intervals under 2 use the single word; larger ones format an ordinal, e.g. 3 gives "3"
    // followed by the numberExtender3 word.
    const auto every = [n](const char* once, const char* nth) {
        return n < 2 ? word(once) : foundation::formatLocalizedWith(word(nth), textForNumber(n));
    };
    const auto onDays = [&rule] {
        const QString days = daysInMonthForRule(rule);
        return days.isEmpty() ? QString() : word("wveipRecurrenceOn") + days;
    };
    // Types outside 0..3 add no frequency text, leaving only the prefix and any ending.
    switch (rule.recurrenceType) {
        case 0:
            text += every("wveipRecurrenceDaily", "wveipRecurrenceEveryNthDay");
            break;
        case 1:
            text += every("wveipRecurrenceEvery", "wveipRecurrenceEveryNthWeekOn") +
                    weekdaysForArray(rule.daysOfTheWeek, eventStart);
            break;
        case 2:
            text += every("wveipRecurrenceMonthly", "wveipRecurrenceEveryNthMonth") + onDays();
            break;
        case 3:
            text += every("wveipRecurrenceYearly", "wveipRecurrenceEveryNthYear") +
                    monthsForArray(rule.monthsOfTheYear) + onDays();
            break;
        default:
            break;
    }
    if (rule.recurrenceEnd) {
        // An end on a date names the day of the last occurrence, which may
        // lie before the date chosen.
        MyDatePtr endDay = rule.recurrenceEndEndDate;
        // The store rule computes the last start up to the end date. If it gives none, or the
        // start is invalid, the rule's own end date stays.
        if (rule.recurrenceEndUsesEndDate && eventStart.isValid()) {
            const auto storeRule = rule.toStoreRule();
            const QDateTime last =
                storeRule ? storeRule->lastStartUpToEndDate(eventStart, false) : QDateTime();
            if (last.isValid()) endDay = MyDate::dateWithNSDate(last);
        }
        text += word("wveipRecurrenceEnding") +
                endingTextUsingDateWithDateWithCount(rule.recurrenceEndUsesEndDate, endDay,
                                                     rule.recurrenceEndOccurrenceCount);
    }
    return text;
}

QString EventTexts::determineRecurrenceTextForStoreRule(
    const std::optional<calstore::RecurrenceRule>& rule, const QDateTime& eventStart) const {
    if (!rule) return QString();
    // The stored rule as it is: its own interval and end, not the editor's
    // corrections of them.
    LocalRecurrenceRule local = LocalRecurrenceRule::fromStoreRule(rule, eventStart);
    local.recurrenceInterval = rule->recurrenceInterval();
    QString text = determineRecurrenceText(local, eventStart);
    return text;
}
