#include "platform/store/Store.h"

#include "platform/store/Capabilities.h"
#include "platform/store/EventAccess.h"
#include "platform/store/ManagedCalendar.h"
#include "platform/store/ManagedEvent.h"
#include "platform/store/ManagedGroup.h"
#include "platform/store/StoreIndex.h"
#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreTime.h"
#include "platform/store/StoreWatcher.h"
#include "platform/store/StoreWriter.h"
#include "platform/store/ZoneTable.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestHook.h"
#include "platform/foundation/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

namespace calstore {

namespace {

QStringList uidsOf(const QList<CalendarPtr>& calendars) {
    QStringList uids;
    for (const auto& c : calendars)
        if (c && !uids.contains(c->uid())) uids << c->uid();
    return uids;
}

}  // namespace

namespace {

// Makes whole the writes that were cut off under `root`: the work of a store
// that writes, never of one that only reminds.
bool tidied(const QString& root, Keeping keeping) {
    if (keeping == Keeping::AllSeries) detail::StoreSnapshot::tidy(root);
    return true;
}

}  // namespace

Store::Store(const QString& rootPath, Keeping keeping)
    : keeping_(keeping),
      snapshot_((tidied(rootPath, keeping), detail::StoreSnapshot::load(rootPath, keeping))) {}

Store::Store(const QString& rootPath, ReadLater, Keeping keeping)
    : keeping_(keeping), snapshot_(detail::StoreSnapshot::assemble(rootPath, {}, QJsonObject())) {
    loaded_ = false;
    calendarsKnown_ = false;
}

std::shared_ptr<Store> Store::openInBackground(const QString& rootPath, Keeping keeping) {
    auto store = std::make_shared<Store>(QDir::cleanPath(rootPath), ReadLater{}, keeping);
    store->readInBackground(false);
    return store;
}

namespace {

// Never destroyed, as everything the store's jobs read: a job may still run
// while the program exits.
foundation::TestHook<const QString&>& beforeReadingEvents() {
    static foundation::NeverDestroyed<foundation::TestHook<const QString&>> held;
    return *held;
}

foundation::TestHook<>& beforeCheckingFiles() {
    static foundation::NeverDestroyed<foundation::TestHook<>> held;
    return *held;
}

foundation::TestHook<>& beforeKnowingCalendars() {
    static foundation::NeverDestroyed<foundation::TestHook<>> held;
    return *held;
}

// Gives a calendar read from its small files the events (or tasks) the index
// holds of its folder, as they were when the index was written, without
// looking at the files: the check that follows compares them with the disk.
// A folder the index lacks, or holds as the other kind of items, stays empty
// until then.
void takeItemsFromIndex(detail::CalendarFolder& folder, const detail::CalendarFolder* indexed) {
    folder.fromIndex = true;
    if (!indexed || indexed->calendar.holdsTasks() != folder.calendar.holdsTasks()) return;
    const bool empty = folder.seriesByUid.isEmpty() && folder.tasksByUid.isEmpty();
    folder.seriesByUid.reserve(qsizetype(indexed->series.size()));
    folder.tasksByUid.reserve(qsizetype(indexed->tasks.size()));
    for (const auto& s : indexed->series)
        if (!folder.seriesByUid.contains(s->uid)) folder.seriesByUid.insert(s->uid, s);
    for (const auto& t : indexed->tasks)
        if (!folder.tasksByUid.contains(t->uid)) folder.tasksByUid.insert(t->uid, t);
    folder.notes = indexed->notes;
    // The index lists a folder's items in the order of their UIDs, each once,
    // as the store keeps them: the lists are taken as they are. Any other
    // order (an index of another making) is put right.
    const auto inOrder = [](const auto& items) {
        return std::adjacent_find(items.begin(), items.end(), [](const auto& a, const auto& b) {
                   return !(a->uid < b->uid);
               }) == items.end();
    };
    if (empty && inOrder(indexed->series) && inOrder(indexed->tasks)) {
        folder.series = indexed->series;
        folder.tasks = indexed->tasks;
    } else {
        folder.sortLists();
    }
}

// The store's jobs that are running, and the requests to stop them.
struct Jobs {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    int stoppers = 0;  // stopJobs calls waiting
    std::atomic<bool> stopping{false};
};
Jobs& jobs() {
    static foundation::NeverDestroyed<Jobs> held;
    return *held;
}

foundation::TestHook<>& beforeWritingIndex() {
    static foundation::NeverDestroyed<foundation::TestHook<>> held;
    return *held;
}

// Set once the application's event loop ends: a job that is only worth doing
// for a program that goes on (writing the index) gives up then.
std::atomic<bool>& quittingFlag() {
    static auto* flag = new std::atomic<bool>(false);
    return *flag;
}

bool quitting() {
    static const bool watched = [] {
        foundation::onMain([] {
            if (auto* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                                 [] { quittingFlag() = true; });
        });
        return true;
    }();
    (void)watched;
    return quittingFlag().load();
}

}  // namespace

void Store::setBeforeReadingEventsForTesting(std::function<void(const QString&)> hook) {
    beforeReadingEvents().set(std::move(hook));
}

void Store::setBeforeCheckingFilesForTesting(std::function<void()> hook) {
    beforeCheckingFiles().set(std::move(hook));
}

void Store::setBeforeKnowingCalendarsForTesting(std::function<void()> hook) {
    beforeKnowingCalendars().set(std::move(hook));
}

void Store::setBeforeWritingIndexForTesting(std::function<void()> hook) {
    beforeWritingIndex().set(std::move(hook));
}

void Store::startJob(std::function<void()> job) {
    Jobs& j = jobs();
    {
        std::lock_guard<std::mutex> lock(j.mutex);
        ++j.running;
    }
    const auto ended = [] {
        Jobs& all = jobs();
        std::lock_guard<std::mutex> lock(all.mutex);
        --all.running;
        all.ended.notify_all();
    };
    // Counted out however the job ends (startThread logs an exception).
    foundation::startThread([job = std::move(job), ended] {
        try {
            job();
        } catch (...) {
            ended();
            throw;
        }
        ended();
    });
}

void Store::stopJobs() {
    Jobs& j = jobs();
    std::unique_lock<std::mutex> lock(j.mutex);
    ++j.stoppers;
    j.stopping = true;
    j.ended.wait(lock, [&j] { return j.running == 0; });
    if (--j.stoppers == 0) j.stopping = false;
}

void Store::waitForJobs() {
    Jobs& j = jobs();
    std::unique_lock<std::mutex> lock(j.mutex);
    j.ended.wait(lock, [&j] { return j.running == 0; });
}

bool Store::jobsStopping() {
    return jobs().stopping.load();
}

// The calendars come first, from their small files, so that the model and the
// window can be built on the whole list; their events follow calendar by
// calendar, in the order the model asks for (readEventsFirst), else in the
// store's, so that a page taking them in its order as they arrive has work in
// hand while the rest is read.
//
// The reading holds the store only while it hands something in: a store that
// every owner let go stops reading at the next calendar, and its thread ends.
void Store::readInBackground(bool watch) {
    (void)quitting();  // watched from now on
    // Each folder is watched before the reading looks at it, so that the end
    // of the reading need not look at every file again to find what changed
    // meanwhile.
    const bool watchedBefore = watch && detail::StoreWatcher::startBeforeReading(*this);
    std::weak_ptr<Store> weak = weak_from_this();
    const QString root = snapshot()->root;
    const Keeping keeping = keeping_;
    startJob([weak, root, watch, watchedBefore, keeping] {
        // However the reading ends before it has read everything (stopped, or
        // its store let go), whoever waits for it is told.
        const auto ended = qScopeGuard([weak] {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard<std::mutex> lock(self->loadedMutex_);
                if (self->loaded_) return;
                self->readingStopped_ = true;
            }
            self->loadedChanged_.notify_all();
        });
        beforeKnowingCalendars().call();
        if (jobsStopping()) return;
        tidied(root, keeping);
        const auto watchBeforeLooking = [&weak, watchedBefore](const QString& folder) {
            if (!watchedBefore) return;
            if (const auto self = weak.lock())
                detail::StoreWatcher::watchBeforeLooking(*self, folder);
        };
        watchBeforeLooking(root);
        // What the last start read of each file: a file that is still the same
        // one is taken from there instead of being read and parsed again. A
        // store keeping only the series with alarms reads its files one by
        // one instead: the index would hold every series at once.
        detail::StoreIndex::Folders indexed;
        if (keeping == Keeping::AllSeries) indexed = detail::StoreIndex::load(root);
        // With an index the events come with the calendars, and the files are
        // checked after (see openInBackground).
        const bool fromIndex = !indexed.isEmpty();
        QHash<QString, std::shared_ptr<const detail::CalendarFolder>> folders;
        QStringList folderNotices;
        for (const QString& path :
             detail::StoreSnapshot::calendarFolderPaths(root, &folderNotices)) {
            if (jobsStopping()) return;
            watchBeforeLooking(path);
            auto folder = detail::StoreSnapshot::loadFolderSettings(path);
            // Without our attributes only the files tell whether the calendar
            // holds events or tasks; it keeps what they tell now.
            if (!folder->declaresItems())
                folder->calendar.setHoldsTasks(detail::StoreSnapshot::holdsOnlyTasks(path));
            if (fromIndex) takeItemsFromIndex(*folder, indexed.value(folder->path).get());
            const QString uid = folder->calendar.uid();
            folders.insert(uid, std::move(folder));
        }
        const QJsonObject groupsFile = detail::StoreSnapshot::readGroupsFile(root);
        auto assembled = [&] {
            return detail::StoreSnapshot::assemble(root, {folders.cbegin(), folders.cend()},
                                                   groupsFile, folderNotices);
        };
        QStringList storeOrder;
        if (const auto self = weak.lock()) {
            foundation::Guard guard(self->writeLock_);
            auto first = assembled();
            for (const auto& folder : first->calendars) storeOrder << folder->calendar.uid();
            self->setSnapshot(std::move(first));
            std::lock_guard<std::mutex> lock(self->loadedMutex_);
            if (fromIndex) {
                self->checkingFiles_ = true;
                self->eventArrivals_ += quint64(storeOrder.size());
            } else {
                self->awaitedEvents_ = QSet<QString>(storeOrder.cbegin(), storeOrder.cend());
            }
            self->calendarsKnown_ = true;
        } else {
            return;
        }
        if (fromIndex)
            if (const auto self = weak.lock()) self->loadedChanged_.notify_all();
        foundation::onMain([weak] {
            if (const auto self = weak.lock())
                foundation::NotificationCenter::defaultCenter().post(calendarsKnownNotification,
                                                                     self.get());
        });

        if (fromIndex) {
            beforeCheckingFiles().call();
            if (jobsStopping()) return;
            const auto self = weak.lock();
            if (!self) return;
            // The check is the watcher's comparison of the files with what the
            // store answers: what changed is taken in and posted (after the
            // calendars) as another program's change. The store was tidied
            // as the reading began.
            // It gives way to the shown page's taking in of its events: every
            // file is still looked at, and what changed still replaces what
            // the index said.
            bool stopped = false;
            {
                const foundation::GivingWay givingWay;
                detail::StoreWatcher::check(*self, &stopped, false);
            }
            if (stopped) return;
            self->checkingFiles_ = false;
        }
        for (qsizetype left = fromIndex ? 0 : storeOrder.size(); left > 0; --left) {
            if (jobsStopping()) return;
            QString uid;
            if (const auto self = weak.lock()) {
                std::lock_guard<std::mutex> lock(self->loadedMutex_);
                for (const QString& wanted : self->eventsOrder_ + storeOrder) {
                    if (!self->awaitedEvents_.contains(wanted)) continue;
                    uid = wanted;
                    break;
                }
            } else {
                return;
            }
            beforeReadingEvents().call(uid);
            if (jobsStopping()) return;
            auto folder = std::make_shared<detail::CalendarFolder>(*folders.value(uid));
            const auto fromIndex = indexed.value(folder->path);
            detail::StoreSnapshot::loadFolderItems(*folder, fromIndex.get(), true, keeping);
            // What the calendar's reading let go (all but the series kept)
            // goes back to the system before the next calendar is read.
            if (keeping != Keeping::AllSeries) foundation::releaseFreedMemory();
            folders.insert(uid, std::move(folder));
            const auto self = weak.lock();
            if (!self) return;
            {
                foundation::Guard guard(self->writeLock_);
                // The index has the events before anyone is told they are in.
                self->setSnapshot(assembled());
                std::lock_guard<std::mutex> lock(self->loadedMutex_);
                self->awaitedEvents_.remove(uid);
                ++self->eventArrivals_;
            }
            self->loadedChanged_.notify_all();
        }
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard<std::mutex> lock(self->loadedMutex_);
            self->loaded_ = true;
        }
        // The index is written again, on a job of its own, when this reading
        // found anything it did not hold; a save or a quit never waits for it.
        // Never by a store that did not keep everything it read.
        if (auto read = self->snapshot();
            keeping == Keeping::AllSeries && !detail::StoreIndex::matches(*read, indexed)) {
            indexed.clear();
            startJob([read = std::move(read)] {
                beforeWritingIndex().call();
                detail::StoreIndex::write(*read, [] { return jobsStopping() || quitting(); });
            });
        }
        indexed.clear();
        self->loadedChanged_.notify_all();
        foundation::onMain([self, watch] {
            if (watch) self->startWatching();
            foundation::NotificationCenter::defaultCenter().post(storeLoadedNotification,
                                                                 self.get());
        });
    });
}

void Store::readEventsFirst(const QStringList& calendarUids) {
    std::lock_guard<std::mutex> lock(loadedMutex_);
    eventsOrder_ = calendarUids;
}

bool Store::waitUntilLoaded() const {
    if (loaded_) return true;
    std::unique_lock<std::mutex> lock(loadedMutex_);
    ++waitingUntilLoaded_;
    loadedChanged_.wait(lock, [this] { return loaded_.load() || readingStopped_.load(); });
    --waitingUntilLoaded_;
    return loaded_.load();
}

bool Store::loadedFor(const QString& what, QString* error) const {
    if (keeping_ != Keeping::AllSeries)
        return fail(error, what,
                    QStringLiteral("this process only reminds: its store holds the events with "
                                   "alarms and writes nothing"));
    if (waitUntilLoaded()) return true;
    return fail(error, what,
                QStringLiteral("the store stopped reading its files before it had read them "
                               "all, as Zolt is quitting"));
}

int Store::waitingUntilLoaded() const {
    std::lock_guard<std::mutex> lock(loadedMutex_);
    return waitingUntilLoaded_;
}

Store::EventsProgress Store::eventsProgress() const {
    std::lock_guard<std::mutex> lock(loadedMutex_);
    return {awaitedEvents_, eventArrivals_};
}

void Store::waitForEventsAfter(const EventsProgress& progress, double seconds) const {
    if (progress.awaited.isEmpty()) return;
    std::unique_lock<std::mutex> lock(loadedMutex_);
    loadedChanged_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return loaded_.load() || eventArrivals_ != progress.arrivals; });
}

std::shared_ptr<Store> Store::openAt(const QString& rootPath, Keeping keeping) {
    return std::make_shared<Store>(QDir::cleanPath(rootPath), keeping);
}

QString Store::defaultRootPath() {
    const QString explicitRoot = qEnvironmentVariable("ZOLT_STORE_DIR");
    if (!explicitRoot.isEmpty()) return QDir::cleanPath(explicitRoot);
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/zolt/calendars"));
}

namespace {

struct DefaultHolder {
    std::mutex mutex;
    std::shared_ptr<Store> store;
};

DefaultHolder& defaultHolder() {
    static foundation::NeverDestroyed<DefaultHolder> holder;  // outlives every static destructor
    return *holder;
}

}  // namespace

std::shared_ptr<Store> Store::defaultStore() {
    auto& h = defaultHolder();
    std::shared_ptr<Store> store;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.store) return h.store;
        h.store = openAt(defaultRootPath());
        store = h.store;
    }
    store->startWatching();
    return store;
}

std::shared_ptr<Store> Store::openDefaultStoreInBackground(Keeping keeping) {
    auto& h = defaultHolder();
    std::shared_ptr<Store> store;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.store) return h.store;
        h.store = std::make_shared<Store>(defaultRootPath(), ReadLater{}, keeping);
        store = h.store;
    }
    // The folders are watched once the index knows what they hold.
    store->readInBackground(true);
    return store;
}

void Store::setDefaultStore(const std::shared_ptr<Store>& store) {
    auto& h = defaultHolder();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.store = store;
}

std::shared_ptr<const detail::StoreSnapshot> Store::snapshot() const {
    foundation::Guard guard(lock_);
    return snapshot_;
}

void Store::setSnapshot(std::shared_ptr<const detail::StoreSnapshot> snapshot) {
    foundation::Guard guard(lock_);
    snapshot_ = std::move(snapshot);
}

bool Store::fail(QString* error, const QString& what, const QString& why) const {
    const QString text = QStringLiteral("Could not %1: %2.").arg(what, why);
    foundation::log(QStringLiteral("ERROR: ") + text);
    if (error) *error = text;
    return false;
}

QString Store::rootPath() const {
    return snapshot()->root;
}

QStringList Store::skippedFiles() const {
    return snapshot()->skippedFiles;
}

QMap<QString, QString> Store::unreadableFiles() const {
    return snapshot()->unreadableFiles;
}

QStringList Store::notices() const {
    return snapshot()->notices;
}

QList<CalendarPtr> Store::calendars() const {
    const auto s = snapshot();
    QList<CalendarPtr> out;
    out.reserve(qsizetype(s->calendars.size()));
    for (const auto& folder : s->calendars) out << std::make_shared<Calendar>(folder->calendar);
    return out;
}

CalendarPtr Store::calendarWithUID(const QString& uid) const {
    const auto s = snapshot();
    const auto* folder = s->calendar(uid);
    return folder ? std::make_shared<Calendar>(folder->calendar) : nullptr;
}

EventPredicate Store::eventPredicateWithStartDateEndDateCalendars(
    const QDateTime& startDate, const QDateTime& endDate, const QList<CalendarPtr>& calendars) {
    return EventPredicate{startDate, endDate, QString(), uidsOf(calendars)};
}

EventPredicate Store::eventPredicateWithStartDateEndDateUIDCalendars(
    const QDateTime& startDate, const QDateTime& endDate, const QString& uid,
    const QList<CalendarPtr>& calendars) {
    return EventPredicate{startDate, endDate, uid, uidsOf(calendars)};
}

namespace {

// One occurrence a query found, with what orders it.
struct Found {
    qint64 start;
    int calendarPosition;
    EventPtr event;
};

// The occurrences of a series within [from, to) into `occurrences`; a rule
// that gives too many is cut and reported once.
void occurrencesOf(const detail::Series& series, qint64 from, qint64 to, const ZoneTable& local,
                   std::vector<detail::Occurrence>& occurrences) {
    occurrences.clear();
    detail::Series::Cut cut = detail::Series::Cut::None;
    const bool complete =
        series.occurrencesIn(from, to, local, Store::kMaxOccurrencesPerQuery, occurrences, &cut);
    if (!complete && !series.capReported.exchange(true)) {
        foundation::log(
            cut == detail::Series::Cut::Work
                ? QStringLiteral("WARNING: calendar file %1 has a rule that takes too "
                                 "long to expand; its later occurrences are left out")
                      .arg(series.path)
                : QStringLiteral("WARNING: calendar file %1 has a rule giving more than "
                                 "%2 occurrences in one query; the rest are left out")
                      .arg(series.path)
                      .arg(Store::kMaxOccurrencesPerQuery));
    }
}

// Adds the occurrences of a series within [from, to) to `found`, as events of
// the calendar `calendarOf()` answers (asked only when there are some).
template <typename CalendarOf>
void expandSeries(const std::shared_ptr<const detail::Series>& series, qint64 from, qint64 to,
                  const ZoneTable& local, CalendarOf&& calendarOf, int position,
                  detail::EventBatch& batch, std::vector<detail::Occurrence>& occurrences,
                  std::vector<Found>& found) {
    occurrencesOf(*series, from, to, local, occurrences);
    if (occurrences.empty()) return;
    const CalendarPtr& calendar = calendarOf();
    for (const auto& o : occurrences)
        found.push_back(
            {o.startUtc, position, detail::EventAccess::make(series, o, calendar, batch, local)});
}

// The order of a query's answer: by start, then by the calendar's place in the
// store, then by UID; stable, so that occurrences equal in all three keep the
// order of their series.
bool foundBefore(const Found& a, const Found& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.calendarPosition != b.calendarPosition) return a.calendarPosition < b.calendarPosition;
    return a.event->uid() < b.event->uid();
}

// The seconds a query's dates span; false when they are not a span.
bool queryWindow(const EventPredicate& predicate, qint64* from, qint64* to) {
    if (!predicate.startDate.isValid() || !predicate.endDate.isValid()) return false;
    *from = predicate.startDate.toSecsSinceEpoch();
    *to = predicate.endDate.toSecsSinceEpoch();
    return *from < *to;
}

}  // namespace

QList<EventPtr> Store::eventsWithPredicate(const EventPredicate& predicate) const {
    QList<EventPtr> out;
    qint64 from = 0, to = 0;
    if (!queryWindow(predicate, &from, &to)) return out;

    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);

    std::vector<Found> found;
    std::vector<detail::Occurrence> occurrences;
    detail::EventBatch batch(zone);
    QStringList seen;
    for (const QString& uid : predicate.calendarUIDs) {
        if (seen.contains(uid)) continue;
        seen << uid;
        const int position = s->calendarIndex.value(uid, -1);
        if (position < 0) continue;
        const auto& folder = s->calendars[size_t(position)];
        if (folder->calendar.holdsTasks()) continue;
        // One copy shared by this query's events of the calendar, made when it has some.
        CalendarPtr calendar;
        const auto calendarOf = [&]() -> const CalendarPtr& {
            if (!calendar) calendar = std::make_shared<Calendar>(folder->calendar);
            return calendar;
        };
        auto expand = [&](const std::shared_ptr<const detail::Series>& series) {
            expandSeries(series, from, to, *local, calendarOf, position, batch, occurrences, found);
        };
        if (!predicate.uid.isEmpty()) {
            if (auto series = folder->seriesByUid.value(predicate.uid)) expand(series);
        } else {
            for (const auto& series : folder->series) expand(series);
        }
    }
    std::stable_sort(found.begin(), found.end(), foundBefore);
    out.reserve(qsizetype(found.size()));
    for (auto& f : found) out << std::move(f.event);
    return out;
}

std::vector<QList<EventPtr>> Store::eventsOfEachCalendarWithPredicate(
    const EventPredicate& predicate, size_t maxThreads) const {
    std::vector<QList<EventPtr>> out(size_t(predicate.calendarUIDs.size()));
    qint64 from = 0, to = 0;
    if (!queryWindow(predicate, &from, &to)) return out;

    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);

    // Each calendar asked for is read once, however often it is named.
    struct Wanted {
        const detail::CalendarFolder* folder = nullptr;
        CalendarPtr calendar;  // one copy shared by the calendar's events
        std::vector<size_t> answers;
        size_t firstRun = 0;  // its runs, [firstRun, endRun)
        size_t endRun = 0;
    };
    std::vector<Wanted> wanted;
    QHash<QString, size_t> wantedIndex;
    for (qsizetype i = 0; i < predicate.calendarUIDs.size(); ++i) {
        const QString& uid = predicate.calendarUIDs[i];
        if (const auto it = wantedIndex.constFind(uid); it != wantedIndex.constEnd()) {
            wanted[*it].answers.push_back(size_t(i));
            continue;
        }
        const int position = s->calendarIndex.value(uid, -1);
        if (position < 0) continue;
        const auto& folder = s->calendars[size_t(position)];
        if (folder->calendar.holdsTasks()) continue;
        wantedIndex.insert(uid, wanted.size());
        Wanted w;
        w.folder = folder.get();
        w.calendar = std::make_shared<Calendar>(folder->calendar);
        w.answers.push_back(size_t(i));
        wanted.push_back(std::move(w));
    }

    // One occurrence a run found: its start, and the place of its event in
    // the run's blocks. A run's series follow each other in the calendar's
    // list (the order of their UIDs) and their events are made in that
    // order, so among occurrences that start together the place keeps it.
    struct Placed {
        qint64 start;
        quint32 place;
    };
    const auto placedBefore = [](const Placed& a, const Placed& b) {
        return a.start != b.start ? a.start < b.start : a.place < b.place;
    };
    // The series are expanded in runs of neighbours, so that the threads share
    // the work evenly however the events are spread over the calendars; each
    // run sorts what it found by start, keeping the order of its series. Its
    // events live in blocks of a few hundred, each filled as its series are
    // expanded.
    constexpr size_t kBlockEvents = 256;
    struct Run {
        size_t wanted;
        size_t first;
        size_t end;
        std::vector<Placed> found;
        std::vector<std::shared_ptr<std::vector<Event>>> blocks;
        EventPtr event(quint32 place) const {
            const auto& block = blocks[place / kBlockEvents];
            return EventPtr(block, &(*block)[place % kBlockEvents]);
        }
    };
    std::vector<Run> runs;
    size_t seriesCount = 0;
    for (const Wanted& w : wanted)
        seriesCount += predicate.uid.isEmpty() ? w.folder->series.size() : 1;
    const size_t threads = std::max<size_t>(1, maxThreads);
    const size_t runLength = std::max<size_t>(64, seriesCount / (threads * 8) + 1);
    for (size_t i = 0; i < wanted.size(); ++i) {
        const size_t count = predicate.uid.isEmpty() ? wanted[i].folder->series.size() : 1;
        wanted[i].firstRun = runs.size();
        for (size_t first = 0; first < count; first += runLength)
            runs.push_back({i, first, std::min(count, first + runLength), {}, {}});
        wanted[i].endRun = runs.size();
    }
    foundation::forEachIndexInParallel(runs.size(), threads, [&](size_t r) {
        Run& run = runs[r];
        const Wanted& w = wanted[run.wanted];
        std::vector<detail::Occurrence> occurrences;
        std::optional<detail::EventBatch> batch;
        size_t expanded = 0;
        auto expand = [&](const std::shared_ptr<const detail::Series>& series) {
            occurrencesOf(*series, from, to, *local, occurrences);
            ++expanded;
            if (occurrences.empty()) return;
            if (!batch) batch.emplace(zone);
            // The list grows to what the run's series so far let expect of
            // all of them, so that it is seldom moved.
            const size_t needed = run.found.size() + occurrences.size();
            if (needed > run.found.capacity()) {
                const size_t series = std::max<size_t>(1, run.end - run.first);
                run.found.reserve(std::max(needed * 2, needed * series / expanded + needed / 4));
            }
            for (const auto& o : occurrences) {
                const auto place = quint32(run.found.size());
                if (place % kBlockEvents == 0)
                    run.blocks.push_back(std::make_shared<std::vector<Event>>(kBlockEvents));
                Event& event = (*run.blocks.back())[place % kBlockEvents];
                detail::EventAccess::fill(event, series, o, w.calendar, *batch, *local);
                run.found.push_back({o.startUtc, place});
            }
        };
        if (!predicate.uid.isEmpty()) {
            if (const auto named = w.folder->seriesByUid.value(predicate.uid)) expand(named);
        } else {
            for (size_t i = run.first; i < run.end; ++i) expand(w.folder->series[i]);
        }
        std::sort(run.found.begin(), run.found.end(), placedBefore);
    });

    // Each calendar's answer merges its runs: by start, and occurrences that
    // start together in the order of their runs (those of earlier series
    // first). A big answer is merged in slices of starts, each slice on a
    // thread of its own into its place in the answer.
    struct Slice {
        size_t wanted;
        size_t offset;                                  // its first place in the answer
        std::vector<std::pair<size_t, size_t>> ranges;  // of each of the calendar's runs
    };
    std::vector<Slice> slices;
    std::vector<size_t> totals;     // the length of each calendar's answer
    std::vector<EventPtr*> places;  // and its first place
    constexpr size_t kSliceOccurrences = 16384;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        size_t total = 0;
        for (size_t r = w.firstRun; r < w.endRun; ++r) total += runs[r].found.size();
        // The starts that bound the slices, taken from every run alike.
        std::vector<qint64> bounds;
        const size_t sliceCount = std::min(threads * 2, total / kSliceOccurrences + 1);
        if (sliceCount > 1) {
            std::vector<qint64> sample;
            const size_t every = std::max<size_t>(1, total / (sliceCount * 64));
            for (size_t r = w.firstRun; r < w.endRun; ++r)
                for (size_t k = 0; k < runs[r].found.size(); k += every)
                    sample.push_back(runs[r].found[k].start);
            std::sort(sample.begin(), sample.end());
            for (size_t k = 1; k < sliceCount; ++k) {
                const qint64 bound = sample[sample.size() * k / sliceCount];
                if (bounds.empty() || bound > bounds.back()) bounds.push_back(bound);
            }
        }
        size_t offset = 0;
        for (size_t k = 0; k <= bounds.size(); ++k) {
            Slice slice{i, offset, {}};
            for (size_t r = w.firstRun; r < w.endRun; ++r) {
                const auto& found = runs[r].found;
                const auto at = [&](size_t b) -> size_t {
                    if (b == 0) return 0;
                    if (b > bounds.size()) return found.size();
                    return size_t(std::lower_bound(found.begin(), found.end(), bounds[b - 1],
                                                   [](const Placed& p, qint64 start) {
                                                       return p.start < start;
                                                   }) -
                                  found.begin());
                };
                const size_t low = at(k), high = at(k + 1);
                slice.ranges.emplace_back(low, high);
                offset += high - low;
            }
            slices.push_back(std::move(slice));
        }
        totals.push_back(total);
    }
    // The answers' lists are made at once, each on a thread (their memory is
    // fresh: its first touch is most of their cost).
    places.resize(wanted.size());
    foundation::forEachIndexInParallel(wanted.size(), threads, [&](size_t i) {
        QList<EventPtr>& answer = out[wanted[i].answers.front()];
        answer.resize(qsizetype(totals[i]));
        places[i] = answer.data();
    });
    foundation::forEachIndexInParallel(slices.size(), threads, [&](size_t k) {
        Slice& slice = slices[k];
        const Wanted& w = wanted[slice.wanted];
        EventPtr* place = places[slice.wanted] + slice.offset;
        // The runs' next occurrences, the earliest on top (of two that start
        // together, the one of the earlier run).
        struct Head {
            qint64 start;
            size_t run;
        };
        const auto later = [](const Head& a, const Head& b) {
            return a.start != b.start ? a.start > b.start : a.run > b.run;
        };
        std::vector<Head> heads;
        for (size_t r = 0; r < slice.ranges.size(); ++r) {
            auto& [low, high] = slice.ranges[r];
            if (low < high) heads.push_back({runs[w.firstRun + r].found[low].start, r});
        }
        std::make_heap(heads.begin(), heads.end(), later);
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), later);
            Head& head = heads.back();
            auto& [low, high] = slice.ranges[head.run];
            const Run& run = runs[w.firstRun + head.run];
            const auto& found = run.found;
            *place++ = run.event(found[low].place);
            if (++low < high) {
                head.start = found[low].start;
                std::push_heap(heads.begin(), heads.end(), later);
            } else {
                heads.pop_back();
            }
        }
    });
    for (const Wanted& w : wanted)
        for (size_t k = 1; k < w.answers.size(); ++k) out[w.answers[k]] = out[w.answers.front()];
    return out;
}

EventPtr Store::eventWithUIDOccurrence(const QString& uid, const QDateTime& occurrence) const {
    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);
    for (const auto& folder : s->calendars) {
        const auto series = folder->seriesByUid.value(uid);
        if (!series) continue;
        const auto o = series->occurrenceAt(
            occurrence.isValid() ? std::optional<qint64>(occurrence.toSecsSinceEpoch())
                                 : std::nullopt,
            *local);
        if (!o) return nullptr;
        return detail::EventAccess::make(series, *o, std::make_shared<Calendar>(folder->calendar),
                                         zone, *local);
    }
    return nullptr;
}

EventPtr Store::seriesEventWithUID(const QString& uid) const {
    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);
    for (const auto& folder : s->calendars) {
        const auto series = folder->seriesByUid.value(uid);
        if (!series) continue;
        const auto o = series->isRecurring() ? series->ownStart(*local) : std::nullopt;
        if (!o) return nullptr;
        return detail::EventAccess::make(series, *o, std::make_shared<Calendar>(folder->calendar),
                                         zone, *local);
    }
    return nullptr;
}

bool Store::eventChangedSinceRead(const EventPtr& event) const {
    const auto read = event ? detail::EventAccess::seriesOf(*event) : nullptr;
    if (!read) return false;
    const auto s = snapshot();
    const auto* folder = s->calendar(read->calendarUid);
    const auto current = folder ? folder->seriesByUid.value(read->uid) : nullptr;
    if (!current || current->path != read->path) return true;
    // Only this store's own saves since: the copy is still good.
    if (current->stamp.hash != read->stamp.hash &&
        !writtenOverByThisStore(read->stamp.hash, current->stamp.hash))
        return true;
    QByteArray bytes;
    detail::FileStamp now;
    return !detail::StoreSnapshot::readFile(current->path, &bytes, &now) ||
           now.hash != current->stamp.hash;
}

// --- Copies read before the store's own saves ------------------------------------------

void Store::noteOwnWrite(const QByteArray& before, const QByteArray& after) {
    if (before.isEmpty() || after.isEmpty() || before == after) return;
    std::lock_guard<std::mutex> guard(ownWritesMutex_);
    ownWrites_.insert(after, before);
}

bool Store::writtenOverByThisStore(const QByteArray& older, const QByteArray& newer) const {
    std::lock_guard<std::mutex> guard(ownWritesMutex_);
    QByteArray at = newer;
    // Each step goes one write back; a file written back to an earlier content
    // could lead round in a circle, so the walk is never longer than the record.
    for (qsizetype steps = ownWrites_.size(); steps > 0; --steps) {
        at = ownWrites_.value(at);
        if (at.isEmpty()) return false;
        if (at == older) return true;
    }
    return false;
}

namespace {

QString calendarUidOf(const Event& e) {
    return e.calendar() ? e.calendar()->uid() : QString();
}

// `to` takes what `edited` changed over `read` (both the same occurrence).
void takeChanges(Event& to, const Event& edited, const Event& read) {
    if (calendarUidOf(edited) != calendarUidOf(read)) to.setCalendar(edited.calendar());
    if (edited.title() != read.title()) to.setTitle(edited.title());
    if (edited.location() != read.location()) to.setLocation(edited.location());
    if (edited.notes() != read.notes()) to.setNotes(edited.notes());
    if (edited.url() != read.url()) to.setUrl(edited.url());
    if (!sameAttendees(edited.attendees(), read.attendees())) to.setAttendees(edited.attendees());
    if (!(edited.recurrenceRule() == read.recurrenceRule()))
        to.setRecurrenceRule(edited.recurrenceRule());
    if (edited.isAllDay() != read.isAllDay()) to.setIsAllDay(edited.isAllDay());
    if (edited.startDate() != read.startDate()) to.setStartDate(edited.startDate());
    if (edited.endDate() != read.endDate()) to.setEndDate(edited.endDate());
}

}  // namespace

EventPtr Store::rebasedOnOwnSaves(const EventPtr& event) const {
    const auto read = event ? detail::EventAccess::seriesOf(*event) : nullptr;
    if (!read) return event;
    const auto s = snapshot();
    const auto* folder = s->calendar(read->calendarUid);
    const auto current = folder ? folder->seriesByUid.value(read->uid) : nullptr;
    if (!current || current == read || current->path != read->path ||
        current->stamp.hash == read->stamp.hash ||
        !writtenOverByThisStore(read->stamp.hash, current->stamp.hash))
        return event;
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);
    // The occurrence the copy stands for, as read and as held now; a single
    // event is its one occurrence wherever it was moved.
    const bool single = !read->isRecurring() && !current->isRecurring();
    const std::optional<qint64> occurrence =
        single || !event->occurrence().isValid()
            ? std::nullopt
            : std::optional<qint64>(event->occurrence().toSecsSinceEpoch());
    const auto was = read->occurrenceAt(occurrence, *local);
    const auto now = current->occurrenceAt(occurrence, *local);
    if (!was || !now) return event;
    const auto calendar = std::make_shared<Calendar>(folder->calendar);
    const EventPtr asRead = detail::EventAccess::make(read, *was, calendar, zone, *local);
    const EventPtr rebased = detail::EventAccess::make(current, *now, calendar, zone, *local);
    takeChanges(*rebased, *event, *asRead);
    return rebased;
}

TaskPredicate Store::taskPredicateWithCalendars(const QList<CalendarPtr>& calendars) {
    return TaskPredicate{TaskPredicate::Kind::All, QDateTime(), uidsOf(calendars)};
}

TaskPredicate Store::taskPredicateWithTasksCompletedSinceCalendars(
    const QDateTime& completedSince, const QList<CalendarPtr>& calendars) {
    return TaskPredicate{TaskPredicate::Kind::CompletedSince, completedSince, uidsOf(calendars)};
}

TaskPredicate Store::taskPredicateWithUncompletedTasks(const QList<CalendarPtr>& calendars) {
    return TaskPredicate{TaskPredicate::Kind::Uncompleted, QDateTime(), uidsOf(calendars)};
}

TaskPredicate Store::taskPredicateWithUncompletedTasksDueBeforeCalendars(
    const QDateTime& dueDate, const QList<CalendarPtr>& calendars) {
    return TaskPredicate{TaskPredicate::Kind::UncompletedDueBefore, dueDate, uidsOf(calendars)};
}

QList<TaskPtr> Store::tasksWithPredicate(const TaskPredicate& predicate) const {
    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);
    QList<TaskPtr> out;
    QStringList seen;
    for (const QString& uid : predicate.calendarUIDs) {
        if (seen.contains(uid)) continue;
        seen << uid;
        const auto* folder = s->calendar(uid);
        if (!folder) continue;
        const auto calendar = std::make_shared<Calendar>(folder->calendar);
        for (const auto& record : folder->tasks) {
            auto task = detail::TaskAccess::make(*record, calendar, zone, *local);
            bool keep = true;
            switch (predicate.kind) {
                case TaskPredicate::Kind::All:
                    break;
                case TaskPredicate::Kind::CompletedSince:
                    keep = task->isCompleted() &&
                           (!predicate.date.isValid() || task->completedDate() >= predicate.date);
                    break;
                case TaskPredicate::Kind::Uncompleted:
                    keep = !task->isCompleted();
                    break;
                case TaskPredicate::Kind::UncompletedDueBefore:
                    keep = !task->isCompleted() && task->dueDate().isValid() &&
                           task->dueDate() < predicate.date;
                    break;
            }
            if (keep) out << task;
        }
    }
    return out;
}

TaskPtr Store::taskWithUID(const QString& uid) const {
    const auto s = snapshot();
    const QTimeZone zone = storeTimeZone();
    const auto local = ZoneTable::forTimeZone(zone);
    for (const auto& folder : s->calendars) {
        if (const auto record = folder->tasksByUid.value(uid))
            return detail::TaskAccess::make(*record, std::make_shared<Calendar>(folder->calendar),
                                            zone, *local);
    }
    return nullptr;
}

// --- Writing -------------------------------------------------------------------------

namespace {

// "the event "Lunch"", or "the untitled event" when it has no title.
QString named(const QString& kind, const QString& title) {
    return title.isEmpty() ? QStringLiteral("the untitled %1").arg(kind)
                           : QStringLiteral("the %1 \"%2\"").arg(kind, title);
}

}  // namespace

bool Store::saveCalendar(const CalendarPtr& calendar, QString* error) {
    if (!calendar)
        return fail(error, QStringLiteral("save the calendar"), QStringLiteral("none was given"));
    if (!loadedFor(
            QStringLiteral("save %1").arg(named(QStringLiteral("calendar"), calendar->title())),
            error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.saveCalendar(*calendar, &why)) return true;
    return fail(error,
                QStringLiteral("save %1").arg(named(QStringLiteral("calendar"), calendar->title())),
                why);
}

bool Store::removeCalendar(const CalendarPtr& calendar, QString* error) {
    if (!calendar)
        return fail(error, QStringLiteral("remove the calendar"), QStringLiteral("none was given"));
    if (!loadedFor(
            QStringLiteral("remove %1").arg(named(QStringLiteral("calendar"), calendar->title())),
            error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.removeCalendar(*calendar, &why)) return true;
    return fail(
        error,
        QStringLiteral("remove %1").arg(named(QStringLiteral("calendar"), calendar->title())), why);
}

bool Store::saveEvent(const EventPtr& event, Span span, QString* error, SaveRefusal* refusal) {
    if (refusal) *refusal = SaveRefusal::Other;
    if (!event)
        return fail(error, QStringLiteral("save the event"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("save %1").arg(named(QStringLiteral("event"), event->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    const EventPtr saved = rebasedOnOwnSaves(event);
    if (writer.saveEvent(*saved, span, &why)) {
        if (saved != event) *event = *saved;
        if (refusal) *refusal = SaveRefusal::None;
        return true;
    }
    if (refusal && writer.repetitionCannotMove) *refusal = SaveRefusal::RepetitionCannotMove;
    return fail(error,
                QStringLiteral("save %1").arg(named(QStringLiteral("event"), event->title())), why);
}

bool Store::removeEvent(const EventPtr& event, Span span, QString* error) {
    if (!event)
        return fail(error, QStringLiteral("remove the event"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("remove %1").arg(named(QStringLiteral("event"), event->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.removeEvent(*rebasedOnOwnSaves(event), span, &why)) return true;
    return fail(error,
                QStringLiteral("remove %1").arg(named(QStringLiteral("event"), event->title())),
                why);
}

bool Store::removeEventOccurrencesBefore(const EventPtr& event, const QDateTime& date,
                                         QString* error) {
    return removeEventOccurrences(event, date, true, error);
}

bool Store::removeEventOccurrencesFrom(const EventPtr& event, const QDateTime& date,
                                       QString* error) {
    return removeEventOccurrences(event, date, false, error);
}

bool Store::removeEventOccurrences(const EventPtr& event, const QDateTime& date, bool before,
                                   QString* error) {
    if (!event || !date.isValid())
        return fail(error, QStringLiteral("remove occurrences of the event"),
                    QStringLiteral("no event or no date was given"));
    if (!loadedFor(QStringLiteral("remove occurrences of %1")
                       .arg(named(QStringLiteral("event"), event->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.removeOccurrences(*rebasedOnOwnSaves(event), date.toSecsSinceEpoch(), before, &why))
        return true;
    return fail(error,
                QStringLiteral("remove occurrences of %1")
                    .arg(named(QStringLiteral("event"), event->title())),
                why);
}

bool Store::saveTask(const TaskPtr& task, QString* error) {
    if (!task)
        return fail(error, QStringLiteral("save the task"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("save %1").arg(named(QStringLiteral("task"), task->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.saveTask(*task, &why)) return true;
    return fail(error, QStringLiteral("save %1").arg(named(QStringLiteral("task"), task->title())),
                why);
}

bool Store::removeTask(const TaskPtr& task, QString* error) {
    if (!task)
        return fail(error, QStringLiteral("remove the task"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("remove %1").arg(named(QStringLiteral("task"), task->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.removeTask(*task, &why)) return true;
    return fail(error,
                QStringLiteral("remove %1").arg(named(QStringLiteral("task"), task->title())), why);
}

// --- Account groups ---------------------------------------------------------------------

QString Store::localGroupUID() {
    return detail::StoreSnapshot::defaultGroupUid(CalendarTypeLocal);
}

QList<GroupPtr> Store::groups() const {
    QList<GroupPtr> out;
    const auto s = snapshot();  // held while its groups are copied
    for (const auto& g : s->groups) out << std::make_shared<Group>(g.group);
    return out;
}

GroupPtr Store::groupWithUID(const QString& uid) const {
    const auto s = snapshot();
    const auto* g = s->group(uid);
    return g ? std::make_shared<Group>(g->group) : nullptr;
}

bool Store::saveGroup(const GroupPtr& group, QString* error) {
    if (!group)
        return fail(error, QStringLiteral("save the group"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("save %1").arg(named(QStringLiteral("group"), group->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.saveGroup(*group, &why)) return true;
    return fail(error,
                QStringLiteral("save %1").arg(named(QStringLiteral("group"), group->title())), why);
}

bool Store::removeGroup(const GroupPtr& group, QString* error) {
    if (!group)
        return fail(error, QStringLiteral("remove the group"), QStringLiteral("none was given"));
    if (!loadedFor(QStringLiteral("remove %1").arg(named(QStringLiteral("group"), group->title())),
                   error))
        return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.removeGroup(*group, &why)) return true;
    return fail(error,
                QStringLiteral("remove %1").arg(named(QStringLiteral("group"), group->title())),
                why);
}

// --- Managed-object layer -------------------------------------------------------------------

ManagedObjectContextPtr Store::managedObjectContextForCurrentThread() {
    // One context per thread and store, kept while both live.
    struct Entry {
        std::weak_ptr<Store> store;
        ManagedObjectContextPtr context;
    };
    thread_local std::vector<Entry> contexts;
    std::erase_if(contexts, [](const Entry& e) { return e.store.expired(); });
    for (const auto& e : contexts)
        if (e.store.lock().get() == this) return e.context;
    auto context = std::make_shared<ManagedObjectContext>(weak_from_this());
    contexts.push_back({weak_from_this(), context});
    return context;
}

namespace {

QString managedCalendarClass(const QString& type) {
    if (type == CalendarTypeSubscription) return Capabilities::ManagedSubscribedCalendarClass;
    if (type == CalendarTypeBirthday) return Capabilities::ManagedBirthdayCalendarClass;
    if (type == CalendarTypeCalendarServer) return Capabilities::ManagedServerCalendarClass;
    if (type == CalendarTypeMailServer) return Capabilities::ManagedMailCalendarClass;
    return Capabilities::ManagedLocalCalendarClass;
}

ManagedGroupPtr managedGroup(const detail::GroupRecord& g) {
    const ManagedObjectID id = g.group.managedObjectID();
    const QString& type = g.group.type();
    if (type == GroupTypeCalendarServer)
        return std::make_shared<ManagedGroup>(id, Capabilities::ManagedPrincipalClass, g.principal);
    if (type == GroupTypeSubscription)
        return std::make_shared<ManagedGroup>(id, Capabilities::ManagedSubscriptionGroupClass);
    if (type == GroupTypeMailServer)
        return std::make_shared<ManagedGroup>(id, Capabilities::ManagedMailGroupClass);
    if (type == GroupTypeLocal)
        return std::make_shared<ManagedGroup>(id, Capabilities::ManagedLocalGroupClass);
    return std::make_shared<ManagedGroup>(id, QStringLiteral("CalManagedGroup"));
}

}  // namespace

ManagedObjectPtr Store::managedObjectWithID(const ManagedObjectID& id) const {
    const auto s = snapshot();
    switch (id.entity) {
        case ManagedObjectID::Entity::Calendar: {
            const auto* folder = s->calendar(id.uid);
            if (!folder) return nullptr;
            const auto* group = s->group(folder->groupUid);
            return std::make_shared<ManagedCalendar>(id,
                                                     managedCalendarClass(folder->calendar.type()),
                                                     group ? managedGroup(*group) : nullptr);
        }
        case ManagedObjectID::Entity::Group: {
            const auto* group = s->group(id.uid);
            return group ? managedGroup(*group) : nullptr;
        }
        case ManagedObjectID::Entity::Event: {
            const auto* folder = s->calendar(id.calendarUid);
            const auto series = folder ? folder->seriesByUid.value(id.uid) : nullptr;
            if (!series) return nullptr;
            if (!id.recurrenceId.isValid())
                return series->master
                           ? std::make_shared<ManagedEvent>(id, series->master->details.attendees)
                           : nullptr;
            const auto local = ZoneTable::forTimeZone(storeTimeZone());
            const qint64 at = id.recurrenceId.toSecsSinceEpoch();
            for (const auto& c : series->overrides)
                if (c.recurrenceId &&
                    detail::Series::recurrenceInstant(*c.recurrenceId, *local) == at)
                    return std::make_shared<ManagedEvent>(id, c.details.attendees);
            return nullptr;
        }
        case ManagedObjectID::Entity::None:
            break;
    }
    return nullptr;
}

bool Store::writeAttendees(const ManagedObjectID& id, const QList<AttendeePtr>& attendees,
                           QString* error) {
    if (!loadedFor(QStringLiteral("save the attendees"), error)) return false;
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    QString why;
    if (writer.writeAttendees(id, attendees, &why)) return true;
    return fail(error, QStringLiteral("write the attendees of the event \"%1\"").arg(id.uid), why);
}

// --- Import and export of .ics files ---------------------------------------------------------

ImportResult Store::importEvents(const QString& calendarUid, const QList<ImportEvent>& events,
                                 OnDuplicate onDuplicate, OnCancel onCancel,
                                 const std::atomic<bool>* cancel,
                                 const std::function<void(qint64, qint64)>& progress) {
    ImportResult result;
    if (keeping_ != Keeping::AllSeries) {
        loadedFor(QStringLiteral("import into a calendar"), &result.error);
        return result;
    }
    waitUntilLoaded();
    foundation::Guard guard(writeLock_);
    detail::StoreWriter writer(*this, snapshot());
    writer.cancel = cancel;
    writer.progress = progress;
    QString why;
    if (writer.importEvents(calendarUid, events, onDuplicate, onCancel, result, &why))
        return result;
    ImportResult failed;
    failed.notImported = result.notImported;
    if (cancel && cancel->load()) {
        failed.wasCancelled = true;
        return failed;
    }
    const detail::CalendarFolder* folder = snapshot()->calendar(calendarUid);
    fail(&failed.error,
         QStringLiteral("import into %1")
             .arg(named(QStringLiteral("calendar"),
                        folder ? folder->calendar.title() : calendarUid)),
         why);
    return failed;
}

QSet<QString> Store::eventUidsOfCalendar(const QString& calendarUid) const {
    const auto s = snapshot();
    const detail::CalendarFolder* folder = s->calendar(calendarUid);
    QSet<QString> out;
    if (!folder) return out;
    for (const auto& series : folder->series) out.insert(series->uid);
    return out;
}

QStringList Store::eventFilesOfCalendar(const QString& calendarUid) const {
    const auto s = snapshot();
    const detail::CalendarFolder* folder = s->calendar(calendarUid);
    QStringList out;
    if (!folder) return out;
    for (const auto& series : folder->series) out << series->path;
    return out;
}

QString Store::eventFile(const QString& calendarUid, const QString& uid) const {
    const auto s = snapshot();
    const detail::CalendarFolder* folder = s->calendar(calendarUid);
    const auto series = folder ? folder->seriesByUid.value(uid) : nullptr;
    return series ? series->path : QString();
}

// --- Changes from other programs ----------------------------------------------------------

Store::~Store() {
    detail::StoreWatcher::stop(*this);
}

void Store::startWatching() {
    detail::StoreWatcher::start(*this);
}

void Store::scheduleRescan() {
    detail::StoreWatcher::schedule(*this);
}

bool Store::rescan() {
    return detail::StoreWatcher::rescan(*this);
}

}  // namespace calstore
