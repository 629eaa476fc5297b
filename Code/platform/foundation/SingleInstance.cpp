#include "platform/foundation/SingleInstance.h"

#include "platform/foundation/Log.h"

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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

// The path as every start names it, whether or not it exists yet: each link
// on the way is resolved as the kernel resolves it, ".." included, and only
// the part below the deepest folder that exists is taken as written. A start
// before the store's folder is made and one after it thus name the same path,
// however the path was written (relative, with "..", through a linked folder).
QString samePath(const QString& path) {
    QString rest = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString base = QStringLiteral("/");  // resolved, and there
    QStringList missing;                 // below `base`, not there (yet)
    for (int links = 0;;) {
        QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
        rest.clear();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& part = parts.at(i);
            if (part == u'.') continue;
            if (part == QLatin1String("..")) {
                if (!missing.isEmpty())
                    missing.removeLast();
                else
                    base = QFileInfo(base).path();  // `base` holds no link
                continue;
            }
            if (!missing.isEmpty()) {
                missing << part;
                continue;
            }
            const QString next = base.endsWith(u'/') ? base + part : base + u'/' + part;
            const QFileInfo info(next);
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty()) {
                base = canonical;
            } else if (info.isSymLink() && ++links < 40) {
                // A link to what is not there yet: a file made at the path is
                // made where the link points.
                rest = info.symLinkTarget() + u'/' + parts.mid(i + 1).join(u'/');
                base = QStringLiteral("/");
                break;
            } else {
                missing << part;
            }
        }
        if (rest.isEmpty()) break;
    }
    if (missing.isEmpty()) return base;
    return (base.endsWith(u'/') ? base : base + u'/') + missing.join(u'/');
}

// A folder only this user reaches: a real folder (no link), this user's, open
// to no one else.
bool isPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Where the lock and the socket live. Every start of the user finds the same
// folder whatever its environment: the user's runtime folder of the system,
// else a folder of the user's own in the machine's temporary folder. None
// when neither is the user's alone.
QString lockFolder() {
    const QString uid = QString::number(::getuid());
    const QString runtime = QStringLiteral("/run/user/") + uid;
    if (isPrivateFolder(QFile::encodeName(runtime))) return runtime;
    const QString own = QStringLiteral("/tmp/zolt-") + uid;
    const QByteArray ownPath = QFile::encodeName(own);
    if (::mkdir(ownPath.constData(), 0700) != 0 && errno != EEXIST) return {};
    return isPrivateFolder(ownPath) ? own : QString();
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
    const QByteArray paths =
        (QString::number(::getuid()) + u'\n' + samePath(storePath) + u'\n' + samePath(settingsPath))
            .toUtf8();
    const QByteArray hash = QCryptographicHash::hash(paths, QCryptographicHash::Sha1).toHex();
    const QString folder = lockFolder();
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/zolt-") + QString::fromLatin1(hash.left(16));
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
                // No lock can be made there: this start runs without the guard.
                log(QStringLiteral("WARNING: cannot take the lock %1 (%2); a second start on "
                                   "this store would open a second window")
                        .arg(lockPath(), lockError_));
                return Claim::First;
            case Lock::Held:
                break;
        }
        // Another start holds the paths: it is asked to come to the front. It
        // may have taken the lock a moment ago and not listen yet.
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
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
    if (socketPath_.isEmpty()) {
        lockError_ = QStringLiteral("no folder of this user's alone for it");
        return Lock::Unavailable;
    }
    // The lock is the kernel's on the open file: it goes with the process that
    // holds it, however that process ends, and a file left behind holds
    // nothing. Nothing is written to the disk for it, so a start does not wait
    // for the disk. A link in the file's place is not followed: the lock is
    // never a file elsewhere.
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lockError_ = qt_error_string(errno);
        return Lock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Lock::Held;
        lockError_ = qt_error_string(error);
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
