#include "platform/foundation/FolderWatcher.h"

#include "platform/foundation/Log.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace foundation {

namespace {

// What a change of a folder's entries is made of; IN_CLOSE_WRITE finds the
// files written in place, which change no entry of the folder.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        log(QStringLiteral("WARNING: folders cannot be watched (%1); changes are found by "
                           "rescans alone")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

FolderWatcher::~FolderWatcher() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

QStringList FolderWatcher::folders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watchOf_.keys();
}

void FolderWatcher::addFolders(const QStringList& paths) {
    for (const QString& path : paths) addFolder(path);
}

bool FolderWatcher::addFolder(const QString& path) {
    if (fd_ < 0) return false;
    // Held from the watch's making to its entry, so that the events of a
    // folder watched on another thread are never read before it is known.
    std::lock_guard<std::mutex> lock(mutex_);
    if (watchOf_.contains(path)) return true;
    // Two paths of one folder (a link) share one watch.
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), kMask);
    if (wd < 0) return false;
    watchOf_.insert(path, wd);
    return true;
}

void FolderWatcher::removeFolders(const QStringList& paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString& path : paths) {
        const auto it = watchOf_.constFind(path);
        if (it == watchOf_.constEnd()) continue;
        const int wd = *it;
        watchOf_.erase(it);
        if (!watchOf_.key(wd).isEmpty()) continue;  // another path still wants it
        ::inotify_rm_watch(fd_, wd);
    }
}

void FolderWatcher::readEvents() {
    // Aligned as the kernel writes the events.
    alignas(struct inotify_event) char buffer[16 * 1024];
    QList<int> changed, ended;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
            struct inotify_event event {};
            std::memcpy(&event, buffer + at, sizeof event);
            at += ssize_t(sizeof event) + ssize_t(event.len);
            if (!changed.contains(event.wd)) changed << event.wd;
            if (event.mask & IN_IGNORED) ended << event.wd;
        }
    }
    QStringList folders;
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = watchOf_.begin(); it != watchOf_.end();) {
        if (changed.contains(*it)) folders << it.key();
        // The folder itself went, and its watch with it: a folder made again
        // at the path is watched anew when it is added again.
        if (ended.contains(*it))
            it = watchOf_.erase(it);
        else
            ++it;
    }
    lock.unlock();
    for (const QString& folder : std::as_const(folders)) emit folderChanged(folder);
}

}  // namespace foundation
