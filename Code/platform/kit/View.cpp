/*
 * Maps views with floating-point frames and bounds onto integer Qt widgets. A view's y axis points
 * up unless it is flipped. syncGeometry rounds each frame outward to whole widget pixels and keeps
 * the leftover fraction in subpixel_, which widgetTransform adds back when drawing. The subview
 * list and Qt's parentage and stacking are kept in step by insertSubview and removeFromSuperview,
 * and the window is told of each change. Painting calls drawRect directly or goes through an
 * optional cached image; a marks counter lets a canvas taken through drawingCacheCanvas be checked
 * when adoptDrawingCache takes it back.
 */
#include "platform/kit/View.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/AccessibleElement.h"
#include "platform/kit/Application.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/Event.h"
#include "platform/kit/FocusRingOverlay.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/Screen.h"
#include "platform/kit/ScreenUpdates.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"

#include <QBackingStore>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// How many drawings of views run on this thread now, one inside another.
thread_local int drawingDepth = 0;

// Marks a view's drawing while it runs.
class DrawingScope final {
public:
    // A depth rather than a flag: a drawing started inside another leaves isDrawing true until the
    // outer scope ends.
    DrawingScope() { ++drawingDepth; }
    ~DrawingScope() { --drawingDepth; }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;
};

// Removes floating-point dust before rounding to pixels, so that 2.9999999 is 3.
double clean(double v) {
    // For example, 2.9999999 becomes 2999999.9 after scaling, rounds to 3000000 and comes back as
    // 3.0, so a later floor gives 3 and not 2.
    return std::round(v * 1e6) / 1e6;
}

// The pixel format of what a painter paints into (the window's backing store,
// a pixmap or an image), so that the drawing cache is drawn exactly as the
// target would be.
QImage::Format targetFormat(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image)
        return static_cast<QImage*>(device)->format();
    if (device && device->devType() == QInternal::Pixmap)
        return static_cast<QPixmap*>(device)->hasAlphaChannel()
                   ? QImage::Format_ARGB32_Premultiplied
                   : QImage::Format_RGB32;
    // Any other device, or a painter with no engine, is taken as premultiplied ARGB.
    // paintFromCache compares this format with the cached image, so a wrong guess costs only a
    // rebuild.
    return QImage::Format_ARGB32_Premultiplied;
}

// Whether a paint goes into the window's own pixels (its backing store), as
// opposed to an image, pixmap or printer the widget is rendered into.
bool paintsWindowPixels(QPainter& painter, const QWidget* widget) {
    QPaintEngine* engine = painter.paintEngine();
    QBackingStore* store = widget->backingStore();
    // Comparing paint devices is enough: rendering into a pixmap or image uses another device even
    // for the same widget.
    return engine && store && engine->paintDevice() == store->paintDevice();
}

// The pixel format and painter hints the last cache was made with: a canvas
// for a view that was not painted yet is made the way its paint will most
// likely want it (a guess the paint checks, drawing anew when it was wrong).
// Before any paint, the guess is the format of windows' backing stores on the
// platform: premultiplied with alpha on X11, opaque elsewhere (offscreen).
struct WidgetPixels {
    QImage::Format format = QImage::Format_RGB32;
    QPainter::RenderHints hints = QPainter::TextAntialiasing;
};
QImage::Format platformWindowFormat() {
    return QGuiApplication::platformName() == QLatin1String("xcb")
               ? QImage::Format_ARGB32_Premultiplied
               : QImage::Format_RGB32;
}
WidgetPixels& lastWidgetPixels() {
    // Set once from the platform name, then overwritten by paintFromCache each time it builds a
    // cache image, so later canvases copy the latest real paint.
    static WidgetPixels pixels{platformWindowFormat(), QPainter::TextAntialiasing};
    return pixels;
}

}  // namespace

struct View::DrawingCache {
    QImage image;
    QTransform transform;  // the widget transform it was drawn with
    QPainter::RenderHints hints;
    // Each marked rectangle is rounded outward and widened by a pixel on each side before it is
    // added.
    QRegion marked;  // in widget coordinates
    // Starts true, so the first use of a new cache redraws every pixel. While it is set, marked is
    // left empty.
    bool all = true;
    // adoptDrawingCache compares this with the count stored in a canvas; any change in between
    // means the canvas may be stale.
    std::uint64_t marks = 0;  // grows with every mark
    // While set, paintEvent draws directly and leaves the image as it is. Marks still accumulate
    // for when the suspension ends.
    bool suspended = false;
};

QString View::frameDidChangeNotification() {
    return QStringLiteral("ViewFrameDidChange");
}
QString View::boundsDidChangeNotification() {
    return QStringLiteral("ViewBoundsDidChange");
}

// Mouse tracking makes Qt deliver moves with no button held, and mouseMoveEvent hands them to the
// application. With no parent yet, syncGeometry only resizes the widget to the rounded frame.
View::View(const QRectF& frame) : QWidget(nullptr), frame_(frame) {
    installAccessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    syncGeometry();
}

View::~View() {
    // Subviews go first, while this object is still a View they can detach from.
    const auto subs = subviews_;
    subviews_.clear();
    for (View* v : subs) {
        v->superview_ = nullptr;
        delete v;
    }
    if (superview_) {
        auto& s = superview_->subviews_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
        superview_ = nullptr;
    }
    // Areas that other shared owners keep alive then report a null view.
    for (auto& a : areas_) a->view_ = nullptr;
}

// -- Geometry

void View::setFrame(const QRectF& frame) {
    foundation::requireMainThread("View::setFrame");
    const QRectF old = frame_;
    // An unchanged frame returns here, so no resize, tracking update or notification follows.
    if (equalRects(old, frame)) return;
    frame_ = frame;
    syncGeometry();
    // Subviews autoresize only when the size changes; a move alone leaves them in place.
    const bool resized = !equalSizes(old.size(), frame.size());
    if (resized && autoresizesSubviews_) resizeSubviewsWithOldSize(old.size());
    trackingDirty_ = true;
    if (Window* w = window()) w->geometryChanged();
    // Posted only when postsFrame_ is set, and only after geometry, autoresizing and the window
    // have been updated.
    if (postsFrame_)
        foundation::NotificationCenter::defaultCenter().post(frameDidChangeNotification(), this);
}

void View::setFrameOrigin(const QPointF& origin) {
    setFrame(QRectF(origin, frame_.size()));
}

void View::setFrameSize(const QSizeF& size) {
    setFrame(QRectF(frame_.topLeft(), size));
}

void View::setBoundsOrigin(const QPointF& origin) {
    foundation::requireMainThread("View::setBoundsOrigin");
    if (equalPoints(origin, boundsOrigin_)) return;
    boundsOrigin_ = origin;
    // Subview widget positions depend on this origin (syncGeometry subtracts it), so they are
    // placed again.
    syncSubviewGeometry();
    update();
    trackingDirty_ = true;
    if (Window* w = window()) w->geometryChanged();
    if (postsBounds_)
        foundation::NotificationCenter::defaultCenter().post(boundsDidChangeNotification(), this);
}

void View::resizeSubviewsWithOldSize(const QSizeF& oldSize) {
    // Works on a copy, so a subview that changes the hierarchy while it resizes does not disturb
    // the loop.
    const auto subs = subviews_;
    for (View* v : subs) v->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// Shares `delta` among the flexible parts (margin before, size, margin after) of
// one axis in proportion to their present sizes, or evenly when they are all 0.
void shareAxis(double delta, double& before, double& size, double& after, bool flexBefore,
               bool flexSize, bool flexAfter) {
    const int count = int(flexBefore) + int(flexSize) + int(flexAfter);
    // With nothing flexible, the whole change goes to the trailing margin, which keeps the view at
    // its offset from the leading edge.
    if (count == 0 || delta == 0.0) {
        after += delta;
        return;
    }
    // Negative parts count as 0 here. Example: delta 30 with a flexible leading margin of 10 and a
    // flexible size of 20 gives total 30, so the margin grows by 10 and the size by 20.
    const double total = (flexBefore ? std::max(0.0, before) : 0.0) +
                         (flexSize ? std::max(0.0, size) : 0.0) +
                         (flexAfter ? std::max(0.0, after) : 0.0);
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        return total > 0 ? delta * std::max(0.0, part) / total : delta / count;
    };
    const double b = share(flexBefore, before), s = share(flexSize, size);
    before += b;
    size += s;
    // The trailing margin takes whatever is left, its own share included, so the parts always add
    // up to delta exactly.
    after += delta - b - s;
}

}  // namespace

void View::resizeWithOldSuperviewSize(const QSizeF& oldSize) {
    View* sv = superview();
    if (!sv || autoresizingMask_ == NotSizable) return;
    const QRectF b = sv->bounds();
    // Positions are taken relative to the superview's bounds origin. right and top are the margins
    // past the far edge, measured against the old size.
    double x = frame_.x() - b.x(), w = frame_.width(), right = oldSize.width() - x - w;
    double y = frame_.y() - b.y(), h = frame_.height(), top = oldSize.height() - y - h;
    // Example: old width 100, new width 150, x 10, width 50, only WidthSizable set: the width gets
    // all 50, giving 100, and the right margin stays 40.
    shareAxis(b.width() - oldSize.width(), x, w, right, autoresizingMask_ & MinXMargin,
              autoresizingMask_ & WidthSizable, autoresizingMask_ & MaxXMargin);
    shareAxis(b.height() - oldSize.height(), y, h, top, autoresizingMask_ & MinYMargin,
              autoresizingMask_ & HeightSizable, autoresizingMask_ & MaxYMargin);
    // Negative sizes that come out of shrinking are clamped to 0. The origin is moved back to
    // superview coordinates.
    setFrame(QRectF(x + b.x(), y + b.y(), std::max(0.0, w), std::max(0.0, h)));
}

// Starts from bounds and intersects it with every ancestor's bounds, each converted into this
// view's coordinates. The result is empty once the view is scrolled or clipped fully out.
QRectF View::visibleRect() const {
    QRectF r = bounds();
    const View* v = this;
    while (View* sv = v->superview_) {
        r = intersectionRect(r, convertRectFromView(sv->bounds(), sv));
        v = sv;
    }
    return r;
}

namespace {

ClipView* enclosingClipView(const View* view) {
    for (View* v = view->superview(); v; v = v->superview())
        if (auto* clip = qobject_cast<ClipView*>(v)) return clip;
    return nullptr;
}

}  // namespace

bool View::scrollPoint(const QPointF& point) {
    ClipView* clip = enclosingClipView(this);
    if (!clip) return false;
    // Returns true whenever a clip view exists, even if the point needs no scroll.
    clip->scrollToPoint(convertPointToView(point, clip));
    return true;
}

bool View::scrollRectToVisible(const QRectF& rect) {
    ClipView* clip = enclosingClipView(this);
    if (!clip) return false;
    const QRectF r = convertRectToView(rect, clip);
    const QRectF seen = clip->bounds();
    // Along one axis: the least move of [lo, lo + size) that covers [from, to);
    // when the rectangle is larger, its start stays in sight, or its end when
    // `keepEnd` (the top of an unflipped view).
    auto shift = [](double lo, double size, double from, double to, bool keepEnd) {
        if (keepEnd) {
            if (from < lo) lo = from;
            if (to > lo + size) lo = to - size;
        } else {
            if (to > lo + size) lo = to - size;
            if (from < lo) lo = from;
        }
        return lo;
    };
    // Example, unflipped, with visible y 0 to 100: a rect from 150 to 180 gives 80. A rect from
    // 150 to 300 gives 200 and shows its end; a flipped clip would give 150 and show its start.
    const QPointF to(shift(seen.x(), seen.width(), r.x(), maxX(r), false),
                     shift(seen.y(), seen.height(), r.y(), maxY(r), !clip->isFlipped()));
    // Already in place: nothing is scrolled.
    if (equalPoints(to, seen.topLeft())) return false;
    const QPointF before = seen.topLeft();
    clip->scrollToPoint(to);
    // Compares with the origin before the call, so a scroll the clip view limits to no movement
    // also reports false.
    return !equalPoints(clip->bounds().topLeft(), before);
}

ScrollView* View::enclosingScrollView() const {
    for (View* v = superview(); v; v = v->superview())
        if (auto* sv = qobject_cast<ScrollView*>(v)) return sv;
    return nullptr;
}

bool View::superviewIsFlipped() const {
    if (superview_) return superview_->isFlipped();
    QWidget* parent = parentWidget();
    if (!parent) return false;
    // Without a superview, a view with no parent widget counts as unflipped.
    Window* w = Window::forWidget(parent);
    // A window's content view stands in window coordinates (y upwards); a view
    // inside a plain Qt widget stands in its pixels (y downwards).
    return !(w && w->contentView() == this);
}

void View::syncGeometry() {
    const QPointF oldSubpixel = subpixel_;
    const QSize oldSize = size();
    const double w = std::max(0.0, frame_.width()), h = std::max(0.0, frame_.height());
    QWidget* parent = parentWidget();
    QRectF px(0, 0, w, h);
    if (superview_) {
        const QRectF b = superview_->bounds();
        const double x = frame_.x() - b.x();
        // Below an unflipped superview, y is measured from the top. Example: superview bounds
        // height 100, frame y 10, height 20 puts the widget at y 70.
        const double y =
            superview_->isFlipped() ? frame_.y() - b.y() : b.height() - (frame_.y() - b.y()) - h;
        // Adds the superview's own fraction, so offsets below a pixel build up through the chain
        // rather than being lost at each level.
        px = QRectF(x + superview_->subpixel_.x(), y + superview_->subpixel_.y(), w, h);
    } else if (parent) {
        px = superviewIsFlipped() ? QRectF(frame_.x(), frame_.y(), w, h)
                                  : QRectF(frame_.x(), parent->height() - frame_.y() - h, w, h);
    }
    // The origin is floored and the far edge ceiled, so the widget covers every pixel the frame
    // touches. Example: x 10.25 with width 5 gives widget x 10, width 6 and a subpixel of 0.25.
    const double x0 = std::floor(clean(px.x())), y0 = std::floor(clean(px.y()));
    const double x1 = std::ceil(clean(px.x() + px.width()));
    const double y1 = std::ceil(clean(px.y() + px.height()));
    subpixel_ = QPointF(clean(px.x() - x0), clean(px.y() - y0));
    const QRect g(int(x0), int(y0), std::max(0, int(x1 - x0)), std::max(0, int(y1 - y0)));
    // A view without a parent widget only gets its size; its position stays under Qt's control.
    if (parent)
        setGeometry(g);
    else
        resize(g.size());
    // Subviews are placed from this view's subpixel offset, so they re-sync only when that offset
    // or the widget size changes.
    if (subpixel_ != oldSubpixel || g.size() != oldSize) syncSubviewGeometry();
}

void View::syncSubviewGeometry() {
    for (View* v : subviews_) v->syncGeometry();
    update();
}

// -- Hierarchy

View* View::superview() const {
    return superview_;
}

// Appending puts the view frontmost, since later subviews stack above earlier ones.
void View::addSubview(View* view) {
    insertSubview(view, subviews_.size());
}

void View::addSubview(View* view, Ordering place, View* relativeTo) {
    if (!view) return;
    // The view is taken out first, so the index of relativeTo is counted without it.
    if (view->superview_ == this) detachSubview(view);
    auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
    size_t index;
    // When relativeTo is null or not a subview, Above means frontmost (the end) and Below means
    // backmost (index 0).
    if (!relativeTo || it == subviews_.end())
        index = place == Ordering::Above ? subviews_.size() : 0;
    else
        index = size_t(it - subviews_.begin()) + (place == Ordering::Above ? 1 : 0);
    insertSubview(view, index);
}

void View::detachSubview(View* view) {
    subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), view), subviews_.end());
}

void View::insertSubview(View* view, size_t index) {
    foundation::requireMainThread("View::addSubview");
    // Refuses null, the view itself and any ancestor of this view, because adding an ancestor
    // would make a cycle.
    if (!view || view == this || isDescendantOf(view)) return;
    // The old window is recorded before moving, so window notifications go out only when the
    // window really changes.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        detachSubview(view);
    } else if (view->superview_) {
        // willRemoveSubview is called only when the view changes superview; reordering within this
        // view skips it.
        view->superview_->willRemoveSubview(view);
        view->superview_->detachSubview(view);
    }
    // An index past the end clamps to the end.
    index = std::min(index, subviews_.size());
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + long(index), view);
    // setParentWidget sets syncingWidget_, so Qt's reparenting does not change hidden_.
    if (view->parentWidget() != this) view->setParentWidget(this);
    // Keep Qt's stacking in the order of the subviews.
    if (index + 1 < subviews_.size())
        view->stackUnder(subviews_[index + 1]);
    else
        view->raise();
    view->syncGeometry();
    // Reparenting in Qt leaves the widget hidden, so it is shown again unless the view itself is
    // hidden.
    if (!view->hidden_) view->showWidget(true);
    view->viewDidMoveToSuperview();
    // notifyMovedToWindow also walks this view's subviews.
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    didAddSubview(view);
    if (Window* w = window()) w->geometryChanged();
}

void View::removeFromSuperview() {
    foundation::requireMainThread("View::removeFromSuperview");
    Window* oldWindow = window();
    // Told while window() still finds this view through its widget parents.
    if (oldWindow) oldWindow->viewWillLeave(this);
    if (superview_) {
        superview_->willRemoveSubview(this);
        superview_->detachSubview(this);
        superview_->update();
        superview_ = nullptr;
    }
    // Hidden before being unparented, so the widget that becomes top-level does not appear as a
    // window of its own.
    if (parentWidget()) {
        showWidget(false);
        setParentWidget(nullptr);
    }
    // Called even when the view had no superview.
    viewDidMoveToSuperview();
    if (oldWindow) {
        notifyMovedToWindow();
        oldWindow->geometryChanged();
    }
}

void View::replaceSubview(View* oldView, View* newView) {
    auto it = std::find(subviews_.begin(), subviews_.end(), oldView);
    if (it == subviews_.end() || !newView) return;
    // The index is taken before removal, so the new view lands in the old one's stacking position.
    // Nothing happens if oldView is not a subview or newView is null.
    const size_t index = size_t(it - subviews_.begin());
    oldView->removeFromSuperview();
    insertSubview(newView, index);
}

// Counts the view itself, so isDescendantOf(this) is true.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

View* View::rootView() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return const_cast<View*>(v);
}

// Null when the top-level widget does not belong to a Window.
Window* View::window() const {
    return Window::forWidget(QWidget::window());
}

// Depth-first: this view first, then each subview's subtree in back-to-front order.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (View* v : subviews_)
        if (View* found = v->viewWithTag(tag)) return found;
    return nullptr;
}

void View::notifyMovedToWindow() {
    Window* now = window();
    // lastWindow_ makes repeated calls harmless. A view whose window has not changed returns
    // before visiting its subviews.
    if (now == lastWindow_) return;
    lastWindow_ = now;
    trackingDirty_ = true;
    viewDidMoveToWindow();
    for (View* v : subviews_) v->notifyMovedToWindow();
}

// -- Visibility

void View::setHidden(bool hidden) {
    foundation::requireMainThread("View::setHidden");
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        // The window is told before the widget hides.
        if (Window* w = window()) w->viewWillLeave(this);
        showWidget(false);
    } else if (parentWidget()) {
        showWidget(true);
    }
    if (Window* w = window()) w->geometryChanged();
}

void View::setVisible(bool visible) {
    // Calls made while syncingWidget_ is set come from showWidget or setParentWidget and go
    // straight to Qt, so they never rewrite hidden_.
    if (syncingWidget_) {
        QWidget::setVisible(visible);
        return;
    }
    // Someone called QWidget's hide, show or setVisible: the kit's state follows.
    setHidden(!visible);
    // A view standing alone (a top-level widget) is shown as asked.
    if (visible && !parentWidget()) showWidget(true);
}

void View::showWidget(bool shown) {
    // The previous flag is restored rather than cleared, so a nested call leaves an outer one
    // still marked.
    const bool was = syncingWidget_;
    syncingWidget_ = true;
    QWidget::setVisible(shown);
    syncingWidget_ = was;
}

void View::setParentWidget(QWidget* parent) {
    const bool was = syncingWidget_;
    syncingWidget_ = true;
    setParent(parent);
    syncingWidget_ = was;
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void View::setAlphaValue(double alpha) {
    foundation::requireMainThread("View::setAlphaValue");
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    // The effect exists only below full opacity. Example: 1.5 clamps to 1.0 and removes any
    // effect; 0.5 creates or reuses one owned by this view.
    if (alpha_ < 1.0) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha_);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
}

// -- Display

QTransform View::widgetTransform() const {
    // Maps view coordinates to widget pixels: add the subpixel offset, flip unflipped views across
    // the frame height, then remove the bounds origin. Example: unflipped, frame height 100,
    // origin 0: view y 10 becomes widget y 90.
    QTransform t;
    t.translate(subpixel_.x(), subpixel_.y());
    if (!isFlipped()) {
        t.translate(0, frame_.height());
        t.scale(1, -1);
    }
    t.translate(-boundsOrigin_.x(), -boundsOrigin_.y());
    return t;
}

void View::setNeedsDisplay(bool needs) {
    foundation::requireMainThread("View::setNeedsDisplay");
    // Passing false only clears the flag; an update already queued still paints.
    needsDisplay_ = needs;
    if (!needs) return;
    invalidateDrawingCache();
    update();
}

void View::setNeedsDisplayInRect(const QRectF& rect) {
    foundation::requireMainThread("View::setNeedsDisplayInRect");
    // An empty rect changes nothing, not even needsDisplay_.
    if (isEmptyRect(rect)) return;
    needsDisplay_ = true;
    invalidateDrawingCacheInRect(rect);
    // Mapped to widget pixels, rounded outward and widened by one pixel on each side. This matches
    // the region marked in the cache, so pixels at the edges are painted too.
    update(widgetTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void View::setCachesDrawing(bool on) {
    foundation::requireMainThread("View::setCachesDrawing");
    if (on == cachesDrawing()) return;
    // Turning caching off drops the image and all marks; turning it on starts a fresh cache with
    // all set.
    cache_ = on ? std::make_unique<DrawingCache>() : nullptr;
}

void View::setDrawingCacheSuspended(bool suspended) {
    foundation::requireMainThread("View::setDrawingCacheSuspended");
    // Does nothing for a view without a cache.
    if (cache_) cache_->suspended = suspended;
}

void View::invalidateDrawingCache() {
    if (!cache_) return;
    cache_->all = true;
    // Counting marks lets adoptDrawingCache see marks made after its canvas was taken.
    ++cache_->marks;
}

void View::invalidateDrawingCacheInRect(const QRectF& rect) {
    // While the whole image is already due, a region would add nothing.
    if (!cache_ || cache_->all || isEmptyRect(rect)) return;
    cache_->marked += widgetTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1);
    ++cache_->marks;
}

bool View::cacheFitsWidget() const {
    // Needs a whole-pixel origin, a frame size equal to the widget size and a non-empty widget. A
    // width of 10.5 always fails, since the widget width is a whole number.
    return subpixel_.isNull() && QSizeF(size()) == frame_.size() && !size().isEmpty();
}

void View::CacheCanvas::makeImage() {
    // Does nothing when the image already exists or the canvas is null.
    if (!image.isNull() || isNull()) return;
    image = QImage(pixels, format);
    image.setDevicePixelRatio(scale);
    image.setDotsPerMeterX(dotsPerMeter.width());
    image.setDotsPerMeterY(dotsPerMeter.height());
    // Cleared to transparent, matching how paintFromCache clears a region before drawing it.
    image.fill(Qt::transparent);
}

View::CacheCanvas View::drawingCacheCanvas(Pixels pixels) const {
    foundation::requireMainThread("View::drawingCacheCanvas");
    // An empty canvas when the view has no cache or does not fill its widget exactly.
    if (!cache_ || !cacheFitsWidget()) return {};
    const double dpr = devicePixelRatioF();
    const QSize size(qRound(width() * dpr), qRound(height() * dpr));
    const QTransform t = widgetTransform();
    const DrawingCache& c = *cache_;
    // The kept picture tells how the widget is painted; without one (the view
    // was not painted yet, or not at this size) the last cache of any view does.
    const bool kept = !c.image.isNull() && c.transform == t && c.image.size() == size &&
                      c.image.devicePixelRatio() == dpr;
    CacheCanvas canvas;
    canvas.transform = t;
    canvas.hints = kept ? c.hints : lastWidgetPixels().hints;
    canvas.marks = c.marks;
    canvas.pixels = size;
    canvas.scale = dpr;
    canvas.format = kept ? c.image.format() : lastWidgetPixels().format;
    // Dots per inch become dots per meter. For example, 96 dpi gives 3780, the same value
    // paintFromCache computes, so its kept check accepts the picture.
    canvas.dotsPerMeter = QSize(qRound(logicalDpiX() / 0.0254), qRound(logicalDpiY() / 0.0254));
    // With any other Pixels value the image is left for makeImage to build later.
    if (pixels == Pixels::Now) canvas.makeImage();
    return canvas;
}

QImage View::currentDrawingCache() const {
    foundation::requireMainThread("View::currentDrawingCache");
    // Gives an image only when nothing is marked and the widget transform is unchanged; otherwise
    // a null image.
    if (!cache_ || cache_->all || !cache_->marked.isEmpty() || cache_->image.isNull() ||
        cache_->transform != widgetTransform())
        return QImage();
    return cache_->image;
}

bool View::adoptDrawingCache(CacheCanvas canvas) {
    foundation::requireMainThread("View::adoptDrawingCache");
    // A view that has moved off whole pixels, lost its cache or sends an empty image gets false
    // and keeps its picture.
    if (!cache_ || canvas.image.isNull() || !cacheFitsWidget()) return false;
    DrawingCache& c = *cache_;
    const double dpr = devicePixelRatioF();
    // The canvas is refused if scale, transform or pixel size changed after it was taken.
    if (canvas.transform != widgetTransform() || canvas.image.devicePixelRatio() != dpr ||
        canvas.image.size() != QSize(qRound(width() * dpr), qRound(height() * dpr)))
        return false;
    // Format and dots per meter are not compared here; paintFromCache's kept check rebuilds the
    // image if they differ.
    c.image = std::move(canvas.image);
    c.transform = canvas.transform;
    c.hints = canvas.hints;
    // A mark made since the canvas was taken may be newer than its drawing, and
    // a repaint in between may have drawn it into the picture just replaced.
    c.all = c.marks != canvas.marks;
    c.marked = QRegion();
    update();
    return true;
}

void View::display() {
    needsDisplay_ = true;
    invalidateDrawingCache();
    // While screen updates are off, the paint is queued and handed to ScreenUpdates instead of
    // painting now.
    if (!ScreenUpdates::areEnabled()) {
        update();
        ScreenUpdates::displayWhenEnabled(this);
        return;
    }
    // repaint paints right away instead of queueing, so the view is drawn before display returns.
    repaint();
}

void View::displayIfNeeded() {
    if (needsDisplay_) display();
    // Subviews are visited whether or not this view needed display.
    for (View* v : subviews_) v->displayIfNeeded();
}

void View::displayRect(const QRectF& rect) {
    if (!ScreenUpdates::areEnabled()) {
        setNeedsDisplayInRect(rect);
        ScreenUpdates::displayWhenEnabled(this);
        return;
    }
    // Unlike setNeedsDisplayInRect, this leaves needsDisplay_ unchanged.
    invalidateDrawingCacheInRect(rect);
    repaint(widgetTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Draws nothing by default.
void View::drawRect(Graphics&, const QRectF&) {}

bool View::isDrawing() {
    return drawingDepth > 0;
}

void View::paintEvent(QPaintEvent* event) {
    const DrawingScope drawing;
    QPainter p(this);
    // A suspended cache, or a paint the cache declines, falls through to drawing directly.
    if (cache_ && !cache_->suspended && paintFromCache(p, event->region())) {
        needsDisplay_ = false;
        return;
    }
    const QTransform t = widgetTransform();
    p.setTransform(t);
    // The paint rectangle is mapped back into view coordinates and clipped to bounds. If that
    // leaves nothing, drawRect is given all of bounds.
    const QRectF dirty = intersectionRect(t.inverted().mapRect(QRectF(event->rect())), bounds());
    // The widget can be up to a pixel larger than the frame after rounding, so drawing is held to
    // bounds.
    p.setClipRect(bounds(), Qt::IntersectClip);
    Graphics g(p, isFlipped());
    g.setFlippedQuery([this] { return isFlipped(); });
    drawRect(g, dirty.isEmpty() ? bounds() : dirty);
    needsDisplay_ = false;
}

// The cache holds the widget's pixels as paintEvent would paint them: same
// transform, clip, pixel format, scale and resolution, so that a copy from it
// equals a drawing on the spot. Only a view that fills its widget exactly (no
// fraction of a pixel at its edges) can take it.
bool View::paintFromCache(QPainter& p, const QRegion& region) {
    DrawingCache& c = *cache_;
    const QTransform t = widgetTransform();
    // Here the cache never paints: paintEvent draws directly.
    if (!cacheFitsWidget()) {
        // A view sliding through fractions of a pixel keeps its picture for
        // the place it comes to rest in; marks made meanwhile still count.
        const double dpr = devicePixelRatioF();
        // Compared with the frame size in device pixels, the size the picture will have once the
        // view rests on whole pixels again. A size change drops the picture.
        if (c.image.size() != QSize(qRound(frame_.width() * dpr), qRound(frame_.height() * dpr))) {
            c.image = QImage();
            c.all = true;
        }
        return false;
    }
    const double dpr = devicePixelRatioF();
    const QSize pixels(qRound(width() * dpr), qRound(height() * dpr));
    // The cache takes the target's format, so copying it gives the same pixels a direct paint
    // would.
    const QImage::Format format = targetFormat(p);
    const int dotsX = qRound(logicalDpiX() / 0.0254), dotsY = qRound(logicalDpiY() / 0.0254);
    const auto kept = [&] {
        return c.image.size() == pixels && c.image.devicePixelRatio() == dpr &&
               c.image.format() == format && c.transform == t && c.image.dotsPerMeterX() == dotsX &&
               c.image.dotsPerMeterY() == dotsY;
    };
    if (!kept()) {
        // The window's first paint need not wait for a picture on its way: the
        // paint leaves the view to its picture, which repaints it when it comes.
        if (paintsWindowPixels(p, this) && drawingCacheComing() && !kept()) return true;
        if (!kept()) drawingCacheMissing();
    }
    if (!kept()) {
        // The new image is left unfilled because all is set, which clears and redraws every pixel
        // of it below.
        c.image = QImage(pixels, format);
        c.image.setDevicePixelRatio(dpr);
        c.image.setDotsPerMeterX(dotsX);
        c.image.setDotsPerMeterY(dotsY);
        c.transform = t;
        c.all = true;
        // The increase makes any canvas taken before this rebuild stale.
        ++c.marks;
        // Remembered so the next canvas for an unpainted view guesses this format and these hints.
        lastWidgetPixels() = {format, p.renderHints()};
    }
    // Marks it makes are included in this redraw, because the region is chosen after it.
    validateDrawingCache();
    const QRegion redraw = c.all ? QRegion(rect()) : c.marked.intersected(rect());
    // Cleared before drawing, so marks drawRect makes land in the next repaint.
    c.all = false;
    c.marked = QRegion();
    if (!redraw.isEmpty()) {
        // Marks made while drawing (a drawing that asks for more) stay for the
        // next repaint.
        c.hints = p.renderHints();
        QPainter cp(&c.image);
        cp.setRenderHints(c.hints);
        // Source mode is needed: a transparent fill in the default SourceOver mode would leave the
        // old pixels.
        cp.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : redraw) cp.fillRect(r, Qt::transparent);
        cp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        cp.setClipRegion(redraw);
        cp.setTransform(t);
        const QRectF dirty =
            intersectionRect(t.inverted().mapRect(QRectF(redraw.boundingRect())), bounds());
        cp.setClipRect(bounds(), Qt::IntersectClip);
        Graphics g(cp, isFlipped());
        g.setFlippedQuery([this] { return isFlipped(); });
        drawRect(g, dirty.isEmpty() ? bounds() : dirty);
    }
    // Each rect of the paint region is copied from the image at device scale. Example: r (10, 0,
    // 20, 5) at scale 2 reads source (20, 0, 40, 10).
    for (const QRect& r : region)
        paintInBands(p, r.top(), r.bottom() + 1, [&] {
            p.drawImage(QRectF(r), c.image,
                        QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        });
    // True even when only a copy was made, so paintEvent does not draw again.
    return true;
}

void View::drawHierarchy(QPainter& painter, const QRectF& dirtyRect) {
    // Draws this view, then subviews back to front, then plain Qt child widgets, all through one
    // painter; save and restore keep each step's clip and transform.
    const DrawingScope drawing;
    painter.save();
    painter.setClipRect(bounds(), Qt::IntersectClip);
    {
        Graphics g(painter, isFlipped());
        g.setFlippedQuery([this] { return isFlipped(); });
        drawRect(g, intersectionRect(dirtyRect, bounds()));
    }
    for (View* sub : subviews_) {
        // Hidden subviews and fully transparent ones are skipped together with their subtrees.
        if (sub->hidden_ || sub->alpha_ <= 0.0) continue;
        const QTransform t = sub->transformToSuperview();
        // The dirty rect is taken into the subview's coordinates; a subview outside it is not
        // drawn.
        const QRectF subDirty = intersectionRect(t.inverted().mapRect(dirtyRect), sub->bounds());
        if (isEmptyRect(subDirty)) continue;
        painter.save();
        painter.setWorldTransform(t, true);
        // Opacity multiplies down the tree, so a subview at 0.5 inside one at 0.5 draws at 0.25.
        painter.setOpacity(painter.opacity() * sub->alpha_);
        sub->drawHierarchy(painter, subDirty);
        painter.restore();
    }
    // Plain Qt widgets inside the view (the insides of controls) draw themselves
    // in the view's pixels.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Subviews were drawn above, and separate windows are not part of this view's pixels.
        if (!w || qobject_cast<View*>(w) || w->isHidden() || w->isWindow()) continue;
        painter.save();
        // Undoing the widget transform brings the painter back to widget pixels, where w->pos() is
        // measured.
        painter.setWorldTransform(widgetTransform().inverted(), true);
        w->render(&painter, w->pos(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
    painter.restore();
}

QImage View::renderToImage(double scale) {
    return renderRectToImage(bounds(), scale);
}

QImage View::renderRectToImage(const QRectF& rect, double scale) {
    // The image is sized to the rect, not to the view.
    QImage image = Image::withSize(rect.size(), scale);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);
    QTransform t;
    // An unflipped view is flipped across the rect height, so its y 0 lands on the bottom row of
    // the image. Example: height 50 maps y 0 to row 50.
    if (!isFlipped()) {
        t.translate(0, rect.height());
        t.scale(1, -1);
    }
    t.translate(-rect.x(), -rect.y());
    p.setTransform(t);
    // The rect given serves as the dirty rect, so only what falls inside it is drawn.
    drawHierarchy(p, rect);
    return image;
}

// -- Conversions

QTransform View::transformToSuperview() const {
    // With matching flippedness the transform only translates. Otherwise y is mirrored: y maps to
    // dy - y.
    const bool same = isFlipped() == superviewIsFlipped();
    const double dx = frame_.x() - boundsOrigin_.x();
    // Example of a flip: frame y 10, height 40, origin 0 maps y 0 to 50 and y 40 to 10; the bounds
    // origin cancels out at the edge.
    const double dy =
        same ? frame_.y() - boundsOrigin_.y() : frame_.y() + frame_.height() + boundsOrigin_.y();
    return QTransform(1, 0, 0, same ? 1 : -1, dx, dy);
}

QTransform View::transformToWindow() const {
    QTransform t;
    const View* v = this;
    for (;;) {
        // QTransform applies the left factor first, so each superview's step is added after the
        // ones below it.
        t = t * v->transformToSuperview();
        if (!v->superview_) break;
        v = v->superview_;
    }
    QWidget* parent = v->parentWidget();
    if (!parent) return t;
    Window* w = Window::forWidget(parent);
    // A window's content view is already in window coordinates.
    if (w && w->contentView() == v) return t;
    // A view inside a plain Qt widget: its superview coordinates are that widget's
    // pixels; go on through Qt to the top-level widget and turn y upwards.
    QWidget* top = parent->QWidget::window();
    // The offset from the parent widget to its top-level widget, in Qt pixels.
    const QPoint offset = parent->mapTo(top, QPoint(0, 0));
    t = t * QTransform::fromTranslate(offset.x(), offset.y());
    // Turns y upwards within the top-level widget's height.
    t = t * QTransform(1, 0, 0, -1, 0, top->height());
    return t;
}

// A null from view means window coordinates. Both views go through window coordinates, so they
// need not share a superview.
QPointF View::convertPointFromView(const QPointF& p, const View* from) const {
    const QPointF inWindow = from ? from->transformToWindow().map(p) : p;
    return transformToWindow().inverted().map(inWindow);
}

// A null to view gives window coordinates.
QPointF View::convertPointToView(const QPointF& p, const View* to) const {
    const QPointF inWindow = transformToWindow().map(p);
    return to ? to->transformToWindow().inverted().map(inWindow) : inWindow;
}

QRectF View::convertRectFromView(const QRectF& r, const View* from) const {
    const QRectF inWindow = from ? from->transformToWindow().mapRect(r) : r;
    return transformToWindow().inverted().mapRect(inWindow);
}

QRectF View::convertRectToView(const QRectF& r, const View* to) const {
    const QRectF inWindow = transformToWindow().mapRect(r);
    return to ? to->transformToWindow().inverted().mapRect(inWindow) : inWindow;
}

QSizeF View::convertSizeToView(const QSizeF& s, const View* to) const {
    const QRectF r = convertRectToView(QRectF(QPointF(0, 0), s), to);
    return QSizeF(std::abs(r.width()), std::abs(r.height()));
}

QRectF View::convertRectToScreen(const QRectF& r) const {
    const QRectF inWindow = convertRectToView(r, nullptr);
    if (Window* w = window()) return w->convertRectToScreen(inWindow);
    // Not in a kit window: go through Qt's global coordinates.
    QWidget* top = QWidget::window();
    const QPoint g = top->mapToGlobal(QPoint(0, 0));
    // The window rect is turned back into a Qt rect with y down inside the top-level widget,
    // shifted by its global position, and then passed to Screen.
    return Screen::fromQtRect(QRectF(g.x() + inWindow.x(),
                                     g.y() + top->height() - inWindow.y() - inWindow.height(),
                                     inWindow.width(), inWindow.height()));
}

QPointF View::convertPointFromScreen(const QPointF& p) const {
    if (Window* w = window()) return convertPointFromView(w->convertPointFromScreen(p), nullptr);
    QWidget* top = QWidget::window();
    const QPoint g = top->mapToGlobal(QPoint(0, 0));
    const QPointF q = Screen::toQtPoint(p);
    // The same path run backwards: screen point to Qt global coordinates, then local to the
    // top-level widget with y flipped upwards, then from window coordinates to this view.
    return convertPointFromView(QPointF(q.x() - g.x(), top->height() - (q.y() - g.y())), nullptr);
}

// -- Events

View* View::hitTest(const QPointF& point) {
    // A hidden view hides its whole subtree from hits.
    if (hidden_) return nullptr;
    // The point is in superview coordinates, tested against the frame with the superview's
    // flippedness.
    if (!kit::mouseInRect(point, frame_, superviewIsFlipped())) return nullptr;
    const QPointF local = transformToSuperview().inverted().map(point);
    // Walked in reverse, so the frontmost subview wins. If no subview is hit, this view is the
    // answer.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local)) return hit;
    return this;
}

bool View::mouseInRect(const QPointF& point, const QRectF& rect) const {
    return kit::mouseInRect(point, rect, isFlipped());
}

QMenu* View::menu() const {
    return menu_;
}

void View::setMenu(QMenu* menu) {
    menu_ = menu;
}

QMenu* View::menuForEvent(const Event&) {
    return menu_;
}

void View::rightMouseDown(const Event& event) {
    // When there is a menu it pops up and the event stops here; otherwise the event goes up the
    // responder chain.
    if (QMenu* m = menuForEvent(event)) {
        ContextMenu::popUp(m, event, this);
        return;
    }
    Responder::rightMouseDown(event);
}

void View::setAcceptsTouchEvents(bool on) {
    acceptsTouches_ = on;
    // Keeps Qt's attribute in step, so Qt delivers touch events to the widget at all.
    setAttribute(Qt::WA_AcceptTouchEvents, on);
}

Responder* View::nextResponder() const {
    // An explicit next responder wins. After it comes the superview, and for a window's content
    // view the window.
    if (Responder* r = Responder::nextResponder()) return r;
    if (superview_) return superview_;
    if (Window* w = window(); w && w->contentView() == this) return w;
    return nullptr;
}

// -- Tracking areas and cursor rectangles

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    // Null and duplicate areas are ignored.
    if (!area || std::find(areas_.begin(), areas_.end(), area) != areas_.end()) return;
    area->view_ = this;
    areas_.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    removeTrackingArea(area.get());
}

void View::removeTrackingArea(const TrackingArea* area) {
    auto it = std::find_if(areas_.begin(), areas_.end(),
                           [area](const auto& a) { return a.get() == area; });
    if (it == areas_.end()) return;
    (*it)->view_ = nullptr;
    // The window forgets the area too, so no enter or exit remains pending for it.
    if (Window* w = window()) w->forgetTrackingArea(area);
    areas_.erase(it);
}

void View::addCursorRect(const QRectF& rect, const Cursor& cursor) {
    // Empty rectangles are not kept.
    if (isEmptyRect(rect)) return;
    cursorRects_.emplace_back(rect, cursor);
}

void View::discardCursorRects() {
    cursorRects_.clear();
}

bool View::inLiveResize() const {
    Window* w = window();
    return w && w->inLiveResize();
}

// -- Qt input, handed to the application's routing

void View::mousePressEvent(QMouseEvent* event) {
    // Every mouse, wheel and key event goes to the application's routing and not to Qt's default
    // handling.
    Application::shared().handleQtMouseEvent(this, event);
}
void View::mouseReleaseEvent(QMouseEvent* event) {
    Application::shared().handleQtMouseEvent(this, event);
}
void View::mouseDoubleClickEvent(QMouseEvent* event) {
    Application::shared().handleQtMouseEvent(this, event);
}
void View::mouseMoveEvent(QMouseEvent* event) {
    Application::shared().handleQtMouseEvent(this, event);
}
void View::wheelEvent(QWheelEvent* event) {
    Application::shared().handleQtWheelEvent(this, event);
}
void View::keyPressEvent(QKeyEvent* event) {
    Application::shared().handleQtKeyEvent(this, event);
}
void View::keyReleaseEvent(QKeyEvent* event) {
    Application::shared().handleQtKeyEvent(this, event);
}
void View::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // An area the keyboard reached wears the ring controls wear.
    if ((focusPolicy() & Qt::TabFocus) &&
        (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        FocusRingOverlay::showOn(this);
    Window* w = window();
    // Focus reached through Qt also makes the view first responder, when it accepts that.
    if (w && w->firstResponder() != this && acceptsFirstResponder()) w->makeFirstResponder(this);
}

bool View::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::NativeGesture:
            // Touches and native gestures go to the application first; any it does not handle fall
            // through to QWidget.
            if (Application::shared().handleQtGestureEvent(this, event)) return true;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

}  // namespace kit
