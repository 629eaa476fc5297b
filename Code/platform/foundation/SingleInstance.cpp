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
#include <unistd.h>

namespace foundation {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

// The path as one start and another name it alike: links resolved where the
// path exists.
QString samePath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Where the user's sockets live: $XDG_RUNTIME_DIR, else the temporary folder.
QString socketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
    return QDir::tempPath();
}

}  // namespace

SingleInstance::SingleInstance(const QString& storePath, const QString& settingsPath,
                               QObject* parent)
    : QObject(parent), socketPath_(socketPathFor(storePath, settingsPath)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    // Closing the file lets go of the lock; the file stays for the next start.
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::socketPathFor(const QString& storePath, const QString& settingsPath) {
    // Another user's start on a shared store is no start of this user's (the
    // temporary folder is everyone's).
    const QByteArray paths =
        (QString::number(::getuid()) + u'\n' + samePath(storePath) + u'\n' + samePath(settingsPath))
            .toUtf8();
    const QByteArray hash = QCryptographicHash::hash(paths, QCryptographicHash::Sha1).toHex();
    return socketFolder() + QStringLiteral("/zolt-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::Claim SingleInstance::claim(double seconds) {
    if (server_) return Claim::First;
    const QDeadlineTimer deadline(qint64(seconds * 1000.0));
    while (true) {
        switch (takeLock()) {
            case Lock::Taken:
                listen();
                return Claim::First;
            case Lock::Unavailable:
                // No lock can be made there: this start runs without the guard.
                log(QStringLiteral("WARNING: cannot make the lock %1; a second start on this "
                                   "store would open a second window")
                        .arg(lockPath()));
                return Claim::First;
            case Lock::Held:
                break;
        }
        // Another start holds the paths: it is asked to come to the front. It
        // may have taken the lock a moment ago and not listen yet.
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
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
    // The lock is the kernel's on the open file: it goes with the process that
    // holds it, however that process ends, and a file left behind holds
    // nothing. Nothing is written to the disk for it, so a start does not wait
    // for the disk.
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Lock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Lock::Held : Lock::Unavailable;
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
        if (line == kActivate) {
            // The window is in front before the other start hears it.
            emit activationRequested();
            socket->write(kDone);
            socket->flush();
        }
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}

}  // namespace foundation
