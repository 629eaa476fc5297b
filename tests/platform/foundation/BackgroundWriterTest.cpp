// The background writer: writes in the order asked for with the last one
// winning, nothing left unwritten at its end or after a flush, failures told.

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Log.h"
#include "support/Gate.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using foundation::BackgroundWriter;

namespace {

// What the jobs did, in order, from any thread.
struct Journal {
    std::mutex mutex;
    QStringList entries;
    void add(const QString& entry) {
        std::lock_guard<std::mutex> lock(mutex);
        entries << entry;
    }
    QStringList all() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

}  // namespace

// While a write runs, newer states of the same file wait; only the newest of
// them is written after it, and never an older one after a newer. Other keys
// keep their order.
TEST(BackgroundWriter, TheLastStateOfAFileWinsAndOrderIsKept) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("state.json"));
    BackgroundWriter writer;
    testsupport::Gate gate;
    Journal journal;
    writer.enqueue(QStringLiteral("held"), [&] {
        gate.pass();
        journal.add(QStringLiteral("held"));
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.reached(); }));
    for (int i = 1; i <= 5; ++i)
        writer.writeFile(path, QByteArray::number(i), [&journal, i](bool written, const QString&) {
            journal.add(QStringLiteral("%1 %2").arg(i).arg(written ? "written" : "failed"));
        });
    writer.enqueue(QStringLiteral("other"), [&] { journal.add(QStringLiteral("other")); });
    writer.writeFile(path, "6", [&journal](bool written, const QString&) {
        journal.add(written ? QStringLiteral("6 written") : QStringLiteral("6 failed"));
    });
    EXPECT_FALSE(writer.isIdle());
    gate.open();
    writer.flush();
    EXPECT_TRUE(writer.isIdle());
    // 1–5 gave way to 6, which took the place of the last waiting one.
    EXPECT_EQ(journal.all(), (QStringList{QStringLiteral("held"), QStringLiteral("other"),
                                          QStringLiteral("6 written")}));
    EXPECT_EQ(dir.read(QStringLiteral("state.json")), QByteArray("6"));
}

// Writes asked for from many threads at once land one at a time; the file
// ends with the last state asked for.
TEST(BackgroundWriter, WritesFromManyThreadsEndWithTheLastOne) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("state.json"));
    BackgroundWriter writer;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                writer.writeFile(path, QByteArray::number(t * 1000 + i),
                                 [&failures](bool written, const QString&) {
                                     if (!written) ++failures;
                                 });
        });
    for (std::thread& t : threads) t.join();
    writer.writeFile(path, "last");
    writer.flush();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(dir.read(QStringLiteral("state.json")), QByteArray("last"));
}

// The owner of a writer going right after a change (a quit) leaves the
// change on disk: the writer's end waits for it.
TEST(BackgroundWriter, ItsEndLeavesEveryWriteOnDisk) {
    testsupport::TempDir dir;
    testsupport::Gate gate;
    std::thread opener;
    {
        BackgroundWriter writer;
        writer.enqueue(QStringLiteral("held"), [&] { gate.pass(); });
        ASSERT_TRUE(testsupport::waitUntil([&] { return gate.reached(); }));
        writer.writeFile(dir.file(QStringLiteral("a.json")), "a");
        writer.writeFile(dir.file(QStringLiteral("b.json")), "b");
        // Opened from another thread while the writer's end waits.
        opener = std::thread([&gate] { gate.open(); });
    }
    opener.join();
    EXPECT_EQ(dir.read(QStringLiteral("a.json")), QByteArray("a"));
    EXPECT_EQ(dir.read(QStringLiteral("b.json")), QByteArray("b"));
}

// A write that fails is told with its reason, and the file there stays as it
// was; the writer goes on with the next one.
TEST(BackgroundWriter, AFailedWriteIsToldWithItsReason) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("blocker"), "a file where a folder should be"));
    ASSERT_TRUE(dir.write(QStringLiteral("kept.json"), "old"));
    BackgroundWriter writer;
    auto outcome = std::make_shared<std::pair<bool, QString>>(true, QString());
    writer.writeFile(dir.file(QStringLiteral("blocker/state.json")), "new",
                     [outcome](bool written, const QString& why) {
                         *outcome = {written, why};
                     });
    foundation::LogCapture logs;
    writer.enqueue(QStringLiteral("throws"), [] { throw std::runtime_error("a job that throws"); });
    writer.writeFile(dir.file(QStringLiteral("kept.json")), "newer");
    writer.flush();
    EXPECT_FALSE(outcome->first);
    EXPECT_TRUE(outcome->second.contains(QStringLiteral("blocker")))
        << outcome->second.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("blocker")), QByteArray("a file where a folder should be"));
    EXPECT_EQ(dir.read(QStringLiteral("kept.json")), QByteArray("newer"));
    EXPECT_TRUE(logs.contains(QStringLiteral("a job that throws")));
}
