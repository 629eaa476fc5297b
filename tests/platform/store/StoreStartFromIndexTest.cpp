// A start from the store's index: the events come with the calendars, as the
// index holds them, while the files are checked; what the check finds is taken
// in and told as another program's change, and writes made meanwhile wait for
// it, so that none goes over a file changed behind the index. Without an index
// the store reads its files as it always did.
#include "StoreTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/store/StoreHooks.h"
#include "support/Gate.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace calstore;
using namespace storetest;
using calstore::hooks::StoreIndex;

namespace {

QByteArray fileTitled(const QString& uid, const QString& title, int day) {
    const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
    return eventFile(
        uid, {QStringLiteral("DTSTART:%1T100000").arg(date),
              QStringLiteral("DTEND:%1T110000").arg(date), QStringLiteral("SUMMARY:") + title});
}

class StoreStartFromIndexFixture : public BerlinFixture {
protected:
    void SetUp() override {
        BerlinFixture::SetUp();
        // Files written a moment ago go into the index at once here; each
        // change below also changes the file's size, so that it shows.
        StoreIndex::setSettledNsecsForTesting(0);
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        dir.write(QStringLiteral("work"), QStringLiteral("a.ics"), fileTitled("a", "A", 1));
        dir.write(QStringLiteral("work"), QStringLiteral("b.ics"), fileTitled("b", "B", 2));
        dir.write(QStringLiteral("home"), QStringLiteral("c.ics"), fileTitled("c", "C", 3));
        root = dir.dir.path();
    }
    void TearDown() override {
        Store::setBeforeCheckingFilesForTesting({});
        Store::setBeforeReadingEventsForTesting({});
        check.open();
        if (store) store->waitUntilLoaded();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        StoreIndex::setSettledNsecsForTesting(-1);
        BerlinFixture::TearDown();
    }

    // A start and its end, so that the store has an index of what it read.
    void startOnceBefore() {
        const QString index = StoreIndex::pathFor(root);
        // An index a store opened before still writes would land after this.
        Store::waitForJobs();
        QFile::remove(index);
        const StorePtr first = Store::openInBackground(root);
        ASSERT_TRUE(testsupport::waitUntil([&] { return first->isLoaded(); }, 60));
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(index); }, 60));
        // The index is whole when the test changes it: no write of it is left.
        Store::waitForJobs();
    }

    // Opens the store as the program does, the check of its files held
    // until check.open(); the notifications it posts are recorded.
    void startHoldingTheCheck() {
        Store::setBeforeCheckingFilesForTesting([this] { check.pass(); });
        store = Store::openInBackground(root);
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.addObserver(this, Store::eventsChangedExternallyNotification, store.get(),
                           [this](const foundation::Notification& n) { changes << n.userInfo; });
        center.addObserver(this, Store::storeLoadedNotification, store.get(),
                           [this](const foundation::Notification&) { ++loadedPosts; });
    }

    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }
    QStringList titles() const {
        return sorted(titlesOf(query(store, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                     QDateTime(QDate(2025, 1, 1), QTime(0, 0)))));
    }

    StoreDir dir;
    QString root;
    StorePtr store;
    testsupport::Gate check;
    QList<QVariantMap> changes;
    int loadedPosts = 0;
};

TEST_F(StoreStartFromIndexFixture, TheIndexsEventsComeAtOnceAndTheCheckTellsWhatChangedMeanwhile) {
    startOnceBefore();
    // While the program was not running: one file changed, one removed, one added.
    dir.write(QStringLiteral("work"), QStringLiteral("b.ics"),
              fileTitled("b", "B changed while away", 2));
    ASSERT_TRUE(QFile::remove(dir.path(QStringLiteral("home/c.ics"))));
    dir.write(QStringLiteral("home"), QStringLiteral("d.ics"), fileTitled("d", "D", 4));
    QFile indexFile(StoreIndex::pathFor(root));
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QByteArray indexBefore = indexFile.readAll();
    indexFile.close();

    startHoldingTheCheck();
    ASSERT_TRUE(testsupport::waitUntil([this] { return check.reached(); }, 60));
    // The calendars and all their events as the index holds them, no
    // calendar awaited; the store is not loaded until its files are checked.
    EXPECT_TRUE(store->calendarsKnown());
    EXPECT_TRUE(store->checkingFiles());
    EXPECT_FALSE(store->isLoaded());
    EXPECT_TRUE(store->eventsProgress().awaited.isEmpty());
    EXPECT_EQ(store->calendars().size(), 2);
    EXPECT_EQ(titles(), (QStringList{"A", "B", "C"}));

    // The check gives way to a shown page's taking in of its events, which
    // lasts past its end here: it still looks at every file, and what it
    // finds still replaces what the index said.
    std::optional<foundation::ForegroundWork> shownPage(std::in_place);
    check.open();
    ASSERT_TRUE(testsupport::waitUntil([this] { return loadedPosts > 0; }, 60));
    shownPage.reset();
    EXPECT_TRUE(store->isLoaded());
    EXPECT_FALSE(store->checkingFiles());
    // Told once, as another program's change, before the store said it is loaded.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].value(Store::insertedRecordsKey).toStringList(), QStringList{"d"});
    EXPECT_EQ(changes[0].value(Store::updatedRecordsKey).toStringList(), QStringList{"b"});
    EXPECT_EQ(changes[0].value(Store::deletedRecordsKey).toStringList(), QStringList{"c"});
    EXPECT_EQ(loadedPosts, 1);
    // Each event once, as the files have it now, the same as a reading of the files.
    EXPECT_EQ(titles(), (QStringList{"A", "B changed while away", "D"}));
    EXPECT_EQ(titles(), sorted(titlesOf(query(dir.open(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                              QDateTime(QDate(2025, 1, 1), QTime(0, 0))))));
    // The index is written again with what the check found.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QFile f(StoreIndex::pathFor(root));
            return f.open(QIODevice::ReadOnly) && f.readAll() != indexBefore;
        },
        60));
}

TEST_F(StoreStartFromIndexFixture, WritesBeforeTheCheckEndsWaitAndNoneGoesOverAChangedFile) {
    startOnceBefore();
    const QByteArray theirs = fileTitled("b", "B as another program wrote it", 2);
    dir.write(QStringLiteral("work"), QStringLiteral("b.ics"), theirs);

    startHoldingTheCheck();
    ASSERT_TRUE(testsupport::waitUntil([this] { return check.reached(); }, 60));
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2025, 1, 1), QTime(0, 0));
    const QList<EventPtr> a = query(store, from, to, QStringLiteral("a"));
    const QList<EventPtr> b = query(store, from, to, QStringLiteral("b"));
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    ASSERT_EQ(b[0]->title(), QStringLiteral("B"));  // the index's copy

    // The user edits both and deletes b before the check ends.
    struct Outcome {
        bool savedB = true, removedB = true, savedA = false;
        QString whyB, whyRemoveB, whyA;
        std::atomic<bool> done{false};
    };
    auto outcome = std::make_shared<Outcome>();
    const EventPtr editedB = b[0];
    editedB->setTitle(QStringLiteral("B edited at start-up"));
    const EventPtr editedA = a[0];
    editedA->setTitle(QStringLiteral("A edited at start-up"));
    const EventPtr removedB = query(store, from, to, QStringLiteral("b")).value(0);
    const StorePtr held = store;
    foundation::startThread([held, editedA, editedB, removedB, outcome] {
        outcome->savedB = held->saveEvent(editedB, Span::ThisEvent, &outcome->whyB);
        outcome->removedB = held->removeEvent(removedB, Span::AllEvents, &outcome->whyRemoveB);
        outcome->savedA = held->saveEvent(editedA, Span::ThisEvent, &outcome->whyA);
        outcome->done = true;
    });
    // The first write waits for the check.
    ASSERT_TRUE(testsupport::waitUntil([this] { return store->waitingUntilLoaded() == 1; }, 60));
    EXPECT_FALSE(outcome->done.load());

    check.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done.load(); }, 60));
    // The file another program changed is refused as such, and left as it wrote it.
    EXPECT_FALSE(outcome->savedB);
    EXPECT_TRUE(outcome->whyB.contains(QStringLiteral("changed since")))
        << outcome->whyB.toStdString();
    EXPECT_FALSE(outcome->removedB);
    EXPECT_TRUE(outcome->whyRemoveB.contains(QStringLiteral("changed")))
        << outcome->whyRemoveB.toStdString();
    EXPECT_EQ(dir.textOf(QStringLiteral("work"), QStringLiteral("b")), theirs);
    // The other edit is kept.
    EXPECT_TRUE(outcome->savedA) << outcome->whyA.toStdString();
    EXPECT_TRUE(
        dir.textOf(QStringLiteral("work"), QStringLiteral("a")).contains("A edited at start-up"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return loadedPosts > 0; }, 60));
    EXPECT_EQ(titles(),
              (QStringList{"A edited at start-up", "B as another program wrote it", "C"}));
}

// A quit while the files are checked ends the check at once; a write waiting
// for it fails and says why, and nothing is written.
TEST_F(StoreStartFromIndexFixture, AQuitDuringTheCheckEndsItAndTheWriteWaitingForItFails) {
    startOnceBefore();
    Store::setBeforeCheckingFilesForTesting([this] {
        check.pass();
        while (!Store::jobsStopping()) std::this_thread::yield();
    });
    store = Store::openInBackground(root);
    ASSERT_TRUE(testsupport::waitUntil([this] { return check.reached(); }, 60));
    const QList<EventPtr> a = query(store, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                    QDateTime(QDate(2025, 1, 1), QTime(0, 0)), QStringLiteral("a"));
    ASSERT_EQ(a.size(), 1);
    a[0]->setTitle(QStringLiteral("A edited while quitting"));
    struct Outcome {
        bool saved = true;
        QString why;
        std::atomic<bool> done{false};
    };
    auto outcome = std::make_shared<Outcome>();
    const StorePtr held = store;
    const EventPtr edited = a[0];
    foundation::startThread([held, edited, outcome] {
        outcome->saved = held->saveEvent(edited, Span::ThisEvent, &outcome->why);
        outcome->done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([this] { return store->waitingUntilLoaded() == 1; }, 60));
    check.open();
    Store::stopJobs();
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done.load(); }, 60));
    EXPECT_FALSE(outcome->saved);
    EXPECT_TRUE(outcome->why.contains(QStringLiteral("stopped reading")))
        << outcome->why.toStdString();
    EXPECT_FALSE(store->isLoaded());
    EXPECT_EQ(dir.textOf(QStringLiteral("work"), QStringLiteral("a")), fileTitled("a", "A", 1));
}

// Without an index the calendars' events are read one calendar after the
// other as ever; an index that cannot be trusted counts as none.
TEST_F(StoreStartFromIndexFixture, WithoutAnIndexOrWithADamagedOneEachCalendarIsReadAsBefore) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged index" : "no index");
        const QString index = StoreIndex::pathFor(root);
        if (damaged) {
            startOnceBefore();
            QFile f(index);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            ASSERT_TRUE(f.resize(size / 2));
        } else {
            Store::waitForJobs();
            QFile::remove(index);
        }
        std::atomic<int> checks{0};
        std::atomic<int> readings{0};
        Store::setBeforeCheckingFilesForTesting([&checks] { ++checks; });
        Store::setBeforeReadingEventsForTesting([&readings](const QString&) { ++readings; });
        loadedPosts = 0;
        changes.clear();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        store = Store::openInBackground(root);
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, Store::storeLoadedNotification, store.get(),
            [this](const foundation::Notification&) { ++loadedPosts; });
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, Store::eventsChangedExternallyNotification, store.get(),
            [this](const foundation::Notification& n) { changes << n.userInfo; });
        ASSERT_TRUE(testsupport::waitUntil([this] { return loadedPosts > 0; }, 60));
        EXPECT_EQ(checks.load(), 0);
        EXPECT_EQ(readings.load(), 2);
        EXPECT_FALSE(store->checkingFiles());
        EXPECT_TRUE(changes.isEmpty());
        EXPECT_EQ(titles(), (QStringList{"A", "B", "C"}));
        Store::setBeforeCheckingFilesForTesting({});
        Store::setBeforeReadingEventsForTesting({});
        store.reset();
    }
}

}  // namespace
