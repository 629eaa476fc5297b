#include "platform/foundation/SingleInstance.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NeverDestroyed.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

// Whether the process at the other end of `socket` is this user's: only a
// start of this user's answers for the user's window.
bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    if (peer.uid == ::getuid()) return true;
    log(QStringLiteral("WARNING: %1 is served by another user (user number %2); its answer is "
                       "not taken")
            .arg(socket.fullServerName())
            .arg(peer.uid));
    return false;
}

QString& temporaryFolder() {
    static NeverDestroyed<QString> held;
    return *held;
}

QString pathText(const QByteArray& path) {
    return QFile::decodeName(path);
}

// Removes from the user's lock folder (open as `fd`, closed to others now)
// what another user put there while it was open: a lock file that user holds
// or a socket of theirs would otherwise stand for a start of this user's.
// Answers false, `why` naming the path, for one that cannot be removed.
bool removeForeignEntries(int fd, const QByteArray& path, QString* why) {
    const int listed = ::dup(fd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) ::close(listed);
        *why = QStringLiteral("%1 cannot be read: %2").arg(pathText(path), qt_error_string(errno));
        return false;
    }
    bool clean = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == ::getuid())
            continue;
        if (::unlinkat(fd, entry->d_name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0) {
            log(QStringLiteral("WARNING: removed %1/%2, which another user (user number %3) put "
                               "into Zolt's lock folder")
                    .arg(pathText(path), pathText(name))
                    .arg(st.st_uid));
            continue;
        }
        *why = QStringLiteral(
                   "%1/%2 belongs to another user (user number %3) and cannot be "
                   "removed: %4")
                   .arg(pathText(path), pathText(name))
                   .arg(st.st_uid)
                   .arg(qt_error_string(errno));
        clean = false;
        break;
    }
    ::closedir(dir);
    return clean;
}

// Makes the user's lock folder, or puts right one of the user's own that
// cannot serve: a folder opened to others is closed, a link or a file in its
// place is replaced by a folder. One that belongs to someone else is left as
// it is and refused, since a folder another user controls could hand this
// user's start to that user's program. Answers whether the folder serves now;
// `why` says which path is wrong and why when it does not.
bool prepareFolder(const QByteArray& path, QString* why) {
    const auto fail = [&](const QString& reason) {
        *why = QStringLiteral("%1 %2").arg(pathText(path), reason);
        return false;
    };
    for (int round = 0; round < 2; ++round) {
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return fail(QStringLiteral("cannot be made: %1").arg(qt_error_string(errno)));
        // Another user's folder may not even be opened by this one.
        struct stat there {};
        if (::lstat(path.constData(), &there) == 0 && S_ISDIR(there.st_mode) &&
            there.st_uid != ::getuid())
            return fail(
                QStringLiteral("belongs to another user (user number %1)").arg(there.st_uid));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if ((error != ELOOP && error != ENOTDIR) || ::lstat(path.constData(), &there) != 0)
                return fail(QStringLiteral("cannot be opened: %1").arg(qt_error_string(error)));
            if (there.st_uid != ::getuid())
                return fail(QStringLiteral("is not a folder and belongs to another user"));
            // The user's own link or file where the folder belongs: a folder
            // takes its place; what a link pointed at is left alone.
            if (::unlink(path.constData()) != 0)
                return fail(QStringLiteral("is not a folder and cannot be removed: %1")
                                .arg(qt_error_string(errno)));
            continue;
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        const int statError = errno;
        bool serves = false;
        if (!known) {
            fail(QStringLiteral("cannot be read: %1").arg(qt_error_string(statError)));
        } else if (st.st_uid != ::getuid()) {
            fail(QStringLiteral("belongs to another user (user number %1)").arg(st.st_uid));
        } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, 0700) != 0) {
            fail(QStringLiteral("is open to other users and cannot be closed: %1")
                     .arg(qt_error_string(errno)));
        } else {
            serves = removeForeignEntries(fd, path, why);
        }
        ::close(fd);
        return serves;
    }
    return fail(QStringLiteral("keeps being replaced while Zolt makes it"));
}

}  // namespace

SingleInstance::SingleInstance(const QString& storePath, const QString& settingsPath,
                               QObject* parent)
    : QObject(parent), socketPath_(socketPathFor(storePath, settingsPath)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    // The file goes while the lock is still held, then closing lets go of the
    // lock; a start that opened the file before it went sees it gone and
    // takes the next one.
    if (lockFd_ >= 0) {
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(lockFd_);
    }
}

QString SingleInstance::socketPathFor(const QString& storePath, const QString& settingsPath) {
    // Another user's start on a shared store is no start of this user's (the
    // temporary folder is everyone's).
    const QByteArray paths = (QString::number(::getuid()) + u'\n' + resolvedPath(storePath) +
                              u'\n' + resolvedPath(settingsPath))
                                 .toUtf8();
    const QByteArray hash = QCryptographicHash::hash(paths, QCryptographicHash::Sha1).toHex();
    return lockFolder() + QStringLiteral("/zolt-") + QString::fromLatin1(hash.left(16));
}

QString SingleInstance::lockFolder() {
    // Not the runtime folder of the session nor $TMPDIR: a start made before
    // the session's runtime folder appeared, or from cron or another shell,
    // must find the same lock as the window's start.
    const QString& set = temporaryFolder();
    const QString base = set.isEmpty() ? QStringLiteral("/tmp") : set;
    return base + QStringLiteral("/zolt-") + QString::number(::getuid());
}

void SingleInstance::setTemporaryFolderForTesting(const QString& path) {
    temporaryFolder() = path;
}

SingleInstance::Claim SingleInstance::claim(double seconds, const QString& request) {
    if (server_) return Claim::First;
    const QDeadlineTimer deadline(qint64(seconds * 1000.0));
    while (true) {
        switch (takeLock()) {
            case Lock::Taken:
                listen();
                return Claim::First;
            case Lock::Unavailable:
                // Running without the lock could put a second writer on the
                // store: the start is refused, and says why.
                log(QStringLiteral("ERROR: cannot make sure Zolt runs once on this store: %1")
                        .arg(problem_));
                return Claim::Refused;
            case Lock::Held:
                break;
        }
        // Another start holds the paths: it is asked to come to the front. It
        // may have taken the lock a moment ago and not listen yet.
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500) && peerIsThisUser(socket)) {
            socket.write(request.isEmpty()
                             ? kActivate
                             : QByteArrayLiteral("activate ") + request.toUtf8().toBase64() + '\n');
            socket.flush();
            QByteArray reply;
            while (!reply.contains('\n') &&
                   socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                reply += socket.readAll();
            reply += socket.readAll();
            if (reply == kDone) return Claim::Activated;
        }
        if (deadline.hasExpired()) return Claim::NoAnswer;
        QThread::msleep(50);
    }
}

SingleInstance::Lock SingleInstance::takeLock() {
    if (!prepareFolder(QFile::encodeName(lockFolder()), &problem_)) return Lock::Unavailable;
    // The lock is the kernel's on the open file: it goes with the process that
    // holds it, however that process ends, and a file left behind holds
    // nothing. Nothing is written to the disk for it, so a start does not wait
    // for the disk. A link in the file's place is not followed (the lock is
    // never a file elsewhere) but replaced, as anything else that is not a
    // plain file: the folder is the user's alone, so it is the user's own.
    const QByteArray path = QFile::encodeName(lockPath());
    int fd = -1;
    for (int round = 0; fd < 0; ++round) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat opened {};
        const int error = errno;
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) break;
        if (fd >= 0) ::close(fd);
        fd = -1;
        struct stat there {};
        const bool replaceable = round == 0 && ::lstat(path.constData(), &there) == 0 &&
                                 !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode);
        if (!replaceable || ::unlink(path.constData()) != 0) {
            problem_ = QStringLiteral("%1 cannot be used as a lock: %2")
                           .arg(lockPath(), S_ISDIR(there.st_mode) && error == EISDIR
                                                ? QStringLiteral("it is a folder")
                                                : qt_error_string(error));
            return Lock::Unavailable;
        }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Lock::Held;
        problem_ =
            QStringLiteral("%1 cannot be locked: %2").arg(lockPath(), qt_error_string(error));
        return Lock::Unavailable;
    }
    // The holder that ended a moment ago removed the file after this start
    // opened it: the lock on the removed file holds nothing, the next round
    // takes the file there now.
    struct stat opened {};
    struct stat there {};
    if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &there) != 0 ||
        opened.st_dev != there.st_dev || opened.st_ino != there.st_ino) {
        ::close(fd);
        return Lock::Held;
    }
    // Who holds it, for a person who finds the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), size_t(pid.size()));
    }
    lockFd_ = fd;
    return Lock::Taken;
}

bool SingleInstance::listen() {
    // A socket left by a start that ended without closing it: the lock is ours.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) answer(socket);
    });
    if (server_->listen(socketPath_)) return true;
    log(QStringLiteral("WARNING: a second start on this store cannot reach this window: %1 (%2)")
            .arg(socketPath_, server_->errorString()));
    return false;
}

void SingleInstance::answer(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto read = [this, socket] {
        if (!socket->canReadLine()) return;
        const QByteArray line = socket->readLine();
        if (line == kActivate || line.startsWith("activate ")) {
            // The window is in front before the other start hears it.
            const QByteArray request = line.mid(9).trimmed();
            emit activationRequested(QString::fromUtf8(QByteArray::fromBase64(request)));
            socket->write(kDone);
            socket->flush();
        }
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}

}  // namespace foundation
