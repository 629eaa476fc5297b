#include "platform/foundation/ExclusiveRole.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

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

bool ExclusiveRole::tryTake() {
    if (held_ || waiting_) return held_;
    if (fd_ < 0) {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd_ < 0) return false;
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

bool ExclusiveRole::takeOrWait(std::function<void()> taken) {
    if (held_ || waiting_) return held_;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QByteArray path = QFile::encodeName(path_);
    if (fd_ < 0) fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Without a lock file the process plays the role on its own: a second
        // process may then play it too, which the log says.
        log(QStringLiteral("WARNING: cannot open the lock %1 (%2); another Zolt on this store "
                           "may remind too")
                .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
        held_ = true;
        if (taken) taken();
        return true;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        if (taken) taken();
        return true;
    }
    // Another process has it: a thread of its own sleeps in the kernel until
    // that one lets go (or ends), so nothing wakes meanwhile. It is not one of
    // the jobs a quit waits for: it may wait for as long as the process runs.
    auto waiting = std::make_shared<Waiting>();
    waiting_ = waiting;
    const int fd = fd_;
    QPointer<ExclusiveRole> self(this);
    std::thread([waiting, fd, self, taken = std::move(taken)]() mutable {
        int result = 0;
        do {
            result = ::flock(fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (waiting->abandoned) return;
        onMain([waiting, self, taken = std::move(taken), ok = result == 0] {
            if (waiting->abandoned || !self) return;
            self->waiting_.reset();
            if (!ok) return;
            self->held_ = true;
            if (taken) taken();
        });
    }).detach();
    return false;
}

}  // namespace foundation
