#include "platform/store/ParsedRule.h"

#include "platform/foundation/Threads.h"
#include "platform/store/CivilTime.h"
#include "platform/store/Libical.h"

#include <libical/ical.h>

#include <cstdlib>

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

}  // namespace

std::optional<ParsedRule> ParsedRule::parse(const QByteArray& value) {
    std::optional<RuleFields> fields = RuleFields::fromText(QString::fromUtf8(value));
    if (!fields) return std::nullopt;
    ParsedRule rule;
    rule.fields_ = std::move(*fields);
    rule.parts_ = value.split(';');
    for (qsizetype i = 0; i < rule.parts_.size(); ++i)
        if (rule.parts_[i].trimmed().toUpper().startsWith("UNTIL=")) rule.untilPart_ = i;
    return rule;
}

void ParsedRule::setUntil(const Timing& until) {
    fields_.until = until;
    untilChanged_ = true;
}

QByteArray ParsedRule::text() const {
    if (!untilChanged_ || !fields_.until) return parts_.join(';');
    QByteArray value;
    {
        foundation::Guard guard(libicalLock());
        char* written = icaltime_as_ical_string_r(icalTimeOf(*fields_.until));
        value = written ? QByteArray(written) : QByteArray();
        free(written);
    }
    QList<QByteArray> parts = parts_;
    if (untilPart_ >= 0)
        parts[untilPart_] = parts_[untilPart_].left(parts_[untilPart_].indexOf('=') + 1) + value;
    else
        parts << "UNTIL=" + value;
    return parts.join(';');
}

}  // namespace calstore::detail
