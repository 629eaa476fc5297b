// StoreWriter's removal of the occurrences on one side of a moment.

#include "platform/store/StoreWriter.h"

#include "platform/store/StoreWriterShared.h"

#include <algorithm>
#include <limits>

namespace calstore::detail {

using namespace civil;
using namespace writing;

// One removal of the occurrences on one side of a moment: what its cases
// share. A single event goes whole or stays; a series ends before the moment
// (the later occurrences go) or begins again after it (the earlier ones go).
struct StoreWriter::OccurrenceRemoval {
    OccurrenceRemoval(StoreWriter& writer, qint64 moment, bool earlier, QString* reason)
        : w(writer), date(moment), before(earlier), why(reason), local(writer.local) {}

    // Beyond any time a file can hold, either way.
    static constexpr qint64 kFar = std::numeric_limits<qint64>::max() / 8;

    // A changed occurrence: the start the rule gave it, and its own.
    struct Changed {
        CompPtr comp;
        qint64 id = 0;
        qint64 start = 0;
    };

    StoreWriter& w;
    const qint64 date;
    const bool before;
    QString* why;
    std::shared_ptr<const ZoneTable> local;
    std::shared_ptr<const Series> current;  // set by readStored
    FileChange c;                           // the change of its file

    // The series' file and what the cases need of it (set by openFile).
    SeriesFile file;
    bool allDay = false;
    const ZoneTable* clock = nullptr;  // the master's clock; the local one for all-day series
    qint64 masterStart = 0;
    std::vector<Changed> changed;
    QList<PropPtr> rules;  // the master's RRULEs, of which
    size_t ruleCount = 0;  // as many as the series knows
    // Occurrences that the series keeps by their place but that go all the
    // same: excluded when the file is written.
    std::vector<qint64> excluded;

    bool readStored(const Event& e);
    bool removeSingle();
    bool openFile();
    bool removeLater();
    bool removeEarlier();

private:
    // Whether an occurrence starting at `start` goes.
    bool goes(qint64 start) const { return before ? start < date : start >= date; }
    bool plainIn(qint64 from, qint64 to, std::vector<Occurrence>& out) const;
    qint64 wallOf(qint64 utc) const;
    void exclude(qint64 occurrence);
    void keepLists(qint64 at, bool keepLater);
    qint64 cutPoint() const;
    void endRules(qint64 cutAt);
    std::optional<qint64> firstKept() const;
    void startAt(qint64 from);
    void recountRules(qint64 from);
    void moveEnd(qint64 delta);
    bool tooLong();
    bool removeFile();
    bool writeFile();
    bool commitFile();
};

bool StoreWriter::OccurrenceRemoval::readStored(const Event& e) {
    current = w.storedSeries(e, why);
    if (!current) return false;
    if (!w.readSeriesText(*current, &c.oldText, why)) return false;
    c.calendarUid = current->calendarUid;
    c.path = current->path;
    c.existed = true;
    c.stamp = current->stamp;
    c.oldUid = current->uid;
    return true;
}

// The occurrences the rules and extra dates give (not the changed ones)
// starting in [from, to); false when there were too many to list.
bool StoreWriter::OccurrenceRemoval::plainIn(qint64 from, qint64 to,
                                             std::vector<Occurrence>& out) const {
    std::vector<Occurrence> found;
    Series::Cut cut = Series::Cut::None;
    current->occurrencesIn(from, to, *local, Store::kMaxOccurrencesPerQuery, found, &cut);
    for (const Occurrence& o : found)
        if (!o.detached && o.startUtc >= from && o.startUtc < to) out.push_back(o);
    return cut == Series::Cut::None;
}

// The wall-clock reading of an instant on the master's clock; for all-day
// series the local midnight of its day.
qint64 StoreWriter::OccurrenceRemoval::wallOf(qint64 utc) const {
    return allDay ? daysOfWall(local->wallFromUtc(utc)) * kSecondsPerDay : clock->wallFromUtc(utc);
}

// --- A single event (or changed occurrences without their series): it goes
// whole when each of its occurrences goes, and stays when none does.

bool StoreWriter::OccurrenceRemoval::removeSingle() {
    std::vector<Occurrence> all;
    current->occurrencesIn(-kFar, kFar, *local, 0, all);
    const auto going = std::count_if(all.begin(), all.end(),
                                     [&](const Occurrence& o) { return goes(o.startUtc); });
    if (going == 0) return true;
    if (size_t(going) == all.size()) return removeFile();
    *why = QStringLiteral("its changed occurrences lie on both sides of the date");
    return false;
}

// --- A series.

bool StoreWriter::OccurrenceRemoval::openFile() {
    if (!openSeries(*current, c.oldText, local, &file) || !file.calendar) {
        *why = QStringLiteral("its file %1 is laid out in a way the store does not change")
                   .arg(current->path);
        return false;
    }
    const Component& master = *current->master;
    allDay = master.start.isDate();
    clock = allDay ? local.get() : &master.start.clock(*local);
    masterStart = allDay ? local->utcFromWall(master.start.days() * kSecondsPerDay)
                         : master.start.utc(*local);
    for (const auto& [comp, stored] : file.overrides) {
        if (!stored->recurrenceId) continue;
        const qint64 start = stored->start.isDate()
                                 ? local->utcFromWall(stored->start.days() * kSecondsPerDay)
                                 : stored->start.utc(*local);
        changed.push_back({comp, Series::recurrenceInstant(*stored->recurrenceId, *local), start});
    }
    rules = file.master->properties("RRULE");
    ruleCount = std::min(size_t(rules.size()), current->rules.size());
    return true;
}

// An occurrence that goes although the series keeps its place: excluded, its
// changed copy dropped.
void StoreWriter::OccurrenceRemoval::exclude(qint64 occurrence) {
    if (CompPtr o = file.overrideAt(occurrence, *local)) file.calendar->removeComponent(o);
    excluded.push_back(occurrence);
}

// Keeps the exclusions and extra dates on the kept side of `at`.
void StoreWriter::OccurrenceRemoval::keepLists(qint64 at, bool keepLater) {
    auto keep = [&](qint64 utc, bool, const QByteArray& v) -> std::optional<TimeValue> {
        if (keepLater ? utc < at : utc >= at) return std::nullopt;
        return TimeValue{v, {}};
    };
    rewriteLists(*file.master, "EXDATE", file.form, local, keep);
    rewriteLists(*file.master, "RDATE", file.form, local, keep);
}

// --- The later occurrences go: the series ends before the date.

bool StoreWriter::OccurrenceRemoval::removeLater() {
    // Does anything start before the date?
    std::vector<Occurrence> earlier;
    plainIn(-kFar, date, earlier);
    const bool staysChanged = std::any_of(changed.begin(), changed.end(),
                                          [&](const Changed& o) { return !goes(o.start); });
    if (earlier.empty() && !staysChanged) return removeFile();
    const qint64 cutAt = cutPoint();
    std::vector<Occurrence> between;
    if (!plainIn(date, cutAt, between)) return tooLong();
    for (const Occurrence& o : between) exclude(o.occurrenceUtc);
    for (const Changed& o : changed)
        if (o.id < cutAt && goes(o.start)) exclude(o.id);
    endRules(cutAt);
    keepLists(cutAt, false);
    for (const Changed& o : changed)
        if (o.id >= cutAt) file.calendar->removeComponent(o.comp);
    return writeFile();
}

// Where the rule's starts end: at the date, or after a changed occurrence
// that was moved from after the date to before it, which stays.
qint64 StoreWriter::OccurrenceRemoval::cutPoint() const {
    qint64 cutAt = date;
    for (const Changed& o : changed)
        if (o.id >= date && !goes(o.start)) cutAt = std::max(cutAt, o.id + 1);
    return cutAt;
}

// Ends the rules with their last start before `cutAt`.
void StoreWriter::OccurrenceRemoval::endRules(qint64 cutAt) {
    for (size_t i = 0; i < ruleCount; ++i) {
        const RuleFields& rule = current->rules[i];
        // A rule that ends before the cut already stays as it is.
        if (rule.count > 0 && startsBefore(*current, i, wallOf(cutAt)) >= rule.count) continue;
        if (rule.until && rule.until->utc(*local) < cutAt) continue;
        rules[qsizetype(i)]->value =
            ruleEndingBefore(rules[qsizetype(i)]->value, cutAt, allDay, file.form.kind, *local);
        rules[qsizetype(i)]->changed();
    }
}

// --- The earlier occurrences go: the series begins again after the date.

bool StoreWriter::OccurrenceRemoval::removeEarlier() {
    const std::optional<qint64> beginAt = firstKept();
    if (!beginAt) return removeFile();
    const qint64 from = *beginAt;
    std::vector<Occurrence> between;
    if (from < date && !plainIn(from, date, between)) return tooLong();
    for (const Occurrence& o : between) exclude(o.occurrenceUtc);
    for (const Changed& o : changed) {
        if (o.id < from)
            file.calendar->removeComponent(o.comp);
        else if (goes(o.start))
            exclude(o.id);
    }
    keepLists(from, true);
    if (from != masterStart) startAt(from);
    return writeFile();
}

// The first occurrence, by the start the rule gave it, of those that stay: a
// changed one, or the first the rules and extra dates give from the date on
// (looked for in ever longer spans).
std::optional<qint64> StoreWriter::OccurrenceRemoval::firstKept() const {
    std::optional<qint64> beginAt;
    for (const Changed& o : changed)
        if (!goes(o.start) && (!beginAt || o.id < *beginAt)) beginAt = o.id;
    for (qint64 days = 1; days <= 262144; days *= 8) {
        std::vector<Occurrence> later;
        plainIn(date, date + days * kSecondsPerDay, later);
        if (later.empty()) continue;
        const auto first = std::min_element(
            later.begin(), later.end(),
            [](const Occurrence& a, const Occurrence& b) { return a.startUtc < b.startUtc; });
        if (!beginAt || first->occurrenceUtc < *beginAt) beginAt = first->occurrenceUtc;
        break;
    }
    return beginAt;
}

// DTSTART moves to the rule's start at `from`, the end with it; a counted rule
// counts what is left of it.
void StoreWriter::OccurrenceRemoval::startAt(qint64 from) {
    const qint64 delta = wallOf(from) - wallOf(masterStart);
    recountRules(from);
    moveEnd(delta);
    const TimeValue start = formatTime(file.form, from, allDay, *local);
    file.master->set("DTSTART", start.value, start.parameters);
    // The new start is an occurrence of its own, not an extra date.
    rewriteLists(*file.master, "RDATE", file.form, local,
                 [&](qint64 utc, bool, const QByteArray& v) -> std::optional<TimeValue> {
                     if (utc == from) return std::nullopt;
                     return TimeValue{v, {}};
                 });
}

// A counted rule counts the starts it has left from `from` on; one with none
// left goes.
void StoreWriter::OccurrenceRemoval::recountRules(qint64 from) {
    for (size_t i = 0; i < ruleCount; ++i) {
        const RuleFields& rule = current->rules[i];
        if (rule.count <= 0) continue;
        const int left = rule.count - startsBefore(*current, i, wallOf(from));
        if (left < 1) {
            file.master->remove(rules[qsizetype(i)]);
            continue;
        }
        rules[qsizetype(i)]->value = ruleCounting(rules[qsizetype(i)]->value, left);
        rules[qsizetype(i)]->changed();
    }
}

// Moves DTEND by `delta` on the master's clock.
void StoreWriter::OccurrenceRemoval::moveEnd(qint64 delta) {
    const PropPtr end = file.master->property("DTEND");
    if (!end) return;
    const auto endClock = zoneNamed(end->parameterValue("TZID"), file.form, local);
    bool endIsDate = false;
    const auto endUtc = parseTimeText(end->value, *endClock, &endIsDate);
    if (!endUtc) return;
    const qint64 moved = clock->utcFromWall(clock->wallFromUtc(*endUtc) + delta);
    const TimeValue v = formatTime(file.form, moved, allDay, *local);
    file.master->set("DTEND", v.value, v.parameters);
}

// --- Writing.

bool StoreWriter::OccurrenceRemoval::tooLong() {
    *why = QStringLiteral("it repeats too often to be cut there");
    return false;
}

bool StoreWriter::OccurrenceRemoval::removeFile() {
    c.remove = true;
    return commitFile();
}

bool StoreWriter::OccurrenceRemoval::writeFile() {
    for (qint64 occurrence : excluded)
        addExclusion(*file.master, file.form, occurrence, allDay, *local);
    stampComponent(*file.master, w.now);
    c.text = file.doc.serialize();
    return commitFile();
}

bool StoreWriter::OccurrenceRemoval::commitFile() {
    std::vector<FileChange> changes{c};
    return w.commit(changes, why);
}

bool StoreWriter::removeOccurrences(Event& e, qint64 date, bool before, QString* why) {
    OccurrenceRemoval removal(*this, date, before, why);
    if (!removal.readStored(e)) return false;
    if (!removal.current->isRecurring() || !removal.current->master) return removal.removeSingle();
    if (!removal.openFile()) return false;
    return before ? removal.removeEarlier() : removal.removeLater();
}

}  // namespace calstore::detail
