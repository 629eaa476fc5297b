#include "platform/store/StoreWatcher.h"

#include "platform/store/Store.h"
#include "platform/store/StoreSnapshot.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FolderWatcher.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>

namespace calstore::detail {

namespace {

bool sameCalendar(const CalendarFolder& a, const CalendarFolder& b, const StoreSnapshot& sa,
                  const StoreSnapshot& sb) {
    const Calendar& x = a.calendar;
    const Calendar& y = b.calendar;
    if (x.title() != y.title() || x.color() != y.color() || x.notes() != y.notes() ||
        x.type() != y.type() || x.holdsTasks() != y.holdsTasks() || x.order() != y.order() ||
        x.isFolderWritable() != y.isFolderWritable() || a.groupUid != b.groupUid)
        return false;
    const GroupRecord* ga = sa.group(a.groupUid);
    const GroupRecord* gb = sb.group(b.groupUid);
    if (!ga || !gb) return ga == gb;
    return ga->group.title() == gb->group.title() && ga->group.type() == gb->group.type();
}

struct Changes {
    QStringList inserted, updated, deleted;
    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    QVariantMap userInfo() const {
        return {{Store::insertedRecordsKey, inserted},
                {Store::updatedRecordsKey, updated},
                {Store::deletedRecordsKey, deleted}};
    }
};

// The UIDs of a folder's files set aside (see SetAside) of events (or tasks)
// that are among `uids`, with a version of each file that changes with its
// identity.
QHash<QString, QString> setAsideVersions(const CalendarFolder& folder, const QSet<QString>& uids,
                                         bool tasks) {
    QHash<QString, QString> out;
    folder.setAside.forEach([&](const QString& name, const SetAside& file) {
        const QString uid = file.uidIn(name);
        if (file.task != tasks || !uids.contains(uid)) return;
        out.insert(uid, QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(file.device)
                            .arg(file.inode)
                            .arg(file.size)
                            .arg(file.modifiedNsecs)
                            .arg(file.changedNsecs));
    });
    return out;
}

// Sorts the UIDs touched in some folders into inserted, updated and deleted,
// looking at every calendar: a UID that left one calendar for another is updated.
template <typename Get>
Changes classify(const QSet<QString>& touched, const StoreSnapshot& before,
                 const StoreSnapshot& after, bool tasks, Get get) {
    Changes out;
    if (touched.isEmpty()) return out;
    QStringList sorted(touched.begin(), touched.end());
    sorted.sort();
    // Calendar and version of each UID in every folder of a snapshot.
    const auto versions = [&](const StoreSnapshot& snapshot) {
        QHash<QString, QStringList> of;
        for (const auto& f : snapshot.calendars) {
            const QHash<QString, QString> aside = setAsideVersions(*f, touched, tasks);
            for (const QString& uid : sorted) {
                QString version;
                if (const auto item = get(*f, uid))
                    version = QString::fromLatin1(item->stamp.hash.toHex());
                else
                    version = aside.value(uid);
                if (!version.isEmpty()) of[uid] << f->calendar.uid() + QLatin1Char('|') + version;
            }
        }
        return of;
    };
    const QHash<QString, QStringList> wasOf = versions(before);
    const QHash<QString, QStringList> isOf = versions(after);
    for (const QString& uid : sorted) {
        const QStringList was = wasOf.value(uid);
        const QStringList is = isOf.value(uid);
        if (was.isEmpty() && !is.isEmpty())
            out.inserted << uid;
        else if (!was.isEmpty() && is.isEmpty())
            out.deleted << uid;
        else if (was != is)
            out.updated << uid;
    }
    return out;
}

// Adds the UIDs of the files set aside that differ between two readings of a
// folder (`previous` none: all of them), events and tasks apart.
void touchSetAside(const CalendarFolder& folder, const CalendarFolder* previous,
                   QSet<QString>& events, QSet<QString>& tasks) {
    const auto touch = [&](const QString& name, const SetAside& file) {
        (file.task ? tasks : events).insert(file.uidIn(name));
    };
    if (previous)
        folder.setAside.forEachChange(previous->setAside, touch);
    else
        folder.setAside.forEach(touch);
}

}  // namespace

bool StoreWatcher::rescan(Store& store) {
    // Until the files are read there is nothing to compare them with.
    if (!store.isLoaded()) return false;
    bool stopped = false;
    return check(store, &stopped);
}

bool StoreWatcher::check(Store& store, bool* stopped, bool tidy) {
    // A store keeping little gives back what the look at every file let go,
    // whatever it found.
    const auto released = qScopeGuard([&store] {
        if (store.keeping() != Keeping::AllSeries) foundation::releaseFreedMemory();
    });
    Changes calendars, events, tasks;
    bool problemsChanged = false;
    // Interrupted writes are made whole by a store that writes.
    if (tidy && store.keeping() == Keeping::AllSeries) StoreSnapshot::tidy(store.rootPath());
    // The files are looked at without the write lock, so that writes go on
    // meanwhile; the result is taken only when no write came between (else the
    // look is made again, the last time under the lock).
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        const bool locked = attempt == kAttempts;
        std::optional<foundation::Guard> held;
        if (locked) held.emplace(store.writeLock_);
        std::shared_ptr<const StoreSnapshot> before;
        quint64 generation = 0;
        if (locked) {
            before = store.snapshot();
        } else {
            foundation::Guard guard(store.writeLock_);  // no write is half done now
            before = store.snapshot();
            generation = store.writeGeneration_;
        }
        calendars = events = tasks = Changes();
        const QString root = before->root;
        std::vector<std::shared_ptr<const CalendarFolder>> folders;
        QSet<QString> seen, touchedEvents, touchedTasks;
        bool anything = false;
        QStringList folderNotices;
        for (const QString& path : StoreSnapshot::calendarFolderPaths(root, &folderNotices)) {
            // Quitting: the index stays as it was, to be compared again next time.
            if (Store::jobsStopping()) {
                *stopped = true;
                return false;
            }
            const CalendarFolder* previous = before->calendar(QFileInfo(path).fileName());
            auto folder = StoreSnapshot::loadFolder(path, previous, store.keeping());
            seen.insert(folder->calendar.uid());
            bool changed = !previous;
            if (!previous) {
                calendars.inserted << folder->calendar.uid();
            } else {
                for (const auto& s : folder->series)
                    if (previous->seriesByUid.value(s->uid) != s) touchedEvents.insert(s->uid);
                for (const auto& s : previous->series)
                    if (folder->seriesByUid.value(s->uid) != s) touchedEvents.insert(s->uid);
                for (const auto& t : folder->tasks)
                    if (previous->tasksByUid.value(t->uid) != t) touchedTasks.insert(t->uid);
                for (const auto& t : previous->tasks)
                    if (folder->tasksByUid.value(t->uid) != t) touchedTasks.insert(t->uid);
                touchSetAside(*folder, previous, touchedEvents, touchedTasks);
                changed = changed || !touchedEvents.isEmpty() || !touchedTasks.isEmpty() ||
                          folder->skipped.keys() != previous->skipped.keys() ||
                          folder->attributes != previous->attributes ||
                          folder->metaHashes != previous->metaHashes ||
                          !sameCalendar(*folder, *previous, *before, *before);
            }
            if (!previous) {
                for (const auto& s : folder->series) touchedEvents.insert(s->uid);
                for (const auto& t : folder->tasks) touchedTasks.insert(t->uid);
                touchSetAside(*folder, nullptr, touchedEvents, touchedTasks);
            }
            anything = anything || changed;
            if (changed)
                folders.push_back(folder);
            else
                folders.push_back(
                    before->calendars[size_t(before->calendarIndex.value(folder->calendar.uid()))]);
        }
        for (const auto& f : before->calendars) {
            if (seen.contains(f->calendar.uid())) continue;
            anything = true;
            calendars.deleted << f->calendar.uid();
            for (const auto& s : f->series) touchedEvents.insert(s->uid);
            for (const auto& t : f->tasks) touchedTasks.insert(t->uid);
            touchSetAside(*f, nullptr, touchedEvents, touchedTasks);
        }
        const QJsonObject groupsFile = StoreSnapshot::readGroupsFile(root);
        anything =
            anything || groupsFile != before->groupsFile || folderNotices != before->folderNotices;
        if (!anything) {
            if (locked) return false;
            foundation::Guard guard(store.writeLock_);
            if (store.writeGeneration_ == generation) return false;
            continue;
        }

        auto after = StoreSnapshot::assemble(root, std::move(folders), groupsFile, folderNotices);
        for (const auto& f : after->calendars) {
            const CalendarFolder* previous = before->calendar(f->calendar.uid());
            if (previous && !sameCalendar(*f, *previous, *after, *before))
                calendars.updated << f->calendar.uid();
        }
        events = classify(
            touchedEvents, *before, *after, false,
            [](const CalendarFolder& f, const QString& uid) { return f.seriesByUid.value(uid); });
        tasks = classify(
            touchedTasks, *before, *after, true,
            [](const CalendarFolder& f, const QString& uid) { return f.tasksByUid.value(uid); });
        if (!locked) {
            held.emplace(store.writeLock_);
            if (store.writeGeneration_ != generation || store.snapshot() != before) continue;
        }
        problemsChanged =
            after->unreadableFiles != before->unreadableFiles || after->notices != before->notices;
        store.setSnapshot(after);
        break;
    }
    if (calendars.isEmpty() && events.isEmpty() && tasks.isEmpty() && !problemsChanged) return true;

    // Posted on the main thread, calendars first, so that observers know a
    // new calendar before its events.
    std::shared_ptr<Store> keep = store.weak_from_this().lock();
    const void* sender = &store;
    auto post = [keep, sender, calendars, events, tasks, problemsChanged] {
        auto& center = foundation::NotificationCenter::defaultCenter();
        if (!calendars.isEmpty())
            center.post(Store::calendarsChangedExternallyNotification, sender,
                        calendars.userInfo());
        if (!events.isEmpty())
            center.post(Store::eventsChangedExternallyNotification, sender, events.userInfo());
        if (!tasks.isEmpty())
            center.post(Store::tasksChangedExternallyNotification, sender, tasks.userInfo());
        if (problemsChanged) center.post(Store::problemsChangedNotification, sender, {});
    };
    if (foundation::isMainThread())
        post();
    else
        foundation::onMain(post);
    return true;
}

// What watching a store is made of, on the main thread: the folders' watcher,
// the timer that waits for a burst of changes to end, the one of the looks
// now and then, and what a watch begun before the store's reading knows.
class WatchContext final : public QObject {
public:
    explicit WatchContext(const std::weak_ptr<Store>& weak) {
        quiet = new QTimer(this);
        quiet->setObjectName(QStringLiteral("quiet"));
        quiet->setSingleShot(true);
        quiet->setInterval(StoreWatcher::kQuietMilliseconds);
        QObject::connect(quiet, &QTimer::timeout, this, [this, weak] {
            auto s = weak.lock();
            if (!s) return;
            // Until the files are read there is nothing to compare them with:
            // the look waits for the reading's end.
            if (!s->isLoaded()) {
                lookWhenLoaded = true;
                return;
            }
            StoreWatcher::schedule(*s);
        });
        periodic = new QTimer(this);
        periodic->setInterval(StoreWatcher::kRescanMilliseconds);
        QObject::connect(periodic, &QTimer::timeout, this, [weak] {
            if (auto s = weak.lock()) StoreWatcher::schedule(*s);
        });
        // Files renamed into place and files written in place alike.
        watcher = new foundation::FolderWatcher(this);
        QObject::connect(watcher, &foundation::FolderWatcher::folderChanged, this,
                         [this] { quiet->start(); });
    }

    QTimer* quiet = nullptr;
    QTimer* periodic = nullptr;
    foundation::FolderWatcher* watcher = nullptr;
    // Begun before the store's reading and not yet taken over at its end.
    std::atomic<bool> beforeReading{false};
    // A folder the reading looked at could not be watched before.
    std::atomic<bool> gap{false};
    // Something changed while the store was still reading.
    bool lookWhenLoaded = false;
};

WatchContext* StoreWatcher::contextOf(const Store& store) {
    return static_cast<WatchContext*>(store.watchContext_);
}

bool StoreWatcher::startBeforeReading(Store& store) {
    if (!QCoreApplication::instance() || !foundation::isMainThread() || store.watchContext_)
        return false;
    auto* context = new WatchContext(store.weak_from_this());
    context->beforeReading = true;
    store.watchContext_ = context;
    return true;
}

void StoreWatcher::watchBeforeLooking(Store& store, const QString& folder) {
    WatchContext* context = contextOf(store);
    if (!context || !context->beforeReading) return;
    if (!context->watcher->addFolder(folder)) context->gap = true;
}

void StoreWatcher::start(Store& store) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    if (WatchContext* context = contextOf(store)) {
        // Watching already; a watch begun before the reading goes on once the
        // reading has ended (which starts it again).
        if (!context->beforeReading || !store.isLoaded()) return;
        context->beforeReading = false;
        updatePaths(store);
        context->periodic->start();
        // Every folder was watched before the reading looked at it: whatever
        // changed after that look was told, and a look waits for it if it
        // came before the end; the rest the reading saw. Else the files are
        // looked at once now, as for a watch begun after the reading.
        if (context->gap || context->lookWhenLoaded) context->quiet->start();
        context->lookWhenLoaded = false;
        return;
    }
    std::weak_ptr<Store> weak = store.weak_from_this();
    // Made on the main thread, where it lives.
    auto setUp = [weak] {
        auto s = weak.lock();
        if (!s || s->watchContext_) return;
        auto* context = new WatchContext(weak);
        s->watchContext_ = context;
        context->periodic->start();
        updatePaths(*s);
        // Something may have changed between reading the store and watching it.
        context->quiet->start();
    };
    if (!foundation::isMainThread())
        foundation::onMain(setUp);
    else
        setUp();
}

void StoreWatcher::stop(Store& store) {
    QObject* context = store.watchContext_;
    store.watchContext_ = nullptr;
    if (!context) return;
    if (QThread::currentThread() == context->thread())
        delete context;
    else
        context->deleteLater();
}

void StoreWatcher::schedule(Store& store) {
    if (store.rescanQueued_.exchange(true)) return;
    std::weak_ptr<Store> weak = store.weak_from_this();
    Store::startJob([weak] {
        auto s = weak.lock();
        if (!s) return;
        s->rescanQueued_ = false;
        rescan(*s);
        foundation::onMain([weak] {
            if (auto again = weak.lock()) updatePaths(*again);
        });
    });
}

void StoreWatcher::updatePaths(Store& store) {
    WatchContext* context = contextOf(store);
    if (!context) return;
    foundation::FolderWatcher* watcher = context->watcher;
    QStringList wanted;
    const QString root = store.rootPath();
    if (QFileInfo(root).isDir()) wanted << root;
    for (const auto& c : store.calendars()) wanted << root + QLatin1Char('/') + c->uid();
    const QStringList watched = watcher->folders();
    QStringList gone, added;
    for (const QString& p : watched)
        if (!wanted.contains(p)) gone << p;
    for (const QString& p : wanted)
        if (!watched.contains(p) && QFileInfo(p).isDir()) added << p;
    if (!gone.isEmpty()) watcher->removeFolders(gone);
    if (!added.isEmpty()) watcher->addFolders(added);
}

}  // namespace calstore::detail
