// One process (here: one holder) plays a role at a time; the next waits
// without polling and takes over when the holder lets go. And the wall-clock
// timer that the reminders wait with.
#include "platform/foundation/ExclusiveRole.h"
#include "platform/foundation/WallClockTimer.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using foundation::ExclusiveRole;

TEST(ExclusiveRole, OneHolderAtATimeAndAWaitingOneTakesOverWhenItGoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/role.lock"));
    auto first = std::make_unique<ExclusiveRole>(path);
    bool firstTaken = false;
    EXPECT_TRUE(first->takeOrWait([&] { firstTaken = true; }));
    EXPECT_TRUE(firstTaken);

    ExclusiveRole second(path);
    bool secondTaken = false;
    EXPECT_FALSE(second.takeOrWait([&] { secondTaken = true; }));
    EXPECT_FALSE(secondTaken);
    EXPECT_FALSE(second.isHeld());
    ExclusiveRole third(path);
    EXPECT_FALSE(third.tryTake());

    first.reset();
    EXPECT_TRUE(testsupport::waitUntil([&] { return secondTaken; }, 30.0));
    EXPECT_TRUE(second.isHeld());
    EXPECT_FALSE(third.tryTake());
}

// A lock that cannot be had is no role held elsewhere: the one asking hears
// why (the reminder service then fails instead of saying it runs already)
// and never plays the role without it.
TEST(ExclusiveRole, ALockThatCannotBeHadIsAFailureWithItsReason) {
    struct Case {
        const char* how;
        const char* lock;  // in the test's folder
        int kernelError;
    };
    for (const Case& c :
         {Case{"its folder is a file", "file/role.lock", 0}, Case{"it is a folder", "folder", 0},
          Case{"the kernel refuses it", "role.lock", ENOLCK}}) {
        SCOPED_TRACE(c.how);
        testsupport::TempDir dir;
        ASSERT_TRUE(dir.write(QStringLiteral("file"), "x"));
        ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("folder"))));
        const QString path = dir.file(QString::fromLatin1(c.lock));
        ExclusiveRole::setLockErrorForTesting(c.kernelError);
        ExclusiveRole role(path);
        EXPECT_FALSE(role.tryTake());
        EXPECT_TRUE(role.problem().contains(path)) << role.problem().toStdString();
        ExclusiveRole waiting(path);
        bool taken = false;
        QString why;
        EXPECT_FALSE(waiting.takeOrWait([&] { taken = true; }, [&](const QString& w) { why = w; }));
        ExclusiveRole::setLockErrorForTesting(0);
        EXPECT_FALSE(taken);
        EXPECT_FALSE(waiting.isHeld());
        EXPECT_EQ(why, waiting.problem());
        EXPECT_FALSE(why.isEmpty());
    }
    // Held by another: no problem, only not held.
    testsupport::TempDir dir;
    ExclusiveRole holder(dir.file(QStringLiteral("role.lock")));
    ASSERT_TRUE(holder.tryTake());
    ExclusiveRole other(dir.file(QStringLiteral("role.lock")));
    EXPECT_FALSE(other.tryTake());
    EXPECT_TRUE(other.problem().isEmpty());
}

TEST(WallClockTimer, FiresAtAMomentOfTheWallClockAndAtOnceForOnePast) {
    foundation::WallClockTimer timer;
    int fired = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    timer.fireAt(now + 1, [&] { ++fired; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 1; }, 30.0));
    EXPECT_GE(QDateTime::currentSecsSinceEpoch(), now + 1);
    timer.fireAt(now - 3600, [&] { fired += 10; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 11; }, 30.0));
    // A new moment replaces the one set before.
    timer.fireAt(now + 3600, [&] { fired += 100; });
    timer.fireAt(now - 1, [&] { fired += 1000; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 1011; }, 30.0));
}

}  // namespace
