// StoreWriter's writing of an event's attendees.

#include "platform/store/StoreWriter.h"

#include "platform/store/StoreWriterShared.h"

namespace calstore::detail {

using namespace writing;

// Finds the series at the event's UID in the current snapshot and rereads its file. It then edits
// the attendees of the master component, or of one override, and stamps that component. The result
// goes to `commit` as a single change that carries the old stamp and text, so the write is refused
// if the file changed since it was indexed.
bool StoreWriter::writeAttendees(const ManagedObjectID& id, const QList<AttendeePtr>& attendees,
                                 QString* why) {
    const CalendarFolder* folder = snap->calendar(id.calendarUid);
    const auto current = folder ? folder->seriesByUid.value(id.uid) : nullptr;
    if (!current) {
        *why = QStringLiteral("the event is no longer in the store");
        return false;
    }
    QByteArray currentText;
    // Its bytes must still be those the series was read from; otherwise this is a conflict and
    // `why` is already set.
    if (!readSeriesText(*current, &currentText, why)) return false;
    SeriesFile file;
    if (!openSeries(*current, currentText, local, &file)) {
        *why = QStringLiteral("its file %1 is laid out in a way the store does not change")
                   .arg(current->path);
        return false;
    }
    // A valid recurrence ID picks the override for that occurrence, looked up by its start in
    // seconds against the local zone table; an invalid one picks the master.
    CompPtr comp = id.recurrenceId.isValid()
                       ? file.overrideAt(id.recurrenceId.toSecsSinceEpoch(), *local)
                       : file.master;
    if (!comp) {
        *why = QStringLiteral("the occurrence is no longer in the store");
        return false;
    }
    rewriteAttendees(*comp, attendees);
    // The component is stamped with the writer's `now` text after its attendees change.
    stampComponent(*comp, now);
    FileChange c;
    c.calendarUid = current->calendarUid;
    c.path = current->path;
    c.existed = true;
    c.stamp = current->stamp;
    // The old text and stamp are what the commit compares with the disk before it replaces the
    // file.
    c.oldText = currentText;
    c.oldUid = current->uid;
    c.text = file.doc.serialize();
    std::vector<FileChange> changes{c};
    return commit(changes, why);
}

}  // namespace calstore::detail
