// The year page drawn on job threads: the picture a job draws is the page
// exactly as the main thread would draw it, and a page that keeps changing
// while its pictures are drawn ends with a picture of how it stands. Each
// picture is also checked against the bars the test reckons its events give
// (YearPageReference.h), so that a picture and a drawing made alike from the
// same stale data cannot agree unnoticed.

#include "YearViewPageWorld.h"

#include "data/AppearanceStamp.h"
#include "platform/foundation/Threads.h"

#include <QDate>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

using namespace yvpage;
using yvtest::berlinAt;
using yvtest::makeAllDay;
using yvtest::makeEvent;

namespace {

class YearViewPictureFixture : public PageFixture {
protected:
    // Waits until the page's pictures are in and the jobs that drew them ended:
    // the pictures jobs asked for so far first (their requests wait in the
    // main thread's queue, and until they run no picture is wanted yet).
    static bool picturesIn(YearView* page) {
        return testsupport::runQueuedCalls() &&
               testsupport::waitUntil([page] { return !page->pictureWanted(); }) &&
               foundation::waitForThreads(30);
    }

    // A page of 2024 in a window, filled with `events` by a job thread as the
    // loader fills it, its pictures in.
    void fillPage(YearView*& page, const std::vector<Placed>& events,
                  QSizeF size = QSizeF(1200, 700)) {
        page = makePage(2024, size);
        fillFromThread(page, events);
        ASSERT_TRUE(testsupport::waitUntil([&] { return page->eventsLoaded(); }));
        ASSERT_TRUE(picturesIn(page));
    }

    // The page drawn on the main thread, from scratch.
    static QImage drawnHere(YearView* page) {
        page->setCachesDrawing(false);
        QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        page->render(&image);
        page->setCachesDrawing(true);
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // The page as its window paints it (through the kept drawing).
    static QImage painted(YearView* page) {
        QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        page->render(&image);
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // The page as its window shows it, repainted now through the kept drawing.
    // Every repaint goes the window's way, so that the kept drawing is made in
    // one pixel format and no repaint draws it anew for a format of its own.
    static QImage shownInWindow(YearView* page) {
        page->repaint();
        return page->currentDrawingCache().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(YearViewPictureFixture, APictureDrawnOnAJobThreadIsThePageDrawnHerePixelForPixel) {
    YearView* page = makePage(2024, QSizeF(1200, 700));
    ASSERT_TRUE(page->cachesDrawing());
    const std::vector<Placed> events = busyYear(900, 23, 3, true);
    fillFromThread(page, events);
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->eventsLoaded(); }));
    ASSERT_TRUE(picturesIn(page));
    page->model()->cellForDayAndMonth(9, 5)->setHighlighted(true);  // the job draws it

    page->redrawInBackground();
    EXPECT_TRUE(page->pictureWanted());
    ASSERT_TRUE(picturesIn(page));
    // The kept drawing is the job's picture, nothing drawn over it since.
    const QImage picture = page->currentDrawingCache().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    const QImage here = drawnHere(page);
    ASSERT_EQ(picture.size(), here.size());
    EXPECT_EQ(picture, here);
    EXPECT_EQ(painted(page), here);
    expectShows(picture, page, barsOf(events), QStringLiteral("YearPagePictureOfAJob"));
    testsupport::saveForInspection(here, QStringLiteral("YearPageDrawnOnTheMainThread"));
}

// A job keeps adding to the page and asking for pictures, as the loader does
// with each calendar it reads, while the window repaints: once it stops, the
// page shows every day as it stands, with no day left from an older picture.
TEST_F(YearViewPictureFixture, APageChangedWhileItsPictureIsDrawnEndsWithTheNewestPicture) {
    std::vector<Placed> events = busyYear(300, 23, 3, true);
    YearView* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(fillPage(page, events));
    const auto model = page->model();
    std::vector<Placed> late;  // what the job added, read once it ended
    // The job hands over a batch of days and asks for a picture, then goes on
    // with the next batch once the window has repainted: each batch is added
    // while the picture asked for before it may still be drawn.
    std::mutex mutex;
    std::condition_variable turned;
    int batches = 0, repaints = 0;
    bool stop = false;
    std::thread loader([&] {
        std::mt19937 random(7);
        for (int batch = 1;; ++batch) {
            for (int k = 0; k < 10; ++k) {
                const int i = batch * 10 + k;
                const int month = int(random() % 12) + 1, day = int(random() % 28) + 1;
                late.push_back(
                    {makeEvent(berlinAt(2024, month, day, 7), berlinAt(2024, month, day, 12),
                               QStringLiteral("Late %1").arg(i)),
                     i % 2 ? work : home});
                model->threadedAddEventFromCalendarForDayInMonthInFullLoading(
                    late.back().event, late.back().calendar, day, month, false);
            }
            model->threadedShowPartialLoad();
            std::unique_lock<std::mutex> lock(mutex);
            batches = batch;
            turned.notify_all();
            turned.wait(lock, [&] { return stop || repaints >= batch; });
            if (stop) break;
        }
        model->threadedUpdateView();
    });
    // Pictures are drawn and taken in while the job goes on.
    for (int round = 1; round <= 40; ++round) {
        bool handedOver = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            handedOver =
                turned.wait_for(lock, std::chrono::seconds(30), [&] { return batches >= round; });
        }
        if (!handedOver) {
            ADD_FAILURE() << "the job handed over no batch " << round;
            break;
        }
        // The picture the batch asked for is begun (or taken in, with the one
        // before it) while the job adds the next.
        if (!testsupport::runQueuedCalls()) {
            ADD_FAILURE() << "the main thread's queue did not run in round " << round;
            break;
        }
        shownInWindow(page);
        std::lock_guard<std::mutex> lock(mutex);
        repaints = round;
        turned.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        turned.notify_all();
    }
    loader.join();
    ASSERT_TRUE(picturesIn(page));
    const QImage picture = page->currentDrawingCache().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    const QImage shown = shownInWindow(page);
    const QImage here = drawnHere(page).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture, here);
    EXPECT_EQ(shown, here);
    events.insert(events.end(), late.begin(), late.end());
    expectShows(shown, page, barsOf(events), QStringLiteral("YearPageAfterLateChanges"));
}

// A day changed after its page's picture was begun, here after the job drew
// it and before the picture is taken in, with a repaint in between that draws
// the change over the kept drawing: the window's next repaint after the
// picture is taken in shows the change, and so does the next picture.
TEST_F(YearViewPictureFixture, ADayChangedAfterItsPictureBeganIsNotForgotten) {
    std::vector<Placed> events = busyYear(300, 23, 3, true);
    YearView* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(fillPage(page, events));
    const QImage before = shownInWindow(page);
    ASSERT_FALSE(before.isNull());

    // Settings renewed as they stood: the page looks the same, and its
    // picture is drawn again all the same.
    appearance::changed();
    page->redrawInBackground();
    ASSERT_TRUE(page->pictureWanted());
    // The job draws the page and ends; its picture waits for the main thread.
    ASSERT_TRUE(foundation::waitForThreads(30));
    ASSERT_TRUE(page->pictureWanted());
    events.push_back(
        {makeEvent(berlinAt(2024, 5, 9, 0), berlinAt(2024, 5, 9, 23), QStringLiteral("Late")),
         work});
    page->model()->threadedAddEventFromCalendarForDayInMonthInFullLoading(events.back().event, work,
                                                                          9, 5, false);
    const QImage during = shownInWindow(page);
    ASSERT_TRUE(picturesIn(page));
    const QImage shown = shownInWindow(page);
    const QImage now = drawnHere(page).convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(now, before);
    EXPECT_EQ(during, now);
    EXPECT_EQ(shown, now);

    expectShows(shown, page, barsOf(events), QStringLiteral("YearPageWithADayChangedLate"));

    page->redrawInBackground();
    ASSERT_TRUE(picturesIn(page));
    EXPECT_EQ(shownInWindow(page), now);
}

// Pictures are drawn for changes only: a request that finds the page as its
// kept picture shows it draws nothing, and changes made while a picture is
// being drawn (the page's lock, held here, keeps it from ending) give one more
// picture, which shows the last of them, checked against the page the test
// reckons from its own events.
TEST_F(YearViewPictureFixture, ABurstOfChangesGivesOnePictureShowingTheLast) {
    std::vector<Placed> events = busyYear(300, 23, 3, true);
    YearView* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(fillPage(page, events));
    const QImage before = shownInWindow(page);
    const int begun = page->picturesBegun();
    page->model()->threadedUpdateView();
    page->redrawInBackground();
    ASSERT_TRUE(picturesIn(page));
    EXPECT_EQ(page->picturesBegun(), begun);
    EXPECT_EQ(shownInWindow(page), before);

    const auto model = page->model();
    const auto change = [&](int i, int day, int month) {
        events.push_back({makeEvent(berlinAt(2024, month, day, 0), berlinAt(2024, month, day, 23),
                                    QStringLiteral("Burst %1").arg(i)),
                          i % 2 ? work : home});
        model->threadedAddEventFromCalendarForDayInMonthInFullLoading(
            events.back().event, events.back().calendar, day, month, false);
    };
    {
        const foundation::Guard holding(model->lock());
        change(1, 4, 2);
        page->redrawInBackground();
        ASSERT_EQ(page->picturesBegun(), begun + 1);
        // The burst, as a job's completions arrive: each asks for a picture.
        for (int i = 2; i <= 6; ++i) {
            change(i, 10 + i, 2 * i - 1);
            model->threadedUpdateView();
        }
        ASSERT_TRUE(testsupport::runQueuedCalls());
        EXPECT_EQ(page->picturesBegun(), begun + 1);
    }
    ASSERT_TRUE(picturesIn(page));
    EXPECT_EQ(page->picturesBegun(), begun + 2);
    const QImage shown = shownInWindow(page);
    EXPECT_EQ(shown, drawnHere(page).convertToFormat(QImage::Format_RGB32));
    expectShows(shown, page, barsOf(events), QStringLiteral("YearPageAfterABurst"));
}

// A load's job ends on its thread, and the page hears of it on the main
// thread in the same step as it asks for the loaded page's picture. A paint in
// between shows the kept picture and draws none of the days on the main
// thread (a whole year of them would hold up the window); the picture that
// follows shows them all.
TEST_F(YearViewPictureFixture, APaintBeforeThePageHearsItIsLoadedLeavesTheDaysToItsPicture) {
    std::vector<Placed> events = busyYear(300, 23, 3, true);
    YearView* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(fillPage(page, events));
    const QImage before = shownInWindow(page);
    ASSERT_FALSE(before.isNull());

    // A reload that finds more; its word to the page waits in the queue.
    events = busyYear(600, 29, 2, false);
    fillFromThread(page, events);
    ASSERT_TRUE(page->eventsLoaded());
    EXPECT_EQ(shownInWindow(page), before);

    ASSERT_TRUE(picturesIn(page));
    const QImage shown = shownInWindow(page);
    EXPECT_NE(shown, before);
    EXPECT_EQ(shown, drawnHere(page).convertToFormat(QImage::Format_RGB32));
    expectShows(shown, page, barsOf(events), QStringLiteral("YearPageAfterAReload"));
}

// The window's paint that finds no kept drawing for the page's new size while
// the page's picture is being drawn leaves the page to that picture: it draws
// nothing and waits for nothing (the page's lock, held here, keeps the job
// from drawing), and the picture shows once it is in. A rendering into an
// image at the same point gets the whole page, the picture waited for.
TEST_F(YearViewPictureFixture, TheWindowsPaintLeavesThePageToThePictureOnItsWay) {
    const std::vector<Placed> events = busyYear(300, 23, 3, true);
    YearView* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(fillPage(page, events, QSizeF(1400, 900)));
    const auto leftToItsPicture = [&](const QSizeF& size) {
        const foundation::Guard holding(page->model()->lock());
        page->setFrame(QRectF(QPointF(0, 23), size));
        page->repaint();
        EXPECT_TRUE(page->currentDrawingCache().isNull());
        EXPECT_TRUE(page->pictureWanted());
    };

    leftToItsPicture(QSizeF(1200, 700));
    ASSERT_TRUE(picturesIn(page));
    const QImage shown = page->currentDrawingCache().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shownInWindow(page), shown);
    EXPECT_EQ(shown, drawnHere(page).convertToFormat(QImage::Format_RGB32));
    expectShows(shown, page, barsOf(events), QStringLiteral("YearPageShownFromItsPicture"));

    leftToItsPicture(QSizeF(1000, 600));
    const QImage rendered = painted(page);
    EXPECT_EQ(rendered, drawnHere(page));
    testsupport::saveForInspection(rendered, QStringLiteral("YearPageRenderedWhileDrawn"));
    ASSERT_TRUE(picturesIn(page));
}

}  // namespace

// A job drawing a page's picture holds its model's lock all along, as the
// loader does while it adds days. Meanwhile the window moves the page after a
// slide (without resizing it) and repaints it from the kept drawing: neither
// waits for that job.
TEST_F(YearViewPictureFixture, MovesAndRepaintsDoNotWaitForAJobHoldingThePage) {
    YearView* page = makePage(2024, QSizeF(1200, 700));
    fillFromThread(page, busyYear(100, 23, 3, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->eventsLoaded(); }));
    ASSERT_TRUE(picturesIn(page));
    const QImage before = painted(page);
    std::mutex mutex;
    std::condition_variable turned;
    bool held = false, done = false, releasedAfterwards = false;
    std::thread job([&] {
        foundation::Guard drawing(page->model()->lock());
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        turned.notify_all();
        // What waits for the lock holds this one past its bound.
        releasedAfterwards = turned.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        turned.wait(lock, [&] { return held; });
    }
    page->setFrame(QRectF(QPointF(1200, 0), QSizeF(1200, 700)));
    const QImage during = painted(page);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    turned.notify_all();
    job.join();
    EXPECT_TRUE(releasedAfterwards);
    EXPECT_EQ(page->frame(), QRectF(QPointF(1200, 0), QSizeF(1200, 700)));
    EXPECT_EQ(during, before);
}
