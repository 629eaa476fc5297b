#pragma once

// The pieces that more than one of StoreWriter's aspect files use: the text of
// times, the attendee lines, the parts of a series' file and the changes of its
// rules and date lists. Included only by StoreWriter.cpp (which defines them)
// and its aspect files (StoreWriterEvents.cpp, StoreWriterOccurrences.cpp,
// StoreWriterAttendees.cpp, StoreWriterTasks.cpp, StoreWriterCalendars.cpp).
// They are free functions here rather than private static members of
// StoreWriter so that StoreWriter.h, which the store includes, shows only the
// writer itself; a piece that one aspect uses stays in that aspect's file.

#include "platform/store/IcsDocument.h"
#include "platform/store/Series.h"
#include "platform/store/StoreWriter.h"
#include "platform/store/ZoneTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace calstore::detail::writing {

using Doc = IcsDocument;
using Comp = IcsDocument::Component;
using CompPtr = IcsDocument::ComponentPtr;
using Param = IcsDocument::Parameter;
using PropPtr = std::shared_ptr<IcsDocument::Property>;

// A day as "yyyyMMdd".
QByteArray dateText(qint64 days);
// A wall time as "yyyyMMddThhmmss".
QByteArray wallText(qint64 wall);

struct TimeValue {
    QByteArray value;
    QList<Param> parameters;
};

// An instant as a date or date-time value in the form given.
TimeValue formatTime(const TimeForm& form, qint64 utc, bool date, const ZoneTable& local);

// "yyyyMMdd" or "yyyyMMddThhmmss[Z]" on the given clock.
std::optional<qint64> parseTimeText(QByteArray text, const ZoneTable& clock, bool* isDate);

// A new UID, upper case.
QByteArray newUid();

// Gives the component exactly these attendees, reusing the line of an attendee
// with the same address (or, without one, the same name) so that what the
// model does not hold of it (RSVP, CUTYPE, delegation ...) stays.
void rewriteAttendees(Comp& comp, const QList<AttendeePtr>& attendees);

// Sets a text property, escaped; an empty value removes it.
void setText(Comp& comp, const QByteArray& name, const QString& value);

// The parts of one series' file that a change works on.
struct SeriesFile {
    Doc doc;
    CompPtr calendar;  // the VCALENDAR holding the events
    CompPtr master;
    std::vector<std::pair<CompPtr, const Component*>> overrides;  // in the series' order
    TimeForm form;

    // The override whose recurrence identifier names the instant.
    CompPtr overrideAt(qint64 utc, const ZoneTable& local,
                       const Component** stored = nullptr) const {
        for (const auto& [comp, c] : overrides) {
            if (c->recurrenceId && Series::recurrenceInstant(*c->recurrenceId, local) == utc) {
                if (stored) *stored = c;
                return comp;
            }
        }
        return nullptr;
    }
};

// The clock a TZID names: the form's own zone, a zone of the system, or (none
// or unknown) the local clock.
std::shared_ptr<const ZoneTable> zoneNamed(const QByteArray& tzid, const TimeForm& form,
                                           const std::shared_ptr<const ZoneTable>& local);

// Parses the series' file into its parts; false when it is not laid out as the
// series read from it says.
bool openSeries(const Series& series, const QByteArray& text,
                const std::shared_ptr<const ZoneTable>& local, SeriesFile* out);

// Stamps a changed component with `now` and counts up its SEQUENCE.
void stampComponent(Comp& comp, const QByteArray& now);

// The UNTIL that ends a rule with its last start before `cut`, in the form of
// the series' start (RFC 5545 3.3.10): the last date of an all-day series, the
// last wall time of a floating one, UTC for a start in UTC or with a zone.
Timing untilBefore(qint64 cut, bool allDay, Timing::Kind kind, const ZoneTable& local);
// Its text in an RRULE.
QByteArray untilText(const Timing& until);

// The RRULE value ended with its last start before `cut` (any COUNT goes), or
// after `count` starts (any UNTIL goes); its other parts as written.
QByteArray ruleEndingBefore(const QByteArray& rule, qint64 cut, bool allDay, Timing::Kind kind,
                            const ZoneTable& local);
QByteArray ruleCounting(const QByteArray& rule, int count);

// How many starts the rule gives before `beforeWall` (DTSTART counting as the first).
int startsBefore(const Series& series, size_t rule, qint64 beforeWall);

// Excludes the occurrence starting at `occ` from the series `master` heads.
void addExclusion(Comp& master, const TimeForm& form, qint64 occ, bool allDay,
                  const ZoneTable& local);

// Rewrites the values of EXDATE/RDATE lists: each kept value is mapped by
// `map` (none: dropped). Properties that lose every value go.
template <typename Map>
void rewriteLists(Comp& comp, const QByteArray& name, const TimeForm& oldForm,
                  const std::shared_ptr<const ZoneTable>& local, Map map) {
    for (const PropPtr& p : comp.properties(name)) {
        const auto clock = zoneNamed(p->parameterValue("TZID"), oldForm, local);
        QList<QByteArray> kept, inUtc;
        bool changed = false;
        QList<Param> parameters = p->parameters;
        for (const QByteArray& value : p->value.split(',')) {
            bool date = false;
            const auto utc = parseTimeText(value, *clock, &date);
            const std::optional<TimeValue> mapped = utc ? map(*utc, date, value) : std::nullopt;
            if (!utc) {
                kept << value;  // not understood: left alone
                continue;
            }
            if (!mapped) {
                changed = true;
                continue;
            }
            if (mapped->value != value || !mapped->parameters.isEmpty()) changed = true;
            if (mapped->value.endsWith('Z') && mapped->parameters.isEmpty() &&
                !p->parameterValue("TZID").isEmpty()) {
                // A UTC value cannot stand beside zoned ones: a line of its own.
                inUtc << mapped->value;
                changed = true;
                continue;
            }
            kept << mapped->value;
            if (!mapped->parameters.isEmpty()) parameters = mapped->parameters;
        }
        if (!changed) continue;
        if (!inUtc.isEmpty()) {
            auto utcLine = std::make_shared<IcsDocument::Property>();
            utcLine->name = name;
            utcLine->value = inUtc.join(',');
            comp.add(utcLine);
        }
        if (kept.isEmpty()) {
            comp.remove(p);
        } else {
            p->value = kept.join(',');
            if (parameters != p->parameters) {
                // The new form's parameters replace the old time parameters.
                QList<Param> others;
                for (const auto& param : p->parameters)
                    if (param.name != "TZID" && param.name != "VALUE") others << param;
                for (const auto& param : parameters)
                    if (param.name == "TZID" || param.name == "VALUE") others << param;
                p->parameters = others;
            }
            p->changed();
        }
    }
}

}  // namespace calstore::detail::writing
