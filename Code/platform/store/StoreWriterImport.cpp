// The store's writer: imports of events from .ics files into one calendar, in
// one commit of all their files.

#include "platform/store/StoreWriter.h"

#include "platform/store/StoreWriterShared.h"

#include <QHash>

#include <optional>

namespace calstore::detail {

using namespace writing;

namespace {

// Which occurrence a component stands for: empty for the series itself.
QByteArray occurrenceKey(const Comp& c) {
    const PropPtr id = c.property("RECURRENCE-ID");
    if (!id) return {};
    return id->parameterValue("TZID") + '|' + id->value.trimmed().toUpper();
}

int sequenceOf(const Comp& c) {
    const PropPtr p = c.property("SEQUENCE");
    return p ? p->value.trimmed().toInt() : 0;
}

// The file's VCALENDAR holding its events; none when it has none.
CompPtr eventCalendar(const Doc& doc) {
    for (const auto& item : doc.top)
        if (item.component && item.component->name == "VCALENDAR" &&
            !item.component->components("VEVENT").isEmpty())
            return item.component;
    return doc.firstCalendar();
}

CompPtr componentAt(const Comp& cal, const QByteArray& key) {
    for (const CompPtr& c : cal.components("VEVENT"))
        if (occurrenceKey(*c) == key) return c;
    return nullptr;
}

// Places the component where the one it replaces was, or after the last event.
void putEvent(Comp& cal, const CompPtr& old, const CompPtr& incoming) {
    for (auto& item : cal.items) {
        if (old && item.component == old) {
            item.component = incoming;
            return;
        }
    }
    cal.addComponent(incoming);
}

// Gives the calendar the zone definitions of `from` it lacks, before its events.
void addMissingZones(Comp& cal, const Comp& from) {
    QList<QByteArray> have;
    for (const CompPtr& z : cal.components("VTIMEZONE"))
        if (const PropPtr id = z->property("TZID")) have << id->value.trimmed();
    for (const CompPtr& z : from.components("VTIMEZONE")) {
        const PropPtr id = z->property("TZID");
        if (!id || have.contains(id->value.trimmed())) continue;
        auto at = std::find_if(cal.items.begin(), cal.items.end(), [](const Comp::Item& i) {
            return i.component && i.component->name == "VEVENT";
        });
        cal.items.insert(at, Comp::Item{nullptr, z->clone()});
        have << id->value.trimmed();
    }
}

// One import: the changes composed so far, one per file, by UID.
struct Import {
    StoreWriter& w;
    const CalendarFolder* target;
    OnDuplicate onDuplicate;
    OnCancel onCancel;
    ImportResult& result;
    QString* why;
    std::vector<FileChange> changes;
    QHash<QString, size_t> byUid;
    QSet<QString> paths;
    // The names in the folder when the import began, in lower case, listed once.
    QSet<QString> taken;

    // The change of the file holding the UID in the calendar (read from the
    // disk the first time); none when the calendar does not hold it.
    FileChange* fileOf(const QString& uid, bool* failed) {
        auto it = byUid.constFind(uid);
        if (it != byUid.constEnd()) return changes[*it].remove ? nullptr : &changes[*it];
        const auto series = target->seriesByUid.value(uid);
        if (!series) return nullptr;
        FileChange c;
        if (!w.readSeriesText(*series, &c.oldText, why)) {
            *failed = true;
            return nullptr;
        }
        c.calendarUid = target->calendar.uid();
        c.path = series->path;
        c.existed = true;
        c.stamp = series->stamp;
        c.oldUid = series->uid;
        c.text = c.oldText;
        byUid.insert(uid, changes.size());
        changes.push_back(c);
        return &changes.back();
    }

    void addNew(const QString& uid, const QByteArray& text,
                const std::shared_ptr<const Series>& readAs = nullptr) {
        FileChange c;
        c.calendarUid = target->calendar.uid();
        QString name = StoreWriter::fileNameAmong(uid, taken);
        // Two new UIDs that make the same name (on a disk that ignores case).
        for (int n = 2; paths.contains(name.toLower()); ++n)
            name = QStringLiteral("%1-%2.ics").arg(StoreWriter::folderNameFor(uid)).arg(n);
        paths.insert(name.toLower());
        c.path = target->path + QLatin1Char('/') + name;
        c.text = text;
        if (readAs) {
            c.readAs = readAs;
            c.readAsText = text;
        }
        byUid.insert(uid, changes.size());
        changes.push_back(c);
    }

    // Changed occurrences merged into the file of their series: each takes
    // the place of the one it changes unless that one is as new or newer.
    bool merge(FileChange& file, const ImportEvent& e) {
        Doc doc = Doc::parse(file.text);
        const Doc incoming = Doc::parse(e.text);
        const CompPtr cal = eventCalendar(doc);
        const CompPtr from = incoming.firstCalendar();
        if (!cal || !from) return false;
        bool changed = false;
        for (const CompPtr& c : from->components("VEVENT")) {
            const CompPtr old = componentAt(*cal, occurrenceKey(*c));
            if (old && sequenceOf(*old) >= sequenceOf(*c) && onDuplicate != OnDuplicate::Replace)
                continue;
            putEvent(*cal, old, c);
            changed = true;
        }
        if (!changed) return false;
        addMissingZones(*cal, *from);
        file.text = doc.serialize();
        return true;
    }

    // A cancellation by the organiser: the event (or the occurrence) is marked
    // cancelled, or removed. A cancellation older than what it cancels (a
    // lower SEQUENCE: the organiser has updated the event since) changes
    // nothing. Answers whether it changed anything; `older` tells the
    // sequence of the newer version it left alone.
    bool cancelIn(FileChange& file, const ImportEvent& e, int* older) {
        Doc doc = Doc::parse(file.text);
        const Doc incoming = Doc::parse(e.text);
        const CompPtr cal = eventCalendar(doc);
        const CompPtr from = incoming.firstCalendar();
        if (!cal || !from) return false;
        bool cancelled = false;
        for (const CompPtr& c : from->components("VEVENT")) {
            const QByteArray key = occurrenceKey(*c);
            const CompPtr stored = key.isEmpty() ? nullptr : componentAt(*cal, key);
            const CompPtr newer = stored ? stored : componentAt(*cal, QByteArray());
            if (newer && sequenceOf(*newer) > sequenceOf(*c)) {
                *older = sequenceOf(*newer);
                continue;
            }
            cancelled = true;
            if (key.isEmpty()) {
                if (onCancel == OnCancel::Remove) {
                    file.remove = true;
                    return true;
                }
                for (const CompPtr& mine : cal->components("VEVENT")) {
                    mine->set("STATUS", "CANCELLED");
                    stampComponent(*mine, w.now);
                }
                continue;
            }
            const CompPtr old = componentAt(*cal, key);
            const CompPtr master = componentAt(*cal, QByteArray());
            if (onCancel == OnCancel::MarkCancelled && (old || c->property("DTSTART"))) {
                const CompPtr marked = old ? old : c->clone();
                marked->set("STATUS", "CANCELLED");
                if (old) stampComponent(*marked, w.now);
                putEvent(*cal, old, marked);
                addMissingZones(*cal, *from);
            } else if (master) {
                // Without a time of its own to show, the occurrence goes.
                if (old) cal->removeComponent(old);
                const PropPtr id = c->property("RECURRENCE-ID");
                auto exdate = std::make_shared<IcsDocument::Property>(*id);
                exdate->name = "EXDATE";
                exdate->changed();
                master->add(exdate);
                stampComponent(*master, w.now);
                addMissingZones(*cal, *from);
            } else if (old) {
                cal->removeComponent(old);
            }
        }
        if (!cancelled) return false;
        if (doc.components("VEVENT").isEmpty())
            file.remove = true;
        else
            file.text = doc.serialize();
        return true;
    }

    bool add(const ImportEvent& e) {
        if (!e.problem.isEmpty()) {
            result.notImported << QStringLiteral("%1: %2 %3")
                                      .arg(e.file, IcsImport::quotedTitle(e.title), e.problem);
            return true;
        }
        bool failed = false;
        FileChange* file = fileOf(e.uid, &failed);
        if (failed) return false;
        if (e.cancellation) {
            if (!file) {
                ++result.alreadyThere;  // nothing there to cancel
                return true;
            }
            int newer = -1;
            const bool changed = cancelIn(*file, e, &newer);
            if (!changed && newer < 0) {
                ++result.alreadyThere;  // nothing in it to cancel
                return true;
            }
            if (!changed) {
                result.notImported << QStringLiteral(
                                          "%1: %2 is a cancellation older than the event in the "
                                          "calendar (SEQUENCE %3, the calendar's %4); the event "
                                          "was left as it is")
                                          .arg(e.file, IcsImport::quotedTitle(e.title))
                                          .arg(e.sequence)
                                          .arg(newer);
                return true;
            }
            ++result.cancelled;
            (file->remove ? result.deletedUids : result.changedUids) << e.uid;
            return true;
        }
        if (!file) {
            addNew(e.uid, e.text, e.series);
            ++result.imported;
            result.insertedUids << e.uid;
            return true;
        }
        const Doc stored = Doc::parse(file->text);
        const CompPtr cal = eventCalendar(stored);
        const CompPtr storedMaster = cal ? componentAt(*cal, QByteArray()) : nullptr;
        if (e.overridesOnly && storedMaster) {
            if (merge(*file, e)) {
                ++result.updated;
                result.changedUids << e.uid;
            } else {
                ++result.alreadyThere;
            }
            return true;
        }
        const int storedSequence = storedMaster ? sequenceOf(*storedMaster) : -1;
        if (e.sequence > storedSequence) {
            file->text = e.text;  // the organiser's newer version, in the same file
            file->readAs = e.series;
            file->readAsText = e.text;
            ++result.updated;
            result.changedUids << e.uid;
            return true;
        }
        switch (onDuplicate) {
            case OnDuplicate::Skip:
                ++result.alreadyThere;
                break;
            case OnDuplicate::Replace:
                file->text = e.text;
                file->readAs = e.series;
                file->readAsText = e.text;
                ++result.replaced;
                result.changedUids << e.uid;
                break;
            case OnDuplicate::NewUid: {
                const QByteArray uid = newUid();
                addNew(QString::fromUtf8(uid), IcsImport::withUid(e.text, QString::fromUtf8(uid)));
                ++result.imported;
                result.insertedUids << QString::fromUtf8(uid);
                break;
            }
        }
        return true;
    }
};

}  // namespace

bool StoreWriter::importEvents(const QString& calendarUid, const QList<ImportEvent>& events,
                               OnDuplicate onDuplicate, OnCancel onCancel, ImportResult& result,
                               QString* why) {
    const CalendarFolder* target = snap->calendar(calendarUid);
    if (!target) {
        *why = QStringLiteral("the calendar is not in the store");
        return false;
    }
    if (target->calendar.holdsTasks()) {
        *why = QStringLiteral("it holds tasks, not events");
        return false;
    }
    if (target->calendar.isReadOnly()) {
        *why = QStringLiteral("it is read-only");
        return false;
    }
    Import import{*this, target, onDuplicate, onCancel, result,
                  why,   {},     {},          {},       StoreWriter::namesInFolder(target->path)};
    for (const ImportEvent& e : events) {
        if (cancel && cancel->load()) {
            *why = QStringLiteral("it was cancelled");
            return false;
        }
        if (!import.add(e)) return false;
    }
    // Files left as they were are not written; a file made and removed again is none.
    std::vector<FileChange> changes;
    for (FileChange& c : import.changes) {
        if (c.existed && !c.remove && c.text == c.oldText) continue;
        if (!c.existed && c.remove) continue;
        changes.push_back(std::move(c));
    }
    if (changes.empty()) return true;
    manyNewFiles = true;
    return commit(changes, why);
}

}  // namespace calstore::detail
