#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Threads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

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
    EXPECT_TRUE(testsupport::waitUntil([&] { return jobDone && queuedRanOnMain.load(); }));
    EXPECT_TRUE(waitedRanOnMain);
}
