// The store's index: a start takes a file from it only while the file is the
// one it was made from, an index that cannot be trusted is made anew, each
// store has its own, and what the index gives back is what reading the files
// gives.
#include "StoreTestSupport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Threads.h"
#include "platform/store/RecurrenceExpander.h"
#include "platform/store/StoreIndex.h"
#include "platform/store/StoreSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

using namespace calstore;
using namespace storetest;
using calstore::detail::StoreIndex;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

qint64 nsecs(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The index of the store at `root` as a start would take it, or none.
std::optional<StoreIndex::Folders> indexOf(const QString& root) {
    StoreIndex::Folders folders;
    if (!StoreIndex::decode(readAll(StoreIndex::pathFor(root)), root, &folders)) return {};
    return folders;
}

qsizetype entriesIn(const StoreIndex::Folders& folders) {
    qsizetype n = 0;
    for (const auto& f : folders) n += qsizetype(f->series.size() + f->tasks.size());
    return n;
}

// Opens the store at `root` as the program does and waits until it read its files.
StorePtr openAndRead(const QString& root) {
    StorePtr store = Store::openInBackground(root);
    EXPECT_TRUE(testsupport::waitUntil([&] { return store->isLoaded(); }, 60));
    return store;
}

// Waits until the store at `root` has an index of `entries` entries that
// differs from `old` (any index when `old` is empty).
bool waitForIndex(const QString& root, qsizetype entries, const QByteArray& old = {}) {
    return testsupport::waitUntil(
        [&] {
            const QByteArray now = readAll(StoreIndex::pathFor(root));
            if (now.isEmpty() || now == old) return false;
            const auto folders = indexOf(root);
            return folders && entriesIn(*folders) == entries;
        },
        60);
}

// Waits until the file system stamps a change later than `path`'s last one,
// so that a change made now shows in the file's change time.
bool waitForClockPast(const QString& path) {
    const qint64 last = nsecs(statOf(path).st_ctim);
    const QString probe = path + QStringLiteral(".probe");
    const bool moved = testsupport::waitUntil(
        [&] { return writeAll(probe, "x") && nsecs(statOf(probe).st_ctim) > last; }, 10);
    QFile::remove(probe);
    return moved;
}

QStringList titlesIn2024(const StorePtr& store) {
    QStringList titles = titlesOf(query(store, QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                        QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
    titles.sort();
    return titles;
}

class StoreIndexFixture : public BerlinFixture {
protected:
    void SetUp() override {
        BerlinFixture::SetUp();
        // Files written a moment ago are taken into the index at once here;
        // each test makes sure its changes show in the change time.
        StoreIndex::setSettledNsecsForTesting(0);
        dir.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        dir.write(QStringLiteral("work"), QStringLiteral("a.ics"), fileTitled("a", "On disk"));
        dir.write(QStringLiteral("work"), QStringLiteral("b.ics"), fileTitled("b", "On disk"));
        root = dir.dir.path();
    }
    void TearDown() override {
        StoreIndex::setSettledNsecsForTesting(-1);
        BerlinFixture::TearDown();
    }

    static QByteArray fileTitled(const char* uid, const char* title) {
        return eventFile(
            QString::fromLatin1(uid),
            {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("DTEND:20240301T110000"),
             QStringLiteral("SUMMARY:") + QString::fromLatin1(title)});
    }

    // Opens the store once, so that it writes its index, then makes the
    // index say "Indexed" wherever the files say "On disk": a title read
    // from a file shows that the file was read, not taken from the index.
    // The store may be named otherwise (`at`).
    void indexThatSaysOtherwise(const QString& at = QString()) {
        const QString store = at.isEmpty() ? root : at;
        openAndRead(store);
        ASSERT_TRUE(waitForIndex(store, 2));
        QByteArray bytes = readAll(StoreIndex::pathFor(store));
        ASSERT_EQ(bytes.count("On disk"), 2);
        bytes.replace("On disk", "Indexed");
        StoreIndex::resealForTesting(bytes);
        ASSERT_TRUE(writeAll(StoreIndex::pathFor(store), bytes));
    }

    StoreDir dir;
    QString root;
};

TEST_F(StoreIndexFixture, AStartTakesUnchangedFilesFromTheIndex) {
    indexThatSaysOtherwise();
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"Indexed", "Indexed"}));
    // The store opened at once reads every file.
    EXPECT_EQ(titlesIn2024(dir.open()), QStringList({"On disk", "On disk"}));
}

// A start takes a folder's items in the order the index lists them when it is
// the order of their UIDs; an index listing them otherwise (made by another
// program version, say) gives the store the same order all the same: a
// calendar's answer lists the events that start together by UID.
TEST_F(StoreIndexFixture, AnIndexOutOfOrderGivesTheItemsInTheOrderOfTheirUids) {
    dir.write(QStringLiteral("work"), QStringLiteral("0.ics"), fileTitled("c", "On disk"));
    const auto read = detail::StoreSnapshot::load(root);
    ASSERT_EQ(read->calendars.size(), size_t(1));
    auto reversed = std::make_shared<detail::StoreSnapshot>(*read);
    auto folder = std::make_shared<detail::CalendarFolder>(*read->calendars[0]);
    ASSERT_EQ(folder->series.size(), size_t(3));
    std::reverse(folder->series.begin(), folder->series.end());
    reversed->calendars[0] = folder;
    for (const bool inOrder : {false, true}) {
        QByteArray bytes = StoreIndex::encode(inOrder ? *read : *reversed);
        // Titles only the index has: the events come from it.
        ASSERT_EQ(bytes.count("On disk"), 3);
        bytes.replace("On disk", "Indexed");
        StoreIndex::resealForTesting(bytes);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(StoreIndex::pathFor(root)).absolutePath()));
        ASSERT_TRUE(writeAll(StoreIndex::pathFor(root), bytes));
        const StorePtr store = openAndRead(root);
        const auto answers = store->eventsOfEachCalendarWithPredicate(
            Store::eventPredicateWithStartDateEndDateCalendars(
                QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                QDateTime(QDate(2024, 3, 2), QTime(0, 0)), store->calendars()),
            1);
        ASSERT_EQ(answers.size(), size_t(1));
        QStringList got;
        for (const auto& e : answers[0]) got << e->uid() + QLatin1Char(' ') + e->title();
        EXPECT_EQ(got, QStringList({"a Indexed", "b Indexed", "c Indexed"})) << inOrder;
        Store::stopJobs();
    }
}

// A file changed just before its identity was taken may change again within
// the same tick of the file system's clock without a trace in its identity:
// it stays out of the index until a start finds it settled.
TEST_F(StoreIndexFixture, FilesChangedJustBeforeTheyWereReadStayOutOfTheIndex) {
    StoreIndex::setSettledNsecsForTesting(qint64(3600) * 1000000000);
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "On disk"}));
    ASSERT_TRUE(waitForIndex(root, 0));
    StoreIndex::setSettledNsecsForTesting(0);
    const QByteArray empty = readAll(StoreIndex::pathFor(root));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "On disk"}));
    EXPECT_TRUE(waitForIndex(root, 2, empty));
}

// Every way a file can change while the program is not running, each
// keeping whatever of the file's identity it can. The other file, unchanged,
// still comes from the index.
struct BehindTheIndex {
    const char* name;
    std::function<void(const QString& root, QString* newRoot)> change;
    QStringList titles;  // of the store opened after the change
};

class ChangedBehindTheIndex : public StoreIndexFixture,
                              public ::testing::WithParamInterface<BehindTheIndex> {};

TEST_P(ChangedBehindTheIndex, IsReadAgain) {
    indexThatSaysOtherwise();
    const QString file = root + QStringLiteral("/work/a.ics");
    ASSERT_TRUE(waitForClockPast(file));
    QString openedRoot = root;
    GetParam().change(root, &openedRoot);
    EXPECT_EQ(titlesIn2024(openAndRead(openedRoot)), GetParam().titles);
    if (openedRoot != root) {
        ASSERT_TRUE(QDir().rename(openedRoot, root));
    }
}

// The same bytes but one title of the same length, so that the size stays.
const QByteArray kChanged =
    eventFile(QStringLiteral("a"),
              {QStringLiteral("DTSTART:20240301T100000"), QStringLiteral("DTEND:20240301T110000"),
               QStringLiteral("SUMMARY:Changed")});
const QStringList kReadAgain = {"Changed", "Indexed"};

void keepTimes(const QString& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChangedBehindTheIndex,
    ::testing::Values(
        BehindTheIndex{"EditedByAnotherProgram",
                       [](const QString& root, QString*) {
                           ASSERT_TRUE(writeAll(
                               root + "/work/a.ics",
                               eventFile("a", {"DTSTART:20240301T100000", "DTEND:20240301T110000",
                                               "SUMMARY:Changed", "DESCRIPTION:by hand"})));
                       },
                       kReadAgain},
        BehindTheIndex{"RewrittenInPlaceKeepingSizeAndModificationTime",
                       [](const QString& root, QString*) {
                           const QString path = root + "/work/a.ics";
                           const struct stat before = statOf(path);
                           ASSERT_EQ(kChanged.size(), before.st_size);
                           const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
                           ASSERT_GE(fd, 0);
                           ASSERT_EQ(::pwrite(fd, kChanged.constData(), size_t(kChanged.size()), 0),
                                     kChanged.size());
                           ::close(fd);
                           keepTimes(path, before);
                           const struct stat after = statOf(path);
                           ASSERT_EQ(nsecs(after.st_mtim), nsecs(before.st_mtim));
                           ASSERT_EQ(after.st_ino, before.st_ino);
                       },
                       kReadAgain},
        BehindTheIndex{"ReplacedByRenameKeepingSizeAndModificationTime",
                       [](const QString& root, QString*) {
                           const QString path = root + "/work/a.ics";
                           const struct stat before = statOf(path);
                           const QString temporary = root + "/work/.a.ics.new";
                           ASSERT_TRUE(writeAll(temporary, kChanged));
                           keepTimes(temporary, before);
                           ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(),
                                              QFile::encodeName(path).constData()),
                                     0);
                       },
                       kReadAgain},
        BehindTheIndex{"WrittenWithAClockSetBack",
                       [](const QString& root, QString*) {
                           const QString path = root + "/work/a.ics";
                           struct stat before = statOf(path);
                           ASSERT_TRUE(writeAll(path, kChanged));
                           before.st_mtim.tv_sec -= 24 * 3600;
                           keepTimes(path, before);
                       },
                       kReadAgain},
        // Renaming a folder leaves its files' identities as they were; they
        // belong to another calendar now and are read as its files.
        BehindTheIndex{
            "FolderRenamed",
            [](const QString& root, QString*) { ASSERT_TRUE(QDir(root).rename("work", "job")); },
            {"On disk", "On disk"}},
        BehindTheIndex{
            "StoreMovedWithTheIndexCopied",
            [](const QString& root, QString* newRoot) {
                ASSERT_TRUE(writeAll(root + "/work/a.ics", kChanged));
                *newRoot = root + "-moved";
                ASSERT_TRUE(QDir().rename(root, *newRoot));
                ASSERT_TRUE(QDir().mkpath(QFileInfo(StoreIndex::pathFor(*newRoot)).absolutePath()));
                ASSERT_TRUE(QFile::copy(StoreIndex::pathFor(root), StoreIndex::pathFor(*newRoot)));
            },
            {"Changed", "On disk"}}),
    [](const ::testing::TestParamInfo<BehindTheIndex>& info) { return info.param.name; });

// Indexes that cannot be trusted: each start reads every file, and the index
// is made anew.
struct Unusable {
    const char* name;
    std::function<void(QByteArray&)> spoil;
};

class UnusableIndex : public StoreIndexFixture, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableIndex, IsNotUsedAndIsMadeAnew) {
    indexThatSaysOtherwise();
    QByteArray bytes = readAll(StoreIndex::pathFor(root));
    GetParam().spoil(bytes);
    ASSERT_TRUE(writeAll(StoreIndex::pathFor(root), bytes));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "On disk"}));
    ASSERT_TRUE(waitForIndex(root, 2, bytes));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "On disk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnusableIndex,
    ::testing::Values(
        Unusable{"Empty", [](QByteArray& b) { b.clear(); }},
        Unusable{"CutShort", [](QByteArray& b) { b.chop(b.size() / 3); }},
        Unusable{"CutShortButResealed",
                 [](QByteArray& b) {
                     b.chop(b.size() / 3);
                     StoreIndex::resealForTesting(b);
                 }},
        Unusable{"OneByteChanged",
                 [](QByteArray& b) { b[b.size() - 20] = char(b[b.size() - 20] ^ 0x5a); }},
        // A title changed in place decodes as well as the original: only the
        // checksum tells.
        Unusable{"OneTitleChanged", [](QByteArray& b) { b[b.indexOf("Indexed") + 6] = 'q'; }},
        Unusable{"AnotherFormatVersion",
                 [](QByteArray& b) {
                     const quint32 version = StoreIndex::kFormatVersion + 1;
                     std::memcpy(b.data() + StoreIndex::kVersionOffset, &version, sizeof version);
                 }},
        Unusable{"NotAnIndex", [](QByteArray& b) { b = QByteArray(4096, '\x7f'); }},
        // The payload begins with the build that wrote it, then
        // the store's root, each as a length and its bytes.
        Unusable{"ByAnotherBuild",
                 [](QByteArray& b) {
                     quint32 length = 0;
                     std::memcpy(&length, b.constData() + StoreIndex::kHeaderSize, sizeof length);
                     const qsizetype last = StoreIndex::kHeaderSize + 4 + length - 1;
                     b[last] = char(b[last] ^ 1);
                     StoreIndex::resealForTesting(b);
                 }},
        Unusable{"OfAnotherStore",
                 [](QByteArray& b) {
                     quint32 length = 0;
                     std::memcpy(&length, b.constData() + StoreIndex::kHeaderSize, sizeof length);
                     const qsizetype root = StoreIndex::kHeaderSize + 4 + length;
                     std::memcpy(&length, b.constData() + root, sizeof length);
                     const qsizetype last = root + 4 + length - 1;
                     b[last] = char(b[last] ^ 1);
                     StoreIndex::resealForTesting(b);
                 }}),
    [](const ::testing::TestParamInfo<Unusable>& info) { return info.param.name; });

// A start that finds files of the index gone, and nothing else changed, writes
// the index again without them.
TEST_F(StoreIndexFixture, FilesGoneSinceTheIndexLeaveIt) {
    indexThatSaysOtherwise();
    const QByteArray old = readAll(StoreIndex::pathFor(root));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/work/b.ics")));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"Indexed"}));
    ASSERT_TRUE(waitForIndex(root, 1, old));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"Indexed"}));
}

TEST_F(StoreIndexFixture, TwoStoresHaveAnIndexEach) {
    StoreDir other;
    other.addCalendar(QStringLiteral("home"), QStringLiteral("Home"));
    other.write(QStringLiteral("home"), QStringLiteral("c.ics"), fileTitled("c", "Other"));
    const QString otherRoot = other.dir.path();
    ASSERT_NE(StoreIndex::pathFor(root), StoreIndex::pathFor(otherRoot));
    const StorePtr first = openAndRead(root);
    const StorePtr second = openAndRead(otherRoot);
    ASSERT_TRUE(waitForIndex(root, 2));
    ASSERT_TRUE(waitForIndex(otherRoot, 1));
    // Each index is of its own store only.
    StoreIndex::Folders folders;
    EXPECT_FALSE(StoreIndex::decode(readAll(StoreIndex::pathFor(root)), otherRoot, &folders));
    EXPECT_FALSE(StoreIndex::decode(readAll(StoreIndex::pathFor(otherRoot)), root, &folders));
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "On disk"}));
    EXPECT_EQ(titlesIn2024(openAndRead(otherRoot)), QStringList({"Other"}));
}

// A store named relative to the working folder (ZOLT_STORE_DIR=calendars)
// is another store in each folder: the one opened from another folder keeps
// its hands off the first one's index.
TEST_F(StoreIndexFixture, StoresNamedByOneRelativePathFromTwoFoldersHaveAnIndexEach) {
    StoreDir other;
    other.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    other.write(QStringLiteral("work"), QStringLiteral("a.ics"), fileTitled("a", "Other"));
    other.write(QStringLiteral("work"), QStringLiteral("b.ics"), fileTitled("b", "Other"));
    // In each working folder "calendars" is one of the two stores.
    const testsupport::TempDir first, second;
    const QString name = QStringLiteral("calendars");
    ASSERT_TRUE(QFile::link(root, first.file(name)));
    ASSERT_TRUE(QFile::link(other.dir.path(), second.file(name)));
    const QString workingFolder = QDir::currentPath();
    // No job reads a relative path once the working folder changed.
    const auto back = qScopeGuard([workingFolder] {
        Store::waitForJobs();
        QDir::setCurrent(workingFolder);
    });
    ASSERT_TRUE(QDir::setCurrent(first.path()));
    indexThatSaysOtherwise(name);

    Store::waitForJobs();
    ASSERT_TRUE(QDir::setCurrent(second.path()));
    EXPECT_EQ(titlesIn2024(openAndRead(name)), QStringList({"Other", "Other"}));
    ASSERT_TRUE(waitForIndex(name, 2));

    Store::waitForJobs();
    ASSERT_TRUE(QDir::setCurrent(first.path()));
    EXPECT_EQ(titlesIn2024(openAndRead(name)), QStringList({"Indexed", "Indexed"}));
}

// The index is written on a job of its own once the files are read: a save
// made meanwhile neither waits for it nor is lost, and a quit while it is
// being written ends it, leaving no index rather than a stale one.
TEST_F(StoreIndexFixture, ASaveGoesOnBesideTheIndexsWriteAndAQuitEndsIt) {
    std::atomic<bool> writing{false};
    Store::setBeforeWritingIndexForTesting([&writing] {
        writing = true;
        while (!Store::jobsStopping()) std::this_thread::yield();
    });
    // However the test ends, the held write ends with it.
    const auto noHook = qScopeGuard([] {
        Store::setBeforeWritingIndexForTesting({});
        Store::stopJobs();
    });
    const StorePtr store = openAndRead(root);
    ASSERT_TRUE(testsupport::waitUntil([&] { return writing.load(); }, 60));

    const auto a = query(store, QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                         QDateTime(QDate(2024, 3, 2), QTime(0, 0)), QStringLiteral("a"));
    ASSERT_EQ(a.size(), 1);
    a[0]->setTitle(QStringLiteral("Saved"));
    struct Outcome {
        bool saved = false;
        QString why;
        std::atomic<bool> done{false};
    };
    auto outcome = std::make_shared<Outcome>();
    foundation::startThread([store, edited = a[0], outcome] {
        outcome->saved = store->saveEvent(edited, Span::ThisEvent, &outcome->why);
        outcome->done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done.load(); }, 60));
    EXPECT_TRUE(outcome->saved) << outcome->why.toStdString();
    EXPECT_TRUE(dir.textOf(QStringLiteral("work"), QStringLiteral("a")).contains("SUMMARY:Saved"));

    Store::stopJobs();
    EXPECT_FALSE(QFile::exists(StoreIndex::pathFor(root)));
    Store::setBeforeWritingIndexForTesting({});
    EXPECT_EQ(titlesIn2024(openAndRead(root)), QStringList({"On disk", "Saved"}));
}

// The index holds every event's text: it is the user's alone, whatever the
// umask; a link put at its path is replaced, never followed (as root, a link
// to /dev/zero made the device a file); a named pipe there neither hangs a
// start nor is replaced. What a write cut off (a kill) left beside it goes
// with the next write, once it is old.
TEST_F(StoreIndexFixture, TheIndexIsTheUsersAloneWhateverLiesAtItsPath) {
    const auto read = detail::StoreSnapshot::load(root);
    const QString path = StoreIndex::pathFor(root);
    for (const testsupport::Planted planted : testsupport::kPlantedCases) {
        SCOPED_TRACE(testsupport::plantedName(planted));
        const testsupport::TempDir aside;
        EXPECT_EQ(testsupport::ownFileProblem(planted, path, aside.path(),
                                              [&] { return StoreIndex::write(*read); }),
                  QString());
        // A start reads it, or finds none, without waiting.
        const StoreIndex::Folders folders = StoreIndex::load(root);
        EXPECT_EQ(entriesIn(folders), planted == testsupport::Planted::Pipe ? 0 : 2);
    }
    QFile::remove(path);

    const QString folder = QFileInfo(path).absolutePath();
    foundation::testhooks::interruptNextAtomicWrite();
    ASSERT_FALSE(StoreIndex::write(*read));
    const auto leftovers = [&] {
        return QDir(folder).entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(leftovers().size(), 1);
    // A fresh one may be another process's write in progress.
    ASSERT_TRUE(StoreIndex::write(*read));
    EXPECT_EQ(leftovers().size(), 1);
    StoreIndex::setStaleTemporarySecondsForTesting(0);
    const auto defaultAge = qScopeGuard([] { StoreIndex::setStaleTemporarySecondsForTesting(-1); });
    ASSERT_TRUE(StoreIndex::write(*read));
    EXPECT_TRUE(leftovers().isEmpty());
}

// --- The index gives back what reading the files gives -----------------------------------

using namespace calstore::detail;

void expectSame(const Timing& a, const Timing& b) {
    EXPECT_EQ(int(a.kind), int(b.kind));
    EXPECT_EQ(a.wall, b.wall);
    ASSERT_EQ(bool(a.zone), bool(b.zone));
    if (!a.zone) return;
    EXPECT_EQ(a.zone->id(), b.zone->id());
    EXPECT_EQ(a.zone->isSystemZone(), b.zone->isSystemZone());
    EXPECT_EQ(a.zone->initialOffset(), b.zone->initialOffset());
    EXPECT_EQ(a.zone->transitionTimes(), b.zone->transitionTimes());
    EXPECT_EQ(a.zone->transitionOffsets(), b.zone->transitionOffsets());
}

template <class T, class Fn>
void expectSameOptional(const std::optional<T>& a, const std::optional<T>& b, Fn&& same) {
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) same(*a, *b);
}

void expectSame(const Details& a, const Details& b) {
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.title.isNull(), b.title.isNull());
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.location.isNull(), b.location.isNull());
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.url, b.url);
    EXPECT_EQ(a.stamp, b.stamp);
    EXPECT_EQ(a.stamp.timeSpec(), b.stamp.timeSpec());
    // Alarms are the same as read, each with its place in its component.
    EXPECT_EQ(a.alarms, b.alarms);
    EXPECT_TRUE(sameAttendees(a.attendees, b.attendees));
    EXPECT_EQ(a.cancelled, b.cancelled);
}

void expectSame(const Duration& a, const Duration& b) {
    EXPECT_EQ(a.days, b.days);
    EXPECT_EQ(a.seconds, b.seconds);
}

void expectSame(const Component& a, const Component& b) {
    expectSame(a.start, b.start);
    expectSame(a.duration, b.duration);
    EXPECT_EQ(a.exactDuration, b.exactDuration);
    EXPECT_EQ(a.wallDuration, b.wallDuration);
    EXPECT_EQ(a.thisAndFuture, b.thisAndFuture);
    auto timing = [](const Timing& x, const Timing& y) { expectSame(x, y); };
    expectSameOptional(a.instantEnd, b.instantEnd, timing);
    expectSameOptional(a.recurrenceId, b.recurrenceId, timing);
    expectSame(a.details, b.details);
}

void expectSame(const RuleFields& a, const RuleFields& b) {
    EXPECT_EQ(int(a.frequency), int(b.frequency));
    EXPECT_EQ(a.interval, b.interval);
    EXPECT_EQ(a.count, b.count);
    expectSameOptional(a.until, b.until,
                       [](const Timing& x, const Timing& y) { expectSame(x, y); });
    EXPECT_EQ(a.weekStart, b.weekStart);
    EXPECT_EQ(a.byMonth, b.byMonth);
    EXPECT_EQ(a.byMonthDay, b.byMonthDay);
    EXPECT_EQ(a.byDay, b.byDay);
    EXPECT_EQ(a.byYearDay, b.byYearDay);
    EXPECT_EQ(a.byHour, b.byHour);
    EXPECT_EQ(a.byMinute, b.byMinute);
    EXPECT_EQ(a.bySecond, b.bySecond);
    EXPECT_EQ(a.byWeekNo, b.byWeekNo);
    EXPECT_EQ(bool(a.libical), bool(b.libical));
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.problem, b.problem);
    EXPECT_EQ(a.reduced, b.reduced);
}

template <class T, class Fn>
void expectSameList(const std::vector<T>& a, const std::vector<T>& b, Fn&& same) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) same(a[i], b[i]);
}

void expectSame(const FileStamp& a, const FileStamp& b) {
    EXPECT_TRUE(a.sameIdentity(b));
    EXPECT_EQ(a.hash, b.hash);
}

void expectSame(const Series& a, const Series& b) {
    SCOPED_TRACE(a.path.toStdString());
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.calendarUid, b.calendarUid);
    EXPECT_EQ(a.path, b.path);
    expectSame(a.stamp, b.stamp);
    auto component = [](const Component& x, const Component& y) { expectSame(x, y); };
    auto rule = [](const RuleFields& x, const RuleFields& y) { expectSame(x, y); };
    auto timing = [](const Timing& x, const Timing& y) { expectSame(x, y); };
    expectSameOptional(a.master, b.master, component);
    expectSameList(a.overrides, b.overrides, component);
    expectSameList(a.rules, b.rules, rule);
    expectSameList(a.exceptionRules, b.exceptionRules, rule);
    expectSameList(a.extraDates, b.extraDates, [&](const ExtraDate& x, const ExtraDate& y) {
        expectSame(x.start, y.start);
        expectSameOptional(x.periodEnd, y.periodEnd, timing);
        expectSameOptional(x.periodDuration, y.periodDuration,
                           [](const Duration& p, const Duration& q) { expectSame(p, q); });
    });
    expectSameList(a.exceptionDates, b.exceptionDates, timing);
    expectSameOptional(a.modelRule, b.modelRule,
                       [](const RecurrenceRule& x, const RecurrenceRule& y) {
                           EXPECT_TRUE(x == y);
                           EXPECT_EQ(x.isRepresentable(), y.isRepresentable());
                           EXPECT_EQ(x.iCalendarText(), y.iCalendarText());
                           EXPECT_EQ(x.recurrenceEnd().has_value(), y.recurrenceEnd().has_value());
                       });
    EXPECT_EQ(a.countedStarts, b.countedStarts);
    expectSameList(
        a.checkpoints, b.checkpoints,
        [](const std::vector<Series::Checkpoint>& x, const std::vector<Series::Checkpoint>& y) {
            expectSameList(x, y, [](const Series::Checkpoint& p, const Series::Checkpoint& q) {
                EXPECT_EQ(p.wall, q.wall);
                EXPECT_EQ(p.remaining, q.remaining);
            });
        });
    EXPECT_EQ(a.lowWall, b.lowWall);
    EXPECT_EQ(a.highWall, b.highWall);
}

void expectSame(const TaskRecord& a, const TaskRecord& b) {
    SCOPED_TRACE(a.path.toStdString());
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.calendarUid, b.calendarUid);
    EXPECT_EQ(a.path, b.path);
    expectSame(a.stamp, b.stamp);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.url, b.url);
    auto timing = [](const Timing& x, const Timing& y) { expectSame(x, y); };
    expectSameOptional(a.due, b.due, timing);
    expectSameOptional(a.completed, b.completed, timing);
    EXPECT_EQ(a.completedStatus, b.completedStatus);
    EXPECT_EQ(a.priority, b.priority);
    EXPECT_EQ(a.stamped, b.stamped);
}

// One line per occurrence a store answers, with all that the views show.
QStringList occurrenceLines(const StorePtr& store) {
    QStringList lines;
    for (const EventPtr& e : query(store, QDateTime(QDate(2023, 1, 1), QTime(0, 0)),
                                   QDateTime(QDate(2027, 1, 1), QTime(0, 0)))) {
        QStringList attendees;
        for (const AttendeePtr& a : e->attendees())
            attendees << a->address().toString() + "|" + a->commonName() + "|" + a->status() + "|" +
                             a->role();
        lines << QStringList{e->uid(),
                             e->calendar()->uid(),
                             e->title(),
                             e->location(),
                             e->notes(),
                             e->url().toString(),
                             e->startDate().toString(Qt::ISODateWithMs),
                             e->endDate().toString(Qt::ISODateWithMs),
                             e->startDate().timeZone().id(),
                             QString::number(e->isAllDay()),
                             e->occurrence().toString(Qt::ISODate),
                             QString::number(e->isDetached()),
                             QString::number(e->hasAlarm()),
                             e->dateStamp().toString(Qt::ISODate),
                             e->recurrenceRule() ? e->recurrenceRule()->iCalendarText()
                                                 : QStringLiteral("-"),
                             attendees.join(',')}
                     .join(" / ");
    }
    return lines;
}

TEST_F(StoreIndexFixture, GivesBackWhatReadingTheFilesGives) {
    const QString berlin = QStringLiteral("TZID=Europe/Berlin");
    // A zone of the file's own, unknown to the system.
    const QStringList customZone = {"BEGIN:VTIMEZONE",
                                    "TZID:Island Time",
                                    "BEGIN:STANDARD",
                                    "DTSTART:19700101T030000",
                                    "TZOFFSETFROM:+0130",
                                    "TZOFFSETTO:+0030",
                                    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                    "END:STANDARD",
                                    "BEGIN:DAYLIGHT",
                                    "DTSTART:19700301T020000",
                                    "TZOFFSETFROM:+0030",
                                    "TZOFFSETTO:+0130",
                                    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                    "END:DAYLIGHT",
                                    "END:VTIMEZONE"};
    dir.write(
        "work", "weekly.ics",
        calendarText(
            vevent(
                "weekly",
                {"DTSTART;" + berlin + ":20240102T090000", "DTEND;" + berlin + ":20240102T093000",
                 "RRULE:FREQ=WEEKLY;COUNT=30;BYDAY=TU,TH", "EXDATE;" + berlin + ":20240111T090000",
                 "SUMMARY:Stand-up", "LOCATION:Room 4", "DESCRIPTION:Line one\nline two",
                 "URL:https://example.org/a%20b?x=1", "DTSTAMP:20231201T120000Z",
                 "ATTENDEE;CN=Ana;PARTSTAT=ACCEPTED:mailto:ana@example.org",
                 "ATTENDEE;ROLE=OPT-PARTICIPANT:mailto:", "X-OTHER-CLIENT:kept"}) +
            vevent("weekly", {"RECURRENCE-ID;" + berlin + ":20240104T090000",
                              "DTSTART;" + berlin + ":20240104T140000",
                              "DTEND;" + berlin + ":20240104T150000",
                              "SUMMARY:Moved stand-up",
                              "STATUS:CANCELLED",
                              "BEGIN:VALARM",
                              "ACTION:DISPLAY",
                              "TRIGGER:-PT5M",
                              "DESCRIPTION:soon",
                              "END:VALARM",
                              "BEGIN:VALARM",
                              "ACTION:AUDIO",
                              "TRIGGER;VALUE=DATE-TIME:20240104T130000Z",
                              "ACKNOWLEDGED:20240104T130100Z",
                              "REPEAT:2",
                              "DURATION:PT5M",
                              "END:VALARM",
                              "BEGIN:VALARM",
                              "TRIGGER;RELATED=END:PT5M",
                              "ACTION:DISPLAY",
                              "REPEAT:-1",
                              "END:VALARM"})));
    dir.write(
        "work", "lastfriday.ics",
        eventFile("lastfriday", {"DTSTART:20240126T160000Z", "DURATION:PT1H",
                                 "RRULE:FREQ=MONTHLY;BYDAY=FR;BYSETPOS=-1;UNTIL=20251231T235959Z",
                                 "SUMMARY:Last Friday"}));
    dir.write("work", "holiday.ics",
              eventFile("holiday", {"DTSTART;VALUE=DATE:20240805", "DTEND;VALUE=DATE:20240817",
                                    "SUMMARY:Holiday"}));
    dir.write("work", "rdates.ics",
              eventFile("rdates", {"DTSTART:20240610T080000Z", "DTEND:20240610T090000Z",
                                   "RDATE;VALUE=PERIOD:20240612T080000Z/PT3H",
                                   "RDATE:20240614T100000Z", "SUMMARY:Extra dates"}));
    dir.write(
        "work", "island.ics",
        calendarText(customZone + vevent("island", {"DTSTART;TZID=Island Time:20240320T100000",
                                                    "DTEND;TZID=Island Time:20240320T110000",
                                                    "RRULE:FREQ=YEARLY", "SUMMARY:Island"})));
    dir.write("work", "nowhere.ics",
              eventFile("nowhere", {"DTSTART;TZID=Nowhere/Zone:20240501T100000",
                                    "DTEND;TZID=Nowhere/Zone:20240501T110000", "SUMMARY:Nowhere"}));
    dir.write(
        "work", "floating.ics",
        calendarText(vevent("floating", {"DTSTART:20240901T070000", "DTEND:20240901T073000",
                                         "RRULE:FREQ=DAILY;UNTIL=20241001T070000", "SUMMARY:Run"}) +
                     vevent("floating", {"RECURRENCE-ID;RANGE=THISANDFUTURE:20240915T070000",
                                         "DTSTART:20240915T080000", "DTEND:20240915T083000",
                                         "SUMMARY:Later run"})));
    dir.write("work", "long.ics",
              eventFile("long", {"DTSTART;VALUE=DATE:20230101", "RRULE:FREQ=DAILY;COUNT=5000",
                                 "SUMMARY:Every day"}));
    dir.store.add({QStringLiteral("todo"), QStringLiteral("To do"), QString(), true});
    dir.write("todo", "t.ics",
              calendarText({"BEGIN:VTODO", "UID:t", "SUMMARY:File the report",
                            "DUE;" + berlin + ":20240320T170000", "PRIORITY:1",
                            "URL:https://example.org/t", "COMPLETED:20240319T100000Z",
                            "STATUS:COMPLETED", "DTSTAMP:20240101T000000Z", "END:VTODO"}));

    const auto parsed = StoreSnapshot::load(root);
    openAndRead(root);
    qsizetype files = 0;
    for (const auto& folder : parsed->calendars)
        files += qsizetype(folder->series.size() + folder->tasks.size());
    ASSERT_EQ(files, 11);  // the fixture's two, and the ones above
    EXPECT_TRUE(parsed->skippedFiles.isEmpty()) << parsed->skippedFiles.join(' ').toStdString();
    ASSERT_TRUE(waitForIndex(root, files));
    const auto indexed = indexOf(root);
    ASSERT_TRUE(indexed);

    for (const auto& folder : parsed->calendars) {
        const auto fromIndex = indexed->value(folder->path);
        ASSERT_TRUE(fromIndex) << folder->path.toStdString();
        EXPECT_EQ(fromIndex->calendar.holdsTasks(), folder->calendar.holdsTasks());
        EXPECT_EQ(fromIndex->notes, folder->notes);
        QHash<QString, const Series*> series;
        for (const auto& s : fromIndex->series) series.insert(s->path, s.get());
        ASSERT_EQ(series.size(), qsizetype(folder->series.size()));
        for (const auto& s : folder->series) {
            ASSERT_TRUE(series.contains(s->path)) << s->path.toStdString();
            expectSame(*series.value(s->path), *s);
        }
        ASSERT_EQ(fromIndex->tasks.size(), folder->tasks.size());
        for (size_t i = 0; i < folder->tasks.size(); ++i)
            expectSame(*fromIndex->tasks[i], *folder->tasks[i]);
    }
    EXPECT_FALSE(parsed->calendar("work")->notes.isEmpty());

    // And a start from the index answers every query as a start that reads the files.
    const QStringList expected = occurrenceLines(dir.open());
    EXPECT_GT(expected.size(), 1000);
    EXPECT_EQ(occurrenceLines(openAndRead(root)), expected);
    const StorePtr fromIndex = openAndRead(root);
    EXPECT_EQ(
        fromIndex->tasksWithPredicate(Store::taskPredicateWithCalendars(fromIndex->calendars()))
            .size(),
        1);
}

}  // namespace
