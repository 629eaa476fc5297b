/*
 * Turns the editor's recurrence model into RRULE text and back into dates. Factory methods build
 * rules the model can hold through base(), and unrepresentable() keeps a file's rule as its text.
 * iCalendarText() writes the text: the stored original when there is one, else one assembled from
 * the fields. lastStartUpToEndDate() parses that text into RuleFields and runs RecurrenceExpander
 * over it to find the last start before the end date.
 */
#include "platform/store/RecurrenceRule.h"

#include "platform/store/RecurrenceExpander.h"
#include "platform/store/Series.h"

#include <QStringList>
#include <QTimeZone>

#include <algorithm>

namespace calstore {

namespace {

// Indexed by weekday minus one, 1 being Sunday, so the table order must stay SU..SA.
const char* const kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

QString dayCode(int dayOfTheWeek) {
    // Out-of-range weekdays are clamped rather than rejected, so 0 writes "SU" and 9 writes "SA".
    return QString::fromLatin1(kDayCodes[qBound(1, dayOfTheWeek, 7) - 1]);
}

// For example {1, 15, -1} becomes "1,15,-1".
QString joinNumbers(const QList<int>& numbers) {
    QStringList parts;
    for (int n : numbers) parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

}  // namespace

RecurrenceEnd RecurrenceEnd::recurrenceEndWithEndDate(const QDateTime& endDate) {
    RecurrenceEnd e;
    e.usesEndDate_ = true;
    e.endDate_ = endDate;
    return e;
}

// usesEndDate_ stays false and endDate_ stays invalid, which is what operator== and iCalendarText
// use to choose COUNT.
RecurrenceEnd RecurrenceEnd::recurrenceEndWithOccurrenceCount(int occurrenceCount) {
    RecurrenceEnd e;
    e.occurrenceCount_ = occurrenceCount;
    return e;
}

bool RecurrenceEnd::operator==(const RecurrenceEnd& other) const {
    if (usesEndDate_ != other.usesEndDate_) return false;
    // Only the field in use is compared, so two date ends with different leftover counts still
    // count as equal.
    return usesEndDate_ ? endDate_ == other.endDate_ : occurrenceCount_ == other.occurrenceCount_;
}

// The interval is kept as given, not clamped as in base(), and the text is what iCalendarText()
// returns unchanged.
RecurrenceRule RecurrenceRule::unrepresentable(const QString& iCalendarText, int interval,
                                               const End& end) {
    RecurrenceRule r;
    r.type_ = RecurrenceType::Other;
    r.representable_ = false;
    r.interval_ = interval;
    r.end_ = end;
    r.originalText_ = iCalendarText;
    return r;
}

RecurrenceRule RecurrenceRule::base(RecurrenceType type, int interval, const End& end) {
    RecurrenceRule r;
    r.type_ = type;
    r.interval_ = qMax(1, interval);  // an interval below 1 would never advance
    r.end_ = end;
    return r;
}

RecurrenceRule RecurrenceRule::initDailyRecurrenceWithIntervalEnd(int interval, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Daily, interval, end);
    return r;
}

RecurrenceRule RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(int interval, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Weekly, interval, end);
    return r;
}

RecurrenceRule RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(
    int interval, const QList<int>& daysOfTheWeek, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Weekly, interval, end);
    r.daysOfTheWeek_ = daysOfTheWeek;
    return r;
}

RecurrenceRule RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(int interval, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Monthly, interval, end);
    return r;
}

RecurrenceRule RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(
    int interval, const QList<int>& daysOfTheMonth, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Monthly, interval, end);
    r.daysOfTheMonth_ = daysOfTheMonth;
    return r;
}

RecurrenceRule RecurrenceRule::initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
    int interval, int dayOfTheWeek, int weekOfTheMonth, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Monthly, interval, end);
    r.nthWeekDays_ = {NthWeekDay{dayOfTheWeek, weekOfTheMonth}};
    return r;
}

RecurrenceRule RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(int interval, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Yearly, interval, end);
    return r;
}

RecurrenceRule RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(
    int interval, const QList<int>& monthsOfTheYear, const End& end) {
    RecurrenceRule r = base(RecurrenceType::Yearly, interval, end);
    r.monthsOfTheYear_ = monthsOfTheYear;
    return r;
}

RecurrenceRule RecurrenceRule::
    initYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
        int interval, int dayOfTheWeek, int weekOfTheMonth, const QList<int>& monthsOfTheYear,
        const End& end) {
    RecurrenceRule r = base(RecurrenceType::Yearly, interval, end);
    r.nthWeekDays_ = {NthWeekDay{dayOfTheWeek, weekOfTheMonth}};
    r.monthsOfTheYear_ = monthsOfTheYear;
    return r;
}

void RecurrenceRule::setFirstDayOfTheWeek(int day) {
    // Any value outside 1..7 means the default, and no WKST is written.
    firstDayOfTheWeek_ = (day >= 1 && day <= 7) ? day : 0;
    // A changed week start must show in the written text, so a representable rule drops its file
    // text and is rebuilt from the fields. An unrepresentable rule has nothing to rebuild from and
    // keeps its text.
    if (representable_) originalText_.clear();
}

QDateTime RecurrenceRule::lastStartUpToEndDate(const QDateTime& start, bool allDay) const {
    if (!end_ || !end_->usesEndDate() || !end_->endDate().isValid() || !start.isValid()) return {};
    using namespace civil;
    // The rule is read back from its own text, so a rule kept from a file is expanded exactly as
    // written.
    const std::optional<detail::RuleFields> rule = detail::RuleFields::fromText(iCalendarText());
    if (!rule) return {};
    const QTimeZone zone = start.timeZone();
    // Seconds since the epoch date on the wall clock, with no zone offset applied. For example,
    // 1970-01-02 08:00 gives 86400 + 28800 = 115200.
    auto wallOf = [](const QDateTime& t) {
        const QDate d = t.date();
        return daysFromCivil(d.year(), d.month(), d.day()) * kSecondsPerDay +
               t.time().msecsSinceStartOfDay() / 1000;
    };
    const qint64 startWall = wallOf(start);
    // The last second of the end date's day on the start's clock. An end at 09:00 on a day gives a
    // limit of 23:59:59 that same day, so every start on that day still counts.
    const qint64 limit =
        (daysOfWall(wallOf(end_->endDate().toTimeZone(zone))) + 1) * kSecondsPerDay - 1;
    // DTSTART counts as the first start even when the rule never produces it, and a rule with a
    // problem gives only this start.
    qint64 last = startWall;
    if (rule->problem.isEmpty()) {
        detail::RecurrenceExpander walk(*rule, startWall, allDay);
        walk.setStepLimit(detail::Series::kMaxStepsPerQuery);
        while (const std::optional<qint64> wall = walk.next(limit)) last = std::max(last, *wall);
        // A walk cut off by its step limit may have missed later starts, so no answer is given
        // instead of a wrong one.
        if (walk.limited()) return {};
    }
    int y = 0, m = 0, d = 0;
    civilFromDays(daysOfWall(last), &y, &m, &d);
    return QDateTime(QDate(y, m, d),
                     QTime::fromMSecsSinceStartOfDay(int(secondsOfDayOfWall(last) * 1000)), zone);
}

QString RecurrenceRule::iCalendarText(bool dateOnly, const QString& until) const {
    // Text kept from a file is returned exactly, even when the fields have since been set to other
    // values.
    if (!originalText_.isEmpty() || !representable_) return originalText_;
    static const char* const freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    QStringList parts;
    // type_ indexes freqs directly, so the enum values 0..3 must stay in the same order as freqs.
    parts << QStringLiteral("FREQ=") + QString::fromLatin1(freqs[int(type_)]);
    if (end_) {
        if (end_->usesEndDate()) {
            const QDateTime end = end_->endDate();
            parts << QStringLiteral("UNTIL=") +
                         (!until.isEmpty() ? until
                          : dateOnly
                              ? end.date().toString(QStringLiteral("yyyyMMdd"))
                              : end.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        } else {
            // A count below 1 is written as 1.
            parts << QStringLiteral("COUNT=") + QString::number(qMax(1, end_->occurrenceCount()));
        }
    }
    // INTERVAL=1 is the RRULE default, so it is left out.
    if (interval_ > 1) parts << QStringLiteral("INTERVAL=") + QString::number(interval_);
    if (!daysOfTheWeek_.isEmpty()) {
        QStringList days;
        for (int d : daysOfTheWeek_) days << dayCode(d);
        parts << QStringLiteral("BYDAY=") + days.join(QLatin1Char(','));
    }
    if (!nthWeekDays_.isEmpty()) {
        QStringList days;
        for (const auto& n : nthWeekDays_)
            days << (n.weekNumber != 0 ? QString::number(n.weekNumber) : QString()) +
                        dayCode(n.dayOfTheWeek);
        parts << QStringLiteral("BYDAY=") + days.join(QLatin1Char(','));
    }
    if (!daysOfTheMonth_.isEmpty())
        parts << QStringLiteral("BYMONTHDAY=") + joinNumbers(daysOfTheMonth_);
    if (!monthsOfTheYear_.isEmpty())
        parts << QStringLiteral("BYMONTH=") + joinNumbers(monthsOfTheYear_);
    if (firstDayOfTheWeek_ != 0) parts << QStringLiteral("WKST=") + dayCode(firstDayOfTheWeek_);
    return parts.join(QLatin1Char(';'));
}

bool RecurrenceRule::operator==(const RecurrenceRule& o) const {
    return type_ == o.type_ && interval_ == o.interval_ &&
           firstDayOfTheWeek_ == o.firstDayOfTheWeek_ && daysOfTheWeek_ == o.daysOfTheWeek_ &&
           daysOfTheMonth_ == o.daysOfTheMonth_ && nthWeekDays_ == o.nthWeekDays_ &&
           monthsOfTheYear_ == o.monthsOfTheYear_ && end_ == o.end_ &&
           representable_ == o.representable_ &&
           (representable_ || originalText_ == o.originalText_);
}

}  // namespace calstore
