#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace foundation {

// One running program per store and settings file. The first start on them
// holds a lock and listens on a local socket, both named after the two paths
// as they resolve on the disk (links followed, also before the store and the
// settings exist), in one folder of the user's that every start finds in the
// same place whatever its environment and whenever it runs (the user's own
// folder in the machine's temporary folder, /tmp/zolt-<uid>); a later start
// on the same paths asks the running one to come to the front and ends.
// Starts on other paths run on their own. The lock goes with the process that
// holds it, so one left by a program that ended without letting go (a crash)
// holds nothing. A folder or lock file that cannot serve is put right when it
// is the user's own (opened to others, a link or a file in the folder's
// place); one that belongs to someone else refuses the start, which then says
// which path is wrong and why. What another user put into the user's folder
// while it was open is removed, and only a process of the user's own is
// believed when it answers on the socket. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // this process runs on the paths now
        Activated,  // the running one was asked to come to the front
        NoAnswer,   // the running one holds the paths but does not answer
        Refused,    // no lock can be taken: problem() says where and why
    };

    SingleInstance(const QString& storePath, const QString& settingsPath,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for these paths; the lock is this path with ".lock".
    // Names them only: the folder is made or put right by claim().
    static QString socketPathFor(const QString& storePath, const QString& settingsPath);
    QString socketPath() const { return socketPath_; }
    QString lockPath() const { return socketPath_ + QStringLiteral(".lock"); }
    // The folder that holds the locks and sockets of this user.
    static QString lockFolder();
    // Tests: the machine folder in which lockFolder() lies ("/tmp" when empty).
    static void setTemporaryFolderForTesting(const QString& path);

    // Claims the paths for this process, or asks the process that holds them
    // to come to the front, waiting up to `seconds` for it to answer; a
    // `request` (one line of text) goes with the question.
    Claim claim(double seconds = 10.0, const QString& request = QString());
    // After a refused claim: the path that cannot serve and why, in words.
    QString problem() const { return problem_; }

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
    QString problem_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace foundation
