#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace foundation {

// One running program per store and settings file. The first start on them
// holds a lock and listens on a local socket, both named after the two paths
// as they resolve on the disk (links followed, also before the store and the
// settings exist), in a folder that does not depend on the environment (the
// user's runtime folder of the system, else a folder of the user's own in the
// temporary folder); a later start on the same paths asks the running one to
// come to the front and ends. Starts on other paths run on their own. The lock
// goes with the process that holds it, so one left by a program that ended
// without letting go (a crash) holds nothing. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // this process runs on the paths now
        Activated,  // the running one was asked to come to the front
        NoAnswer,   // the running one holds the paths but does not answer
    };

    SingleInstance(const QString& storePath, const QString& settingsPath,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for these paths (empty when there is no folder of the
    // user's alone for it); the lock is this path with ".lock".
    static QString socketPathFor(const QString& storePath, const QString& settingsPath);
    QString socketPath() const { return socketPath_; }
    QString lockPath() const {
        return socketPath_.isEmpty() ? QString() : socketPath_ + QStringLiteral(".lock");
    }

    // Claims the paths for this process, or asks the process that holds them
    // to come to the front, waiting up to `seconds` for it to answer; a
    // `request` (one line of text) goes with the question.
    Claim claim(double seconds = 10.0, const QString& request = QString());

signals:
    // A later start on the same paths asked this process to come to the
    // front, with its request (empty when it made none).
    void activationRequested(const QString& request);

private:
    enum class Lock { Taken, Held, Unavailable };
    Lock takeLock();
    bool listen();
    void answer(QLocalSocket* socket);

    QString socketPath_;
    QString lockError_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace foundation
