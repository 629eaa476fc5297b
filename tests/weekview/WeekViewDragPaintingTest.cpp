// A drag of the week while the painters still draw the days it pulls in: the
// columns follow the pointer at once, each new column shows its hours blank
// until its painter's drawing arrives and then shows them, and a release or
// Escape ends the drag at once, whatever the painters still draw.

#include "weekview/WeekViewStoreFixture.h"

#include "platform/kit/Animation.h"
#include "weekview/WDEventsView.h"
#include "weekview/WeekdayView.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace wvtest;

namespace {

const QDate kWednesday(2011, 6, 15);
const QDate kMonday(2011, 6, 13);
const QDate kNextMonday = kMonday.addDays(7);

// Holds the painters before they draw until it is opened (or, should nothing
// open it, for a few seconds); the main thread, which draws columns of its
// own, passes.
struct PainterGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int held = 0;

    void pass() {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
        std::unique_lock<std::mutex> lock(mutex);
        ++held;
        opened.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
    }
    int heldSoFar() {
        std::lock_guard<std::mutex> guard(mutex);
        return held;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// The pixels of the calendar's blue in a picture.
int bluePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && c.blue() > c.red() + 40) ++count;
        }
    return count;
}

class WeekViewDragPaintingFixture : public WeekViewStoreFixture {
protected:
    void SetUp() override {
        WeekViewStoreFixture::SetUp();
        kit::Animation::setInstantForTesting(true);
        // A long event every day of this week and the next, in sight at any
        // scrolled hour.
        for (int i = 0; i < 14; ++i)
            writeTimed(QStringLiteral("day%1").arg(i), kMonday.addDays(i), "06:00", "20:00");
        open();
        showWeeks();
    }
    void TearDown() override {
        gate->release();
        WeekdayView::setHoursDrawingObserver(nullptr);
        kit::Animation::setInstantForTesting(false);
        WeekViewStoreFixture::TearDown();
    }

    // This week in the view, its days and the next week's filled, as the
    // year's pages hold them, and a fresh gate before the painters.
    void showWeeks() {
        showWeek(kWednesday);
        for (const calstore::EventPtr& e : allEvents()) {
            const QDate d = e->startDate().toTimeZone(berlin()).date();
            if (d >= kNextMonday)
                yearArea->cellForDate(WeekViewFixture::day(d.year(), d.month(), d.day()))
                    ->addEventFromCalendar(e, work);
        }
        gate->release();
        gate = std::make_shared<PainterGate>();
        WeekdayView::setHoursDrawingObserver([gate = gate] { gate->pass(); });
    }

    double columnWidth() const {
        return view->innerRectForDrawing().width() / view->numberOfDaysInDisplay();
    }
    QPointF middle() const {
        return view->convertPointToView(view->innerRectForDrawing().center(), nullptr);
    }
    QPointF leftBy(double columns) const { return middle() - QPointF(columns * columnWidth(), 0); }
    // A column of the view (shown or pulled in) of the day, or none.
    WeekdayView* anyColumn(const QDate& d) const {
        for (kit::View* sub : view->subviews())
            if (auto* c = qobject_cast<WeekdayView*>(sub))
                if (c->date() && dateOf(c->date()) == d) return c;
        return nullptr;
    }
    // Presses in the middle and drags half a column to the left; `step` is
    // called again and again inside the drag's loop until it answers true,
    // and posts what ends the drag.
    void dragWhile(const std::function<bool()>& step) {
        window->postEvent(drag(leftBy(0.5)));
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (step()) poll.stop();
        });
        poll.start(1);
        view->mouseDown(mouse(kit::EventType::LeftMouseDown, middle()));
        poll.stop();
    }
    void expectSettledWeek(const QDate& monday) {
        EXPECT_FALSE(view->inModalGesture());
        EXPECT_EQ(dateOf(view->referenceDate()), monday);
        ASSERT_EQ(view->viewSet().size(), 7u);
        EXPECT_EQ(dateOf(view->viewSet().front()->date()), monday);
        EXPECT_NEAR(view->viewSet().front()->frame().x(), view->innerRectForDrawing().x(), 1);
        for (WeekdayView* c : view->viewSet()) EXPECT_FALSE(c->inLiveMove());
        EXPECT_EQ(view->dotOffset(), 0.0);
    }

    std::shared_ptr<PainterGate> gate = std::make_shared<PainterGate>();
};

TEST_F(WeekViewDragPaintingFixture, PulledInColumnsShowTheirHoursOnceThePaintersDeliverThem) {
    int stage = 0;
    QImage before, after;
    dragWhile([&] {
        WeekdayView* pulled = anyColumn(kNextMonday);
        if (stage == 0) {
            // The drag follows the pointer with the painters held.
            if (!pulled || !pulled->inLiveMove() || gate->heldSoFar() == 0) return false;
            before = pulled->cachedView();
            gate->release();
            stage = 1;
            return false;
        }
        if (!pulled || pulled->eventsView()->cachedView().isNull()) return false;
        after = pulled->cachedView();
        EXPECT_TRUE(pulled->inLiveMove());
        window->postEvent(up(leftBy(0.5)));
        return true;
    });
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    EXPECT_EQ(bluePixels(before), 0) << "the hours are blank until they arrive";
    EXPECT_GT(bluePixels(after), 100) << "the arrived hours show in the moving picture";
    expectSettledWeek(kNextMonday);
    WeekdayView* front = view->viewSet().front();
    EXPECT_GT(bluePixels(front->renderToImage()), 100);
    EXPECT_FALSE(front->hitRects().empty());
}

struct EarlyEnd {
    const char* name;
    bool escape;
    QDate shown;
};

TEST_F(WeekViewDragPaintingFixture, ADragEndsAtOnceWhenReleasedBeforeThePaintersDeliver) {
    const EarlyEnd cases[] = {
        {"released past the threshold: the next week", false, kNextMonday},
        {"Escape: this week", true, kMonday},
    };
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.name);
        showWeeks();
        dragWhile([&] {
            WeekdayView* pulled = anyColumn(kNextMonday);
            if (!pulled || !pulled->inLiveMove() || gate->heldSoFar() == 0) return false;
            window->postEvent(c.escape ? escape() : up(leftBy(0.5)));
            return true;
        });
        // Settled while the painters are still held.
        EXPECT_GT(gate->heldSoFar(), 0);
        expectSettledWeek(c.shown);
        WeekdayView* front = view->viewSet().front();
        if (c.escape) {
            // The shown days kept their hours.
            EXPECT_GT(bluePixels(front->renderToImage()), 100);
            continue;
        }
        // The new days' hours are awaited: blank, never drawn here meanwhile.
        EXPECT_TRUE(front->eventsView()->awaitingDrawing());
        EXPECT_EQ(bluePixels(front->renderToImage()), 0);
        gate->release();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (WeekdayView* col : view->viewSet())
                if (col->eventsView()->cachedView().isNull()) return false;
            return true;
        }));
        for (WeekdayView* col : view->viewSet()) {
            EXPECT_GT(bluePixels(col->renderToImage()), 100)
                << dateOf(col->date()).toString().toStdString();
            EXPECT_FALSE(col->hitRects().empty());
        }
    }
}

}  // namespace
