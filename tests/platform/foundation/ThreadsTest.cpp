// Threads: a thread that lowers its priority lowers its own only.

#include "platform/foundation/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

TEST(ThreadsTest, LoweringThePriorityTouchesTheCallingThreadOnly) {
    const int before = niceOfThisThread();
    int lowered = before;
    int afterTwice = before;
    std::thread([&] {
        foundation::lowerCurrentThreadPriority(5);
        lowered = niceOfThisThread();
        // Steps add up, up to the lowest priority there is.
        foundation::lowerCurrentThreadPriority(19);
        afterTwice = niceOfThisThread();
    }).join();
    EXPECT_EQ(lowered, std::min(19, before + 5));
    EXPECT_EQ(afterTwice, 19);
    EXPECT_EQ(niceOfThisThread(), before);
    // A thread started after it runs at the priority of the thread that starts it.
    int fresh = -100;
    std::thread([&] { fresh = niceOfThisThread(); }).join();
    EXPECT_EQ(fresh, before);
}

}  // namespace
#endif
