// One process (here: one holder) plays a role at a time; the next waits
// without polling and takes over when the holder lets go. And the wall-clock
// timer that the reminders wait with.
#include "platform/foundation/ExclusiveRole.h"
#include "platform/foundation/WallClockTimer.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
