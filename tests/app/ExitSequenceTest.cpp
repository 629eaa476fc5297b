// The program's end: a quit during the first reading of a large store does not
// wait for the reading, nor for a job whose write waits for it. The reading is
// stopped first; the write fails and says why; every job has ended when the
// sequence returns, with no warning.
#include "app/Wiring.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Threads.h"
#include "platform/store/Store.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Holds the store's reading before each calendar's events until the store is
// asked to stop its jobs, as a reading of a large store would still run.
class EndlessReading final {
public:
    EndlessReading() {
        calstore::Store::setBeforeReadingEventsForTesting([this](const QString&) {
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = true;
            while (!calstore::Store::jobsStopping())
                asked_.wait_for(lock, std::chrono::milliseconds(20));
        });
    }
    ~EndlessReading() { calstore::Store::setBeforeReadingEventsForTesting({}); }
    EndlessReading(const EndlessReading&) = delete;
    EndlessReading& operator=(const EndlessReading&) = delete;

    bool reached() {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable asked_;
    bool reached_ = false;
};

TEST(ExitSequence, AQuitDuringTheFirstReadingStopsItAndTheWritesThatWaitForIt) {
    testsupport::TempDir dir;
    const testsupport::StoreBuilder files(dir.file(QStringLiteral("store")));
    files.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    files.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    EndlessReading reading;
    const auto store = calstore::Store::openInBackground(dir.file(QStringLiteral("store")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reading.reached(); }, 30));

    // A job of the program that writes, as a loader's does: it waits for the
    // reading.
    struct Write {
        std::atomic<bool> done{false};
        bool saved = true;
        QString error;
    };
    auto write = std::make_shared<Write>();
    const calstore::CalendarPtr calendar = store->calendarWithUID(QStringLiteral("work"));
    ASSERT_TRUE(calendar);
    calendar->setTitle(QStringLiteral("Office"));
    foundation::startThread([store, calendar, write] {
        write->saved = store->saveCalendar(calendar, &write->error);
        write->done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return store->waitingUntilLoaded() == 1; }, 30));

    foundation::LogCapture log;
    // Asked to wait long enough that only the order of the steps can make it
    // end: a reading that was not stopped would hold the write past it.
    EXPECT_TRUE(wiring::endBackgroundWork(120));
    EXPECT_FALSE(log.contains(QStringLiteral("still running")));
    ASSERT_TRUE(write->done.load());
    EXPECT_FALSE(write->saved);
    EXPECT_TRUE(write->error.contains(QStringLiteral("stopped reading")))
        << write->error.toStdString();
    EXPECT_FALSE(store->isLoaded());
}

}  // namespace
