#include "platform/store/Series.h"

#include <algorithm>
#include <limits>

namespace calstore::detail {

using namespace civil;

namespace {

constexpr qint64 kOpen = std::numeric_limits<qint64>::max() / 4;
// Every zone is within this many seconds of UTC (real ones stay within 26 hours).
constexpr qint64 kClockSlack = 2 * kSecondsPerDay;

bool overlaps(qint64 start, qint64 end, qint64 from, qint64 to) {
    if (start >= to) return false;
    if (end > from) return true;
    return end <= start && start >= from;  // an instant belongs to the span it lies in
}

qint64 lengthUpperBound(const Component& c) {
    return std::max<qint64>(0, c.duration.days) * kSecondsPerDay +
           std::max<qint64>(0, c.duration.seconds) + kSecondsPerDay +
           (c.instantEnd ? kClockSlack : 0);
}

// The exact length of a floating start with an end that names an instant, for
// the clock the start is read on.
qint64 lengthToInstantEnd(const Component& c, const ZoneTable& local) {
    return std::max<qint64>(0, c.instantEnd->utc(local) - c.start.utc(local));
}

// A start the rules, RDATEs or DTSTART produced, identified the way EXDATE and
// RECURRENCE-ID name it: by its instant, or by its day for all-day series.
struct Candidate {
    qint64 key = 0;
    qint64 wall = 0;  // on the master's clock
    const ExtraDate* extra = nullptr;
};

}  // namespace

QString Series::prepare() {
    QString note;
    lowWall = kOpen;
    highWall = -kOpen;
    auto include = [&](const Component& c) {
        lowWall = std::min(lowWall, c.start.wall);
        highWall = std::max(highWall, c.start.wall + lengthUpperBound(c));
        if (c.recurrenceId) lowWall = std::min(lowWall, c.recurrenceId->wall);
    };
    if (master) include(*master);
    for (const auto& o : overrides) include(o);
    // A change to this and every later occurrence moves the later ones as far.
    qint64 laterShift = 0;
    for (const auto& o : overrides)
        if (o.thisAndFuture && o.recurrenceId)
            laterShift = std::max(laterShift, o.start.wall - o.recurrenceId->wall +
                                                  lengthUpperBound(o) + kClockSlack);
    countedStarts.assign(rules.size(), {});
    checkpoints.assign(rules.size(), {});
    if (!master) {
        lowWall -= kClockSlack;
        if (highWall < kOpen) highWall += kClockSlack;
        return note;
    }
    const qint64 start = master->start.wall;
    const qint64 length = lengthUpperBound(*master);
    for (const auto& e : extraDates) {
        lowWall = std::min(lowWall, e.start.wall);
        qint64 end = e.start.wall + length;
        if (e.periodEnd) end = std::max(end, e.periodEnd->wall);
        if (e.periodDuration)
            end = std::max(end, e.start.wall + e.periodDuration->days * kSecondsPerDay +
                                    e.periodDuration->seconds);
        highWall = std::max(highWall, end + laterShift);
    }
    for (size_t i = 0; i < rules.size(); ++i) {
        const RuleFields& rule = rules[i];
        qint64 last = kOpen;
        if (!rule.problem.isEmpty()) {
            last = start;  // only DTSTART
        } else if (rule.count > 0 && (rule.count <= kLaidOutCount || !rule.libical)) {
            // RFC 5545 counts DTSTART as the first occurrence even where the rule
            // itself would not give it. Short counts keep the rule's other starts;
            // long ones keep a checkpoint every so many starts, as far as a
            // bounded walk gets.
            const bool layOut = rule.count <= kLaidOutCount;
            RecurrenceExpander walk(rule, start, master->start.isDate());
            walk.setStepLimit(kMaxCountedWalk);
            std::vector<qint64>& list = countedStarts[i];
            qint64 remaining = rule.count;
            qint64 walked = 0;
            bool first = true, ended = false;
            std::optional<qint64> lastStart;
            while (walked < kMaxCountedWalk) {
                auto w = walk.next(kOpen);
                if (!w) {
                    ended = !walk.limited();
                    break;
                }
                if (first && *w != start) --remaining;
                first = false;
                if (!layOut && walked % kCheckpointEvery == 0)
                    checkpoints[i].push_back({*w, remaining});
                if (remaining-- <= 0) {
                    ended = true;
                    break;
                }
                ++walked;
                lastStart = *w;
                if (layOut && *w != start) list.push_back(*w);
            }
            if (ended) {
                last = lastStart ? std::max(start, *lastStart) : start;
            } else if (layOut) {
                // The rule gives too little, too rarely: what the walk found is all
                // that is shown.
                last = list.empty() ? start : list.back();
                note = QStringLiteral(
                    "has a counted recurrence rule that does not reach its "
                    "count in a bounded walk; later occurrences are left out");
            }
        }
        if (rule.until) last = std::min(last, rule.until->wall + kSecondsPerDay);
        highWall = last >= kOpen ? kOpen : std::max(highWall, last + length + laterShift);
        if (highWall >= kOpen) break;
    }
    lowWall -= kClockSlack;
    if (highWall < kOpen) highWall += kClockSlack;
    return note;
}

namespace {

// The start and end of a changed occurrence with a time of day.
void timesOfChanged(const Component& c, const ZoneTable& local, Occurrence& o) {
    const ZoneTable& clock = c.start.clock(local);
    o.startUtc = clock.utcFromWall(c.start.wall);
    o.endUtc = c.instantEnd     ? o.startUtc + lengthToInstantEnd(c, local)
               : c.wallDuration ? clock.utcFromWall(c.start.wall + c.duration.seconds)
               : c.exactDuration
                   ? o.startUtc + c.duration.seconds
                   : clock.utcFromWall(c.start.wall + c.duration.days * kSecondsPerDay) +
                         c.duration.seconds;
}

// The occurrence a start of the master gives (`wall` on its clock `clock`),
// with the master's own length.
Occurrence occurrenceAtWall(const Component& m, qint64 wall, const ZoneTable& local,
                            const ZoneTable& clock) {
    Occurrence o;
    o.component = &m;
    o.allDay = m.start.isDate();
    if (o.allDay) {
        const qint64 days = std::max<qint64>(1, m.duration.days);
        o.startUtc = local.utcFromWall(daysOfWall(wall) * kSecondsPerDay);
        o.endUtc = local.utcFromWall((daysOfWall(wall) + days) * kSecondsPerDay);
    } else {
        o.startUtc = clock.utcFromWall(wall);
        if (m.instantEnd) {
            o.endUtc = o.startUtc + lengthToInstantEnd(m, local);
        } else if (m.wallDuration) {
            o.endUtc = clock.utcFromWall(wall + m.duration.seconds);
        } else if (m.exactDuration) {
            o.endUtc = o.startUtc + m.duration.seconds;
        } else {
            o.endUtc =
                clock.utcFromWall(wall + m.duration.days * kSecondsPerDay) + m.duration.seconds;
        }
    }
    o.occurrenceUtc = o.startUtc;
    return o;
}

// Changed occurrences stand for themselves (also those whose original
// occurrence the rule or an EXDATE no longer gives).
void addChanged(const Series& s, qint64 fromUtc, qint64 toUtc, const ZoneTable& local,
                std::vector<Occurrence>& out) {
    for (const auto& c : s.overrides) {
        Occurrence o;
        o.component = &c;
        o.detached = s.master.has_value();
        o.allDay = c.start.isDate();
        if (o.allDay) {
            const qint64 days = c.start.days();
            const qint64 length = std::max<qint64>(1, c.duration.days);
            o.startUtc = local.utcFromWall(days * kSecondsPerDay);
            o.endUtc = local.utcFromWall((days + length) * kSecondsPerDay);
        } else {
            timesOfChanged(c, local, o);
        }
        o.occurrenceUtc =
            c.recurrenceId ? Series::recurrenceInstant(*c.recurrenceId, local) : o.startUtc;
        if (overlaps(o.startUtc, o.endUtc, fromUtc, toUtc)) out.push_back(o);
    }
}

// A change to this and every later occurrence (RANGE=THISANDFUTURE), by the
// occurrence it starts from: how far it moves the starts (seconds, or days for
// all-day series) and the length it gives.
struct Later {
    qint64 key = 0;
    qint64 shift = 0;
    qint64 length = 0;
};

// The starts of one rule where a query needs them: from the list laid out in
// advance, or from a walk that counts from DTSTART or the last checkpoint
// before the span (counted rules) or jumps to the span (the others).
class RuleStarts final {
public:
    RuleStarts(const Series& s, size_t index, qint64 seekWall, qint64 stepLimit)
        : rule_(s.rules[index]),
          masterWall_(s.master->start.wall),
          laidOut_(rule_.count > 0 && rule_.count <= Series::kLaidOutCount),
          list_(s.countedStarts[index]),
          at_(std::lower_bound(list_.begin(), list_.end(), seekWall)),
          remaining_(rule_.count) {
        if (laidOut_) return;
        walk_.emplace(rule_, masterWall_, s.master->start.isDate());
        walk_->setStepLimit(stepLimit);
        if (rule_.count == 0) {
            walk_->seek(seekWall);
            return;
        }
        const auto& marks = s.checkpoints[index];
        auto after =
            std::upper_bound(marks.begin(), marks.end(), seekWall,
                             [](qint64 w, const Series::Checkpoint& c) { return w < c.wall; });
        if (after == marks.begin()) return;
        const Series::Checkpoint& mark = *(after - 1);
        walk_->seek(mark.wall);
        resumeAt_ = mark.wall;
        remaining_ = mark.remaining;
        first_ = false;
    }

    // The next start up to `limit` (a wall time on the master's clock).
    std::optional<qint64> next(qint64 limit) {
        if (laidOut_) {
            if (at_ == list_.end() || *at_ > limit) return std::nullopt;
            return *at_++;
        }
        while (true) {
            const std::optional<qint64> wall = walk_->next(limit);
            if (!wall) return std::nullopt;
            if (resumeAt_ && *wall < *resumeAt_) continue;
            if (rule_.count > 0) {
                if (first_ && *wall != masterWall_) --remaining_;
                first_ = false;
                if (remaining_-- <= 0) return std::nullopt;
            }
            return wall;
        }
    }

    qint64 steps() const { return walk_ ? walk_->steps() : 0; }
    bool limited() const { return walk_ && walk_->limited(); }

private:
    const RuleFields& rule_;
    const qint64 masterWall_;
    const bool laidOut_;
    const std::vector<qint64>& list_;
    std::vector<qint64>::const_iterator at_;
    std::optional<RecurrenceExpander> walk_;
    qint64 remaining_;
    bool first_ = true;
    std::optional<qint64> resumeAt_;
};

// The occurrences of a series' master that overlap [fromUtc, toUtc): the
// starts its DTSTART, rules and extra dates give, less those excluded or
// changed on their own.
class Expansion final {
public:
    Expansion(const Series& s, qint64 fromUtc, qint64 toUtc, const ZoneTable& local, int cap);

    void addRuleStarts();
    void addExtraDates();
    void sortStarts();
    void excludeStarts();
    void addOccurrences(std::vector<Occurrence>& out) const;

    bool complete = true;
    Series::Cut cutBy = Series::Cut::None;

private:
    qint64 keyOfWall(qint64 wall) const {
        return allDay_ ? daysOfWall(wall) : clock_.utcFromWall(wall);
    }
    qint64 keyOfTiming(const Timing& t) const {
        return allDay_ ? (t.kind == Timing::Kind::Date || t.kind == Timing::Kind::Floating
                              ? t.days()
                              : daysOfWall(clock_.wallFromUtc(t.utc(local_))))
                       : t.utc(local_);
    }
    void collectLater();
    void addStartsOf(size_t index);
    void excludeByRule(const RuleFields& rule, const std::vector<qint64>& startWalls);
    void spend(qint64 steps, bool limited);
    Occurrence occurrenceOf(const Candidate& cand) const;
    void applyLater(const Candidate& cand, Occurrence& o) const;

    const Series& s_;
    const Component& m_;
    const qint64 fromUtc_, toUtc_;
    const ZoneTable& local_;
    const int cap_;
    const bool allDay_;
    const ZoneTable& clock_;    // the master's
    std::vector<Later> later_;  // by key
    // How much earlier (later) a start may lie and still land in the span once moved.
    qint64 movedIn_ = 0, movedBack_ = 0;
    // How far past its start an occurrence can reach, and the span on the
    // master's clock within which a start can give an overlap.
    qint64 reach_ = 0;
    qint64 fromWall_ = 0, toWall_ = 0;
    // Where a rule's walk may begin.
    qint64 seekWall_ = 0;
    std::vector<Candidate> candidates_;
    std::vector<qint64> excluded_;
    std::vector<qint64> excludedDays_;
    std::vector<qint64> overridden_;
    qint64 spent_ = 0;
    int produced_ = 0;
};

Expansion::Expansion(const Series& s, qint64 fromUtc, qint64 toUtc, const ZoneTable& local, int cap)
    : s_(s),
      m_(*s.master),
      fromUtc_(fromUtc),
      toUtc_(toUtc),
      local_(local),
      cap_(cap),
      allDay_(m_.start.isDate()),
      clock_(m_.start.clock(local)) {
    collectLater();
    const qint64 length = lengthUpperBound(m_) + movedIn_;
    const qint64 nominalDays = std::max<qint64>(allDay_ ? 1 : 0, m_.duration.days);
    reach_ = nominalDays * kSecondsPerDay + std::max<qint64>(0, m_.duration.seconds) +
             (nominalDays > 0 ? 2 * 3600 : 0) +  // days may be longer by a clock change
             movedIn_;
    fromWall_ = fromUtc - length - kClockSlack;
    toWall_ = toUtc + kClockSlack + movedBack_;
    // An hour before the earliest start that can reach into the span, for
    // clocks that are read twice in an hour.
    seekWall_ = clock_.wallFromUtc(fromUtc - reach_) - 3600;
    if (m_.start.wall >= fromWall_ && m_.start.wall <= toWall_)
        candidates_.push_back({keyOfWall(m_.start.wall), m_.start.wall, nullptr});
}

void Expansion::collectLater() {
    for (const auto& c : s_.overrides) {
        if (!c.thisAndFuture || !c.recurrenceId || c.start.isDate() != allDay_) continue;
        if (allDay_) {
            later_.push_back({keyOfTiming(*c.recurrenceId), c.start.days() - c.recurrenceId->days(),
                              std::max<qint64>(1, c.duration.days)});
        } else {
            Occurrence own;
            timesOfChanged(c, local_, own);
            const qint64 key = keyOfTiming(*c.recurrenceId);
            later_.push_back(
                {key, own.startUtc - key, std::max<qint64>(0, own.endUtc - own.startUtc)});
        }
    }
    std::sort(later_.begin(), later_.end(),
              [](const Later& a, const Later& b) { return a.key < b.key; });
    for (const Later& l : later_) {
        const qint64 shift = allDay_ ? l.shift * kSecondsPerDay : l.shift;
        const qint64 reachOf = allDay_ ? l.length * kSecondsPerDay : l.length;
        movedIn_ = std::max(movedIn_, shift + reachOf);
        movedBack_ = std::max(movedBack_, -shift);
    }
}

void Expansion::spend(qint64 steps, bool limited) {
    spent_ += steps;
    if (limited) {
        complete = false;
        cutBy = Series::Cut::Work;
    }
}

void Expansion::addRuleStarts() {
    for (size_t i = 0; i < s_.rules.size() && complete; ++i) addStartsOf(i);
}

void Expansion::addStartsOf(size_t index) {
    const RuleFields& rule = s_.rules[index];
    if (!rule.problem.isEmpty()) return;
    std::optional<qint64> untilUtc;
    std::optional<qint64> untilWall;
    if (rule.until) {
        if (rule.until->kind == Timing::Kind::Utc)
            untilUtc = rule.until->wall;
        else if (rule.until->isDate())
            untilWall = (rule.until->days() + 1) * kSecondsPerDay - 1;
        else
            untilWall = rule.until->wall;
    }
    const qint64 limit = untilWall  ? std::min(toWall_, *untilWall)
                         : untilUtc ? std::min(toWall_, *untilUtc + kClockSlack)
                                    : toWall_;
    RuleStarts starts(s_, index, seekWall_,
                      std::max<qint64>(1, Series::kMaxStepsPerQuery - spent_));
    while (const std::optional<qint64> wall = starts.next(limit)) {
        if (untilUtc && clock_.utcFromWall(*wall) > *untilUtc) break;
        if (*wall == m_.start.wall) continue;
        // Only starts that can reach into the span count against the cap.
        const qint64 startUtc = allDay_ ? local_.utcFromWall(daysOfWall(*wall) * kSecondsPerDay)
                                        : clock_.utcFromWall(*wall);
        if (startUtc + reach_ < fromUtc_ || startUtc >= toUtc_ + movedBack_) continue;
        if (produced_ >= cap_) {
            complete = false;
            cutBy = Series::Cut::Cap;
            break;
        }
        ++produced_;
        candidates_.push_back({keyOfWall(*wall), *wall, nullptr});
    }
    spend(starts.steps(), starts.limited());
}

void Expansion::addExtraDates() {
    for (const auto& e : s_.extraDates) {
        const qint64 wall =
            allDay_ ? e.start.days() * kSecondsPerDay : clock_.wallFromUtc(e.start.utc(local_));
        if (wall < fromWall_ - kClockSlack || wall > toWall_ + kClockSlack) continue;
        candidates_.push_back({keyOfTiming(e.start), wall, &e});
    }
}

void Expansion::sortStarts() {
    std::sort(candidates_.begin(), candidates_.end(),
              [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    candidates_.erase(
        std::unique(candidates_.begin(), candidates_.end(),
                    [](const Candidate& a, const Candidate& b) { return a.key == b.key; }),
        candidates_.end());
}

// EXDATE and EXRULE take starts out; a date excludes every start on that day.
// Changed occurrences stand for the starts they were made of.
void Expansion::excludeStarts() {
    for (const auto& x : s_.exceptionDates) {
        if (x.isDate() && !allDay_)
            excludedDays_.push_back(x.days());
        else
            excluded_.push_back(keyOfTiming(x));
    }
    std::vector<qint64> startWalls;
    startWalls.reserve(candidates_.size());
    for (const auto& cand : candidates_) startWalls.push_back(cand.wall);
    std::sort(startWalls.begin(), startWalls.end());
    for (const auto& rule : s_.exceptionRules) {
        if (startWalls.empty()) break;
        excludeByRule(rule, startWalls);
    }
    std::sort(excluded_.begin(), excluded_.end());
    for (const auto& c : s_.overrides)
        if (c.recurrenceId) overridden_.push_back(keyOfTiming(*c.recurrenceId));
    std::sort(overridden_.begin(), overridden_.end());
}

// An EXRULE is walked only where starts are: from each start on, up to the
// last, so that one far more frequent than the rule (seconds against minutes)
// takes out every start it gives, however many it gives between.
void Expansion::excludeByRule(const RuleFields& rule, const std::vector<qint64>& startWalls) {
    RecurrenceExpander walk(rule, m_.start.wall, allDay_);
    walk.setStepLimit(std::max<qint64>(1, Series::kMaxStepsPerQuery - spent_));
    qint64 remaining = rule.count;
    size_t next = 0;
    std::optional<qint64> last;
    while (next < startWalls.size()) {
        // A counted rule counts from its start; the others jump over a gap
        // of days to the next start (never back to where they were).
        if (rule.count == 0 && (!last || startWalls[next] - *last > 2 * kSecondsPerDay))
            walk.seek(startWalls[next]);
        auto wall = walk.next(startWalls.back());
        if (!wall) break;
        last = wall;
        if (rule.count > 0 && remaining-- <= 0) break;
        if (rule.until && rule.until->kind == Timing::Kind::Utc &&
            clock_.utcFromWall(*wall) > rule.until->wall)
            break;
        if (rule.until && rule.until->kind != Timing::Kind::Utc && *wall > rule.until->wall) break;
        while (next < startWalls.size() && startWalls[next] < *wall) ++next;
        if (next < startWalls.size() && startWalls[next] == *wall) {
            excluded_.push_back(keyOfWall(*wall));
            ++next;
        }
    }
    spend(walk.steps(), walk.limited());
}

void Expansion::addOccurrences(std::vector<Occurrence>& out) const {
    for (const auto& cand : candidates_) {
        if (std::binary_search(excluded_.begin(), excluded_.end(), cand.key)) continue;
        if (!excludedDays_.empty() && std::find(excludedDays_.begin(), excludedDays_.end(),
                                                daysOfWall(cand.wall)) != excludedDays_.end())
            continue;
        if (std::binary_search(overridden_.begin(), overridden_.end(), cand.key)) continue;
        Occurrence o = occurrenceOf(cand);
        applyLater(cand, o);
        if (overlaps(o.startUtc, o.endUtc, fromUtc_, toUtc_)) out.push_back(o);
    }
}

// The occurrence a start gives, with the length of its extra date or else the
// master's.
Occurrence Expansion::occurrenceOf(const Candidate& cand) const {
    if (!cand.extra) return occurrenceAtWall(m_, cand.wall, local_, clock_);
    Occurrence o;
    o.component = &m_;
    o.allDay = allDay_;
    const ExtraDate* extra = cand.extra;
    if (allDay_) {
        qint64 days = std::max<qint64>(1, m_.duration.days);
        if (extra && extra->periodEnd)
            days = std::max<qint64>(1, extra->periodEnd->days() - daysOfWall(cand.wall));
        else if (extra && extra->periodDuration)
            days = std::max<qint64>(1, extra->periodDuration->days);
        o.startUtc = local_.utcFromWall(daysOfWall(cand.wall) * kSecondsPerDay);
        o.endUtc = local_.utcFromWall((daysOfWall(cand.wall) + days) * kSecondsPerDay);
    } else {
        o.startUtc = cand.key;
        if (extra && extra->periodEnd) {
            o.endUtc = extra->periodEnd->utc(local_);
        } else if (extra && extra->periodDuration) {
            o.endUtc =
                clock_.utcFromWall(cand.wall + extra->periodDuration->days * kSecondsPerDay) +
                extra->periodDuration->seconds;
        } else if (m_.instantEnd) {
            o.endUtc = o.startUtc + lengthToInstantEnd(m_, local_);
        } else if (m_.wallDuration) {
            o.endUtc = clock_.utcFromWall(cand.wall + m_.duration.seconds);
        } else if (m_.exactDuration) {
            o.endUtc = o.startUtc + m_.duration.seconds;
        } else {
            o.endUtc = clock_.utcFromWall(cand.wall + m_.duration.days * kSecondsPerDay) +
                       m_.duration.seconds;
        }
    }
    o.occurrenceUtc = o.startUtc;
    return o;
}

// Moves the occurrence by the latest change to this and later occurrences at
// or before it.
void Expansion::applyLater(const Candidate& cand, Occurrence& o) const {
    auto from = std::upper_bound(later_.begin(), later_.end(), cand.key,
                                 [](qint64 k, const Later& l) { return k < l.key; });
    if (from == later_.begin()) return;
    const Later& l = *(from - 1);
    if (allDay_) {
        const qint64 day = daysOfWall(cand.wall) + l.shift;
        o.startUtc = local_.utcFromWall(day * kSecondsPerDay);
        o.endUtc = local_.utcFromWall((day + l.length) * kSecondsPerDay);
    } else {
        o.startUtc += l.shift;
        o.endUtc = o.startUtc + l.length;
    }
}

}  // namespace

bool Series::occurrencesIn(qint64 fromUtc, qint64 toUtc, const ZoneTable& local, int cap,
                           std::vector<Occurrence>& out, Cut* cut) const {
    if (cut) *cut = Cut::None;
    if (highWall < fromUtc - kClockSlack || lowWall >= toUtc + kClockSlack) return true;
    addChanged(*this, fromUtc, toUtc, local, out);
    if (!master) return true;
    if (overrides.empty() && rules.empty() && extraDates.empty() && exceptionDates.empty() &&
        exceptionRules.empty()) {
        // A single event: its one start, without the lists of an expansion.
        const qint64 wall = master->start.wall;
        if (wall < fromUtc - lengthUpperBound(*master) - kClockSlack || wall > toUtc + kClockSlack)
            return true;
        const Occurrence o = occurrenceAtWall(*master, wall, local, master->start.clock(local));
        if (overlaps(o.startUtc, o.endUtc, fromUtc, toUtc)) out.push_back(o);
        return true;
    }
    Expansion expansion(*this, fromUtc, toUtc, local, cap);
    expansion.addRuleStarts();
    expansion.addExtraDates();
    expansion.sortStarts();
    expansion.excludeStarts();
    expansion.addOccurrences(out);
    if (cut) *cut = expansion.cutBy;
    return expansion.complete;
}

std::optional<Occurrence> Series::ownStart(const ZoneTable& local) const {
    if (!master) return std::nullopt;
    Occurrence o;
    o.component = &*master;
    o.allDay = master->start.isDate();
    if (o.allDay) {
        const qint64 days = master->start.days();
        o.startUtc = local.utcFromWall(days * kSecondsPerDay);
        o.endUtc =
            local.utcFromWall((days + std::max<qint64>(1, master->duration.days)) * kSecondsPerDay);
    } else {
        timesOfChanged(*master, local, o);
    }
    o.occurrenceUtc = o.startUtc;
    return o;
}

qint64 Series::recurrenceInstant(const Timing& recurrenceId, const ZoneTable& local) {
    return recurrenceId.isDate() ? local.utcFromWall(recurrenceId.days() * kSecondsPerDay)
                                 : recurrenceId.utc(local);
}

std::optional<Occurrence> Series::occurrenceAt(std::optional<qint64> occurrenceUtc,
                                               const ZoneTable& local) const {
    auto earliest = [](const std::vector<Occurrence>& list) {
        return *std::min_element(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.startUtc < b.startUtc;
        });
    };
    std::vector<Occurrence> found;
    // The changed occurrences wherever they are now, and the first start.
    occurrencesIn(-kOpen, kOpen, local, 0, found);
    if (!isRecurring() || !master) {
        if (found.empty()) return std::nullopt;
        if (occurrenceUtc)
            for (const auto& o : found)
                if (o.occurrenceUtc == *occurrenceUtc) return o;
        return earliest(found);
    }
    const qint64 first = master->start.isDate()
                             ? local.utcFromWall(master->start.days() * kSecondsPerDay)
                             : master->start.utc(local);
    const qint64 at = occurrenceUtc ? *occurrenceUtc : first;
    for (const auto& o : found)
        if (o.occurrenceUtc == at) return o;
    found.clear();
    occurrencesIn(at, at + 1, local, 20000, found);
    for (const auto& o : found)
        if (o.occurrenceUtc == at) return o;
    if (occurrenceUtc) return std::nullopt;
    // The first start is excluded: the earliest occurrence after it. The rule's
    // excluded starts count towards the cap, so the windows grow from a day.
    for (qint64 days = 1; days <= 256 * 366; days *= 4) {
        found.clear();
        occurrencesIn(first, first + days * kSecondsPerDay, local, 20000, found);
        if (!found.empty()) return earliest(found);
    }
    return std::nullopt;
}

}  // namespace calstore::detail
