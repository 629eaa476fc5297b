/*
 * Keeps the subscription list as one JSON file, guarded by a process-wide mutex together with an
 * flock on a ".lock" file beside it. load and save take the lock for a single read or write, while
 * update, add and remove go through editList, which holds it across read, change and write. read
 * drops entries that lack an ID or a valid URL, or whose folder differs from the one folderNameFor
 * makes, so a path never comes from the file alone. addressFrom turns a typed address into an http
 * or https URL, mapping the webcal schemes.
 */
#include "platform/sync/Subscription.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/VdirLayout.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <mutex>

namespace calsync {

namespace {

// 16 MiB, the most read will take from the list file.
constexpr qint64 kMaxListBytes = qint64(16) << 20;

// One mutex for every list path, so threads using different lists still wait on each other.
std::mutex& listMutex() {
    static std::mutex mutex;
    return mutex;
}

// Held while the list is read and changed: the window's refreshes run on
// threads of their own and the command line in another process, and a change
// made between another one's reading and writing would be lost.
class ListLock final {
public:
    // A reading of a list that does not exist needs no lock (and makes no
    // lock file beside it).
    ListLock(const QString& listPath, bool changes) : guard_(listMutex()) {
        // Without the list's folder, open with O_CREAT could not succeed; only the mutex is held.
        if (!QFileInfo(QFileInfo(listPath).absolutePath()).isDir()) return;
        if (!changes && !QFileInfo::exists(listPath)) return;
        // Never through a link, never blocking on what is not a regular file.
        fd_ = ::open(QFile::encodeName(listPath + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        // When the lock file cannot be opened, only the mutex guards the list.
        if (fd_ < 0) return;
        struct stat info {};
        // fstat checks the opened file itself, not a name that could change after the open.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // Blocks until the other holder lets go; only EINTR is retried, and any other error leaves
        // the file unlocked.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Closing the descriptor drops the flock; the mutex member is released after the destructor
    // body runs.
    ~ListLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    // Declared before fd_, so the mutex is taken before the file lock is tried.
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

// A missing file gives an empty list with no reason; a reason is set only when the file exists but
// cannot be used, and editList relies on that difference.
QList<Subscription> read(const QString& path, QString* why) {
    QList<Subscription> out;
    if (!QFileInfo::exists(path)) return out;
    QByteArray bytes;
    QString reason;
    if (!foundation::RegularFile::read(path, kMaxListBytes, &bytes, &reason)) {
        if (why) *why = reason;
        return out;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // An empty or malformed file is not an object and yields the parser's reason.
    if (!doc.isObject()) {
        if (why) *why = QStringLiteral("%1 cannot be read: %2").arg(path, error.errorString());
        return out;
    }
    // A missing or non-array "subscriptions" reads as empty.
    const QJsonArray list = doc.object().value(QStringLiteral("subscriptions")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        Subscription s;
        s.id = o.value(QStringLiteral("id")).toString();
        s.name = o.value(QStringLiteral("name")).toString();
        s.namedByUser = o.value(QStringLiteral("namedByUser")).toBool();
        s.url = QUrl(o.value(QStringLiteral("url")).toString());
        s.user = o.value(QStringLiteral("user")).toString();
        s.folder = o.value(QStringLiteral("folder")).toString();
        s.storeRoot = o.value(QStringLiteral("store")).toString();
        // Absent means 60; anything below 1 becomes 1, so 0 or -5 read as 1.
        s.intervalMinutes = std::max(1, o.value(QStringLiteral("interval")).toInt(60));
        s.alarms = o.value(QStringLiteral("alarms")).toBool();
        s.etag = o.value(QStringLiteral("etag")).toString().toUtf8();
        s.lastModified = o.value(QStringLiteral("lastModified")).toString().toUtf8();
        s.feedColor = o.value(QStringLiteral("feedColor")).toString();
        const QString state = o.value(QStringLiteral("state")).toString();
        // The state is matched by its text against each value up to Failed; unknown text leaves
        // the default state.
        for (int i = 0; i <= int(AccountStatus::State::Failed); ++i)
            if (state == AccountStatus::stateText(AccountStatus::State(i)))
                s.status.state = AccountStatus::State(i);
        // Unparseable text gives an invalid time, which refresh takes as never synced.
        s.status.lastSynced =
            QDateTime::fromString(o.value(QStringLiteral("lastRefresh")).toString(), Qt::ISODate);
        s.status.error = o.value(QStringLiteral("lastError")).toString();
        s.note = o.value(QStringLiteral("note")).toString();
        // A folder name from the file is used as a path: only one made here.
        if (!s.id.isEmpty() && s.url.isValid() && s.folder == SubscriptionList::folderNameFor(s.id))
            out << s;
    }
    return out;
}

// Writes back every field read reads, with the list under "subscriptions" and a version of 1.
bool write(const QString& path, const QList<Subscription>& subscriptions, QString* why) {
    QJsonArray list;
    for (const Subscription& s : subscriptions)
        list.append(QJsonObject{
            {QStringLiteral("id"), s.id},
            {QStringLiteral("name"), s.name},
            {QStringLiteral("namedByUser"), s.namedByUser},
            {QStringLiteral("url"), s.url.toString()},
            {QStringLiteral("user"), s.user},
            {QStringLiteral("folder"), s.folder},
            {QStringLiteral("store"), s.storeRoot},
            {QStringLiteral("interval"), s.intervalMinutes},
            {QStringLiteral("alarms"), s.alarms},
            {QStringLiteral("etag"), QString::fromUtf8(s.etag)},
            {QStringLiteral("lastModified"), QString::fromUtf8(s.lastModified)},
            {QStringLiteral("feedColor"), s.feedColor},
            {QStringLiteral("state"), AccountStatus::stateText(s.status.state)},
            {QStringLiteral("lastRefresh"), s.status.lastSynced.toUTC().toString(Qt::ISODate)},
            {QStringLiteral("lastError"), s.status.error},
            {QStringLiteral("note"), s.note}});
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("subscriptions"), list}};
    // The whole list replaces the file's content in one call.
    return writePrivateFile(path, QJsonDocument(root).toJson(), why);
}

// The list read under its lock, changed by `edit`, and written back when
// `edit` says it changed something.
bool editList(const QString& path, QString* why,
              const std::function<bool(QList<Subscription>&)>& edit) {
    // Held across read and write, so no other thread or process changes the file in between.
    const ListLock lock(path, true);
    QString reason;
    QList<Subscription> all = read(path, &reason);
    // An unreadable or unparseable file is never overwritten: the edit does not run.
    if (!reason.isEmpty()) {
        if (why) *why = reason;
        return false;
    }
    // A false edit writes nothing and returns false with `why` unset, which update and remove use
    // for a missing ID.
    return edit(all) && write(path, all, why);
}

}  // namespace

// A subscription with no store recorded belongs to any store; otherwise both absolute paths are
// compared after resolvedPath.
bool Subscription::belongsTo(const QString& root) const {
    return storeRoot.isEmpty() ||
           foundation::resolvedPath(QFileInfo(storeRoot).absoluteFilePath()) ==
               foundation::resolvedPath(QFileInfo(root).absoluteFilePath());
}

// The file sits in the same folder as the account list.
QString SubscriptionList::defaultPath() {
    return QFileInfo(AccountList::defaultPath()).absolutePath() +
           QStringLiteral("/subscriptions.json");
}

QList<Subscription> SubscriptionList::load(const QString& path, QString* why) {
    // A read that takes no lock file when the list is missing.
    const ListLock lock(path, false);
    return read(path, why);
}

bool SubscriptionList::save(const QString& path, const QList<Subscription>& subscriptions,
                            QString* why) {
    // Replaces the whole file with the given list, so anything changed since that list was loaded
    // is overwritten.
    const ListLock lock(path, true);
    return write(path, subscriptions, why);
}

bool SubscriptionList::update(const QString& path, const QString& id,
                              const std::function<void(Subscription&)>& change, QString* why) {
    // Only the first entry with the ID is changed.
    return editList(path, why, [&](QList<Subscription>& all) {
        for (Subscription& s : all)
            if (s.id == id) {
                change(s);
                return true;
            }
        return false;
    });
}

bool SubscriptionList::add(const QString& path, const Subscription& subscription, QString* why) {
    return editList(path, why, [&](QList<Subscription>& all) {
        // Appended without checking for an existing entry with the same ID.
        all << subscription;
        return true;
    });
}

bool SubscriptionList::remove(const QString& path, const QString& id, QString* why) {
    return editList(path, why, [&](QList<Subscription>& all) {
        // Every entry with the ID goes; false when none matched.
        return all.removeIf([&](const Subscription& s) { return s.id == id; }) > 0;
    });
}

std::optional<QUrl> SubscriptionList::addressFrom(const QString& text, QString* why) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("webcals"))
        url.setScheme(QStringLiteral("https"));
    else if (scheme == QLatin1String("webcal"))
        url.setScheme(QStringLiteral("http"));
    else
        url.setScheme(scheme);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        if (why)
            *why = QStringLiteral(
                "a calendar's address begins with https://, http://, webcals:// or webcal://");
        return std::nullopt;
    }
    // The fragment is dropped.
    url.setFragment(QString());
    return url;
}

QString SubscriptionList::folderNameFor(const QString& id) {
    // read accepts only a folder equal to this name for the entry's ID.
    return calstore::VdirLayout::folderNameFor(QStringLiteral("subscription-") + id);
}

QString SubscriptionList::nameFromAddress(const QUrl& url) {
    return url.host();
}

}  // namespace calsync
