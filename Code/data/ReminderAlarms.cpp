/*
 * Reads an iCalendar text with libical into plain numbers for reminding. `parse` walks each VEVENT
 * and keeps its RECURRENCE-ID, its X-MOZ-LASTACK and, for each VALARM, the trigger, action,
 * repetitions, acknowledgement and description. Every time value becomes seconds since the epoch
 * through `instantOf`. Alarms that cannot be used are skipped, and each skip leaves a line in
 * `problems`. `componentFor` then picks the component whose alarms an occurrence uses, and
 * `triggers` turns one alarm into the moments it goes off.
 */
#include "data/ReminderAlarms.h"

#include "platform/store/Libical.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstring>

namespace {

// A date or date-time of the file as an instant: UTC, in the zone it names
// (the file's own definition first, then the system's), else on `local`.
qint64 instantOf(icaltimetype t, icalproperty* prop, icalcomponent* root, const QTimeZone& local) {
    // A UTC value needs no zone. A date-only value counts as its midnight.
    if (icaltime_is_utc(t)) return qint64(icaltime_as_timet(t));
    const QDate date(t.year, t.month, t.day);
    const QTime time = t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second);
    // A TZID is tried first against the file's own VTIMEZONE definitions, then as an IANA name,
    // then as a Windows zone name mapped to its default IANA id. When all of these fail, or there
    // is no TZID, the value is read as floating on `local`.
    if (icalparameter* tzid = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        if (icaltimezone* zone = name ? icalcomponent_get_timezone(root, name) : nullptr)
            return qint64(icaltime_as_timet_with_zone(t, zone));
        QTimeZone named(QByteArray(name ? name : ""));
        if (!named.isValid())
            named = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(QByteArray(name ? name : "")));
        if (named.isValid()) return QDateTime(date, time, named).toSecsSinceEpoch();
    }
    return QDateTime(date, time, local).toSecsSinceEpoch();
}

// Tells whether libical left an X-LIC-ERROR on the component that mentions `propertyName`. This
// separates a TRIGGER that libical could not parse, and so dropped, from one that was never there.
bool hasLibicalError(icalcomponent* c, const char* propertyName) {
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        if (text && std::strstr(text, propertyName)) return true;
    }
    return false;
}

// A null text from libical becomes a null QString instead of being handed to fromUtf8.
QString textOf(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

ReminderAlarms ReminderAlarms::parse(const QByteArray& text, const QTimeZone& local) {
    ReminderAlarms out;
    // The guard holds the shared libical lock until `parse` returns, so the free of the tree below
    // also runs under it.
    foundation::Guard guard(calstore::detail::libicalLock());
    icalcomponent* root = icalparser_parse_string(text.constData());
    // Text libical cannot parse at all gives no components and this one problem.
    if (!root) {
        out.problems << QStringLiteral("is not an iCalendar file");
        return out;
    }
    QStringList problems;
    for (icalcomponent* ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        Component comp;
        // A VEVENT with a RECURRENCE-ID is one occurrence changed on its own. One without it is
        // the series' own component, the one `componentFor` falls back on.
        if (icalproperty* rid = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY))
            comp.recurrenceUtc = instantOf(icalproperty_get_recurrenceid(rid), rid, root, local);
        for (icalproperty* x = icalcomponent_get_first_property(ev, ICAL_X_PROPERTY); x;
             x = icalcomponent_get_next_property(ev, ICAL_X_PROPERTY)) {
            const char* name = icalproperty_get_x_name(x);
            // The X name is matched without regard to case. When there are several, the last one
            // that reads as a time wins.
            if (!name || qstricmp(name, "X-MOZ-LASTACK") != 0) continue;
            const char* value = icalproperty_get_x(x);
            // A missing value is read as an empty string, which gives a null time, so nothing is
            // set.
            const icaltimetype t = icaltime_from_string(value ? value : "");
            if (!icaltime_is_null_time(t)) comp.lastAcknowledgedUtc = instantOf(t, x, root, local);
        }
        // The index also counts the alarms that are skipped, because the loop's increment runs on
        // `continue` too. An alarm therefore keeps its place among its siblings even when an
        // earlier one is unusable.
        int index = 0;
        for (icalcomponent* al = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT); al;
             al = icalcomponent_get_next_component(ev, ICAL_VALARM_COMPONENT), ++index) {
            Alarm alarm;
            alarm.index = index;
            icalproperty* trigger = icalcomponent_get_first_property(al, ICAL_TRIGGER_PROPERTY);
            if (!trigger) {
                problems << (hasLibicalError(al, "TRIGGER")
                                 ? QStringLiteral("has an alarm whose TRIGGER cannot be read")
                                 : QStringLiteral("has an alarm without a TRIGGER"));
                continue;
            }
            const icaltriggertype t = icalproperty_get_trigger(trigger);
            // A non-null time means an absolute trigger. Otherwise the duration holds the offset.
            if (!icaltime_is_null_time(t.time)) {
                if (!icaltime_is_valid_time(t.time)) {
                    problems << QStringLiteral("has an alarm whose TRIGGER cannot be read");
                    continue;
                }
                alarm.absolute = true;
                alarm.absoluteUtc = instantOf(t.time, trigger, root, local);
            } else {
                const icaldurationtype d = t.duration;
                if (icaldurationtype_is_bad_duration(d)) {
                    problems << QStringLiteral("has an alarm whose TRIGGER cannot be read");
                    continue;
                }
                // Example: -P1W2DT1H30M gives offsetDays = -(7 + 2) = -9 and offsetSecs = -(3600 +
                // 1800) = -5400. The two are kept apart because `triggers` adds days on the wall
                // clock and seconds as elapsed time.
                const qint64 sign = d.is_neg ? -1 : 1;
                alarm.offsetDays = sign * (qint64(d.weeks) * 7 + qint64(d.days));
                alarm.offsetSecs =
                    sign * (qint64(d.hours) * 3600 + qint64(d.minutes) * 60 + qint64(d.seconds));
                // RELATED only matters for an offset. Without it the offset counts from the start.
                if (icalparameter* rel =
                        icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER))
                    alarm.relatedToEnd = icalparameter_get_related(rel) == ICAL_RELATED_END;
            }
            // With no ACTION, or an action not listed, the alarm stays Display.
            if (icalproperty* action = icalcomponent_get_first_property(al, ICAL_ACTION_PROPERTY)) {
                switch (icalproperty_get_action(action)) {
                    case ICAL_ACTION_AUDIO:
                        alarm.action = Alarm::Action::Audio;
                        break;
                    case ICAL_ACTION_EMAIL:
                        alarm.action = Alarm::Action::Email;
                        break;
                    case ICAL_ACTION_PROCEDURE:
                        alarm.action = Alarm::Action::Procedure;
                        break;
                    default:
                        alarm.action = Alarm::Action::Display;
                }
            }
            if (icalproperty* repeat = icalcomponent_get_first_property(al, ICAL_REPEAT_PROPERTY)) {
                const int count = icalproperty_get_repeat(repeat);
                // A REPEAT without a DURATION gives secs 0, which the one-minute check below turns
                // away.
                icalproperty* every = icalcomponent_get_first_property(al, ICAL_DURATION_PROPERTY);
                const qint64 secs =
                    every ? qint64(icaldurationtype_as_int(icalproperty_get_duration(every))) : 0;
                // A bad REPEAT only drops the repetitions: the alarm is still kept with repeat 0.
                // Example: REPEAT:15 with DURATION:PT5M reports 15 and 11, then keeps repeat 10
                // and repeatSecs 300, so the alarm goes off 11 times.
                if (count < 0) {
                    problems << QStringLiteral(
                        "has an alarm with a negative REPEAT; it is "
                        "given once");
                } else if (count > 0 && secs < kMinRepeatSecs) {
                    problems << QStringLiteral(
                        "has an alarm repeating without a DURATION of a "
                        "minute or more; it is given once");
                } else if (count > 0) {
                    if (count > kMaxRepeats)
                        problems << QStringLiteral(
                                        "has an alarm repeating %1 times; it is given "
                                        "at most %2 times")
                                        .arg(count)
                                        .arg(kMaxRepeats + 1);
                    alarm.repeat = std::min(count, kMaxRepeats);
                    alarm.repeatSecs = secs;
                }
            }
            if (icalproperty* ack =
                    icalcomponent_get_first_property(al, ICAL_ACKNOWLEDGED_PROPERTY)) {
                const icaltimetype at = icalproperty_get_acknowledged(ack);
                // A null ACKNOWLEDGED time leaves acknowledgedUtc empty.
                if (!icaltime_is_null_time(at))
                    alarm.acknowledgedUtc = instantOf(at, ack, root, local);
            }
            if (icalproperty* desc =
                    icalcomponent_get_first_property(al, ICAL_DESCRIPTION_PROPERTY))
                alarm.description = textOf(icalproperty_get_description(desc));
            // This point is reached only by alarms whose TRIGGER was read.
            comp.alarms.push_back(alarm);
        }
        out.components.push_back(std::move(comp));
    }
    // Everything kept has already been copied into numbers and QStrings, so the tree can go.
    icalcomponent_free(root);
    // Several alarms with the same fault give one line.
    problems.removeDuplicates();
    out.problems = problems;
    return out;
}

// The series' own component is the first one without a RECURRENCE-ID. A detached occurrence takes
// the component whose RECURRENCE-ID matches its start to the second. If none matches, or
// `detached` is false, the series' own is used, and null comes back when there is none.
const ReminderAlarms::Component* ReminderAlarms::componentFor(const QDateTime& occurrence,
                                                              bool detached) const {
    const Component* master = nullptr;
    const qint64 at = occurrence.toSecsSinceEpoch();
    for (const Component& c : components) {
        if (!c.recurrenceUtc) {
            if (!master) master = &c;
        } else if (detached && *c.recurrenceUtc == at) {
            return &c;
        }
    }
    return master;
}

std::vector<qint64> ReminderAlarms::triggers(const Alarm& alarm, const QDateTime& start,
                                             const QDateTime& end, bool allDay) {
    std::vector<qint64> out;
    qint64 first = 0;
    if (alarm.absolute) {
        first = alarm.absoluteUtc;
    } else {
        // A full-day event ends at the midnight after its last day.
        const QDateTime base = alarm.relatedToEnd ? (allDay ? end.addSecs(1) : end) : start;
        // An invalid base gives no moments at all.
        if (!base.isValid()) return out;
        // Whole days follow the wall clock; more than a century either way is no reminder.
        if (alarm.offsetDays > 36500 || alarm.offsetDays < -36500) return out;
        first = base.addDays(alarm.offsetDays).addSecs(alarm.offsetSecs).toSecsSinceEpoch();
    }
    out.push_back(first);
    // Repetitions are spaced in elapsed seconds from the first. Example: first 1000, repeat 2,
    // repeatSecs 300 gives 1000, 1300, 1600.
    for (int i = 1; i <= alarm.repeat; ++i) out.push_back(first + i * alarm.repeatSecs);
    return out;
}
