#pragma once

#include "platform/store/Calendar.h"
#include "platform/store/ChangeRecord.h"
#include "platform/store/Event.h"
#include "platform/store/Group.h"
#include "platform/store/IcsImport.h"
#include "platform/store/Keeping.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/Task.h"

#include "platform/foundation/Threads.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace calstore {

namespace detail {
struct StoreSnapshot;
struct StoreWriter;
class StoreWatcher;
}  // namespace detail

// Which occurrences of a repeating event a save or removal affects (the
// store's span codes). A single event is always affected as a whole.
enum class Span : int {
    ThisEvent = 0,     // this occurrence only
    FutureEvents = 1,  // this and every later occurrence
    AllEvents = 2,     // the whole series
};

// What kept a save from being written, where the window can offer another way.
enum class SaveRefusal : int {
    None = 0,
    Other = 1,
    // A whole series moved to another day whose repetition cannot say the
    // moved days (a day of the month past a month's end, a last weekday moved
    // onto a weekend): the occurrence alone can still move.
    RepetitionCannotMove = 2,
};

// The calendar store: a vdir on disk (one folder per calendar, one .ics file per
// event series, the calendar's title and colour in "displayname" and "color",
// our own calendar attributes in one more small file), read through libical
// into an in-memory index when the store is opened.
//
// Thread-safe: any thread may query while others do. Every query answers
// copies; each occurrence of a repeating event is an event of its own. Files
// the store cannot use are skipped with a "WARNING: " line naming them and are
// never changed.
//
// Writes are atomic and one at a time. A file that changed on disk since the
// store read it is never overwritten: the write fails and says so. What the
// model does not hold (alarms, unknown properties, attendee parameters ...)
// survives every save. Saves and removals answer success, with a readable
// reason in `error` on failure, and log the failure; they throw StoreError only
// for a fault they cannot report that way.
//
// Changes that other programs make to the files are found by watching the
// folders and rescanning; they update the index and are posted (see the
// notifications below) on the main thread with the store as sender. The store's
// own writes are never reported as such changes.
class Store final : public std::enable_shared_from_this<Store> {
public:
    // Posted on the main thread, sender: the store, when other programs changed
    // events (tasks, calendars). User information: the UIDs under
    // insertedRecordsKey, updatedRecordsKey and deletedRecordsKey (QStringList
    // each; always all three, possibly empty).
    static inline const QString eventsChangedExternallyNotification =
        QStringLiteral("Store Events Changed");
    static inline const QString tasksChangedExternallyNotification =
        QStringLiteral("Store Tasks Changed");
    static inline const QString calendarsChangedExternallyNotification =
        QStringLiteral("Store Calendars Changed");
    // Posted on the main thread, sender: the store, when a store opened with
    // openInBackground has read its files (or checked them against its index).
    static inline const QString storeLoadedNotification = QStringLiteral("Store Loaded");
    // Posted on the main thread, sender: the store, when a store opened with
    // openInBackground knows all its calendars; their events follow.
    static inline const QString calendarsKnownNotification =
        QStringLiteral("Store Calendars Known");
    // Posted on the main thread, sender: the store, when a rescan found other
    // problems that hide events than before: files that cannot be used
    // (unreadableFiles()) or notices().
    static inline const QString problemsChangedNotification =
        QStringLiteral("Store Problems Changed");
    // Posted on the writing thread, sender: the store, after each write of
    // the store's own (a save or a removal, done or not); no user information.
    static inline const QString writtenNotification = QStringLiteral("Store Written");
    static inline const QString insertedRecordsKey = QStringLiteral("inserted");
    static inline const QString updatedRecordsKey = QStringLiteral("updated");
    static inline const QString deletedRecordsKey = QStringLiteral("deleted");

    // The store of the process, rooted at defaultRootPath(), opened on first use.
    static std::shared_ptr<Store> defaultStore();
    static std::shared_ptr<Store> defaultCalendarStore() { return defaultStore(); }
    // $ZOLT_STORE_DIR, else $XDG_DATA_HOME/zolt/calendars (~/.local/share/zolt/calendars).
    static QString defaultRootPath();
    // Opens (reads) the store rooted at `rootPath`; a missing folder is an empty store.
    static std::shared_ptr<Store> openAt(const QString& rootPath,
                                         Keeping keeping = Keeping::AllSeries);
    // Makes the process's store one that reads its files on a thread of its own
    // (see openInBackground) and watches them; answers it. Each folder is
    // watched before the reading looks at it, so that what changes after
    // that look is told once the reading is done, without a look at every
    // file again. When the process's store is open already, answers that one.
    static std::shared_ptr<Store> openDefaultStoreInBackground(
        Keeping keeping = Keeping::AllSeries);
    // A store rooted at `rootPath` whose files are read on a thread of its own:
    // first the calendars and groups (then it posts calendarsKnownNotification),
    // then the events calendar by calendar (see readEventsFirst). A calendar's
    // events are answered once all of them are in (see eventsProgress), never
    // a part. Writes and rescans wait for the whole reading; it posts
    // storeLoadedNotification when done. A store let go while it reads stops
    // reading at the next calendar.
    //
    // With an index of the last start (see StoreIndex) the events come at
    // once, with the calendars, as the index holds them (checkingFiles() says
    // so): the page is drawn from them while the store checks its files on the
    // same thread. What the check finds (files added, changed or removed since
    // the index was written) is taken in and posted as the change
    // notifications of another program's change; then the store is loaded.
    // Writes wait for the check as for a reading, so that none goes to a file
    // the store has not yet compared with what it shows.
    static std::shared_ptr<Store> openInBackground(const QString& rootPath,
                                                   Keeping keeping = Keeping::AllSeries);
    // What the store holds of its files (see Keeping); a store keeping only
    // the series with alarms answers only them and refuses every write.
    Keeping keeping() const { return keeping_; }
    // Whether the store has read its files (always, for a store opened at once).
    bool isLoaded() const { return loaded_.load(); }
    // Whether the store knows all its calendars (their events may still come).
    bool calendarsKnown() const { return calendarsKnown_.load(); }
    // Whether the events the store answers are its index's, its files still
    // being checked against them (see openInBackground).
    bool checkingFiles() const { return checkingFiles_.load(); }
    // Returns once the store has read its files (true), or once its reading
    // was stopped before it had read them all (false; see stopJobs): a write
    // waiting for the reading then fails instead of waiting for ever.
    bool waitUntilLoaded() const;
    // Tests: how many calls (writes, rescans) wait in waitUntilLoaded now.
    int waitingUntilLoaded() const;
    // The calendars whose events are still being read (by UID), and how many
    // calendars' events had arrived then. A calendar not awaited has all its
    // events in: a query made after this answers them.
    struct EventsProgress {
        QSet<QString> awaited;
        quint64 arrivals = 0;
    };
    EventsProgress eventsProgress() const;
    // Waits at most `seconds` until more events arrived than `progress` knew
    // of (at once when it awaited none).
    void waitForEventsAfter(const EventsProgress& progress, double seconds) const;
    // The calendars whose events a store still reading takes next, in this
    // order; the others follow in the store's order.
    void readEventsFirst(const QStringList& calendarUids);
    // Tests: called on the reading thread of a store opened in the background
    // before it reads each calendar's events (with the calendar's UID), so
    // that a test can hold the reading between calendars. Empty: none.
    static void setBeforeReadingEventsForTesting(std::function<void(const QString&)> hook);
    // Tests: called on the reading thread of a store opened in the background
    // from an index, once the index's events are answered and before the
    // files are checked, so that a test can hold the check. Empty: none.
    static void setBeforeCheckingFilesForTesting(std::function<void()> hook);
    // Tests: called on the reading thread of a store opened in the background
    // as it begins, before it knows its calendars, so that a test can keep
    // them unknown. Empty: none.
    static void setBeforeKnowingCalendarsForTesting(std::function<void()> hook);
    // Tests: called on the job that writes a store's index, before it
    // writes, so that a test can hold the write. Empty: none.
    static void setBeforeWritingIndexForTesting(std::function<void()> hook);
    // Stops the jobs of every store (readings in the background, rescans) and
    // returns once all have ended, however long they would have run: a reading
    // ends before its next calendar (its store stays unread), a rescan before
    // its next folder, keeping the index it had. The program calls it when it
    // quits, so that no job outlives the data that exit destroys. Jobs started
    // after it returned run as usual. Not on a store job's thread.
    static void stopJobs();
    // Whether stopJobs is asking the store's jobs to end now. Any thread.
    static bool jobsStopping();
    // Returns once the jobs of every store running now (and those they
    // start) have ended on their own, without asking them to stop: a test
    // that a job wrote nothing waits for it so. Not on a store job's thread.
    static void waitForJobs();
    // Makes `store` the process's store (tests and tools); nullptr forgets it, so
    // that the next defaultStore() opens defaultRootPath() again.
    static void setDefaultStore(const std::shared_ptr<Store>& store);

    QString rootPath() const;

    // Copies of the calendars, in the store's stable order.
    QList<CalendarPtr> calendars() const;
    CalendarPtr calendarWithUID(const QString& uid) const;

    static EventPredicate eventPredicateWithStartDateEndDateCalendars(
        const QDateTime& startDate, const QDateTime& endDate, const QList<CalendarPtr>& calendars);
    static EventPredicate eventPredicateWithStartDateEndDateUIDCalendars(
        const QDateTime& startDate, const QDateTime& endDate, const QString& uid,
        const QList<CalendarPtr>& calendars);
    // The events (occurrences) matching the predicate, by start.
    QList<EventPtr> eventsWithPredicate(const EventPredicate& predicate) const;
    // The same for each calendar of the predicate on its own, in one pass over
    // the index on up to `maxThreads` threads: the answer at i is what
    // eventsWithPredicate answers for the predicate's i-th calendar alone
    // (none for a calendar the store lacks or one holding tasks).
    std::vector<QList<EventPtr>> eventsOfEachCalendarWithPredicate(const EventPredicate& predicate,
                                                                   size_t maxThreads) const;
    // The occurrence of a series that the rule gave `occurrence` as its start; an
    // invalid `occurrence` (or a single event) gives the series' first one.
    EventPtr eventWithUIDOccurrence(const QString& uid, const QDateTime& occurrence) const;
    // The repeating series itself: an event at the series' own start, with its
    // own length and details, which a save with the span of all occurrences
    // moves and changes as a whole. None for a UID of no repeating series.
    EventPtr seriesEventWithUID(const QString& uid) const;
    // Whether the file of the series the event was read from was changed (or
    // removed) since: a save of the event would be refused. NO for an event
    // that is not in the store.
    bool eventChangedSinceRead(const EventPtr& event) const;

    static TaskPredicate taskPredicateWithCalendars(const QList<CalendarPtr>& calendars);
    static TaskPredicate taskPredicateWithTasksCompletedSinceCalendars(
        const QDateTime& completedSince, const QList<CalendarPtr>& calendars);
    static TaskPredicate taskPredicateWithUncompletedTasks(const QList<CalendarPtr>& calendars);
    static TaskPredicate taskPredicateWithUncompletedTasksDueBeforeCalendars(
        const QDateTime& dueDate, const QList<CalendarPtr>& calendars);
    QList<TaskPtr> tasksWithPredicate(const TaskPredicate& predicate) const;
    TaskPtr taskWithUID(const QString& uid) const;

    // The files the last reading could not use.
    QStringList skippedFiles() const;
    // The files of the last reading that could not be used, path -> why, in
    // words that follow the file's name ("it is not an iCalendar file"); not
    // those only the calendar's declared kind hides (see notices()).
    QMap<QString, QString> unreadableFiles() const;
    // The problems of the last reading that hide events, each in words for the
    // user: a folder of calendars one level too deep, which is not read; a
    // calendar whose attributes declare the other kind of item than its files
    // hold. The log has them too, file by file.
    QStringList notices() const;

    // --- Writing ---------------------------------------------------------------

    // Creates the calendar (a new folder, in the local group) or changes its
    // title, colour, notes, type, kind of items and order.
    bool saveCalendar(const CalendarPtr& calendar, QString* error = nullptr);
    // Removes the calendar with its events. Files in its folder that the store
    // could not read are not deleted: the folder is then kept aside, hidden.
    bool removeCalendar(const CalendarPtr& calendar, QString* error = nullptr);

    // Saves the event in its calendar with the span. A new event is added under
    // its UID (a fresh one when it has none); an event whose calendar changed
    // moves there. On success the event reflects what was stored (all-day
    // events, for instance, come back as whole days). A refusal says of what
    // kind it is in `refusal`, when given.
    bool saveEvent(const EventPtr& event, Span span, QString* error = nullptr,
                   SaveRefusal* refusal = nullptr);
    bool removeEvent(const EventPtr& event, Span span, QString* error = nullptr);
    // Removes the occurrences of the event's series that start before `date`
    // (removeEventOccurrencesBefore) or at or after it (...From), each judged
    // by its own start, in one write. What stays keeps its times, texts and
    // exclusions and the series its UID; a series left without occurrences is
    // removed, and one with nothing to remove is left as it is.
    bool removeEventOccurrencesBefore(const EventPtr& event, const QDateTime& date,
                                      QString* error = nullptr);
    bool removeEventOccurrencesFrom(const EventPtr& event, const QDateTime& date,
                                    QString* error = nullptr);
    bool saveTask(const TaskPtr& task, QString* error = nullptr);
    bool removeTask(const TaskPtr& task, QString* error = nullptr);

    // --- Import and export of .ics files ---------------------------------------

    // Writes the events into the calendar, each as a file of its own, in one
    // write: all or nothing. An event whose UID the calendar holds is an update
    // of it when its SEQUENCE is higher (written in its own file), changed
    // occurrences alone are merged into their series' file, a cancellation
    // marks the event cancelled or removes it, and any other is dealt with as
    // `onDuplicate` says. Setting `cancel` stops it with nothing written;
    // `progress` hears of each file written (done, total) on the writing thread.
    ImportResult importEvents(const QString& calendarUid, const QList<ImportEvent>& events,
                              OnDuplicate onDuplicate, OnCancel onCancel,
                              const std::atomic<bool>* cancel = nullptr,
                              const std::function<void(qint64, qint64)>& progress = {});
    // The UIDs of the event series of a calendar.
    QSet<QString> eventUidsOfCalendar(const QString& calendarUid) const;
    // The files of the event series of a calendar, by UID.
    QStringList eventFilesOfCalendar(const QString& calendarUid) const;
    // The file of one series of a calendar; empty when the calendar has none of that UID.
    QString eventFile(const QString& calendarUid, const QString& uid) const;

    // --- Account groups --------------------------------------------------------

    // The account groups: the local group always, and the groups the calendars
    // name. Copies.
    QList<GroupPtr> groups() const;
    GroupPtr groupWithUID(const QString& uid) const;
    // Stores the title, server URLs, e-mail address and full name of a group the
    // store has, or of one with a type that calendars made later will name.
    bool saveGroup(const GroupPtr& group, QString* error = nullptr);
    // Forgets a group's details; its calendars move to the local group (which
    // cannot be removed).
    bool removeGroup(const GroupPtr& group, QString* error = nullptr);
    // The UID of the local group.
    static QString localGroupUID();

    // --- Managed-object layer ----------------------------------------------------

    // The calling thread's context of the managed-object layer for this store.
    ManagedObjectContextPtr managedObjectContextForCurrentThread();
    // The managed object an ID names as the store holds it now; none when it
    // does not exist. Used by the contexts.
    ManagedObjectPtr managedObjectWithID(const ManagedObjectID& id) const;
    // Gives one event component exactly these attendees. Used by the contexts.
    bool writeAttendees(const ManagedObjectID& id, const QList<AttendeePtr>& attendees,
                        QString* error = nullptr);

    // --- Undo and redo ----------------------------------------------------------

    // Puts the files of a record back as they were before the action (Undo)
    // or as the action left them (Redo). A file that still holds what the
    // action left (or made of it) is written back exactly; one another
    // program changed since is merged property by property where the two
    // changes touch different properties, and otherwise (or when it was
    // removed, or is not an iCalendar file) left as the other program made it:
    // that part is refused and said in `refused`. The index learns the result
    // and it is posted as a change of the store. Writes nothing when
    // `planOnly` is set: the outcome says what a restore would refuse now.
    RestoreOutcome restore(const ChangeRecord& record, RestoreDirection direction,
                           bool planOnly = false);

    // --- Changes from other programs -------------------------------------------

    // Watches the root and the calendar folders for changes by other programs
    // (on the main thread, which must have an event loop) and rescans after
    // each burst of them and now and then. The default store does this itself.
    void startWatching();
    // Compares the files on disk with the index now: takes in what other
    // programs added, changed or removed, and posts the change notifications.
    // Answers whether anything changed.
    bool rescan();

    // How many occurrences one series may give to one query; a rule producing
    // more (a runaway rule) is cut there and reported once.
    static constexpr int kMaxOccurrencesPerQuery = 20000;

    explicit Store(const QString& rootPath, Keeping keeping = Keeping::AllSeries);
    struct ReadLater {};
    Store(const QString& rootPath, ReadLater, Keeping keeping = Keeping::AllSeries);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

private:
    // Both removals of occurrences: those before the date, or at or after it.
    bool removeEventOccurrences(const EventPtr& event, const QDateTime& date, bool before,
                                QString* error);
    friend struct detail::StoreWriter;
    friend class detail::StoreWatcher;

    // Zolt's own saves leave the copies it holds valid: a copy read from a
    // version the store itself wrote over (and nothing else did) comes back as
    // the version held now with what the copy changed since it was read. Any
    // other copy comes back as it is. Called under the write lock.
    EventPtr rebasedOnOwnSaves(const EventPtr& event) const;
    // Whether the file content `newer` came from `older` by writes of this store only.
    bool writtenOverByThisStore(const QByteArray& older, const QByteArray& newer) const;
    void noteOwnWrite(const QByteArray& before, const QByteArray& after);

    std::shared_ptr<const detail::StoreSnapshot> snapshot() const;
    void setSnapshot(std::shared_ptr<const detail::StoreSnapshot> snapshot);
    bool fail(QString* error, const QString& what, const QString& why) const;
    // Waits for the reading; false, with `error` set for `what`, when it was
    // stopped before it had read everything.
    bool loadedFor(const QString& what, QString* error) const;
    void scheduleRescan();
    void readInBackground(bool watch);
    // Starts `job` on a thread of its own as one of the jobs stopJobs waits for.
    static void startJob(std::function<void()> job);

    const Keeping keeping_;
    mutable foundation::Lock lock_;  // guards snapshot_
    std::shared_ptr<const detail::StoreSnapshot> snapshot_;
    // Held by every write and rescan, so that the index always knows what the
    // store itself wrote before a rescan looks at the files.
    mutable foundation::Lock writeLock_;
    // Counts the writes (each ends with it, under the write lock), so that a
    // rescan made without the lock knows whether a write came between.
    std::atomic<quint64> writeGeneration_{0};
    QObject* watchContext_ = nullptr;  // lives on the main thread; owns the watcher
    std::atomic<bool> rescanQueued_{false};
    // Set once the files are read; writes and rescans wait for it.
    std::atomic<bool> loaded_{true};
    std::atomic<bool> readingStopped_{false};  // the reading ended before all was read
    std::atomic<bool> calendarsKnown_{true};
    std::atomic<bool> checkingFiles_{false};  // the index's events answered, files unchecked
    mutable std::mutex loadedMutex_;          // guards the four below
    QSet<QString> awaitedEvents_;
    quint64 eventArrivals_ = 0;
    QStringList eventsOrder_;
    mutable int waitingUntilLoaded_ = 0;
    mutable std::condition_variable loadedChanged_;
    mutable std::mutex ownWritesMutex_;  // guards ownWrites_
    // The content hash of each file version this store wrote over an existing
    // one, to the hash of the version it replaced.
    QHash<QByteArray, QByteArray> ownWrites_;
};

using StorePtr = std::shared_ptr<Store>;

}  // namespace calstore
