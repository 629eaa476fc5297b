/*
 * Turns the bytes of one iCalendar file into an immutable Series, or a TaskRecord for task
 * calendars, plus a problem that refuses the file or notes that only warn. read() checks the size
 * and runs prescan() over the raw lines before libical parses anything; prescan() also keeps each
 * event's RRULE/EXRULE values and VALARM lines as written. After parsing, the calendars and items
 * are collected and their shared UID is checked. A ZoneResolver indexes the VTIMEZONEs, and a
 * ComponentReader reads each VEVENT in file order, consuming the prescanned rules and alarms by
 * position. readSeries() then sorts the events into a master and changed occurrences, keeps the
 * last change of each occurrence, sets the model rule and calls prepare().
 */
#include "platform/store/SeriesReader.h"

#include "platform/store/Libical.h"
#include "platform/store/StoreTime.h"
#include "platform/store/ZoneTable.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace calstore::detail {

using namespace civil;

namespace {

// Deeper nesting than any real calendar file has; a hostile file nesting
// thousands of components deep is refused before libical sees it.
constexpr int kMaxNesting = 16;
// Years up to which a VTIMEZONE's observances are laid out.
constexpr int kLastZoneYear = 2200;

// Frees the whole parsed tree when the handle goes out of scope, including on each early return
// from read(); every icalcomponent pointer taken from the tree is valid only while that handle
// lives.
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentHandle = std::unique_ptr<icalcomponent, ComponentDeleter>;

// An absent libical string becomes a null QString, so the callers' isEmpty() checks also cover a
// missing value.
QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Whether the bytes are UTF-8 as written (fromUtf8 replaces what is not).
bool isUtf8(const char* s) {
    // A missing value counts as valid, so it raises no note. The check is a round trip: a stray
    // 0xFF byte decodes to U+FFFD, which encodes back as three different bytes, so the comparison
    // fails.
    if (!s) return true;
    const QByteArray bytes(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

constexpr qsizetype kMaxLineLength = SeriesReader::kMaxLineLength;
// Observances and their extra onsets in a file's zone definitions; real ones
// have a few dozen, and each costs libical memory and the store a walk.
constexpr int kMaxZoneParts = 2000;
// UTC offsets beyond a day are no clock on Earth.
constexpr int kMaxZoneOffset = 24 * 3600 - 1;

// What the store checks of a file before libical reads it: whether it is
// safe to hand over, and the recurrence rules of its events as written (libical
// reads "INTERVAL=1e14" as 1 and forgets what it cannot hold).
struct Prescan {
    // The first reason to refuse the file; prescan's loop stops reading lines as soon as this is
    // set.
    QString problem;
    // Only lines directly inside a second-level VEVENT are taken; ComponentReader::addRule takes
    // one entry per rule it reads, so both sides must see the rules in the same order.
    QList<QByteArray> eventRules;  // RRULE and EXRULE values of the events, in order
    // The content lines of each event's VALARMs: one list per VEVENT in file
    // order, one entry per alarm.
    QList<QList<QList<QByteArray>>> eventAlarms;
};

// Matches the property name without regard to case, and only when ':' or ';' follows it.
// "rrule;X=1:FREQ=DAILY" matches "RRULE", but "RRULEX:..." does not. A line no longer than the
// name never matches.
bool startsWithName(const QByteArray& line, const char* name) {
    const qsizetype n = qsizetype(qstrlen(name));
    if (line.size() <= n || qstrnicmp(line.constData(), name, n) != 0) return false;
    return line.at(n) == ':' || line.at(n) == ';';
}

// The value of a content line: what follows the first colon outside quotes.
QByteArray valueOf(const QByteArray& line) {
    // Each double quote flips the state, so the colon in a parameter such as TZID="a:b" is
    // skipped. A line with no colon outside quotes gives an empty value.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"') quoted = !quoted;
        if (c == ':' && !quoted) return line.mid(i + 1);
    }
    return {};
}

// Splits the data at LF and drops a trailing CR. Folded continuation lines are joined into
// `logical`, and each complete logical line goes to finish(). `stack` holds the upper-cased BEGIN
// names, so its size is the depth of the line being read.
Prescan prescan(const QByteArray& data) {
    Prescan out;
    QList<QByteArray> stack;
    int zoneParts = 0;
    QByteArray logical;
    // BEGIN and END lines are handled before any property test, so they never end up in the rule
    // or alarm lists.
    auto finish = [&](const QByteArray& line) {
        if (line.size() > kMaxLineLength) {
            out.problem = QStringLiteral("has a line longer than %1 bytes").arg(kMaxLineLength);
            return;
        }
        if (line.size() >= 6 && qstrnicmp(line.constData(), "BEGIN:", 6) == 0) {
            const QByteArray name = line.mid(6).trimmed().toUpper();
            // With kMaxNesting at 16, the seventeenth open component refuses the file.
            if (stack.size() >= kMaxNesting) {
                out.problem = QStringLiteral("nests its components too deeply");
                return;
            }
            // STANDARD and DAYLIGHT are counted at any depth under a VTIMEZONE; RDATEs inside one
            // add their onsets below.
            if (stack.contains("VTIMEZONE") && (name == "STANDARD" || name == "DAYLIGHT"))
                ++zoneParts;
            // One alarm list is opened per VEVENT at the second level, so eventAlarms lines up
            // one-to-one with the events that readAlarms() counts off with eventIndex_.
            if (stack.size() == 1 && name == "VEVENT") out.eventAlarms.push_back({});
            // A VALARM opens a new entry only when it sits directly in such a VEVENT; alarms
            // nested deeper get no entry.
            if (stack.size() == 2 && stack.at(1) == "VEVENT" && name == "VALARM" &&
                !out.eventAlarms.isEmpty())
                out.eventAlarms.back().push_back({});
            stack.push_back(name);
        } else if (line.size() >= 4 && qstrnicmp(line.constData(), "END:", 4) == 0) {
            // END pops whatever is on top without checking its name; a stray END on an empty stack
            // is ignored.
            if (!stack.isEmpty()) stack.pop_back();
        } else if (stack.size() == 2 && stack.at(1) == "VEVENT" &&
                   (startsWithName(line, "RRULE") || startsWithName(line, "EXRULE"))) {
            out.eventRules.push_back(valueOf(line));
        } else if (stack.size() == 3 && stack.at(1) == "VEVENT" && stack.at(2) == "VALARM" &&
                   !out.eventAlarms.isEmpty() && !out.eventAlarms.back().isEmpty()) {
            // Stores the property lines of a VALARM at exactly the third level. The BEGIN:VALARM
            // and END:VALARM lines are excluded, and so are the lines of anything nested inside
            // the alarm.
            out.eventAlarms.back().back().push_back(line);
        } else if (stack.contains("VTIMEZONE") && startsWithName(line, "RDATE")) {
            // Each comma-separated value is one onset: "RDATE:20200101T000000,20210101T000000"
            // counts 2.
            zoneParts += int(valueOf(line).count(',')) + 1;
        }
        // Checked after every line, so the file is refused on the line that pushes the count past
        // kMaxZoneParts.
        if (zoneParts > kMaxZoneParts)
            out.problem = QStringLiteral("has time zone definitions with more than %1 onsets")
                              .arg(kMaxZoneParts);
    };
    qsizetype pos = 0;
    while (pos < data.size() && out.problem.isEmpty()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0) end = data.size();
        qsizetype stop = end;
        if (stop > pos && data.at(stop - 1) == '\r') --stop;
        // pos < data.size() here, so the first byte exists. An empty line fails the continuation
        // test and starts a new, empty logical line.
        const char first = data.at(pos);
        // Once the joined line is past kMaxLineLength, each later non-empty continuation adds a
        // single 'x' instead of its bytes. Memory stays bounded while finish() still sees the line
        // as too long.
        if ((first == ' ' || first == '\t') && stop > pos) {
            // A folded continuation of the line before.
            if (logical.size() <= kMaxLineLength)
                logical.append(data.constData() + pos + 1, stop - pos - 1);
            else if (stop - pos > 1)
                logical.append('x');
        } else {
            // isNull() tells "no line read yet" apart from an empty line, so the first physical
            // line does not finish a phantom one.
            if (!logical.isNull()) finish(logical);
            logical = QByteArray(data.constData() + pos, stop - pos);
            // An empty line is made non-null so it still counts as a line for the isNull() tests.
            if (logical.isNull()) logical = QByteArray("");
        }
        pos = end + 1;
    }
    // The last logical line has no following line to finish it, so it is finished here unless a
    // problem already stopped the scan.
    if (out.problem.isEmpty() && !logical.isNull()) finish(logical);
    return out;
}

// Why a rule's text cannot be used as written: a part out of range or not a
// number, an empty part, or no frequency. Empty when it is fine.
QString ruleTextProblem(const QByteArray& value) {
    // Checks the rule text as written: every part must have a value, the numeric parts must be in
    // range, and FREQ must appear. FREQ's own value and any unlisted part are only checked for
    // being non-empty.
    const QByteArray rule = value.trimmed();
    if (rule.isEmpty()) return QStringLiteral("is empty");
    bool hasFrequency = false;
    // The ranges follow the rule's calendar scale: some have a thirteenth
    // month, some years of up to 385 days.
    QByteArray scale;
    // RSCALE is looked up in a separate first pass, because the month and day ranges below depend
    // on it wherever it appears in the rule.
    for (const QByteArray& part : rule.split(';'))
        if (part.trimmed().toUpper().startsWith("RSCALE="))
            scale = part.mid(part.indexOf('=') + 1).trimmed().toUpper();
    const bool thirteenMonths = scale == "ETHIOPIC" || scale == "ETHIOPIC-AMETE-ALEM" ||
                                scale == "ETHIOAA" || scale == "COPTIC" || scale == "HEBREW";
    const bool longYears = scale == "HEBREW" || scale == "CHINESE" || scale == "DANGI";
    // Takes an optional sign followed by 1 to 12 digits, so toLongLong cannot overflow. "1e14"
    // fails the digit test. With zeroAllowed false, "+0" is rejected even though the range would
    // admit it.
    auto numberIn = [](const QByteArray& text, qint64 low, qint64 high, bool zeroAllowed) {
        QByteArray t = text;
        if (t.startsWith('+') || t.startsWith('-')) t = t.mid(1);
        if (t.isEmpty() || t.size() > 12) return false;
        for (char c : t)
            if (c < '0' || c > '9') return false;
        const qint64 v = text.toLongLong();
        if (v == 0 && !zeroAllowed) return false;
        return v >= low && v <= high;
    };
    for (const QByteArray& part : rule.split(';')) {
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = (eq < 0 ? part : part.left(eq)).trimmed().toUpper();
        const QByteArray v = eq < 0 ? QByteArray() : part.mid(eq + 1).trimmed();
        // Empty parts are skipped, such as the one after a trailing ';' in "FREQ=DAILY;".
        if (name.isEmpty()) continue;
        if (v.isEmpty()) return QStringLiteral("has an empty %1").arg(QString::fromLatin1(name));
        // The message quotes at most the first 64 bytes of the offending part.
        const QString shown = QString::fromUtf8(part.left(64));
        bool ok = true;
        if (name == "FREQ") {
            hasFrequency = true;
        } else if (name == "INTERVAL") {
            // INTERVAL must be unsigned and between 1 and 32767.
            ok = !v.startsWith('-') && !v.startsWith('+') && numberIn(v, 1, 32767, false);
        } else if (name == "COUNT") {
            // COUNT refuses a minus sign but accepts a leading '+', up to the largest 32-bit
            // signed value.
            ok = !v.startsWith('-') && numberIn(v, 1, 2147483647, false);
        } else {
            struct Range {
                const char* name;
                int low, high;
                bool signedValues;
            };
            // Long-year scales allow 385 year days and 55 weeks, the others 366 and 53. BYSETPOS
            // shares the year-day bound.
            const int yearDays = longYears ? 385 : 366, weeks = longYears ? 55 : 53;
            const Range ranges[] = {
                {"BYSECOND", 0, 60, false},
                {"BYMINUTE", 0, 59, false},
                {"BYHOUR", 0, 23, false},
                {"BYMONTHDAY", -31, 31, true},
                {"BYYEARDAY", -yearDays, yearDays, true},
                {"BYWEEKNO", -weeks, weeks, true},
                {"BYSETPOS", -yearDays, yearDays, true},
                {"BYMONTH", 1, thirteenMonths ? 13 : 12, false},
            };
            // For unsigned parts zero is allowed (BYHOUR=0), but a sign is not. Signed parts
            // refuse zero, so BYMONTHDAY=0 and BYWEEKNO=-0 both fail.
            for (const Range& r : ranges) {
                if (name != r.name) continue;
                for (QByteArray item : v.split(',')) {
                    item = item.trimmed();
                    // A leap-month suffix is dropped before the range test: "5L" is checked as 5.
                    if (name == "BYMONTH" && item.endsWith('L')) item.chop(1);  // leap months
                    if (!r.signedValues && (item.startsWith('-') || item.startsWith('+')))
                        ok = false;
                    if (!numberIn(item, r.low, r.high, !r.signedValues)) ok = false;
                }
            }
            // Each BYDAY item ends in a two-letter weekday code, optionally preceded by a nonzero
            // ordinal from -53 to 53. "-1FR" passes; "0MO" and "1XX" fail.
            if (name == "BYDAY") {
                for (QByteArray item : v.split(',')) {
                    item = item.trimmed().toUpper();
                    if (item.size() < 2) {
                        ok = false;
                        continue;
                    }
                    static const QByteArray days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
                    const QByteArray code = item.right(2);
                    if (std::find(std::begin(days), std::end(days), code) == std::end(days))
                        ok = false;
                    const QByteArray n = item.left(item.size() - 2);
                    if (!n.isEmpty() && !numberIn(n, -53, 53, false)) ok = false;
                }
            }
        }
        if (!ok) return QStringLiteral("has %1 out of range").arg(shown);
    }
    if (!hasFrequency) return QStringLiteral("has no FREQ");
    return {};
}

// Seconds from the civil-day epoch of daysFromCivil, counted on the wall clock with no zone
// applied. A date counts as its midnight.
qint64 wallOf(const icaltimetype& t) {
    qint64 w = daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay;
    if (!t.is_date) w += t.hour * 3600 + t.minute * 60 + t.second;
    return w;
}

// Loose bounds only: the day may be up to 31 in any month, and second 60 is allowed. timing()
// checks the real length of the month separately.
bool plausible(const icaltimetype& t) {
    return !icaltime_is_null_time(t) && t.year >= 1 && t.year <= 9999 && t.month >= 1 &&
           t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
           t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60;
}

// Reads the wall time as UTC, as LAST-MODIFIED, DTSTAMP and X-MOZ-LASTACK are written. An
// implausible value gives an invalid QDateTime.
QDateTime utcDateTime(const icaltimetype& t) {
    if (!plausible(t)) return {};
    return QDateTime::fromSecsSinceEpoch(wallOf(t), Qt::UTC);
}

// Zone names are looked up as files of the system's zone database, so a TZID
// from a file only gets there when it is a plain name ("Europe/Berlin",
// "Etc/GMT+5"): nothing that climbs out of the database or names a device.
bool looksLikeZoneName(const QByteArray& id) {
    if (id.isEmpty() || id.size() > 64 || id.startsWith('/') || id.contains("..")) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// The zones of one file: TZIDs resolve to the system's zone of that name when
// it has one, else to the file's own VTIMEZONE, else to a known zone hidden in
// the TZID (prefixed names, Windows names). Resolutions are cached process-wide.
class ZoneResolver final {
public:
    // Indexes the VTIMEZONEs of one calendar by their TZID. A repeated TZID replaces the earlier
    // one, so the last definition in the calendar wins. The stored pointers belong to the parsed
    // tree.
    explicit ZoneResolver(icalcomponent* calendar) {
        for (icalcomponent* c =
                 icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT);
             c; c = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
            if (p) definitions_.insert(text(icalproperty_get_tzid(p)), c);
        }
    }

    // Without a notes list, a refused definition is still refused, but nothing is reported.
    void setNotes(QStringList* notes) { notes_ = notes; }
    // Whether the TZID names a definition refused (and reported) for its offsets.
    bool refused(const QString& tzid) const { return refused_.contains(tzid); }

    // A TZID already defined keeps its definition, so across several calendars the first
    // calendar's definition wins.
    void addDefinitionsFrom(icalcomponent* calendar) {
        ZoneResolver more(calendar);
        for (auto it = more.definitions_.constBegin(); it != more.definitions_.constEnd(); ++it)
            if (!definitions_.contains(it.key())) definitions_.insert(it.key(), it.value());
    }

    // The per-file cache keeps null results too, so a TZID that failed is not looked up again and
    // its refusal is noted only once.
    std::shared_ptr<const ZoneTable> resolve(const QString& tzid) {
        auto local = resolved_.constFind(tzid);
        if (local != resolved_.constEnd()) return *local;
        auto zone = lookUp(tzid);
        resolved_.insert(tzid, zone);
        return zone;
    }

private:
    // Both process-wide caches are function-local statics guarded by this one mutex; they outlive
    // every file read.
    static std::mutex& cacheMutex() {
        static std::mutex m;
        return m;
    }
    static QHash<QString, std::shared_ptr<const ZoneTable>>& systemCache() {
        static QHash<QString, std::shared_ptr<const ZoneTable>> cache;
        return cache;
    }
    static QHash<QByteArray, std::shared_ptr<const ZoneTable>>& definedCache() {
        static QHash<QByteArray, std::shared_ptr<const ZoneTable>> cache;
        return cache;
    }

    // The lock is dropped while the table is built, so two threads may build the same zone; the
    // later insert replaces the earlier one and both results are usable. A null result is cached
    // as well, so an unknown name is not asked of Qt again.
    static std::shared_ptr<const ZoneTable> systemZone(const QString& id) {
        {
            std::lock_guard<std::mutex> lock(cacheMutex());
            auto it = systemCache().constFind(id);
            if (it != systemCache().constEnd()) return *it;
        }
        std::shared_ptr<const ZoneTable> table;
        const QByteArray ianaId = id.toUtf8();
        if (looksLikeZoneName(ianaId)) {
            // These names all share the UTC table; timing() compares the resolved table with
            // ZoneTable::utc() to turn such times into the Utc kind.
            if (ianaId == "UTC" || ianaId == "Etc/UTC" || ianaId == "GMT" || ianaId == "Z") {
                table = ZoneTable::utc();
            } else {
                // Only names of the zone database: Qt also takes any word as a
                // zone of its own (read as UTC), which would hide the file's
                // definition of that TZID.
                if (QTimeZone::isTimeZoneIdAvailable(ianaId)) {
                    QTimeZone zone(ianaId);
                    if (zone.isValid()) table = ZoneTable::forTimeZone(zone);
                }
            }
        }
        std::lock_guard<std::mutex> lock(cacheMutex());
        systemCache().insert(id, table);
        return table;
    }

    // The order is: a system zone of that exact name, then the file's own definition, then name
    // tails, then a Windows name. A definition refused for its offsets returns at once and skips
    // the later fallbacks.
    std::shared_ptr<const ZoneTable> lookUp(const QString& tzid) {
        if (auto zone = systemZone(tzid)) return zone;
        if (icalcomponent* definition = definitions_.value(tzid)) {
            if (!offsetsPlausible(definition)) {
                refused_.insert(tzid);
                if (notes_)
                    *notes_ << QStringLiteral(
                                   "has a time zone \"%1\" with a UTC offset of a day "
                                   "or more; its times are read as local time")
                                   .arg(tzid);
                return nullptr;
            }
            if (auto zone = fromDefinition(tzid, definition)) return zone;
        }
        // "/mozilla.org/20050126_1/America/New_York",
        // "/softwarestudio.org/Olson_20011030_5/Europe/Berlin"
        for (qsizetype slash = tzid.indexOf(QLatin1Char('/')); slash >= 0;
             slash = tzid.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString tail = tzid.mid(slash + 1);
            if (tail.contains(QLatin1Char('/')))
                if (auto zone = systemZone(tail)) return zone;
        }
        // Qt's table maps a Windows zone name to its default zone-database name; an unknown name
        // gives an empty result.
        const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(tzid.toUtf8());
        if (!windows.isEmpty())
            if (auto zone = systemZone(QString::fromUtf8(windows))) return zone;
        return nullptr;
    }

    // Looks at every property of every observance; properties other than the two offsets leave
    // offset at 0 and pass. Any offset beyond ±86399 seconds refuses the whole definition.
    static bool offsetsPlausible(icalcomponent* definition) {
        for (icalcomponent* o = icalcomponent_get_first_component(definition, ICAL_ANY_COMPONENT);
             o; o = icalcomponent_get_next_component(definition, ICAL_ANY_COMPONENT)) {
            for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_ANY_PROPERTY); p;
                 p = icalcomponent_get_next_property(o, ICAL_ANY_PROPERTY)) {
                int offset = 0;
                if (icalproperty_isa(p) == ICAL_TZOFFSETFROM_PROPERTY)
                    offset = icalproperty_get_tzoffsetfrom(p);
                else if (icalproperty_isa(p) == ICAL_TZOFFSETTO_PROPERTY)
                    offset = icalproperty_get_tzoffsetto(p);
                if (offset > kMaxZoneOffset || offset < -kMaxZoneOffset) return false;
            }
        }
        return true;
    }

    // A zone laid out from a VTIMEZONE's observances: each onset (DTSTART, the
    // RRULE's occurrences, RDATEs) is a transition to its TZOFFSETTO.
    static std::shared_ptr<const ZoneTable> fromDefinition(const QString& tzid,
                                                           icalcomponent* definition) {
        // The key is the SHA-1 of the definition's serialized text, which includes its TZID.
        // Identical VTIMEZONEs in different files therefore share one table.
        const char* ical = icalcomponent_as_ical_string(definition);
        const QByteArray key =
            QCryptographicHash::hash(QByteArray(ical ? ical : ""), QCryptographicHash::Sha1);
        {
            std::lock_guard<std::mutex> lock(cacheMutex());
            auto it = definedCache().constFind(key);
            if (it != definedCache().constEnd()) return *it;
        }
        std::vector<ZoneTable::Transition> transitions;
        int initialOffset = 0;
        qint64 earliest = std::numeric_limits<qint64>::max();
        // Observances are laid out only up to the start of kLastZoneYear; later onsets are not
        // produced.
        const qint64 lastWall = daysFromCivil(kLastZoneYear, 1, 1) * kSecondsPerDay;
        for (icalcomponent* o = icalcomponent_get_first_component(definition, ICAL_ANY_COMPONENT);
             o; o = icalcomponent_get_next_component(definition, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(o);
            // Only STANDARD and DAYLIGHT observances carry onsets; other subcomponents are
            // skipped.
            if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
            icalproperty* start = icalcomponent_get_first_property(o, ICAL_DTSTART_PROPERTY);
            icalproperty* from = icalcomponent_get_first_property(o, ICAL_TZOFFSETFROM_PROPERTY);
            icalproperty* to = icalcomponent_get_first_property(o, ICAL_TZOFFSETTO_PROPERTY);
            if (!start || !from || !to) continue;
            const icaltimetype startTime = icalvalue_get_datetime(icalproperty_get_value(start));
            if (!plausible(startTime)) continue;
            const int offsetFrom = icalproperty_get_tzoffsetfrom(from);
            const int offsetTo = icalproperty_get_tzoffsetto(to);
            const qint64 startWall = wallOf(startTime);
            std::vector<qint64> onsets{startWall};
            for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_ANY_PROPERTY); p;
                 p = icalcomponent_get_next_property(o, ICAL_ANY_PROPERTY)) {
                const icalproperty_kind pk = icalproperty_isa(p);
                if (pk == ICAL_RRULE_PROPERTY) {
                    auto spec = RuleFields::fromLibical(icalproperty_get_rrule(p), QString());
                    if (!spec) continue;
                    RecurrenceExpander walk(*spec, startWall, false);
                    walk.setStepLimit(Series::kMaxStepsPerQuery);
                    // At most 1000 onsets per RRULE, and the walk is further bounded by the step
                    // limit and by lastWall.
                    for (int n = 0; n < 1000; ++n) {
                        auto w = walk.next(lastWall);
                        if (!w) break;
                        if (spec->count > 0 && n >= spec->count) break;
                        if (spec->until) {
                            // A UTC UNTIL is moved to the observance's wall clock with the offset
                            // in force before the onset. With UNTIL 01:00Z and TZOFFSETFROM +0100,
                            // onsets up to 02:00 wall are kept. Any other UNTIL is compared as a
                            // wall time.
                            const qint64 limit = spec->until->kind == Timing::Kind::Utc
                                                     ? spec->until->wall + offsetFrom
                                                     : spec->until->wall;
                            if (*w > limit) break;
                        }
                        onsets.push_back(*w);
                    }
                } else if (pk == ICAL_RDATE_PROPERTY) {
                    const icaldatetimeperiodtype r = icalproperty_get_rdate(p);
                    // An RDATE adds its start wall time; only a plausible time is taken.
                    if (plausible(r.time)) onsets.push_back(wallOf(r.time));
                }
            }
            for (qint64 w : onsets) {
                // An onset is written in the time before the change, so its instant is wall minus
                // TZOFFSETFROM. For example, 03:00 wall with +0200 gives 01:00 UTC, after which
                // the offset is TZOFFSETTO. The offset before the earliest onset becomes the
                // zone's initial offset.
                transitions.push_back({w - offsetFrom, offsetTo});
                if (w - offsetFrom < earliest) {
                    earliest = w - offsetFrom;
                    initialOffset = offsetFrom;
                }
            }
        }
        // A definition with no usable observance gives null and is not cached; lookUp then falls
        // back to the name heuristics.
        if (transitions.empty()) return nullptr;
        auto table = ZoneTable::fromTransitions(tzid, initialOffset, std::move(transitions));
        std::lock_guard<std::mutex> lock(cacheMutex());
        definedCache().insert(key, table);
        return table;
    }

    // Raw pointers into the parsed tree: the resolver must not outlive the ComponentHandle of its
    // file.
    QHash<QString, icalcomponent*> definitions_;
    QHash<QString, std::shared_ptr<const ZoneTable>> resolved_;
    QSet<QString> refused_;
    QStringList* notes_ = nullptr;
};

// Reads VEVENT and VTODO properties into the store's types. It holds two cursors into the
// prescanned lists: ruleIndex_ moves on with each rule, and eventIndex_ with each event whose
// alarms are read. Events and their rules must therefore be read once each, in file order.
// Warnings go to the shared notes list; a returned non-empty string refuses the file.
class ComponentReader final {
public:
    ComponentReader(ZoneResolver& zones, QStringList& notes, QList<QByteArray> rawRules,
                    QList<QList<QList<QByteArray>>> rawAlarms)
        : zones_(zones),
          notes_(notes),
          rawRules_(std::move(rawRules)),
          rawAlarms_(std::move(rawAlarms)) {}

    // A date or date-time value of a property, on the clock its TZID names.
    std::optional<Timing> timing(icalproperty* p, const icaltimetype& t) {
        // A day past the end of its month is recorded in impossibleDate_ for the caller's message:
        // 2023-02-30 is kept as "2023-02-30" and gives no timing. Otherwise the kind is chosen in
        // this order: a date, a UTC time ('Z'), a TZID resolved to a zone (or to UTC), and
        // floating for everything else.
        if (!plausible(t)) return std::nullopt;
        if (t.day > daysInMonth(t.year, t.month)) {
            impossibleDate_ = QStringLiteral("%1-%2-%3")
                                  .arg(t.year, 4, 10, QLatin1Char('0'))
                                  .arg(t.month, 2, 10, QLatin1Char('0'))
                                  .arg(t.day, 2, 10, QLatin1Char('0'));
            return std::nullopt;
        }
        Timing out;
        out.wall = wallOf(t);
        if (t.is_date) {
            out.kind = Timing::Kind::Date;
            return out;
        }
        if (icaltime_is_utc(t)) {
            out.kind = Timing::Kind::Utc;
            return out;
        }
        icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        const QString tzid = tz ? text(icalparameter_get_tzid(tz)) : QString();
        if (tzid.isEmpty()) {
            // A TZID parameter that is present but empty is floating and noted; a missing
            // parameter is floating without a note.
            if (tz) notes_ << QStringLiteral("has an empty TZID, read as local time");
            out.kind = Timing::Kind::Floating;
            return out;
        }
        out.zone = zones_.resolve(tzid);
        if (!out.zone) {
            // Definitions refused for their offsets were already reported by the resolver, so only
            // truly unknown zones are noted here.
            if (!zones_.refused(tzid))
                notes_ << QStringLiteral("has an unknown time zone \"%1\", read as local time")
                              .arg(tzid);
            out.kind = Timing::Kind::Floating;
        } else if (out.zone == ZoneTable::utc()) {
            out.kind = Timing::Kind::Utc;
            out.zone.reset();
        } else {
            out.kind = Timing::Kind::Zoned;
        }
        return out;
    }

    // Takes DATE, DATE-TIME and the time of a DATE-TIME-PERIOD only. Other value types, including
    // PERIOD, give none, which is why readExtraDate() reads periods itself.
    std::optional<Timing> timingOfValue(icalproperty* p) {
        icalvalue* v = icalproperty_get_value(p);
        if (!v) return std::nullopt;
        switch (icalvalue_isa(v)) {
            case ICAL_DATE_VALUE:
                return timing(p, icalvalue_get_date(v));
            case ICAL_DATETIME_VALUE:
                return timing(p, icalvalue_get_datetime(v));
            case ICAL_DATETIMEPERIOD_VALUE:
                return timing(p, icalvalue_get_datetimeperiod(v).time);
            default:
                return std::nullopt;
        }
    }

    // NEEDS-ACTION and any unlisted value map to the needs-action status; COMPLETED and IN-PROCESS
    // are kept as their iCalendar words.
    static QString partstatText(icalparameter_partstat s) {
        switch (s) {
            case ICAL_PARTSTAT_ACCEPTED:
                return AttendeeStatusAccepted;
            case ICAL_PARTSTAT_DECLINED:
                return AttendeeStatusDeclined;
            case ICAL_PARTSTAT_TENTATIVE:
                return AttendeeStatusTentative;
            case ICAL_PARTSTAT_DELEGATED:
                return AttendeeStatusDelegated;
            case ICAL_PARTSTAT_COMPLETED:
                return QStringLiteral("COMPLETED");
            case ICAL_PARTSTAT_INPROCESS:
                return QStringLiteral("IN-PROCESS");
            default:
                return AttendeeStatusNeedsAction;
        }
    }

    // REQ-PARTICIPANT and any unlisted role map to required.
    static QString roleText(icalparameter_role r) {
        switch (r) {
            case ICAL_ROLE_CHAIR:
                return AttendeeRoleChair;
            case ICAL_ROLE_OPTPARTICIPANT:
                return AttendeeRoleOptional;
            case ICAL_ROLE_NONPARTICIPANT:
                return AttendeeRoleNonParticipant;
            default:
                return AttendeeRoleRequired;
        }
    }

    // A missing CN, PARTSTAT or ROLE keeps the default set above. The address is used as written,
    // except that a bare "mailto:" in any case gives an empty QUrl.
    static AttendeePtr attendee(icalproperty* p) {
        const QString address = text(icalproperty_get_attendee(p));
        QString name, status = AttendeeStatusNeedsAction, role = AttendeeRoleRequired;
        if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
            name = text(icalparameter_get_cn(cn));
        if (icalparameter* ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
            status = partstatText(icalparameter_get_partstat(ps));
        if (icalparameter* rp = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER))
            role = roleText(icalparameter_get_role(rp));
        // "mailto:" alone stands for an attendee known only by name.
        const bool noAddress = address.compare(QStringLiteral("mailto:"), Qt::CaseInsensitive) == 0;
        return std::make_shared<Attendee>(noAddress ? QUrl() : QUrl(address), name, status, role);
    }

    // One VEVENT as read; hasRecurrenceId decides in readSeries() whether it becomes the master or
    // a changed occurrence.
    struct EventParts {
        Component component;
        std::vector<RuleFields> rules;
        std::vector<RuleFields> exceptionRules;
        std::vector<ExtraDate> extraDates;
        std::vector<Timing> exceptionDates;
        bool hasRecurrenceId = false;
    };

    // Adds a rule as libical read it, checked against the rule as written
    // (which libical may have read otherwise); false when there is no rule.
    bool addRule(EventParts& out, bool exception, std::optional<RuleFields> spec) {
        // The next written rule is taken even when libical gave no rule, so the cursor stays
        // aligned with the file. Past the end of the list, the written text is null and is not
        // checked.
        const QByteArray written =
            ruleIndex_ < rawRules_.size() ? rawRules_.at(ruleIndex_) : QByteArray();
        ++ruleIndex_;
        const QString writtenProblem = written.isNull() ? QString() : ruleTextProblem(written);
        // With written "FREQ=DAILY;INTERVAL=1e14", the rule gets the problem "has INTERVAL=1e14
        // out of range" and keeps the text as written. Its libical form is dropped, and the note
        // reads "has a recurrence rule it cannot use (it has INTERVAL=1e14 out of range); only its
        // first occurrence is shown".
        if (!writtenProblem.isEmpty()) {
            // Kept as written, so that a save does not change it, but not expanded.
            if (!spec) spec = RuleFields();
            spec->text = QString::fromUtf8(written);
            spec->libical.reset();
            spec->problem = writtenProblem;
        }
        // False only when libical gave nothing and the written text raised no problem; readRule()
        // then refuses the event.
        if (!spec) return false;
        if (!spec->reduced.isEmpty())
            notes_ << QStringLiteral("has a recurrence rule with %1").arg(spec->reduced);
        if (!spec->problem.isEmpty())
            notes_ << (exception ? QStringLiteral("has an exception rule it cannot use (it %1); it "
                                                  "excludes nothing")
                                 : QStringLiteral("has a recurrence rule it cannot use (it %1); "
                                                  "only its first occurrence is shown"))
                          .arg(spec->problem);
        (exception ? out.exceptionRules : out.rules).push_back(*spec);
        return true;
    }

    // Reads one VEVENT; answers the problem when it cannot be used.
    QString event(icalcomponent* c, EventParts& out) {
        // Properties are read in the order libical holds them; the first one that refuses the
        // event ends the read.
        EventFields fields;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            const QString problem = eventProperty(p, out, fields);
            if (!problem.isEmpty()) return problem;
        }
        Component& comp = out.component;
        if (!fields.start) {
            // A changed occurrence may leave its start to the recurrence identifier.
            if (!comp.recurrenceId) return QStringLiteral("has an event without a start");
            fields.start = comp.recurrenceId;
        }
        comp.start = *fields.start;
        // LAST-MODIFIED takes precedence over DTSTAMP; both come from utcDateTime(), so an
        // implausible one counts as absent.
        comp.details.stamp = fields.lastModified.isValid() ? fields.lastModified : fields.dtstamp;
        // readAlarms() must run once for every event read, since it advances eventIndex_.
        // readLength() comes after the start is settled, because the length depends on the start's
        // kind.
        readAlarms(c, comp.details, fields.alarmsAcknowledged);
        readLength(fields, comp);
        return QString();
    }

    // The alarms of the next VEVENT of the file, from their lines as written
    // (libical forgets what it cannot read, and the alarm must show as what it
    // is). An alarm libical sees that the lines do not hold still counts.
    // `acknowledged` is when the event's alarms were all marked seen.
    void readAlarms(icalcomponent* c, Details& details, const QDateTime& acknowledged) {
        // An event beyond the prescanned lists gets no written alarms; the alarms are indexed by
        // their position within the event.
        const qsizetype at = eventIndex_++;
        const auto& raw = at < rawAlarms_.size() ? rawAlarms_.at(at) : QList<QList<QByteArray>>();
        int index = 0;
        for (const auto& lines : raw) {
            details.alarms << Alarm::fromLines(lines, index++);
            Alarm& a = details.alarms.back();
            // The event-wide acknowledgement is applied unless the alarm's own is later. If the
            // event says 10:00, an alarm acknowledged at 09:00 becomes 10:00, and one at 11:00
            // stays.
            if (acknowledged.isValid() &&
                !(a.acknowledged.isValid() && a.acknowledged > acknowledged))
                a.acknowledged = acknowledged;
            if (a.problem != Alarm::Problem::None)
                notes_ << QStringLiteral("has an alarm that %1").arg(a.problemText());
            else if (!a.hasTrigger())
                notes_ << (a.kind == Alarm::Kind::NoTrigger
                               ? QStringLiteral("has an alarm without a TRIGGER")
                               : QStringLiteral("has an alarm with an unreadable TRIGGER"));
        }
        // When libical sees a VALARM but no lines were captured for it, one placeholder alarm
        // without a trigger at index 0 stands for it, so the event still shows an alarm.
        if (details.alarms.isEmpty() &&
            icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT) != nullptr) {
            Alarm unread;
            unread.kind = Alarm::Kind::NoTrigger;
            unread.index = 0;
            details.alarms << unread;
        }
    }

    // A later property of the same kind overwrites an earlier one; PRIORITY is clamped to 0..9. No
    // property refuses a task, so the answer is always empty.
    QString task(icalcomponent* c, TaskRecord& out) {
        QDateTime lastModified, dtstamp;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
            switch (icalproperty_isa(p)) {
                case ICAL_SUMMARY_PROPERTY:
                    out.title = text(icalproperty_get_summary(p));
                    break;
                case ICAL_DESCRIPTION_PROPERTY:
                    out.notes = text(icalproperty_get_description(p));
                    break;
                case ICAL_URL_PROPERTY:
                    out.url = QUrl(text(icalproperty_get_url(p)));
                    break;
                case ICAL_DUE_PROPERTY:
                    out.due = timingOfValue(p);
                    break;
                case ICAL_COMPLETED_PROPERTY:
                    out.completed = timingOfValue(p);
                    break;
                case ICAL_STATUS_PROPERTY:
                    out.completedStatus = icalproperty_get_status(p) == ICAL_STATUS_COMPLETED;
                    break;
                case ICAL_PRIORITY_PROPERTY:
                    out.priority = qBound(0, icalproperty_get_priority(p), 9);
                    break;
                case ICAL_LASTMODIFIED_PROPERTY:
                    lastModified = utcDateTime(icalproperty_get_lastmodified(p));
                    break;
                case ICAL_DTSTAMP_PROPERTY:
                    dtstamp = utcDateTime(icalproperty_get_dtstamp(p));
                    break;
                default:
                    break;
            }
        }
        out.stamped = lastModified.isValid() ? lastModified : dtstamp;
        return QString();
    }

private:
    // What the properties of one VEVENT give besides its component's fields.
    struct EventFields {
        // Values needed only to finish the event after all its properties are read: start, end and
        // DURATION together give the length, and the two stamps pick the details' stamp.
        std::optional<Timing> start, end;
        std::optional<icaldurationtype> duration;
        QDateTime lastModified, dtstamp;
        QDateTime alarmsAcknowledged;  // X-MOZ-LASTACK
    };

    // Reads one property of a VEVENT; answers the problem when the event
    // cannot be used.
    QString eventProperty(icalproperty* p, EventParts& out, EventFields& fields) {
        Component& comp = out.component;
        switch (icalproperty_isa(p)) {
            case ICAL_DTSTART_PROPERTY:
                // Cleared before each read, so a date left over from an earlier property is not
                // blamed for this one.
                impossibleDate_.clear();
                fields.start = timingOfValue(p);
                if (!fields.start && !impossibleDate_.isEmpty())
                    return QStringLiteral("has a start on a day that does not exist (%1)")
                        .arg(impossibleDate_);
                // An unreadable DTSTART refuses the event; an unreadable DTEND on a possible day
                // (below) leaves the event without an end, so its length comes from DURATION or
                // the default.
                if (!fields.start) return QStringLiteral("has an unreadable start");
                break;
            case ICAL_DTEND_PROPERTY:
                impossibleDate_.clear();
                fields.end = timingOfValue(p);
                if (!fields.end && !impossibleDate_.isEmpty())
                    return QStringLiteral("has an end on a day that does not exist (%1)")
                        .arg(impossibleDate_);
                break;
            case ICAL_DURATION_PROPERTY:
                // Kept raw; readLength() decides how it counts, since that depends on whether the
                // start is a date.
                fields.duration = icalproperty_get_duration(p);
                break;
            case ICAL_RECURRENCEID_PROPERTY:
                return readRecurrenceId(p, out);
            case ICAL_SUMMARY_PROPERTY:
                comp.details.title = text(icalproperty_get_summary(p));
                if (!isUtf8(icalproperty_get_summary(p)))
                    notes_ << QStringLiteral(
                        "has a title that is not valid UTF-8; its bytes that are not were "
                        "replaced");
                break;
            case ICAL_LOCATION_PROPERTY:
                comp.details.location = text(icalproperty_get_location(p));
                break;
            case ICAL_DESCRIPTION_PROPERTY:
                comp.details.notes = text(icalproperty_get_description(p));
                break;
            case ICAL_URL_PROPERTY:
                comp.details.url = QUrl(text(icalproperty_get_url(p)));
                break;
            case ICAL_STATUS_PROPERTY:
                // Only STATUS:CANCELLED marks the event cancelled; any other status leaves the
                // flag false.
                comp.details.cancelled = icalproperty_get_status(p) == ICAL_STATUS_CANCELLED;
                break;
            case ICAL_LASTMODIFIED_PROPERTY:
                fields.lastModified = utcDateTime(icalproperty_get_lastmodified(p));
                break;
            case ICAL_DTSTAMP_PROPERTY:
                fields.dtstamp = utcDateTime(icalproperty_get_dtstamp(p));
                break;
            case ICAL_ATTENDEE_PROPERTY:
                comp.details.attendees << attendee(p);
                break;
            case ICAL_RRULE_PROPERTY:
            case ICAL_EXRULE_PROPERTY:
                return readRule(p, out);
            case ICAL_RDATE_PROPERTY:
                return readExtraDate(p, out);
            case ICAL_XLICERROR_PROPERTY:
                return readLibicalError(p, out);
            case ICAL_EXDATE_PROPERTY:
                return readExceptionDate(p, out);
            case ICAL_X_PROPERTY:
                // Some clients mark the event's alarms seen up to a moment
                // here rather than on each alarm.
                if (const char* name = icalproperty_get_x_name(p);
                    name && qstricmp(name, "X-MOZ-LASTACK") == 0) {
                    const char* value = icalproperty_get_x(p);
                    // The value is parsed as an iCalendar date-time and read as UTC; an unparsable
                    // value gives an invalid QDateTime, which readAlarms() ignores.
                    fields.alarmsAcknowledged =
                        utcDateTime(icaltime_from_string(value ? value : ""));
                }
                break;
            default:
                break;
        }
        return QString();
    }

    QString readRecurrenceId(icalproperty* p, EventParts& out) {
        Component& comp = out.component;
        comp.recurrenceId = timingOfValue(p);
        // Set before the check, but an unreadable identifier returns a problem that refuses the
        // whole event.
        out.hasRecurrenceId = true;
        if (icalparameter* range = icalproperty_get_first_parameter(p, ICAL_RANGE_PARAMETER))
            comp.thisAndFuture = icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
        if (!comp.recurrenceId) return QStringLiteral("has an unreadable recurrence identifier");
        return QString();
    }

    QString readRule(icalproperty* p, EventParts& out) {
        const bool exception = icalproperty_isa(p) == ICAL_EXRULE_PROPERTY;
        const icalrecurrencetype r =
            exception ? icalproperty_get_exrule(p) : icalproperty_get_rrule(p);
        // The text libical gives back goes with the parsed rule; addRule() then compares both with
        // the rule as written.
        if (!addRule(out, exception,
                     RuleFields::fromLibical(r, text(icalproperty_get_value_as_string(p)))))
            return QStringLiteral("has an unreadable recurrence rule");
        return QString();
    }

    QString readExtraDate(icalproperty* p, EventParts& out) {
        icalvalue* v = icalproperty_get_value(p);
        // A value-less RDATE is skipped without a note.
        if (!v) return QString();
        ExtraDate extra;
        // A period (start and end, or start and length; VALUE=PERIOD or told
        // by its form) has no time of its own: it is read first.
        icalperiodtype period = icalperiodtype_null_period();
        if (icalvalue_isa(v) == ICAL_PERIOD_VALUE)
            period = icalvalue_get_period(v);
        else if (icalvalue_isa(v) == ICAL_DATETIMEPERIOD_VALUE)
            period = icalvalue_get_datetimeperiod(v).period;
        // libical's null period marks a plain date or date-time; a period is recognised by its
        // non-null start.
        const bool isPeriod = !icaltime_is_null_time(period.start);
        auto at = isPeriod ? timing(p, period.start) : timingOfValue(p);
        if (!at) return QStringLiteral("has an unreadable RDATE");
        extra.start = *at;
        if (isPeriod) {
            if (!icaltime_is_null_time(period.end)) {
                extra.periodEnd = timing(p, period.end);
            } else {
                // A negative period length counts as zero. "20240101T100000Z/PT1H30M" gives {0
                // days, 5400 seconds}, and P1W gives {7, 0}.
                const icaldurationtype d = period.duration;
                extra.periodDuration =
                    Duration{d.is_neg ? 0 : qint64(d.days) + 7 * qint64(d.weeks),
                             d.is_neg ? 0 : qint64(d.hours) * 3600 + d.minutes * 60 + d.seconds};
            }
        }
        out.extraDates.push_back(extra);
        return QString();
    }

    // libical drops a value it cannot parse and leaves this note; a dropped
    // timing or rule would show the event wrongly.
    QString readLibicalError(icalproperty* p, EventParts& out) {
        const QString error = text(icalproperty_get_xlicerror(p));
        // libical drops a rule without a value; it stands as written.
        for (const char* name : {"RRULE", "EXRULE"}) {
            if (!error.contains(QStringLiteral("for %1 property").arg(QLatin1String(name))))
                continue;
            addRule(out, qstrcmp(name, "EXRULE") == 0, std::nullopt);
        }
        static const char* const needed[] = {"DTSTART", "DTEND", "DURATION", "RRULE",
                                             "EXRULE",  "RDATE", "EXDATE",   "RECURRENCE-ID"};
        // An error naming a property the timing depends on refuses the event; errors about other
        // properties are ignored.
        for (const char* name : needed)
            if (error.contains(QStringLiteral(" in %1 property").arg(QLatin1String(name))))
                return QStringLiteral("has an unreadable %1").arg(QLatin1String(name));
        return QString();
    }

    QString readExceptionDate(icalproperty* p, EventParts& out) {
        impossibleDate_.clear();
        auto at = timingOfValue(p);
        // An EXDATE on a day that does not exist is noted and ignored; any other unreadable EXDATE
        // refuses the event.
        if (!at && !impossibleDate_.isEmpty()) {
            notes_ << QStringLiteral(
                          "has an EXDATE on a day that does not exist (%1); "
                          "it excludes nothing")
                          .arg(impossibleDate_);
            return QString();
        }
        if (!at) return QStringLiteral("has an unreadable EXDATE");
        out.exceptionDates.push_back(*at);
        return QString();
    }

    // The event's length, from its end or its DURATION (none: no time, or a
    // day for all-day events).
    void readLength(const EventFields& fields, Component& comp) {
        const auto& duration = fields.duration;
        if (duration && duration->is_neg && !fields.end) {
            notes_ << QStringLiteral(
                "has a negative DURATION; the event is read as lasting no "
                "time");
        }
        // For a date start, DTEND is exclusive: 2024-03-01 to 2024-03-04 is 3 days. A DURATION
        // rounds any part of a day up, so PT1H gives 1 day and P1DT1H gives 2. The result is never
        // below one day.
        if (comp.start.isDate()) {
            qint64 days = 1;
            if (fields.end) {
                days = fields.end->days() - comp.start.days();
                if (days < 0)
                    notes_ << QStringLiteral(
                        "has an end before its start; the event is read as "
                        "lasting one day");
            } else if (duration && !duration->is_neg) {
                days = duration->days + 7 * qint64(duration->weeks) +
                       (duration->hours || duration->minutes || duration->seconds ? 1 : 0);
            }
            comp.duration = Duration{std::max<qint64>(1, days), 0};
        } else if (fields.end) {
            // A timed event with neither a usable end nor a non-negative DURATION keeps the
            // component's default length of zero.
            readLengthToEnd(*fields.end, comp);
        } else if (duration && !duration->is_neg) {
            // Weeks and days count as nominal days, which follow the wall clock; hours, minutes
            // and seconds count as exact seconds.
            comp.duration = Duration{
                qint64(duration->days) + 7 * qint64(duration->weeks),
                qint64(duration->hours) * 3600 + duration->minutes * 60 + duration->seconds};
        }
    }

    // The length of a timed event from its DTEND.
    void readLengthToEnd(const Timing& end, Component& comp) {
        // The UTC table stands in for the user's clock: for floating values the reading cancels
        // out in a difference, and the mixed case keeps instantEnd so the length can be recomputed
        // on the real clock.
        const ZoneTable& local = *ZoneTable::utc();  // only differences matter below
        qint64 seconds = 0;
        // Floating to floating (or to a date) keeps wall lengths: 01:00 to 09:00 is 28800 seconds
        // on any day.
        if ((end.kind == Timing::Kind::Floating || end.isDate()) &&
            comp.start.kind == Timing::Kind::Floating) {
            // Floating times keep their length on the wall clock.
            seconds = end.wall - comp.start.wall;
            comp.wallDuration = true;
        } else if (comp.start.kind == Timing::Kind::Floating) {
            // The end names an instant; the start is read on the user's
            // clock, so the length is found for each clock it is read on.
            notes_ << QStringLiteral(
                "has a start in floating time and an end at a fixed instant; the event "
                "ends at that instant");
            comp.instantEnd = end;
            // This length is read on UTC only; instantEnd tells the expansion to end at the
            // instant itself, so no negative-length note is given here.
            seconds = end.utc(local) - comp.start.utc(local);
        } else if (end.kind == comp.start.kind && end.zone == comp.start.zone) {
            // Same clock: the exact length follows from the two instants.
            const ZoneTable& clock = comp.start.clock(local);
            // Both walls are converted on the same zone. On a day the clock jumps forward an hour
            // between them, 00:00 to 04:00 gives 10800 seconds.
            seconds = clock.utcFromWall(end.wall) - clock.utcFromWall(comp.start.wall);
        } else {
            seconds = end.utc(local) - comp.start.utc(local);
        }
        if (seconds < 0 && !comp.instantEnd)
            notes_ << QStringLiteral(
                "has an end before its start; the event is read as "
                "lasting no time");
        // A negative length becomes zero. exactDuration is set on every path here, including the
        // wall-length one.
        comp.duration = Duration{0, std::max<qint64>(0, seconds)};
        comp.exactDuration = true;
    }

    ZoneResolver& zones_;
    QStringList& notes_;
    // Consumed in order through ruleIndex_ by addRule().
    QList<QByteArray> rawRules_;                 // the events' rules as written, in file order
    // Consumed one event at a time through eventIndex_ by readAlarms().
    QList<QList<QList<QByteArray>>> rawAlarms_;  // the events' alarms as written
    qsizetype eventIndex_ = 0;
    qsizetype ruleIndex_ = 0;
    QString impossibleDate_;  // the last date read that does not exist
};

// The model's reading of a series' rule; unrepresentable when the file says
// more than the model holds.
RecurrenceRule modelRuleOf(const Series& s) {
    // Requires a master and at least one rule, as setModelRule() ensures. The end is worked out
    // before any check, so an unrepresentable rule still carries its count or end date.
    const QTimeZone zone = storeTimeZone();
    const ZoneTable& local = *ZoneTable::forTimeZone(zone);
    const RuleFields& r = s.rules.front();
    RecurrenceRule::End end;
    if (r.count > 0) {
        end = RecurrenceEnd::recurrenceEndWithOccurrenceCount(r.count);
    } else if (r.until) {
        // A UTC UNTIL is used as is. A timed one is read on the master's start clock, and a date
        // UNTIL is taken as midnight on the store's zone.
        const qint64 utc = r.until->kind == Timing::Kind::Utc
                               ? r.until->wall
                               : s.master->start.clock(local).utcFromWall(r.until->wall);
        end = RecurrenceEnd::recurrenceEndWithEndDate(QDateTime::fromSecsSinceEpoch(
            r.until->isDate() ? local.utcFromWall(r.until->wall) : utc, zone));
    }
    auto unrepresentable = [&] { return RecurrenceRule::unrepresentable(r.text, r.interval, end); };
    // More than one rule, any exception rule, parts only libical holds, or a problem all leave the
    // rule as its text for the model.
    if (s.rules.size() != 1 || !s.exceptionRules.empty() || r.libical || !r.problem.isEmpty())
        return unrepresentable();

    bool nth = false;
    for (const auto& d : r.byDay)
        if (d.weekNumber != 0) nth = true;
    QList<int> months(r.byMonth.begin(), r.byMonth.end());
    QList<int> monthDays(r.byMonthDay.begin(), r.byMonthDay.end());
    RecurrenceRule rule;
    switch (r.frequency) {
        // A daily rule may carry none of BYDAY, BYMONTH or BYMONTHDAY.
        case Frequency::Daily:
            if (!r.byDay.empty() || !r.byMonth.empty() || !r.byMonthDay.empty())
                return unrepresentable();
            rule = RecurrenceRule::initDailyRecurrenceWithIntervalEnd(r.interval, end);
            break;
        case Frequency::Weekly: {
            // A weekly rule takes plain weekdays only; an ordinal such as "2MO" is
            // unrepresentable.
            if (nth || !r.byMonth.empty() || !r.byMonthDay.empty()) return unrepresentable();
            if (r.byDay.empty()) {
                rule = RecurrenceRule::initWeeklyRecurrenceWithIntervalEnd(r.interval, end);
            } else {
                QList<int> days;
                for (const auto& d : r.byDay) days << d.dayOfTheWeek;
                rule = RecurrenceRule::initWeeklyRecurrenceWithIntervalForDaysOfTheWeekEnd(
                    r.interval, days, end);
            }
            break;
        }
        case Frequency::Monthly:
            // A monthly rule takes either a BYMONTHDAY list or a single BYDAY (with its ordinal),
            // never both and never BYMONTH.
            if (!r.byMonth.empty() || (!r.byDay.empty() && !r.byMonthDay.empty()) ||
                r.byDay.size() > 1)
                return unrepresentable();
            if (!r.byMonthDay.empty()) {
                rule = RecurrenceRule::initMonthlyRecurrenceWithIntervalForDaysOfTheMonthEnd(
                    r.interval, monthDays, end);
            } else if (!r.byDay.empty()) {
                rule = RecurrenceRule::
                    initMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
                        r.interval, r.byDay.front().dayOfTheWeek, r.byDay.front().weekNumber, end);
            } else {
                rule = RecurrenceRule::initMonthlyRecurrenceWithIntervalEnd(r.interval, end);
            }
            break;
        case Frequency::Yearly:
            // A yearly rule takes at most one BYDAY and no BYMONTHDAY; a BYDAY there also needs
            // BYMONTH.
            if (!r.byMonthDay.empty() || r.byDay.size() > 1) return unrepresentable();
            if (!r.byDay.empty()) {
                // The model's yearly nth weekday counts within the given months.
                if (r.byMonth.empty()) return unrepresentable();
                rule = RecurrenceRule::
                    initYearlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthForMonthsOfTheYearEnd(
                        r.interval, r.byDay.front().dayOfTheWeek, r.byDay.front().weekNumber,
                        months, end);
            } else if (!r.byMonth.empty()) {
                rule = RecurrenceRule::initYearlyRecurrenceWithIntervalForMonthsOfTheYearEnd(
                    r.interval, months, end);
            } else {
                rule = RecurrenceRule::initYearlyRecurrenceWithIntervalEnd(r.interval, end);
            }
            break;
        default:
            return unrepresentable();
    }
    // The week start is set only when the text names WKST, so a rule without it keeps the model's
    // default.
    if (r.text.contains(QStringLiteral("WKST"), Qt::CaseInsensitive))
        rule.setFirstDayOfTheWeek(r.weekStart);
    rule.setOriginalText(r.text);
    return rule;
}

// The VCALENDARs of a parsed file: the file itself, or those an XROOT holds;
// none when it is not an iCalendar file.
std::vector<icalcomponent*> calendarsOf(icalcomponent* root) {
    // A root of any other kind, or an XROOT holding anything but VCALENDARs, gives an empty list,
    // which read() reports as not an iCalendar file.
    std::vector<icalcomponent*> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
            if (icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT) return {};
            calendars.push_back(c);
        }
    }
    return calendars;
}

// The events (or tasks) of the calendars; the problem when they hold a
// component of another kind, or none.
QString itemsOf(const std::vector<icalcomponent*>& calendars, bool tasks,
                std::vector<icalcomponent*>& items) {
    // Only the direct children of each calendar are looked at; VTIMEZONEs are skipped, and any
    // other kind than the wanted one refuses the file, for example a VTODO in an event calendar.
    const icalcomponent_kind wanted = tasks ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
    for (icalcomponent* calendar : calendars) {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VTIMEZONE_COMPONENT) continue;
            if (kind != wanted)
                return QStringLiteral("holds a %1 component, which this calendar does not take")
                    .arg(text(icalcomponent_kind_to_string(kind)));
            items.push_back(c);
        }
    }
    if (items.empty())
        return tasks ? QStringLiteral("holds no task") : QStringLiteral("holds no event");
    return QString();
}

// The UID the items share; the problem when one has none or they differ.
QString sharedUid(const std::vector<icalcomponent*>& items, QString& uid, QStringList& notes) {
    // The first item sets the UID and every later one must match it; one empty UID refuses the
    // file.
    for (icalcomponent* c : items) {
        icalproperty* p = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY);
        const QString itemUid = p ? text(icalproperty_get_uid(p)) : QString();
        if (p && !isUtf8(icalproperty_get_uid(p)))
            notes << QStringLiteral(
                "has a UID that is not valid UTF-8; its bytes that are not were replaced");
        if (itemUid.isEmpty()) return QStringLiteral("has a component without UID");
        if (!uid.isEmpty() && itemUid != uid) return QStringLiteral("holds several UIDs");
        uid = itemUid;
    }
    return QString();
}

// An event or task nested in an item is ignored, and said once.
void noteNestedItems(const std::vector<icalcomponent*>& items, QStringList& notes) {
    // Only components directly inside an item are checked, and the note is given at most once.
    for (icalcomponent* c : items) {
        if (icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT) ||
            icalcomponent_get_first_component(c, ICAL_VTODO_COMPONENT)) {
            notes << QStringLiteral(
                "has an event or task nested inside another; the "
                "nested one is ignored");
            break;
        }
    }
}

// The one VTODO of a task file.
void readTask(ComponentReader& reader, const std::vector<icalcomponent*>& items, const QString& uid,
              const QByteArray& data, SeriesReader::Result& result) {
    // A task file must hold exactly one VTODO; the file's bytes are kept whole as the task's text.
    if (items.size() > 1) {
        result.problem = QStringLiteral("holds several tasks");
        return;
    }
    auto task = std::make_shared<TaskRecord>();
    task->uid = uid;
    task->text = data;
    result.problem = reader.task(items.front(), *task);
    if (result.problem.isEmpty()) result.task = task;
}

// Recurrence identifiers alike in wall-clock reading and clock, for a table of them.
struct SameRecurrenceId {
    // Combines the same three fields the equality compares. The zone is compared by pointer, so
    // two TZIDs resolving to one table match, while 09:00 UTC and 09:00 floating are different
    // keys.
    size_t operator()(const Timing& t) const {
        return std::hash<qint64>()(t.wall) ^ (size_t(t.kind) << 1) ^
               (std::hash<const void*>()(t.zone.get()) << 3);
    }
    bool operator()(const Timing& a, const Timing& b) const {
        return a.wall == b.wall && a.kind == b.kind && a.zone == b.zone;
    }
};

// Two changed versions of one occurrence: the later one in the file stands.
// Found through a table of the RECURRENCE-IDs, so that a file of many changed
// occurrences is read in time proportional to its size.
void keepLastChanges(Series& series, QStringList& notes) {
    // Each RECURRENCE-ID maps to its slot in `changes`. A later change replaces the content of the
    // first one's slot, so the order of first appearance is kept. For ids A, B, A', the result is
    // [A', B].
    std::unordered_map<Timing, size_t, SameRecurrenceId, SameRecurrenceId> changeOfId;
    changeOfId.reserve(series.overrides.size());
    std::vector<Component> changes;
    changes.reserve(series.overrides.size());
    bool repeated = false;
    for (Component& c : series.overrides) {
        if (!c.recurrenceId) {
            changes.push_back(std::move(c));
            continue;
        }
        const auto [at, added] = changeOfId.try_emplace(*c.recurrenceId, changes.size());
        if (added) {
            changes.push_back(std::move(c));
        } else {
            changes[at->second] = std::move(c);
            repeated = true;
        }
    }
    if (repeated)
        notes << QStringLiteral(
            "changes one occurrence twice (the same RECURRENCE-ID); "
            "the later change is used");
    series.overrides = std::move(changes);
}

// The series of an event file: its master (at most one) and its changed
// occurrences, laid out for finding occurrences.
void readSeries(ComponentReader& reader, const std::vector<icalcomponent*>& items,
                const QString& uid, SeriesReader::Result& result) {
    // The series is built privately and published in result only at the end, once prepare() has
    // run.
    auto series = std::make_shared<Series>();
    series->uid = uid;
    for (icalcomponent* c : items) {
        ComponentReader::EventParts parts;
        result.problem = reader.event(c, parts);
        if (!result.problem.isEmpty()) return;
        if (parts.hasRecurrenceId) {
            series->overrides.push_back(std::move(parts.component));
            continue;
        }
        // Items without a RECURRENCE-ID are masters; a second one refuses the file. A file of
        // changed occurrences alone gives a series without a master.
        if (series->master) {
            result.problem = QStringLiteral("holds the same event twice");
            return;
        }
        series->master = std::move(parts.component);
        series->rules = std::move(parts.rules);
        series->exceptionRules = std::move(parts.exceptionRules);
        series->extraDates = std::move(parts.extraDates);
        series->exceptionDates = std::move(parts.exceptionDates);
    }
    keepLastChanges(*series, result.notes);
    // prepare() comes last because it lays out the counted rules and bounds from the final rules
    // and overrides.
    SeriesReader::setModelRule(*series);
    const QString laidOut = series->prepare();
    if (!laidOut.isEmpty()) result.notes << laidOut;
    // The same warning from several events of one file is given once.
    result.notes.removeDuplicates();  // each is said once of a file
    result.series = series;
}

}  // namespace

// With no master or no rule there is no model rule, and any earlier one is cleared.
void SeriesReader::setModelRule(Series& series) {
    if (series.master && !series.rules.empty())
        series.modelRule = modelRuleOf(series);
    else
        series.modelRule.reset();
}

SeriesReader::Result SeriesReader::read(const QByteArray& data, bool tasks) {
    Result result;
    if (data.size() > kMaxFileSize) {
        result.problem = QStringLiteral("is larger than %1 bytes").arg(kMaxFileSize);
        return result;
    }
    // The raw lines are checked and the written rules and alarms captured before libical reads
    // anything, so libical never sees an over-long line or over-deep nesting.
    Prescan scanned = prescan(data);
    if (!scanned.problem.isEmpty()) {
        result.problem = scanned.problem;
        return result;
    }

    // Parsing and reading the parsed components touch only this file's own
    // objects (libical keeps its error state and scratch buffers per thread), so
    // files are read on several threads at once; the lock is only taken once,
    // to set libical up before its first use.
    { foundation::Guard prepared(libicalLock()); }
    // QByteArray keeps its data NUL-terminated, as the parser expects; a parse failure gives a
    // null root, which counts as no calendars.
    ComponentHandle root(icalparser_parse_string(data.constData()));
    const std::vector<icalcomponent*> calendars =
        root ? calendarsOf(root.get()) : std::vector<icalcomponent*>();
    if (calendars.empty()) {
        result.problem = QStringLiteral("is not an iCalendar file");
        return result;
    }
    std::vector<icalcomponent*> items;
    QString uid;
    result.problem = itemsOf(calendars, tasks, items);
    if (result.problem.isEmpty()) result.problem = sharedUid(items, uid, result.notes);
    if (!result.problem.isEmpty()) return result;

    ZoneResolver zones(calendars.front());
    // Later calendars only add TZIDs that are not yet defined.
    for (size_t i = 1; i < calendars.size(); ++i) zones.addDefinitionsFrom(calendars[i]);
    // Set before any event is read, so refusals found while reading are reported.
    zones.setNotes(&result.notes);
    // The reader takes over the prescanned lists and must read the items in file order for its
    // cursors to line up with them.
    ComponentReader reader(zones, result.notes, std::move(scanned.eventRules),
                           std::move(scanned.eventAlarms));
    noteNestedItems(items, result.notes);
    if (tasks)
        readTask(reader, items, uid, data, result);
    else
        readSeries(reader, items, uid, result);
    return result;
}

}  // namespace calstore::detail
