// The program's start-up with the store's index of the last start: the year
// page is drawn from the index's events while the store checks its files, and
// what changed while the program was not running (a file changed, one added,
// one removed) reaches the page afterwards as another program's change would:
// each event once, where its file now puts it.
#include "WeekViewWindowWorld.h"

#include "data/EventDay.h"
#include "platform/store/StoreHooks.h"
#include "support/Gate.h"

#include <QFile>

namespace {

using calstore::hooks::StoreIndex;

QByteArray eventOn(const QString& uid, const QString& title, int day) {
    const QString date =
        QDate(QDate::currentDate().year(), 3, day).toString(QStringLiteral("yyyyMMdd"));
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Zolt//Tests//EN\r\n"
               "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20240101T000000Z\r\n"
               "DTSTART:%2T100000\r\nDTEND:%2T110000\r\nSUMMARY:%3\r\n"
               "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, date, title)
        .toUtf8();
}

// Pixels of a day's bar in its cell of March on a page rendered at scale 1:
// the Work calendar's blue (as the page blends it), which neither the cells'
// greys nor the text have.
int barInkOn(YearView* page, const QImage& image, int day) {
    const YearViewModel::Layout l = page->model()->layout();
    const double x = l.dayCellStartX + 2 * l.cellWidth;
    const double top = page->bounds().height() - (l.dayCellStartY - (day - 1) * l.cellHeight);
    const QRect cell =
        QRect(int(x), int(top), int(l.cellWidth), int(l.cellHeight)).adjusted(1, 1, -1, -1);
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int px = cell.left(); px <= cell.right(); ++px) {
            const QColor c = testsupport::pixel(image, px, y);
            if (c.blue() - c.red() > 60 && c.red() < 150) ++n;
        }
    return n;
}

class StartUpFromIndexFixture : public wvwindow::WindowWorldFixture {
protected:
    void prepareStore() override {
        WindowWorldFixture::prepareStore();
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("kept"),
                            eventOn(QStringLiteral("kept"), QStringLiteral("Kept"), 3));
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("changed"),
                            eventOn(QStringLiteral("changed"), QStringLiteral("Changed"), 5));
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("removed"),
                            eventOn(QStringLiteral("removed"), QStringLiteral("Removed"), 7));
    }
    void openStore() override {
        const QString root = dir.file(QStringLiteral("store"));
        // The last start: the store read and its index written (files written
        // a moment ago go into it at once here).
        StoreIndex::setSettledNsecsForTesting(0);
        {
            const calstore::StorePtr last = calstore::Store::openInBackground(root);
            ASSERT_TRUE(testsupport::waitUntil([&] { return last->isLoaded(); }, 60));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return QFile::exists(StoreIndex::pathFor(root)); }, 60));
        }
        // While the program was not running: another program moved one event
        // to another day (the file grows, so that its identity changes),
        // removed one and added one.
        storeFiles.write(QStringLiteral("work"), QStringLiteral("changed.ics"),
                         eventOn(QStringLiteral("changed"),
                                 QStringLiteral("Changed while Zolt was not running"), 6));
        ASSERT_TRUE(QFile::remove(root + QStringLiteral("/work/removed.ics")));
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("added"),
                            eventOn(QStringLiteral("added"), QStringLiteral("Added"), 9));
        // This start holds the check of the files until the test lets it go.
        calstore::Store::setBeforeCheckingFilesForTesting([this] { check.pass(); });
        calstore::Store::openDefaultStoreInBackground();
    }
    void TearDown() override {
        check.open();
        if (const auto store = calstore::Store::defaultStore()) store->waitUntilLoaded();
        calstore::Store::setBeforeCheckingFilesForTesting({});
        StoreIndex::setSettledNsecsForTesting(-1);
        WindowWorldFixture::TearDown();
    }

    // The titles of the events the shown page lists on a day of March.
    QStringList titlesOn(int day) const {
        QStringList titles;
        auto* page = qobject_cast<YearView*>(controller->currentYearView());
        if (!page) return {QStringLiteral("(no page)")};
        for (const EventDayPtr& entry : *page->model()->eventsForDayAndMonth(day, 3))
            if (entry && entry->event()) titles << entry->event()->title();
        return titles;
    }

    testsupport::Gate check;
};

TEST_F(StartUpFromIndexFixture, ThePageShowsTheIndexAtOnceAndTheCheckedFilesAfter) {
    const calstore::StorePtr store = calstore::Store::defaultStore();
    auto* page = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(page);
    // The page is complete and drawn before the files are checked.
    ASSERT_TRUE(testsupport::waitUntil([this] { return check.reached(); }, 30));
    EXPECT_TRUE(store->checkingFiles());
    EXPECT_FALSE(store->isLoaded());
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->eventsLoaded(); }, 30));
    EXPECT_EQ(titlesOn(3), QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(titlesOn(5), QStringList{QStringLiteral("Changed")});
    EXPECT_EQ(titlesOn(7), QStringList{QStringLiteral("Removed")});
    EXPECT_TRUE(titlesOn(6).isEmpty());
    EXPECT_TRUE(titlesOn(9).isEmpty());
    const QImage before = page->renderToImage();
    testsupport::saveForInspection(before, QStringLiteral("start-from-index-before-check"));
    for (const int day : {3, 5, 7}) EXPECT_GT(barInkOn(page, before, day), 0) << day;
    for (const int day : {6, 9}) EXPECT_EQ(barInkOn(page, before, day), 0) << day;

    check.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return store->isLoaded(); }, 30));
    // Merged as another program's change: each event once, where its file
    // now puts it; the one removed is gone, the one added is there.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return titlesOn(5).isEmpty() && titlesOn(7).isEmpty() &&
                   titlesOn(6) ==
                       QStringList{QStringLiteral("Changed while Zolt was not running")} &&
                   titlesOn(9) == QStringList{QStringLiteral("Added")};
        },
        30))
        << titlesOn(5).join(',').toStdString() << " | " << titlesOn(6).join(',').toStdString()
        << " | " << titlesOn(7).join(',').toStdString() << " | "
        << titlesOn(9).join(',').toStdString();
    EXPECT_EQ(titlesOn(3), QStringList{QStringLiteral("Kept")});
    ASSERT_TRUE(
        testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }, 30));
    const QImage after = page->renderToImage();
    testsupport::saveForInspection(after, QStringLiteral("start-from-index-after-check"));
    for (const int day : {3, 6, 9}) EXPECT_GT(barInkOn(page, after, day), 0) << day;
    for (const int day : {5, 7}) EXPECT_EQ(barInkOn(page, after, day), 0) << day;
}

}  // namespace
