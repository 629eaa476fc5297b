/*
 * Wraps a top-level Qt widget as a kit window, with WindowWidget passing Qt's resizes, moves,
 * keys, activation, pointer leaving and close requests back to the Window. The Window keeps its
 * own float frame in y-upwards screen coordinates as the truth and pushes it to the widget rounded
 * outwards. settingGeometry_ and expectedSize_ tell the window's own geometry changes apart from
 * those made by the user or the window manager. dispatchEvent hit-tests the content view,
 * remembers which view took each button's press so that drags and releases go there, and keeps
 * tracking areas and the cursor current. The menu bar and toolbar are stacked at the top, the
 * content view fills the rest, and frame, key, main and close changes go first to the delegate,
 * then out as notifications.
 */
#include "platform/kit/Window.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Action.h"
#include "platform/kit/Application.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/DecorationMargins.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/Perform.h"
#include "platform/kit/Screen.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/View.h"
#include "platform/kit/ViewAnimation.h"
#include "platform/kit/WindowFirstPaint.h"
#include "platform/kit/WindowManagerHints.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace kit {

// The top-level widget of a window: passes its size, moves, keys, activation and
// the pointer's leaving on to the window.
class WindowWidget final : public QWidget {
public:
    // No Qt parent, so the widget is a top-level native window. Strong focus lets keys land here
    // when no view has focus, and mouse tracking makes Qt deliver moves with no button held.
    explicit WindowWidget(Window* w, Qt::WindowFlags flags) : QWidget(nullptr, flags), window_(w) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }
    Window* kitWindow() const { return window_; }

protected:
    void resizeEvent(QResizeEvent* e) override { window_->widgetResized(e->size()); }
    void moveEvent(QMoveEvent*) override { window_->widgetMoved(); }
    void keyPressEvent(QKeyEvent* e) override {
        // A key that reaches the window itself goes to the application's key handling with this
        // window and no view, so the kit routes it and not Qt.
        Application::shared().handleQtKeyEvent(nullptr, e, window_);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        Application::shared().handleQtKeyEvent(nullptr, e, window_);
    }
    void leaveEvent(QEvent*) override { window_->mouseLeftWindow(); }
    void closeEvent(QCloseEvent* e) override {
        // Closing hides the window; its owner decides when it goes away.
        e->ignore();
        window_->performClose(nullptr);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) window_->widgetStateChanged();
        // Gaining activation makes this window key only if it can become key. Losing it clears the
        // key window only when that is this window, so another window's key state is left alone.
        if (e->type() == QEvent::ActivationChange) {
            if (isActiveWindow() && window_->canBecomeKeyWindow())
                Application::shared().setKeyWindow(window_);
            else if (Application::shared().keyWindow() == window_)
                Application::shared().setKeyWindow(nullptr);
        }
        QWidget::changeEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        // A fully transparent background paints nothing. setBackgroundColor has made the widget
        // translucent for any alpha below 255, so what lies beneath shows through.
        if (window_->background_.alpha() == 0) return;
        QPainter p(this);
        // A light-set colour, shown in the current colour scheme.
        p.fillRect(rect(), ColorScheme::shade(window_->background_));
    }

private:
    Window* window_;
};

namespace {

// What assistive tools are told of a window: a frame, or a dialog for panels,
// sheets and the other windows that never become main; named by its title.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(WindowWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Window), window_(widget->kitWindow()) {}
    // A destroyed Window leaves window_ null (QPointer), and the plain window role is answered
    // then.
    QAccessible::Role role() const override {
        if (!window_) return QAccessible::Window;
        return window_->canBecomeMainWindow() && !window_->ownerWindow() &&
                       !Sheet::sheetParent(window_)
                   ? QAccessible::Window
                   : QAccessible::Dialog;
    }

private:
    QPointer<Window> window_;
};

// Installed once as an accessibility factory. It answers only for WindowWidgets that have a kit
// window; returning null for every other object leaves Qt's default interface in place.
QAccessibleInterface* windowAccessible(const QString&, QObject* object) {
    auto* widget = dynamic_cast<WindowWidget*>(object);
    return widget && widget->kitWindow() ? new WindowAccessible(widget) : nullptr;
}

// Every view of a hierarchy, parents before children.
void eachView(View* root, const std::function<void(View*)>& fn) {
    // Walks a copy of each subview list (auto deduces a vector value), so fn may add or remove
    // subviews without breaking the loop. Hidden views are visited too, and a view removed while
    // the walk runs is still visited.
    if (!root) return;
    fn(root);
    const auto subs = root->subviews();
    for (View* v : subs) eachView(v, fn);
}

// The offscreen platform of the tests has no stacking or window opacity.
bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

QPointer<Window>& applicationWindowPointer() {
    // Built on first use. As a QPointer it becomes null on its own once the application window is
    // destroyed.
    static QPointer<Window> window;
    return window;
}

QRect qtGeometry(const QRectF& frame) {
    // Qt's coordinates have y downwards from the top. The origin is floored and the size ceiled:
    // (10.6, 20.4, 100.2, 50.5) in Qt terms becomes QRect(10, 20, 101, 51).
    const QRectF q = Screen::toQtRect(frame);
    return QRect(int(std::floor(q.x())), int(std::floor(q.y())), int(std::ceil(q.width())),
                 int(std::ceil(q.height())));
}

}  // namespace

Window::Window(const QRectF& contentRect, unsigned styleMask)
    : styleMask_(styleMask), frame_(contentRect), background_(Color::white(0.93)) {
    Qt::WindowFlags flags = Qt::Window;
    // Only a mask that is exactly Borderless drops the window manager's frame; any other mask
    // keeps it.
    if (styleMask == Borderless) flags |= Qt::FramelessWindowHint;
    // The static initialiser runs the lambda once per process, so the accessibility factory is
    // installed by the first window made and never again.
    static const bool accessible = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)accessible;
    widget_ = new WindowWidget(this, flags);
    // Qt never deletes the widget when it closes; the destructor deletes it, so the Window and its
    // widget go away together.
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    decoration_ =
        new DecorationMargins([this](bool exposed) { decorationMayHaveChanged(exposed); }, this);
    liveResizeTimer_ = new QTimer(this);
    liveResizeTimer_->setSingleShot(true);
    connect(liveResizeTimer_, &QTimer::timeout, this, [this] { endLiveResize(); });
    // Marks the geometry change as the window's own, so the resize and move events it raises are
    // not taken as the user's. expectedSize_ then records the size Qt really gave.
    settingGeometry_ = true;
    widget_->setGeometry(qtGeometry(frame_));
    settingGeometry_ = false;
    expectedSize_ = widget_->size();
    Application::shared().registerWindow(this);
    // The first content view has its origin at zero and the full requested size; setContentView
    // then sizes it to the content rect.
    setContentView(new View(QRectF(0, 0, contentRect.width(), contentRect.height())));
}

Window::~Window() {
    // A question still up on the window is answered as Cancel while the window
    // and what its handler may touch are whole.
    Sheet::cancelAttachedSheet(this);
    // Unregistered before the widget goes, so the application no longer lists a window whose
    // widget is being deleted.
    Application::shared().unregisterWindow(this);
    if (firstPaint_) firstPaint_->stop();  // before the store goes
    QWidget* w = widget_;
    // Nulled before deletion: callbacks raised while the widget dies see no widget (isVisible
    // answers false, layoutBars returns 0). The content view's widget is a Qt child of widget_ and
    // is deleted with it, so its pointer is dropped too.
    widget_ = nullptr;
    contentView_ = nullptr;
    delete w;
}

Window* Window::forWidget(const QWidget* widget) {
    // Only a window's own top-level widget answers; any other widget, a view's included, gives
    // null.
    auto* ww = dynamic_cast<const WindowWidget*>(widget);
    return ww ? ww->kitWindow() : nullptr;
}

QWidget* Window::widget() const {
    return widget_;
}

// Answers the previous content view, which is neither deleted nor reparented anywhere and so
// belongs to the caller. The old view's tracking state and first-responder status are dropped and
// its widget is hidden and unparented. The new view is made to follow the window's width and
// height.
View* Window::setContentView(View* view) {
    foundation::requireMainThread("Window::setContentView");
    View* old = contentView_;
    // Setting the current view again changes nothing and answers null, not the view.
    if (view == old) return nullptr;
    if (old) {
        viewWillLeave(old);
        old->showWidget(false);
        old->setParentWidget(nullptr);
        old->notifyMovedToWindow();
    }
    contentView_ = view;
    if (view) {
        // A view still inside another hierarchy leaves it first, so it is never a subview and the
        // content view at once.
        if (view->superview()) view->removeFromSuperview();
        view->setParentWidget(widget_);
        view->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        layoutContentView();
        view->syncGeometry();
        // The kit's hidden state survives the move: a view hidden before it was set stays hidden.
        if (!view->isHidden()) view->showWidget(true);
        view->notifyMovedToWindow();
    }
    // Marks the cursor rectangles for rebuilding, because different views now lie under the
    // pointer.
    geometryChanged();
    return old;
}

void Window::layoutContentView() {
    // Bars are laid out first, because the content rect's height depends on barsHeight_.
    barsHeight_ = layoutBars();
    if (!contentView_) return;
    contentView_->setFrame(contentRect());
    contentView_->syncGeometry();
}

QRectF Window::contentRect() const {
    // Window coordinates, origin zero, y upwards; the bars take the top, so the content covers the
    // bottom. A frame 500 high with bars 60 high gives a content rect 440 high, and never less
    // than zero.
    return QRectF(0, 0, frame_.width(), std::max(0.0, frame_.height() - barsHeight_));
}

// -- Geometry

void Window::setFrame(const QRectF& frame, bool display) {
    foundation::requireMainThread("Window::setFrame");
    // Only the size is clamped to the limits; the origin stays as given. With a minimum of
    // 200×100, a request for 150×80 becomes 200×100 at the same origin.
    const QSizeF size(std::clamp(frame.width(), minSize_.width(), maxSize_.width()),
                      std::clamp(frame.height(), minSize_.height(), maxSize_.height()));
    const QRectF f(frame.topLeft(), size);
    // An unchanged frame causes no geometry change, no layout and no notifications.
    if (equalRects(f, frame_)) return;
    const bool moved = !equalPoints(f.topLeft(), frame_.topLeft());
    const bool resized = !equalSizes(f.size(), frame_.size());
    frame_ = f;
    settingGeometry_ = true;
    // The limits are applied before setGeometry, because Qt clamps a geometry to the widget's
    // minimum and maximum. A fixed-size window would otherwise be held at its old size.
    applySizeLimits(frame_.size());
    widget_->setGeometry(qtGeometry(frame_));
    settingGeometry_ = false;
    // Records what Qt really gave, which may differ from the frame when Qt clamped or rounded it.
    expectedSize_ = widget_->size();
    layoutContentView();
    // A move shows the same picture elsewhere: only a new size is drawn anew.
    if (display && resized && widget_->isVisible()) widget_->repaint();
    // Sent after the content is laid out, so observers of the resize see views already at their
    // new size.
    frameDidChange(moved, resized);
}

void Window::setFrameOrigin(const QPointF& origin) {
    setFrame(QRectF(origin, frame_.size()));
}

void Window::setContentSize(const QSizeF& size) {
    // Keep the top edge where it is, as resizing a window does.
    setFrame(QRectF(frame_.x(), frame_.y() + frame_.height() - size.height(), size.width(),
                    size.height()));
}

void Window::setMinSize(const QSizeF& size) {
    // The widget's constraints change at once, but the current frame is only clamped to the new
    // limit by the next setFrame.
    minSize_ = size;
    applySizeLimits(frame_.size());
}

void Window::setMaxSize(const QSizeF& size) {
    maxSize_ = size;
    applySizeLimits(frame_.size());
}

void Window::applySizeLimits(const QSizeF& size) {
    // Titled without Resizable or Closable: the minimum and maximum are both the current size,
    // rounded as qtGeometry rounds it, so only setFrame can change the size. Otherwise the minimum
    // is rounded up and the maximum rounded down, capped at Qt's largest widget size (16777215),
    // so an unbounded maximum stays valid.
    if ((styleMask_ & Titled) && !(styleMask_ & (Resizable | Closable))) {
        // A window that is answered rather than closed or resized (a sheet,
        // an alert, an assistant): only the program sizes it, and the window
        // manager offers neither resizing nor maximising.
        const QSize fixed = qtGeometry(QRectF(QPointF(), size)).size();
        widget_->setMinimumSize(fixed);
        widget_->setMaximumSize(fixed);
        return;
    }
    widget_->setMinimumSize(int(std::ceil(minSize_.width())), int(std::ceil(minSize_.height())));
    widget_->setMaximumSize(int(std::min(16777215.0, std::floor(maxSize_.width()))),
                            int(std::min(16777215.0, std::floor(maxSize_.height()))));
}

QPointF Window::convertPointToScreen(const QPointF& p) const {
    // Window and screen coordinates both run y upwards, so converting is a plain shift by the
    // frame's origin.
    return p + frame_.topLeft();
}

QPointF Window::convertPointFromScreen(const QPointF& p) const {
    return p - frame_.topLeft();
}

QRectF Window::convertRectToScreen(const QRectF& r) const {
    return r.translated(frame_.topLeft());
}

void Window::widgetResized(const QSize& size) {
    // A resize the window did not make, in a window that does not follow window-system resizes, is
    // undone: the widget goes back to frame_ and the content is laid out again.
    if (!settingGeometry_ && size != expectedSize_ && !followsWindowSystemResizes()) {
        settingGeometry_ = true;
        widget_->setGeometry(qtGeometry(frame_));
        settingGeometry_ = false;
        expectedSize_ = widget_->size();
        layoutContentView();
        return;
    }
    // A window that follows such resizes takes Qt's geometry as its frame and enters live resize.
    if (!settingGeometry_ && size != expectedSize_) {
        // The user (or the window manager) resized the window.
        frame_ = Screen::fromQtRect(QRectF(widget_->geometry()));
        if (!inLiveResize_) beginLiveResize();
        // Each resize restarts the single-shot timer, so live resize ends 300 ms after the last
        // resize. Resizes arriving every 20 ms keep it going.
        liveResizeTimer_->start(300);
        // Cleared to an invalid size, so any later resize event the window did not make counts as
        // foreign again.
        expectedSize_ = QSize();
        layoutContentView();
        frameDidChange(false, true);
        return;
    }
    // The resize expected from the window's own setGeometry has arrived: the expectation is used
    // up and the content is laid out.
    expectedSize_ = QSize();
    layoutContentView();
}

void Window::widgetMoved() {
    // Only the origin is taken from a move, and moves the window makes itself are ignored.
    if (settingGeometry_) return;
    const QRectF g = Screen::fromQtRect(QRectF(widget_->geometry()));
    if (equalPoints(g.topLeft(), frame_.topLeft())) return;
    frame_.moveTo(g.topLeft());
    frameDidChange(true, false);
}

// -- Appearance and ordering

QString Window::title() const {
    return widget_->windowTitle();
}

void Window::setTitle(const QString& title) {
    foundation::requireMainThread("Window::setTitle");
    widget_->setWindowTitle(title);
}

void Window::setAlphaValue(double alpha) {
    // Clamped to 0...1 and stored even on the offscreen platform, where only the widget's opacity
    // is skipped.
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (!offscreen()) widget_->setWindowOpacity(alpha_);
}

void Window::setBackgroundColor(const QColor& color) {
    background_ = color;
    // Translucency lets the window system compose a background with alpha; update repaints through
    // WindowWidget::paintEvent.
    widget_->setAttribute(Qt::WA_TranslucentBackground, color.alpha() < 255);
    widget_->update();
}

void Window::prepareFirstPaint() {
    foundation::requireMainThread("Window::prepareFirstPaint");
    // Only a hidden window is prepared. The preparation is made once and prepared at the current
    // size; orderFront prepares it again if fitting changed that size.
    if (widget_->isVisible()) return;
    if (!firstPaint_) firstPaint_ = new FirstPaintPreparation(widget_);
    firstPaint_->prepare(widget_->size());
}

bool Window::isVisible() const {
    return widget_ && widget_->isVisible();
}

void Window::orderFront() {
    foundation::requireMainThread("Window::orderFront");
    // Cleared so that a window shown again after close can be closed again.
    closed_ = false;
    const bool opening = !widget_->isVisible();
    if (opening) {
        // A titled window with no owner belongs to the application window, unless it is the
        // application window itself.
        if (!owner_ && (styleMask_ & Titled))
            if (Window* main = applicationWindow(); main && main != this) setOwnerWindow(main);
        // The window system takes the owner when the window is shown.
        attachTransientParent();
        decoration_->opening(frame_);
        // Fitted before showing with the bars known so far, and again once the window manager has
        // framed the window.
        fitToScreen();
        if (modalForDesktop_) WindowManagerHints::setModal(widget_, true);
    }
    // A minimized window comes back.
    if (widget_->windowState() & Qt::WindowMinimized)
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    // zoomWhenShown_ is set by setFrameUsingName while the window is hidden. The exchange clears
    // it, so the saved zoom is applied only at the first showing.
    if (opening && std::exchange(zoomWhenShown_, false))
        widget_->setWindowState(widget_->windowState() | Qt::WindowMaximized);
    // Fitted to the screen at another size than the one prepared.
    if (opening && firstPaint_ && firstPaint_->preparedSize() != widget_->size() && !isZoomed())
        firstPaint_->prepare(widget_->size());
    widget_->show();
    if (opening) {
        // The window manager tells the bars it puts around the window only
        // once it has framed it, after the window is shown.
        decoration_->watch(widget_->windowHandle());
        // A maximised window's geometry belongs to the window manager, so it is not fitted.
        if (!isZoomed()) fitToScreen();
        decoration_->opened(frame_);
        if (modalForDesktop_) WindowManagerHints::setModal(widget_, true);
    }
    // Raised once the windows it owns are its own again: the window manager
    // raises them with it, above it.
    if (opening) restackOwnedWindows();
    // Raised every time, not only when opening; skipped on the offscreen platform, which has no
    // stacking.
    if (!offscreen()) widget_->raise();
}

void Window::restackOwnedWindows() {
    // A window manager forgets the windows kept above a window when it is
    // hidden; shown again, it would cover them.
    for (Window* w : Application::shared().windows())
        if (w != this && w->isVisible() && w->transientParentWindow() == this) {
            WindowManagerHints::restateTransientFor(w->widget_, widget_);
            w->restackOwnedWindows();
        }
}

void Window::setModalForDesktop(bool modal) {
    // The hint is only sent on a change, so repeated calls do not disturb the window manager.
    if (modal == modalForDesktop_) return;
    modalForDesktop_ = modal;
    WindowManagerHints::setModal(widget_, modal);
}

bool Window::isZoomed() const {
    return widget_ && (widget_->windowState() & Qt::WindowMaximized);
}

void Window::widgetStateChanged() {
    // The zoom state is saved on every state change, except while a saved frame is being applied.
    if (!autosaveName_.isEmpty() && !restoringFrame_)
        foundation::Defaults::standard().setBool(zoomedDefaultsKey(autosaveName_), isZoomed());
    if (owner_ && (widget_->windowState() & Qt::WindowMinimized) &&
        Application::shared().lastKeyWindow() == this)
        QTimer::singleShot(0, this, [this] { comeBackFromMinimising(); });
}

void Window::comeBackFromMinimising() {
    // A window that belongs to another has no task-bar entry of its own, and
    // a window manager minimises it with its owner and all that belongs to
    // it: without a task bar nothing would bring them back. Minimised from
    // itself (its title bar's button, while it had the keyboard), it is
    // shown again at once, its owners with it; an owner minimised on its own
    // stays so.
    if (!widget_ || !(widget_->windowState() & Qt::WindowMinimized)) return;
    // Walks up the owner chain and restores each minimised owner, so the window does not come back
    // over owners that stay minimised.
    for (Window* w = owner_; w; w = w->owner_)
        if (w->widget_ && (w->widget_->windowState() & Qt::WindowMinimized))
            w->widget_->setWindowState(w->widget_->windowState() & ~Qt::WindowMinimized);
    widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    makeKeyAndOrderFront();
}

void Window::orderOut() {
    foundation::requireMainThread("Window::orderOut");
    // Does not set closed_: a window that is only ordered out can still be closed.
    widget_->hide();
    ModalSession::windowWentAway(this);
    Application& app = Application::shared();
    // A window that is not key keeps the key window as it is; only the key window hands the
    // keyboard on.
    if (app.keyWindow() == this) {
        // A panel that goes hands the keyboard back to the main window, whose
        // views then follow the mouse and take keys at once, not after a click.
        Window* main = app.mainWindow();
        if (main && main != this && main->isVisible() && main->canBecomeKeyWindow())
            main->makeKeyWindow();
        else
            app.setKeyWindow(nullptr);
    }
    if (app.mainWindow() == this) app.setMainWindow(nullptr);
}

void Window::makeKeyWindow() {
    foundation::requireMainThread("Window::makeKeyWindow");
    // The key state is set even for a hidden window; only a visible one is activated in the window
    // system.
    if (!canBecomeKeyWindow()) return;
    Application::shared().setKeyWindow(this);
    if (widget_->isVisible()) widget_->activateWindow();
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow() == this;
}

void Window::close() {
    foundation::requireMainThread("Window::close");
    // closing_ keeps a close started from inside this one, such as from a windowWillClose handler,
    // from running twice.
    if (closed_ || closing_) return;
    closing_ = true;
    // Cancelling a sheet or announcing may destroy the window; after each step the QPointer is
    // checked and the method stops if the window is gone.
    QPointer<Window> alive(this);
    // A question still up on the window is answered as Cancel first.
    Sheet::cancelAttachedSheet(this);
    if (!alive) return;
    announce("windowWillClose", willCloseNotification());
    if (!alive) return;
    // Set before orderOut, so a close reached again from orderOut's handlers does nothing.
    // orderFront clears it.
    closed_ = true;
    orderOut();
    closing_ = false;
}

void Window::performClose(QObject*) {
    if (closed_ || closing_) return;
    // windowShouldClose is tried with the window as argument, then with none. Only a valid false
    // answer keeps the window open; no answer, or a true one, closes it.
    if (delegate_ && respondsTo(delegate_, "windowShouldClose")) {
        QVariant answer;
        if ((performWithArguments(delegate_, "windowShouldClose",
                                  {QVariant::fromValue<QObject*>(this)}, &answer) ||
             performWithArguments(delegate_, "windowShouldClose", {}, &answer)) &&
            answer.isValid() && !answer.toBool())
            return;
    }
    close();
}

void Window::setCloseKeyEquivalent(const QString& key) {
    // The previous shortcut goes (deleting a null QPointer does nothing); an empty key leaves the
    // window with none.
    delete closeShortcut_.data();
    if (key.isEmpty()) return;
    auto* shortcut = new QShortcut(MenuItem::keySequenceFor(key, ModifierFlags::Command), widget_);
    // A window context makes the shortcut fire only while this window is active.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { performClose(nullptr); });
    closeShortcut_ = shortcut;
}

bool Window::isMainWindow() const {
    return Application::shared().mainWindow() == this;
}

void Window::makeMainWindow() {
    if (canBecomeMainWindow()) Application::shared().setMainWindow(this);
}

void Window::display() {
    if (widget_->isVisible()) widget_->repaint();
}

void Window::displayIfNeeded() {
    if (contentView_) contentView_->displayIfNeeded();
}

// -- Responder chain

Responder* Window::firstResponder() const {
    // Never null: with no first responder, or when its life token shows it was destroyed, the
    // window itself answers.
    if (!firstResponder_ || firstResponderLife_.expired()) return const_cast<Window*>(this);
    return firstResponder_;
}

bool Window::makeFirstResponder(Responder* responder) {
    foundation::requireMainThread("Window::makeFirstResponder");
    Responder* current = firstResponder();
    if (responder == current) return true;
    // A current responder that refuses to resign stays first responder, and false is answered.
    if (current != this && !current->resignFirstResponder()) return false;
    // From here the slot is empty, so a new responder that refuses leaves the window itself as
    // first responder, not the old one.
    firstResponder_ = nullptr;
    firstResponderLife_.reset();
    if (!responder || responder == this) {
        widget_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!responder->becomeFirstResponder()) {
        widget_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    firstResponder_ = responder;
    firstResponderLife_ = responder->lifeToken();
    // Qt focus follows the kit: the view's widget takes focus, and any other responder leaves
    // focus on the window's widget.
    if (auto* view = dynamic_cast<View*>(responder))
        view->setFocus(Qt::OtherFocusReason);
    else
        widget_->setFocus(Qt::OtherFocusReason);
    return true;
}

// -- Events

void Window::sendEvent(const Event& event) {
    Event e = event;
    // Stamped with this window before the application handles it, so the event always names its
    // window.
    e.setWindow(this);
    Application::shared().sendEvent(e);
}

void Window::postEvent(const Event& event, bool atStart) {
    Event e = event;
    e.setWindow(this);
    Application::shared().postEvent(e, atStart);
}

std::optional<Event> Window::nextEventMatchingMask(EventMask mask, double timeout, bool dequeue) {
    return Application::shared().nextEventMatchingMask(mask, timeout, dequeue);
}

View* Window::hitView(const Event& event, View* qtTarget) const {
    // Views reached through the kit's hierarchy are hit by their float frames; a
    // view inside a plain Qt widget is taken as Qt found it.
    if (qtTarget && qtTarget->rootView() != contentView_) return qtTarget;
    // The content view has no superview, so its hit test takes the point in window coordinates.
    return contentView_ ? contentView_->hitTest(event.locationInWindow()) : nullptr;
}

void Window::dispatchEvent(const Event& in, View* qtTarget) {
    Event e = in;
    e.setWindow(this);
    // Any handler may destroy the window; after each call that can, the method stops if it is
    // gone.
    QPointer<Window> alive(this);
    switch (e.type()) {
        case EventType::LeftMouseDown:
        case EventType::RightMouseDown:
        case EventType::OtherMouseDown: {
            // Kept so that updateCursor can later hit-test the last pointer position.
            lastMouse_ = e.locationInWindow();
            updateTracking(e, false, nullptr);
            if (!alive) return;
            View* v = hitView(e, qtTarget);
            if (!v) return;
            // A press with no number gets a fresh one. Drags and releases with none take the
            // press's number, so one press, its drags and its release share one number.
            if (e.eventNumber() == 0) e.setEventNumber(Application::shared().nextEventNumber());
            downEventNumber_ = e.eventNumber();
            if (!isKeyWindow() && canBecomeKeyWindow()) {
                makeKeyWindow();
                // A click into a window that was not key only brings it forward,
                // unless the view takes first clicks. Clicks from the window
                // system always act: it has activated the window on the press.
                if (!qtTarget && !v->acceptsFirstMouse(e)) return;
            }
            if (e.type() == EventType::LeftMouseDown) {
                downView_ = v;
                // First responder is set before mouseDown, so the view already has the keyboard
                // while it handles the press.
                if (v->acceptsFirstResponder()) makeFirstResponder(v);
                // A Control-click on a view with a menu shows the menu instead of mouseDown.
                // downView_ is cleared, so the drags and release of that press reach no view.
                if (e.hasModifier(ModifierFlags::Control)) {
                    if (QMenu* m = v->menuForEvent(e)) {
                        downView_ = nullptr;
                        ContextMenu::popUp(m, e, v);
                        return;
                    }
                }
                v->mouseDown(e);
            } else if (e.type() == EventType::RightMouseDown) {
                rightDownView_ = v;
                v->rightMouseDown(e);
            } else {
                otherDownView_ = v;
                v->otherMouseDown(e);
            }
            break;
        }
        case EventType::LeftMouseDragged:
        case EventType::RightMouseDragged:
        case EventType::OtherMouseDragged: {
            lastMouse_ = e.locationInWindow();
            if (e.eventNumber() == 0) e.setEventNumber(downEventNumber_);
            updateTracking(e, true, nullptr);
            if (!alive) return;
            if (e.type() == EventType::LeftMouseDragged) {
                // Drags go to the view that took the press, not to the view under the pointer, so
                // a drag that leaves the view still reaches it.
                if (View* v = downView_) v->mouseDragged(e);
            } else if (e.type() == EventType::RightMouseDragged) {
                if (View* v = rightDownView_) v->rightMouseDragged(e);
            } else if (View* v = otherDownView_) {
                v->otherMouseDragged(e);
            }
            break;
        }
        case EventType::LeftMouseUp:
        case EventType::RightMouseUp:
        case EventType::OtherMouseUp: {
            lastMouse_ = e.locationInWindow();
            if (e.eventNumber() == 0) e.setEventNumber(downEventNumber_);
            // A reference to the member, cleared before the handler runs, so each press gets one
            // release. Later drags of that button reach nobody until the next press.
            QPointer<View>& slot = e.type() == EventType::LeftMouseUp    ? downView_
                                   : e.type() == EventType::RightMouseUp ? rightDownView_
                                                                         : otherDownView_;
            View* v = slot;
            slot = nullptr;
            if (v) {
                if (e.type() == EventType::LeftMouseUp)
                    v->mouseUp(e);
                else if (e.type() == EventType::RightMouseUp)
                    v->rightMouseUp(e);
                else
                    v->otherMouseUp(e);
            }
            if (!alive) return;
            // Tracking is brought up to date after the release, because areas not enabled during
            // drags kept their old state throughout the drag.
            updateTracking(e, false, nullptr);
            if (alive) updateCursor();
            break;
        }
        case EventType::MouseMoved: {
            lastMouse_ = e.locationInWindow();
            std::vector<Responder*> movedTo;
            updateTracking(e, false, &movedTo);
            if (!alive) return;
            updateCursor();
            if (acceptsMouseMoved_) {
                Responder* r = firstResponder();
                // The first responder gets mouseMoved unless it already got it as the owner of a
                // tracking area, so no responder hears the same move twice.
                if (std::find(movedTo.begin(), movedTo.end(), r) == movedTo.end()) r->mouseMoved(e);
            }
            break;
        }
        case EventType::MouseEntered:
        case EventType::MouseExited:
            // Entered and exited events arriving from outside go to the owner of the tracking area
            // they carry, not to a hit view.
            if (auto area = e.trackingArea()) {
                if (Responder* owner = area->owner()) {
                    if (e.type() == EventType::MouseEntered)
                        owner->mouseEntered(e);
                    else
                        owner->mouseExited(e);
                }
            }
            break;
        case EventType::ScrollWheel:
        case EventType::Swipe:
        case EventType::Magnify:
        case EventType::Rotate:
        case EventType::BeginGesture:
        case EventType::EndGesture: {
            View* v = hitView(e, qtTarget);
            if (!v) return;
            switch (e.type()) {
                case EventType::ScrollWheel:
                    v->scrollWheel(e);
                    break;
                case EventType::Swipe:
                    v->swipeWithEvent(e);
                    break;
                case EventType::Magnify:
                    v->magnifyWithEvent(e);
                    break;
                case EventType::Rotate:
                    v->rotateWithEvent(e);
                    break;
                case EventType::BeginGesture:
                    v->beginGestureWithEvent(e);
                    break;
                default:
                    v->endGestureWithEvent(e);
                    break;
            }
            break;
        }
        case EventType::Gesture:
            routeTouches(hitView(e, qtTarget), e);
            break;
        case EventType::KeyDown:
            // Keys always have a target, since firstResponder falls back to the window.
            firstResponder()->keyDown(e);
            break;
        case EventType::KeyUp:
            firstResponder()->keyUp(e);
            break;
        case EventType::FlagsChanged:
            firstResponder()->flagsChanged(e);
            break;
        default:
            break;
    }
}

void Window::routeTouches(View* view, const Event& e) {
    while (view && !view->acceptsTouchEvents()) view = view->superview();
    if (!view) return;
    QPointer<View> alive(view);
    // Each phase present in the event brings its own call, in the order Began, Moved, Ended,
    // Cancelled. The view is checked between calls, because a handler may destroy it.
    auto has = [&](unsigned phase) { return !e.touchesMatchingPhase(phase).empty(); };
    if (has(TouchPhase::Began) && alive) view->touchesBeganWithEvent(e);
    if (has(TouchPhase::Moved) && alive) view->touchesMovedWithEvent(e);
    if (has(TouchPhase::Ended) && alive) view->touchesEndedWithEvent(e);
    if (has(TouchPhase::Cancelled) && alive) view->touchesCancelledWithEvent(e);
}

void Window::updateTracking(const Event& e, bool dragging, std::vector<Responder*>* movedTo) {
    if (!contentView_) return;
    // Views whose geometry changed rebuild their areas first.
    std::vector<View*> views;
    // Only views that are visible with all their ancestors are followed, so areas of hidden views
    // are not kept in areaStates_ and get no exit events.
    eachView(contentView_, [&](View* v) {
        if (v->isHiddenOrHasHiddenAncestor()) return;
        views.push_back(v);
    });
    for (View* v : views) {
        // Areas are rebuilt only for views marked dirty, and before any state is read, so new
        // rects are compared at once.
        if (!v->trackingDirty_) continue;
        v->trackingDirty_ = false;
        v->updateTrackingAreas();
    }
    struct Change {
        std::shared_ptr<TrackingArea> area;
        bool entered;
    };
    std::vector<Change> exits, enters;
    std::vector<std::shared_ptr<TrackingArea>> moved;
    std::map<const TrackingArea*, AreaState> seen;
    const bool key = isKeyWindow();
    const Responder* first = firstResponder();
    for (View* v : views) {
        const auto areas = v->trackingAreas();
        for (const auto& a : areas) {
            const unsigned o = a->options();
            // An area with none of the activity options counts as active. ActiveAlways is checked
            // first, so it wins when several options are set.
            bool active = true;
            if (o & TrackingArea::ActiveAlways)
                active = true;
            else if (o & TrackingArea::ActiveInKeyWindow)
                active = key;
            else if (o & TrackingArea::ActiveWhenFirstResponder)
                active = first == v;
            if (!active) continue;
            auto it = areaStates_.find(a.get());
            // The weak pointer must lead back to the same area, so a new area created at the
            // address of a deleted one is not taken for it. An area seen for the first time starts
            // inside only with AssumeInside.
            const bool known = it != areaStates_.end() && it->second.area.lock() == a;
            const bool was = known ? it->second.inside : (o & TrackingArea::AssumeInside) != 0;
            bool inside = was;
            // During a drag, only areas enabled during drags are tested again; the others keep
            // their state, and the release tests them.
            if (!dragging || (o & TrackingArea::EnabledDuringMouseDrag)) {
                const QPointF p = v->convertPointFromView(e.locationInWindow(), nullptr);
                const QRectF visible = v->visibleRect();
                const QRectF r = (o & TrackingArea::InVisibleRect) ? visible : a->rect();
                // The point must lie in both the area's rect and the visible rect, so a part
                // scrolled or clipped away does not count.
                inside = v->mouseInRect(p, r) && v->mouseInRect(p, visible);
            }
            seen[a.get()] = AreaState{a, inside};
            if (o & TrackingArea::MouseEnteredAndExited) {
                if (was && !inside) exits.push_back({a, false});
                if (!was && inside) enters.push_back({a, true});
            }
            // Without movedTo (presses and releases), every area that the pointer is inside sends
            // its own mouseMoved, even to the same owner twice.
            if (inside && (o & TrackingArea::MouseMoved) && !dragging) moved.push_back(a);
        }
    }
    // Areas that were not seen this time, being inactive or hidden, are forgotten without exit
    // events and start again from AssumeInside later. The states are stored before any event goes
    // out, so a handler that runs tracking again starts from them.
    areaStates_ = std::move(seen);
    QPointer<Window> alive(this);
    auto send = [&](const Change& c) {
        Responder* owner = c.area->owner();
        if (!owner || !alive) return;
        Event ev =
            Event::enterExitEvent(c.entered ? EventType::MouseEntered : EventType::MouseExited,
                                  e.locationInWindow(), c.area, this);
        ev.setModifierFlags(e.modifierFlags());
        ev.setEventNumber(e.eventNumber());
        if (c.entered)
            owner->mouseEntered(ev);
        else
            owner->mouseExited(ev);
    };
    // All exits go before any enters, so an owner moving between two adjacent areas hears that it
    // left one before it entered the other.
    for (const Change& c : exits) send(c);
    for (const Change& c : enters) send(c);
    for (const auto& a : moved) {
        Responder* owner = a->owner();
        if (!owner || !alive) continue;
        if (movedTo) {
            // One mouseMoved per owner: an owner with several areas under the pointer hears about
            // the move once.
            if (std::find(movedTo->begin(), movedTo->end(), owner) != movedTo->end()) continue;
            movedTo->push_back(owner);
        }
        owner->mouseMoved(e);
    }
}

void Window::mouseLeftWindow() {
    // The pointer left the window: every area it was in is left.
    Event e = Event::mouseEvent(EventType::MouseMoved, QPointF(-1e9, -1e9), 0, 0, this);
    lastMouse_ = e.locationInWindow();
    updateTracking(e, false, nullptr);
}

void Window::forgetTrackingArea(const TrackingArea* area) {
    // When the area is seen again it starts from its AssumeInside option, with no exit event sent
    // for it.
    areaStates_.erase(area);
}

void Window::viewWillLeave(View* view) {
    // Areas of views that leave stop being followed, without exit events.
    eachView(view, [&](View* v) {
        for (const auto& a : v->trackingAreas()) areaStates_.erase(a.get());
    });
    // Only the left button's press view is dropped; the right and other press views are kept.
    if (downView_ && downView_->isDescendantOf(view)) downView_ = nullptr;
    Responder* first = firstResponder();
    // A first responder inside the leaving subtree hands first responder to the window itself.
    if (auto* fv = dynamic_cast<View*>(first); fv && fv->isDescendantOf(view))
        makeFirstResponder(this);
    cursorRectsDirty_ = true;
}

void Window::geometryChanged() {
    cursorRectsDirty_ = true;
}

// -- Cursor rectangles

void Window::invalidateCursorRectsForView(View*) {
    cursorRectsDirty_ = true;
}

void Window::resetCursorRects() {
    // Each view discards its rects, and only views visible with all their ancestors rebuild them,
    // so hidden views have none.
    cursorRectsDirty_ = false;
    eachView(contentView_, [](View* v) {
        v->discardCursorRects();
        if (!v->isHiddenOrHasHiddenAncestor()) v->resetCursorRects();
    });
}

void Window::updateCursor() {
    if (cursorRectsDirty_) resetCursorRects();
    if (!contentView_) return;
    Cursor c = Cursor::arrowCursor();
    // Searched from the deepest view under the pointer upwards: the deepest view with a matching
    // rect decides. Within one view, rects are searched from the last added, so with overlapping
    // rects A then B, B's cursor wins. With no match the arrow is used.
    for (View* v = contentView_->hitTest(lastMouse_); v; v = v->superview()) {
        const QPointF p = v->convertPointFromView(lastMouse_, nullptr);
        const auto& rects = v->cursorRects();
        auto it = std::find_if(rects.rbegin(), rects.rend(),
                               [&](const auto& r) { return v->mouseInRect(p, r.first); });
        if (it != rects.rend()) {
            c = it->second;
            break;
        }
    }
    setCurrentCursor(c);
}

void Window::setCurrentCursor(const Cursor& cursor) {
    cursor_ = cursor;
    widget_->setCursor(cursor.qcursor());
}

// -- Live resize

void Window::beginLiveResize() {
    // Repeated begins send nothing more. Views are told parents first.
    if (inLiveResize_) return;
    inLiveResize_ = true;
    eachView(contentView_, [](View* v) { v->viewWillStartLiveResize(); });
}

void Window::endLiveResize() {
    if (!inLiveResize_) return;
    // The timer is stopped, so a live resize ended by hand does not end again 300 ms later.
    liveResizeTimer_->stop();
    inLiveResize_ = false;
    eachView(contentView_, [](View* v) { v->viewDidEndLiveResize(); });
}

// -- Frame changes, animation, placement

void Window::setFrameDisplayAnimate(const QRectF& frame, bool display, bool animate) {
    // Hidden windows, unanimated calls and unchanged frames take effect at once.
    if (!animate || !isVisible() || equalRects(frame, frame_)) {
        setFrame(frame, display);
        return;
    }
    ViewAnimation a({ViewAnimation::Entry{this, frame_, frame}});
    a.setDuration(0.2);
    // Blocking: the call returns once the 0.2-second animation has finished.
    a.setAnimationBlockingMode(Animation::BlockingMode::Blocking);
    a.startAnimation();
    setFrame(frame, display);  // the exact end, whatever the steps did
}

void Window::center() {
    QRectF screen = screenFrame();
    if (screen.isEmpty()) screen = Screen::visibleFrame();
    // x is centred. With y upwards, y lies two thirds of the free height above the bottom: a
    // 300-high window on a 900-high screen gets y 400, leaving 200 above it and 400 below.
    const double x = screen.x() + (screen.width() - frame_.width()) / 2.0;
    // A little above the middle, where a window looks centred.
    const double y = screen.y() + (screen.height() - frame_.height()) * 2.0 / 3.0;
    // Floored to whole points, so the window is not placed between pixels.
    setFrameOrigin(QPointF(std::floor(x), std::floor(y)));
}

QRectF Window::screenFrame() const {
    const QRectF qtFrame = Screen::toQtRect(frame_);
    QRectF best;
    double bestArea = 0;
    // The screen sharing the largest area with the frame, compared in Qt's coordinates; on a tie
    // the first one listed is kept. A window on no screen gets an empty rect.
    for (QScreen* s : QGuiApplication::screens()) {
        const QRectF common = qtFrame.intersected(QRectF(s->geometry()));
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = QRectF(s->geometry());
        }
    }
    return bestArea > 0 ? Screen::fromQtRect(best) : QRectF();
}

bool Window::decorated() const {
    const Qt::WindowFlags flags = widget_->windowFlags();
    const Qt::WindowType type = widget_->windowType();
    // Popups and tooltips are never framed by the window manager, even with a title in the style
    // mask.
    return (styleMask_ & Titled) && !(flags & Qt::FramelessWindowHint) && type != Qt::Popup &&
           type != Qt::ToolTip;
}

QMargins Window::decorationMargins() const {
    if (!decorated()) return {};
    return decoration_->current(widget_);
}

void Window::setDecorationForTesting(std::optional<QMargins> margins) {
    DecorationMargins::setForTesting(margins);
}

void Window::fitToScreen() {
    foundation::requireMainThread("Window::fitToScreen");
    // The margins used are recorded, so decorationMayHaveChanged can tell later whether the bars
    // differ from them.
    decoration_->fittedWith(decorationMargins());
    const QRectF fitted =
        Screen::fitFrame(frame_, minSize_, Screen::visibleFrameFor(frame_), decoration_->fitted());
    if (!equalRects(fitted, frame_)) setFrame(fitted);
}

void Window::decorationMayHaveChanged(bool shown) {
    // Called back by the decoration watcher. Windows not watched, hidden, undecorated, maximised
    // or full screen are left as they are.
    if (!decoration_->watched() || !isVisible() || !decorated()) return;
    if (widget_->isMaximized() || widget_->isFullScreen()) return;
    // The first report of the real bars after opening. If the frame is still the one fitted at
    // opening, the frame asked for then is fitted with the real margins, rather than the frame
    // already fitted with guessed ones.
    if (shown && !decoration_->framed()) {
        decoration_->markFramed();
        // Nobody moved the window since it opened: what it asked for then is
        // fitted with the bars it really has.
        if (equalRects(frame_, decoration_->openingFit())) {
            decoration_->fittedWith(decorationMargins());
            const QRectF opening = decoration_->openingFrame();
            const QRectF fitted = Screen::fitFrame(
                opening, minSize_, Screen::visibleFrameFor(opening), decoration_->fitted());
            if (!equalRects(fitted, frame_)) setFrame(fitted);
            return;
        }
    }
    // Bars that differ from those last fitted with have the current frame fitted again.
    if (decoration_->framed() && decorationMargins() != decoration_->fitted()) fitToScreen();
}

// -- Owner

void Window::setOwnerWindow(Window* owner) {
    // Walks up the proposed owner's chain; if this window is on it, the call is refused silently,
    // so owners never form a loop. With A owning B, A.setOwnerWindow(B) does nothing.
    for (const Window* w = owner; w; w = w->owner_)
        if (w == this) return;
    if (owner == owner_) return;
    owner_ = owner;
    ownerChanged();
    attachTransientParent();
}

Window* Window::applicationWindow() {
    return applicationWindowPointer();
}

void Window::setApplicationWindow(Window* window) {
    applicationWindowPointer() = window;
}

void Window::ownerChanged() {
    const Qt::WindowFlags flags = widget_->windowFlags();
    const Qt::WindowType type = widget_->windowType();
    // An owned plain window becomes a dialog without minimise or maximise buttons, and a dialog
    // whose owner is gone becomes a plain window again. Other window types are left alone.
    if (owner_ && type == Qt::Window)
        setWidgetFlags((flags & ~Qt::WindowType_Mask & ~Qt::WindowMinMaxButtonsHint) |
                       dialogFlags());
    else if (!owner_ && type == Qt::Dialog)
        setWidgetFlags((flags & ~Qt::WindowType_Mask) | Qt::Window);
}

Qt::WindowFlags Window::dialogFlags() {
    // Named one by one, the title bar's parts leave out the minimise and
    // maximise buttons, which a window manager otherwise offers a dialog too.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

void Window::setWidgetFlags(Qt::WindowFlags flags) {
    // Unchanged flags do nothing, sparing the costly remaking of the native window.
    if (flags == widget_->windowFlags()) return;
    const bool visible = widget_->isVisible();
    if (firstPaint_) firstPaint_->stop();  // before the store goes
    settingGeometry_ = true;
    widget_->setWindowFlags(flags);  // hides the widget and makes a new native window
    // The new native window is given the frame again, and shown again only if it was shown before.
    widget_->setGeometry(qtGeometry(frame_));
    settingGeometry_ = false;
    expectedSize_ = widget_->size();
    if (visible) widget_->show();
}

void Window::attachTransientParent() {
    const Window* parent = transientParentWindow();
    QWidget* parentWidget = parent ? parent->widget_ : nullptr;
    // Without a native window there is no transient parent to undo.
    if (!parentWidget && !widget_->windowHandle()) return;
    // winId makes the native windows, so that both handles exist before the transient parent is
    // set. It is set only when it differs.
    if (parentWidget) parentWidget->winId();
    widget_->winId();
    QWindow* handle = widget_->windowHandle();
    QWindow* target = parentWidget ? parentWidget->windowHandle() : nullptr;
    if (handle && handle->transientParent() != target) handle->setTransientParent(target);
}

void Window::frameDidChange(bool moved, bool resized) {
    // Only a normal frame is saved. A zoomed or full-screen frame would replace the one to come
    // back to, and a frame being restored would be saved back onto itself.
    if (!autosaveName_.isEmpty() && !restoringFrame_ && !isZoomed() && !widget_->isFullScreen())
        saveFrameUsingName(autosaveName_);
    QPointer<Window> alive(this);
    // Resize is announced before move. The window is checked in between, because a delegate may
    // destroy it.
    if (resized) announce("windowDidResize", didResizeNotification());
    if (moved && alive) announce("windowDidMove", didMoveNotification());
}

// -- Frame autosave

QString Window::frameDefaultsKey(const QString& name) {
    // Fixed prefixes, one for the frame and one for the zoomed flag, joined to the autosave name,
    // so windows with the same name share saved state.
    return QStringLiteral("NSWindow Frame ") + name;
}

QString Window::zoomedDefaultsKey(const QString& name) {
    return QStringLiteral("NSWindow Zoomed ") + name;
}

bool Window::setFrameAutosaveName(const QString& name) {
    // An empty name is stored too and turns autosaving off. Answers true only when a saved frame
    // was applied; otherwise the current frame is saved at once.
    autosaveName_ = name;
    if (name.isEmpty()) return false;
    if (setFrameUsingName(name)) return true;
    saveFrameUsingName(name);
    return false;
}

void Window::saveFrameUsingName(const QString& name) const {
    if (name.isEmpty()) return;
    foundation::Defaults::standard().setObject(frameDefaultsKey(name), stringFromRect(frame_));
}

bool Window::setFrameUsingName(const QString& name) {
    if (name.isEmpty()) return false;
    const QVariant saved = foundation::Defaults::standard().objectForKey(frameDefaultsKey(name));
    // The frame is stored as a string by stringFromRect. Anything else under the key counts as
    // nothing saved.
    if (saved.typeId() != QMetaType::QString) return false;
    const QRectF r = rectFromString(saved.toString());
    // A frame that cannot be a window (garbled or zero) is not applied.
    if (r.width() < 1 || r.height() < 1) return false;
    // restoringFrame_ keeps frameDidChange and widgetStateChanged from saving while the saved
    // state is applied.
    restoringFrame_ = true;
    setFrame(r);
    restoringFrame_ = false;
    // A frame saved on another screen, or with other bars, fits this one.
    if (isVisible()) fitToScreen();
    if (foundation::Defaults::standard().boolForKey(zoomedDefaultsKey(name))) {
        // Maximised at once when visible, otherwise when next shown (zoomWhenShown_).
        if (isVisible())
            widget_->setWindowState(widget_->windowState() | Qt::WindowMaximized);
        else
            zoomWhenShown_ = true;
    }
    return true;
}

// -- Key and main state

void Window::keyStatusChanged(bool key) {
    // Toolbar items are checked again when the window becomes key, but only while the toolbar is
    // shown.
    if (Toolbar* t = toolbar(); key && t && t->isVisible()) t->validateVisibleItems();
    if (key)
        announce("windowDidBecomeKey", didBecomeKeyNotification());
    else
        announce("windowDidResignKey", didResignKeyNotification());
}

void Window::mainStatusChanged(bool main) {
    if (main)
        announce("windowDidBecomeMain", didBecomeMainNotification());
    else
        announce("windowDidResignMain", didResignMainNotification());
}

void Window::announce(const char* operation, const QString& notification) {
    QPointer<Window> alive(this);
    // The delegate hears first and the notification follows, unless the delegate destroyed the
    // window.
    if (delegate_) Action::performWithSender(delegate_, operation, this);
    if (alive) foundation::NotificationCenter::defaultCenter().post(notification, this);
}

// -- Bars

QWidget* Window::menuBarWidget() const {
    return menuBar_;
}

void Window::setMenuBarWidget(QWidget* bar) {
    if (bar == menuBar_) return;
    // The old bar is deleted later, not at once, so a bar being replaced from one of its own
    // handlers is not destroyed under them.
    if (menuBar_) menuBar_->deleteLater();
    menuBar_ = bar;
    if (bar) {
        bar->setParent(widget_);
        bar->show();
    }
    barsChanged();
}

Toolbar* Window::toolbar() const {
    return static_cast<Toolbar*>(toolbar_.data());
}

void Window::setToolbar(Toolbar* toolbar) {
    Toolbar* old = this->toolbar();
    if (old == toolbar) return;
    toolbar_ = toolbar;
    if (old) {
        old->setWindow(nullptr);
        // The old toolbar is deleted only when this window was its parent; setToolbar makes the
        // window the parent of each toolbar it takes.
        if (old->parent() == this) old->deleteLater();
    }
    if (toolbar) {
        toolbar->setParent(this);
        toolbar->setWindow(this);
    }
    barsChanged();
}

void Window::toggleToolbarShown(QObject*) {
    if (Toolbar* t = toolbar()) t->setVisible(!t->isVisible());
}

double Window::layoutBars() {
    if (!widget_) return 0;
    const int w = widget_->width();
    // Qt coordinates, from the top: the menu bar first, then the toolbar, each the window's width
    // and its size hint high. A 24-high menu bar and a 40-high toolbar put the toolbar at y 24,
    // and 64 is answered.
    int y = 0;
    if (menuBar_ && !menuBar_->isHidden()) {
        const int h = menuBar_->sizeHint().height();
        menuBar_->setGeometry(0, y, w, h);
        y += h;
    }
    Toolbar* t = toolbar();
    if (QWidget* tw = t ? t->widget() : nullptr) {
        if (t->isVisible()) {
            const int h = tw->sizeHint().height();
            tw->setGeometry(0, y, w, h);
            tw->show();
            y += h;
        } else {
            // A hidden toolbar's widget is hidden and adds no height.
            tw->hide();
        }
    }
    return y;
}

void Window::barsChanged() {
    const double before = barsHeight_;
    const double after = layoutBars();
    const double grow = after - before;
    // Maximised and full-screen windows, and those with barsKeepFrame_, keep their frame, so bars
    // that appear take space from the content instead.
    const bool fixed = widget_->isMaximized() || widget_->isFullScreen() || barsKeepFrame_;
    if (grow != 0 && !fixed) {
        // Keep the content's size and the window's top edge.
        const double h = std::clamp(frame_.height() + grow, minSize_.height(), maxSize_.height());
        const QRectF f(frame_.x(), frame_.y() + frame_.height() - h, frame_.width(), h);
        // Stored before setFrame, whose layout then sees the new bar height. If clamping leaves
        // the frame unchanged, the content is laid out smaller instead.
        barsHeight_ = after;
        if (!equalRects(f, frame_)) {
            setFrame(f);
            // A window grown below its top edge may now end below the screen.
            if (isVisible()) fitToScreen();
            return;
        }
    }
    layoutContentView();
}

}  // namespace kit
