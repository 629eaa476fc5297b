// One program per store and settings file: the first claim runs, a second one
// on the same paths asks the first to come to the front, others run on their
// own, and what a crashed program left behind is taken over. The same paths
// are one lock however they are written and whatever the environment.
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

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace foundation;

namespace {

// An environment variable set (or unset, with no value) for a scope.
class EnvValue final {
public:
    EnvValue(const char* name, const std::optional<QString>& value)
        : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~EnvValue() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    EnvValue(const EnvValue&) = delete;
    EnvValue& operator=(const EnvValue&) = delete;

private:
    const char* name_;
    QByteArray saved_;
    bool had_;
};

// The runtime folder of a test, in place of the user's.
class RuntimeFolder final {
public:
    RuntimeFolder() : env_("XDG_RUNTIME_DIR", dir_.path()) {}
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    EnvValue env_;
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

TEST(SingleInstance, OneStoreAndSettingsPairIsOneLockHoweverThePathsAreWritten) {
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

TEST(SingleInstance, OneLockWhateverTheEnvironment) {
    // The runtime and temporary folders differ between a desktop session and
    // a terminal or a service; the lock does not.
    testsupport::TempDir home;
    const QString store = home.file(QStringLiteral("calendars"));
    const QString settings = home.file(QStringLiteral("Defaults.plist"));
    std::optional<SingleInstance> first;
    {
        RuntimeFolder runtime;
        first.emplace(store, settings);
        ASSERT_EQ(first->claim(), SingleInstance::Claim::First);
    }
    struct Environment {
        const char* how;
        std::optional<QString> runtime, temporary;
    };
    const QTemporaryDir otherRuntime, otherTemporary;
    const Environment environments[] = {
        {"another runtime folder", otherRuntime.path(), std::nullopt},
        {"no runtime folder", std::nullopt, std::nullopt},
        {"another temporary folder", std::nullopt, otherTemporary.path()},
    };
    for (const Environment& e : environments) {
        SCOPED_TRACE(e.how);
        const EnvValue runtime("XDG_RUNTIME_DIR", e.runtime);
        const EnvValue temporary("TMPDIR", e.temporary);
        SingleInstance second(store, settings);
        EXPECT_EQ(second.lockPath(), first->lockPath());
        // The first holds the lock; it does not answer here, having no event
        // loop, but it is found.
        EXPECT_EQ(second.claim(0.2), SingleInstance::Claim::NoAnswer);
    }
}

TEST(SingleInstance, ALinkAtTheLocksPathIsNotFollowed) {
    testsupport::TempDir home;
    const QString store = home.file(QStringLiteral("calendars"));
    const QString settings = home.file(QStringLiteral("Defaults.plist"));
    const QString target = home.file(QStringLiteral("elsewhere"));
    SingleInstance instance(store, settings);
    ASSERT_FALSE(instance.lockPath().isEmpty());
    ASSERT_TRUE(link(target, instance.lockPath()));
    LogCapture log;
    // It runs, without the guard, and says so; the file the link names is
    // neither made nor locked.
    EXPECT_EQ(instance.claim(0.2), SingleInstance::Claim::First);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(log.contains(instance.lockPath())) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo(instance.lockPath()).isSymLink());
    QFile::remove(instance.lockPath());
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
