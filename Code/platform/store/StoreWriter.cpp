// The store's writer: its set-up, the pieces its aspect files share
// (StoreWriterShared.h) and the commit that writes the files of a change. The
// writes themselves are in the aspect files: StoreWriterEvents.cpp,
// StoreWriterOccurrences.cpp, StoreWriterAttendees.cpp, StoreWriterTasks.cpp and
// StoreWriterCalendars.cpp.

#include "platform/store/StoreWriter.h"

#include "platform/store/ChangeRecord.h"
#include "platform/store/ParsedRule.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/StoreIntent.h"
#include "platform/store/StoreTime.h"
#include "platform/store/StoreWriterShared.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdlib>

#include <dirent.h>

namespace calstore::detail {

using namespace civil;
using namespace writing;

namespace {

// Decimal text of `n` padded on the left with zeros to at least `width` characters; a longer
// number is kept whole, so digits(7, 2) gives "07" and digits(123, 2) gives "123".
QByteArray digits(qint64 n, int width) {
    return QByteArray::number(n).rightJustified(width, '0');
}

// An empty address is written as a bare "mailto:", which addressKey reduces to an empty key, so
// attendees without an address are matched by name in rewriteAttendees.
QString addressText(const QUrl& url) {
    return url.isEmpty() ? QStringLiteral("mailto:") : url.toString(QUrl::FullyEncoded);
}

QString addressKey(const QByteArray& value) {
    QString v = QString::fromUtf8(value).trimmed();
    if (v.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) v = v.mid(7);
    return v.toLower();
}

// A parameter's value as read, upper case; `fallback` when it is not given.
QString parameterOr(const IcsDocument::Property& p, const QByteArray& name,
                    const QString& fallback) {
    // Unescaped, trimmed and upper-cased, so "needs-action" as written compares equal to
    // NEEDS-ACTION.
    const QString value = Doc::unescapeText(p.parameterValue(name)).trimmed().toUpper();
    return value.isEmpty() ? fallback : value;
}

// Whether a CN parameter as written names the attendee `name`. Parameter
// values have no escapes; one written by another program with backslash
// escapes counts as well.
bool namedAs(const IcsDocument::Property& p, const QString& name) {
    // The raw bytes and their unescaped form are both compared with `name`.
    const QByteArray written = p.parameterValue("CN");
    return QString::fromUtf8(written) == name || Doc::unescapeText(written) == name;
}

}  // namespace

// --- Shared pieces (StoreWriterShared.h) ------------------------------------------------

namespace writing {

// Basic date form: four digits of year, then two of month and two of day, each zero-padded.
QByteArray dateText(qint64 days) {
    int y = 0, m = 0, d = 0;
    civilFromDays(days, &y, &m, &d);
    return digits(y, 4) + digits(m, 2) + digits(d, 2);
}

// The day from daysOfWall, then the second of the day split into hours, minutes and seconds; a
// second of day of 45296 gives "T123456". formatTime also passes UTC seconds here, with the same
// arithmetic.
QByteArray wallText(qint64 wall) {
    const qint64 s = secondsOfDayOfWall(wall);
    return dateText(daysOfWall(wall)) + 'T' + digits(s / 3600, 2) + digits(s / 60 % 60, 2) +
           digits(s % 60, 2);
}

// The value and parameters that write instant `utc` in the shape of `form`. UTC stays UTC with a
// Z; a zoned form gets its zone's wall time and a TZID; any other kind uses the local clock
// without TZID.
TimeValue formatTime(const TimeForm& form, qint64 utc, bool date, const ZoneTable& local) {
    // An all-day value is the day on the local clock, whatever the form's zone, marked VALUE=DATE.
    if (date) return {dateText(daysOfWall(local.wallFromUtc(utc))), {Param{"VALUE", {"DATE"}}}};
    // A wall time that reads back as another instant (the repeated hour when the
    // clock goes back) is written in UTC, which reads back unchanged.
    switch (form.kind) {
        case Timing::Kind::Utc:
            return {wallText(utc) + 'Z', {}};
        case Timing::Kind::Zoned: {
            const qint64 wall = form.zone->wallFromUtc(utc);
            if (form.zone->utcFromWall(wall) != utc) return {wallText(utc) + 'Z', {}};
            return {wallText(wall), {Param{"TZID", {form.tzid}}}};
        }
        default: {
            const qint64 wall = local.wallFromUtc(utc);
            if (local.utcFromWall(wall) != utc) return {wallText(utc) + 'Z', {}};
            return {wallText(wall), {}};
        }
    }
}

// Reads a DATE or DATE-TIME value to a UTC instant. A bare 8-character date is midnight on
// `clock`; a date-time ending in Z is taken as UTC; any other date-time is wall time on `clock`.
// `isDate` is set only when the text parses, and malformed text gives nullopt.
std::optional<qint64> parseTimeText(QByteArray text, const ZoneTable& clock, bool* isDate) {
    text = text.trimmed();
    // For a PERIOD value (start/end or start/duration) only the start is kept.
    const int slash = int(text.indexOf('/'));  // a period: its start
    if (slash >= 0) text.truncate(slash);
    auto number = [&](int from, int length, bool* ok) { return text.mid(from, length).toInt(ok); };
    bool ok1 = false, ok2 = false, ok3 = false;
    if (text.size() < 8) return std::nullopt;
    const int y = number(0, 4, &ok1), m = number(4, 2, &ok2), d = number(6, 2, &ok3);
    // The day is only checked to lie in 1..31, not against the month's length.
    if (!ok1 || !ok2 || !ok3 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const qint64 days = daysFromCivil(y, m, d);
    if (text.size() == 8) {
        if (isDate) *isDate = true;
        // days * kSecondsPerDay is that midnight as a wall time, turned into UTC on `clock`.
        return clock.utcFromWall(days * kSecondsPerDay);
    }
    // A date-time needs the 15 characters YYYYMMDDTHHMMSS, with T at index 8; hours, minutes and
    // seconds are read but not range-checked.
    if (text.size() < 15 || text[8] != 'T') return std::nullopt;
    const int hh = number(9, 2, &ok1), mm = number(11, 2, &ok2), ss = number(13, 2, &ok3);
    if (!ok1 || !ok2 || !ok3) return std::nullopt;
    const qint64 wall = days * kSecondsPerDay + hh * 3600 + mm * 60 + ss;
    if (isDate) *isDate = false;
    // Only a trailing Z marks UTC, in which case the wall count is already the instant.
    if (text.endsWith('Z')) return wall;
    return clock.utcFromWall(wall);
}

// A random UUID, upper case and without braces, as Latin-1 bytes for a UID property.
QByteArray newUid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// Replaces a component's ATTENDEE lines with `attendees`, in their order, at the place of the
// first old ATTENDEE. Each attendee takes over the first unused old line with the same address
// key. An attendee without an address takes the first old line that has no address and whose CN
// names it. A taken-over line keeps every parameter it had; only a value, CN, PARTSTAT or ROLE
// that differs is rewritten.
void rewriteAttendees(Comp& comp, const QList<AttendeePtr>& attendees) {
    QList<PropPtr> old = comp.properties("ATTENDEE");
    qsizetype position = -1;
    // Index of the first ATTENDEE item, found before the removal; the new lines are inserted
    // there, so the properties around them keep their order.
    for (size_t i = 0; i < comp.items.size(); ++i)
        if (comp.items[i].property && comp.items[i].property->name == "ATTENDEE") {
            position = qsizetype(i);
            break;
        }
    comp.removeAll("ATTENDEE");
    std::vector<Comp::Item> fresh;
    for (const auto& a : attendees) {
        // Null entries in `attendees` are skipped.
        if (!a) continue;
        const QString address = addressText(a->address());
        const QString key = addressKey(address.toUtf8());
        PropPtr match;
        for (qsizetype i = 0; i < old.size(); ++i) {
            const bool same = a->address().isEmpty() ? addressKey(old[i]->value).isEmpty() &&
                                                           namedAs(*old[i], a->commonName())
                                                     : addressKey(old[i]->value) == key;
            if (same) {
                // takeAt removes the matched old line, so two attendees with the same key cannot
                // share it; the second one gets a fresh line.
                match = old.takeAt(i);
                break;
            }
        }
        auto p = std::make_shared<IcsDocument::Property>();
        if (match) *p = *match;
        p->name = "ATTENDEE";
        // A line whose attendee is unchanged stays as it was, byte for byte.
        if (!match || addressKey(match->value) != key) {
            p->value = address.toUtf8();
            p->changed();
        }
        if (!match || !namedAs(*match, a->commonName()))
            p->setParameter("CN", Doc::parameterText(a->commonName()));
        // A missing status counts as NEEDS-ACTION and a missing role as REQUIRED on both sides. So
        // an old line without PARTSTAT already matches an attendee whose status is empty or
        // NEEDS-ACTION, and is left alone.
        const QString status = a->status().isEmpty() ? AttendeeStatusNeedsAction : a->status();
        if (!match || parameterOr(*match, "PARTSTAT", AttendeeStatusNeedsAction) != status)
            p->setParameter("PARTSTAT", Doc::parameterText(a->status()));
        const QString role = a->role().isEmpty() ? AttendeeRoleRequired : a->role();
        if (!match || parameterOr(*match, "ROLE", AttendeeRoleRequired) != role)
            p->setParameter("ROLE", Doc::parameterText(a->role()));
        fresh.push_back(Comp::Item{p, nullptr});
    }
    // With no old ATTENDEE the new lines go at the end. Otherwise the position is clamped to the
    // items left after the removal, so the insert stays in range.
    if (position < 0) {
        for (const auto& item : fresh) comp.add(item.property);
    } else {
        position = std::min<qsizetype>(position, qsizetype(comp.items.size()));
        comp.items.insert(comp.items.begin() + position, fresh.begin(), fresh.end());
    }
}

// Stores the text escaped; an empty text removes every property of that name instead of writing an
// empty value.
void setText(Comp& comp, const QByteArray& name, const QString& value) {
    if (value.isEmpty())
        comp.removeAll(name);
    else
        comp.set(name, Doc::escapeText(value));
}

// The zone table for a TZID. No TZID means the local clock, and the series's own TZID reuses its
// table. Another name that QTimeZone knows gets a table built from it; an unknown name falls back
// to the local clock.
std::shared_ptr<const ZoneTable> zoneNamed(const QByteArray& tzid, const TimeForm& form,
                                           const std::shared_ptr<const ZoneTable>& local) {
    if (tzid.isEmpty()) return local;
    if (tzid == form.tzid && form.zone) return form.zone;
    const QTimeZone tz(tzid);
    return tz.isValid() ? ZoneTable::forTimeZone(tz) : local;
}

// Parses a series file and pairs its VEVENTs with the index's `series`. The one without
// RECURRENCE-ID is the master; the others are matched to series.overrides in file order. It fails
// when the counts of overrides differ, when there are two masters, or when a master is present on
// only one side, that is when the text no longer has the shape that was read.
bool openSeries(const Series& series, const QByteArray& text,
                const std::shared_ptr<const ZoneTable>& local, SeriesFile* out) {
    out->doc = Doc::parse(text);
    // The first VCALENDAR is the default; the loop below replaces it with the one that directly
    // holds the anchor.
    out->calendar = out->doc.firstCalendar();
    size_t next = 0;
    for (const auto& comp : out->doc.components("VEVENT")) {
        if (comp->property("RECURRENCE-ID")) {
            if (next >= series.overrides.size()) return false;
            out->overrides.push_back({comp, &series.overrides[next++]});
        } else {
            if (out->master) return false;
            out->master = comp;
        }
    }
    if (next != series.overrides.size() || (out->master != nullptr) != series.master.has_value())
        return false;
    // Find the VCALENDAR holding the master (or the first override).
    const CompPtr anchor = out->master
                               ? out->master
                               : (out->overrides.empty() ? nullptr : out->overrides.front().first);
    for (const auto& item : out->doc.top) {
        if (!item.component) continue;
        for (const auto& inner : item.component->items)
            if (inner.component == anchor) out->calendar = item.component;
    }
    // The time kind and zone come from the index's reading of the master, or of the first override
    // when there is no master. The TZID is taken from the file's own DTSTART line, as written.
    const Component* reference = series.master ? &*series.master : out->overrides.front().second;
    const PropPtr start =
        (out->master ? out->master : out->overrides.front().first)->property("DTSTART");
    out->form.kind = reference->start.kind;
    out->form.zone = reference->start.zone;
    out->form.tzid = start ? start->parameterValue("TZID") : QByteArray();
    if (out->form.kind == Timing::Kind::Floating && !out->form.tzid.isEmpty()) {
        // An unknown zone, read on the local clock: written back the same way.
        out->form.kind = Timing::Kind::Zoned;
        out->form.zone = local;
    }
    return true;
}

// Marks a component as changed at `now`, the writer's UTC text. An existing SEQUENCE is raised by
// one ("3" becomes "4") and one that is not a number becomes "1"; a component without SEQUENCE
// gets none.
void stampComponent(Comp& comp, const QByteArray& now) {
    comp.set("LAST-MODIFIED", now);
    comp.set("DTSTAMP", now);
    if (const PropPtr sequence = comp.property("SEQUENCE")) {
        bool ok = false;
        const int n = sequence->value.trimmed().toInt(&ok);
        sequence->value = QByteArray::number(ok ? n + 1 : 1);
        sequence->changed();
    }
}

// The UNTIL that ends a rule just before instant `cut`. An all-day series gets the local day of
// the second before the cut, so a cut at local midnight ends on the previous day. A floating
// series gets the local wall time one second before the cut. Any other series gets the UTC second
// before it.
Timing untilBefore(qint64 cut, bool allDay, Timing::Kind kind, const ZoneTable& local) {
    Timing until;
    if (allDay) {
        until.kind = Timing::Kind::Date;
        until.wall = daysOfWall(local.wallFromUtc(cut - 1)) * kSecondsPerDay;
    } else if (kind == Timing::Kind::Floating) {
        until.kind = Timing::Kind::Floating;
        until.wall = local.wallFromUtc(cut) - 1;
    } else {
        until.kind = Timing::Kind::Utc;
        until.wall = cut - 1;
    }
    return until;
}

// A date value for all-day endings; otherwise the wall text, with Z only for a UTC ending, so a
// floating UNTIL stays floating.
QByteArray untilText(const Timing& until) {
    if (until.isDate()) return dateText(until.days());
    return wallText(until.wall) + (until.kind == Timing::Kind::Utc ? "Z" : "");
}

// The rule text rewritten so that its last occurrence comes before `cut`.
QByteArray ruleEndingBefore(const QByteArray& rule, qint64 cut, bool allDay, Timing::Kind kind,
                            const ZoneTable& local) {
    std::optional<ParsedRule> parsed = ParsedRule::parse(rule);
    if (!parsed) return rule;  // gives no start besides DTSTART
    parsed->setUntil(untilBefore(cut, allDay, kind, local));
    return parsed->text();
}

// The rule with COUNT set to `count`; text that ParsedRule cannot parse comes back unchanged.
QByteArray ruleCounting(const QByteArray& rule, int count) {
    std::optional<ParsedRule> parsed = ParsedRule::parse(rule);
    if (!parsed) return rule;
    parsed->setCount(count);
    return parsed->text();
}

// How many starts of rule number `rule` fall before wall time `beforeWall`, with the series start
// counted as one. For a counted rule whose starts are laid out in countedStarts, the result is 1
// plus the entries below `beforeWall`, found by binary search: with entries w1 < w2 < w3 and
// `beforeWall` between w2 and w3 it gives 3. Any other rule is walked.
int startsBefore(const Series& series, size_t rule, qint64 beforeWall) {
    const qint64 start = series.master->start.wall;
    if (rule < series.countedStarts.size() && series.rules[rule].count > 0 &&
        series.rules[rule].count <= Series::kLaidOutCount) {
        const auto& list = series.countedStarts[rule];
        return 1 + int(std::lower_bound(list.begin(), list.end(), beforeWall) - list.begin());
    }
    RecurrenceExpander walk(series.rules[rule], start, series.master->start.isDate());
    int n = 1;
    while (auto w = walk.next(beforeWall - 1)) {
        if (*w >= beforeWall) break;
        // A generated start equal to DTSTART is already counted in the initial 1.
        if (*w != start) ++n;
        // The walk stops past a million starts, and the count reached so far is returned.
        if (n > 1000000) break;
    }
    return n;
}

// Appends an EXDATE for occurrence `occ`, formatted by formatTime like the series's start, so its
// TZID or DATE form matches. An occurrence in a repeated hour comes out in UTC.
void addExclusion(Comp& master, const TimeForm& form, qint64 occ, bool allDay,
                  const ZoneTable& local) {
    const TimeValue x = formatTime(form, occ, allDay, local);
    auto exdate = std::make_shared<IcsDocument::Property>();
    exdate->name = "EXDATE";
    exdate->parameters = x.parameters;
    exdate->value = x.value;
    master.add(exdate);
}

}  // namespace writing

// --- Set-up ------------------------------------------------------------------------------

StoreWriter::StoreWriter(Store& s, std::shared_ptr<const StoreSnapshot> snapshot)
    : store(s),
      snap(std::move(snapshot)),
      zone(storeTimeZone()),
      local(ZoneTable::forTimeZone(zone)),
      now(wallText(QDateTime::currentSecsSinceEpoch()) + 'Z') {}

// Raising writeGeneration_ when a writer ends lets StoreWatcher::check see that a write came
// during its unlocked look, and makes it look again.
StoreWriter::~StoreWriter() {
    ++store.writeGeneration_;
    // Zolt's own writes, which are not reported as changes by others: what
    // follows the whole store's content (the reminders) looks again.
    foundation::NotificationCenter::defaultCenter().post(Store::writtenNotification, &store, {});
}

// A file-system name for a UID. Its UTF-8 bytes are kept where they are ASCII letters, digits, - _
// @ + =, or a dot not in first place, so the name never begins with a dot. Every other byte, '%'
// included, becomes %XX in upper-case hex, so "a b" gives "a%20b" and ".x" gives "%2Ex".
QString StoreWriter::folderNameFor(const QString& uid) {
    QString out;
    const QByteArray utf8 = uid.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '@' || c == '+' ||
                           c == '=' || (c == '.' && i > 0);
        if (plain)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    // A name over 160 characters is cut to 120 and followed by a dash and 16 hex digits of the
    // UID's SHA-1, so long UIDs that share a prefix stay apart.
    if (out.size() > 160)
        out = out.left(120) + QLatin1Char('-') +
              QString::fromLatin1(
                  QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex().left(16));
    // An empty UID gets "%00", which no non-empty UID can produce since '%' is always encoded.
    if (out.isEmpty()) out = QStringLiteral("%00");
    return out;
}

namespace {

// The name of a UID whose plain name is taken: with the UID's hash.
QString hashedFileName(const QString& base, const QString& uid) {
    // The base, a dash, the first 12 hex digits of the SHA-1 of the UID's UTF-8, then ".ics".
    return base + QLatin1Char('-') +
           QString::fromLatin1(
               QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1).toHex().left(12)) +
           QStringLiteral(".ics");
}

}  // namespace

// The file name for a new item in `folder`. Only the plain name is looked up on disk; when a file
// of that name exists, the hashed name is used.
QString StoreWriter::fileNameFor(const QString& uid, const QString& folder) {
    const QString base = folderNameFor(uid);
    const QString name = base + QStringLiteral(".ics");
    // A name taken already (on a case-insensitive disk, also by a name that
    // differs only in case) gets the UID's hash.
    if (QFileInfo::exists(folder + QLatin1Char('/') + name)) return hashedFileName(base, uid);
    return name;
}

// The same choice, made against names listed once by namesInFolder, so many new files in one
// folder need no lookup each. Comparing in lower case treats a name that differs only in case as
// taken.
QString StoreWriter::fileNameAmong(const QString& uid, const QSet<QString>& takenLowerCase) {
    const QString base = folderNameFor(uid);
    const QString name = base + QStringLiteral(".ics");
    if (takenLowerCase.contains(name.toLower())) return hashedFileName(base, uid);
    return name;
}

// Every entry of `folder`, lower-cased, read with opendir and readdir; "." and ".." are included.
// A folder that cannot be opened gives an empty set.
QSet<QString> StoreWriter::namesInFolder(const QString& folder) {
    QSet<QString> out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir))
        out.insert(QFile::decodeName(entry->d_name).toLower());
    ::closedir(dir);
    return out;
}

// A VTIMEZONE for `tz`, built from its transitions in the current year. With exactly two
// transitions, each becomes a STANDARD or DAYLIGHT part with a yearly RRULE on the same weekday of
// the same month. With any other number there is a single STANDARD part at the current offset.
IcsDocument::ComponentPtr StoreWriter::timeZoneComponent(const QTimeZone& tz) {
    auto c = std::make_shared<Comp>();
    c->name = "VTIMEZONE";
    c->set("TZID", tz.id());
    // Offset as +HHMM or -HHMM, with seconds added only when they are not whole minutes: -16200
    // gives "-0430" and 3600 gives "+0100".
    auto offsetText = [](int seconds) {
        const char sign = seconds < 0 ? '-' : '+';
        seconds = std::abs(seconds);
        QByteArray t =
            QByteArray(1, sign) + digits(seconds / 3600, 2) + digits(seconds / 60 % 60, 2);
        if (seconds % 60) t += digits(seconds % 60, 2);
        return t;
    };
    const int year = QDate::currentDate().year();
    const auto transitions = tz.transitions(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC));
    if (transitions.size() != 2) {
        const int offset = tz.offsetFromUtc(QDateTime::currentDateTimeUtc());
        auto o = std::make_shared<Comp>();
        o->name = "STANDARD";
        o->set("DTSTART", "19700101T000000");
        o->set("TZOFFSETFROM", offsetText(offset));
        o->set("TZOFFSETTO", offsetText(offset));
        c->addComponent(o);
        return c;
    }
    static const char* const days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int i = 0; i < 2; ++i) {
        const auto& t = transitions[i];
        // The offset in force before a transition is the one the other transition switched to.
        // DTSTART of a VTIMEZONE part is local time before the change, so the UTC moment plus that
        // offset gives it.
        const int before = transitions[1 - i].offsetFromUtc;
        const qint64 wall = t.atUtc.toSecsSinceEpoch() + before;
        int y = 0, m = 0, d = 0;
        civilFromDays(daysOfWall(wall), &y, &m, &d);
        // Week of the month for BYDAY. Day d lies in week (d-1)/7+1, but a day within the last
        // seven of its month counts as -1, the last. In a 31-day month, day 8 is week 2 and day 25
        // is -1.
        const int week = d + 7 > daysInMonth(y, m) ? -1 : (d - 1) / 7 + 1;
        // The same rule's onset in 1970, so that the rule covers the years
        // events are usually in (the zone's own name gives older changes).
        const int weekday = weekdayOfDays(daysOfWall(wall));
        qint64 onset = 0;
        // The onset counts forward from the first of the month to the weekday, then on by (week-1)
        // weeks; for -1 it counts back from the month's last day to the weekday.
        if (week > 0) {
            const qint64 firstOfMonth = daysFromCivil(1970, m, 1);
            onset =
                firstOfMonth + floorMod(weekday - weekdayOfDays(firstOfMonth), 7) + 7 * (week - 1);
        } else {
            const qint64 lastOfMonth = daysFromCivil(1970, m, daysInMonth(1970, m));
            onset = lastOfMonth - floorMod(weekdayOfDays(lastOfMonth) - weekday, 7);
        }
        auto o = std::make_shared<Comp>();
        // A transition into a positive daylight offset becomes DAYLIGHT; any other becomes
        // STANDARD.
        o->name = t.daylightTimeOffset > 0 ? "DAYLIGHT" : "STANDARD";
        o->set("DTSTART", wallText(onset * kSecondsPerDay + secondsOfDayOfWall(wall)));
        // BYDAY joins the week number and the weekday code, so -1 and SU give "-1SU".
        o->set("RRULE", "FREQ=YEARLY;BYMONTH=" + QByteArray::number(m) + ";BYDAY=" +
                            QByteArray::number(week) + days[weekdayOfDays(daysOfWall(wall)) - 1]);
        o->set("TZOFFSETFROM", offsetText(before));
        o->set("TZOFFSETTO", offsetText(t.offsetFromUtc));
        if (!t.abbreviation.isEmpty()) o->set("TZNAME", Doc::escapeText(t.abbreviation));
        c->addComponent(o);
    }
    return c;
}

// Fills `why` with the conflict message for `path` and asks the store for a rescan, so the index
// catches up with the other program's change. It returns false, so callers can return its result
// directly.
bool StoreWriter::conflict(const QString& path, QString* why) {
    *why = QStringLiteral(
               "the file %1 was changed by another program since it was read; it was left "
               "as it is")
               .arg(path);
    store.scheduleRescan();
    return false;
}

// The text is accepted only when its hash equals the one the index read; a missing file, an
// unreadable one, or other content counts as a conflict.
bool StoreWriter::readSeriesText(const Series& series, QByteArray* text, QString* why) {
    FileStamp now;
    if (StoreSnapshot::readFile(series.path, text, &now) && now.hash == series.stamp.hash)
        return true;
    return conflict(series.path, why);
}

// --- Committing --------------------------------------------------------------------------

namespace {

using foundation::CheckedWrite;

// Whether the file still holds what the index read: a cheap look at its
// identity first, its bytes when that differs.
bool sameOnDisk(const FileChange& c) {
    FileStamp now;
    // A file whose identity differs but whose bytes hash as read still counts as unchanged; a file
    // that is gone does not.
    bool same = StoreSnapshot::identityOf(c.path, &now) && now.sameIdentity(c.stamp);
    if (!same && QFileInfo::exists(c.path)) {
        QByteArray bytes;
        same = StoreSnapshot::readFile(c.path, &bytes, &now) && now.hash == c.stamp.hash;
    }
    return same;
}

// Only files the store can read back are written; what is read back is what
// the index learns. The files are read on all cores; a text read already (an
// imported event's) is not read again.
bool readBack(std::vector<FileChange>& changes, QString* why) {
    // One problem slot per change lets the parallel reads write without sharing. After all the
    // reads, the first problem in change order is reported. Removals and meta changes have nothing
    // to read back.
    std::vector<QString> problems(changes.size());
    foundation::forEachIndexInParallel(changes.size(), [&](size_t i) {
        FileChange& c = changes[i];
        if (c.remove || c.meta) return;
        // Event text identical to what an import parsed reuses a copy of that series, with
        // SeriesReader::setModelRule applied, so the imported one is left as it was.
        if (c.readAs && !c.tasks && c.readAsText == c.text) {
            auto copy = std::make_shared<Series>(*c.readAs);
            SeriesReader::setModelRule(*copy);
            c.series = copy;
            return;
        }
        auto result = SeriesReader::read(c.text, c.tasks);
        problems[i] = result.problem;
        c.series = result.series;
        c.task = result.task;
    });
    for (size_t i = 0; i < changes.size(); ++i) {
        if (problems[i].isEmpty()) continue;
        *why = QStringLiteral("the new text of %1 could not be read back (it %2)")
                   .arg(changes[i].path, problems[i]);
        return false;
    }
    return true;
}

// Per change: the path, the expected hash and old text when the file existed (empty for a new
// file), whether it is removed, and the new text.
std::vector<IntentChange> intentOf(const std::vector<FileChange>& changes) {
    std::vector<IntentChange> record;
    for (const auto& c : changes)
        record.push_back(IntentChange{c.path, c.existed ? c.stamp.hash : QByteArray(),
                                      c.existed ? c.oldText : QByteArray(), c.remove, c.text});
    return record;
}

// Writes or removes the file, checked against what the index held at its path.
CheckedWrite writeChecked(const FileChange& c, QString* error) {
    // A file that did not exist is expected with an empty hash.
    const QByteArray expected = c.existed ? c.stamp.hash : QByteArray();
    return c.remove ? foundation::removeFileIfUnchanged(c.path, expected, error)
                    : foundation::replaceFileIfUnchanged(c.path, c.text, expected, error);
}

// Undoes the changes done, last first, each only where the file still holds
// what was written; the write is then over.
void rollBack(const std::vector<const FileChange*>& done, StoreIntent& intent) {
    // Each file goes back only if it still holds what was written. A created file is removed; a
    // replaced or removed file gets its old text, a removal expecting the empty hash of an absent
    // file.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const FileChange& c = **it;
        const QByteArray written =
            c.remove ? QByteArray() : QCryptographicHash::hash(c.text, QCryptographicHash::Sha1);
        if (!c.existed)
            foundation::removeFileIfUnchanged(c.path, written);
        else
            foundation::replaceFileIfUnchanged(c.path, c.oldText, written);
    }
    intent.finish();
}

// Gives the series or task read back from a file just written the file's place
// and stamp.
void stampWritten(FileChange& c) {
    FileStamp stamp;
    // The identity is read from disk, but the size and hash come from the text written, so the
    // stamp matches those bytes without reading them again.
    StoreSnapshot::identityOf(c.path, &stamp);
    stamp.size = c.text.size();
    stamp.hash = QCryptographicHash::hash(c.text, QCryptographicHash::Sha1);
    if (c.series) {
        c.series->calendarUid = c.calendarUid;
        c.series->path = c.path;
        c.series->stamp = stamp;
    } else if (c.task) {
        c.task->calendarUid = c.calendarUid;
        c.task->path = c.path;
        c.task->stamp = stamp;
    }
}

// New copies of the calendar folders the changes touch, holding what was
// written in place of what the files held.
QHash<QString, std::shared_ptr<CalendarFolder>> changedFolders(
    const StoreSnapshot& snap, const std::vector<FileChange>& changes) {
    // One copy per touched calendar, made on its first change and shared by the later ones. A
    // change whose calendar is not in the snapshot leaves a null entry, which learnWritten passes
    // over; meta changes are skipped.
    QHash<QString, std::shared_ptr<CalendarFolder>> changed;
    for (const auto& c : changes) {
        if (c.meta) continue;
        auto& folder = changed[c.calendarUid];
        if (!folder) {
            const CalendarFolder* old = snap.calendar(c.calendarUid);
            if (!old) continue;
            folder = std::make_shared<CalendarFolder>(*old);
        }
        // An item is first removed under its old UID, so a change of UID or a removal leaves no
        // stale entry. The path's skipped entry is dropped too, since the file now holds what was
        // written.
        if (!c.oldUid.isEmpty()) {
            if (c.tasks)
                folder->removeTask(c.oldUid);
            else
                folder->removeSeries(c.oldUid);
        }
        folder->skipped.remove(c.path);
        if (c.series) folder->putSeries(c.series);
        if (c.task) folder->putTask(c.task);
    }
    return changed;
}

}  // namespace

// The checks come before any write: no read-only calendar, no file changed since it was read, and
// text that reads back. Then the files are written, the intent finished, each file's before and
// after noted in the current recording scope if there is one, and the index updated. A failure
// returns false with `why` set, before the index learns anything.
bool StoreWriter::commit(std::vector<FileChange>& changes, QString* why) {
    if (!writable(changes, why) || !unchangedOnDisk(changes, why) || !readBack(changes, why))
        return false;
    // A write of several files is recorded first, so that it is made whole at
    // the next open should it be cut off.
    StoreIntent intent;
    // A single file is replaced by itself; an intent is recorded only when several files must
    // change together.
    if (changes.size() > 1 && !intent.begin(snap->root, intentOf(changes), why)) return false;
    if (!writeFiles(changes, intent, why)) return false;
    intent.finish();
    if (const ChangeRecordPtr record = RecordingScope::current())
        for (const auto& c : changes)
            record->note(c.path, c.existed ? std::optional<QByteArray>(c.oldText) : std::nullopt,
                         c.remove ? std::nullopt : std::optional<QByteArray>(c.text));
    learnWritten(changes);
    // Copies read from the versions written over stay good for later saves.
    for (const auto& c : changes)
        if (c.existed && !c.remove && c.series)
            store.noteOwnWrite(c.stamp.hash, c.series->stamp.hash);
    return true;
}

// A read-only calendar takes no item, and gives none up: refused before
// anything is written.
bool StoreWriter::writable(const std::vector<FileChange>& changes, QString* why) const {
    for (const auto& c : changes) {
        // Meta changes belong to no calendar, and a calendar missing from the snapshot is not
        // refused here.
        const CalendarFolder* f = c.meta ? nullptr : snap->calendar(c.calendarUid);
        if (f && f->calendar.isReadOnly()) {
            *why = QStringLiteral("the calendar \"%1\" is read-only").arg(f->calendar.title());
            return false;
        }
    }
    return true;
}

// Nothing may have changed behind the store's back, and a new file may not
// take the place of one: found before anything is written.
bool StoreWriter::unchangedOnDisk(const std::vector<FileChange>& changes, QString* why) {
    for (const auto& c : changes) {
        if (c.existed) {
            // A conflict also schedules a rescan, through conflict().
            if (!sameOnDisk(c)) return conflict(c.path, why);
        } else if (!c.remove && !manyNewFiles && QFileInfo::exists(c.path)) {
            // (A write of many new files lists each folder once instead; a
            // file that comes in the way meanwhile stops the naming, which
            // never replaces, and what was written goes back.)
            *why = QStringLiteral("there is a file %1 in the way").arg(c.path);
            return false;
        }
    }
    return true;
}

// New text first, removals last. Every file is checked against what was read
// right where it is replaced; on a failure everything done goes back.
bool StoreWriter::writeFiles(std::vector<FileChange>& changes, StoreIntent& intent, QString* why) {
    std::vector<const FileChange*> done;
    auto isNew = [](const FileChange& c) { return !c.existed && !c.remove; };
    // With manyNewFiles, all new files are first created in one createFiles batch, which takes
    // cancellation and progress. The one-by-one passes below then skip those files.
    if (manyNewFiles) {
        QList<QPair<QString, QByteArray>> batch;
        std::vector<FileChange*> batched;
        for (auto& c : changes) {
            if (!isNew(c)) continue;
            batch.append({c.path, c.text});
            batched.push_back(&c);
        }
        QStringList created;
        QString error;
        const qint64 total = qint64(changes.size());
        const CheckedWrite result = foundation::createFiles(
            batch, &created, [this] { return cancel && cancel->load(); },
            [&](qsizetype n) {
                if (progress) progress(qint64(n), total);
            },
            &error);
        // Only the first created.size() files of the batch were made, in batch order, so only they
        // are stamped and marked for undoing.
        for (qsizetype i = 0; i < created.size(); ++i) {
            stampWritten(*batched[size_t(i)]);
            done.push_back(batched[size_t(i)]);
        }
        // In the message, cancellation wins over the result; a conflict's own message is used as
        // it is.
        if (result != CheckedWrite::Done) {
            rollBack(done, intent);
            *why = cancel && cancel->load()           ? QStringLiteral("it was cancelled")
                   : result == CheckedWrite::Conflict ? error
                                                      : QStringLiteral(
                                                            "the new files could not be "
                                                            "written (%1)")
                                                            .arg(error);
            return false;
        }
    }
    // First the writes of new text, then the removals; the check for cancellation comes between
    // files, so a cancel undoes what is done.
    for (const bool removals : {false, true}) {
        for (auto& c : changes) {
            if (c.remove != removals || (manyNewFiles && isNew(c))) continue;
            if (cancel && cancel->load()) {
                rollBack(done, intent);
                *why = QStringLiteral("it was cancelled");
                return false;
            }
            QString error;
            const CheckedWrite result = writeChecked(c, &error);
            if (result != CheckedWrite::Done) {
                rollBack(done, intent);
                // A conflict on a file that existed gets the conflict message and a rescan. A
                // conflict on a new path, where something came in the way, keeps the writer's own
                // error.
                if (result == CheckedWrite::Conflict && c.existed) return conflict(c.path, why);
                *why =
                    result == CheckedWrite::Conflict
                        ? error
                        : QStringLiteral("%1 could not be %2 (%3)")
                              .arg(c.path,
                                   c.remove ? QStringLiteral("removed") : QStringLiteral("written"),
                                   error);
                return false;
            }
            if (!c.remove) stampWritten(c);
            done.push_back(&c);
            // Progress counts files done out of all the changes.
            if (progress) progress(qint64(done.size()), qint64(changes.size()));
        }
    }
    return true;
}

// The index learns what was written before anyone can look at the files again.
void StoreWriter::learnWritten(const std::vector<FileChange>& changes) {
    // Rebuilds the snapshot with the calendars in their order: each touched calendar is replaced
    // by its copy and the others are shared. The groups file and folder notices carry over.
    // Setting it on the store lets a later look at the files find what was written already known.
    const auto changed = changedFolders(*snap, changes);
    std::vector<std::shared_ptr<const CalendarFolder>> folders;
    for (const auto& f : snap->calendars) {
        auto it = changed.constFind(f->calendar.uid());
        folders.push_back(it != changed.constEnd() && *it ? *it : f);
    }
    snap = StoreSnapshot::assemble(snap->root, std::move(folders), snap->groupsFile,
                                   snap->folderNotices);
    store.setSnapshot(snap);
}

}  // namespace calstore::detail
