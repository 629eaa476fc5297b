// The store under load from every side at once: threads saving, changing and
// removing events, threads querying, rescans on threads of their own and from
// the watcher, another program writing files, and stores opened in the
// background and dropped while they read, whose readings end by themselves.
// A few seconds in the normal suite;
// ZOLT_STORE_STRESS_SECONDS asks for longer (tools/sanitize.sh runs it for a
// minute under ThreadSanitizer).
#include "StoreTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Threads.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace calstore;
using namespace storetest;

namespace {

double stressSeconds() {
    bool ok = false;
    const double asked = qEnvironmentVariable("ZOLT_STORE_STRESS_SECONDS").toDouble(&ok);
    return ok && asked > 0 ? asked : 3.0;
}

QStringList uidsIn(const QList<EventPtr>& events) {
    QStringList uids;
    for (const auto& e : events)
        if (!uids.contains(e->uid())) uids << e->uid();
    uids.sort();
    return uids;
}

QList<EventPtr> everything(const StorePtr& store) {
    return query(store, berlinAt(2000, 1, 1), berlinAt(2100, 1, 1));
}

class StoreStressFixture : public BerlinFixture {};

// As the program does when it quits, this test program stops the store's jobs
// (readings of stores let go, rescans) before exit takes the data they read.
class StoreJobsStopAtExit final : public ::testing::Environment {
public:
    void TearDown() override { Store::stopJobs(); }
};
[[maybe_unused]] ::testing::Environment* const stopAtExit =
    ::testing::AddGlobalTestEnvironment(new StoreJobsStopAtExit);

}  // namespace

TEST_F(StoreStressFixture, SavesRemovalsQueriesAndRescansAtOnceKeepTheIndexTrue) {
    foundation::LogCapture log;  // the other program's half-written files are warned of
    StoreDir dir;
    dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    dir.addCalendar(QStringLiteral("other"), QStringLiteral("Other"));
    for (int i = 0; i < 20; ++i)
        dir.write(i % 2 ? QStringLiteral("home") : QStringLiteral("work"),
                  QStringLiteral("s%1.ics").arg(i),
                  eventFile(QStringLiteral("s%1").arg(i),
                            {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240305T100000"),
                             QStringLiteral("DURATION:PT1H"),
                             QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=30"),
                             QStringLiteral("SUMMARY:Standing %1").arg(i)}));
    const StorePtr store = dir.open();
    store->startWatching();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    auto running = [&] { return std::chrono::steady_clock::now() < deadline; };

    // Each writer owns its events: what it last stored of each is what the
    // store must answer at the end.
    constexpr int kWriters = 3;
    std::vector<std::map<QString, QString>> kept(kWriters);  // uid -> title
    std::atomic<int> failedWrites{0}, writes{0}, queries{0}, rescans{0}, badAnswers{0};
    std::vector<QString> failures(kWriters);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            const QString calendar = w % 2 ? QStringLiteral("home") : QStringLiteral("work");
            for (int round = 0; running(); ++round) {
                QString error;
                auto e = Event::event();
                e->setCalendar(store->calendarWithUID(calendar));
                e->setTitle(QStringLiteral("Writer %1 round %2").arg(w).arg(round));
                const QDateTime start = berlinAt(2024, 3, 1 + round % 28, 8 + w);
                e->setStartDate(start);
                e->setEndDate(start.addSecs(1800));
                if (!store->saveEvent(e, Span::ThisEvent, &error)) {
                    ++failedWrites;
                    failures[size_t(w)] = error;
                    continue;
                }
                kept[size_t(w)][e->uid()] = e->title();
                ++writes;
                // Change an older one, and remove another.
                if (round % 3 == 1) {
                    const QString uid = kept[size_t(w)].begin()->first;
                    auto stored = store->eventWithUIDOccurrence(uid, QDateTime());
                    if (!stored) {
                        ++badAnswers;
                        continue;
                    }
                    stored->setTitle(stored->title() + QStringLiteral(" (changed)"));
                    if (store->saveEvent(stored, Span::AllEvents, &error))
                        kept[size_t(w)][uid] = stored->title();
                    else
                        ++failedWrites, failures[size_t(w)] = error;
                }
                if (round % 3 == 2) {
                    const QString uid = std::prev(kept[size_t(w)].end())->first;
                    auto stored = store->eventWithUIDOccurrence(uid, QDateTime());
                    if (stored && store->removeEvent(stored, Span::AllEvents, &error))
                        kept[size_t(w)].erase(uid);
                    else
                        ++failedWrites, failures[size_t(w)] = error;
                }
            }
        });
    }
    for (int q = 0; q < 2; ++q) {
        threads.emplace_back([&] {
            while (running()) {
                const auto events = everything(store);
                // The standing events are never touched: each query has all of them.
                int standing = 0;
                for (const auto& e : events) {
                    if (e->uid().isEmpty() || !e->calendar()) ++badAnswers;
                    if (e->uid().startsWith(QLatin1Char('s'))) ++standing;
                }
                if (standing != 20 * 30) ++badAnswers;
                ++queries;
            }
        });
    }
    threads.emplace_back([&] {
        while (running()) {
            store->rescan();
            ++rescans;
        }
    });
    // Another program writes, rewrites and deletes files of its own calendar.
    threads.emplace_back([&] {
        for (int round = 0; running(); ++round) {
            const QString file = dir.path(QStringLiteral("other/x%1.ics").arg(round % 5));
            if (round % 4 == 3) {
                QFile::remove(file);
            } else {
                foundation::writeFileAtomically(
                    file, eventFile(QStringLiteral("x%1").arg(round % 5),
                                    {QStringLiteral("DTSTART:20240310T120000Z"),
                                     QStringLiteral("DURATION:PT1H"),
                                     QStringLiteral("SUMMARY:Other %1").arg(round)}));
            }
            std::this_thread::yield();
        }
    });
    // Stores opened in the background and let go while they read, one at a
    // time: their reading must end without them.
    threads.emplace_back([&] {
        while (running()) {
            auto reading = Store::openInBackground(dir.dir.path());
            while (running() && !reading->calendarsKnown()) std::this_thread::yield();
        }
    });
    // The main thread runs the watcher's rescans and the posted notifications.
    testsupport::waitUntil([&] { return !running(); }, stressSeconds() + 60);
    for (auto& t : threads) t.join();
    // The readings of the stores let go end by themselves, without being
    // asked to stop.
    EXPECT_TRUE(foundation::waitForThreads(120));

    EXPECT_EQ(badAnswers, 0);
    EXPECT_EQ(failedWrites, 0) << failures[0].toStdString() << failures[1].toStdString()
                               << failures[2].toStdString();
    EXPECT_GT(writes, 0);
    EXPECT_GT(queries, 0);
    EXPECT_GT(rescans, 0);
    // The index says what the files say, and both what each writer stored last.
    store->rescan();
    const auto indexed = everything(store);
    EXPECT_EQ(uidsIn(indexed), uidsIn(everything(dir.open())));
    for (const auto& mine : kept) {
        for (const auto& [uid, title] : mine) {
            const auto e = store->eventWithUIDOccurrence(uid, QDateTime());
            ASSERT_TRUE(e) << uid.toStdString();
            EXPECT_EQ(e->title(), title);
        }
    }
}
