// The store the program opens watches each folder before its reading looks at
// it, so that the end of the reading need not look at every file again: a file
// changed after the reading looked at it, before the watch started at the
// reading's end or while another calendar was read, is still told as another
// program's change, however it was changed.
#include "StoreTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/store/StoreHooks.h"
#include "support/EnvValue.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>

using namespace calstore;
using namespace storetest;
using calstore::hooks::StoreIndex;

namespace {

// The report must come long before a look now and then would find the change.
constexpr double kWaitSeconds = 10;
static_assert(hooks::kRescanMilliseconds >= 2 * 1000 * kWaitSeconds,
              "the wait must end before a periodic look at the files");

QByteArray fileTitled(const QString& uid, const QString& title) {
    return eventFile(
        uid, {QStringLiteral("DTSTART:20240305T100000"), QStringLiteral("DTEND:20240305T110000"),
              QStringLiteral("SUMMARY:") + title});
}

// Rewrites a file in place (the same inode) with bytes of the same length and
// gives it back its modification time, as a careless tool may: only its
// change time tells.
bool rewriteKeepingTheModificationTime(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) != 0 || before.st_size != bytes.size()) return false;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        if (file.write(bytes) != bytes.size()) return false;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0) return false;
    struct stat after {};
    return ::stat(name.constData(), &after) == 0 && after.st_ino == before.st_ino &&
           after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

enum class When {
    AfterTheCheckOfTheIndex,     // a start from the index, changed once it is loaded
    AfterTheReading,             // a start without index, changed once it is loaded
    WhileAnotherCalendarIsRead,  // a start without index, between two calendars
};

struct Case {
    const char* name;
    When when;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StoreWatchedFromTheReading : public BerlinFixture,
                                   public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        BerlinFixture::SetUp();
        StoreIndex::setSettledNsecsForTesting(0);
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
        dir.write(QStringLiteral("work"), QStringLiteral("a.ics"),
                  fileTitled(QStringLiteral("a"), QStringLiteral("Work A")));
        dir.write(QStringLiteral("home"), QStringLiteral("b.ics"),
                  fileTitled(QStringLiteral("b"), QStringLiteral("Home B")));
        Store::setDefaultStore(nullptr);
    }
    void TearDown() override {
        Store::setBeforeReadingEventsForTesting({});
        if (store) store->waitUntilLoaded();
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        store.reset();
        Store::setDefaultStore(nullptr);
        Store::waitForJobs();
        StoreIndex::setSettledNsecsForTesting(-1);
        BerlinFixture::TearDown();
    }

    // The index a start leaves, written whole.
    void startOnceBefore() {
        const QString index = StoreIndex::pathFor(dir.dir.path());
        Store::waitForJobs();
        QFile::remove(index);
        const StorePtr first = Store::openInBackground(dir.dir.path());
        ASSERT_TRUE(testsupport::waitUntil([&] { return first->isLoaded(); }, 60));
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(index); }, 60));
        Store::waitForJobs();
    }

    // The file of the calendar whose events were read first, rewritten.
    QString changedUid() const {
        std::lock_guard<std::mutex> lock(mutex);
        return firstRead == QStringLiteral("home") ? QStringLiteral("b") : QStringLiteral("a");
    }
    bool change() const {
        const QString uid = changedUid();
        const QString path = dir.path(uid == QStringLiteral("a") ? QStringLiteral("work/a.ics")
                                                                 : QStringLiteral("home/b.ics"));
        return rewriteKeepingTheModificationTime(
            path, fileTitled(uid, uid == QStringLiteral("a") ? QStringLiteral("Work Z")
                                                             : QStringLiteral("Home Z")));
    }

    StoreDir dir;
    StorePtr store;
    QList<QStringList> updated;  // of each report of events changed by another program
    mutable std::mutex mutex;    // guards the two below
    QString firstRead;           // the calendar whose events were read first
    bool changedWhileReading = false;
};

TEST_P(StoreWatchedFromTheReading, AFileChangedAfterTheReadingLookedAtItIsTold) {
    const When when = GetParam().when;
    if (when == When::AfterTheCheckOfTheIndex) startOnceBefore();
    if (when == When::WhileAnotherCalendarIsRead) {
        Store::setBeforeReadingEventsForTesting([this](const QString& calendar) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (firstRead.isEmpty()) {
                    firstRead = calendar;
                    return;
                }
            }
            // The first calendar was read: its file changes now.
            const bool changed = change();
            std::lock_guard<std::mutex> lock(mutex);
            changedWhileReading = changed;
        });
    }
    const testsupport::EnvValue root("ZOLT_STORE_DIR", dir.dir.path());
    store = Store::openDefaultStoreInBackground();
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, Store::eventsChangedExternallyNotification, store.get(),
        [this](const foundation::Notification& n) {
            updated << n.userInfo.value(Store::updatedRecordsKey).toStringList();
        });
    // Held on the main thread, so that the watch's start at the reading's end
    // (posted there) comes after the change.
    ASSERT_TRUE(store->waitUntilLoaded());
    if (when == When::WhileAnotherCalendarIsRead) {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(changedWhileReading);
    } else {
        ASSERT_TRUE(change());
    }
    const QString uid = changedUid();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return std::any_of(updated.cbegin(), updated.cend(),
                               [&](const QStringList& uids) { return uids.contains(uid); });
        },
        kWaitSeconds));
    const auto event = store->eventWithUIDOccurrence(uid, {});
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->title().endsWith(QStringLiteral(" Z"))) << qPrintable(event->title());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StoreWatchedFromTheReading,
    ::testing::Values(Case{"AfterTheCheckOfTheIndex", When::AfterTheCheckOfTheIndex},
                      Case{"AfterTheReading", When::AfterTheReading},
                      Case{"WhileAnotherCalendarIsRead", When::WhileAnotherCalendarIsRead}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
