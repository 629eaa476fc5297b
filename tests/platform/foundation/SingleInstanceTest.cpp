// One program per store and settings file: the first claim runs, a second one
// on the same paths asks the first to come to the front, others run on their
// own, and what a crashed program left behind is taken over.
#include "platform/foundation/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace foundation;

namespace {

// The runtime folder of a test, in place of the user's.
class RuntimeFolder final {
public:
    RuntimeFolder() : saved_(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    }
    ~RuntimeFolder() {
        if (saved_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved_);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray saved_;
};

}  // namespace

TEST(SingleInstance, TheSocketIsNamedAfterTheStoreAndTheSettings) {
    RuntimeFolder runtime;
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("calendars"));
    const QString settings = home.filePath(QStringLiteral("Defaults.plist"));
    const QString path = SingleInstance::socketPathFor(store, settings);
    EXPECT_TRUE(path.startsWith(runtime.path() + u'/')) << path.toStdString();
    // The same paths spelled otherwise name the same socket.
    EXPECT_EQ(
        SingleInstance::socketPathFor(home.filePath(QStringLiteral("x/../calendars")), settings),
        path);
    EXPECT_NE(SingleInstance::socketPathFor(home.filePath(QStringLiteral("other")), settings),
              path);
    EXPECT_NE(SingleInstance::socketPathFor(store, home.filePath(QStringLiteral("Other.plist"))),
              path);
}

TEST(SingleInstance, ASecondClaimOnTheSamePathsBringsTheFirstToTheFront) {
    RuntimeFolder runtime;
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("calendars"));
    const QString settings = home.filePath(QStringLiteral("Defaults.plist"));
    // What a crashed start left: its lock (a process that is gone) and its socket.
    const QString socket = SingleInstance::socketPathFor(store, settings);
    QFile lock(socket + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483646\nzolt\n\n");
    lock.close();
    QFile leftover(socket);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // The first runs; it answers on a thread of its own, as its event loop would.
    auto* first = new SingleInstance(store, settings);
    ASSERT_EQ(first->claim(), SingleInstance::Claim::First);
    std::atomic<int> activations{0};
    QObject::connect(
        first, &SingleInstance::activationRequested, first, [&] { ++activations; },
        Qt::DirectConnection);
    QThread thread;
    first->moveToThread(&thread);
    thread.start();

    SingleInstance second(store, settings);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Activated);
    EXPECT_EQ(activations.load(), 1);
    // Another store, or other settings, run on their own.
    SingleInstance otherStore(home.filePath(QStringLiteral("elsewhere")), settings);
    EXPECT_EQ(otherStore.claim(), SingleInstance::Claim::First);
    SingleInstance otherSettings(store, home.filePath(QStringLiteral("Other.plist")));
    EXPECT_EQ(otherSettings.claim(), SingleInstance::Claim::First);

    // Once the first is gone, the next start runs.
    first->deleteLater();
    thread.quit();
    thread.wait();
    SingleInstance next(store, settings);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::First);
}

TEST(SingleInstance, ALockFileNamingALiveProcessHoldsNothingOnceItsHolderIsGone) {
    // A start that was ended without letting go left its lock, and its process
    // number went to a process that runs now (here this very test, under the
    // name it runs as): the paths are free all the same, at once.
    RuntimeFolder runtime;
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("calendars"));
    const QString settings = home.filePath(QStringLiteral("Defaults.plist"));
    SingleInstance instance(store, settings);
    QFile lock(instance.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' +
               QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();

    EXPECT_EQ(instance.claim(0.5), SingleInstance::Claim::First);
    // And it holds the lock now.
    const int fd = ::open(QFile::encodeName(instance.lockPath()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}
