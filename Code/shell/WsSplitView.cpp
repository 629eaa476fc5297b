/*
 * Implements the split view declared in WsSplitView.h: proportional resizing in whole points
 * through wsScaleUInts, placement of subviews and divider rectangles along the major axis, a modal
 * divider drag, a two-pane splitter move, and saving positions in the user defaults. Layout runs
 * from resizeSubviewsWithOldSize into the delegate or adjustSubviews, then
 * wsLayoutSubviewsUsingThicknesses, then wsRecalculateDividerRects, whose rectangles the drawing,
 * hit testing and cursor areas all read. The collapsed list and the divider rectangles are the
 * state these paths share. Notifications go through the default notification center, which carries
 * both the delegate's observers and the autosave observer, so a save follows each posted
 * did-resize.
 */
#include "shell/WsSplitView.h"

#include "platform/foundation/Defaults.h"
#include "platform/kit/Application.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Window.h"
#include "shell/LxViewAnimation.h"
#include "shell/WsSplitViewDelegate.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// The autosave names held by split views now; a name belongs to one at a time.
QSet<QString>& inUsePositionNames() {
    // A function-local static exists on first use, whatever the order of static initialisation; a
    // name is added when a view takes it and removed when the view drops it or is destroyed.
    static QSet<QString> names;
    return names;
}

// Adapts rand to the WsRandomSource signature, so it can serve as both the default and the reset
// value.
int cRand() {
    return std::rand();
}

// The current generator starts as cRand and changes only through wsSetRandomSource.
WsRandomSource& randomSource() {
    static WsRandomSource source = &cRand;
    return source;
}

// Keys of the stored position record; the writer and the reader below must agree on them.
const QString kVersion = QStringLiteral("version");
const QString kSubviews = QStringLiteral("subviews");
const QString kIsVertical = QStringLiteral("isVertical");
const QString kFrame = QStringLiteral("frame");
const QString kCollapsed = QStringLiteral("collapsed");
const QString kSubview = QStringLiteral("subview");

}  // namespace

// Answers the old generator so that a test can put it back afterwards.
WsRandomSource wsSetRandomSource(WsRandomSource source) {
    WsRandomSource previous = randomSource();
    randomSource() = source ? source : &cRand;
    return previous;
}

// Two passes: the first sums and counts the nonzero values, the second floors each scaled value
// and sums the results, then the difference to target is spread. Example: {3, 0, 5} to target 10
// gives sum 8, factor 1.25 and floors 3 and 6, so scaledSum is 9 and one point is left for the two
// nonzero values.
bool wsScaleUInts(uint32_t* values, size_t count, uint32_t target) {
    uint32_t sum = 0;
    size_t nonZero = 0;
    for (size_t i = 0; i < count; ++i) {
        if (values[i] == 0) continue;
        sum += values[i];
        ++nonZero;
    }
    // With no nonzero value there is nothing to scale from, and returning here avoids dividing by
    // a zero sum.
    if (nonZero == 0) return false;

    const float factor = float(target) / float(sum);
    uint32_t scaledSum = 0;
    for (size_t i = 0; i < count; ++i) {
        if (values[i] == 0) continue;
        const float scaled = std::floor(factor * float(values[i]));
        // The minimum of 1 keeps a nonzero value from vanishing, but it can push scaledSum above
        // target, in which case the loop below takes points away.
        values[i] = std::max<uint32_t>(1, uint32_t(scaled));
        scaledSum += values[i];
    }

    // The points lost to the floors (or added by the minimum of 1) are given out
    // one at a time, each remaining value with an even chance of taking one; the
    // last values take what is left for sure.
    uint32_t rest = target > scaledSum ? target - scaledSum : scaledSum - target;
    const bool up = target > scaledSum;
    size_t left = nonZero;
    for (size_t i = 0; i < count && rest > 0; ++i) {
        if (values[i] == 0) continue;
        // A value takes a point for sure once the points left equal the values left; otherwise it
        // takes one with chance rest/left, since the draw is uniform below 2^31. In the example
        // above, the first value takes the point with chance 1/2; if it doesn't, rest 1 equals
        // left 1 at the last value, which takes it.
        bool take = rest == left;
        if (!take) {
            const float drawn = float(randomSource()());
            take = float(rest) / float(left) * 2147483648.0f > drawn;
        }
        if (take) {
            values[i] = up ? values[i] + 1 : values[i] - 1;
            --rest;
        }
        // left counts the nonzero values still to visit, so the sure-take test above is exact.
        --left;
    }
    return true;
}

// -- Notification names

QString WsSplitView::willResizeSubviewsNotification() {
    // Observers match these names by their exact text.
    return QStringLiteral("SplitViewWillResizeSubviews");
}

QString WsSplitView::didResizeSubviewsNotification() {
    return QStringLiteral("SplitViewDidResizeSubviews");
}

QString WsSplitView::didCollapseSubviewNotification() {
    return QStringLiteral("WsSplitViewDidCollapseSubviewNotification");
}

QString WsSplitView::didExpandSubviewNotification() {
    return QStringLiteral("WsSplitViewDidExpandSubviewNotification");
}

// -- Set-up

WsSplitView::WsSplitView(const QRectF& frame) : kit::View(frame) {
    // The set-up every construction goes through.
    wsSetup();
}

// Clearing the delegate removes its observers. Forgetting the autosave name frees the name for
// another view and removes the saving observer, whose callback captures this view.
WsSplitView::~WsSplitView() {
    setDelegate(nullptr);
    forgetPositionAutosaveName();
}

// The cursors must exist before setVertical, which copies one of them into the current cursor;
// setting the same orientation again only makes that choice.
void WsSplitView::wsSetup() {
    wsSetupResizeCursors();
    wsCollapsedSubviews_.clear();
    wsDividerRects_.clear();
    wsNotificationCenter_ = &foundation::NotificationCenter::defaultCenter();
    setVertical(wsIsVertical_);
}

void WsSplitView::wsSetupResizeCursors() {
    wsIsVerticalResizeCursor_ = kit::Cursor::resizeLeftRightCursor();
    wsNotIsVerticalResizeCursor_ = kit::Cursor::resizeUpDownCursor();
}

// Dividers are computed from the subview frames, so this runs once the subviews are in place.
void WsSplitView::awakeFromNib() {
    wsRecalculateDividerRects();
}

void WsSplitView::setVertical(bool vertical) {
    wsIsVertical_ = vertical;
    // resetCursorRects puts the current cursor on each divider, so the cursor follows the
    // orientation.
    wsCurrentResizeCursor_ = vertical ? wsIsVerticalResizeCursor_ : wsNotIsVerticalResizeCursor_;
}

// -- Geometry helpers

float WsSplitView::majorOrigin(const QRectF& r) const {
    // The major axis is x (width) for a vertical split and y (height) for a horizontal one; the
    // minor axis is the other.
    return float(wsIsVertical_ ? kit::minX(r) : kit::minY(r));
}

float WsSplitView::majorSize(const QRectF& r) const {
    return float(wsIsVertical_ ? kit::width(r) : kit::height(r));
}

float WsSplitView::ownMajorSize() const {
    return majorSize(bounds());
}

float WsSplitView::ownMinorSize() const {
    return float(wsIsVertical_ ? kit::height(bounds()) : kit::width(bounds()));
}

// Major values map to x and width when vertical, and to y and height otherwise.
QRectF WsSplitView::rectWithMajor(float majorOrigin, float majorSize, float minorOrigin,
                                  float minorSize) const {
    if (wsIsVertical_) return QRectF(majorOrigin, minorOrigin, majorSize, minorSize);
    return QRectF(minorOrigin, majorOrigin, minorSize, majorSize);
}

void WsSplitView::setFrameIfChanged(kit::View* view, const QRectF& frame) {
    // Skipping an equal frame spares a redraw during a drag, where the same frame can come many
    // times.
    if (kit::equalRects(view->frame(), frame)) return;
    view->setFrame(frame);
    view->setNeedsDisplay(true);
}

void WsSplitView::postResizeNotification(const QString& name) {
    wsNotificationCenter_->post(name, this);
}

// -- Moving the splitter

void WsSplitView::setSplitterPositionAnimate(float position, bool animate) {
    // Only the first two subviews move. Example: length 400, divider 1, position 150: subview 0
    // spans 0 to 150, and subview 1 starts at 151 and gets 249 points; each keeps its minor origin
    // and size.
    const auto& subs = subviews();
    if (subs.size() < 2) return;
    // QPointer lets the code after the animation tell whether a pane was destroyed while the
    // animation ran.
    QPointer<kit::View> a = subs[0], b = subs[1];
    const float t = float(dividerThickness());
    const QRectF aFrame = a->frame(), bFrame = b->frame();
    const QRectF aNew = rectWithMajor(
        majorOrigin(aFrame), position, float(wsIsVertical_ ? kit::minY(aFrame) : kit::minX(aFrame)),
        float(wsIsVertical_ ? kit::height(aFrame) : kit::width(aFrame)));
    const QRectF bNew =
        rectWithMajor(position + t, ownMajorSize() - position - t,
                      float(wsIsVertical_ ? kit::minY(bFrame) : kit::minX(bFrame)),
                      float(wsIsVertical_ ? kit::height(bFrame) : kit::width(bFrame)));
    // Both panes are shown before the move, so a hidden pane comes back at its new size.
    a->setHidden(false);
    b->setHidden(false);

    if (!animate) {
        a->setFrame(aNew);
        b->setFrame(bNew);
    } else {
        // The blocking animation runs until it ends, so this view can be destroyed inside
        // startAnimation; the guard below checks for that.
        QPointer<WsSplitView> self(this);
        LxViewAnimation animation({{a.data(), std::nullopt, aNew, LxViewAnimation::Effect::None},
                                   {b.data(), std::nullopt, bNew, LxViewAnimation::Effect::None}});
        animation.setOrdersOutFadedWindows(false);
        animation.setContinuouslyUpdateFadingViews(false);
        animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
        animation.setDuration(0.3);
        a->viewWillStartLiveResize();
        b->viewWillStartLiveResize();
        // The flag is true only while the animation runs.
        isSplitterAnimating_ = true;
        animation.startAnimation();
        if (!self) return;  // the window went away while the move ran
        isSplitterAnimating_ = false;
        if (a) a->viewDidEndLiveResize();
        if (b) b->viewDidEndLiveResize();
    }
    // The proportional pass rounds the new frames to whole points and posts no notification.
    adjustSubviews();
}

// -- Layout

void WsSplitView::resizeSubviewsWithOldSize(const QSizeF& oldSize) {
    // The steps run in this order: will-notice, layout, dividers from the new frames, collapsed
    // panes parked again (a delegate's layout may move them), then did-notice, which the autosave
    // observer answers by saving.
    postResizeNotification(willResizeSubviewsNotification());
    if (wsDelegate_ && wsDelegate_->answers(WsSplitViewDelegate::ResizeSubviewsWithOldSize))
        wsDelegate_->splitViewResizeSubviewsWithOldSize(this, oldSize);
    else
        adjustSubviews();
    wsRecalculateDividerRects();
    wsMoveCollapsedSubviewsOffScreen();
    postResizeNotification(didResizeSubviewsNotification());
}

void WsSplitView::adjustSubviews() {
    const std::vector<kit::View*> subs = subviews();
    if (subs.empty()) return;
    const size_t n = subs.size();
    std::vector<uint32_t> thickness(n, 0);
    uint32_t sum = 0;
    std::optional<size_t> firstExpanded;
    for (size_t i = 0; i < n; ++i) {
        // Collapsed panes keep thickness 0, so scaling leaves them out; sizes are floored, and a
        // negative size counts as 0.
        if (isSubviewCollapsed(subs[i])) continue;
        const float size = std::floor(majorSize(subs[i]->frame()));
        thickness[i] = size > 0 ? uint32_t(size) : 0;
        sum += thickness[i];
        if (!firstExpanded) firstExpanded = i;
    }
    // The room is the own length less one divider between each pair, collapsed panes included,
    // since their dividers stay. Example: length 302 with three subviews and divider 1 gives room
    // 300.
    const float room = std::floor(ownMajorSize() - float(dividerThickness()) * float(n - 1));
    const uint32_t target = room > 0 ? uint32_t(room) : 0;
    // When no expanded pane has a size, all the room goes to the first expanded pane, or to
    // subview 0 when every pane is collapsed; the layout then expands that pane.
    if (sum != 0)
        wsScaleUInts(thickness.data(), n, target);
    else
        thickness[firstExpanded.value_or(0)] = target;
    wsLayoutSubviewsUsingThicknesses(thickness);
}

void WsSplitView::wsLayoutSubviewsUsingThicknesses(const std::vector<uint32_t>& t) {
    const std::vector<kit::View*> subs = subviews();
    const size_t n = std::min(subs.size(), t.size());
    if (n == 0) return;
    const float minor = ownMinorSize();
    const float divider = float(dividerThickness());
    std::optional<size_t> last;
    for (size_t i = 0; i < n; ++i)
        if (t[i] != 0) last = i;
    float position = 0;
    for (size_t i = 0; i < n; ++i) {
        kit::View* view = subs[i];
        bool place = true;
        float thickness = 0;
        if (t[i] != 0) {
            // A nonzero thickness means the pane is shown, so a collapsed pane is expanded here
            // and its expand notification is posted.
            if (isSubviewCollapsed(view)) setSubviewIsCollapsed(view, false);
            thickness = float(t[i]);
            // Example: length 300.5, thicknesses {100, 0 collapsed, 197}, divider 1: subview 0
            // spans 0 to 100. The collapsed pane is skipped, but its divider still counts, so
            // position reaches 102. Subview 2, being last, gets 300.5 − 102 = 198.5 instead of
            // 197.
            if (last && i == *last)
                thickness = std::max(
                    0.0f, ownMajorSize() - position - float(subs.size() - 1 - i) * divider);
        } else if (isSubviewCollapsed(view)) {
            place = false;  // a collapsed subview keeps its place outside
        }
        // A pane with thickness 0 that is not collapsed is still placed, with zero length.
        if (place) {
            setFrameIfChanged(view, rectWithMajor(position, thickness, 0, minor));
            position += thickness;
        }
        // A divider follows each subview but the last, placed or not, matching
        // wsRecalculateDividerRects.
        if (i + 1 < subs.size()) position += divider;
    }
}

void WsSplitView::wsMoveCollapsedSubviewsOffScreen() {
    // Only the origin moves, so a pane keeps its size for when it comes back; pointers to
    // destroyed views are skipped.
    for (const QPointer<kit::View>& view : wsCollapsedSubviews_)
        if (view) view->setFrameOrigin(wsOffScreenPoint());
}

// -- Dividers

void WsSplitView::drawRect(kit::Graphics& graphics, const QRectF& dirtyRect) {
    // Only the dividers are painted here; the subviews draw themselves.
    for (const QRectF& r : wsDividerRects_) drawDividerInRect(graphics, r);
}

void WsSplitView::drawDividerInRect(kit::Graphics& graphics, const QRectF& rect) {
    // The fill is a fixed neutral gray; a subclass overrides this method to draw dividers
    // differently.
    graphics.setFillColor(kit::ColorScheme::neutral(0x9a / 255.0));
    graphics.fillRect(rect);
}

qint64 WsSplitView::wsGetDividerAtMajCoord(float coordinate) const {
    const float t = float(dividerThickness());
    for (size_t i = 0; i < wsDividerRects_.size(); ++i) {
        const float start = majorOrigin(wsDividerRects_[i]);
        // Spans are half-open. With thickness 1 and a divider at 100, coordinates from 100 up to
        // just under 101 hit it, and 101 does not.
        if (coordinate >= start && coordinate < start + t) return qint64(i);
    }
    return notFound;
}

void WsSplitView::wsPutDividerAtMajCoord(qint64 index, float coordinate) {
    if (index < 0) return;
    const size_t i = size_t(index);
    // The list grows with empty rectangles when an index past its end is set;
    // wsRecalculateDividerRects trims any surplus.
    if (wsDividerRects_.size() <= i) wsDividerRects_.resize(i + 1, QRectF());
    const QRectF r = rectWithMajor(coordinate, float(dividerThickness()), 0, ownMinorSize());
    if (kit::equalRects(wsDividerRects_[i], r)) return;
    wsDividerRects_[i] = r;
    // The panes on both sides of the divider are marked too, because moving the divider changes
    // their edges.
    setNeedsDisplayInRect(r);
    const auto& subs = subviews();
    if (i < subs.size()) subs[i]->setNeedsDisplay(true);
    if (i + 1 < subs.size()) subs[i + 1]->setNeedsDisplay(true);
}

void WsSplitView::wsRecalculateDividerRects() {
    const std::vector<kit::View*> subs = subviews();
    const float t = float(dividerThickness());
    float position = 0;
    for (size_t i = 0; i + 1 < subs.size(); ++i) {
        // Collapsed panes add no length, so their divider sits right after the previous one.
        // Example: sizes 100, collapsed, 150 with divider 1 put the dividers at 100 and 101.
        if (!isSubviewCollapsed(subs[i])) position += majorSize(subs[i]->frame());
        wsPutDividerAtMajCoord(qint64(i), position);
        position += t;
    }
    const size_t dividers = subs.size() < 2 ? 0 : subs.size() - 1;
    // Drops the rectangles left over from subviews that have since been removed.
    if (wsDividerRects_.size() > dividers) wsDividerRects_.resize(dividers);
    // Invalidating makes the window call resetCursorRects again, so the cursor areas follow the
    // dividers.
    if (kit::Window* w = window()) w->invalidateCursorRectsForView(this);
}

void WsSplitView::resetCursorRects() {
    for (const QRectF& r : wsDividerRects_) addCursorRect(r, wsCurrentResizeCursor_);
}

// -- Dragging a divider

void WsSplitView::mouseDown(const kit::Event& event) {
    const float minor = ownMinorSize();
    const float t = float(dividerThickness());
    // Converts the window location to this view's coordinates and keeps only the major component.
    auto majorAt = [this](const kit::Event& e) {
        const QPointF p = convertPointFromView(e.locationInWindow(), nullptr);
        return float(wsIsVertical_ ? p.x() : p.y());
    };
    const qint64 d = wsGetDividerAtMajCoord(majorAt(event));
    if (d == notFound) return;
    const std::vector<kit::View*> subs = subviews();
    if (size_t(d) + 1 >= subs.size()) return;  // dividers not yet recomputed for these subviews

    WsSplitViewDelegate* delegate = wsDelegate_;
    // A double click goes to the delegate instead of starting a drag, but only when the delegate
    // answers that call.
    if (event.clickCount() >= 2 && delegate &&
        delegate->answers(WsSplitViewDelegate::DidDoubleClickInDivider)) {
        delegate->splitViewDidDoubleClickInDivider(this, d);
        return;
    }

    QPointer<kit::View> a = subs[size_t(d)], b = subs[size_t(d) + 1];
    const float dividerOrigin = majorOrigin(wsDividerRects_[size_t(d)]);
    // A collapsed pane's frame is parked far away, so its end of the range is taken from the
    // divider instead. The divider can travel from where pane a starts to where pane b ends, less
    // its own thickness.
    const float start = isSubviewCollapsed(a) ? dividerOrigin : majorOrigin(a->frame());
    const float end =
        isSubviewCollapsed(b) ? dividerOrigin + t : majorOrigin(b->frame()) + majorSize(b->frame());
    const float lowest = start, highest = end - t;

    // The delegate can narrow the limits, but the clamps below keep them inside the span of the
    // two panes.
    float min = lowest, max = highest;
    if (delegate && delegate->answers(WsSplitViewDelegate::ConstrainMinCoordinate))
        min = float(delegate->splitViewConstrainMinCoordinateOfSubviewAt(this, min, d));
    if (delegate && delegate->answers(WsSplitViewDelegate::ConstrainMaxCoordinate))
        max = float(delegate->splitViewConstrainMaxCoordinateOfSubviewAt(this, max, d));
    if (min < lowest) min = lowest;
    if (max > highest) max = highest;
    if (max < min) {
        // The limits cross (the split view is too small for them): the whole
        // length is open.
        min = lowest;
        max = highest;
    }
    // Each pane needs the delegate's permission to collapse; without a delegate answer, neither
    // collapses by dragging.
    bool canCollapseA = false, canCollapseB = false;
    if (delegate && delegate->answers(WsSplitViewDelegate::CanCollapseSubview)) {
        canCollapseA = delegate->splitViewCanCollapseSubview(this, a);
        canCollapseB = delegate->splitViewCanCollapseSubview(this, b);
    }
    const bool constrainsPosition =
        delegate && delegate->answers(WsSplitViewDelegate::ConstrainSplitPosition);

    // The offset keeps the grabbed point of the divider under the mouse, so the divider does not
    // jump on the first step.
    const float offset = dividerOrigin - majorAt(event);
    float last = 1000000.0f;  // so that the first step always acts
    a->viewWillStartLiveResize();
    b->viewWillStartLiveResize();

    QPointer<WsSplitView> self(this);
    kit::Event current = event;
    for (;;) {
        float p = majorAt(current) + offset;
        if (constrainsPosition)
            p = float(delegate->splitViewConstrainSplitPositionOfSubviewAt(this, p, d));

        bool collapseA = false, collapseB = false;
        // With no room to move, the divider stays at lowest and each pane collapses where that is
        // allowed.
        if (lowest == highest) {
            collapseA = canCollapseA;
            collapseB = canCollapseB;
            p = lowest;
        } else if (canCollapseA && p < lowest + (min - lowest) / 2) {
            collapseA = true;
            p = lowest;
        } else if (p < min) {
            p = min;
        } else if (p < max) {
            // stays where the mouse is
        } else if (canCollapseB && p >= highest - (highest - max) / 2) {
            collapseB = true;
            p = highest;
        } else {
            p = max;
        }
        // A change of collapse state acts even where the position stays (a collapse
        // limit right at the minimum), so that a collapsed pane is always parked.
        const bool statesChange =
            isSubviewCollapsed(a) != collapseA || isSubviewCollapsed(b) != collapseB;
        // Both states are set on each step; notifications are posted only on a change.
        setSubviewIsCollapsed(a, collapseA);
        setSubviewIsCollapsed(b, collapseB);

        if (p != last || statesChange) {
            postResizeNotification(willResizeSubviewsNotification());
            // Pane a keeps its start, and pane b keeps its end and begins after the divider.
            wsPutDividerAtMajCoord(d, p);
            if (a) {
                if (collapseA)
                    a->setFrameOrigin(wsOffScreenPoint());
                else
                    setFrameIfChanged(a, rectWithMajor(start, p - start, 0, minor));
            }
            if (b) {
                if (collapseB)
                    b->setFrameOrigin(wsOffScreenPoint());
                else
                    setFrameIfChanged(b, rectWithMajor(p + t, end - (p + t), 0, minor));
            }
            postResizeNotification(didResizeSubviewsNotification());
            last = p;
        }

        const kit::EventMask mask =
            kit::EventMasks::LeftMouseDragged | kit::EventMasks::LeftMouseUp;
        // The loop takes the next drag or release event itself, so the whole drag runs inside this
        // call.
        std::optional<kit::Event> next = kit::Application::shared().nextEventMatchingMask(mask);
        if (!self) return;  // the window closed under the drag
        // A release, or no event at all, ends the drag.
        if (!next || next->type() != kit::EventType::LeftMouseDragged) break;
        current = *next;
    }

    // These end the live resizes begun above, skipping destroyed panes; the delegate hears of the
    // drag's end even when nothing moved.
    if (a) a->viewDidEndLiveResize();
    if (b) b->viewDidEndLiveResize();
    if (wsDelegate_ && wsDelegate_->answers(WsSplitViewDelegate::DidFinishDragInDivider))
        wsDelegate_->splitViewDidFinishDragInDivider(this, d);
}

// -- Delegate and collapse states

void WsSplitView::setDelegate(WsSplitViewDelegate* delegate) {
    // Removal uses the old delegate as observer and this view as sender, the same pairing
    // registerDelegateObservers uses.
    if (wsDelegate_) {
        for (const QString& name :
             {willResizeSubviewsNotification(), didResizeSubviewsNotification(),
              didCollapseSubviewNotification(), didExpandSubviewNotification()})
            wsNotificationCenter_->removeObserver(wsDelegate_, name, this);
    }
    wsDelegate_ = delegate;
    if (wsDelegate_) registerDelegateObservers();
}

void WsSplitView::registerDelegateObservers() {
    WsSplitViewDelegate* delegate = wsDelegate_;
    // Only operations the delegate answers get an observer. Each callback calls the delegate
    // captured at registration, and setDelegate removes these observers before a new delegate
    // takes over.
    auto add = [&](WsSplitViewDelegate::Operation op, const QString& name,
                   void (WsSplitViewDelegate::*handler)(const foundation::Notification&)) {
        if (!delegate->answers(op)) return;
        wsNotificationCenter_->addObserver(
            delegate, name, this,
            [delegate, handler](const foundation::Notification& n) { (delegate->*handler)(n); });
    };
    add(WsSplitViewDelegate::WillResizeSubviews, willResizeSubviewsNotification(),
        &WsSplitViewDelegate::splitViewWillResizeSubviews);
    add(WsSplitViewDelegate::DidResizeSubviews, didResizeSubviewsNotification(),
        &WsSplitViewDelegate::splitViewDidResizeSubviews);
    add(WsSplitViewDelegate::DidCollapseSubview, didCollapseSubviewNotification(),
        &WsSplitViewDelegate::splitViewDidCollapseSubview);
    add(WsSplitViewDelegate::DidExpandSubview, didExpandSubviewNotification(),
        &WsSplitViewDelegate::splitViewDidExpandSubview);
}

bool WsSplitView::isSubviewCollapsed(const kit::View* subview) const {
    if (!subview) return false;
    // Matching is by pointer; entries for destroyed views read as null and never match a live
    // subview.
    return std::any_of(wsCollapsedSubviews_.begin(), wsCollapsedSubviews_.end(),
                       [subview](const QPointer<kit::View>& v) { return v == subview; });
}

void WsSplitView::setSubviewIsCollapsed(kit::View* subview, bool collapsed) {
    // Returns at once on null or an unchanged state, so no notification is posted twice.
    if (!subview || isSubviewCollapsed(subview) == collapsed) return;
    // One pass removes this entry and any destroyed views; the entry is then added back at the end
    // if the pane collapses.
    wsCollapsedSubviews_.erase(
        std::remove_if(
            wsCollapsedSubviews_.begin(), wsCollapsedSubviews_.end(),
            [subview](const QPointer<kit::View>& v) { return v.isNull() || v == subview; }),
        wsCollapsedSubviews_.end());
    if (collapsed) wsCollapsedSubviews_.emplace_back(subview);
    // The subview travels in the user information under "subview" as a QObject pointer.
    const QVariantMap info{{kSubview, QVariant::fromValue(static_cast<QObject*>(subview))}};
    wsNotificationCenter_->post(
        collapsed ? didCollapseSubviewNotification() : didExpandSubviewNotification(), this, info);
}

void WsSplitView::willRemoveSubview(kit::View* subview) {
    // A view taken out is no longer one of the panes.
    wsCollapsedSubviews_.erase(
        std::remove_if(
            wsCollapsedSubviews_.begin(), wsCollapsedSubviews_.end(),
            [subview](const QPointer<kit::View>& v) { return v.isNull() || v == subview; }),
        wsCollapsedSubviews_.end());
}

// -- Saved positions

QString WsSplitView::wsDefaultsKeyForName(const QString& name) {
    // The defaults key is this fixed prefix followed by the name.
    return QStringLiteral("MySplitView Position ") + name;
}

void WsSplitView::removePositionUsingName(const QString& name) {
    foundation::Defaults::standard().removeObject(wsDefaultsKeyForName(name));
}

void WsSplitView::savePositionUsingName(const QString& name) {
    foundation::Defaults::standard().setObject(wsDefaultsKeyForName(name),
                                               plistObjectWithSavedPosition());
}

// An invalid variant means there is no record under the key; then nothing changes and no layout
// runs.
bool WsSplitView::setPositionUsingName(const QString& name) {
    const QVariant record =
        foundation::Defaults::standard().objectForKey(wsDefaultsKeyForName(name));
    if (!record.isValid()) return false;
    // Applying a record always ends in a layout that posts did-resize, so a view with an autosave
    // name saves again.
    setPositionFromPlistObject(record);
    return true;
}

void WsSplitView::wsSavePositionUsingAutosaveName(const foundation::Notification&) {
    // The autosave observer's callback; with no name it saves nothing.
    if (!wsPositionAutosaveName_.isEmpty()) savePositionUsingName(wsPositionAutosaveName_);
}

bool WsSplitView::setPositionAutosaveName(const QString& name) {
    // A name that any split view already holds is refused.
    if (!name.isEmpty() && inUsePositionNames().contains(name)) return false;
    // The old name and its observer are released first, even when the new name is empty.
    forgetPositionAutosaveName();
    if (name.isEmpty()) return true;
    wsPositionAutosaveName_ = name;
    // Restored before the saving starts, so the restore does not write back.
    setPositionUsingName(name);
    inUsePositionNames().insert(name);
    // The token is kept so that forgetPositionAutosaveName can remove exactly this observer.
    autosaveToken_ = wsNotificationCenter_->addObserver(
        this, didResizeSubviewsNotification(), this,
        [this](const foundation::Notification& n) { wsSavePositionUsingAutosaveName(n); });
    return true;
}

void WsSplitView::forgetPositionAutosaveName() {
    if (!wsPositionAutosaveName_.isEmpty()) inUsePositionNames().remove(wsPositionAutosaveName_);
    wsPositionAutosaveName_.clear();
    // A token of 0 stands for no observer.
    if (autosaveToken_) {
        wsNotificationCenter_->removeObserver(autosaveToken_);
        autosaveToken_ = 0;
    }
}

// The record holds version 2, one entry per subview in order (frame as text, collapsed flag) and
// the orientation. A collapsed pane's frame is stored as it stands, which after a layout is its
// parked one.
QVariantMap WsSplitView::plistObjectWithSavedPosition() const {
    QVariantList subviewRecords;
    for (kit::View* view : subviews())
        subviewRecords.append(QVariantMap{{kFrame, kit::stringFromRect(view->frame())},
                                          {kCollapsed, isSubviewCollapsed(view)}});
    return QVariantMap{
        {kVersion, qint64(2)}, {kSubviews, subviewRecords}, {kIsVertical, wsIsVertical_}};
}

namespace {

// Whether a stored value is the number 2 (a record of the present form).
bool isVersion2(const QVariant& value) {
    // The value 2 is accepted from any integer or floating type; text and other types are not.
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return value.toLongLong() == 2;
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble() == 2.0;
        default:
            return false;
    }
}

}  // namespace

void WsSplitView::setPositionFromPlistObject(const QVariant& object) {
    // Anything but a map of version 2 skips straight to the layout below.
    if (object.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap record = object.toMap();
        if (isVersion2(record.value(kVersion))) {
            const QVariantList entries = record.value(kSubviews).toList();
            const std::vector<kit::View*> subs = subviews();
            // Entries pair with subviews by index; surplus entries or subviews are left alone.
            const size_t count = std::min(subs.size(), size_t(entries.size()));
            for (size_t i = 0; i < count; ++i) {
                const QVariantMap entry = entries[qsizetype(i)].toMap();
                // Frames come back as stored, parked origins included; collapse notifications are
                // posted only where the state changes.
                subs[i]->setFrame(kit::rectFromString(entry.value(kFrame).toString()));
                setSubviewIsCollapsed(subs[i], entry.value(kCollapsed).toBool());
            }
            // A record without the flag leaves the orientation as it is.
            if (record.contains(kIsVertical)) setVertical(record.value(kIsVertical).toBool());
        }
    }
    // The layout runs for any input, with the current size passed as the old size, so a rejected
    // record still gets a fresh layout.
    resizeSubviewsWithOldSize(bounds().size());
}
