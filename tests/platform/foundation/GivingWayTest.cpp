// Parallel loops of a thread giving way to foreground work: while such work
// (or a first drawing) is held they run on a quarter of the cores, the other
// threads waiting; once none is held they run on all of them again; every
// index is still done once. Loops of other threads never wait.
#include "platform/foundation/Threads.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace foundation;

namespace {

// A loop of `count` indexes on its own thread whose calls wait, once
// started, until open() (a minute at most).
class HeldLoop {
public:
    HeldLoop(size_t count, bool givingWay) : done_(count) {
        thread_ = std::thread([this, count, givingWay] {
            std::optional<GivingWay> way;
            if (givingWay) way.emplace();
            forEachIndexInParallel(count, [this](size_t i) {
                ++running_;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    opened_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
                }
                ++done_[i];
            });
        });
    }
    ~HeldLoop() {
        open();
        if (thread_.joinable()) thread_.join();
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void join() { thread_.join(); }
    int running() const { return running_; }
    bool eachDoneOnce() const {
        return std::all_of(done_.begin(), done_.end(), [](int n) { return n == 1; });
    }

private:
    std::atomic<int> running_{0};
    std::vector<int> done_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::thread thread_;
};

const size_t kCores = std::max(1u, std::thread::hardware_concurrency());
const size_t kBeside = std::max<size_t>(1, kCores / 4);

TEST(GivingWay, LoopsTakeAQuarterOfTheCoresWhileForegroundWorkIsHeldThenAll) {
    if (kCores < 2) GTEST_SKIP() << "one core: nothing to give";
    const size_t count = 4 * kCores;
    for (const bool drawing : {false, true}) {
        std::optional<ForegroundWork> work;
        std::optional<DrawingFirst> first;
        if (drawing)
            first.emplace();
        else
            work.emplace();
        EXPECT_TRUE(ForegroundWork::held());
        HeldLoop loop(count, true);
        // The threads past a quarter of the cores wait before taking an
        // index; the others have each taken one.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return GivingWay::waitingThreads() == kCores - kBeside &&
                       size_t(loop.running()) == kBeside;
            },
            60));
        EXPECT_EQ(size_t(loop.running()), kBeside);
        // Foreground work over: every thread takes its share.
        work.reset();
        first.reset();
        EXPECT_FALSE(ForegroundWork::held());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return GivingWay::waitingThreads() == 0 && size_t(loop.running()) == kCores; },
            60));
        loop.open();
        loop.join();
        EXPECT_TRUE(loop.eachDoneOnce());
    }
}

// A loop giving way still ends while the foreground work lasts, and loops
// of other threads take every core meanwhile.
TEST(GivingWay, ALoopGivingWayEndsMeanwhileAndOthersDoNotWait) {
    const ForegroundWork work;
    {
        HeldLoop givingWay(3 * kCores, true);
        givingWay.open();
        givingWay.join();
        EXPECT_TRUE(givingWay.eachDoneOnce());
    }
    HeldLoop other(2 * kCores, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return size_t(other.running()) == kCores; }, 60));
    EXPECT_EQ(GivingWay::waitingThreads(), 0u);
    other.open();
    other.join();
    EXPECT_TRUE(other.eachDoneOnce());
}

}  // namespace
