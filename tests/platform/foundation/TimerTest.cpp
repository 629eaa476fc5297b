/*
 * Checks Timer both in real time, where the test waits on testsupport::waitUntil, and under a
 * ManualClock, where timers fire only inside advance() and in the order they fall due. start takes
 * seconds, whether the timer repeats, and the action. A timer that is stopped or destroyed must
 * never fire.
 */
#include "platform/foundation/Timer.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace foundation;

TEST(Timer, OneShotRestartAndRepeat) {
    Timer once;
    int fired = 0;
    once.start(0.01, false, [&] { ++fired; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 1; }));
    EXPECT_FALSE(once.isActive());
    // restart() needs no new arguments: it arms the finished one-shot again with the interval and
    // action given to start.
    once.restart();
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired == 2; }));

    Timer repeating;
    int ticks = 0;
    repeating.start(0.005, true, [&] {
        // The repeating timer stops itself from inside its own action on the third tick; isActive
        // must then read false.
        if (++ticks == 3) repeating.stop();
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return ticks == 3; }));
    EXPECT_FALSE(repeating.isActive());
}

TEST(Timer, ManualClockFiresTimersInTheOrderTheyFallDue) {
    ManualClock clock;
    QStringList fired;
    Timer late(&clock), early(&clock), repeating(&clock);
    late.start(0.6, false, [&] { fired << QStringLiteral("late@%1").arg(clock.now()); });
    early.start(0.5, false, [&] {
        fired << QStringLiteral("early@%1").arg(clock.now());
        // Armed by an action: due within the same advance.
        early.start(0.05, false, [&] { fired << QStringLiteral("again@%1").arg(clock.now()); });
    });
    repeating.start(0.25, true, [&] {
        fired << QStringLiteral("tick@%1").arg(clock.now());
        if (clock.now() >= 0.5) repeating.stop();
    });
    // Only the 0.25 tick is due by 0.4. The repeat's next moment, 0.5, and late's 0.6 lie beyond
    // it, so late stays active.
    clock.advance(0.4);
    EXPECT_EQ(fired, QStringList{QStringLiteral("tick@0.25")});
    EXPECT_TRUE(late.isActive());
    // Advancing to 0.7 first fires early at 0.5, then the tick at 0.5, which stops the repeat
    // because now >= 0.5. Then comes again at 0.55, armed during this same advance, and late at
    // 0.6. The clock still ends at 0.7 with no timer due there.
    clock.advance(0.3);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("tick@0.25"), QStringLiteral("early@0.5"),
                                  QStringLiteral("tick@0.5"), QStringLiteral("again@0.55"),
                                  QStringLiteral("late@0.6")}));
    EXPECT_FALSE(late.isActive() || early.isActive() || repeating.isActive());
    EXPECT_DOUBLE_EQ(clock.now(), 0.7);

    // A stopped timer and a timer deleted before its moment never fire.
    fired.clear();
    late.start(0.1, false, [&] { fired << QStringLiteral("stopped"); });
    late.stop();
    auto doomed = std::make_unique<Timer>(&clock);
    doomed->start(0.1, false, [&] { fired << QStringLiteral("doomed"); });
    // Destroyed before the clock reaches 0.1, so advancing by a whole second must not run its
    // action.
    doomed.reset();
    clock.advance(1);
    EXPECT_TRUE(fired.isEmpty());
}
