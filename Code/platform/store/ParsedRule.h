#pragma once

#include "platform/store/RecurrenceExpander.h"
#include "platform/store/Timing.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace calstore::detail {

// An RRULE value read for a change of its end. libical reads the rule, so that
// the change, the store's walks and other programs agree on what it means; the
// end is set on what was read and written back from there in its own place,
// and every other part keeps the text it was written with.
class ParsedRule final {
public:
    // None for a value libical does not read as a rule.
    static std::optional<ParsedRule> parse(const QByteArray& value);

    // The rule as the store walks it.
    const RuleFields& fields() const { return fields_; }
    const std::optional<Timing>& until() const { return fields_.until; }
    // Ends the rule at `until`, a date, a floating time or a UTC time.
    void setUntil(const Timing& until);
    QByteArray text() const;

private:
    QList<QByteArray> parts_;  // as written
    qsizetype untilPart_ = -1;
    bool untilChanged_ = false;
    RuleFields fields_;
};

}  // namespace calstore::detail
