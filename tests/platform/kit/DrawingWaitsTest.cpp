#include "platform/kit/Graphics.h"
#include "platform/kit/Path.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace kit;

namespace {

// A picture with something different in every row and column, half
// transparent in places.
QImage patterned(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qPremultiply(
                qRgba((x * 7 + y) % 256, (y * 5) % 256, (x ^ y) % 256, (x + y) % 3 ? 255 : 110));
    }
    return image;
}

struct Case {
    const char* name;
    double dpr;
    // Sets the painter up (transform, clip) and draws; the rows it covers, in
    // the painter's untransformed coordinates.
    std::function<void(QPainter&)> setUp;
    std::function<void(QPainter&)> draw;
    double top, bottom;
};

QImage painted(const Case& c, bool banded) {
    QImage target(int(300 * c.dpr), int(420 * c.dpr), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(c.dpr);
    target.fill(QColor(250, 240, 230));
    QPainter p(&target);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    c.setUp(p);
    if (banded)
        paintInBands(p, c.top, c.bottom, [&] { c.draw(p); });
    else
        c.draw(p);
    p.end();
    return target;
}

}  // namespace

// A picture or a fill drawn in bands has the pixels of the same drawing made
// at once: pictures mirrored, scaled and blended, fills with fractional edges
// or through a clip of several parts, at whole and fractional resolutions.
TEST(PaintInBands, DrawsThePixelsOfOneDrawing) {
    const QImage picture = patterned(260, 380);
    const auto none = [](QPainter&) {};
    const auto mirrored = [](QPainter& p) {
        p.translate(0, 400.25);
        p.scale(1, -1);
    };
    const auto twoParts = [](QPainter& p) {
        p.setClipRegion(QRegion(10, 5, 120, 400) + QRegion(150, 30, 140, 300));
    };
    const auto drawPicture = [&](QPainter& p) {
        p.setOpacity(0.7);
        p.drawImage(QRectF(12.5, 10.25, 260, 380), picture);
    };
    const auto drawScaled = [&](QPainter& p) {
        p.drawImage(QRectF(3, 7.5, 290, 401), picture, QRectF(10, 10, 200, 300));
    };
    const auto fillRect = [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 300, 420), QColor(30, 120, 60, 140));
    };
    const auto fillFractional = [](QPainter& p) {
        p.fillRect(QRectF(3.3, 5.6, 280.4, 400.7), QColor(200, 20, 120, 160));
    };
    const std::vector<Case> cases = {
        {"fill, fractional edges", 1, none, fillFractional, 5.6, 406.3},
        {"fill, fractional edges, mirrored", 1, mirrored, fillFractional, 0, 400},
        {"picture", 1, none, drawPicture, 10.25, 390.25},
        {"picture mirrored", 1, mirrored, drawPicture, 10, 391},
        {"picture scaled", 1, none, drawScaled, 7.5, 408.5},
        {"picture, clip of two parts", 1, twoParts, drawPicture, 10, 391},
        {"fill, clip of two parts", 1, twoParts, fillRect, 0, 420},
        {"rows underestimated", 1, none, fillFractional, 100, 300},
        {"fill, two pixels a point", 2, twoParts, fillFractional, 5, 407},
        {"picture, two pixels a point", 2, mirrored, drawPicture, 10, 391},
        {"picture, 1.5 pixels a point", 1.5, none, drawPicture, 10, 391},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(painted(c, true), painted(c, false));
    }
}

// A tall picture the main thread draws through Graphics never waits for Qt's
// global thread pool: with every thread of the pool held, the drawing still
// ends (the pool's threads let go on their own after a long while, which
// fails the test).
TEST(PaintInBands, ATallPictureDrawsWhileQtsThreadPoolIsBusy) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore release;
    std::atomic<int> held{0};
    std::atomic<int> gaveUp{0};
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            ++held;
            if (!release.tryAcquire(1, 30000)) ++gaveUp;
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return held == threads; }, 30));

    const QImage picture = patterned(400, 600);
    QImage target(420, 640, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    {
        Graphics g(target, false);
        g.drawImage(picture, QRectF(5.5, 10, 400, 600), QRectF(), CompositingOperation::SourceOver,
                    0.8);
        g.setFillColor(QColor(0, 0, 200, 90));
        g.fillRect(QRectF(0, 0, 420, 640));
    }
    release.release(threads);
    pool->waitForDone();
    EXPECT_EQ(gaveUp, 0);
}

// The main thread never waits for the kept shadows: while a job thread holds
// them, it draws its shadows afresh, the pixels of the kept ones.
TEST(KeptShadows, TheMainThreadDrawsWhileAJobHoldsThem) {
    const auto drawn = [] {
        QImage image(120, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        Graphics g(image, false);
        g.setShadow(QPointF(3, -3), 5, QColor(0, 0, 0, 150));
        Path box;
        box.appendRoundedRect(QRectF(20, 20, 50, 40), 5, 5);
        g.setFillColor(QColor(40, 90, 200));
        g.fill(box);
        g.fillRect(QRectF(80, 30, 20, 30));
        return image;
    };
    const QImage kept = drawn();

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, ended = false, gaveUp = false;
    std::thread job([&] {
        const auto hold = Graphics::holdShadowCache();
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        gaveUp = !changed.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    const long long hits = Graphics::shadowCacheHits();
    const QImage whileHeld = drawn();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    changed.notify_all();
    job.join();
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(Graphics::shadowCacheHits(), hits);
    EXPECT_EQ(whileHeld, kept);
}
