#include "platform/foundation/Threads.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace foundation;

namespace {

// What a job leaves on its thread for the next job there.
thread_local int leftByAnEarlierJob = 0;

}  // namespace

TEST(KeptThreads, AJobFindsWhatAnEarlierJobLeftOnItsThread) {
    ASSERT_TRUE(waitForThreads(30));
    // Each job tells whether its thread ran a job before, then marks it. A job
    // started once an earlier one's thread waits for work runs there.
    auto found = std::make_shared<std::atomic<int>>(0);
    const bool reused = testsupport::waitUntil([found] {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        startKeptThread([found, answered] {
            if (leftByAnEarlierJob > 0) ++*found;
            leftByAnEarlierJob = 1;
            *answered = true;
        });
        return testsupport::waitUntil([answered] { return answered->load(); }) && *found > 0;
    });
    EXPECT_TRUE(reused);
    EXPECT_TRUE(waitForThreads(30));
}

TEST(KeptThreads, JobsHandedToWaitingThreadsStillRunAllAtOnce) {
    ASSERT_TRUE(waitForThreads(30));
    const int count = int(std::max(2u, std::thread::hardware_concurrency())) * 2 + 1;
    // A first round leaves threads waiting for work.
    auto ended = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i) startKeptThread([ended] { ++*ended; });
    ASSERT_TRUE(testsupport::waitUntil([ended, count] { return *ended == count; }));

    // Each job of the second round waits until all have begun: were one left
    // waiting for another's thread, none could end.
    auto begun = std::make_shared<std::atomic<int>>(0);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i)
        startKeptThread([begun, release, done, count] {
            ++*begun;
            while (*begun < count && !*release) std::this_thread::yield();
            ++*done;
        });
    const bool allAtOnce = testsupport::waitUntil([done, count] { return *done == count; });
    *release = true;
    EXPECT_TRUE(allAtOnce) << begun->load() << " of " << count << " jobs began";
    EXPECT_TRUE(waitForThreads(30));
}

TEST(KeptThreads, WaitingForTheJobsEndsTheThreadsWaitingForWork) {
    ASSERT_TRUE(waitForThreads(30));
    auto ran = std::make_shared<std::atomic<int>>(0);
    startKeptThread([ran] {
        ++*ran;
        throw std::runtime_error("a job that fails");
    });
    startKeptThread([ran] { ++*ran; });
    ASSERT_TRUE(testsupport::waitUntil([ran] { return *ran == 2; }));
    // A kept thread waits seconds for more work; asked, it leaves at once,
    // the one whose job failed included.
    EXPECT_TRUE(waitForThreads(2.5));
    // And the next job finds a thread all the same.
    auto after = std::make_shared<std::atomic<bool>>(false);
    startKeptThread([after] { *after = true; });
    EXPECT_TRUE(testsupport::waitUntil([after] { return after->load(); }));
    EXPECT_TRUE(waitForThreads(30));
}

namespace {

// What a job leaves on its thread that goes only as the thread ends, as Qt's
// fonts of a thread do: its end waits until the one waiting for the jobs has
// returned (which it must not do first) or the test lets it go.
std::atomic<bool> tearingDown{false};
std::atomic<bool> tornDown{false};
std::atomic<bool> waiterReturned{false};
std::atomic<bool> letGo{false};

struct TornDownLast {
    bool used = false;
    TornDownLast() = default;
    TornDownLast(const TornDownLast&) = delete;
    TornDownLast& operator=(const TornDownLast&) = delete;
    TornDownLast(TornDownLast&&) = delete;
    TornDownLast& operator=(TornDownLast&&) = delete;
    ~TornDownLast() {
        if (!used) return;
        tearingDown = true;
        while (!waiterReturned && !letGo) std::this_thread::yield();
        tornDown = true;
    }
};

}  // namespace

// The wait for the jobs ends once their threads are gone, what each keeps for
// itself included: the program's own data must not go at exit while a thread
// still tears its own down.
TEST(KeptThreads, WaitingForTheJobsEndsOnceTheirThreadsKeepNothing) {
    ASSERT_TRUE(waitForThreads(30));
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "a kept thread" : "a thread of one job");
        tearingDown = tornDown = waiterReturned = letGo = false;
        auto ran = std::make_shared<std::atomic<bool>>(false);
        const auto job = [ran] {
            thread_local TornDownLast kept;
            kept.used = true;
            *ran = true;
        };
        if (kept)
            startKeptThread(job);
        else
            startThread(job);
        ASSERT_TRUE(testsupport::waitUntil([ran] { return ran->load(); }));
        std::atomic<bool> tornWhenReturned{false};
        std::thread waiter([&] {
            EXPECT_TRUE(waitForThreads(30));
            tornWhenReturned = tornDown.load();
            waiterReturned = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([] { return tearingDown.load(); }));
        letGo = true;
        waiter.join();
        EXPECT_TRUE(tornWhenReturned);
    }
}
