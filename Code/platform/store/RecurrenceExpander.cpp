/*
 * Reads an RRULE text through libical into RuleFields and walks its starts as wall seconds (days
 * since the civil epoch times 86400 plus the second of the day). fromText parses under the libical
 * lock, and fromLibical maps libical's fields. It records a problem or a reduced reading, and
 * attaches a LibicalRule for forms the store has no walk of its own for. RecurrenceExpander then
 * hands out starts one call of next at a time, by one of three paths: libical's iterator with a
 * BYWEEKNO check, fillDay for rules more frequent than daily, or fillPeriod, which builds each
 * period's candidate days. steps_ counts work against the step limit, and seek only ever moves a
 * walk forward.
 */
#include "platform/store/RecurrenceExpander.h"

#include "platform/store/Libical.h"

#include <QSet>

#include <libical/ical.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace calstore::detail {

using namespace civil;

namespace {

// Beyond these years nothing is expanded: a rule that never produces an
// occurrence stops here at the latest.
constexpr int kLastYear = 9999;
// A walk also ends once a period or day falls before this year.
constexpr int kFirstYear = -9999;
// libical steps one expansion may take before it gives up on a rule.
constexpr qint64 kMaxLibicalSteps = 200000;

// libical ends each BY array with ICAL_RECURRENCE_ARRAY_MAX; the values before it are copied, and
// at most N of them. For example {1, 15, MAX, …} gives {1, 15}.
template <size_t N>
std::vector<int> listOf(const short (&values)[N]) {
    std::vector<int> out;
    for (size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.push_back(values[i]);
    return out;
}

// The arrays are filled from the front, so an empty list shows already in its first slot.
template <size_t N>
bool hasAny(const short (&values)[N]) {
    return values[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The time zone is not looked at, so a UTC and a floating 10:30 give the same wall. A date gives
// its midnight: for instance day 10 at 10:30:00 is 10*86400 + 37800.
qint64 wallOf(const icaltimetype& t) {
    qint64 w = daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay;
    if (!t.is_date) w += t.hour * 3600 + t.minute * 60 + t.second;
    return w;
}

// The first day of week 1 of a year: weeks begin on `weekStart` (1 Sunday ..
// 7 Saturday), and week 1 is the first with at least four days of the year,
// so the one holding 4 January.
qint64 firstWeekBegin(int year, int weekStart) {
    // For example, if 4 January is a Thursday (5) and weeks begin on Monday (2), floorMod(3, 7) =
    // 3, and week 1 begins on 1 January.
    const qint64 jan4 = daysFromCivil(year, 1, 4);
    return jan4 - floorMod(weekdayOfDays(jan4) - weekStart, 7);
}

// Whether a day lies in one of the numbered weeks of its week-numbering year
// (a negative number counts from that year's last week).
bool inWeeks(qint64 day, int weekStart, const std::vector<int>& weeks) {
    // begin is the first day of the week holding `day`, by the rule's week start.
    const qint64 begin = day - floorMod(weekdayOfDays(day) - weekStart, 7);
    int year, month, dom;
    civilFromDays(begin + 3, &year, &month, &dom);  // the year holding most of the week
    const qint64 first = firstWeekBegin(year, weekStart);
    // number counts from week 1 of the year holding most of the week, so early January days can
    // belong to the previous year's last week.
    const int number = int((begin - first) / 7) + 1;
    // count is that year's number of weeks (52 or 53); with 53, a week of -1 matches number 53 and
    // -2 matches 52.
    const int count = int((firstWeekBegin(year + 1, weekStart) - first) / 7);
    for (int w : weeks)
        if (w == number || (w < 0 && count + w + 1 == number)) return true;
    return false;
}

// No zone is set, so libical gets a floating time; a date keeps only its day.
icaltimetype icalTimeOfWall(qint64 wall, bool dateOnly) {
    icaltimetype t = icaltime_null_time();
    int y, m, d;
    civilFromDays(daysOfWall(wall), &y, &m, &d);
    t.year = y;
    t.month = m;
    t.day = d;
    if (dateOnly) {
        t.is_date = 1;
    } else {
        const qint64 s = secondsOfDayOfWall(wall);
        t.hour = int(s / 3600);
        t.minute = int(s / 60 % 60);
        t.second = int(s % 60);
    }
    return t;
}

// Daily and longer frequencies all give one day; the value is used only for the grid of sub-daily
// rules.
qint64 periodSeconds(Frequency f) {
    switch (f) {
        case Frequency::Secondly:
            return 1;
        case Frequency::Minutely:
            return 60;
        case Frequency::Hourly:
            return 3600;
        default:
            return kSecondsPerDay;
    }
}

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether any day satisfies every day part of the rule (BYMONTH, BYMONTHDAY,
// BYYEARDAY, the weekdays of BYDAY). Every occurrence lies on such a day, so a
// rule without one gives nothing; walking it (libical does so inside one call)
// would only cost time. Parts alone always fit some day; only combinations are
// looked at, over a whole 400-year cycle of the calendar.
// The calendar scales libical can walk a rule in (by lower-case name).
bool knownCalendarScale(const char* name) {
    // A missing scale or Gregorian needs neither the lock nor libical's list.
    if (!name || qstricmp(name, "GREGORIAN") == 0) return true;
    // The libical lock first, always: it may be held already where rules are read.
    foundation::Guard guard(libicalLock());
    // The set is built once, on the first call, inside the guard above. Names are stored
    // lower-cased, and libical's array is freed after they are copied.
    static const QSet<QByteArray> known = [] {
        QSet<QByteArray> names;
        icalarray* list = icalrecurrencetype_rscale_supported_calendars();
        if (!list) return names;
        for (size_t i = 0; i < list->num_elements; ++i) {
            const char* const* each =
                static_cast<const char* const*>(icalarray_element_at(list, i));
            if (each && *each) names.insert(QByteArray(*each).toLower());
        }
        icalarray_free(list);
        return names;
    }();
    return known.contains(QByteArray(name).toLower());
}

// Fewer than two day parts always fit. Otherwise the date is advanced by hand from 2000-01-01
// through 146097 days, one full Gregorian cycle, so every pairing of date and weekday occurs.
// BYDAY is checked by weekday alone, not by its position. For example BYMONTH=2;BYMONTHDAY=30
// finds no day and gives false.
bool fitsSomeDay(const RuleFields& r) {
    const int parts = int(!r.byMonth.empty()) + int(!r.byMonthDay.empty()) +
                      int(!r.byYearDay.empty()) + int(!r.byDay.empty());
    if (parts < 2) return true;
    const qint64 first = daysFromCivil(2000, 1, 1);
    int year = 2000, month = 1, dom = 1;
    // 2000 is a leap year and starts with January, hence 366 and 31.
    int monthLength = 31, yearLength = 366, ordinal = 1;
    int weekday = weekdayOfDays(first);
    for (qint64 day = first; day < first + 146097; ++day) {
        bool fits = r.byMonth.empty() || contains(r.byMonth, month);
        if (fits && !r.byMonthDay.empty()) {
            fits = false;
            for (int md : r.byMonthDay)
                if (md == dom || (md < 0 && monthLength + md + 1 == dom)) fits = true;
        }
        if (fits && !r.byYearDay.empty()) {
            fits = false;
            for (int yd : r.byYearDay)
                if (yd == ordinal || (yd < 0 && yearLength + yd + 1 == ordinal)) fits = true;
        }
        if (fits && !r.byDay.empty()) {
            fits = false;
            for (const auto& d : r.byDay)
                if (d.dayOfTheWeek == weekday) fits = true;
        }
        if (fits) return true;
        // Weekdays run 1..7, so 7 wraps to 1.
        weekday = weekday % 7 + 1;
        ++ordinal;
        if (++dom > monthLength) {
            dom = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                ordinal = 1;
                yearLength = daysInYear(year);
            }
            monthLength = daysInMonth(year, month);
        }
    }
    return false;
}

}  // namespace

// A rule for libical's iterator: without COUNT and UNTIL, which the store applies
// itself (libical compares UNTIL against a clock it does not know here).
struct LibicalRule {
    icalrecurrencetype rule;
    explicit LibicalRule(const icalrecurrencetype& r) : rule(r) {
        rule.count = 0;
        rule.until = icaltime_null_time();
        // fromText frees the parsed rscale right after fromLibical returns, so this struct keeps
        // and frees its own copy; copying is deleted so that it is freed once.
        rule.rscale = r.rscale ? strdup(r.rscale) : nullptr;
    }
    ~LibicalRule() { free(rule.rscale); }
    LibicalRule(const LibicalRule&) = delete;
    LibicalRule& operator=(const LibicalRule&) = delete;
};

// The lock covers both the parse and the mapping, since fromLibical calls libical's helpers.
std::optional<RuleFields> RuleFields::fromText(const QString& text, bool viaLibical) {
    foundation::Guard guard(libicalLock());
    const icalrecurrencetype r = icalrecurrencetype_from_string(text.toUtf8().constData());
    auto spec = fromLibical(r, text, viaLibical);
    // Done after fromLibical, which has copied whatever it keeps of rscale.
    icalmemory_free_buffer(r.rscale);
    return spec;
}

std::optional<RuleFields> RuleFields::fromLibical(const icalrecurrencetype& given,
                                                  const QString& text, bool viaLibical) {
    // A copy, so that clearing BYSETPOS below does not touch the caller's rule.
    icalrecurrencetype r = given;  // the rule as the store reads it
    RuleFields s;
    switch (r.freq) {
        case ICAL_SECONDLY_RECURRENCE:
            s.frequency = Frequency::Secondly;
            break;
        case ICAL_MINUTELY_RECURRENCE:
            s.frequency = Frequency::Minutely;
            break;
        case ICAL_HOURLY_RECURRENCE:
            s.frequency = Frequency::Hourly;
            break;
        case ICAL_DAILY_RECURRENCE:
            s.frequency = Frequency::Daily;
            break;
        case ICAL_WEEKLY_RECURRENCE:
            s.frequency = Frequency::Weekly;
            break;
        case ICAL_MONTHLY_RECURRENCE:
            s.frequency = Frequency::Monthly;
            break;
        case ICAL_YEARLY_RECURRENCE:
            s.frequency = Frequency::Yearly;
            break;
        default:
            return std::nullopt;
    }
    s.text = text;
    // An interval below 1 (absent) reads as 1, and a count of 0 means no count.
    s.interval = r.interval < 1 ? 1 : r.interval;
    s.count = r.count > 0 ? r.count : 0;
    if (!icaltime_is_null_time(r.until)) {
        Timing until;
        // Any UNTIL that libical does not mark as UTC and that is not a date is read as floating.
        until.kind = r.until.is_date            ? Timing::Kind::Date
                     : icaltime_is_utc(r.until) ? Timing::Kind::Utc
                                                : Timing::Kind::Floating;
        until.wall = wallOf(r.until);
        s.until = until;
    }
    // A week start outside Sunday..Saturday keeps RuleFields' default.
    if (r.week_start >= ICAL_SUNDAY_WEEKDAY && r.week_start <= ICAL_SATURDAY_WEEKDAY)
        s.weekStart = int(r.week_start);

    // BYSETPOS picks from the starts a period's other BY parts give; without
    // any, a period has one start: 1 and -1 pick it, other positions nothing
    // (libical refuses such a rule).
    if (hasAny(r.by_set_pos) && !hasAny(r.by_second) && !hasAny(r.by_minute) &&
        !hasAny(r.by_hour) && !hasAny(r.by_day) && !hasAny(r.by_month_day) &&
        !hasAny(r.by_year_day) && !hasAny(r.by_week_no) && !hasAny(r.by_month)) {
        const std::vector<int> positions = listOf(r.by_set_pos);
        // Emptying the first slot removes BYSETPOS from the rule handed on. For example,
        // BYSETPOS=1 alone is reduced, while BYSETPOS=2 alone becomes a problem.
        r.by_set_pos[0] = ICAL_RECURRENCE_ARRAY_MAX;
        if (!contains(positions, 1) && !contains(positions, -1)) {
            s.problem = QStringLiteral("has BYSETPOS with no other BY part to pick from");
            return s;
        }
        s.reduced = QStringLiteral(
            "BYSETPOS with no other BY part to pick from; it is read as every start of the rule");
    }
    // This relies on the frequencies being ordered Secondly < Minutely < Hourly < Daily.
    const bool subDaily = s.frequency < Frequency::Daily;
    // These forms are left to libical: other scales, week numbers, set positions, and, in daily or
    // longer rules, times of day and days of the year.
    bool needsLibical = viaLibical || r.rscale != nullptr || hasAny(r.by_week_no) ||
                        hasAny(r.by_set_pos) ||
                        (!subDaily && (hasAny(r.by_second) || hasAny(r.by_minute) ||
                                       hasAny(r.by_hour) || hasAny(r.by_year_day)));
    for (int v : listOf(r.by_month)) {
        // A leap month only exists in other scales; the month number kept is its plain number.
        if (icalrecurrencetype_month_is_leap(short(v))) needsLibical = true;
        s.byMonth.push_back(icalrecurrencetype_month_month(short(v)));
    }
    s.byMonthDay = listOf(r.by_month_day);
    s.byYearDay = listOf(r.by_year_day);
    s.byHour = listOf(r.by_hour);
    s.byMinute = listOf(r.by_minute);
    s.bySecond = listOf(r.by_second);
    bool nth = false;
    for (int v : listOf(r.by_day)) {
        const int weekday = int(icalrecurrencetype_day_day_of_week(short(v)));
        const int position = icalrecurrencetype_day_position(short(v));
        // An unreadable weekday makes the whole rule unreadable (none), not just a rule with a
        // problem.
        if (weekday < 1 || weekday > 7) return std::nullopt;
        if (position != 0) nth = true;
        s.byDay.push_back(NthWeekDay{weekday, position});
    }
    // Months or days of the month outside their ranges go to libical instead of the own walk.
    for (int m : s.byMonth)
        if (m < 1 || m > 12) needsLibical = true;
    for (int d : s.byMonthDay)
        if (d == 0 || d < -31 || d > 31) needsLibical = true;
    // An nth weekday is computed here only where it picks days out of a month or
    // a year; as a mere filter, or in weekly and daily rules, libical decides.
    if (nth && (s.frequency == Frequency::Daily || s.frequency == Frequency::Weekly ||
                !s.byMonthDay.empty()))
        needsLibical = true;
    if (s.frequency == Frequency::Weekly && !s.byMonthDay.empty()) needsLibical = true;
    for (const auto& d : s.byDay) {
        // The limit is 53 for a yearly rule counting in the year and 5 otherwise, so for example
        // 6MO in a monthly rule goes to libical.
        const int limit = (s.frequency == Frequency::Yearly && s.byMonth.empty()) ? 53 : 5;
        if (d.weekNumber > limit || d.weekNumber < -limit) needsLibical = true;
    }
    const bool gregorian = !r.rscale || qstricmp(r.rscale, "GREGORIAN") == 0;
    // libical's yearly BYWEEKNO also gives days of neighbouring weeks (a
    // January Sunday of week 1 for week 53); the walk checks the week itself.
    if (gregorian && s.frequency == Frequency::Yearly) s.byWeekNo = listOf(r.by_week_no);
    // This comes before fitsSomeDay, so an unknown scale is reported even where its days would not
    // fit.
    if (!knownCalendarScale(r.rscale)) {
        s.problem =
            QStringLiteral("uses the calendar scale RSCALE=%1, which the store does not know")
                .arg(QString::fromUtf8(r.rscale));
        return s;
    }
    // The days of another calendar scale are not the ones tried here.
    if (!viaLibical && gregorian && !fitsSomeDay(s)) {
        s.problem = QStringLiteral("fits no day of the calendar");
        return s;
    }
    if (subDaily && !viaLibical) {
        // libical walks such rules second by second inside one call, which never
        // ends for a rule that matches nothing; the store lays them out day by
        // day itself, and does not expand the forms it has no own walk for.
        if (needsLibical)
            s.problem = QStringLiteral(
                "repeats more often than daily with BYSETPOS, BYWEEKNO "
                "or RSCALE, which the store does not expand");
        else if (nth)
            s.problem = QStringLiteral("repeats more often than daily on numbered weekdays");
        // Whatever the outcome, a sub-daily rule read without viaLibical gets no LibicalRule and
        // is walked by fillDay, unless it has a problem.
        return s;
    }
    // A pointer to const, so that copies of these fields share one LibicalRule.
    if (needsLibical) s.libical = std::make_shared<const LibicalRule>(r);
    return s;
}

// firstWeekStart_ is the first day of the week holding the start. For example, a Wednesday (4)
// start with weeks beginning Monday (2) gives the day two days earlier.
RecurrenceExpander::RecurrenceExpander(const RuleFields& rule, qint64 startWall, bool dateOnly)
    : rule_(rule), startWall_(startWall), dateOnly_(dateOnly) {
    startDay_ = daysOfWall(startWall);
    timeOfDay_ = secondsOfDayOfWall(startWall);
    civilFromDays(startDay_, &startYear_, &startMonth_, &startDayOfMonth_);
    startWeekday_ = weekdayOfDays(startDay_);
    firstWeekStart_ = startDay_ - floorMod(startWeekday_ - rule_.weekStart, 7);
    nextDay_ = startDay_;
    // A rule with a problem gives no start at all.
    if (!rule_.problem.isEmpty()) exhausted_ = true;
    if (rule_.libical && !exhausted_) {
        foundation::Guard guard(libicalLock());
        libicalIterator_ =
            icalrecur_iterator_new(rule_.libical->rule, icalTimeOfWall(startWall, dateOnly));
        if (!libicalIterator_) exhausted_ = true;  // a rule libical refuses gives nothing
    }
}

// The iterator is libical state, so it is freed under the same lock that created it.
RecurrenceExpander::~RecurrenceExpander() {
    if (libicalIterator_) {
        foundation::Guard guard(libicalLock());
        icalrecur_iterator_free(static_cast<icalrecur_iterator*>(libicalIterator_));
    }
}

// For example, a monthly rule with interval 2 that starts in March gives, for k = 3, a step of 6
// and so the first of September. The default branch covers daily and sub-daily rules.
qint64 RecurrenceExpander::periodFirstDay(qint64 k) const {
    const qint64 step = k * rule_.interval;
    switch (rule_.frequency) {
        case Frequency::Weekly:
            return firstWeekStart_ + 7 * step;
        case Frequency::Monthly: {
            const qint64 index = monthIndex(startYear_, startMonth_) + step;
            return daysFromCivil(floorDiv(index, 12), int(floorMod(index, 12)) + 1, 1);
        }
        case Frequency::Yearly:
            return daysFromCivil(startYear_ + step, 1, 1);
        default:
            return startDay_ + step;
    }
}

// This is the inverse of periodFirstDay, rounding down, so days before the start fall in negative
// periods. For example, in a weekly rule with interval 2, a day 20 days after firstWeekStart_ is
// in unit 2 and so in period 1.
qint64 RecurrenceExpander::periodForDay(qint64 day) const {
    qint64 units = 0;
    switch (rule_.frequency) {
        case Frequency::Weekly:
            units = floorDiv(day - firstWeekStart_, 7);
            break;
        case Frequency::Monthly: {
            int y, m, d;
            civilFromDays(day, &y, &m, &d);
            units = monthIndex(y, m) - monthIndex(startYear_, startMonth_);
            break;
        }
        case Frequency::Yearly: {
            int y, m, d;
            civilFromDays(day, &y, &m, &d);
            units = y - startYear_;
            break;
        }
        default:
            units = day - startDay_;
            break;
    }
    return floorDiv(units, rule_.interval);
}

// A seek to the start or earlier, or on an exhausted walk, does nothing.
void RecurrenceExpander::seek(qint64 wall) {
    if (wall <= startWall_ || exhausted_) return;
    if (rule_.libical) {
        // A start already waiting at or past `wall` is kept instead of restarting libical.
        if (pending_ && *pending_ >= wall) return;
        icaltimetype from;
        if (rule_.frequency < Frequency::Daily) {
            // Sub-daily periods count from the start; keep the seek on that grid.
            const qint64 period = periodSeconds(rule_.frequency) * rule_.interval;
            from = icalTimeOfWall(startWall_ + floorDiv(wall - startWall_, period) * period,
                                  dateOnly_);
        } else {
            // Daily and longer rules restart a day before `wall`, never before the start, so
            // starts before `wall` can still come back from next.
            from = icalTimeOfWall(std::max(startWall_, wall - kSecondsPerDay), dateOnly_);
        }
        foundation::Guard guard(libicalLock());
        icalrecur_iterator_set_start(static_cast<icalrecur_iterator*>(libicalIterator_), from);
        pending_.reset();
        return;
    }
    if (rule_.frequency < Frequency::Daily) {
        // The own walks move to the day (or period) before the target, and only forward, dropping
        // the candidates buffered so far.
        const qint64 day = daysOfWall(wall) - 1;
        if (day > nextDay_) {
            nextDay_ = day;
            times_.clear();
            position_ = 0;
        }
        return;
    }
    const qint64 k = periodForDay(daysOfWall(wall)) - 1;
    if (k > nextPeriod_) {
        nextPeriod_ = k;
        days_.clear();
        position_ = 0;
    }
}

// The limit is checked anew at each call; limited_ stays set once reached, so a walk cut short can
// be told from one that ended.
bool RecurrenceExpander::overBudget() {
    if (steps_ < stepLimit_) return false;
    limited_ = true;
    return true;
}

// A start beyond limitWall is not consumed: position_ stays on it, so a later call with a larger
// limit returns it.
std::optional<qint64> RecurrenceExpander::next(qint64 limitWall) {
    if (rule_.libical) return nextFromLibical(limitWall);
    if (rule_.frequency < Frequency::Daily) return nextWithinDays(limitWall);
    while (!exhausted_) {
        while (position_ < days_.size()) {
            const qint64 wall = days_[position_] * kSecondsPerDay + timeOfDay_;
            if (wall < startWall_) {
                ++position_;
                continue;
            }
            if (wall > limitWall) return std::nullopt;
            ++position_;
            return wall;
        }
        const qint64 first = periodFirstDay(nextPeriod_);
        // A period past the limit is not filled, so the next call resumes at that same period.
        if (first * kSecondsPerDay > limitWall || overBudget()) return std::nullopt;
        int y, m, d;
        civilFromDays(first, &y, &m, &d);
        // Years out of range end the walk for good.
        if (y > kLastYear || y < kFirstYear) {
            exhausted_ = true;
            break;
        }
        fillPeriod(nextPeriod_);
        ++nextPeriod_;
        ++steps_;
    }
    return std::nullopt;
}

// pending_ holds one start read ahead; like the own walks, one beyond the limit waits for a later
// call. kMaxLibicalSteps caps all iterator calls of one expander, separately from the step limit.
std::optional<qint64> RecurrenceExpander::nextFromLibical(qint64 limitWall) {
    while (true) {
        if (pending_) {
            if (*pending_ > limitWall) return std::nullopt;
            const qint64 wall = *pending_;
            pending_.reset();
            if (wall >= startWall_ && (rule_.byWeekNo.empty() ||
                                       inWeeks(daysOfWall(wall), rule_.weekStart, rule_.byWeekNo)))
                return wall;
            continue;
        }
        if (exhausted_ || overBudget()) return std::nullopt;
        if (steps_ >= kMaxLibicalSteps) {
            exhausted_ = true;
            return std::nullopt;
        }
        icaltimetype t;
        {
            foundation::Guard guard(libicalLock());
            t = icalrecur_iterator_next(static_cast<icalrecur_iterator*>(libicalIterator_));
        }
        ++steps_;
        // A null time (the iterator is done) or a year past kLastYear ends the walk.
        if (icaltime_is_null_time(t) || t.year > kLastYear) {
            exhausted_ = true;
            return std::nullopt;
        }
        pending_ = wallOf(t);
    }
}

// This works like next, with times_ holding one day's starts and fillDay choosing the day after
// it.
std::optional<qint64> RecurrenceExpander::nextWithinDays(qint64 limitWall) {
    while (!exhausted_) {
        while (position_ < times_.size()) {
            const qint64 wall = times_[position_];
            if (wall < startWall_) {
                ++position_;
                continue;
            }
            if (wall > limitWall) return std::nullopt;
            ++position_;
            return wall;
        }
        if (nextDay_ * kSecondsPerDay > limitWall || overBudget()) return std::nullopt;
        int y, m, d;
        civilFromDays(nextDay_, &y, &m, &d);
        if (y > kLastYear || y < kFirstYear) {
            exhausted_ = true;
            break;
        }
        fillDay(nextDay_);
    }
    return std::nullopt;
}

// This adds BYYEARDAY to the other day checks. For example, -1 in a 366-day year matches ordinal
// 366.
bool RecurrenceExpander::dayMatches(qint64 day) const {
    int year, month, dom;
    civilFromDays(day, &year, &month, &dom);
    if (!matchesDayLimits(day, year, month, dom)) return false;
    if (rule_.byYearDay.empty()) return true;
    const qint64 ordinal = day - daysFromCivil(year, 1, 1) + 1;
    const int length = daysInYear(year);
    for (int yd : rule_.byYearDay)
        if (yd == ordinal || (yd < 0 && length + yd + 1 == ordinal)) return true;
    return false;
}

// The starts of one day of a rule more frequent than daily, and the next day
// worth looking at. The periods (hours, minutes, seconds) lie on a grid that
// counts from the start; BYHOUR, BYMINUTE and BYSECOND of the period's size or
// larger pick periods out, the smaller ones give the times within a period.
void RecurrenceExpander::fillDay(qint64 day) {
    times_.clear();
    position_ = 0;
    ++steps_;
    const qint64 unit = periodSeconds(rule_.frequency);
    const qint64 period = unit * rule_.interval;
    // anchor is the start floored to the unit, so an hourly rule starting at 10:30:15 has a grid
    // on 10:00.
    const qint64 anchor = floorDiv(startWall_, unit) * unit;
    const qint64 dayWall = day * kSecondsPerDay;
    const qint64 dayEnd = dayWall + kSecondsPerDay;
    // The first period of the grid at or after the start of the day.
    const qint64 firstPeriod =
        anchor + std::max<qint64>(0, -floorDiv(anchor - dayWall, period)) * period;
    int year, month, dom;
    civilFromDays(day, &year, &month, &dom);
    if (!rule_.byMonth.empty() && !contains(rule_.byMonth, month)) {
        // Nothing this month: go on with the first day of the next one.
        nextDay_ = std::max(day + 1, day - dom + 1 + daysInMonth(year, month));
        return;
    }
    nextDay_ = day + 1;
    // With a large interval, no period starts today; the walk jumps to the day of the next one.
    if (firstPeriod >= dayEnd) {
        nextDay_ = std::max(nextDay_, daysOfWall(firstPeriod));
        return;
    }
    if (!dayMatches(day)) return;
    const qint64 startSecondOfDay = secondsOfDayOfWall(startWall_);
    // Hourly rules take minutes from BYMINUTE or the start's minute, and hourly and minutely rules
    // take seconds from BYSECOND or the start's second; the grid itself only says which hour or
    // minute.
    const std::vector<int> ownMinute{int(startSecondOfDay / 60 % 60)};
    const std::vector<int> ownSecond{int(startSecondOfDay % 60)};
    const std::vector<int>& minutes =
        rule_.frequency == Frequency::Hourly && !rule_.byMinute.empty() ? rule_.byMinute
                                                                        : ownMinute;
    const std::vector<int>& seconds =
        rule_.frequency != Frequency::Secondly && !rule_.bySecond.empty() ? rule_.bySecond
                                                                          : ownSecond;
    for (qint64 p = firstPeriod; p < dayEnd; p += period) {
        const qint64 s = p - dayWall;
        const int hour = int(s / 3600), minute = int(s / 60 % 60), second = int(s % 60);
        if (!rule_.byHour.empty() && !contains(rule_.byHour, hour)) continue;
        if (rule_.frequency != Frequency::Hourly && !rule_.byMinute.empty() &&
            !contains(rule_.byMinute, minute))
            continue;
        // In a secondly rule the grid point is itself the start, and BYSECOND only filters it.
        if (rule_.frequency == Frequency::Secondly) {
            if (rule_.bySecond.empty() || contains(rule_.bySecond, second)) times_.push_back(p);
            continue;
        }
        const qint64 base =
            dayWall + hour * 3600 + (rule_.frequency == Frequency::Minutely ? minute * 60 : 0);
        if (rule_.frequency == Frequency::Minutely) {
            for (int sec : seconds) times_.push_back(base + sec);
        } else {
            for (int min : minutes)
                for (int sec : seconds) times_.push_back(base + min * 60 + sec);
        }
    }
    std::sort(times_.begin(), times_.end());
    times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
    // Days with many starts cost one more step per 1024 starts.
    steps_ += qint64(times_.size()) / 1024;
}

// BYDAY is checked here by weekday only; its numbers are used where days are expanded.
bool RecurrenceExpander::matchesDayLimits(qint64 day, int year, int month, int dayOfMonth) const {
    if (!rule_.byMonth.empty() && !contains(rule_.byMonth, month)) return false;
    if (!rule_.byMonthDay.empty()) {
        const int length = daysInMonth(year, month);
        bool hit = false;
        for (int md : rule_.byMonthDay)
            if (md == dayOfMonth || (md < 0 && length + md + 1 == dayOfMonth)) hit = true;
        if (!hit) return false;
    }
    if (!rule_.byDay.empty()) {
        const int weekday = weekdayOfDays(day);
        bool hit = false;
        for (const auto& d : rule_.byDay)
            if (d.dayOfTheWeek == weekday) hit = true;
        if (!hit) return false;
    }
    return true;
}

// Negative days count from the month's end, and days the month lacks are skipped. For example, -1
// in a 29-day February gives the 29th, while 31 gives nothing.
void RecurrenceExpander::addMonthDays(int year, int month, bool limitByDay) {
    const int length = daysInMonth(year, month);
    const qint64 first = daysFromCivil(year, month, 1);
    for (int md : rule_.byMonthDay) {
        const int dom = md > 0 ? md : length + md + 1;
        if (dom < 1 || dom > length) continue;
        const qint64 day = first + dom - 1;
        if (limitByDay && !rule_.byDay.empty()) {
            const int weekday = weekdayOfDays(day);
            bool hit = false;
            for (const auto& d : rule_.byDay)
                if (d.dayOfTheWeek == weekday) hit = true;
            if (!hit) continue;
        }
        days_.push_back(day);
    }
}

// The rule's weekdays within the days first..last (a month or a year): every
// such weekday, the nth from the start, or the nth from the end.
void RecurrenceExpander::addWeekdaysBetween(qint64 first, qint64 last) {
    // firstHit and lastHit are the first and last days of this weekday in the range. For example,
    // a number of -2 gives lastHit - 7. A number past the range adds nothing, for example 5MO in a
    // month with four Mondays.
    for (const auto& d : rule_.byDay) {
        const qint64 firstHit = first + floorMod(d.dayOfTheWeek - weekdayOfDays(first), 7);
        const qint64 lastHit = last - floorMod(weekdayOfDays(last) - d.dayOfTheWeek, 7);
        if (d.weekNumber == 0) {
            for (qint64 day = firstHit; day <= last; day += 7) days_.push_back(day);
        } else if (d.weekNumber > 0) {
            const qint64 day = firstHit + 7 * (d.weekNumber - 1);
            if (day <= last) days_.push_back(day);
        } else {
            const qint64 day = lastHit + 7 * (d.weekNumber + 1);
            if (day >= first) days_.push_back(day);
        }
    }
}

void RecurrenceExpander::addWeekdaysOfMonth(int year, int month) {
    const qint64 first = daysFromCivil(year, month, 1);
    addWeekdaysBetween(first, first + daysInMonth(year, month) - 1);
}

void RecurrenceExpander::addWeekdaysOfYear(int year) {
    const qint64 first = daysFromCivil(year, 1, 1);
    addWeekdaysBetween(first, first + daysInYear(year) - 1);
}

// The candidate days of period k, following RFC 5545's table of which BY parts
// expand the period and which only filter it.
void RecurrenceExpander::fillPeriod(qint64 k) {
    // Candidates before the start are not removed here; next skips them.
    days_.clear();
    position_ = 0;
    const qint64 first = periodFirstDay(k);
    int year, month, dom;
    civilFromDays(first, &year, &month, &dom);
    switch (rule_.frequency) {
        case Frequency::Daily:
            if (matchesDayLimits(first, year, month, dom)) days_.push_back(first);
            break;
        case Frequency::Weekly: {
            if (rule_.byDay.empty()) {
                // A weekly rule without BYDAY keeps the start's weekday.
                days_.push_back(first + floorMod(startWeekday_ - rule_.weekStart, 7));
            } else {
                for (const auto& d : rule_.byDay)
                    days_.push_back(first + floorMod(d.dayOfTheWeek - rule_.weekStart, 7));
            }
            if (!rule_.byMonth.empty()) {
                days_.erase(std::remove_if(days_.begin(), days_.end(),
                                           [&](qint64 day) {
                                               int y, m, d;
                                               civilFromDays(day, &y, &m, &d);
                                               return !contains(rule_.byMonth, m);
                                           }),
                            days_.end());
            }
            break;
        }
        case Frequency::Monthly:
            if (!rule_.byMonth.empty() && !contains(rule_.byMonth, month)) break;
            if (!rule_.byMonthDay.empty()) {
                addMonthDays(year, month, true);
            } else if (!rule_.byDay.empty()) {
                addWeekdaysOfMonth(year, month);
            } else if (startDayOfMonth_ <= daysInMonth(year, month)) {
                days_.push_back(first + startDayOfMonth_ - 1);
            }
            break;
        case Frequency::Yearly: {
            std::vector<int> months = rule_.byMonth;
            // With no BYMONTH, day parts expand over the whole year; otherwise only the start's
            // month is used.
            if (months.empty()) {
                if (!rule_.byMonthDay.empty() || !rule_.byDay.empty()) {
                    for (int m = 1; m <= 12; ++m) months.push_back(m);
                } else {
                    months.push_back(startMonth_);
                }
            }
            if (!rule_.byMonthDay.empty()) {
                for (int m : months) addMonthDays(year, m, true);
            } else if (!rule_.byDay.empty()) {
                // Without BYMONTH, numbered weekdays count in the year (20MO); with it, they count
                // in each month.
                if (rule_.byMonth.empty()) {
                    addWeekdaysOfYear(year);
                } else {
                    for (int m : months) addWeekdaysOfMonth(year, m);
                }
            } else {
                for (int m : months)
                    if (startDayOfMonth_ <= daysInMonth(year, m))
                        days_.push_back(daysFromCivil(year, m, startDayOfMonth_));
            }
            break;
        }
        default:
            break;
    }
    // Several entries can give the same day, and weekday lists interleave, so the days are put in
    // order and duplicates removed.
    std::sort(days_.begin(), days_.end());
    days_.erase(std::unique(days_.begin(), days_.end()), days_.end());
}

}  // namespace calstore::detail
