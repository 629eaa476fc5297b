// One window per store, through real starts of the program as an ordinary
// user: a second start brings the first to the front and ends, however the
// machine's folders change between the two starts (the session's runtime
// folder appears, the lock folder is left open to others, a link is planted
// where the lock belongs), and a lock folder that belongs to someone else
// refuses the start with its path and the reason. Each case runs in a private
// mount namespace with a /tmp and a /run of its own, so it neither sees nor
// touches the machine's real lock folders; it needs the superuser (as CI
// runs) and the user tools/setup.sh makes.
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kUser = "zolt-test";

// A private /tmp and /run for the processes started in it; the program is
// reached at /run/app/zolt, wherever the build lies (its folder may be under
// the machine's /tmp, which the private one hides).
class PrivateFolders final {
public:
    PrivateFolders() {
        const QString build = QFileInfo(QStringLiteral(ZOLT_E2E_APP)).absolutePath();
        holder_.setProgram(QStringLiteral("unshare"));
        holder_.setArguments(
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs -o mode=755 tmpfs /run && mkdir /run/app /run/user && "
                            "mount --bind \"$1\" /run/app && "
                            "mount -t tmpfs -o mode=1777 tmpfs /tmp && echo ready && exec cat"),
             QStringLiteral("sh"), build});
        holder_.start();
        ready_ = holder_.waitForReadyRead(30000) && holder_.readAll().contains("ready");
        if (!ready_) why_ = QString::fromLocal8Bit(holder_.readAllStandardError());
    }
    ~PrivateFolders() {
        for (const auto& p : started_) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(30000);
        }
        holder_.closeWriteChannel();  // `cat` ends, and the namespace with it
        if (!holder_.waitForFinished(30000)) holder_.kill();
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    bool ready() const { return ready_; }
    QString why() const { return why_; }

    // Runs a shell command in the private folders as the superuser; answers
    // its exit status and puts what it printed in `out`.
    int shell(const QString& command, QString* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral("nsenter"),
                enter() + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), command});
        if (!p.waitForFinished(60000)) return -1;
        if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Starts the program as the ordinary user on the store of its home.
    QProcess* startZolt() {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("nsenter"),
                 enter() + QStringList{QStringLiteral("setpriv"),
                                       QStringLiteral("--reuid=%1").arg(QLatin1String(kUser)),
                                       QStringLiteral("--regid=%1").arg(QLatin1String(kUser)),
                                       QStringLiteral("--clear-groups"), QStringLiteral("env"),
                                       QStringLiteral("-i"), QStringLiteral("HOME=/tmp/home"),
                                       QStringLiteral("PATH=/usr/bin:/bin"),
                                       QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                       QStringLiteral("/run/app/zolt")});
        started_.push_back(std::move(p));
        return started_.back().get();
    }

private:
    QStringList enter() const {
        return {QStringLiteral("--target"), QString::number(holder_.processId()),
                QStringLiteral("--mount"), QStringLiteral("--")};
    }

    QProcess holder_;
    bool ready_ = false;
    QString why_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

struct Case {
    const char* how;
    // Shell commands, in which %1 is the user's lock folder, %2 the user and
    // %3 the user's number. Prepares the folders before the first start.
    QString before;
    // Changes them between a first start that was killed and the next (empty:
    // the first start stays and the second follows it at once).
    QString meanwhile;
    // Changes them while the first start runs, before the second.
    QString beforeSecond;
};

}  // namespace

TEST(SingleInstanceJourney, ASecondStartFindsTheFirstWhateverTheFoldersDo) {
    const struct passwd* user = ::getpwnam(kUser);
    if (::geteuid() != 0 || !user) {
        GTEST_SKIP() << "needs the superuser and the user " << kUser << " (tools/setup.sh)";
    }
    for (const char* tool : {"unshare", "nsenter", "setpriv"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is missing (util-linux)";
        }
    }
    const QString uid = QString::number(user->pw_uid);
    const QString folder = QStringLiteral("/tmp/zolt-") + uid;
    const Case cases[] = {
        {"the session's runtime folder appears between the two starts",
         {},
         {},
         QStringLiteral("mkdir -m 700 /run/user/%3 && chown %2 /run/user/%3")},
        {"the lock folder was left open to everyone",
         QStringLiteral("mkdir -m 777 %1 && chown %2 %1"),
         {},
         {}},
        {"a link was planted where the lock belongs",
         {},
         QStringLiteral("for lock in %1/*.lock; do rm \"$lock\"; ln -s /tmp/elsewhere \"$lock\"; "
                        "chown -h %2 \"$lock\"; done"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PrivateFolders folders;
        ASSERT_TRUE(folders.ready()) << folders.why().toStdString();
        const auto fill = [&](const QString& command) {
            return QString(command)
                .replace(QStringLiteral("%1"), folder)
                .replace(QStringLiteral("%2"), QLatin1String(kUser))
                .replace(QStringLiteral("%3"), uid);
        };
        ASSERT_EQ(folders.shell(QStringLiteral("mkdir -m 700 /tmp/home && chown %1 /tmp/home")
                                    .arg(QLatin1String(kUser))),
                  0);
        if (!c.before.isEmpty()) {
            ASSERT_EQ(folders.shell(fill(c.before)), 0);
        }
        const auto listens = [&] {
            return folders.shell(QStringLiteral("ls %1/zolt-* 2>/dev/null | grep -qv '\\.lock$'")
                                     .arg(folder)) == 0;
        };
        QProcess* first = folders.startZolt();
        ASSERT_TRUE(testsupport::waitUntil(listens, 120))
            << QString::fromLocal8Bit(first->readAllStandardError()).toStdString();
        if (!c.meanwhile.isEmpty()) {
            // A start that ended without letting go, then the change.
            first->kill();
            ASSERT_TRUE(first->waitForFinished(30000));
            ASSERT_EQ(folders.shell(fill(c.meanwhile)), 0);
            first = folders.startZolt();
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    return folders.shell(QStringLiteral("test -f %1/*.lock && ! test -L %1/*.lock")
                                             .arg(folder)) == 0 &&
                           listens();
                },
                120))
                << QString::fromLocal8Bit(first->readAllStandardError()).toStdString();
        }
        if (!c.beforeSecond.isEmpty()) {
            ASSERT_EQ(folders.shell(fill(c.beforeSecond)), 0);
        }
        QProcess* second = folders.startZolt();
        // The second finds the first, asks it to the front and ends; a second
        // window would run on and never end.
        EXPECT_TRUE(second->waitForFinished(120000)) << "a second window runs on the same store";
        EXPECT_EQ(second->exitCode(), 0)
            << QString::fromLocal8Bit(second->readAllStandardError()).toStdString();
        EXPECT_EQ(first->state(), QProcess::Running);
        QString mode;
        folders.shell(QStringLiteral("stat -c '%a %U' %1").arg(folder), &mode);
        EXPECT_EQ(mode, QStringLiteral("700 ") + QLatin1String(kUser));
        EXPECT_NE(folders.shell(QStringLiteral("test -e /tmp/elsewhere")), 0)
            << "a link was followed";
    }
}

TEST(SingleInstanceJourney, ALockFolderOfAnotherUserRefusesTheStartAndSaysWhy) {
    const struct passwd* user = ::getpwnam(kUser);
    if (::geteuid() != 0 || !user) {
        GTEST_SKIP() << "needs the superuser and the user " << kUser << " (tools/setup.sh)";
    }
    const QString folder = QStringLiteral("/tmp/zolt-") + QString::number(user->pw_uid);
    PrivateFolders folders;
    ASSERT_TRUE(folders.ready()) << folders.why().toStdString();
    ASSERT_EQ(folders.shell(QStringLiteral("mkdir -m 700 /tmp/home %1 && chown %2 /tmp/home")
                                .arg(folder, QLatin1String(kUser))),
              0);
    QProcess* start = folders.startZolt();
    // The start says on the terminal, and in its window, which path is wrong
    // and why, and waits there for the user to read it.
    QString said;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            said += QString::fromLocal8Bit(start->readAllStandardError());
            return said.contains(folder) || start->state() == QProcess::NotRunning;
        },
        120));
    EXPECT_TRUE(said.contains(folder + QStringLiteral(" belongs to another user")))
        << said.toStdString();
    EXPECT_EQ(start->state(), QProcess::Running) << "the start ended without showing why";
    // The other user's folder is left exactly as it was, with nothing of this
    // user's in it.
    QString state;
    folders.shell(QStringLiteral("stat -c '%a %U' %1 && ls -A %1").arg(folder), &state);
    EXPECT_EQ(state, QStringLiteral("700 root"));
}

// The user's lock folder was left open, and another user (here the
// superuser) put into it what a start of this user's leaves: a lock held by
// one of his processes, a socket of his that answers as a window does, or a
// lock nobody holds. A start closes the folder, removes what is not the
// user's, and runs its window: it neither ends without a word, nor takes his
// socket's answer, nor writes into his file.
TEST(SingleInstanceJourney, WhatAnotherUserPutIntoTheOpenLockFolderIsNotBelieved) {
    const struct passwd* user = ::getpwnam(kUser);
    if (::geteuid() != 0 || !user) {
        GTEST_SKIP() << "needs the superuser and the user " << kUser << " (tools/setup.sh)";
    }
    for (const char* tool : {"unshare", "nsenter", "setpriv", "flock", "python3"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            GTEST_SKIP() << tool << " is missing (tools/setup.sh)";
        }
    }
    const QString folder = QStringLiteral("/tmp/zolt-") + QString::number(user->pw_uid);
    // Shell commands run as the superuser; %1 is the lock, %2 the socket.
    const QString holdLock = QStringLiteral(
        "touch %1 && chmod 666 %1 && (setsid flock %1 sleep 100000 </dev/null >/dev/null 2>&1 & "
        "echo $! >>/tmp/planted.pids)");
    const QString answerOk = QStringLiteral(
        "printf '%s\\n' 'import os, socket, sys' 's = socket.socket(socket.AF_UNIX)' "
        "'s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o777); s.listen(8)' 'while True:' "
        "'    c, _ = s.accept(); c.recv(4096); c.sendall(b\"ok\\n\"); c.close()' >/tmp/answer.py "
        "&& (setsid python3 /tmp/answer.py %2 </dev/null >/dev/null 2>&1 & "
        "echo $! >>/tmp/planted.pids) && for i in $(seq 100); do test -S %2 && break; sleep 0.1; "
        "done && test -S %2");
    const struct {
        const char* how;
        QString plant;
    } cases[] = {
        {"a lock he holds and a socket of his that answers",
         holdLock + QStringLiteral(" && ") + answerOk},
        {"a lock he holds", holdLock},
        {"a lock nobody holds", QStringLiteral("touch %1 && chmod 666 %1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        PrivateFolders folders;
        ASSERT_TRUE(folders.ready()) << folders.why().toStdString();
        ASSERT_EQ(folders.shell(QStringLiteral("mkdir -m 700 /tmp/home && chown %1 /tmp/home && "
                                               "mkdir -m 777 %2 && chown %1 %2")
                                    .arg(QLatin1String(kUser), folder)),
                  0);
        // A first start names the lock and the socket; it ends, and the
        // folder is open again for the other user.
        QProcess* first = folders.startZolt();
        QString socket;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                folders.shell(
                    QStringLiteral("ls %1/zolt-* 2>/dev/null | grep -v '\\.lock$'").arg(folder),
                    &socket);
                return !socket.isEmpty();
            },
            120))
            << QString::fromLocal8Bit(first->readAllStandardError()).toStdString();
        first->kill();
        ASSERT_TRUE(first->waitForFinished(30000));
        const QString lock = socket + QStringLiteral(".lock");
        ASSERT_EQ(folders.shell(QStringLiteral("rm -f %1/* && chmod 777 %1").arg(folder)), 0);
        ASSERT_EQ(folders.shell(QString(c.plant)
                                    .replace(QStringLiteral("%1"), lock)
                                    .replace(QStringLiteral("%2"), socket)),
                  0);

        QProcess* second = folders.startZolt();
        // It runs: its own socket is there, or it ended.
        const auto owner = [&](const QString& path) {
            QString who;
            folders.shell(QStringLiteral("stat -c %U %1").arg(path), &who);
            return who;
        };
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return second->state() == QProcess::NotRunning ||
                       owner(socket) == QLatin1String(kUser);
            },
            120));
        EXPECT_EQ(second->state(), QProcess::Running)
            << "the start ended: "
            << QString::fromLocal8Bit(second->readAllStandardError()).toStdString();
        EXPECT_EQ(owner(lock), QLatin1String(kUser));
        QString mode;
        folders.shell(QStringLiteral("stat -c '%a %U' %1").arg(folder), &mode);
        EXPECT_EQ(mode, QStringLiteral("700 ") + QLatin1String(kUser));
        // The other user's processes end, each with its group (what it started).
        folders.shell(
            QStringLiteral("test ! -f /tmp/planted.pids || for p in $(cat /tmp/planted.pids); do "
                           "kill -- -$p; done"));
    }
}
