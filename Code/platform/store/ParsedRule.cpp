#include "platform/store/ParsedRule.h"

#include "platform/foundation/Threads.h"
#include "platform/store/CivilTime.h"
#include "platform/store/Libical.h"
#include "platform/store/Series.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>

namespace calstore::detail {

using namespace civil;

namespace {

icaltimetype icalTimeOf(const Timing& t) {
    icaltimetype v = icaltime_null_time();
    int y = 0, m = 0, d = 0;
    civilFromDays(daysOfWall(t.wall), &y, &m, &d);
    v.year = y;
    v.month = m;
    v.day = d;
    if (t.isDate()) {
        v.is_date = 1;
        return v;
    }
    const qint64 s = secondsOfDayOfWall(t.wall);
    v.hour = int(s / 3600);
    v.minute = int(s / 60 % 60);
    v.second = int(s % 60);
    if (t.kind == Timing::Kind::Utc) v.zone = icaltimezone_get_utc_timezone();
    return v;
}

// The starts compared where a moved rule is checked against the rule it was.
constexpr int kComparedStarts = 64;
// How far ahead a walk looks for them (about 400 years).
constexpr qint64 kWalkSpan = 146097 * kSecondsPerDay;

const char* const kWeekdayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The place of a day among the same weekdays of its month (or its year):
// counted from the first, and from the last as a negative number.
std::pair<int, int> placeOf(qint64 day, bool inYear) {
    int y = 0, m = 0, d = 0;
    civilFromDays(day, &y, &m, &d);
    const qint64 first = inYear ? daysFromCivil(y, 1, 1) : daysFromCivil(y, m, 1);
    const int length = inYear ? daysInYear(y) : daysInMonth(y, m);
    const int index = int(day - first);
    return {index / 7 + 1, -((length - 1 - index) / 7 + 1)};
}

// A day of a month (of a year) moved by `days`: the same number of its
// periods has it before and after, counted from the start (positive) or from
// the end (negative), for every length the period can have.
std::optional<int> movedDayNumber(int number, qint64 days, std::initializer_list<int> lengths) {
    const qint64 moved = number + days;
    if ((number > 0) != (moved > 0) || moved == 0) return std::nullopt;
    const qint64 fromStart = number > 0 ? number : -number;
    const qint64 movedFromStart = moved > 0 ? moved : -moved;
    for (int length : lengths)
        if ((fromStart <= length) != (movedFromStart <= length)) return std::nullopt;
    return int(moved);
}

// Whether the rule gives its start itself (not only by counting DTSTART).
bool givesStart(const RuleFields& rule, qint64 wall, bool date) {
    if (!rule.problem.isEmpty()) return false;
    RecurrenceExpander walk(rule, wall, date);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    return walk.next(wall) == wall;
}

// The first starts a rule gives from its start (the start itself first), as
// days when `days`, else as wall times counted from the start.
QList<qint64> firstStarts(const RuleFields& rule, qint64 wall, bool date, bool days) {
    QList<qint64> starts{0};
    RecurrenceExpander walk(rule, wall, date);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    const int wanted = rule.count > 0 ? std::min(rule.count, kComparedStarts) : kComparedStarts;
    while (starts.size() < wanted) {
        const std::optional<qint64> next = walk.next(wall + kWalkSpan);
        if (!next) break;
        if (*next == wall) continue;
        starts << (days ? daysOfWall(*next) - daysOfWall(wall) : *next - wall);
    }
    return starts;
}

}  // namespace

std::optional<ParsedRule> ParsedRule::parse(const QByteArray& value) {
    std::optional<RuleFields> fields = RuleFields::fromText(QString::fromUtf8(value));
    if (!fields) return std::nullopt;
    ParsedRule rule;
    rule.fields_ = std::move(*fields);
    rule.parts_ = value.split(';');
    return rule;
}

qsizetype ParsedRule::partIndex(const QByteArray& key) const {
    for (qsizetype i = 0; i < parts_.size(); ++i)
        if (parts_[i].trimmed().toUpper().startsWith(key)) return i;
    return -1;
}

// The part's value replaced, its name kept as written; added at the end
// when the rule has no such part.
void ParsedRule::setPart(const QByteArray& key, const QByteArray& value) {
    const qsizetype i = partIndex(key);
    if (i < 0)
        parts_ << key + value;
    else
        parts_[i] = parts_[i].left(parts_[i].indexOf('=') + 1) + value;
}

void ParsedRule::removePart(const QByteArray& key) {
    for (qsizetype i = partIndex(key); i >= 0; i = partIndex(key)) parts_.removeAt(i);
}

void ParsedRule::setUntil(const Timing& until) {
    QByteArray value;
    {
        foundation::Guard guard(libicalLock());
        char* written = icaltime_as_ical_string_r(icalTimeOf(until));
        value = written ? QByteArray(written) : QByteArray();
        free(written);
    }
    setPart("UNTIL=", value);
    removePart("COUNT=");
    fields_.until = until;
    fields_.count = 0;
}

void ParsedRule::setCount(int count) {
    setPart("COUNT=", QByteArray::number(count));
    removePart("UNTIL=");
    fields_.count = count;
    fields_.until.reset();
}

bool ParsedRule::reread() {
    std::optional<RuleFields> fields = RuleFields::fromText(QString::fromUtf8(text()));
    if (!fields) return false;
    fields_ = std::move(*fields);
    return true;
}

bool ParsedRule::moveDays(qint64 fromWall, bool fromDate, qint64 toWall, bool toDate,
                          QString* why) {
    const qint64 fromDay = daysOfWall(fromWall), toDay = daysOfWall(toWall);
    const qint64 days = toDay - fromDay;
    const RuleFields& r = fields_;
    const bool timeMoved =
        !fromDate && !toDate && secondsOfDayOfWall(fromWall) != secondsOfDayOfWall(toWall);
    // A rule that gives no start of its own besides DTSTART moves as it is.
    if ((days == 0 && !timeMoved) || !r.problem.isEmpty()) return true;
    const RuleFields was = fields_;
    const QList<QByteArray> wasParts = parts_;
    auto refuse = [&](const QString& reason) {
        parts_ = wasParts;
        fields_ = was;
        *why = reason;
        return false;
    };
    // Parts whose meaning a move of days does not carry over (positions in
    // a set of starts, week numbers, times of day, other calendars): the moved
    // rule must give the same starts moved, or it is not written.
    bool compare = timeMoved && (!r.byHour.empty() || !r.byMinute.empty() || !r.bySecond.empty());
    if (days != 0) {
        compare = compare || partIndex("BYSETPOS=") >= 0 || partIndex("BYWEEKNO=") >= 0 ||
                  partIndex("RSCALE=") >= 0;
        int fromYear = 0, fromMonth = 0, fromDayOfMonth = 0;
        int toYear = 0, toMonth = 0, toDayOfMonth = 0;
        civilFromDays(fromDay, &fromYear, &fromMonth, &fromDayOfMonth);
        civilFromDays(toDay, &toYear, &toMonth, &toDayOfMonth);

        if (!r.byDay.empty()) {
            // Numbered weekdays count in their month, or in the year when a
            // yearly rule names no month; they follow the start's own place.
            const bool numbered =
                r.frequency == Frequency::Monthly || r.frequency == Frequency::Yearly;
            const bool inYear = r.frequency == Frequency::Yearly && r.byMonth.empty();
            const std::pair<int, int> from = placeOf(fromDay, inYear);
            const std::pair<int, int> to = placeOf(toDay, inYear);
            const int weekday = weekdayOfDays(fromDay);
            const bool ownPlace =
                numbered && std::any_of(r.byDay.begin(), r.byDay.end(), [&](const NthWeekDay& d) {
                    return d.dayOfTheWeek == weekday &&
                           (d.weekNumber == from.first || d.weekNumber == from.second);
                });
            const int everyPeriod = inYear ? 52 : 4;  // places every month (year) has
            QList<QByteArray> entries;
            for (const NthWeekDay& d : r.byDay) {
                int number = d.weekNumber;
                if (number != 0 && ownPlace) {
                    const int moved = number > 0 ? number + to.first - from.first
                                                 : number + to.second - from.second;
                    if (moved == 0 || (moved > 0) != (number > 0) ||
                        (std::abs(moved) > everyPeriod && std::abs(moved) != std::abs(number)))
                        return refuse(
                            QStringLiteral("its numbered weekdays would fall on a place not every "
                                           "%1 has")
                                .arg(inYear ? QStringLiteral("year") : QStringLiteral("month")));
                    number = moved;
                }
                const int movedDay = int(floorMod(d.dayOfTheWeek - 1 + days, 7));
                entries << (number != 0 ? QByteArray::number(number) : QByteArray()) +
                               kWeekdayCodes[movedDay];
            }
            setPart("BYDAY=", entries.join(','));
            // Weeks of several days repeated every other week (or less often)
            // keep their days together when the week begins as many days later.
            if (r.frequency == Frequency::Weekly && r.interval > 1 && r.byDay.size() > 1)
                setPart("WKST=", kWeekdayCodes[floorMod(r.weekStart - 1 + days, 7)]);
        }
        if (!r.byMonthDay.empty()) {
            QList<QByteArray> moved;
            for (int d : r.byMonthDay) {
                const std::optional<int> to = movedDayNumber(d, days, {28, 29, 30, 31});
                if (!to)
                    return refuse(QStringLiteral("its day %1 of the month moved by %2 days would "
                                                 "pass the end of a month")
                                      .arg(d)
                                      .arg(days));
                moved << QByteArray::number(*to);
            }
            setPart("BYMONTHDAY=", moved.join(','));
        }
        if (!r.byYearDay.empty()) {
            QList<QByteArray> moved;
            for (int d : r.byYearDay) {
                const std::optional<int> to = movedDayNumber(d, days, {365, 366});
                if (!to)
                    return refuse(QStringLiteral("its day %1 of the year moved by %2 days would "
                                                 "pass the end of a year")
                                      .arg(d)
                                      .arg(days));
                moved << QByteArray::number(*to);
            }
            setPart("BYYEARDAY=", moved.join(','));
        }
        if (!r.byMonth.empty() && fromMonth != toMonth) {
            if (r.byMonth.size() != 1 || r.byMonth.front() != fromMonth)
                return refuse(QStringLiteral("it would leave the months it names"));
            setPart("BYMONTH=", QByteArray::number(toMonth));
        }
    }
    if (!reread() || (!fields_.problem.isEmpty() && was.problem.isEmpty()))
        return refuse(QStringLiteral("the moved rule could not be read"));
    if (givesStart(was, fromWall, fromDate) && !givesStart(fields_, toWall, toDate))
        return refuse(QStringLiteral("its days would not include the new start"));
    if (compare) {
        const bool onDays = fromDate != toDate;
        if (firstStarts(was, fromWall, fromDate, onDays) !=
            firstStarts(fields_, toWall, toDate, onDays))
            return refuse(
                QStringLiteral("its starts picked by position, week number or time of day would "
                               "not move with it"));
    }
    return true;
}

}  // namespace calstore::detail
