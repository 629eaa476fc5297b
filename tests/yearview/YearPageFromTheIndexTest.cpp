// The year page of a store taken from its index, through the real loaders,
// checked against the bars the test reckons from the files as they are now
// (YearPageReference.h): a file changed behind the index, while the program
// was not running or while the page is shown, shows as the file says, never
// as the index or an older picture held it.
#include "YearViewPageWorld.h"
#include "data/YearViewEventLoader.h"
#include "platform/store/StoreHooks.h"
#include "yearview/YearPageLoaderJobs.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace yvpage;
using calstore::hooks::StoreIndex;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

qint64 nsecs(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class YearPageFromTheIndexFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        if (HasFatalFailure()) return;
        // Files written a moment ago are taken into the index at once here;
        // each test makes sure its changes show in the files' change times.
        StoreIndex::setSettledNsecsForTesting(0);
        YearPageJobHooks::setShared(std::make_shared<YearPageLoaderJobs>());
        YearViewEventLoader::setCalendarSources(delegate->calendarSources);
        root = dir.file(QStringLiteral("store"));
        ASSERT_TRUE(storeFiles.write(QStringLiteral("work"), QStringLiteral("moved.ics"),
                                     allDayFile("moved", "20240410", "20240411")));
        ASSERT_TRUE(storeFiles.write(
            QStringLiteral("work"), QStringLiteral("stays.ics"),
            testsupport::eventFile(QStringLiteral("stays"),
                                   {QStringLiteral("DTSTART;TZID=Europe/Berlin:20240522T090000"),
                                    QStringLiteral("DTEND;TZID=Europe/Berlin:20240522T130000"),
                                    QStringLiteral("SUMMARY:Stays")})));
        ASSERT_TRUE(storeFiles.write(QStringLiteral("home"), QStringLiteral("home.ics"),
                                     allDayFile("home", "20240601", "20240602")));
    }
    void TearDown() override {
        testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }, 10);
        YearViewEventLoader::setCalendarSources(nullptr);
        PageFixture::TearDown();
        StoreIndex::setSettledNsecsForTesting(-1);
    }

    // An all-day event from `first` up to the day before `end` (dates as
    // yyyymmdd, so that moving it keeps the file's size).
    static QByteArray allDayFile(const char* uid, const char* first, const char* end) {
        return testsupport::eventFile(QString::fromLatin1(uid),
                                      {QStringLiteral("DTSTART;VALUE=DATE:") + QLatin1String(first),
                                       QStringLiteral("DTEND;VALUE=DATE:") + QLatin1String(end),
                                       QStringLiteral("SUMMARY:") + QLatin1String(uid)});
    }

    // The bars the store's files give while "moved" lies on `movedTo` (April).
    static std::vector<yvref::Bar> barsWithMovedOn(int movedTo) {
        std::vector<yvref::Bar> bars;
        const QTimeZone berlin("Europe/Berlin");
        const auto at = [&](int m, int d, int h) {
            return QDateTime(QDate(2024, m, d), QTime(h, 0), berlin);
        };
        yvref::addBars(bars, at(4, movedTo, 0), at(4, movedTo, 0), true, kWorkColor);
        yvref::addBars(bars, at(5, 22, 9), at(5, 22, 13), false, kWorkColor);
        yvref::addBars(bars, at(6, 1, 0), at(6, 1, 0), true, kHomeColor);
        return bars;
    }

    // Opens the store as the program does, makes it the process's store and
    // waits until it has read its files.
    calstore::StorePtr openStore() {
        calstore::StorePtr store = calstore::Store::openInBackground(root);
        EXPECT_TRUE(testsupport::waitUntil([&] { return store->isLoaded(); }, 60));
        calstore::Store::setDefaultStore(store);
        return store;
    }

    // Waits until the store has an index of three entries that differs from `old`.
    bool waitForIndex(const QByteArray& old = {}) const {
        return testsupport::waitUntil(
            [&] {
                const QByteArray now = readAll(StoreIndex::pathFor(root));
                StoreIndex::Folders folders;
                if (now.isEmpty() || now == old || !StoreIndex::decode(now, root, &folders))
                    return false;
                qsizetype entries = 0;
                for (const auto& f : folders) entries += qsizetype(f->series.size());
                return entries == 3;
            },
            60);
    }

    // Waits until the file system stamps a change later than `path`'s last one.
    static bool waitForClockPast(const QString& path) {
        const qint64 last = nsecs(statOf(path).st_ctim);
        const QString probe = path + QStringLiteral(".probe");
        const bool moved = testsupport::waitUntil(
            [&] {
                QFile f(probe);
                return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && (f.close(), true) &&
                       nsecs(statOf(probe).st_ctim) > last;
            },
            10);
        QFile::remove(probe);
        return moved;
    }

    // A page of 2024 in the window whose events the loader brought, with its
    // pictures in: the page as the window shows it.
    QImage loadedPicture(YearView* page) {
        render(page);  // asks for its events
        EXPECT_TRUE(testsupport::waitUntil([page] { return page->eventsLoaded(); }, 30));
        return currentPicture(page);
    }

    // The page as its window shows it once the pictures asked for are in.
    static QImage currentPicture(YearView* page) {
        EXPECT_TRUE(testsupport::waitUntil([page] {
            return testsupport::runQueuedCalls() && !page->pictureWanted() &&
                   YearViewEventLoader::taskCounts().toDo == 0;
        }));
        EXPECT_TRUE(foundation::waitForThreads(30));
        page->repaint();
        return page->currentDrawingCache().convertToFormat(QImage::Format_RGB32);
    }

    QString root;
};

// The index was made while "moved" lay on 10 April; then the file was
// rewritten in place to 20 April, keeping its size and modification time.
TEST_F(YearPageFromTheIndexFixture, AFileChangedWhileNotRunningShowsWhereTheFileSays) {
    openStore();
    ASSERT_TRUE(waitForIndex());
    const QByteArray indexed = readAll(StoreIndex::pathFor(root));

    const QString moved = storeFiles.file(QStringLiteral("work/moved.ics"));
    const struct stat before = statOf(moved);
    ASSERT_TRUE(waitForClockPast(moved));
    {
        QFile f(moved);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // in place: same inode, no truncation
        ASSERT_TRUE(f.write(allDayFile("moved", "20240420", "20240421")) == before.st_size);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(moved).constData(), times, 0), 0);
    const struct stat after = statOf(moved);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(nsecs(after.st_mtim), nsecs(before.st_mtim));
    ASSERT_EQ(readAll(StoreIndex::pathFor(root)), indexed);  // the next start finds this index

    openStore();
    YearView* page = makePage(2024, QSizeF(1200, 700));
    const QImage picture = loadedPicture(page);
    expectShows(picture, page, barsWithMovedOn(20), QStringLiteral("YearPageFromAStaleIndex"));
    // The index's own day would be told apart.
    EXPECT_FALSE(yvref::differences(picture, page, 2024, barsWithMovedOn(10),
                                    {kWorkColor, kHomeColor}, QDate(2024, 3, 15))
                     .isEmpty());
    // And the index is made anew for the next start.
    EXPECT_TRUE(waitForIndex(indexed));
}

// The page drawn from the index, then the file replaced by another program
// while the page is shown: once the store took the change in and the page's
// loader updated it, the window shows the new day and not the kept picture.
TEST_F(YearPageFromTheIndexFixture, AFileChangedWhileShownIsDrawnAgainAsTheFileSays) {
    openStore();
    ASSERT_TRUE(waitForIndex());
    const calstore::StorePtr store = openStore();
    YearView* page = makePage(2024, QSizeF(1200, 700));
    expectShows(loadedPicture(page), page, barsWithMovedOn(10),
                QStringLiteral("YearPageBeforeAChangeBehindIt"));

    // Replaced by rename, as other programs write.
    const QString moved = storeFiles.file(QStringLiteral("work/moved.ics"));
    ASSERT_TRUE(storeFiles.write(QStringLiteral("work"), QStringLiteral("moved.ics.new"),
                                 allDayFile("moved", "20240425", "20240426")));
    ASSERT_TRUE(QFile::remove(moved));
    ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".new"), moved));
    ASSERT_TRUE(store->rescan());
    YearPageJobHooks::shared()->startUpdatingEvents(
        {{QStringLiteral("moved"), YearViewEventLoader::kEventChanged}}, page);

    expectShows(currentPicture(page), page, barsWithMovedOn(25),
                QStringLiteral("YearPageAfterAChangeBehindIt"));
}

}  // namespace
