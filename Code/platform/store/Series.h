#pragma once

#include "platform/store/Attendee.h"
#include "platform/store/EventDetails.h"
#include "platform/store/RecurrenceExpander.h"
#include "platform/store/RecurrenceRule.h"
#include "platform/store/Timing.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>
#include <vector>

namespace calstore::detail {

// A length: nominal days (which follow the wall clock across time changes) and
// exact seconds.
struct Duration {
    qint64 days = 0;
    qint64 seconds = 0;
};

// One VEVENT of a file: the series' master or an occurrence changed on its own.
struct Component {
    Timing start;
    Duration duration;
    bool exactDuration = false;  // from DTEND: the same number of seconds for every occurrence
    // Floating times: the length is one on the wall clock (01:00 to 09:00 stays
    // so across a change of the clock).
    bool wallDuration = false;
    // A floating start with an end that names an instant (UTC or a zone): the
    // end is that instant, so the length follows the clock the start is read on.
    std::optional<Timing> instantEnd;
    std::optional<Timing> recurrenceId;
    // RANGE=THISANDFUTURE: the change of start and length applies to every
    // later occurrence too (those changed on their own keep their change).
    bool thisAndFuture = false;
    Details details;
};

// An RDATE: an extra start, with its own length when given as a period.
struct ExtraDate {
    Timing start;
    std::optional<Timing> periodEnd;
    std::optional<Duration> periodDuration;
};

// What the file was like when it was read (or written by the store), to notice
// later changes: its identity on disk and a hash of its bytes.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNsecs = 0;
    // The inode's change time: a file rewritten in place with its size and
    // modification time kept still shows here.
    qint64 changedNsecs = 0;
    QByteArray hash;  // SHA-1 of the bytes
    // When the identity above was taken (at the latest), on the system clock:
    // a file changed again within the file system's clock tick after that can
    // keep every field above, so only a stamp taken well after its file's last
    // change vouches for the bytes read (see StoreIndex). Not compared.
    qint64 seenNsecs = 0;

    // Whether the file's identity on disk is the same (the hash is not compared).
    bool sameIdentity(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modifiedNsecs == o.modifiedNsecs && changedNsecs == o.changedNsecs;
    }
};

// One occurrence in a query span, before it becomes an Event.
struct Occurrence {
    const Component* component = nullptr;
    qint64 startUtc = 0;
    qint64 endUtc = 0;  // exclusive; for all-day events the midnight after the last day
    qint64 occurrenceUtc = 0;
    bool allDay = false;
    bool detached = false;
};

// One event series as read from its file: immutable once built, so that any
// number of queries may expand it at once without locks.
struct Series {
    QString uid;
    QString calendarUid;
    QString path;
    FileStamp stamp;

    std::optional<Component> master;
    std::vector<Component> overrides;
    std::vector<RuleFields> rules;
    std::vector<RuleFields> exceptionRules;
    std::vector<ExtraDate> extraDates;
    std::vector<Timing> exceptionDates;
    std::optional<RecurrenceRule> modelRule;

    // The starts a counted rule gives (at most its COUNT, from DTSTART), laid out
    // once when the series is read, so that queries need not walk from the start;
    // empty for other rules. One list per rule.
    std::vector<std::vector<qint64>> countedStarts;
    // For longer counted rules: every kCheckpointEvery-th start with the count
    // left before it, so that a query resumes the count near its span instead of
    // walking from DTSTART. One list per rule.
    struct Checkpoint {
        qint64 wall = 0;
        qint64 remaining = 0;
    };
    std::vector<std::vector<Checkpoint>> checkpoints;
    static constexpr int kCheckpointEvery = 2048;
    // The most starts of one counted rule laid out when the series is read.
    static constexpr qint64 kMaxCountedWalk = 4000000;

    // Wall-clock bounds of every start and end (any clock), for skipping the
    // series quickly; the upper one is open for rules without an end.
    qint64 lowWall = 0;
    qint64 highWall = 0;

    bool isRecurring() const { return !rules.empty() || !extraDates.empty(); }

    // Why an expansion stopped before its end.
    enum class Cut { None, Cap, Work };

    // Every occurrence that overlaps [fromUtc, toUtc), in no particular order.
    // Floating times and dates are read on `local`. At most `cap` come from the
    // rules, and the rules' walks do at most kMaxStepsPerQuery of work; answers
    // NO when either cut the list short (`cut` tells which).
    bool occurrencesIn(qint64 fromUtc, qint64 toUtc, const ZoneTable& local, int cap,
                       std::vector<Occurrence>& out, Cut* cut = nullptr) const;
    // The work one query may spend on the rules of one series: periods or days
    // laid out, or libical steps.
    static constexpr qint64 kMaxStepsPerQuery = 400000;

    // The occurrence the rules gave `occurrenceUtc` as its start (also when it
    // was changed and moved since); without one, the first occurrence. None
    // when there is no such occurrence.
    std::optional<Occurrence> occurrenceAt(std::optional<qint64> occurrenceUtc,
                                           const ZoneTable& local) const;
    // The occurrence the series' own start gives (DTSTART with the master's
    // length and details), whether or not it was excluded or changed on its
    // own since: what stands for the series as a whole. None without a master.
    std::optional<Occurrence> ownStart(const ZoneTable& local) const;
    // The instant a changed occurrence's recurrence identifier names.
    static qint64 recurrenceInstant(const Timing& recurrenceId, const ZoneTable& local);

    // Lays out the counted rules and sets the bounds; called once the series is
    // read. Answers what could not be laid out (empty when all went well).
    QString prepare();
    // Counted rules up to this many occurrences are laid out in advance.
    static constexpr int kLaidOutCount = 10000;

    // Whether a query cut off by the cap was reported. A copy (a series
    // written again somewhere else) has its own, not yet reported.
    struct ReportedFlag {
        std::atomic<bool> value{false};
        ReportedFlag() = default;
        ReportedFlag(const ReportedFlag&) {}
        ReportedFlag& operator=(const ReportedFlag&) { return *this; }
        bool exchange(bool v) { return value.exchange(v); }
    };
    mutable ReportedFlag capReported;
};

}  // namespace calstore::detail
