/*
 * Tests a key-value store kept as a property list file in a folder: values written by synchronize
 * read back in a fresh store, and changes made to the file by other programs are posted once, on
 * the main thread, with the changed keys, while the store's own writes are not posted. Unsaved
 * local values and removals must survive an outside change. An unreadable file is only read past
 * until the first write moves it aside. The default store's folder comes from environment
 * variables. ChangeCounter records the notifications, and settle waits until the store's watcher
 * has caught up, so counts checked after it are final.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/CloudStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Threads.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using foundation::CloudStore;
using foundation::LogCapture;
using foundation::NotificationCenter;
using foundation::PropertyList;

namespace {

// Counts the store's change notifications for as long as it exists.
class ChangeCounter final {
public:
    // Observes only notifications whose sender is this store; the closure captures this, so the
    // destructor's removeObserver must run before the counter goes away.
    explicit ChangeCounter(const CloudStore* store) {
        token_ = NotificationCenter::defaultCenter().addObserver(
            this, CloudStore::didChangeExternallyNotification, store,
            [this](const foundation::Notification& n) {
                ++count;
                // Records any delivery off the main thread, so tests can require every report to
                // arrive on the main thread.
                if (!foundation::isMainThread()) offMain = true;
                lastChangedKeys = n.userInfo.value(CloudStore::changedKeysKey).toStringList();
            });
    }
    ~ChangeCounter() { NotificationCenter::defaultCenter().removeObserver(token_); }

    std::atomic<int> count{0};
    std::atomic<bool> offMain{false};
    // Keys of the latest report only; each notification overwrites it.
    QStringList lastChangedKeys;

private:
    NotificationCenter::Token token_ = 0;
};

// Returns once the store has looked at its file after everything written so
// far, so that any report of it has been posted: a file written into the
// folder now reaches the store after the earlier writes (the watcher reads
// them all at once), and its look follows.
void settle(const CloudStore& store) {
    // Counts across every call in the process, so each settle writes a file name never written
    // before, which the watcher must see as a new change.
    static int markers = 0;
    // Taken before the marker is written, so a later count above it proves the marker's change was
    // seen.
    const int seen = store.changesSeen();
    ASSERT_TRUE(testsupport::writeFile(
        QDir(store.folder()).filePath(QStringLiteral("settle-%1").arg(++markers)), "x"));
    // Both conditions are needed: the change was seen, and no look at the file is still waiting,
    // so any report from it has already been posted.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return store.changesSeen() > seen && !store.checkPending(); }));
}

// Serialises values as the XML property list the store reads, to play another program writing the
// file.
QByteArray xmlOf(const QVariantMap& values) {
    return PropertyList::toXml(values);
}

}  // namespace

// One store writes and is destroyed, and another opened on the same folder must read the same
// values.
TEST(CloudStore, WrittenValuesReadBackInAFreshStore) {
    testsupport::TempDir dir;
    {
        CloudStore store(dir.path());
        EXPECT_EQ(store.path(), dir.file(CloudStore::fileName));
        EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
        EXPECT_TRUE(store.synchronize());  // nothing to write
        EXPECT_FALSE(QFile::exists(store.path()));

        store.setObject(QStringLiteral("Application Version"), QStringLiteral("1.2"));
        store.setObject(
            QStringLiteral("AppPref Calendars"),
            QVariantMap{{QStringLiteral("uid-1"), QVariantMap{{QStringLiteral("Order"), 3},
                                                              {QStringLiteral("Visible"), true}}}});
        // A key set and then removed before synchronize must not reach the file.
        store.setObject(QStringLiteral("Gone"), 1);
        store.removeObject(QStringLiteral("Gone"));
        EXPECT_FALSE(store.objectForKey(QStringLiteral("Gone")).isValid());
        ASSERT_TRUE(store.synchronize());
    }
    CloudStore again(dir.path());
    // An int set as 3 reads back as qint64, so the expected nested map uses qint64(3).
    const QVariantMap expected{
        {QStringLiteral("Application Version"), QStringLiteral("1.2")},
        {QStringLiteral("AppPref Calendars"),
         QVariantMap{{QStringLiteral("uid-1"), QVariantMap{{QStringLiteral("Order"), qint64(3)},
                                                           {QStringLiteral("Visible"), true}}}}},
    };
    EXPECT_TRUE(PropertyList::identical(again.dictionaryRepresentation(), expected));

    // Removing a key and synchronizing must drop it from the file; a third store opened fresh
    // checks this.
    again.removeObject(QStringLiteral("Application Version"));
    ASSERT_TRUE(again.synchronize());
    EXPECT_FALSE(
        CloudStore(dir.path()).objectForKey(QStringLiteral("Application Version")).isValid());
}

// Four kinds of change are counted: the store's own writes (none), an atomic replace (one), a
// write in place (one) and a rewrite with equal values (none).
TEST(CloudStore, OutsideChangesAreReportedOnceAndOwnWritesNot) {
    testsupport::TempDir dir;
    CloudStore store(dir.path());
    ChangeCounter changes(&store);

    // The store's own writes, creating and then replacing the file.
    store.setObject(QStringLiteral("a"), 1);
    ASSERT_TRUE(store.synchronize());
    store.setObject(QStringLiteral("a"), 2);
    ASSERT_TRUE(store.synchronize());
    // Settling after both own writes makes the count of 0 final rather than early.
    settle(store);
    EXPECT_EQ(changes.count, 0);

    // Another program replaces the file, as sync tools do.
    ASSERT_TRUE(foundation::writeFileAtomically(
        store.path(),
        xmlOf({{QStringLiteral("a"), 2}, {QStringLiteral("b"), QStringLiteral("new")}})));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 0; }));
    // Settling after the first report gives a duplicate report the chance to show up before the
    // count is checked as exactly 1.
    settle(store);
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(changes.offMain);
    // a stayed 2 and only b is new, so b alone is reported.
    EXPECT_EQ(changes.lastChangedKeys, QStringList{QStringLiteral("b")});
    EXPECT_EQ(store.objectForKey(QStringLiteral("b")).toString(), QStringLiteral("new"));

    // …or writes into it in place.
    ASSERT_TRUE(dir.write(CloudStore::fileName, xmlOf({{QStringLiteral("a"), 3}})));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 1; }));
    settle(store);
    EXPECT_EQ(changes.count, 2);
    // a went from 2 to 3 and b vanished from the file, so both keys are reported.
    EXPECT_EQ(changes.lastChangedKeys, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store.dictionaryRepresentation(), (QVariantMap{{QStringLiteral("a"), qint64(3)}}));

    // A rewrite with the same values changes nothing and is not reported.
    ASSERT_TRUE(dir.write(CloudStore::fileName,
                          "<plist><dict><key>a</key><integer>3</integer>"
                          "</dict></plist>"));
    // The bytes differ from the earlier write but the values are equal, so the count must stay 2.
    settle(store);
    EXPECT_EQ(changes.count, 2);

    // Still watching after all the replacing.
    store.setObject(QStringLiteral("c"), true);
    // An own write followed by an outside write shows the watcher still follows the file after it
    // was replaced several times.
    ASSERT_TRUE(store.synchronize());
    ASSERT_TRUE(dir.write(CloudStore::fileName, xmlOf({{QStringLiteral("d"), 4}})));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 2; }));
}

// Local edits are not yet synchronized: mine is added and old removed, and then another program
// changes shared.
TEST(CloudStore, UnsavedValuesSurviveAnOutsideChange) {
    testsupport::TempDir dir;
    ASSERT_TRUE(dir.write(CloudStore::fileName,
                          xmlOf({{QStringLiteral("shared"), 1}, {QStringLiteral("old"), 1}})));
    CloudStore store(dir.path());
    ChangeCounter changes(&store);
    store.setObject(QStringLiteral("mine"), QStringLiteral("unsaved"));
    store.removeObject(QStringLiteral("old"));

    ASSERT_TRUE(foundation::writeFileAtomically(
        store.path(), xmlOf({{QStringLiteral("shared"), 2}, {QStringLiteral("old"), 1}})));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 0; }));
    // Only shared differs from what the store last read; old is unchanged in the file, so it is
    // not reported and the local removal stands.
    EXPECT_EQ(changes.lastChangedKeys, QStringList{QStringLiteral("shared")});
    // The merged view keeps the file's new shared value and the unsaved mine, without old.
    const QVariantMap expected{{QStringLiteral("shared"), qint64(2)},
                               {QStringLiteral("mine"), QStringLiteral("unsaved")}};
    EXPECT_EQ(store.dictionaryRepresentation(), expected);
    ASSERT_TRUE(store.synchronize());
    // synchronize must write exactly that merged map.
    EXPECT_EQ(PropertyList::readFile(store.path()).toMap(), expected);
}

TEST(CloudStore, ChangeTakenInByABackgroundSynchronizeIsReportedOnTheMainThread) {
    testsupport::TempDir dir;
    CloudStore store(dir.path());
    ChangeCounter changes(&store);
    store.setObject(QStringLiteral("mine"), 1);
    // The outside file is in place before synchronize runs on another thread.
    ASSERT_TRUE(
        foundation::writeFileAtomically(store.path(), xmlOf({{QStringLiteral("theirs"), 2}})));
    // The background write comes before the main thread looks at the folder
    // again, so it takes the outside change in itself.
    std::atomic<bool> done{false}, ok{false};
    std::thread job([&] {
        ok = store.synchronize();
        done = true;
    });
    job.join();
    EXPECT_TRUE(ok);
    // The report of the change taken in by that background synchronize must still be posted once,
    // on the main thread.
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 0; }));
    settle(store);
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(changes.offMain);
    // The file then holds both the local value and the outside one.
    EXPECT_EQ(
        PropertyList::readFile(store.path()).toMap(),
        (QVariantMap{{QStringLiteral("mine"), qint64(1)}, {QStringLiteral("theirs"), qint64(2)}}));
}

TEST(CloudStore, UnreadableFileIsIgnoredThenMovedAsideBeforeTheFirstWrite) {
    testsupport::TempDir dir;
    const QByteArray garbage = "not a property list at all";
    ASSERT_TRUE(dir.write(CloudStore::fileName, garbage));
    LogCapture logs;
    CloudStore store(dir.path());
    ChangeCounter changes(&store);
    // A file that is not a property list gives an empty store and exactly one warning.
    EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(logs.count(QStringLiteral("WARNING: ")), 1);
    settle(store);
    EXPECT_EQ(dir.read(CloudStore::fileName), garbage);  // untouched while only read

    store.setObject(QStringLiteral("a"), 1);
    ASSERT_TRUE(store.synchronize());
    // The first write moves the damaged file to a name of the store's file name plus .unreadable-
    // and a suffix, and writes the new values in its place.
    const QStringList aside =
        QDir(dir.path())
            .entryList({CloudStore::fileName + QStringLiteral(".unreadable-*")}, QDir::Files);
    // Exactly one copy is set aside, and it holds the damaged bytes unchanged.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dir.read(aside.first()), garbage);
    EXPECT_EQ(PropertyList::readFile(store.path()).toMap(),
              (QVariantMap{{QStringLiteral("a"), qint64(1)}}));

    // A damaged file arriving from outside keeps the values and reports nothing;
    // the repaired file is then taken in.
    logs.clear();
    // The XML is cut off after the first key; waiting for the warning shows the store did read it.
    ASSERT_TRUE(dir.write(CloudStore::fileName, "<plist><dict><key>a</key>"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return logs.contains(QStringLiteral("WARNING: ")); }));
    EXPECT_EQ(store.objectForKey(QStringLiteral("a")).toLongLong(), 1);
    EXPECT_EQ(changes.count, 0);
    // Taking in the repaired file, with a = 5, shows the damaged read did not stop the watching.
    ASSERT_TRUE(dir.write(CloudStore::fileName, xmlOf({{QStringLiteral("a"), 5}})));
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes.count > 0; }));
    EXPECT_EQ(store.objectForKey(QStringLiteral("a")).toLongLong(), 5);
}

// The default store is one shared instance, placed by ZOLT_CLOUD_DIR, nullptr when that folder
// cannot be made, and otherwise placed under XDG_DATA_HOME or the home folder.
TEST(CloudStore, DefaultStoreLivesInItsFolderOrIsMissing) {
    testsupport::TempDir dir;
    {
        testsupport::ScopedEnv folder("ZOLT_CLOUD_DIR", dir.file(QStringLiteral("sync/zolt")));
        // Resetting drops the cached default, so it is built again from the environment set just
        // above.
        CloudStore::resetDefaultStore();
        CloudStore* store = CloudStore::defaultStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store, CloudStore::defaultStore());
        // Making the default store creates the missing folder, including its parent.
        EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("sync/zolt"))).isDir());
        EXPECT_EQ(store->path(), dir.file(QStringLiteral("sync/zolt/ZoltCloud.plist")));
    }
    {
        // A regular file as a parent makes the folder impossible to create, so defaultStore must
        // answer nullptr with a warning.
        ASSERT_TRUE(dir.write(QStringLiteral("plain-file"), "x"));
        testsupport::ScopedEnv folder("ZOLT_CLOUD_DIR",
                                      dir.file(QStringLiteral("plain-file/cloud")));
        CloudStore::resetDefaultStore();
        LogCapture logs;
        EXPECT_EQ(CloudStore::defaultStore(), nullptr);
        EXPECT_TRUE(logs.contains(QStringLiteral("WARNING: ")));
    }
    {
        testsupport::ScopedEnv none("ZOLT_CLOUD_DIR", QString());
        testsupport::ScopedEnv data("XDG_DATA_HOME", QStringLiteral("/x/data"));
        // With ZOLT_CLOUD_DIR cleared, the folder is XDG_DATA_HOME followed by /zolt/cloud.
        EXPECT_EQ(CloudStore::defaultFolder(), QStringLiteral("/x/data/zolt/cloud"));
        testsupport::ScopedEnv noData("XDG_DATA_HOME", QString());
        // With XDG_DATA_HOME cleared as well, the home folder's .local/share is used.
        EXPECT_EQ(CloudStore::defaultFolder(),
                  QDir::homePath() + QStringLiteral("/.local/share/zolt/cloud"));
    }
    // Reset last, so no later test gets a default store built over this test's temporary folders.
    CloudStore::resetDefaultStore();
}
