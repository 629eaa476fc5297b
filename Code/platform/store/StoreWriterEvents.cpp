// StoreWriter's events: a save of a new event, of a whole series, of one
// occurrence or of this and the later occurrences, and a removal of them.

#include "platform/store/StoreWriter.h"

#include "platform/store/EventAccess.h"
#include "platform/store/ParsedRule.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/StoreWriterShared.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace calstore::detail {

using namespace civil;
using namespace writing;

namespace {

bool sameRule(const std::optional<RecurrenceRule>& a, const std::optional<RecurrenceRule>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

// Whether the series a copy was read from is the version the store holds: a
// save over any other version would undo what changed since.
bool sameVersion(const Series& read, const Series& current, QString* why) {
    if (&read == &current || (read.path == current.path && read.stamp.hash == current.stamp.hash))
        return true;
    *why = QStringLiteral(
        "it was changed since this copy of it was read (by another program or another save); "
        "it was left as it is: reload it and try again");
    return false;
}

// The values of date lists (EXDATE, RDATE) with their instants, one entry per value.
struct ListedTime {
    PropPtr property;
    QByteArray text;
    std::optional<qint64> utc;
};

// The event's times as the file will hold them.
struct Times {
    bool allDay = false;
    qint64 start = 0;  // instants; for all-day events their local midnights
    qint64 end = 0;    // exclusive
    qint64 startDay = 0;
    qint64 endDay = 0;  // exclusive
};

Times timesOf(const Event& e, const ZoneTable& local) {
    Times t;
    t.allDay = e.isAllDay();
    const qint64 start = e.startDate().toSecsSinceEpoch();
    const qint64 end = std::max(start, e.endDate().toSecsSinceEpoch());
    if (t.allDay) {
        t.startDay = daysOfWall(local.wallFromUtc(start));
        const qint64 lastDay = daysOfWall(local.wallFromUtc(std::max(start, end - 1)));
        t.endDay = std::max(t.startDay + 1, lastDay + 1);
        t.start = local.utcFromWall(t.startDay * kSecondsPerDay);
        t.end = local.utcFromWall(t.endDay * kSecondsPerDay);
    } else {
        t.start = start;
        t.end = end;
    }
    return t;
}

void writeTimes(Comp& comp, const TimeForm& form, const Times& t, const ZoneTable& local) {
    if (t.allDay) {
        comp.set("DTSTART", dateText(t.startDay), {Param{"VALUE", {"DATE"}}});
        comp.set("DTEND", dateText(t.endDay), {Param{"VALUE", {"DATE"}}});
    } else {
        const TimeValue s = formatTime(form, t.start, false, local);
        const TimeValue e = formatTime(form, t.end, false, local);
        comp.set("DTSTART", s.value, s.parameters);
        comp.set("DTEND", e.value, e.parameters);
    }
    comp.removeAll("DURATION");
}

// A new VALARM for an alarm made here: a display alarm, worded with the
// event's title when the alarm has no text of its own (RFC 5545 asks display
// alarms for a DESCRIPTION).
CompPtr newAlarmComponent(const Alarm& a, const QString& title) {
    auto comp = std::make_shared<Comp>();
    comp->name = "VALARM";
    comp->set("ACTION", a.action.isEmpty() ? QByteArray("DISPLAY") : a.action.toUtf8());
    const QString text = !a.description.isEmpty() ? a.description
                         : !title.isEmpty()       ? title
                                                  : QStringLiteral("Reminder");
    comp->set("DESCRIPTION", Doc::escapeText(text));
    bool dateTime = false;
    const QByteArray value = a.triggerValue(&dateTime);
    QList<Param> parameters;
    if (dateTime) parameters << Param{"VALUE", {"DATE-TIME"}};
    if (!dateTime && a.relatedToEnd) parameters << Param{"RELATED", {"END"}};
    comp->set("TRIGGER", value, parameters);
    return comp;
}

// Changes one VALARM that the user changed: only the properties whose values
// differ from what was read are rewritten; the rest of it stays as written.
void changeAlarmComponent(Comp& comp, const Alarm& now, const Alarm& was) {
    const bool triggerChanged = now.kind != was.kind || now.days != was.days ||
                                now.seconds != was.seconds || now.at != was.at ||
                                now.relatedToEnd != was.relatedToEnd;
    if (triggerChanged && now.hasTrigger()) {
        bool dateTime = false;
        const QByteArray value = now.triggerValue(&dateTime);
        QList<Param> parameters;
        if (const PropPtr old = comp.property("TRIGGER"))
            for (const Param& p : old->parameters)
                if (p.name != "VALUE" && p.name != "RELATED" && p.name != "TZID") parameters << p;
        if (dateTime) parameters << Param{"VALUE", {"DATE-TIME"}};
        if (!dateTime && now.relatedToEnd) parameters << Param{"RELATED", {"END"}};
        comp.set("TRIGGER", value, parameters);
    }
    if (now.action != was.action && !now.action.isEmpty()) comp.set("ACTION", now.action.toUtf8());
    if (now.description != was.description) setText(comp, "DESCRIPTION", now.description);
}

// Gives the component the alarms the user left, changed and added: an alarm
// read from the file that is still there unchanged keeps its lines byte for
// byte; one gone from the list goes from the file; a changed one is changed in
// place; new ones come after the others.
void rewriteAlarms(Comp& comp, const Event& e, const Alarms* base) {
    const QList<CompPtr> existing = comp.components("VALARM");
    auto byIndex = [](const Alarms& list, int index) -> const Alarm* {
        for (const Alarm& a : list)
            if (a.index == index && index >= 0) return &a;
        return nullptr;
    };
    QList<CompPtr> removed;
    if (base) {
        for (const Alarm& was : *base) {
            if (was.index < 0 || was.index >= existing.size()) continue;
            const CompPtr& valarm = existing.at(was.index);
            const Alarm* now = byIndex(e.alarms(), was.index);
            if (!now)
                removed << valarm;
            else if (!(*now == was))
                changeAlarmComponent(*valarm, *now, was);
        }
    }
    for (const CompPtr& valarm : removed) comp.removeComponent(valarm);
    for (const Alarm& a : e.alarms()) {
        const bool known = base && byIndex(*base, a.index) && a.index < existing.size();
        if (!known && a.hasTrigger()) comp.addComponent(newAlarmComponent(a, e.title()));
    }
}

// What the model holds besides the times, written where it differs from
// `base` (the details the event was read with; none: everything). With `own`
// and `series`, a field whose own value differs from the series' value is left
// alone: an occurrence changed on its own keeps what it changed. Answers
// whether anything was written.
//
// Alarms are changed by their places in the component `base` was read from:
// with `storedAlarms` (the component's own alarms as read) they are changed
// only where the component holds those same alarms, so that the alarms of one
// changed occurrence never stand for the series' alarms.
bool writeChangedDetails(Comp& comp, const Event& e, const Details* base,
                         const Details* own = nullptr, const Details* series = nullptr,
                         const Alarms* storedAlarms = nullptr) {
    auto changed = [&](auto field, const auto& value) {
        if (base && base->*field == value) return false;
        return !own || !series || own->*field == series->*field;
    };
    bool wrote = false;
    const std::pair<QString Details::*, QByteArray> texts[] = {{&Details::title, "SUMMARY"},
                                                               {&Details::location, "LOCATION"},
                                                               {&Details::notes, "DESCRIPTION"}};
    const QString* values[] = {&e.title(), &e.location(), &e.notes()};
    for (size_t i = 0; i < 3; ++i) {
        if (!changed(texts[i].first, *values[i])) continue;
        setText(comp, texts[i].second, *values[i]);
        wrote = true;
    }
    if (changed(&Details::url, e.url())) {
        if (e.url().isEmpty())
            comp.removeAll("URL");
        else
            comp.set("URL", e.url().toString(QUrl::FullyEncoded).toUtf8());
        wrote = true;
    }
    if (changed(&Details::alarms, e.alarms()) &&
        (!base || !storedAlarms || *storedAlarms == base->alarms)) {
        rewriteAlarms(comp, e, base ? &base->alarms : nullptr);
        wrote = true;
    }
    const bool ownAttendees = own && series && !sameAttendees(own->attendees, series->attendees);
    if ((!base || !sameAttendees(e.attendees(), base->attendees)) && !ownAttendees) {
        rewriteAttendees(comp, e.attendees());
        wrote = true;
    }
    return wrote;
}

// The same against the stored component.
void writeDetails(Comp& comp, const Event& e, const Component* stored) {
    writeChangedDetails(comp, e, stored ? &stored->details : nullptr);
}

// Whether the series `master` heads (without its exclusions and changed
// occurrences) gives a start at an instant; `calendar` is an empty VCALENDAR
// with the zone definitions of the file.
std::function<bool(qint64)> startsGiven(const Comp& master, const CompPtr& calendar,
                                        const ZoneTable& local) {
    const CompPtr probe = master.clone();
    probe->removeAll("EXDATE");
    probe->removeAll("EXRULE");
    calendar->addComponent(probe);
    Doc doc;
    doc.top.push_back(Comp::Item{nullptr, calendar});
    const auto series = SeriesReader::read(doc.serialize(), false).series;
    return [series, &local](qint64 utc) {
        if (!series) return false;
        std::vector<Occurrence> found;
        series->occurrencesIn(utc, utc + 1, local, 16, found);
        const qint64 day = daysOfWall(local.wallFromUtc(utc));
        return std::any_of(found.begin(), found.end(), [&](const Occurrence& o) {
            return o.occurrenceUtc == utc ||
                   (o.allDay && daysOfWall(local.wallFromUtc(o.occurrenceUtc)) == day);
        });
    };
}

// The RRULE value of a rule the event was given. An end on a date takes in the
// whole of that (local) day.
// The end is written through the parsed rule, as every end the store gives a
// rule; a rule kept as it was read keeps its own.
QByteArray ruleText(const RecurrenceRule& rule, bool allDay, Timing::Kind kind,
                    const ZoneTable& local) {
    const QByteArray text = rule.iCalendarText(allDay).toUtf8();
    const auto& end = rule.recurrenceEnd();
    if (!end || !end->usesEndDate() || !end->endDate().isValid()) return text;
    if (!rule.iCalendarText(allDay, QStringLiteral("-")).contains(QLatin1String("UNTIL=-")))
        return text;
    std::optional<ParsedRule> parsed = ParsedRule::parse(text);
    if (!parsed) return text;
    const qint64 day = daysOfWall(local.wallFromUtc(end->endDate().toSecsSinceEpoch()));
    parsed->setUntil(
        untilBefore(local.utcFromWall((day + 1) * kSecondsPerDay), allDay, kind, local));
    return parsed->text();
}

// The starts a rule gives from `startWall` (DTSTART counting as the first) up
// to its UNTIL that lie at or after `fromWall`: how many, the first and the
// last, as wall times on the start's clock. Not complete when the walk ran out
// of work first. The UNTIL is applied as the store's expansion applies it.
struct StartsToEnd {
    qint64 count = 0;
    qint64 first = 0;
    qint64 last = 0;
    bool complete = true;
};

StartsToEnd startsToEnd(const RuleFields& rule, qint64 startWall, bool dateOnly,
                        const ZoneTable& clock, qint64 fromWall) {
    StartsToEnd s;
    auto take = [&s, fromWall](qint64 wall) {
        if (wall < fromWall) return;
        s.first = s.count ? std::min(s.first, wall) : wall;
        s.last = s.count ? std::max(s.last, wall) : wall;
        ++s.count;
    };
    take(startWall);
    if (!rule.problem.isEmpty()) return s;  // such a rule gives DTSTART alone
    if (!rule.until) {
        s.complete = false;
        return s;
    }
    const Timing& until = *rule.until;
    const bool utc = until.kind == Timing::Kind::Utc;
    const qint64 limit = utc              ? clock.wallFromUtc(until.wall) + 2 * kSecondsPerDay
                         : until.isDate() ? (until.days() + 1) * kSecondsPerDay - 1
                                          : until.wall;
    RecurrenceExpander walk(rule, startWall, dateOnly);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    if (fromWall > startWall) walk.seek(fromWall);
    while (const std::optional<qint64> wall = walk.next(limit)) {
        if (utc && clock.utcFromWall(*wall) > until.wall) break;
        if (*wall != startWall) take(*wall);
    }
    if (walk.limited()) s.complete = false;
    return s;
}

QList<ListedTime> listedTimes(const Comp& comp, const QByteArray& name, const TimeForm& form,
                              const std::shared_ptr<const ZoneTable>& local) {
    QList<ListedTime> out;
    for (const PropPtr& p : comp.properties(name)) {
        const auto clock = zoneNamed(p->parameterValue("TZID"), form, local);
        for (const QByteArray& value : p->value.split(',')) {
            bool date = false;
            out << ListedTime{p, value, parseTimeText(value, *clock, &date)};
        }
    }
    return out;
}

// A VCALENDAR for a new file, taking over the calendar-level lines and zone
// definitions of `from` when given.
CompPtr newCalendar(const CompPtr& from) {
    auto cal = std::make_shared<Comp>();
    cal->name = "VCALENDAR";
    if (from) {
        for (const auto& item : from->items) {
            if (item.property) {
                auto p = std::make_shared<IcsDocument::Property>(*item.property);
                p->changed();
                cal->items.push_back(Comp::Item{p, nullptr});
            } else if (item.component && item.component->name == "VTIMEZONE") {
                cal->items.push_back(Comp::Item{nullptr, item.component->clone()});
            }
        }
    } else {
        cal->set("VERSION", "2.0");
        cal->set("PRODID", "-//Zolt//Zolt Calendar//EN");
    }
    return cal;
}

// Gives the VCALENDAR the definition of the form's zone, unless it has one.
void ensureZone(Comp& cal, const TimeForm& form) {
    if (form.kind != Timing::Kind::Zoned || form.tzid.isEmpty()) return;
    for (const auto& z : cal.components("VTIMEZONE")) {
        const PropPtr id = z->property("TZID");
        if (id && id->value == form.tzid) return;
    }
    const QTimeZone tz(form.tzid);
    if (!tz.isValid()) return;
    // Zone definitions go before the events.
    auto at = std::find_if(cal.items.begin(), cal.items.end(),
                           [](const Comp::Item& i) { return i.component != nullptr; });
    cal.items.insert(at, Comp::Item{nullptr, StoreWriter::timeZoneComponent(tz)});
}

QByteArray textOf(const CompPtr& cal) {
    Doc d;
    d.top.push_back(Comp::Item{nullptr, cal});
    return d.serialize();
}

void dropRecurrence(Comp& comp) {
    for (const char* name : {"RRULE", "RDATE", "EXDATE", "EXRULE", "RECURRENCE-ID"})
        comp.removeAll(name);
}

// Ends the series `master` heads the moment before `occ`: its rules stop there,
// and its exclusions and extra dates from there on go.
void endBefore(Comp& master, qint64 occ, bool allDay, const TimeForm& form,
               const std::shared_ptr<const ZoneTable>& local) {
    for (const PropPtr& r : master.properties("RRULE")) {
        r->value = ruleEndingBefore(r->value, occ, allDay, form.kind, *local);
        r->changed();
    }
    auto before = [&](qint64 utc, bool, const QByteArray& v) -> std::optional<TimeValue> {
        if (utc >= occ) return std::nullopt;
        return TimeValue{v, {}};
    };
    rewriteLists(master, "EXDATE", form, local, before);
    rewriteLists(master, "RDATE", form, local, before);
}

// Whether a rule of the event `comp` heads ends before the event starts (an
// UNTIL before DTSTART): other programs refuse the whole event for it, so the
// store never writes one. The reason when it does.
bool endsBeforeItStarts(const Comp& comp, const TimeForm& form,
                        const std::shared_ptr<const ZoneTable>& local, QString* why) {
    const PropPtr dtstart = comp.property("DTSTART");
    if (!dtstart) return false;
    const auto clock = zoneNamed(dtstart->parameterValue("TZID"), form, local);
    const std::optional<qint64> start = parseTimeText(dtstart->value, *clock, nullptr);
    if (!start) return false;
    for (const PropPtr& r : comp.properties("RRULE")) {
        const std::optional<ParsedRule> rule = ParsedRule::parse(r->value);
        if (!rule || !rule->until()) continue;
        const Timing& until = *rule->until();
        const qint64 end = until.kind == Timing::Kind::Utc ? until.wall
                           : until.isDate() ? clock->utcFromWall(until.wall + kSecondsPerDay) - 1
                                            : clock->utcFromWall(until.wall);
        if (end >= *start) continue;
        *why =
            QStringLiteral(
                "its repetition would end before its first occurrence (UNTIL %1, start %2), "
                "which other programs refuse: it was left as it is; choose an end on or "
                "after the start")
                .arg(QString::fromUtf8(
                         r->value.mid(r->value.toUpper().indexOf("UNTIL=") + 6).split(';').first()),
                     QString::fromUtf8(dtstart->value));
        return true;
    }
    return false;
}

// Whether a rule the event `comp` heads was given does not give its start:
// other programs would not show the start, and the series' first occurrence
// would not be the one its start names. The reason when it does not.
bool startNotGiven(const Comp& comp, const TimeForm& form,
                   const std::shared_ptr<const ZoneTable>& local, QString* why) {
    const PropPtr dtstart = comp.property("DTSTART");
    if (!dtstart) return false;
    const auto clock = zoneNamed(dtstart->parameterValue("TZID"), form, local);
    bool date = false;
    const std::optional<qint64> start = parseTimeText(dtstart->value, *clock, &date);
    if (!start) return false;
    const qint64 wall =
        date ? daysOfWall(clock->wallFromUtc(*start)) * kSecondsPerDay : clock->wallFromUtc(*start);
    for (const PropPtr& r : comp.properties("RRULE")) {
        const std::optional<ParsedRule> rule = ParsedRule::parse(r->value);
        if (!rule || !rule->fields().problem.isEmpty()) continue;
        RecurrenceExpander walk(rule->fields(), wall, date);
        walk.setStepLimit(Series::kMaxStepsPerQuery);
        if (walk.next(wall) == wall) continue;
        *why = QStringLiteral(
                   "its repetition (%1) does not fall on its start (%2), which would not be its "
                   "first occurrence: it was left as it is; choose days that include the start")
                   .arg(QString::fromUtf8(r->value), QString::fromUtf8(dtstart->value));
        return true;
    }
    return false;
}

// Whether the event can be saved to the calendar `target`; the reason when not.
bool savable(const Event& e, const CalendarFolder* target, QString* why) {
    if (!target) {
        *why = e.calendar() ? QStringLiteral("its calendar \"%1\" is not in the store")
                                  .arg(e.calendar()->title())
                            : QStringLiteral("it has no calendar");
        return false;
    }
    if (target->calendar.holdsTasks()) {
        *why = QStringLiteral("its calendar \"%1\" holds tasks, not events")
                   .arg(target->calendar.title());
        return false;
    }
    if (!e.startDate().isValid() || !e.endDate().isValid()) {
        *why = QStringLiteral("it has no valid start and end");
        return false;
    }
    if (e.endDate() < e.startDate()) {
        *why = QStringLiteral("it ends before it starts");
        return false;
    }
    return true;
}

}  // namespace

// One save of an event: what its cases share. A new event gets a file of its
// own; an event read from the store changes its series' file for the span
// asked: the whole series, one occurrence, or this and the later occurrences
// (which become a series of their own).
struct StoreWriter::EventSave {
    EventSave(StoreWriter& writer, Event& event, const CalendarFolder* folder, QString* reason)
        : w(writer),
          e(event),
          target(folder),
          why(reason),
          local(writer.local),
          t(timesOf(event, *writer.local)),
          resultFolder(folder) {}

    StoreWriter& w;
    Event& e;
    const CalendarFolder* target;
    QString* why;
    std::shared_ptr<const ZoneTable> local;
    const Times t;
    std::vector<FileChange> changes;
    // Where the event ends up, to give it back as stored.
    QString resultUid;
    const CalendarFolder* resultFolder;
    std::optional<qint64> resultOccurrence;

    // The series the event was read from, as stored, and what follows from it
    // (set by readStored and openStored).
    std::shared_ptr<const Series> current;
    QByteArray currentText;
    const CalendarFolder* home = nullptr;
    SeriesFile file;
    bool recurring = false;
    bool moving = false;               // to another calendar
    qint64 occ = 0;                    // the occurrence the event stands for
    std::optional<Occurrence> stored;  // that occurrence as stored
    qint64 masterStart = 0;
    bool ruleChanged = false;
    const ZoneTable* clock = nullptr;  // the master's clock
    qint64 storedStart = 0;
    bool wasAllDay = false;
    TimeForm newForm;
    bool timesMoved = false;

    bool readStored();
    bool openStored(Span& span);
    bool saveNew();
    bool saveSeries();
    bool saveOccurrence();
    bool saveFuture();
    bool commit();

private:
    FileChange newFile(const QString& uid, const QByteArray& text) const;
    FileChange existingFile(const QByteArray& text, bool remove) const;
    TimeForm defaultForm() const;
    CompPtr calendarFor(const CompPtr& from, const TimeForm& form) const;
    bool uidFree(const QString& uid);
    qint64 shift(qint64 utc) const;
    void shiftListedTimes(Comp& master) const;
    void shiftRecurrenceId(Comp& comp, const Component* c) const;
    CompPtr seriesComponent(const Component** storedComp) const;
    void writeSeriesTimes(Comp& comp);
    bool writeSeriesDetails(const CompPtr& comp, const Component* storedComp);
    void changeRule(Comp& comp);
    bool startMoved() const;
    std::optional<QByteArray> ruleMovedWithStart(const QByteArray& value, qint64 firstMoved,
                                                 std::optional<int> count) const;
    bool keepOccurrencesOfRules(Comp& master) const;
    bool putSeriesFile();
    CompPtr addOverride(const Component** storedComp);
    bool changeOccurrence(CompPtr existing, const Component* storedComp);
    bool detachOccurrence(const CompPtr& existing, const Component* storedComp);
    std::vector<std::pair<QByteArray, TimeValue>> carriedLists() const;
    std::vector<int> remainingCounts() const;
    std::vector<CompPtr> takeLaterOverrides(const QByteArray& uid);
    bool carryExclusionRules(Comp& master, const QList<QByteArray>& exclusions) const;
    bool startSeries(Comp& master, const QByteArray& uid,
                     const std::vector<std::pair<QByteArray, TimeValue>>& carried,
                     const std::vector<int>& remaining) const;
};

FileChange StoreWriter::EventSave::newFile(const QString& uid, const QByteArray& text) const {
    FileChange c;
    c.calendarUid = target->calendar.uid();
    c.path = target->path + QLatin1Char('/') + fileNameFor(uid, target->path);
    c.text = text;
    return c;
}

// The file of the series the event was read from.
FileChange StoreWriter::EventSave::existingFile(const QByteArray& text, bool remove) const {
    const Series& s = *current;
    FileChange c;
    c.calendarUid = s.calendarUid;
    c.path = s.path;
    c.existed = true;
    c.stamp = s.stamp;
    c.oldText = currentText;
    c.oldUid = s.uid;
    c.remove = remove;
    c.text = text;
    return c;
}

TimeForm StoreWriter::EventSave::defaultForm() const {
    TimeForm f;
    const QByteArray id = w.zone.id();
    if (w.zone.isValid() && !id.isEmpty() && id != "UTC" && QTimeZone::isTimeZoneIdAvailable(id)) {
        f.kind = Timing::Kind::Zoned;
        f.tzid = id;
        f.zone = local;
    }
    return f;
}

// A VCALENDAR for a new file (see newCalendar) that defines the zone the
// event's times are written in.
CompPtr StoreWriter::EventSave::calendarFor(const CompPtr& from, const TimeForm& form) const {
    auto cal = newCalendar(from);
    if (!t.allDay) ensureZone(*cal, form);
    return cal;
}

bool StoreWriter::EventSave::uidFree(const QString& uid) {
    if (!target->seriesByUid.contains(uid)) return true;
    *why = QStringLiteral("an event with the UID \"%1\" is already in the calendar \"%2\"")
               .arg(uid, target->calendar.title());
    return false;
}

bool StoreWriter::EventSave::readStored() {
    current = w.storedSeries(e, why);
    if (!current) return false;
    home = w.snap->calendar(e.series()->calendarUid);
    return w.readSeriesText(*current, &currentText, why);
}

// Opens the stored series' file and works out what the cases need of it. A
// change to this and the later occurrences made at the first one is one to
// the whole series.
bool StoreWriter::EventSave::openStored(Span& span) {
    if (!openSeries(*current, currentText, local, &file) || !file.calendar) {
        *why = QStringLiteral("its file %1 is laid out in a way the store does not change")
                   .arg(current->path);
        return false;
    }
    recurring = current->isRecurring() && file.master;
    moving = home != target;
    occ = e.occurrence().isValid() ? e.occurrence().toSecsSinceEpoch() : t.start;
    stored = current->occurrenceAt(occ, *local);
    masterStart = current->master
                      ? (current->master->start.isDate()
                             ? local->utcFromWall(current->master->start.days() * kSecondsPerDay)
                             : current->master->start.utc(*local))
                      : occ;
    // The series itself (an event at its own start, not changed on its own)
    // stands for the master's own occurrence, also where the first one was
    // changed on its own or excluded.
    if (recurring && !e.isDetached() && occ == masterStart && (!stored || stored->detached))
        stored = current->ownStart(*local);
    const auto firstOccurrence = current->occurrenceAt(std::nullopt, *local);
    // Only the series' real first occurrence stands for the whole series: a
    // span never widens because the first could not be found.
    const bool first = recurring && (occ == masterStart ||
                                     (firstOccurrence && firstOccurrence->occurrenceUtc == occ));
    if (recurring && span == Span::FutureEvents && first) span = Span::AllEvents;
    ruleChanged = !sameRule(e.recurrenceRule(), current->modelRule);

    // The change of start the user made to this occurrence, on the master's clock.
    clock = file.form.kind == Timing::Kind::Zoned ? file.form.zone.get()
            : file.form.kind == Timing::Kind::Utc ? ZoneTable::utc().get()
                                                  : local.get();
    storedStart = stored ? stored->startUtc : occ;
    wasAllDay = current->master ? current->master->start.isDate() : (stored && stored->allDay);
    // Timed events keep their clock; an all-day series made timed takes the user's zone.
    newForm = file.form.kind == Timing::Kind::Date ? defaultForm() : file.form;
    timesMoved =
        t.allDay != wasAllDay || t.start != storedStart || (stored && t.end != stored->endUtc);
    return true;
}

// The same wall-clock move as the opened occurrence's start.
qint64 StoreWriter::EventSave::shift(qint64 utc) const {
    const qint64 delta =
        (t.allDay ? local->wallFromUtc(t.start) : clock->wallFromUtc(t.start)) -
        (wasAllDay ? local->wallFromUtc(storedStart) : clock->wallFromUtc(storedStart));
    const ZoneTable& from = wasAllDay ? *local : *clock;
    return from.utcFromWall(from.wallFromUtc(utc) + delta);
}

// Moves the exclusions and extra dates of the series as its start moved.
void StoreWriter::EventSave::shiftListedTimes(Comp& master) const {
    auto moved = [&](qint64 utc, bool, const QByteArray&) -> std::optional<TimeValue> {
        return formatTime(newForm, shift(utc), t.allDay, *local);
    };
    rewriteLists(master, "EXDATE", file.form, local, moved);
    rewriteLists(master, "RDATE", file.form, local, moved);
}

void StoreWriter::EventSave::shiftRecurrenceId(Comp& comp, const Component* c) const {
    if (!c->recurrenceId) return;
    const TimeValue v = formatTime(
        newForm, shift(Series::recurrenceInstant(*c->recurrenceId, *local)), t.allDay, *local);
    comp.set("RECURRENCE-ID", v.value, v.parameters);
}

// --- A new event: a file of its own.

bool StoreWriter::EventSave::saveNew() {
    if (e.uid().isEmpty()) e.editCommon().uid = QString::fromLatin1(newUid());
    if (!uidFree(e.uid())) return false;
    const TimeForm form = defaultForm();
    auto cal = calendarFor(nullptr, form);
    auto ev = std::make_shared<Comp>();
    ev->name = "VEVENT";
    ev->set("UID", Doc::escapeText(e.uid()));
    ev->set("DTSTAMP", w.now);
    ev->set("CREATED", w.now);
    ev->set("LAST-MODIFIED", w.now);
    writeTimes(*ev, form, t, *local);
    writeDetails(*ev, e, nullptr);
    if (e.recurrenceRule())
        ev->set("RRULE", ruleText(*e.recurrenceRule(), t.allDay, form.kind, *local));
    if (endsBeforeItStarts(*ev, form, local, why) || startNotGiven(*ev, form, local, why))
        return false;
    cal->addComponent(ev);
    changes.push_back(newFile(e.uid(), textOf(cal)));
    resultUid = e.uid();
    resultOccurrence = t.start;
    return true;
}

// --- The whole series (or the single event).

bool StoreWriter::EventSave::saveSeries() {
    const Component* storedComp = nullptr;
    const CompPtr comp = seriesComponent(&storedComp);
    writeSeriesTimes(*comp);
    if (!t.allDay && timesMoved) ensureZone(*file.calendar, newForm);
    const bool detailsChanged = writeSeriesDetails(comp, storedComp);
    // A save that changes nothing writes nothing: other programs and a sync
    // would see a change (a new DTSTAMP) that nobody made.
    if (!timesMoved && !ruleChanged && !moving && !detailsChanged) {
        resultUid = current->uid;
        resultFolder = home;
        return true;
    }
    if (ruleChanged && file.master) changeRule(*comp);
    if (!ruleChanged && recurring && startMoved() && !keepOccurrencesOfRules(*comp)) return false;
    if ((ruleChanged || startMoved()) && endsBeforeItStarts(*comp, newForm, local, why))
        return false;
    if (ruleChanged && startNotGiven(*comp, newForm, local, why)) return false;
    stampComponent(*comp, w.now);
    return putSeriesFile();
}

// The component that heads the series, and what is stored of it.
CompPtr StoreWriter::EventSave::seriesComponent(const Component** storedComp) const {
    *storedComp = current->master ? &*current->master : nullptr;
    if (file.master) return file.master;
    // A file of changed occurrences without their series.
    if (CompPtr comp = file.overrideAt(occ, *local, storedComp)) return comp;
    *storedComp = file.overrides.front().second;
    return file.overrides.front().first;
}

// A series whose occurrence moved moves whole: its start, its exclusions and
// extra dates, and the identifiers of its changed occurrences.
void StoreWriter::EventSave::writeSeriesTimes(Comp& comp) {
    if (recurring && timesMoved) {
        Times mt = t;
        if (t.allDay) {
            mt.startDay = daysOfWall(local->wallFromUtc(shift(masterStart)));
            mt.endDay = mt.startDay + (t.endDay - t.startDay);
        } else {
            mt.start = shift(masterStart);
            mt.end = mt.start + (t.end - t.start);
        }
        writeTimes(comp, newForm, mt, *local);
        shiftListedTimes(comp);
        for (auto& [o, c] : file.overrides) shiftRecurrenceId(*o, c);
        resultOccurrence = shift(occ);
    } else {
        if (timesMoved) writeTimes(comp, newForm, t, *local);
        resultOccurrence = recurring ? occ : t.start;
        if (!recurring) resultOccurrence.reset();
    }
}

// The fields the user changed are those that differ from what the opened
// occurrence was read with: they go to the series, to the opened occurrence,
// and to every changed occurrence that had the series' value. Answers whether
// any was written.
bool StoreWriter::EventSave::writeSeriesDetails(const CompPtr& comp, const Component* storedComp) {
    const Component* openedStored = nullptr;
    const CompPtr opened =
        recurring && e.isDetached() ? file.overrideAt(occ, *local, &openedStored) : nullptr;
    const Details* base = opened && openedStored ? &openedStored->details
                          : storedComp           ? &storedComp->details
                                                 : nullptr;
    bool wroteAny = writeChangedDetails(*comp, e, base, nullptr, nullptr,
                                        storedComp ? &storedComp->details.alarms : nullptr);
    if (!base || !file.master) return wroteAny;
    for (auto& [o, c] : file.overrides) {
        if (o == comp) continue;
        const bool wrote = o == opened
                               ? writeChangedDetails(*o, e, base)
                               : writeChangedDetails(*o, e, base, &c->details, &storedComp->details,
                                                     &c->details.alarms);
        if (wrote) stampComponent(*o, w.now);
        wroteAny = wroteAny || wrote;
    }
    return wroteAny;
}

// The series repeats no more, or in a new way.
void StoreWriter::EventSave::changeRule(Comp& comp) {
    if (!e.recurrenceRule()) {
        dropRecurrence(comp);
        for (auto& [o, c] : file.overrides) file.calendar->removeComponent(o);
        resultOccurrence.reset();
        return;
    }
    // A new repetition: the exclusions and changed occurrences of starts it
    // still gives stay, the others go.
    comp.set("RRULE", ruleText(*e.recurrenceRule(), t.allDay, newForm.kind, *local));
    const auto gives = startsGiven(comp, newCalendar(file.calendar), *local);
    const TimeForm& form = timesMoved ? newForm : file.form;
    rewriteLists(comp, "EXDATE", form, local,
                 [&](qint64 utc, bool, const QByteArray& v) -> std::optional<TimeValue> {
                     if (!gives(utc)) return std::nullopt;
                     return TimeValue{v, {}};
                 });
    for (auto& [o, c] : file.overrides) {
        const PropPtr id = o->property("RECURRENCE-ID");
        const auto idClock = zoneNamed(id ? id->parameterValue("TZID") : QByteArray(), form, local);
        const auto at = id ? parseTimeText(id->value, *idClock, nullptr) : std::optional<qint64>();
        if (!at || !gives(*at)) file.calendar->removeComponent(o);
    }
}

// Whether the save moves the series' start (its time, its day or from a day
// to a time); a change of its end alone moves none of its starts.
bool StoreWriter::EventSave::startMoved() const {
    return t.allDay != wasAllDay || t.start != storedStart;
}

namespace {

// The `n`th start (the start itself the first) a rule gives from `startWall`;
// none when it gives fewer or the walk runs out of work first.
std::optional<qint64> nthStart(const RuleFields& rule, qint64 startWall, bool dateOnly, qint64 n) {
    if (n <= 1) return startWall;
    RecurrenceExpander walk(rule, startWall, dateOnly);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    qint64 seen = 1;
    while (const std::optional<qint64> wall = walk.next(std::numeric_limits<qint64>::max() / 4)) {
        if (*wall == startWall) continue;
        if (++seen == n) return *wall;
    }
    return std::nullopt;
}

// The starts compared where a rule that takes starts out is carried to a new
// series.
constexpr int kComparedStarts = 64;

// The first `n` starts a rule gives from `startWall` (the start itself the
// first) that lie at or after `fromWall`, its COUNT and UNTIL applied as the
// store's expansion applies them; wall times on the start's clock.
std::vector<qint64> startsFrom(const RuleFields& rule, qint64 startWall, bool dateOnly,
                               const ZoneTable& clock, qint64 fromWall, int n) {
    std::vector<qint64> starts;
    if (startWall >= fromWall) starts.push_back(startWall);
    if (!rule.problem.isEmpty()) return starts;
    RecurrenceExpander walk(rule, startWall, dateOnly);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    qint64 seen = 1;
    while (qsizetype(starts.size()) < n) {
        const std::optional<qint64> wall = walk.next(std::numeric_limits<qint64>::max() / 4);
        if (!wall) break;
        if (*wall == startWall) continue;
        if (rule.count > 0 && ++seen > rule.count) break;
        if (rule.until &&
            (rule.until->kind == Timing::Kind::Utc ? clock.utcFromWall(*wall) > rule.until->wall
             : rule.until->isDate()                ? daysOfWall(*wall) > rule.until->days()
                                                   : *wall > rule.until->wall))
            break;
        if (*wall >= fromWall) starts.push_back(*wall);
    }
    return starts;
}

// Which of `walls` (ascending, on the start's clock) a rule that takes starts
// out (EXRULE), walked from `startWall`, takes out, as the store's expansion
// applies it; none when the walk ran out of work first.
std::optional<std::vector<bool>> takenOut(const RuleFields& rule, qint64 startWall, bool dateOnly,
                                          const ZoneTable& clock,
                                          const std::vector<qint64>& walls) {
    std::vector<bool> out(walls.size(), false);
    if (walls.empty() || !rule.problem.isEmpty()) return out;
    RecurrenceExpander walk(rule, startWall, dateOnly);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    qint64 remaining = rule.count;
    size_t next = 0;
    std::optional<qint64> last;
    while (next < walls.size()) {
        if (rule.count == 0 && (!last || walls[next] - *last > 2 * kSecondsPerDay))
            walk.seek(walls[next]);
        const std::optional<qint64> wall = walk.next(walls.back());
        if (!wall) break;
        last = wall;
        if (rule.count > 0 && remaining-- <= 0) break;
        if (rule.until &&
            (rule.until->kind == Timing::Kind::Utc ? clock.utcFromWall(*wall) > rule.until->wall
                                                   : *wall > rule.until->wall))
            break;
        while (next < walls.size() && walls[next] < *wall) ++next;
        if (next < walls.size() && walls[next] == *wall) out[next++] = true;
    }
    if (walk.limited()) return std::nullopt;
    return out;
}

// How many starts a rule that takes starts out gives from `startWall` before
// `beforeWall` (the start itself only when the rule gives it).
int takenBefore(const RuleFields& rule, qint64 startWall, bool dateOnly, qint64 beforeWall) {
    if (!rule.problem.isEmpty()) return 0;
    RecurrenceExpander walk(rule, startWall, dateOnly);
    walk.setStepLimit(Series::kMaxStepsPerQuery);
    int n = 0;
    while (const std::optional<qint64> wall = walk.next(beforeWall - 1)) {
        if (*wall >= beforeWall || n >= rule.count) break;
        ++n;
    }
    return n;
}

}  // namespace

// The rule of a series that moves as a whole (its start moved, its rule as
// it was), or of this and the later occurrences: its occurrences from
// `firstMoved` on move with the start as the opened occurrence moved, as many
// as before, the last one included and none added. The rule's days move with
// the start (ParsedRule::moveDays); where they cannot, none is given and `why`
// says so. With `count` the rule counts that many starts. An UNTIL that still
// ends the moved occurrences where they end is written as it was; otherwise
// it moves with the start, in the form the new start needs: a date for an
// all-day start, UTC for a start in UTC or with a zone, a floating time for a
// floating one. The rule's other parts stay as they were written.
std::optional<QByteArray> StoreWriter::EventSave::ruleMovedWithStart(
    const QByteArray& value, qint64 firstMoved, std::optional<int> count) const {
    std::optional<ParsedRule> parsed = ParsedRule::parse(value);
    if (!parsed || !current->master) return count ? ruleCounting(value, *count) : value;
    const RuleFields rule = parsed->fields();  // as it was

    // The occurrences as they are, on the series' clock (dates: local days).
    const ZoneTable& oldClock = wasAllDay ? *local : *clock;
    auto oldWall = [&](qint64 utc) {
        return wasAllDay ? daysOfWall(local->wallFromUtc(utc)) * kSecondsPerDay
                         : oldClock.wallFromUtc(utc);
    };
    auto oldUtc = [&](qint64 wall) {
        return wasAllDay ? local->utcFromWall(daysOfWall(wall) * kSecondsPerDay)
                         : oldClock.utcFromWall(wall);
    };
    // Where they go.
    const ZoneTable& newClock = t.allDay ? *local
                                : newForm.kind == Timing::Kind::Zoned && newForm.zone
                                    ? *newForm.zone
                                : newForm.kind == Timing::Kind::Utc ? *ZoneTable::utc()
                                                                    : *local;
    auto newWall = [&](qint64 utc) {
        return t.allDay ? daysOfWall(local->wallFromUtc(utc)) * kSecondsPerDay
                        : newClock.wallFromUtc(utc);
    };
    auto newUtc = [&](qint64 wall) {
        return t.allDay ? local->utcFromWall(daysOfWall(wall) * kSecondsPerDay)
                        : newClock.utcFromWall(wall);
    };
    const qint64 fromWall = oldWall(firstMoved);
    const qint64 startWall = newWall(shift(firstMoved));
    QString reason;
    if (!parsed->moveDays(fromWall, wasAllDay, startWall, t.allDay, &reason)) {
        *why = QStringLiteral(
                   "its repetition (%1) cannot move with its start: %2. It was left as it is: "
                   "move this occurrence alone, or choose the repetition anew")
                   .arg(QString::fromUtf8(value), reason);
        w.repetitionCannotMove = true;
        return std::nullopt;
    }
    if (count) {
        parsed->setCount(*count);
        return parsed->text();
    }
    if (!parsed->until() || rule.count > 0 || !rule.problem.isEmpty()) return parsed->text();
    const Timing written = *parsed->until();
    const RuleFields& movedRule = parsed->fields();

    StartsToEnd was = startsToEnd(rule, current->master->start.wall, wasAllDay, oldClock, fromWall);
    // The moved series begins with the first occurrence moved, whether or not
    // the rule gave it (an extra date).
    if (was.count == 0 || was.first != fromWall) {
        ++was.count;
        was.last = std::max(was.last, fromWall);
    }
    auto untilAt = [&](qint64 utc) {
        Timing until;
        if (t.allDay) {
            until.kind = Timing::Kind::Date;
            until.wall = newWall(utc);
        } else if (newForm.kind == Timing::Kind::Floating) {
            until.kind = Timing::Kind::Floating;
            until.wall = local->wallFromUtc(utc);
        } else {
            until.kind = Timing::Kind::Utc;
            until.wall = utc;
        }
        return until;
    };
    // The moved series' last start: as many starts of the moved rule as the
    // series had (the same days moved, or the nth weekdays the days became).
    const qint64 lastWall = nthStart(movedRule, startWall, t.allDay, was.count)
                                .value_or(newWall(shift(oldUtc(was.last))));
    auto keeps = [&](const Timing& until) {
        RuleFields moved = movedRule;
        moved.until = until;
        const StartsToEnd now = startsToEnd(moved, startWall, t.allDay, newClock, startWall);
        return now.complete && now.count == was.count && now.last == lastWall;
    };
    if (was.complete && written.isDate() == t.allDay && keeps(written)) return parsed->text();

    // The written end, moved as the start moved.
    const qint64 writtenUtc =
        written.kind == Timing::Kind::Utc ? written.wall
        : written.isDate()                ? (wasAllDay ? oldUtc(written.wall)
                                                       : local->utcFromWall(written.wall + kSecondsPerDay) - 1)
                                          : oldClock.utcFromWall(written.wall);
    const Timing moved = untilAt(shift(writtenUtc));
    // Where the rule's starts do not move evenly (a month's last days, nth
    // weekdays), the moved last start itself ends it.
    const Timing atLast = untilAt(newUtc(lastWall));
    parsed->setUntil(!was.complete || keeps(moved) || !keeps(atLast) ? moved : atLast);
    return parsed->text();
}

// The series' rules kept over a move of the whole series; false where one
// cannot move with it. The rules that take starts out (EXRULE) move as those
// that give them, so that they take out the same occurrences.
bool StoreWriter::EventSave::keepOccurrencesOfRules(Comp& master) const {
    for (const char* name : {"RRULE", "EXRULE"}) {
        for (const PropPtr& r : master.properties(name)) {
            const std::optional<QByteArray> kept =
                ruleMovedWithStart(r->value, masterStart, std::nullopt);
            if (!kept) return false;
            if (*kept == r->value) continue;
            r->value = *kept;
            r->changed();
        }
    }
    return true;
}

// The series' file written again, or moved to the other calendar.
bool StoreWriter::EventSave::putSeriesFile() {
    const QByteArray text = file.doc.serialize();
    if (moving) {
        if (!uidFree(current->uid)) return false;
        changes.push_back(newFile(current->uid, text));
        changes.push_back(existingFile({}, true));
    } else {
        changes.push_back(existingFile(text, false));
        resultFolder = home;
    }
    resultUid = current->uid;
    return true;
}

// --- One occurrence.

bool StoreWriter::EventSave::saveOccurrence() {
    if (!stored) {
        *why = QStringLiteral("the occurrence is no longer in the store");
        return false;
    }
    const Component* storedComp = nullptr;
    const CompPtr existing = file.overrideAt(occ, *local, &storedComp);
    return moving ? detachOccurrence(existing, storedComp) : changeOccurrence(existing, storedComp);
}

// A new changed occurrence, starting out as a copy of the series, right after
// the last event of the file.
CompPtr StoreWriter::EventSave::addOverride(const Component** storedComp) {
    CompPtr comp = file.master->clone();
    dropRecurrence(*comp);
    const TimeValue id = formatTime(file.form, occ, wasAllDay, *local);
    comp->set("RECURRENCE-ID", id.value, id.parameters);
    *storedComp = &*current->master;
    auto at = file.calendar->items.end();
    for (auto it = file.calendar->items.begin(); it != file.calendar->items.end(); ++it)
        if (it->component && it->component->name == "VEVENT") at = it + 1;
    file.calendar->items.insert(at, Comp::Item{nullptr, comp});
    return comp;
}

// The occurrence changed on its own, in its series' file.
bool StoreWriter::EventSave::changeOccurrence(CompPtr comp, const Component* storedComp) {
    resultUid = current->uid;
    resultFolder = home;
    resultOccurrence = occ;
    // Neither moved nor changed: nothing is written (an occurrence of the
    // series' own stays one).
    const Component* base = comp ? storedComp : &*current->master;
    if (!timesMoved && base &&
        !writeChangedDetails(*(comp ? comp : file.master)->clone(), e, &base->details))
        return true;
    if (!comp) {
        comp = addOverride(&storedComp);
        writeTimes(*comp, newForm, t, *local);
    } else if (timesMoved) {
        writeTimes(*comp, newForm, t, *local);
    }
    if (!t.allDay) ensureZone(*file.calendar, newForm);
    writeDetails(*comp, e, storedComp);
    stampComponent(*comp, w.now);
    changes.push_back(existingFile(file.doc.serialize(), false));
    return true;
}

// Out of the series into a single event of the other calendar.
bool StoreWriter::EventSave::detachOccurrence(const CompPtr& existing,
                                              const Component* storedComp) {
    CompPtr single = (existing ? existing : file.master)->clone();
    if (!existing) storedComp = &*current->master;
    dropRecurrence(*single);
    const QByteArray uid = newUid();
    single->set("UID", uid);
    writeTimes(*single, newForm, t, *local);
    writeDetails(*single, e, storedComp);
    stampComponent(*single, w.now);
    auto cal = calendarFor(file.calendar, newForm);
    cal->addComponent(single);
    changes.push_back(newFile(QString::fromLatin1(uid), textOf(cal)));
    if (existing) file.calendar->removeComponent(existing);
    addExclusion(*file.master, file.form, occ, wasAllDay, *local);
    stampComponent(*file.master, w.now);
    changes.push_back(existingFile(file.doc.serialize(), false));
    resultUid = QString::fromLatin1(uid);
    resultOccurrence = t.start;
    return true;
}

// --- This and the future occurrences: the series ends before this one, and a
// new series begins with it.

bool StoreWriter::EventSave::saveFuture() {
    const QByteArray uid = newUid();
    auto masterCopy = file.master->clone();
    const auto carried = carriedLists();
    const std::vector<int> remaining = remainingCounts();
    endBefore(*file.master, occ, wasAllDay, file.form, local);
    stampComponent(*file.master, w.now);
    const std::vector<CompPtr> moved = takeLaterOverrides(uid);
    if (!startSeries(*masterCopy, uid, carried, remaining) ||
        endsBeforeItStarts(*masterCopy, newForm, local, why) ||
        (ruleChanged && startNotGiven(*masterCopy, newForm, local, why)))
        return false;
    auto cal = calendarFor(file.calendar, newForm);
    cal->addComponent(masterCopy);
    for (const auto& m : moved) cal->addComponent(m);
    changes.push_back(newFile(QString::fromLatin1(uid), textOf(cal)));
    changes.push_back(existingFile(file.doc.serialize(), false));
    resultUid = QString::fromLatin1(uid);
    resultOccurrence = t.start;
    return true;
}

// The exclusions and extra dates from here on, for the new series.
std::vector<std::pair<QByteArray, TimeValue>> StoreWriter::EventSave::carriedLists() const {
    std::vector<std::pair<QByteArray, TimeValue>> carried;
    for (const char* name : {"EXDATE", "RDATE"})
        for (const ListedTime& lt : listedTimes(*file.master, name, file.form, local))
            if (lt.utc && *lt.utc >= occ)
                carried.push_back({name, formatTime(newForm, shift(*lt.utc), t.allDay, *local)});
    return carried;
}

// What is left of each counted rule's count from here on.
std::vector<int> StoreWriter::EventSave::remainingCounts() const {
    std::vector<int> remaining;
    const qint64 occWall =
        wasAllDay ? daysOfWall(local->wallFromUtc(occ)) * kSecondsPerDay : clock->wallFromUtc(occ);
    for (size_t i = 0; i < current->rules.size(); ++i)
        remaining.push_back(current->rules[i].count > 0
                                ? current->rules[i].count - startsBefore(*current, i, occWall)
                                : 0);
    return remaining;
}

// Takes the changed occurrences from here on out of the old series; those
// after this one come back, moved, for the new series `uid`.
std::vector<CompPtr> StoreWriter::EventSave::takeLaterOverrides(const QByteArray& uid) {
    std::vector<CompPtr> moved;
    for (auto& [o, c] : file.overrides) {
        if (!c->recurrenceId) continue;
        const qint64 at = Series::recurrenceInstant(*c->recurrenceId, *local);
        if (at < occ) continue;
        file.calendar->removeComponent(o);
        if (at == occ) continue;  // the new series' first occurrence stands for it
        auto copy = o->clone();
        copy->set("UID", uid);
        shiftRecurrenceId(*copy, c);
        moved.push_back(copy);
    }
    return moved;
}

// Makes the copy of the old series' master head the new series `uid`.
bool StoreWriter::EventSave::startSeries(
    Comp& master, const QByteArray& uid,
    const std::vector<std::pair<QByteArray, TimeValue>>& carried,
    const std::vector<int>& remaining) const {
    // The rules as the file writes them: each keeps its parts as written.
    QList<QByteArray> written;
    for (const PropPtr& r : master.properties("RRULE")) written << r->value;
    QList<QByteArray> exclusions;
    for (const PropPtr& r : master.properties("EXRULE")) exclusions << r->value;
    dropRecurrence(master);
    master.set("UID", uid);
    writeTimes(master, newForm, t, *local);
    writeDetails(master, e, &*current->master);
    if (ruleChanged) {
        if (e.recurrenceRule())
            master.set("RRULE", ruleText(*e.recurrenceRule(), t.allDay, newForm.kind, *local));
    } else {
        size_t i = 0;
        for (const auto& rule : current->rules) {
            QByteArray text = written.size() == qsizetype(current->rules.size())
                                  ? written[qsizetype(i)]
                                  : rule.text.toUtf8();
            if (rule.count > 0 || startMoved()) {
                const std::optional<QByteArray> moved = ruleMovedWithStart(
                    text, occ,
                    rule.count > 0 ? std::optional<int>(std::max(1, remaining[i])) : std::nullopt);
                if (!moved) return false;
                text = *moved;
            }
            auto p = std::make_shared<IcsDocument::Property>();
            p->name = "RRULE";
            p->value = text;
            master.add(p);
            ++i;
        }
    }
    if (!carryExclusionRules(master, exclusions)) return false;
    for (const auto& [name, v] : carried) {
        auto p = std::make_shared<IcsDocument::Property>();
        p->name = name;
        p->parameters = v.parameters;
        p->value = v.value;
        master.add(p);
    }
    stampComponent(master, w.now);
    return true;
}

// The rules that take starts out (EXRULE, as written in `exclusions`) go
// with the new series `master` heads: a counted one with what is left of its
// count from here on (none left: it goes), each moved as the start moved, its
// end written through the parsed rule. Carried only where, of the new
// series' first starts, they take out those they took out of the same starts
// of the old series; where not, nothing is written and `why` says so.
bool StoreWriter::EventSave::carryExclusionRules(Comp& master,
                                                 const QList<QByteArray>& exclusions) const {
    if (exclusions.isEmpty()) return true;
    const bool oldDate = wasAllDay;
    const ZoneTable& oldClock = wasAllDay ? *local : *clock;
    const qint64 oldStart = current->master->start.wall;
    const qint64 fromWall = wasAllDay ? daysOfWall(local->wallFromUtc(occ)) * kSecondsPerDay
                                      : oldClock.wallFromUtc(occ);
    const ZoneTable& newClock = t.allDay ? *local
                                : newForm.kind == Timing::Kind::Zoned && newForm.zone
                                    ? *newForm.zone
                                : newForm.kind == Timing::Kind::Utc ? *ZoneTable::utc()
                                                                    : *local;
    const qint64 newStart = t.allDay ? t.startDay * kSecondsPerDay : newClock.wallFromUtc(t.start);

    std::vector<RuleFields> oldExclusions, newExclusions;
    for (const QByteArray& value : exclusions) {
        const std::optional<ParsedRule> parsed = ParsedRule::parse(value);
        QByteArray text = value;
        if (parsed) {
            const RuleFields& rule = parsed->fields();
            oldExclusions.push_back(rule);
            std::optional<int> left;
            if (rule.count > 0) {
                left = rule.count - takenBefore(rule, oldStart, oldDate, fromWall);
                if (*left <= 0) continue;  // it takes out nothing from here on
            }
            if (left || startMoved()) {
                const std::optional<QByteArray> moved = ruleMovedWithStart(value, occ, left);
                if (!moved) return false;
                text = *moved;
            }
            if (const std::optional<ParsedRule> now = ParsedRule::parse(text))
                newExclusions.push_back(now->fields());
        }
        auto p = std::make_shared<IcsDocument::Property>();
        p->name = "EXRULE";
        p->value = text;
        master.add(p);
    }
    // The starts compared: those the rules give, old and new, in order.
    auto firstStarts = [](const std::vector<RuleFields>& rules, qint64 start, bool date,
                          const ZoneTable& clock, qint64 from) {
        std::vector<qint64> walls;
        for (const RuleFields& rule : rules) {
            const std::vector<qint64> some =
                startsFrom(rule, start, date, clock, from, kComparedStarts);
            walls.insert(walls.end(), some.begin(), some.end());
        }
        std::sort(walls.begin(), walls.end());
        walls.erase(std::unique(walls.begin(), walls.end()), walls.end());
        if (walls.size() > size_t(kComparedStarts)) walls.resize(size_t(kComparedStarts));
        return walls;
    };
    std::vector<RuleFields> newRules;
    for (const PropPtr& r : master.properties("RRULE"))
        if (const std::optional<ParsedRule> parsed = ParsedRule::parse(r->value))
            newRules.push_back(parsed->fields());
    const std::vector<qint64> oldWalls =
        firstStarts(current->rules, oldStart, oldDate, oldClock, fromWall);
    const std::vector<qint64> newWalls =
        firstStarts(newRules, newStart, t.allDay, newClock, newStart);
    auto marks = [](const std::vector<RuleFields>& rules, qint64 start, bool date,
                    const ZoneTable& clock,
                    const std::vector<qint64>& walls) -> std::optional<std::vector<bool>> {
        std::vector<bool> all(walls.size(), false);
        for (const RuleFields& rule : rules) {
            const std::optional<std::vector<bool>> some = takenOut(rule, start, date, clock, walls);
            if (!some) return std::nullopt;
            for (size_t i = 0; i < all.size(); ++i) all[i] = all[i] || (*some)[i];
        }
        return all;
    };
    // A new repetition gives other starts: its exclusions are what they are.
    if (ruleChanged) return true;
    const auto was = marks(oldExclusions, oldStart, oldDate, oldClock, oldWalls);
    const auto now = marks(newExclusions, newStart, t.allDay, newClock, newWalls);
    if (was && now && oldWalls.size() == newWalls.size() && *was == *now) return true;
    QStringList values;
    for (const QByteArray& value : exclusions) values << QString::fromUtf8(value);
    *why = QStringLiteral(
               "the rule that leaves occurrences out (%1) cannot go with the occurrences from "
               "here on: it would leave out others. It was left as it is: change the whole "
               "series, or this occurrence alone")
               .arg(values.join(QStringLiteral(", ")));
    return false;
}

// --- Writing, and the event as stored.

bool StoreWriter::EventSave::commit() {
    // The folder belongs to the snapshot that the commit replaces: keep its
    // identity, not the pointer.
    const QString resultCalendarUid = resultFolder->calendar.uid();
    if (!changes.empty() && !w.commit(changes, why)) return false;
    const CalendarFolder* folder = w.snap->calendar(resultCalendarUid);
    const auto series = folder ? folder->seriesByUid.value(resultUid) : nullptr;
    if (!series) return true;
    const auto o = series->occurrenceAt(resultOccurrence, *local);
    if (o) {
        auto made = EventAccess::make(series, *o, std::make_shared<Calendar>(folder->calendar),
                                      w.zone, *local);
        e = *made;
    } else {
        e.editCommon().uid = resultUid;
        e.editCommon().series = series;
        e.editCommon().calendar = std::make_shared<Calendar>(folder->calendar);
    }
    return true;
}

bool StoreWriter::saveEvent(Event& e, Span span, QString* why) {
    const CalendarFolder* target = e.calendar() ? snap->calendar(e.calendar()->uid()) : nullptr;
    if (!savable(e, target, why)) return false;
    EventSave save(*this, e, target, why);
    bool made = false;
    if (!e.series()) {
        made = save.saveNew();
    } else if (save.readStored() && save.openStored(span)) {
        made = !save.recurring || span == Span::AllEvents ? save.saveSeries()
               : span == Span::ThisEvent                  ? save.saveOccurrence()
                                                          : save.saveFuture();
    }
    return made && save.commit();
}

std::shared_ptr<const Series> StoreWriter::storedSeries(const Event& e, QString* why) const {
    const CalendarFolder* home = e.series() ? snap->calendar(e.series()->calendarUid) : nullptr;
    auto current = home ? home->seriesByUid.value(e.series()->uid) : nullptr;
    if (!current) {
        *why = e.series() ? QStringLiteral("it is no longer in the store")
                          : QStringLiteral("it is not in the store");
        return nullptr;
    }
    if (!sameVersion(*e.series(), *current, why)) return nullptr;
    return current;
}

bool StoreWriter::removeEvent(Event& e, Span span, QString* why) {
    const auto current = storedSeries(e, why);
    if (!current) return false;
    std::vector<FileChange> changes;
    FileChange c;
    if (!readSeriesText(*current, &c.oldText, why)) return false;
    c.calendarUid = current->calendarUid;
    c.path = current->path;
    c.existed = true;
    c.stamp = current->stamp;
    c.oldUid = current->uid;

    const bool recurring = current->isRecurring() && current->master;
    const qint64 occ = e.occurrence().isValid() ? e.occurrence().toSecsSinceEpoch()
                                                : e.startDate().toSecsSinceEpoch();
    const auto firstOccurrence = current->occurrenceAt(std::nullopt, *local);
    const bool first = firstOccurrence && firstOccurrence->occurrenceUtc == occ;
    if (!recurring || span == Span::AllEvents || (span == Span::FutureEvents && first)) {
        if (!recurring && !current->master && current->overrides.size() > 1) {
            // Changed occurrences without their series: only this one goes.
            span = Span::ThisEvent;
        } else {
            c.remove = true;
            changes.push_back(c);
            return commit(changes, why);
        }
    }
    SeriesFile file;
    if (!openSeries(*current, c.oldText, local, &file) || !file.calendar) {
        *why = QStringLiteral("its file %1 is laid out in a way the store does not change")
                   .arg(current->path);
        return false;
    }
    const bool wasAllDay = current->master && current->master->start.isDate();
    if (span == Span::ThisEvent) {
        if (CompPtr o = file.overrideAt(occ, *local)) file.calendar->removeComponent(o);
        if (file.master) {
            addExclusion(*file.master, file.form, occ, wasAllDay, *local);
            stampComponent(*file.master, now);
        }
        if (file.doc.components("VEVENT").isEmpty()) {
            c.remove = true;
            changes.push_back(c);
            return commit(changes, why);
        }
    } else {
        endBefore(*file.master, occ, wasAllDay, file.form, local);
        for (auto& [o, oc] : file.overrides)
            if (oc->recurrenceId && Series::recurrenceInstant(*oc->recurrenceId, *local) >= occ)
                file.calendar->removeComponent(o);
        stampComponent(*file.master, now);
    }
    c.text = file.doc.serialize();
    changes.push_back(c);
    return commit(changes, why);
}

}  // namespace calstore::detail
