/*
 * Places and animates a borderless floating panel that points at a reference rectangle from one of
 * four sides. optimalPanelPosition picks the side and origin, falling back to the opposite side
 * when the desired one lacks room, and passes the side taken and the anchor's offset to the
 * SpringPanelView content view that draws the anchor. positionPanelKeepingAnchorAnimateMove keeps
 * the current place when the anchor still sits on the facing edge. Opening and closing run
 * blocking animations between a 1 by 1 frame at the anchor and the full frame, while the view
 * shows a snapshot. Coordinates grow upward: a screen's top is its y plus its height.
 */
#include "shell/SpringPanel.h"

#include "platform/kit/Application.h"
#include "platform/kit/Color.h"
#include "platform/kit/Screen.h"
#include "platform/kit/View.h"
#include "platform/kit/ViewAnimation.h"
#include "platform/kit/WindowManagerHints.h"
#include "shell/SpringPanelView.h"

namespace {

constexpr float kTopMargin = 22.0f;      // kept free at the top of the screen by left and right
constexpr double kAnchorEndRoom = 44.0;  // how far the anchor stays from an edge's ends
constexpr double kSpringDuration = 0.15;
constexpr double kMoveDuration = 0.2;

// Directions outside 1 to 4 are taken as down.
int normalized(int direction) {
    return direction >= SpringPanel::Left && direction <= SpringPanel::Down ? direction
                                                                            : SpringPanel::Down;
}

// Runs one blocking animation of the panel's frame.
void animateFrame(kit::Window* panel, const QRectF& from, const QRectF& to,
                  kit::ViewAnimation::Effect effect, double duration, kit::Animation::Curve curve) {
    // Blocking mode makes this return only once the frame has reached `to`, which is why callers
    // check afterwards whether the panel still exists.
    kit::ViewAnimation animation({{panel, from, to, effect}});
    animation.setDuration(duration);
    animation.setAnimationCurve(curve);
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    animation.startAnimation();
}

}  // namespace

// The unsigned argument is unused. The content view spans the content rectangle from its own
// origin, and any earlier content view is deleted later rather than at once.
SpringPanel::SpringPanel(const QRectF& contentRect, unsigned)
    : kit::Panel(contentRect, Borderless) {
    setBackgroundColor(kit::Color::clear());
    setFloatingPanel(true);
    setHasShadow(false);
    setHidesOnDeactivate(true);
    auto* view = new SpringPanelView(QRectF(0, 0, contentRect.width(), contentRect.height()));
    // Without a compositor the band round the box would show black.
    view->setSeeThrough(kit::WindowManagerHints::compositing());
    if (kit::View* old = setContentView(view)) old->deleteLater();
    gui_panelBG_ = view;
}

// The anchor touches the middle of the rectangle's edge that faces the panel. With y growing
// upward, Up takes the edge at y plus height and Down the one at y.
QPointF SpringPanel::anchorPointFor(int direction) const {
    const QRectF& r = referenceRect_;
    switch (normalized(direction)) {
        case Left:
            return QPointF(r.x(), r.y() + r.height() / 2);
        case Right:
            return QPointF(r.x() + r.width(), r.y() + r.height() / 2);
        case Up:
            return QPointF(r.x() + r.width() / 2, r.y() + r.height());
        default:
            return QPointF(r.x() + r.width() / 2, r.y());
    }
}

QPointF SpringPanel::anchorPoint() const {
    return anchorPointFor(actualOpeningDirection_);
}

// The screen is the one holding the anchor, so a rectangle that straddles screens is measured
// against the screen under that edge's middle.
QRectF SpringPanel::measuringScreenFrame(int direction) const {
    return kit::Screen::frameContaining(anchorPointFor(direction));
}

// Example: screen (0, 0, 1000, 800), panel 200 by 100, rectangle (50, 300, 100, 20), desired Left.
// Then x = 50 − 200 = −150 and y = 300 + (20 − 100) / 2 = 260. Since x is off the screen, the
// panel flips Right to x = 150. The view then gets anchor (150, 310) minus origin (150, 260) = (0,
// 50). The caller applies the returned origin to the frame.
QPointF SpringPanel::optimalPanelPosition() {
    const int desired = normalized(desiredOpeningDirection_);
    int actual = desired;
    const QRectF screen = measuringScreenFrame(desired);
    const float x0 = float(screen.x()), y0 = float(screen.y());
    const float right = x0 + float(screen.width()), top = y0 + float(screen.height());
    const float w = float(frame().width()), h = float(frame().height());
    const float rx = float(referenceRect_.x()), ry = float(referenceRect_.y());
    const float rw = float(referenceRect_.width()), rh = float(referenceRect_.height());
    float x = 0, y = 0;

    // Left and right centre the panel on the rectangle and keep the top 22 points
    // of the screen free; that clamp wins over the one at the bottom.
    const auto sideY = [&] {
        y = ry + (rh - h) / 2;
        if (y < y0) y = y0;
        if (y + h > top - kTopMargin) y = top - h - kTopMargin;
    };
    // Up and down centre it across; the left edge wins over the right one.
    const auto acrossX = [&] {
        x = rx + (rw - w) / 2;
        if (x + w > right) x = right - w;
        if (x < x0) x = x0;
    };
    switch (desired) {
        case Left:
            x = rx - w;
            sideY();
            if (x + w > right) x = right - w;
            if (x < x0) {
                // No room on the left: the right side is taken without a test.
                actual = Right;
                x = rx + rw;
                if (x < x0) x = x0;
            }
            break;
        case Right:
            x = rx + rw;
            sideY();
            // Right flips to Left only when the panel passes the screen's right edge and fits
            // wholly on the left.
            if (x + w > right && rx - w > x0) {
                actual = Left;
                x = rx - w;
                if (x + w > right) x = right - w;
            }
            if (x < x0) x = x0;
            break;
        case Up:
            acrossX();
            y = ry + rh;
            if (y < y0) y = y0;
            // Up flips to Down without testing the room below; the clamp only keeps the panel
            // under the top.
            if (y + h > top) {
                actual = Down;
                y = ry - h;
                if (y + h > top) y = top - h;
            }
            break;
        default:
            acrossX();
            y = ry - h;
            // Down flips to Up only when it runs below the screen and the room above suffices; the
            // final clamp still keeps the panel under the top.
            if (y < y0 && ry + rh + h < top) {
                actual = Up;
                y = ry + rh;
                if (y < y0) y = y0;
            }
            if (y + h > top) y = top - h;
            break;
    }
    // Stored first so that anchorPoint uses the side actually taken. The offset is measured from
    // the new origin, not the current frame.
    actualOpeningDirection_ = actual;
    if (SpringPanelView* view = gui_panelBG_) {
        view->setOpeningDirection(actual);
        const QPointF a = anchorPoint();
        view->setSpringOrigin(QPointF(a.x() - x, a.y() - y));
        view->setNeedsDisplay(true);
    }
    return QPointF(x, y);
}

// Tests only two things against the anchor's screen: the panel's top must stay at least 22 points
// under the screen's top, and its left edge must not pass the screen's left edge.
bool SpringPanel::panelFitsScreen() const {
    const QRectF f = frame();
    const QRectF screen = measuringScreenFrame(actualOpeningDirection_);
    return f.y() + f.height() <= screen.y() + screen.height() - kTopMargin && f.x() >= screen.x();
}

// The anchor must lie exactly on the panel's edge that faces the rectangle, at least 44 points
// from both ends of that edge. The 44 equals the view's 28-point end margin plus the anchor's
// 16-point half base.
bool SpringPanel::anchorPointMatchesPanelPosition(const QPointF& p) const {
    const QRectF f = frame();
    const auto alongY = [&] {
        return f.y() + kAnchorEndRoom <= p.y() && p.y() <= f.y() + f.height() - kAnchorEndRoom;
    };
    const auto alongX = [&] {
        return f.x() + kAnchorEndRoom <= p.x() && p.x() <= f.x() + f.width() - kAnchorEndRoom;
    };
    switch (normalized(actualOpeningDirection_)) {
        case Left:
            return alongY() && p.x() == f.x() + f.width();
        case Right:
            return alongY() && p.x() == f.x();
        case Up:
            return alongX() && p.y() == f.y();
        default:
            return alongX() && p.y() == f.y() + f.height();
    }
}

void SpringPanel::positionPanel() {
    setFrameOrigin(optimalPanelPosition());
}

// With `keep`, a panel whose facing edge still holds the anchor, and which still fits, stays put
// and only its drawn anchor slides; otherwise the side and place are chosen anew. Moving to the
// current origin does nothing, so no animation runs.
void SpringPanel::positionPanelKeepingAnchorAnimateMove(bool keep, bool animate) {
    const QRectF f = frame();
    QPointF origin = f.topLeft();
    const QPointF a = anchorPoint();
    if (keep && anchorPointMatchesPanelPosition(a) && panelFitsScreen()) {
        // The panel stays; only the anchor slides along its edge.
        if (SpringPanelView* view = gui_panelBG_) {
            view->setSpringOrigin(a - f.topLeft());
            view->setNeedsDisplay(true);
        }
    } else {
        origin = optimalPanelPosition();
    }
    if (origin == f.topLeft()) return;
    if (animate)
        animatePanelMoveTo(origin);
    else
        setFrameOrigin(origin);
}

// The parent is the first visible other window whose frame contains the rectangle's centre, trying
// the key window, then the main window, then the application's windows in order. Failing that, it
// is the main window unless that is this panel, which may leave no parent at all.
void SpringPanel::parentToOriginatingWindow() {
    const QPointF middle = referenceRect_.center();
    const auto shows = [&](kit::Window* w) {
        return w && w != this && w->isVisible() && w->frame().contains(middle);
    };
    kit::Application& app = kit::Application::shared();
    kit::Window* parent = nullptr;
    if (shows(app.keyWindow()))
        parent = app.keyWindow();
    else if (shows(app.mainWindow()))
        parent = app.mainWindow();
    else
        for (kit::Window* w : app.windows())
            if (shows(w)) {
                parent = w;
                break;
            }
    if (!parent && app.mainWindow() != this) parent = app.mainWindow();
    setParentWindow(parent);
}

// The full frame is read before the shrink, so the panel must already be placed. The content is
// displayed and snapshotted at full size, and only then does the frame drop to 1 by 1 at the
// anchor and grow back.
void SpringPanel::springOpenWithFadeIn(bool fade) {
    const QPointF a = anchorPoint();
    const QRectF full = frame();
    const QRectF start(a.x(), a.y(), 1, 1);
    // Guards the steps after the blocking animation, during which the panel may be deleted.
    QPointer<SpringPanel> alive(this);
    parentToOriginatingWindow();
    display();
    if (SpringPanelView* view = gui_panelBG_) view->startSpring();
    setFrame(start, true);
    makeKeyAndOrderFront();
    sprungOpen_ = true;
    animateFrame(this, start, full,
                 fade ? kit::ViewAnimation::Effect::FadeIn : kit::ViewAnimation::Effect::None,
                 kSpringDuration, kit::Animation::Curve::Linear);
    if (!alive) return;
    if (SpringPanelView* view = gui_panelBG_) view->stopSpring();
}

void SpringPanel::springCloseWithFadeOut(bool fade) {
    // Does nothing unless the panel was sprung open and is still open, so a second call returns at
    // once.
    if (!sprungOpen_ || isClosed()) return;
    sprungOpen_ = false;
    const QRectF full = frame();
    QPointer<SpringPanel> alive(this);
    if (isVisible()) {
        const QPointF a = anchorPoint();
        if (SpringPanelView* view = gui_panelBG_) view->startSpring();
        animateFrame(this, full, QRectF(a.x(), a.y(), 1, 1),
                     fade ? kit::ViewAnimation::Effect::FadeOut : kit::ViewAnimation::Effect::None,
                     kSpringDuration, kit::Animation::Curve::Linear);
        if (!alive) return;
        if (SpringPanelView* view = gui_panelBG_) view->stopSpring();
    }
    // Hidden with the application, it is closed all the same, so that it does
    // not come back with it.
    close();
    if (!alive) return;
    // The full frame is restored after closing because springOpenWithFadeIn reads frame() as the
    // size to grow to.
    setFrame(full, false);
}

// Keeps the size and eases in over 0.2 seconds, blocking until the move ends.
void SpringPanel::animatePanelMoveTo(const QPointF& origin) {
    const QRectF f = frame();
    animateFrame(this, f, QRectF(origin, f.size()), kit::ViewAnimation::Effect::None, kMoveDuration,
                 kit::Animation::Curve::EaseIn);
}
