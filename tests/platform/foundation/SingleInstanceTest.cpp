// One program per store and settings file: the first claim runs, a second one
// on the same paths asks the first to come to the front, others run on their
// own, and what a crashed program left behind is taken over. The same paths
// are one lock however they are written and whatever the environment, in one
// folder of the user's that is made, put right, or refused when it is not the
// user's. Each test keeps its locks in a machine folder of its own.
#include "platform/foundation/SingleInstance.h"

#include "platform/foundation/Log.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include "support/EnvValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace foundation;

namespace {

using testsupport::EnvValue;

// The machine's temporary folder of a test, in place of /tmp: the user's lock
// folder is made inside it.
class LockFolderFixture : public ::testing::Test {
protected:
    LockFolderFixture() { SingleInstance::setTemporaryFolderForTesting(machineTmp_.path()); }
    ~LockFolderFixture() override { SingleInstance::setTemporaryFolderForTesting(QString()); }
    QString folder() const { return SingleInstance::lockFolder(); }

    QTemporaryDir machineTmp_;
};

bool link(const QString& target, const QString& at) {
    return QFile::link(target, at);
}

// The working folder for a scope.
class WorkingFolder final {
public:
    explicit WorkingFolder(const QString& path) : saved_(QDir::currentPath()) {
        QDir::setCurrent(path);
    }
    ~WorkingFolder() { QDir::setCurrent(saved_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString saved_;
};

}  // namespace

TEST_F(LockFolderFixture, OneStoreAndSettingsPairIsOneLockHoweverThePathsAreWritten) {
    // The store and the settings as a first start finds them: not made yet, in
    // folders some of which are reached through links.
    testsupport::TempDir home;
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("data/zolt"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("config"))));
    ASSERT_TRUE(link(home.file(QStringLiteral("data")), home.file(QStringLiteral("linked"))));
    ASSERT_TRUE(link(home.file(QStringLiteral("data/zolt")), home.file(QStringLiteral("deep"))));
    ASSERT_TRUE(link(QStringLiteral("config"), home.file(QStringLiteral("relativeLink"))));
    // The settings file itself a link to a file not written yet.
    ASSERT_TRUE(link(home.file(QStringLiteral("config/Settings.plist")),
                     home.file(QStringLiteral("config/Defaults.plist"))));
    const QString store = home.file(QStringLiteral("data/zolt/calendars"));
    const QString settings = home.file(QStringLiteral("config/Settings.plist"));
    struct Spelling {
        const char* how;
        QString store, settings;
    };
    const Spelling spellings[] = {
        {"as they are", store, settings},
        {"relative", QStringLiteral("data/zolt/calendars"),
         QStringLiteral("config/Settings.plist")},
        {"with ..", home.file(QStringLiteral("data/missing/../zolt/./calendars")),
         home.file(QStringLiteral("config/../config/Settings.plist"))},
        {"through a linked folder", home.file(QStringLiteral("linked/zolt/calendars")),
         home.file(QStringLiteral("relativeLink/Settings.plist"))},
        {".. after a link goes up from where the link points",
         home.file(QStringLiteral("deep/../zolt/calendars")), settings},
        {"a link to the file to be", store, home.file(QStringLiteral("config/Defaults.plist"))},
    };
    const WorkingFolder working(home.path());
    const auto socketOf = [](const Spelling& s) {
        return SingleInstance::socketPathFor(s.store, s.settings);
    };
    const QString first = socketOf(spellings[0]);
    ASSERT_FALSE(first.isEmpty());
    for (const Spelling& s : spellings) EXPECT_EQ(socketOf(s), first) << s.how;
    // Once the store and the settings are there, the same.
    ASSERT_TRUE(QDir().mkpath(store));
    ASSERT_TRUE(home.write(QStringLiteral("config/Settings.plist"), "<plist/>"));
    for (const Spelling& s : spellings) EXPECT_EQ(socketOf(s), first) << s.how << ", made";
    // Another store, or other settings, are another lock.
    EXPECT_NE(SingleInstance::socketPathFor(home.file(QStringLiteral("data/other")), settings),
              first);
    EXPECT_NE(SingleInstance::socketPathFor(store, home.file(QStringLiteral("Other.plist"))),
              first);
}

TEST_F(LockFolderFixture, OneLockWhateverTheEnvironment) {
    // The runtime and temporary folders of the environment differ between a
    // desktop session and a terminal, a service or cron; the lock does not.
    testsupport::TempDir home;
    const QString store = home.file(QStringLiteral("calendars"));
    const QString settings = home.file(QStringLiteral("Defaults.plist"));
    SingleInstance first(store, settings);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.lockPath().startsWith(machineTmp_.path() + QStringLiteral("/zolt-")));
    struct Environment {
        const char* how;
        std::optional<QString> runtime, temporary;
    };
    const QTemporaryDir otherRuntime, otherTemporary;
    const Environment environments[] = {
        {"a runtime folder", otherRuntime.path(), std::nullopt},
        {"no runtime folder", std::nullopt, std::nullopt},
        {"another temporary folder", std::nullopt, otherTemporary.path()},
    };
    for (const Environment& e : environments) {
        SCOPED_TRACE(e.how);
        const EnvValue runtime("XDG_RUNTIME_DIR", e.runtime);
        const EnvValue temporary("TMPDIR", e.temporary);
        SingleInstance second(store, settings);
        EXPECT_EQ(second.lockPath(), first.lockPath());
        // The first holds the lock; it does not answer here, having no event
        // loop, but it is found.
        EXPECT_EQ(second.claim(0.2), SingleInstance::Claim::NoAnswer);
    }
}

// The user's lock folder as a start may find it, and what the start makes of
// it: made, or put right when it is the user's own, or refused, naming the
// path and why, when it is someone else's.
TEST_F(LockFolderFixture, ALockFolderThatCannotServeIsPutRightOrRefusedWithItsPath) {
    // Another user's folder is made by the superuser (as CI runs) for the
    // unprivileged user tools/setup.sh makes.
    const struct passwd* user = ::getuid() == 0 ? ::getpwnam("zolt-test") : nullptr;
    const std::optional<uid_t> other =
        user ? std::optional<uid_t>(user->pw_uid) : std::optional<uid_t>();
    bool skipped = false;
    testsupport::TempDir home;
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Case {
        const char* how;
        std::function<bool(const QString&)> make;  // makes the folder's path so
        bool needsAnotherUser;
        const char* refusedFor;  // the words of the refusal; none: it serves
    };
    const auto chownTo = [&](const QString& path, bool link) {
        const QByteArray p = QFile::encodeName(path);
        return (link ? ::lchown(p.constData(), *other, -1) : ::chown(p.constData(), *other, -1)) ==
               0;
    };
    const Case cases[] = {
        {"missing", [](const QString&) { return true; }, false, nullptr},
        {"open to everyone",
         [](const QString& path) {
             return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
         },
         false, nullptr},
        {"a link of the user's to another folder",
         [&](const QString& path) { return QFile::link(elsewhere, path); }, false, nullptr},
        {"a file of the user's",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly);
         },
         false, nullptr},
        {"another user's folder",
         [&](const QString& path) { return QDir().mkpath(path) && chownTo(path, false); }, true,
         "belongs to another user"},
        {"another user's link",
         [&](const QString& path) { return QFile::link(elsewhere, path) && chownTo(path, true); },
         true, "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.needsAnotherUser && !other) {
            skipped = true;
            continue;
        }
        const QString path = folder();
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(c.make(path));
        foundation::LogCapture log;
        SingleInstance instance(home.file(QStringLiteral("calendars")),
                                home.file(QStringLiteral("Defaults.plist")));
        const SingleInstance::Claim claim = instance.claim(0.2);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        if (!c.refusedFor) {
            EXPECT_EQ(claim, SingleInstance::Claim::First);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, ::getuid());
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(QFileInfo::exists(instance.lockPath()));
        } else {
            EXPECT_EQ(claim, SingleInstance::Claim::Refused);
            EXPECT_TRUE(instance.problem().contains(path)) << instance.problem().toStdString();
            EXPECT_TRUE(instance.problem().contains(QString::fromLatin1(c.refusedFor)))
                << instance.problem().toStdString();
            EXPECT_TRUE(log.contains(instance.problem()));
            // Nothing of the user's goes into another user's folder.
            EXPECT_FALSE(QFileInfo::exists(instance.lockPath()));
            EXPECT_EQ(st.st_uid, *other);
        }
        // What a link pointed at is never touched.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
    if (skipped) GTEST_SKIP() << "another user's folder needs the superuser and the user zolt-test";
}

TEST_F(LockFolderFixture, ALinkAtTheLocksPathIsReplacedNotFollowed) {
    testsupport::TempDir home;
    const QString store = home.file(QStringLiteral("calendars"));
    const QString settings = home.file(QStringLiteral("Defaults.plist"));
    const QString target = home.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder()));
    SingleInstance instance(store, settings);
    ASSERT_TRUE(link(target, instance.lockPath()));
    // The start runs with the lock, in a file of its own in the link's place;
    // the file the link named is neither made nor locked.
    EXPECT_EQ(instance.claim(0.2), SingleInstance::Claim::First);
    EXPECT_FALSE(QFile::exists(target));
    const QFileInfo lock(instance.lockPath());
    EXPECT_FALSE(lock.isSymLink());
    EXPECT_TRUE(lock.isFile());
    // And it guards: a second start finds the first.
    SingleInstance second(store, settings);
    EXPECT_EQ(second.claim(0.2), SingleInstance::Claim::NoAnswer);
}

TEST_F(LockFolderFixture, ASecondClaimOnTheSamePathsBringsTheFirstToTheFront) {
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("calendars"));
    const QString settings = home.filePath(QStringLiteral("Defaults.plist"));
    // What a crashed start left: its lock (a process that is gone) and its socket.
    ASSERT_TRUE(QDir().mkpath(folder()));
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
    std::mutex requestsMutex;
    QStringList requests;
    QObject::connect(
        first, &SingleInstance::activationRequested, first,
        [&](const QString& request) {
            ++activations;
            const std::lock_guard<std::mutex> guard(requestsMutex);
            requests << request;
        },
        Qt::DirectConnection);
    QThread thread;
    first->moveToThread(&thread);
    thread.start();

    SingleInstance second(store, settings);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::Activated);
    EXPECT_EQ(activations.load(), 1);
    // A start with a request (a reminder's "Open" naming its event) hands it over.
    const QString request = QStringLiteral("uid@example.org@1765000000 ü");
    SingleInstance third(store, settings);
    EXPECT_EQ(third.claim(10.0, request), SingleInstance::Claim::Activated);
    EXPECT_EQ(activations.load(), 2);
    {
        const std::lock_guard<std::mutex> guard(requestsMutex);
        EXPECT_EQ(requests, (QStringList{QString(), request}));
    }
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

TEST_F(LockFolderFixture, ALockFileNamingALiveProcessHoldsNothingOnceItsHolderIsGone) {
    // A start that was ended without letting go left its lock, and its process
    // number went to a process that runs now (here this very test, under the
    // name it runs as): the paths are free all the same, at once.
    QTemporaryDir home;
    const QString store = home.filePath(QStringLiteral("calendars"));
    const QString settings = home.filePath(QStringLiteral("Defaults.plist"));
    SingleInstance instance(store, settings);
    ASSERT_TRUE(QDir().mkpath(folder()));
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
