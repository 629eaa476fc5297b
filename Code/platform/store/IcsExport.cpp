/*
 * Builds one export text from event files of the store and writes it where the store allows.
 * calendarsText and eventsText only collect file paths from the Store and hand them to filesText.
 * filesText parses each file, takes the VTIMEZONEs and VEVENTs directly inside its VCALENDARs in
 * canonical form, and wraps them all in a single new VCALENDAR. writeFile checks the destination
 * against the store before writing atomically.
 */
#include "platform/store/IcsExport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/store/IcsDocument.h"
#include "platform/store/Store.h"
#include "platform/store/StoreIdentity.h"

#include <QFile>
#include <QSet>

namespace calstore {

using Doc = detail::IcsDocument;

bool IcsExport::calendarsText(const Store& store, const QStringList& calendarUids, QByteArray* text,
                              QString* error) {
    QStringList paths;
    for (const QString& uid : calendarUids) {
        // One unknown calendar fails the whole export before any file is read.
        if (!store.calendarWithUID(uid)) {
            if (error) *error = QStringLiteral("there is no calendar \"%1\"").arg(uid);
            return false;
        }
        paths << store.eventFilesOfCalendar(uid);
    }
    return filesText(paths, text, error);
}

bool IcsExport::eventsText(const Store& store, const QList<EventPtr>& events, QByteArray* text,
                           QString* error) {
    QStringList paths;
    for (const EventPtr& e : events) {
        // Events without a calendar are skipped without an error, and a file shared by several
        // occurrences is added once.
        if (!e || !e->calendar()) continue;
        const QString path = store.eventFile(e->calendar()->uid(), e->uid());
        if (!path.isEmpty() && !paths.contains(path)) paths << path;
    }
    return filesText(paths, text, error);
}

bool IcsExport::filesText(const QStringList& paths, QByteArray* text, QString* error) {
    QByteArray zones, events;
    QSet<QByteArray> zoneIds;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("%1 could not be read (%2)").arg(path, file.errorString());
            return false;
        }
        const Doc doc = Doc::parse(file.readAll());
        for (const auto& zone : doc.components("VTIMEZONE")) {
            const auto id = zone->property("TZID");
            // Zones are kept once per TZID value across all files, and the first definition wins
            // even when a later one differs. Zones without a TZID share the empty key, so only one
            // of them survives.
            const QByteArray key = id ? id->value.trimmed() : QByteArray();
            if (zoneIds.contains(key)) continue;
            zoneIds.insert(key);
            zones += Doc::canonicalText(*zone);
        }
        // Every VEVENT is kept, with no merging by UID.
        for (const auto& event : doc.components("VEVENT")) events += Doc::canonicalText(*event);
    }
    *text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zolt//Zolt Calendar//EN\r\n" + zones +
            events + "END:VCALENDAR\r\n";
    return true;
}

int IcsExport::eventCount(const QByteArray& text) {
    QSet<QByteArray> uids;
    for (const auto& event : Doc::parse(text).components("VEVENT")) {
        const auto uid = event->property("UID");
        // Counts distinct UIDs, and all VEVENTs without a UID count together as one, so three
        // VEVENTs, two sharing a UID and one without, give 2.
        uids.insert(uid ? uid->value : QByteArray());
    }
    return int(uids.size());
}

bool IcsExport::writeFile(const Store& store, const QString& path, const QByteArray& text,
                          QString* error) {
    const QString refusal = StoreIdentity(store.rootPath()).refusalToWrite(path);
    // A non-empty refusal stops the write: nothing is written, and the reason goes to error.
    if (!refusal.isEmpty()) {
        if (error) *error = refusal;
        return false;
    }
    return foundation::writeFileAtomically(path, text, error);
}

}  // namespace calstore
