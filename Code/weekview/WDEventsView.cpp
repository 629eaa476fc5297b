#include "weekview/WDEventsView.h"

#include "platform/foundation/Timer.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "shell/EventHoverHooks.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekdayView.h"

#include <cmath>

namespace {

foundation::ManualClock*& hoverClock() {
    static foundation::ManualClock* clock = nullptr;
    return clock;
}

}  // namespace

WDEventsView::WDEventsView(const QRectF& frame, kit::View* parent)
    : WDSubview(frame),
      wdv_(parent),
      hoverTimer_(std::make_unique<foundation::Timer>(hoverClock())),
      dehoverTimer_(std::make_unique<foundation::Timer>(hoverClock())) {
    // The part of the hours in sight, followed while Zolt is active, also
    // while another of its windows (Find, say) has the keyboard.
    addTrackingArea(kit::TrackingArea::create(
        QRectF(),
        kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::MouseMoved |
            kit::TrackingArea::ActiveInActiveApp | kit::TrackingArea::InVisibleRect,
        this));
}

// The timer goes with the view, so that none fires for a column that is gone.
WDEventsView::~WDEventsView() = default;

// -- Hovering an event ------------------------------------------------------------

void WDEventsView::setTimerClock(foundation::ManualClock* clock) {
    hoverClock() = clock;
}

bool WDEventsView::hoverPending() const {
    return hoverTimer_->isActive();
}

void WDEventsView::cancelHover() {
    hoverTimer_->stop();
    hovered_ = nullptr;
}

void WDEventsView::mouseMoved(const kit::Event& event) {
    auto* column = qobject_cast<WeekdayView*>(wdv_);
    if (!column) return;
    const QPointF p = column->convertPointFromView(event.locationInWindow(), nullptr);
    // The header lies over the top of the hours: what it covers is its own.
    WDHeaderView* header = column->headerView();
    const bool underHeader = header && !header->isHidden() && header->frame().contains(p);
    const EventDayPtr hit = underHeader ? nullptr : column->eventAtLocation(p);
    if (hit == hovered_) return;
    hoverTimer_->stop();
    hovered_ = hit;
    // Back on the event whose hover is open: it stays as it is.
    if (hit && hit == shownByHover_) {
        dehoverTimer_->stop();
        return;
    }
    leftHoveredEvent();
    if (!hit) return;
    hoverTimer_->start(kHoverDelay, false, [this] { openHover(); });
}

void WDEventsView::mouseExited(const kit::Event&) {
    // Left before the opening: nothing was shown. An open hover stays a
    // moment, so that the pointer can go to its buttons.
    cancelHover();
    leftHoveredEvent();
}

void WDEventsView::leftHoveredEvent() {
    EventHoverHooks* hover = EventHoverHooks::shared();
    if (!shownByHover_ || !hover || !hover->windowOpen() || dehoverTimer_->isActive()) return;
    dehoverTimer_->start(kDehoverDelay, false, [this] {
        shownByHover_ = nullptr;
        if (EventHoverHooks* open = EventHoverHooks::shared(); open && open->windowOpen())
            open->closeWindowUnlessPointerOn(this);
    });
}

void WDEventsView::openHover() {
    hoverTimer_->stop();
    auto* column = qobject_cast<WeekdayView*>(wdv_);
    const EventDayPtr event = hovered_;
    // A record the column no longer lists (a reload, a drag) is not shown.
    if (!column || !event || !column->containsEvent(event)) return;
    EventHoverHooks* hover = EventHoverHooks::shared();
    if (!hover) return;
    shownByHover_ = event;
    dehoverTimer_->stop();
    hover->showWindowForEventAtRectInView(event, column->visibleRectForEvent(event), this);
}

QMenu* WDEventsView::menuForEvent(const kit::Event& event) {
    return wdv_ ? wdv_->menuForEvent(event) : nullptr;
}

// -- The selection frame --------------------------------------------------------

void WDEventsView::setSelectionRect(const QRectF& rect, bool topHandle, bool botHandle) {
    selectionRect_ = rect;
    selectionActive_ = true;
    mayAdjustTop_ = topHandle;
    mayAdjustBot_ = botHandle;
    discardCursorRects();
    configureMousePointers();
    if (kit::Window* w = window()) w->invalidateCursorRectsForView(this);
}

void WDEventsView::clearSelectionRect() {
    selectionActive_ = false;
    discardCursorRects();
    if (kit::Window* w = window()) w->invalidateCursorRectsForView(this);
}

void WDEventsView::resetCursorRects() {
    kit::View::resetCursorRects();
    addCursorRect(kit::makeRect(0, 0, 1, 1), kit::Cursor::arrowCursor());
    if (selectionActive_) configureMousePointers();
}

void WDEventsView::configureMousePointers() {
    double sx = kit::minX(selectionRect_), sy = kit::minY(selectionRect_);
    const double sw = kit::width(selectionRect_);
    double sh = kit::height(selectionRect_);
    // The header's title row covers the top of the part in sight.
    const QRectF visible = visibleRect();
    const float bottom = float(kit::minY(visible));
    const float top = float(kit::minY(visible) + kit::height(visible) - WeekdayView::kTitleHeight);
    if (sy > top || sy + sh < bottom) return;
    if (mayAdjustTop_) {
        if (sy + sh < top)
            addCursorRect(kit::makeRect(sx, sy + sh - kHandleHeight, sw, kHandleHeight),
                          kit::Cursor::resizeUpDownCursor());
        sh -= kHandleHeight;
    }
    if (mayAdjustBot_) {
        if (sy > bottom)
            addCursorRect(kit::makeRect(sx, sy, sw, kHandleHeight),
                          kit::Cursor::resizeUpDownCursor());
        sy += kHandleHeight;
        sh -= kHandleHeight;
    }
    if (sy + sh > top) sh = top - sy;
    if (sy < bottom) {
        sh -= bottom - sy;
        sy = bottom;
    }
    addCursorRect(kit::makeRect(sx, sy, sw, sh), kit::Cursor::openHandCursor());
}

int WDEventsView::operationForDragAtPoint(const QPointF& point) const {
    const double sx = kit::minX(selectionRect_), sy = kit::minY(selectionRect_);
    const double sw = kit::width(selectionRect_), sh = kit::height(selectionRect_);
    const double px = point.x(), py = point.y();
    if (px < sx || px > sx + sw) return DragNone;
    if (py < sy || py > sy + sh) return DragNone;
    if (mayAdjustTop_ && py >= sy + sh - kHandleHeight) return DragStart;
    if (mayAdjustBot_ && py <= sy + kHandleHeight) return DragEnd;
    return DragMove;
}

namespace {

// Whether an image made for bounds of some size (rounded up to whole pixels)
// was made for `bounds`.
bool fitsBounds(const QImage& image, const QRectF& bounds) {
    const QSizeF size = kit::Image::sizeInPoints(image);
    return std::abs(size.width() - bounds.width()) < 1 &&
           std::abs(size.height() - bounds.height()) < 1;
}

}  // namespace

// -- Drawing ----------------------------------------------------------------------

void WDEventsView::drawRect(kit::Graphics& g, const QRectF&) {
    const QRectF b = bounds();
    if (!inCacheDrawing_) {
        // Drawn live under the image, so that the image serves every position.
        if (WeekdayView::drawsLeftSeparator(cellPosition_)) {
            g.setStrokeColor(kit::ColorScheme::shade(kit::Color::lightGray()));
            g.setDefaultLineWidth(1.0);
            g.strokeLine(QPointF(kit::minX(b) + 0.5, kit::minY(b)),
                         QPointF(kit::minX(b) + 0.5, kit::maxY(b)));
        }
        // An image of another size (the column was resized since) would be
        // stretched: the content is drawn directly until the next rebuild.
        // Paper takes shapes and text, never the picture.
        if (g.destination() != kit::Graphics::Destination::Print) {
            if (useCacheDrawing_ && !cachedView_.isNull() && fitsBounds(cachedView_, b)) {
                g.drawImage(cachedView_, b);
                return;
            }
            // A painter draws the hours: they show when its drawing arrives,
            // the last drawing as it was until then.
            if (useCacheDrawing_ && awaitingDrawing_) {
                if (!cachedView_.isNull())
                    g.drawImage(cachedView_,
                                QRectF(kit::minX(b), kit::minY(b),
                                       kit::Image::sizeInPoints(cachedView_).width(),
                                       kit::Image::sizeInPoints(cachedView_).height()));
                return;
            }
            drawRequest_ = 3;
        }
    }
    if (auto* column = qobject_cast<WeekdayView*>(wdv_)) column->drawEventsView(this, g);
}

void WDEventsView::redrawCache() {
    ++cacheTicket_;
    awaitingDrawing_ = false;
    dropDragBackdrop();
    cachedView_ = drawnIntoImage();
}

void WDEventsView::adoptCache(QImage image) {
    ++cacheTicket_;
    awaitingDrawing_ = false;
    dropDragBackdrop();
    drawRequest_ = 3;
    cachedView_ = std::move(image);
}

bool WDEventsView::adoptCacheDrawing(int ticket, const QImage& image) {
    if (ticket != cacheTicket_) return false;
    adoptCache(image);
    return true;
}

QImage WDEventsView::drawnIntoImage() {
    const bool wasCacheDrawing = inCacheDrawing_;
    inCacheDrawing_ = true;
    const QRectF b = bounds();
    QImage image = kit::Image::withSize(b.size(), devicePixelRatioF());
    drawRequest_ = 3;
    if (!image.isNull()) {
        kit::Graphics g(image, true);
        g.setDestination(kit::Graphics::Destination::Image);
        drawRect(g, b);
    }
    inCacheDrawing_ = wasCacheDrawing;
    return image;
}

void WDEventsView::makeDragBackdrop() {
    inBackdropDrawing_ = true;
    dragBackdrop_ = drawnIntoImage();
    inBackdropDrawing_ = false;
}

const QImage* WDEventsView::dragBackdrop() const {
    return !dragBackdrop_.isNull() && fitsBounds(dragBackdrop_, bounds()) ? &dragBackdrop_
                                                                          : nullptr;
}

void WDEventsView::forcedRedraw() {
    const bool wasCacheDrawing = inCacheDrawing_, wasUsingCache = useCacheDrawing_;
    inCacheDrawing_ = false;
    useCacheDrawing_ = false;
    display();
    inCacheDrawing_ = wasCacheDrawing;
    useCacheDrawing_ = wasUsingCache;
}
