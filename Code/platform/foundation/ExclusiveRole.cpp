#include "platform/foundation/ExclusiveRole.h"

#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

// What a thread waiting for the lock shares with the role: the role may be
// gone by the time the lock comes.
struct ExclusiveRole::Waiting {
    std::atomic<bool> abandoned{false};
};

ExclusiveRole::ExclusiveRole(QString lockPath, QObject* parent)
    : QObject(parent), path_(std::move(lockPath)) {}

ExclusiveRole::~ExclusiveRole() {
    if (waiting_) {
        // The waiting thread still uses the file; it goes with the process.
        waiting_->abandoned = true;
        return;
    }
    if (fd_ >= 0) ::close(fd_);
}

namespace {

std::atomic<int> g_lockError{0};

// The kernel's lock on the file, or the error that tests make it refuse with.
int lockFile(int fd, int operation) {
    if (const int error = g_lockError.load()) {
        errno = error;
        return -1;
    }
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

void ExclusiveRole::setLockErrorForTesting(int error) {
    g_lockError = error;
}

bool ExclusiveRole::fail(const QString& what, int error) {
    problem_ =
        QStringLiteral("%1 %2: %3").arg(what, path_, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool ExclusiveRole::open() {
    if (fd_ >= 0) return true;
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot make the folder of"), ENOTDIR);
    const QByteArray path = QFile::encodeName(path_);
    // The lock file is Zolt's alone: a link in its place is replaced, not
    // followed, and what is not a regular file is never waited on.
    struct stat there {};
    if (::lstat(path.constData(), &there) == 0 && S_ISLNK(there.st_mode))
        ::unlink(path.constData());
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) return fail(QStringLiteral("cannot open the lock"), errno);
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return fail(QStringLiteral("cannot use the lock"), EINVAL);
    }
    return true;
}

bool ExclusiveRole::tryTake() {
    if (held_ || waiting_) return held_;
    problem_.clear();
    if (!open()) return false;
    held_ = lockFile(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!held_ && errno != EWOULDBLOCK) fail(QStringLiteral("cannot lock"), errno);
    return held_;
}

bool ExclusiveRole::takeOrWait(std::function<void()> taken,
                               std::function<void(const QString& why)> failed) {
    if (held_ || waiting_) return held_;
    if (tryTake()) {
        if (taken) taken();
        return true;
    }
    if (!problem_.isEmpty()) {
        // Without the lock a second process may play the role as well: this
        // one does not, and says why.
        if (failed) failed(problem_);
        return false;
    }
    // Another process has it: a thread of its own sleeps in the kernel until
    // that one lets go (or ends), so nothing wakes meanwhile. It is not one of
    // the jobs a quit waits for: it may wait for as long as the process runs.
    auto waiting = std::make_shared<Waiting>();
    waiting_ = waiting;
    const int fd = fd_;
    QPointer<ExclusiveRole> self(this);
    std::thread([waiting, fd, self, taken = std::move(taken),
                 failed = std::move(failed)]() mutable {
        const int result = lockFile(fd, LOCK_EX);
        const int error = result == 0 ? 0 : errno;
        if (waiting->abandoned) return;
        onMain([waiting, self, taken = std::move(taken), failed = std::move(failed), error] {
            if (waiting->abandoned || !self) return;
            self->waiting_.reset();
            if (error != 0) {
                self->fail(QStringLiteral("cannot lock"), error);
                if (failed) failed(self->problem_);
                return;
            }
            self->held_ = true;
            if (taken) taken();
        });
    }).detach();
    return false;
}

}  // namespace foundation
