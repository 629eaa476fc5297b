// A window's first paint prepared before the window shows: the backing store
// made at the window's size with its pages taken in by another thread, which
// is stopped before the store may be made anew; what the window shows is what
// an unprepared window shows.

#include "KitTestViews.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowFirstPaint.h"
#include "support/TestSupport.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace kit;

namespace {

const QColor kBar(200, 40, 60);

// A window whose content shows a bar across its top and one down its left
// side, so that a picture of the wrong size or place differs.
std::unique_ptr<Window> barWindow(const QSizeF& size) {
    auto w = std::make_unique<Window>(QRectF(QPointF(60, 40), size));
    auto* content = new kittest::DrawingView(QRectF(QPointF(), size), true, [](Graphics& g) {
        g.setFillColor(kBar);
        g.fillRect(QRectF(0, 0, 10000, 30));
        g.fillRect(QRectF(0, 0, 40, 10000));
    });
    content->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    w->setContentView(content);
    return w;
}

// What the window's backing store holds once its first paint is in.
QImage firstFrame(Window& w) {
    QWidget* widget = w.widget();
    QWindow* handle = widget->windowHandle();
    if (!handle || !testsupport::waitUntil([&] { return handle->isExposed(); })) return {};
    QImage frame;
    const bool painted = testsupport::waitUntil([&] {
        frame = widget->screen()->grabWindow(widget->winId()).toImage();
        return frame.size() == widget->size() && frame.pixelColor(20, 15) == kBar;
    });
    return painted ? frame.convertToFormat(QImage::Format_RGB32) : QImage();
}

// The first frame of an unprepared window of `size`.
QImage unpreparedFrame(const QSizeF& size) {
    const std::unique_ptr<Window> plain = barWindow(size);
    plain->orderFront();
    QImage frame = firstFrame(*plain);
    plain->orderOut();
    return frame;
}

class ReleaseHold {
public:
    ~ReleaseHold() { FirstPaintPreparation::holdForTesting(false); }
};

}  // namespace

// Prepared while hidden, the window has its store at its size and every page
// of it taken in before it is shown; its first frame is an unprepared one's.
TEST(WindowFirstPaint, StoreReadyBeforeShowAndFrameUnchanged) {
    const QSizeF size(700, 500);
    const std::unique_ptr<Window> w = barWindow(size);
    w->prepareFirstPaint();
    FirstPaintPreparation* preparation = w->firstPaintPreparation();
    ASSERT_TRUE(preparation);
    const QBackingStore* store = w->widget()->backingStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->size(), w->widget()->size());
    EXPECT_FALSE(w->widget()->isVisible());
    EXPECT_GE(preparation->pages(), size_t(700 * 500 * 4 / 4096));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !preparation->running(); }));
    EXPECT_EQ(preparation->pagesTakenIn(), preparation->pages());

    w->orderFront();
    const QImage frame = firstFrame(*w);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame == unpreparedFrame(size));
    w->orderOut();
}

// A window whose size changes after it was prepared: before it is shown (it
// is prepared again at the new size as it shows), and once it is shown by the
// program or by the window system (the other thread stops before the store is
// made anew). Its first frame at the new size is an unprepared window's.
TEST(WindowFirstPaint, SizeChangedAfterPreparing) {
    enum class Change { BeforeShow, ByProgram, ByWindowSystem };
    struct Case {
        const char* name;
        Change change;
    };
    const QSizeF prepared(400, 300), shown(640, 480);
    const QImage expected = unpreparedFrame(shown);
    ASSERT_FALSE(expected.isNull());
    for (const Case& c : {Case{"before show", Change::BeforeShow},
                          Case{"by the program once shown", Change::ByProgram},
                          Case{"by the window system once shown", Change::ByWindowSystem}}) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Window> w = barWindow(prepared);
        ReleaseHold release;
        // The other thread waits before its first page until stopped or let go.
        FirstPaintPreparation::holdForTesting(true);
        w->prepareFirstPaint();
        FirstPaintPreparation* preparation = w->firstPaintPreparation();
        ASSERT_TRUE(preparation);
        ASSERT_TRUE(preparation->running());
        if (c.change == Change::BeforeShow) {
            w->setFrame(QRectF(w->frame().topLeft(), shown));
            w->orderFront();
            // Prepared again, at the size it shows at.
            EXPECT_EQ(preparation->preparedSize(), w->widget()->size());
        } else {
            w->orderFront();
            QWindow* handle = w->widget()->windowHandle();
            ASSERT_TRUE(handle);
            ASSERT_TRUE(testsupport::waitUntil([&] { return handle->isExposed(); }));
            ASSERT_TRUE(testsupport::runQueuedCalls());
            // Painted at the prepared size: the thread goes on.
            EXPECT_TRUE(preparation->running());
            if (c.change == Change::ByProgram) {
                w->setFrame(QRectF(w->frame().topLeft(), shown));
            } else {
                handle->resize(shown.toSize());
                ASSERT_TRUE(
                    testsupport::waitUntil([&] { return w->widget()->size() == shown.toSize(); }));
            }
            EXPECT_FALSE(preparation->running());
            EXPECT_EQ(preparation->pagesTakenIn(), 0u);
        }
        const QImage frame = firstFrame(*w);
        FirstPaintPreparation::holdForTesting(false);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), shown.toSize());
        EXPECT_TRUE(frame == expected);
        w->orderOut();
    }
}

// Moved once it is shown (the window manager's bars told, the window fitted
// again), the window draws nothing anew: the picture it shows just moves. A
// new size draws it at once.
TEST(WindowFirstPaint, MoveDrawsNothingNewSizeDraws) {
    Window w(QRectF(60, 40, 400, 300));
    auto* content = new kittest::DrawingView(QRectF(0, 0, 400, 300), true);
    content->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    w.setContentView(content);
    w.orderFront();
    ASSERT_TRUE(testsupport::waitUntil([&] { return content->draws > 0; }));
    ASSERT_TRUE(testsupport::runQueuedCalls());
    const int drawn = content->draws;
    // Either would draw within the call.
    w.setFrame(QRectF(80, 50, 400, 300));
    EXPECT_EQ(content->draws, drawn);
    w.setFrame(QRectF(80, 50, 420, 300));
    EXPECT_GT(content->draws, drawn);
    w.orderOut();
}
