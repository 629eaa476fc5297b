// The year page on screen: its drawing, the live move and live resize, and the
// drag image of a day.

#include "yearview/YearView.h"

#include "data/AppearanceStamp.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TestHook.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "yearview/YearViewCell.h"

#include <QPainter>
#include <QPointer>
#include <QRegion>

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

namespace {

using TestHook = foundation::TestHook<int>;

TestHook& afterPictureDrawn() {
    static foundation::NeverDestroyed<TestHook> hook;
    return *hook;
}

}  // namespace

void YearView::drawRect(kit::Graphics& g, const QRectF& dirtyRect) {
    YearViewModel::refreshToday();
    const bool cellsDrawn =
        model_->drawPage(g, bounds(), dirtyRect, YearViewModel::Pass::Screen, inLiveResize(), this);
    drawn_.layout = model_->layout();
    if (cellsDrawn) shownOnScreen();
}

void YearView::shownOnScreen() {
    // The first drawing on screen of a page that no offscreen rendering has drawn
    // yet asks for the page's events.
    if (!model_->markInitialRedrawDone()) {
        if (YearPageJobHooks* jobs = YearPageJobHooks::shared()) jobs->startPopulatingView(this);
    }
    if (needToInformPopup) {
        needToInformPopup = false;
        // The popup slides to its new place in an animation of its own, which
        // must not run inside this drawing.
        foundation::onMain([] {
            if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->originatingViewMoved();
        });
    }
}

void YearView::redrawInBackground() {
    if (inLiveResize()) {
        setNeedsDisplay(true);
        return;
    }
    // A picture is drawn only for a page that changed since the one kept or
    // being drawn: a load that brought nothing new draws nothing.
    if (picture_.drawing) {
        if (pictureBegunFromPageAsItStands()) return;
    } else if (!picture_.wanted && keptDrawingIsCurrent()) {
        const double scale = devicePixelRatioF();
        const QImage kept = currentDrawingCache();
        if (!kept.isNull() && kept.devicePixelRatio() == scale &&
            kept.size() == QSize(qRound(width() * scale), qRound(height() * scale)))
            return;
    }
    // Until the newest picture is in, the page shows the one before it rather
    // than drawing what changed since on the main thread.
    picture_.wanted = true;
    if (picture_.drawing) {
        picture_.again = true;
        return;
    }
    startPicture();
}

bool YearView::pictureBegunFromPageAsItStands() const {
    const std::shared_ptr<PictureJob> job = picture_.job;
    if (!picture_.drawing || !job || picture_.again) return false;
    YearViewModel::refreshToday();
    const DrawnState& begun = picture_.state;
    const double scale = devicePixelRatioF();
    if (begun.appearance != appearance::stamp() || begun.today != YearViewModel::todayValue() ||
        job->scale != scale || job->transform != widgetTransform() ||
        job->pixels != QSize(qRound(width() * scale), qRound(height() * scale)))
        return false;
    bool same = true;
    model_->forEachCell([&](const YearViewCellPtr& cell, int day, int month) {
        if (cell->version() != begun.cellVersions[size_t(month - 1) * 31 + size_t(day - 1)])
            same = false;
    });
    return same;
}

void YearView::startScheduledPicture() {
    if (!picture_.scheduled) return;
    picture_.scheduled = false;
    if (picture_.drawing || inLiveResize()) return;
    redrawInBackground();
}

void YearView::setAfterPictureDrawnForTesting(std::function<void(int)> hook) {
    afterPictureDrawn().set(std::move(hook));
}

void YearView::startPicture() {
    picture_.scheduled = false;
    const bool forSlides = std::exchange(picture_.forSlides, false);
    // Its blank pixels are made by the thread that draws it.
    kit::View::CacheCanvas canvas = drawingCacheCanvas(kit::View::Pixels::Later);
    if (canvas.isNull()) {
        picture_.wanted = false;
        setNeedsDisplay(true);
        // The slides get a picture all the same.
        if (forSlides) drawOffscreenInBackground();
        return;
    }
    // What the drawing is made from, taken before it starts: a cell changed
    // while the job draws is drawn again by the next picture or repaint.
    YearViewModel::refreshToday();
    DrawnState state;
    state.valid = true;
    state.appearance = appearance::stamp();
    state.today = YearViewModel::todayValue();
    model_->forEachCell([&](const YearViewCellPtr& cell, int day, int month) {
        state.cellVersions[size_t(month - 1) * 31 + size_t(day - 1)] = cell->version();
    });
    picture_.drawing = true;
    picture_.again = false;
    ++picture_.begun;
    picture_.state = state;
    auto job = std::make_shared<PictureJob>();
    job->forSlides = forSlides;
    job->pixels = canvas.pixels;
    job->scale = canvas.scale;
    job->transform = canvas.transform;
    job->canvas = std::move(canvas);
    picture_.job = job;
    const QRectF bounds = this->bounds();
    QPointer<YearView> self(this);
    // On a kept thread: the fonts it loaded for the last picture draw this one.
    foundation::startKeptThread([self, model = model_, job, bounds] {
        const YearViewModel::Layout layout = drawPageInto(*model, job->canvas, bounds);
        afterPictureDrawn().call(model->year());
        if (job->forSlides) model->setCachedView(job->canvas.image);
        {
            std::lock_guard<std::mutex> guard(job->mutex);
            job->layout = layout;
            job->done = true;
        }
        job->drawn.notify_all();
        foundation::onMain([self, job] {
            if (self) self->pictureDrawn(job);
        });
    });
}

// A paint that finds no kept drawing for the page's size while a picture of
// it is being drawn waits for that picture: it began earlier than a drawing
// here would, and both would wait for the same cell settings.
void YearView::drawingCacheMissing() {
    const std::shared_ptr<PictureJob> job = picture_.job;
    if (!picture_.drawing || !job || inLiveResize()) return;
    // A picture begun before the looks or the day changed is drawn over here,
    // unless the page is being filled: then it is shown until the one drawn
    // after it comes in.
    YearViewModel::refreshToday();
    if (picture_.state.appearance != appearance::stamp() ||
        picture_.state.today != YearViewModel::todayValue()) {
        if (model_->eventsLoadedOnPage()) return;
        picture_.again = true;
    }
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        if (!job->drawn.wait_for(lock, std::chrono::seconds(1), [&job] { return job->done; }))
            return;
    }
    takePicture(*job);
}

// The window's paint that finds no kept drawing while a picture of the page
// at its present geometry is being drawn leaves the page to that picture,
// which repaints it when it comes: the window is not held up meanwhile.
// Paints into images and printers wait for it (drawingCacheMissing).
bool YearView::drawingCacheComing() {
    // A picture asked for in the work before this paint is begun now.
    if (picture_.scheduled && !picture_.drawing && !inLiveResize()) startScheduledPicture();
    const std::shared_ptr<PictureJob> job = picture_.job;
    if (!picture_.drawing || !job || inLiveResize()) return false;
    const double scale = devicePixelRatioF();
    if (job->scale != scale || job->transform != widgetTransform() ||
        job->pixels != QSize(qRound(width() * scale), qRound(height() * scale)))
        return false;
    {
        std::lock_guard<std::mutex> guard(job->mutex);
        // One drawn already is taken in now, without a wait.
        if (job->done) return false;
    }
    YearViewModel::refreshToday();
    if (picture_.state.appearance != appearance::stamp() ||
        picture_.state.today != YearViewModel::todayValue()) {
        // A picture begun before the looks or the day changed is no page to
        // show, unless the page is being filled: the one after it follows.
        if (model_->eventsLoadedOnPage()) return false;
        picture_.again = true;
    }
    // The first paint on screen asks for the page's events as a drawing does.
    shownOnScreen();
    return true;
}

void YearView::takePicture(PictureJob& job) {
    if (job.taken) return;
    job.taken = true;
    if (inLiveResize() || !adoptDrawingCache(std::move(job.canvas))) return;
    drawn_ = picture_.state;
    drawn_.layout = job.layout;
    job.adopted = true;
}

YearViewModel::Layout YearView::drawPageInto(YearViewModel& model, kit::View::CacheCanvas& canvas,
                                             const QRectF& bounds) {
    // As paintEvent draws the whole page into the kept drawing.
    canvas.makeImage();
    foundation::Guard guard(model.lock());
    const double scale = canvas.image.devicePixelRatio();
    QPainter painter(&canvas.image);
    painter.setRenderHints(canvas.hints);
    painter.setClipRegion(
        QRegion(QRect(QPoint(0, 0), (QSizeF(canvas.image.size()) / scale).toSize())));
    painter.setTransform(canvas.transform);
    painter.setClipRect(bounds, Qt::IntersectClip);
    kit::Graphics g(painter, false);
    model.drawPage(g, bounds, bounds, YearViewModel::Pass::Screen, false, nullptr);
    return model.layout();
}

void YearView::pictureDrawn(const std::shared_ptr<PictureJob>& job) {
    if (job != picture_.job) return;
    picture_.drawing = false;
    picture_.job.reset();
    takePicture(*job);
    const bool adopted = job->adopted;
    if (std::exchange(picture_.thenLoadSides, false)) loadSidePagesWithoutEvents();
    if (picture_.again && !inLiveResize()) {
        startPicture();
    } else {
        picture_.wanted = false;
        picture_.again = false;
        if (!adopted) setNeedsDisplay(true);
    }
    // What waited for the page is handed on once its last picture is in, not
    // one begun before what it shows was in.
    if (!picture_.drawing) picture_.first.reset();
}

namespace {

bool sameGrid(const YearViewModel::Layout& a, const YearViewModel::Layout& b) {
    return a.dayCellStartX == b.dayCellStartX && a.dayCellStartY == b.dayCellStartY &&
           a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight;
}

}  // namespace

// A cell's change is redrawn over the cell, its frame lines (one point beyond
// it) and a text that runs out of a low cell (one cell above and below).
void YearView::validateDrawingCache() {
    YearViewModel::refreshToday();
    const bool liveDrawing = inLiveResize();
    // A picture asked for in the work before this paint is begun now, and the
    // kept one shown until it is in.
    if (picture_.scheduled && !liveDrawing) startScheduledPicture();
    if (!liveDrawing) shownOnScreen();
    const std::uint64_t stamp = appearance::stamp();
    const int today = YearViewModel::todayValue();
    const YearViewModel::Layout l = model_->layout();
    const auto markCell = [&](int day, int month) {
        const QRectF frame(l.dayCellStartX + (month - 1) * l.cellWidth,
                           l.dayCellStartY - day * l.cellHeight, l.cellWidth, l.cellHeight);
        invalidateDrawingCacheInRect(frame.adjusted(-1.0, -l.cellHeight, 1.0, l.cellHeight));
    };
    // A page being filled shows the pictures its loader asks for after each
    // calendar and at the end, not the days it changed in between.
    const bool filling = !model_->eventsLoadedOnPage() && drawn_.valid && !liveDrawing;
    if (picture_.wanted && drawn_.valid && !liveDrawing) {
        // A picture asked for after the last change will show it: the page
        // shows the kept one until then instead of drawing here.
        if (picture_.again) return;
        // The picture being drawn shows what changed before it began; what
        // changed later is drawn here (and the whole page again once the
        // picture is in), or by the next picture while the page is filled.
        DrawnState& begun = picture_.state;
        if (begun.appearance != stamp || begun.today != today) {
            if (filling)
                picture_.again = true;
            else
                invalidateDrawingCache();
            return;
        }
        model_->forEachCell([&](const YearViewCellPtr& cell, int day, int month) {
            unsigned& seen = begun.cellVersions[size_t(month - 1) * 31 + size_t(day - 1)];
            const unsigned version = cell->version();
            if (version == seen || filling) return;
            seen = version;
            markCell(day, month);
        });
        return;
    }
    const bool all = !drawn_.valid || drawn_.appearance != stamp || drawn_.today != today ||
                     drawn_.liveDrawing != liveDrawing || !sameGrid(drawn_.layout, l);
    drawn_.valid = true;
    drawn_.appearance = stamp;
    drawn_.today = today;
    drawn_.liveDrawing = liveDrawing;
    model_->forEachCell([&](const YearViewCellPtr& cell, int day, int month) {
        unsigned& seen = drawn_.cellVersions[size_t(month - 1) * 31 + size_t(day - 1)];
        const unsigned version = cell->version();
        if (version == seen || (filling && !all)) return;
        seen = version;
        if (!all) markCell(day, month);
    });
    if (all) invalidateDrawingCache();
}

bool YearView::keptDrawingIsCurrent() const {
    if (!drawn_.valid || picture_.wanted || drawn_.appearance != appearance::stamp() ||
        drawn_.today != YearViewModel::todayValue() || drawn_.liveDrawing != inLiveResize() ||
        !sameGrid(drawn_.layout, model_->layout()))
        return false;
    bool current = true;
    model_->forEachCell([&](const YearViewCellPtr& cell, int day, int month) {
        if (cell->version() != drawn_.cellVersions[size_t(month - 1) * 31 + size_t(day - 1)])
            current = false;
    });
    return current;
}

bool YearView::inLiveResize() const {
    return kit::View::inLiveResize() || inSplitViewLiveResize_;
}

void YearView::viewWillStartLiveMove() {
    inSplitViewLiveResize_ = true;
    setDrawingCacheSuspended(true);
    kit::View::viewWillStartLiveResize();
}

void YearView::viewDidEndLiveMove() {
    inSplitViewLiveResize_ = false;
    setDrawingCacheSuspended(false);
    kit::View::viewDidEndLiveResize();
}

void YearView::viewWillStartLiveResize() {
    if (bounds().height() >= YearViewModel::kMinFullHeight) {
        // The kept drawing is the current look when nothing changed since it
        // was drawn; drawing the page again here would hold up the window.
        const QImage kept = keptDrawingIsCurrent() ? currentDrawingCache() : QImage();
        if (!kept.isNull())
            model_->setCachedView(kept);
        else
            model_->snapshotIntoCache(this);
    }
    inSplitViewLiveResize_ = true;
    setDrawingCacheSuspended(true);
    kit::View::viewWillStartLiveResize();
}

void YearView::viewDidEndLiveResize() {
    inSplitViewLiveResize_ = false;
    setDrawingCacheSuspended(false);
    kit::View::viewDidEndLiveResize();
    if (!isVisible_) return;
    needToInformPopup = true;
    if (bounds().height() < YearViewModel::kMinFullHeight) closeDayPopup();
    setNeedsDisplay(true);
    foundation::NotificationCenter::defaultCenter().post(kit::View::frameDidChangeNotification(),
                                                         this);
}

QPointF YearView::dragImagePosForDayAndMonth(int day, int month) const {
    const YearViewModel::Layout l = model_->layout();
    const double w = l.cellWidth;
    const double h = l.cellHeight;
    return QPointF(l.dayCellStartX + (month - 1) * w - 2.0, l.dayCellStartY - day * h + 1.0);
}

// The day's picture, one point larger on the right and bottom, at half opacity.
QImage YearView::dragImageForDayAndMonth(int day, int month) {
    const YearViewModel::Layout l = model_->layout();
    const double w = l.cellWidth;
    const double h = l.cellHeight;
    const double x = l.dayCellStartX + (month - 1) * w;
    const double y = l.dayCellStartY - day * h;
    const QImage captured = renderRectToImage(QRectF(x, y - 1.0, w + 1.0, h + 1.0));
    QImage image = kit::Image::withSize(kit::Image::sizeInPoints(captured));
    kit::Graphics g(image, false);
    g.drawImageAtPoint(captured, QPointF(0, 0), QRectF(), kit::CompositingOperation::SourceOver,
                       0.5);
    return image;
}
