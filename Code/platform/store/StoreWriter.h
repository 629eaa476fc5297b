#pragma once

#include "platform/store/IcsDocument.h"
#include "platform/store/Store.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/ZoneTable.h"

#include <QByteArray>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace calstore::detail {

class StoreIntent;

// How a date or date-time value is written: as a date, a floating time, a UTC
// time or a time on the clock a TZID names.
struct TimeForm {
    Timing::Kind kind = Timing::Kind::Utc;
    QByteArray tzid;
    std::shared_ptr<const ZoneTable> zone;  // Zoned only
};

// One file a write changes: written anew (or created), or removed. What the
// index held at that path is checked against the disk before anything is
// written.
struct FileChange {
    QString calendarUid;
    QString path;
    bool tasks = false;
    bool meta = false;  // a calendar's metadata file, not an item
    // What the index holds at the path; none for a new file.
    bool existed = false;
    FileStamp stamp;
    QByteArray oldText;
    QString oldUid;
    // The change.
    bool remove = false;
    QByteArray text;
    // What `readAsText` reads as, when it was read already (an imported
    // event): the commit takes it instead of reading `text` again when that
    // is still the text.
    std::shared_ptr<const Series> readAs;
    QByteArray readAsText;
    // Filled in by the commit.
    std::shared_ptr<Series> series;
    std::shared_ptr<TaskRecord> task;
};

// Carries out the store's writes on one snapshot: composes the new files from
// the old ones (changing only what the model holds), writes them atomically,
// and builds the snapshot that knows them. Used under the store's write lock.
struct StoreWriter {
    StoreWriter(Store& store, std::shared_ptr<const StoreSnapshot> snapshot);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    bool saveEvent(Event& event, Span span, QString* why);
    bool removeEvent(Event& event, Span span, QString* why);
    // Removes the occurrences of the event's series that start before `date`
    // (`before`) or at or after it; see Store::removeEventOccurrencesBefore.
    bool removeOccurrences(Event& event, qint64 date, bool before, QString* why);
    bool saveTask(Task& task, QString* why);
    bool removeTask(Task& task, QString* why);
    bool saveCalendar(Calendar& calendar, QString* why);
    bool removeCalendar(const Calendar& calendar, QString* why);
    bool saveGroup(const Group& group, QString* why);
    bool removeGroup(const Group& group, QString* why);
    bool writeAttendees(const ManagedObjectID& id, const QList<AttendeePtr>& attendees,
                        QString* why);
    // Writes the events into the calendar (see Store::importEvents), counting
    // what it did in `result`.
    bool importEvents(const QString& calendarUid, const QList<ImportEvent>& events,
                      OnDuplicate onDuplicate, OnCancel onCancel, ImportResult& result,
                      QString* why);

    // The series of an event as the store holds it now, when it is still the
    // version the event was read from; otherwise none, with the reason.
    std::shared_ptr<const Series> storedSeries(const Event& event, QString* why) const;
    // Writes the changes (all or none) and installs the snapshot that knows them.
    bool commit(std::vector<FileChange>& changes, QString* why);
    // The bytes of the series' file, as they were when it was read: the file is
    // read again (the store keeps no copy of its files), and one whose bytes
    // are no longer those is a conflict.
    bool readSeriesText(const Series& series, QByteArray* text, QString* why);
    // A file changed behind the store's back: the reason, and a rescan to learn
    // what it holds now.
    bool conflict(const QString& path, QString* why);

    // The file name for a UID in a folder: the UID made safe for file names,
    // kept apart from the names already there.
    static QString fileNameFor(const QString& uid, const QString& folder);
    // The same among names known to be taken (in lower case), for a write of
    // many files that lists the folder once instead of looking for each name.
    static QString fileNameAmong(const QString& uid, const QSet<QString>& takenLowerCase);
    // The names in the folder, in lower case (a disk may ignore case).
    static QSet<QString> namesInFolder(const QString& folder);
    // A folder name for a calendar UID.
    static QString folderNameFor(const QString& uid);
    // A VTIMEZONE for a zone of the system (its current rules).
    static IcsDocument::ComponentPtr timeZoneComponent(const QTimeZone& zone);

    Store& store;
    std::shared_ptr<const StoreSnapshot> snap;
    QTimeZone zone;
    std::shared_ptr<const ZoneTable> local;
    QByteArray now;  // UTC date-time text for stamps
    // A long write (an import) stops when this is set, undoing what it wrote,
    // and tells of each file written.
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(qint64, qint64)> progress;
    // The new files of a write are made durable together (a write of many, an
    // import), not one by one.
    bool manyNewFiles = false;
    // Set when a save was refused because a series' repetition cannot move
    // with its start to another day.
    bool repetitionCannotMove = false;

private:
    // The steps of a commit.
    bool writable(const std::vector<FileChange>& changes, QString* why) const;
    bool unchangedOnDisk(const std::vector<FileChange>& changes, QString* why);
    bool writeFiles(std::vector<FileChange>& changes, StoreIntent& intent, QString* why);
    void learnWritten(const std::vector<FileChange>& changes);

    // Writes the groups file with this list of groups and installs the snapshot
    // of these calendar folders that knows it (saveGroup, removeGroup).
    bool writeGroups(const QJsonArray& list,
                     std::vector<std::shared_ptr<const CalendarFolder>> folders, QString* why);
    // Installs the snapshot without this calendar folder (removeCalendar).
    void forgetFolder(const CalendarFolder* folder);

    // One save of an event, split by what it changes (see saveEvent).
    struct EventSave;
    // One removal of the occurrences on one side of a moment, split by case
    // (see removeOccurrences).
    struct OccurrenceRemoval;
    // One save of a task, split by step (see saveTask).
    struct TaskSave;
};

}  // namespace calstore::detail
