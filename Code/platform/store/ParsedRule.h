#pragma once

#include "platform/store/RecurrenceExpander.h"
#include "platform/store/Timing.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace calstore::detail {

// An RRULE value read for a change of its end or of its days. libical reads
// the rule, so that the change, the store's walks and other programs agree on
// what it means; what changes is set on what was read and written back from
// there in its own place, and every other part keeps the text it was written
// with. Every end a writer gives a rule (an UNTIL, a COUNT) is written here.
class ParsedRule final {
public:
    // None for a value libical does not read as a rule.
    static std::optional<ParsedRule> parse(const QByteArray& value);

    // The rule as the store walks it.
    const RuleFields& fields() const { return fields_; }
    const std::optional<Timing>& until() const { return fields_.until; }
    // Ends the rule at `until`, a date, a floating time or a UTC time; a COUNT
    // it had goes.
    void setUntil(const Timing& until);
    // Ends the rule after `count` starts; an UNTIL it had goes.
    void setCount(int count);
    // Moves the rule's days with its start, from the wall time `fromWall` to
    // `toWall` (dates at 00:00 when `fromDate`, `toDate`): weekdays by the days
    // moved, an nth weekday to the new start's place (2TU to 2WE), days of the
    // month and of the year by the days moved, a lone month to the new start's
    // month. False, with the reason, where the move cannot be written as a
    // rule: the rule is then as it was.
    bool moveDays(qint64 fromWall, bool fromDate, qint64 toWall, bool toDate, QString* why);
    QByteArray text() const { return parts_.join(';'); }

private:
    // The index of the part with this name (upper case, with its '='), or -1.
    qsizetype partIndex(const QByteArray& key) const;
    void setPart(const QByteArray& key, const QByteArray& value);
    void removePart(const QByteArray& key);
    bool reread();

    QList<QByteArray> parts_;  // as written, changed parts rewritten in place
    RuleFields fields_;
};

}  // namespace calstore::detail
