#pragma once

#include "data/EventDay.h"
#include "weekview/WDSubview.h"

#include <QImage>
#include <QRectF>

#include <memory>

namespace foundation {
class ManualClock;
class Timer;
}  // namespace foundation

// The hour area of a day column: the 24 hours of the day, which the column
// sizes and moves up and down to scroll the hours. The column draws the hour
// grid and the timed events into it; the area keeps that drawing as an image
// and shows the image on every display, so that scrolling the hours costs one
// image draw. While one of its events is dragged it keeps a second image, of
// what the drag does not change, so that each step of the drag draws only the
// moving event over it. It also holds the frame of the column's selected
// event, whose top and bottom bands of 5 points are handles for dragging its
// start and end.
class WDEventsView final : public WDSubview {
    Q_OBJECT

public:
    // What a drag that begins at a point of the selection frame changes.
    enum DragOperation { DragNone = 0, DragStart = 1, DragMove = 2, DragEnd = 3 };
    static constexpr double kHandleHeight = 5.0;

    // `parent` is the column that owns the area and draws into it.
    WDEventsView(const QRectF& frame, kit::View* parent);
    ~WDEventsView() override;
    static WDEventsView* initWithFrameAndParent(const QRectF& frame, kit::View* parent) {
        return new WDEventsView(frame, parent);
    }

    kit::View* wdv() const { return wdv_; }

    // The column's place in the week view (2 first, 3 middle, 4 last, 5 the
    // only column); 0 until the week view first places the column.
    void setPositionInView(int position) { cellPosition_ = position; }
    int cellPosition() const { return cellPosition_; }

    // Whether displays show the cached image (when there is one).
    void setUseCache(bool use) { useCacheDrawing_ = use; }
    bool useCacheDrawing() const { return useCacheDrawing_; }
    const QImage& cachedView() const { return cachedView_; }
    // The layers the column draws: 1 grid and boxes, 2 texts and grey-out, 3 all.
    int drawRequest() const { return drawRequest_; }

    QMenu* menuForEvent(const kit::Event& event) override;

    // -- The selection frame, in the area's coordinates (y its bottom edge);
    // a handle band exists only where the event's start or end may be dragged.
    void setSelectionRect(const QRectF& rect, bool topHandle, bool botHandle);
    void clearSelectionRect();
    QRectF selectionRect() const { return selectionRect_; }
    bool selectionActive() const { return selectionActive_; }
    void resetCursorRects() override;
    // The cursors over the part of the frame in sight: up-down over the handle
    // bands, the open hand over the rest.
    void configureMousePointers();
    // What a drag from `point` changes; the top band wins where both overlap.
    int operationForDragAtPoint(const QPointF& point) const;

    // -- Drawing
    void drawRect(kit::Graphics& g, const QRectF& dirtyRect) override;
    // Draws the column's content anew into the cached image.
    void redrawCache();
    // Takes `image`, drawn elsewhere as redrawCache draws it, as the cached image.
    void adoptCache(QImage image);
    // A drawing of the cached image made elsewhere later on: its ticket, and
    // the image, taken only when no other drawing was made or asked for since.
    int requestCacheDrawing() {
        awaitingDrawing_ = true;
        return ++cacheTicket_;
    }
    bool adoptCacheDrawing(int ticket, const QImage& image);
    // A drawing was asked for and none was made since: an area without a
    // cached image then shows its hours blank rather than drawing them here.
    bool awaitingDrawing() const { return awaitingDrawing_; }
    // Draws now, directly, without touching the cached image.
    void forcedRedraw();

    // -- The picture under a dragged event: the grid and the events drawn
    // before the dragged one, drawn the way the cached image is. The column
    // asks for it while it draws a drag and drops it when the drag or its
    // content changes.
    void makeDragBackdrop();
    void dropDragBackdrop() { dragBackdrop_ = QImage(); }
    // The picture when there is one of the area's present size.
    const QImage* dragBackdrop() const;
    bool inBackdropDrawing() const { return inBackdropDrawing_; }

    // -- Hovering an event: the pointer resting on a timed event's box for
    // kHoverDelay opens the event's hover beside the box, as the full-day
    // rows, the birthdays and the notes of the header open theirs. The hover
    // stays while the pointer goes to it; resting on another event shows that
    // one. The pointer gone from the event for kDehoverDelay, and not on the
    // hover, the hover closes.
    static constexpr double kHoverDelay = 0.6;
    static constexpr double kDehoverDelay = 0.5;
    // Tests run the delay on a clock of their own (null: the real one).
    static void setTimerClock(foundation::ManualClock* clock);
    void mouseMoved(const kit::Event& event) override;
    void mouseExited(const kit::Event& event) override;
    // A press, a drag or a key ends a hover that has not opened yet.
    void cancelHover();
    bool hoverPending() const;
    EventDayPtr hoveredEvent() const { return hovered_; }

private:
    void openHover();
    // The pointer is off the event whose hover it opened: the hover closes
    // after kDehoverDelay unless the pointer comes back or is on the hover.
    void leftHoveredEvent();

    // The content drawn as for the cached image, into a new image.
    QImage drawnIntoImage();

    kit::View* wdv_ = nullptr;
    int cellPosition_ = 0;
    bool useCacheDrawing_ = true;
    QImage cachedView_;
    // Counts the drawings of the cached image made or asked for.
    int cacheTicket_ = 0;
    bool awaitingDrawing_ = false;
    QImage dragBackdrop_;
    bool inBackdropDrawing_ = false;
    int drawRequest_ = 3;
    QRectF selectionRect_;
    bool selectionActive_ = false;
    bool mayAdjustTop_ = false;
    bool mayAdjustBot_ = false;
    std::unique_ptr<foundation::Timer> hoverTimer_;
    std::unique_ptr<foundation::Timer> dehoverTimer_;
    EventDayPtr hovered_;       // the event under the resting pointer
    EventDayPtr shownByHover_;  // the event whose hover the pointer opened
};
