/*
 * Checks how work reaches the main thread: a waiting call made there runs inline before returning,
 * one made from a background thread blocks it until the main thread has run the work, a queued
 * call runs there later, and work registered for the application's end runs on the main thread
 * while the application object is destroyed.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Threads.h"
#include "support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace foundation;

TEST(Dispatch, WaitingCallFromTheMainThreadRunsDirectly) {
    ASSERT_TRUE(isMainThread());
    bool ran = false;
    onMainAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, BackgroundThreadHandsWorkToTheMainThread) {
    std::atomic<bool> waitedRanOnMain{false}, queuedRanOnMain{false}, jobDone{false};
    startThread([&] {
        EXPECT_FALSE(isMainThread());
        onMainAndWait([&] { waitedRanOnMain = isMainThread(); });
        onMain([&] { queuedRanOnMain = isMainThread(); });
        jobDone = true;
    });
    // The job blocks in its waiting call until the main thread runs that work, so jobDone can only
    // turn true if this wait lets main-thread work run.
    EXPECT_TRUE(testsupport::waitUntil([&] { return jobDone && queuedRanOnMain.load(); }));
    EXPECT_TRUE(waitedRanOnMain);
}

// Run in a fresh process of its own: the application object goes there.
TEST(DispatchDeathTest, WorkAskedForTheApplicationsEndRunsAsItGoesOnTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> ran{0};
            bool onMainThread = false;
            whenApplicationEnds([&] { ++ran; });
            whenApplicationEnds([&] {
                ++ran;
                onMainThread = isMainThread();
            });
            QCoreApplication* app = QCoreApplication::instance();
            const bool beforeEnd = ran == 0;
            // The end of main, without unwinding the test program's stack.
            app->~QCoreApplication();
            std::_Exit(beforeEnd && ran == 2 && onMainThread ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
