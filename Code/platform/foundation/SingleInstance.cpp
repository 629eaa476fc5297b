#include "platform/foundation/SingleInstance.h"

#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <algorithm>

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
    if (lock_) lock_->unlock();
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
    lock_ = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    // The lock is held for the whole run: only a holder that is gone makes it stale.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(qint64(seconds * 1000.0));
    while (true) {
        if (lock_->tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            // No lock can be made there: this start runs without the guard.
            log(QStringLiteral("WARNING: cannot make the lock %1; a second start on this store "
                               "would open a second window")
                    .arg(lock_->fileName()));
            return Claim::First;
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
