/*
 * Turns Qt input on kit views into kit Events and routes them. An event either goes straight to
 * dispatch, or it goes into a queue while input is held or a tracking loop waits. dispatch pushes
 * the event onto the current-event stack, runs the local monitors and hands the event to its
 * window or view. Tracking loops take matching events from the queue in nested event loops through
 * nextEventMatchingMask, and enqueue wakes the innermost waiter. Whatever is left is drained by a
 * queued call once no hold or waiter remains. Keys typed into plain Qt widgets arrive through an
 * application-wide filter that offers them to the monitors and marks them so they are not offered
 * twice. Key and main window changes are told to the windows in an order that tolerates delegates
 * changing them again.
 */
#include "platform/kit/Application.h"

#include "platform/foundation/Log.h"
#include "platform/kit/Control.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Offers the keys typed into plain Qt widgets of a window (the text fields of its
// controls) to the monitors and to a running tracking loop, as the keys typed
// into views are.
class KeyFilter final : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // Views and a window's own widget reach the kit through its handlers, so only other
        // widgets are filtered here.
        if (!w || qobject_cast<View*>(w) || Window::forWidget(w)) return false;
        // Only the focused widget's event is taken; the same key reaching any other widget is left
        // to Qt.
        if (w != QApplication::focusWidget()) return false;
        // A kit event handed on by its control has been through the kit already.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (!qobject_cast<View*>(p)) continue;
            // Only the nearest view ancestor is checked; the loop breaks there whether or not it
            // is a forwarding control.
            if (auto* c = qobject_cast<Control*>(p); c && c->isForwardingToHost()) return false;
            break;
        }
        Window* window = Window::forWidget(w->window());
        if (!window) return false;
        // True swallows the key so the widget never sees it.
        return Application::shared().filterForeignKey(static_cast<QKeyEvent*>(e), window);
    }
};

}  // namespace

Application& Application::shared() {
    static Application app;
    return app;
}

void Application::terminate() {
    // Exiting needs no window's consent; the application object's about-to-quit
    // round (settings written) still runs when the main loop returns.
    QCoreApplication::exit(0);
}

void Application::ensureKeyFilter() {
    // Needs a Qt application object and installs the filter once.
    if (keyFilter_ || !QCoreApplication::instance()) return;
    keyFilter_ = new KeyFilter;
    // Parented to the application object, so it is deleted with it.
    keyFilter_->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keyFilter_);
}

bool Application::filterForeignKey(QKeyEvent* qe, Window* window) {
    Event e = Event::fromQtKeyEvent(qe, window);
    if (e.type() == EventType::None) return false;
    // A key event has no position of its own, so it takes the current mouse location.
    e.setLocationInWindow(window->mouseLocationOutsideOfEventStream());
    if (isTracking()) {
        // During tracking the key goes to the loop's queue and is kept from the widget.
        enqueue(e, nullptr, false);
        return true;
    }
    // Pointer and timestamp are both kept so handleQtKeyEvent can tell this same event when the
    // widget passes it to its view.
    monitoredKey_ = qe;
    monitoredKeyTime_ = qe->timestamp();
    current_.push_back(e);
    // Pushed as the current event while the monitors run; true from runMonitors means no monitor
    // consumed it.
    const bool goOn = runMonitors(e);
    current_.pop_back();
    return !goOn;
}

Event Application::currentEvent() const {
    return current_.empty() ? Event() : current_.back();
}

void Application::handleAsCurrentEvent(const Event& event, const std::function<void()>& handle) {
    current_.push_back(event);
    // Popped on scope exit so the stack stays balanced however handle leaves.
    struct Pop {
        std::vector<Event>& v;
        ~Pop() { v.pop_back(); }
    } pop{current_};
    handle();
}

quint64 Application::addLocalMonitorForEventsMatchingMask(EventMask mask, Monitor monitor) {
    // Tokens start at 1 and only increase.
    const quint64 token = nextMonitor_++;
    monitors_.push_back({token, mask, std::move(monitor)});
    return token;
}

void Application::removeMonitor(quint64 token) {
    // An unknown token removes nothing.
    monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(),
                                   [token](const MonitorEntry& m) { return m.token == token; }),
                    monitors_.end());
}

void Application::registerWindow(Window* w) {
    windows_.push_back(w);
    // The key filter is installed with the first window registered.
    ensureKeyFilter();
}

void Application::unregisterWindow(Window* w) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    if (keyWindow_ == w) keyWindow_ = nullptr;
    if (lastKeyWindow_ == w) lastKeyWindow_ = nullptr;
    if (mainWindow_ == w) mainWindow_ = nullptr;
    // Events being handled or queued stop naming the window, so no later read reaches it through
    // them.
    for (Event& e : current_)
        if (e.window() == w) e.setWindow(nullptr);
    for (Queued& q : queue_)
        if (q.event.window() == w) q.event.setWindow(nullptr);
}

void Application::setKeyWindow(Window* w) {
    if (w == keyWindow_) return;
    // Guarded pointers, as a delegate told of the change may delete either window.
    QPointer<Window> old(keyWindow_), now(w);
    keyWindow_ = w;
    if (w) lastKeyWindow_ = w;
    // The windows' delegates may change the key window again while told.
    if (old) old->keyStatusChanged(false);
    // If the old window's delegate changed the key window, the new one is not told it became key.
    if (!now || keyWindow_ != now) return;
    now->keyStatusChanged(true);
    // Checked again after the notification, for the same reason.
    if (now && keyWindow_ == now && now->canBecomeMainWindow()) setMainWindow(now);
}

void Application::setMainWindow(Window* w) {
    if (w == mainWindow_) return;
    QPointer<Window> old(mainWindow_), now(w);
    mainWindow_ = w;
    if (old) old->mainStatusChanged(false);
    if (now && mainWindow_ == now) now->mainStatusChanged(true);
}

void Application::sendEvent(const Event& event) {
    if (holdsInput()) {
        enqueue(event, nullptr, false);
        return;
    }
    dispatch(event, nullptr);
}

void Application::postEvent(const Event& event, bool atStart) {
    enqueue(event, nullptr, atStart);
    // While input is held, releaseInput or the end of a wait schedules the drain instead.
    if (!holdsInput()) scheduleDrain();
}

void Application::holdInput() {
    ++inputHolds_;
}

void Application::releaseInput() {
    // Extra releases are ignored, so the count never goes below zero.
    if (inputHolds_ > 0) --inputHolds_;
    if (!holdsInput() && !queue_.empty()) scheduleDrain();
}

void Application::enqueue(const Event& event, View* qtTarget, bool atStart) {
    // Pointer movements are coalesced: only the latest one matters.
    const Queued queued{event, qtTarget, ++queued_};
    // With the queue [KeyDown, MouseMoved], a new MouseMoved replaces the last entry and takes its
    // new serial; events put at the start never coalesce.
    if (!atStart && event.type() == EventType::MouseMoved && !queue_.empty() &&
        queue_.back().event.type() == EventType::MouseMoved)
        queue_.back() = queued;
    else if (atStart)
        queue_.push_front(queued);
    else
        queue_.push_back(queued);
    // Only the innermost waiter wakes; it retakes from the queue and sleeps again if nothing
    // matches its mask.
    if (!waiters_.empty()) waiters_.back().loop->quit();
}

std::optional<Event> Application::nextEventMatchingMask(EventMask mask, double timeout,
                                                        bool dequeue) {
    // First match in queue order; with dequeue false the event is only looked at.
    auto take = [&]() -> std::optional<Event> {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (!it->event.matches(mask)) continue;
            Event e = it->event;
            if (dequeue) queue_.erase(it);
            return e;
        }
        return std::nullopt;
    };
    if (auto e = take()) return e;
    // A zero timeout only polls, and without a Qt application no loop can run.
    if (timeout == 0.0 || !QCoreApplication::instance()) return std::nullopt;

    QEventLoop loop;
    bool timedOut = false;
    QTimer timer;
    if (timeout > 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        // Rounded up so a timeout of 0.0004 s waits 1 ms rather than none.
        timer.start(int(std::ceil(timeout * 1000.0)));
    }
    // Registered so that enqueue can wake this loop.
    waiters_.push_back({mask, &loop});
    std::optional<Event> result;
    while (!(result = take()) && !timedOut) {
        if (runNestedLoop(loop)) continue;
        // Quitting: the wait ends as Escape ends it, so that a gesture waiting
        // for its release settles and the application can quit.
        if (mask & EventMasks::KeyDown)
            result = Event::keyEvent(EventType::KeyDown, KeyCodes::Escape, QStringLiteral("\x1b"),
                                     0, false, QString(), keyWindow_);
        break;
    }
    // Waits nest, so waiters_ is popped in reverse order of entry.
    waiters_.pop_back();
    // Events that came during the wait without matching it are delivered now, if nothing else
    // holds input.
    if (!holdsInput() && !queue_.empty()) scheduleDrain();
    return result;
}

bool Application::runNestedLoop(QEventLoop& loop, QEventLoop::ProcessEventsFlags flags) {
    // A loop run from inside a drawing would deliver queued work (a picture
    // adopted, a view deleted) while the painter still draws on what that
    // work replaces; the wait or animation ends at once instead.
    if (View::isDrawing()) {
        foundation::log(
            QStringLiteral("oops, a nested event loop was asked for while drawing; "
                           "it ends at once"));
        return false;
    }
    // QEventLoop::exec returns -1 without running once QCoreApplication::exit
    // was called (nothing here ends a loop with -1 itself).
    return loop.exec(flags) != -1;
}

void Application::discardEventsMatchingMask(EventMask mask) {
    // Every matching event goes, whatever its serial.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [mask](const Queued& q) { return q.event.matches(mask); }),
                 queue_.end());
}

void Application::discardEventsQueuedSince(quint64 mark, EventMask mask) {
    queue_.erase(
        std::remove_if(queue_.begin(), queue_.end(),
                       [&](const Queued& q) { return q.serial > mark && q.event.matches(mask); }),
        queue_.end());
}

void Application::scheduleDrain() {
    // At most one drain is scheduled at a time.
    if (drainScheduled_) return;
    drainScheduled_ = true;
    if (!QCoreApplication::instance()) {
        // Without a Qt application the drain runs at once.
        drain();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { drain(); }, Qt::QueuedConnection);
}

void Application::drain() {
    // Cleared first so an event dispatched during the drain can schedule another.
    drainScheduled_ = false;
    // Stops as soon as a dispatched event starts a hold or a tracking loop; the rest waits for
    // that to end.
    while (!holdsInput() && !queue_.empty()) {
        // Copied before the pop, since dispatch may change the queue.
        Queued q = queue_.front();
        queue_.pop_front();
        dispatch(q.event, q.target);
    }
}

bool Application::runMonitors(Event& e) {
    // Copied so monitors can add or remove monitors while running; the check below skips one
    // removed meanwhile.
    const auto monitors = monitors_;
    for (const MonitorEntry& m : monitors) {
        if (!e.matches(m.mask)) continue;
        const bool stillThere =
            std::any_of(monitors_.begin(), monitors_.end(),
                        [&](const MonitorEntry& x) { return x.token == m.token; });
        if (!stillThere) continue;
        std::optional<Event> next = m.fn(e);
        if (!next) return false;  // consumed
        // A changed event goes on to the next monitor and becomes the current event too.
        e = *next;
        if (!current_.empty()) current_.back() = e;
    }
    return true;
}

void Application::dispatch(const Event& event, View* qtTarget, bool monitored) {
    handleAsCurrentEvent(event, [&] { deliver(event, qtTarget, monitored); });
}

void Application::deliver(const Event& event, View* qtTarget, bool monitored) {
    Event e = event;
    // monitored is false for a key already offered on its way to a plain widget.
    if (monitored && !runMonitors(e)) return;
    Window* w = e.window();
    if (!w && qtTarget) w = qtTarget->window();
    // The key window is used only when the event names no window and there is no target view.
    if (!w && !qtTarget) w = keyWindow_;
    // A window held back by a modal loop or a sheet takes no input.
    if (w && e.type() != EventType::MouseEntered && e.type() != EventType::MouseExited &&
        ModalSession::blocksInputTo(w))
        return;
    // A window pointer not among the registered ones is not called; the event then goes straight
    // to its target view, if any.
    if (w && std::find(windows_.begin(), windows_.end(), w) != windows_.end()) {
        w->dispatchEvent(e, qtTarget);
        return;
    }
    if (qtTarget) route(qtTarget, e);
}

void Application::route(View* view, Event e) {
    // A view outside any window gets Qt's events directly.
    QPointer<View> guard(view);
    switch (e.type()) {
        case EventType::LeftMouseDown:
            view->mouseDown(e);
            break;
        case EventType::LeftMouseDragged:
            view->mouseDragged(e);
            break;
        case EventType::LeftMouseUp:
            view->mouseUp(e);
            break;
        case EventType::RightMouseDown:
            view->rightMouseDown(e);
            break;
        case EventType::RightMouseDragged:
            view->rightMouseDragged(e);
            break;
        case EventType::RightMouseUp:
            view->rightMouseUp(e);
            break;
        case EventType::OtherMouseDown:
            view->otherMouseDown(e);
            break;
        case EventType::OtherMouseDragged:
            view->otherMouseDragged(e);
            break;
        case EventType::OtherMouseUp:
            view->otherMouseUp(e);
            break;
        case EventType::MouseMoved:
            view->mouseMoved(e);
            break;
        case EventType::ScrollWheel:
            view->scrollWheel(e);
            break;
        case EventType::KeyDown:
            view->keyDown(e);
            break;
        case EventType::KeyUp:
            view->keyUp(e);
            break;
        case EventType::FlagsChanged:
            view->flagsChanged(e);
            break;
        case EventType::Swipe:
            view->swipeWithEvent(e);
            break;
        case EventType::Magnify:
            view->magnifyWithEvent(e);
            break;
        case EventType::Rotate:
            view->rotateWithEvent(e);
            break;
        case EventType::BeginGesture:
            view->beginGestureWithEvent(e);
            break;
        case EventType::EndGesture:
            view->endGestureWithEvent(e);
            break;
        case EventType::Gesture:
            // Each phase with touches calls its handler, in the order began, moved, ended,
            // cancelled; one event with began and ended touches calls both.
            if (view->acceptsTouchEvents()) {
                for (unsigned phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended,
                                       TouchPhase::Cancelled}) {
                    if (!guard || e.touchesMatchingPhase(phase).empty()) continue;
                    if (phase == TouchPhase::Began)
                        view->touchesBeganWithEvent(e);
                    else if (phase == TouchPhase::Moved)
                        view->touchesMovedWithEvent(e);
                    else if (phase == TouchPhase::Ended)
                        view->touchesEndedWithEvent(e);
                    else
                        view->touchesCancelledWithEvent(e);
                }
            }
            break;
        default:
            break;
    }
}

QPointF Application::windowLocation(View* view, const QPointF& widgetPos, Window** window) const {
    Window* w = view ? view->window() : nullptr;
    if (window) *window = w;
    if (!view) return widgetPos;
    // Widget coordinates are first mapped back into the view's own, then into the window's.
    const QPointF own = view->widgetTransform().inverted().map(widgetPos);
    return view->transformToWindow().map(own);
}

void Application::handleQtMouseEvent(View* view, QMouseEvent* qe) {
    // Accepted so Qt does not pass the event on to parent widgets.
    qe->accept();
    Window* w = nullptr;
    const QPointF loc = windowLocation(view, qe->position(), &w);
    const unsigned flags = Event::modifierFlagsFromQt(qe->modifiers());
    auto kind = [](Qt::MouseButton b) {
        // 0 is left, 1 is right, 2 is any other button.
        return b == Qt::LeftButton ? 0 : b == Qt::RightButton ? 1 : 2;
    };
    EventType type = EventType::None;
    // Events other than presses carry the last press's click count.
    int count = clickCount_;
    switch (qe->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const int b = kind(qe->button());
            type = b == 0   ? EventType::LeftMouseDown
                   : b == 1 ? EventType::RightMouseDown
                            : EventType::OtherMouseDown;
            // Counted on the times the presses were made, not handled: a busy
            // moment between the two presses of a double click does not part them.
            const double now =
                qe->timestamp() ? double(qe->timestamp()) / 1000.0 : Event::systemUptime();
            const double interval = QApplication::doubleClickInterval() / 1000.0;
            const bool near =
                std::hypot(loc.x() - lastPressPos_.x(), loc.y() - lastPressPos_.y()) <= 4.0;
            const double since = now - lastPressTime_;
            // With a 400 ms interval, presses of one button at 10.00 s and 10.25 s within 4 units
            // count 2, and a third at 10.80 s starts again at 1; a negative interval also starts
            // again.
            clickCount_ = (b == lastPressButton_ && since >= 0 && since <= interval && near)
                              ? clickCount_ + 1
                              : 1;
            lastPressTime_ = now;
            lastPressPos_ = loc;
            lastPressButton_ = b;
            count = clickCount_;
            break;
        }
        case QEvent::MouseButtonRelease: {
            const int b = kind(qe->button());
            type = b == 0   ? EventType::LeftMouseUp
                   : b == 1 ? EventType::RightMouseUp
                            : EventType::OtherMouseUp;
            break;
        }
        case QEvent::MouseMove:
            // Left wins over right when both are held.
            if (qe->buttons() & Qt::LeftButton)
                type = EventType::LeftMouseDragged;
            else if (qe->buttons() & Qt::RightButton)
                type = EventType::RightMouseDragged;
            else if (qe->buttons() != Qt::NoButton)
                type = EventType::OtherMouseDragged;
            else
                type = EventType::MouseMoved;
            break;
        default:
            // Other Qt mouse event types produce no kit event, though already accepted.
            return;
    }
    Event e = Event::mouseEvent(type, loc, flags, count, w);
    // Queued with the view as target; the target pointer is a QPointer, so it turns null if the
    // view is deleted before the drain.
    if (holdsInput())
        enqueue(e, view, false);
    else
        dispatch(e, view);
}

void Application::handleQtWheelEvent(View* view, QWheelEvent* qe) {
    qe->accept();
    Window* w = nullptr;
    const QPointF loc = windowLocation(view, qe->position(), &w);
    const bool precise = !qe->pixelDelta().isNull();
    // Without pixel deltas, an angle delta of 120 becomes a scroll of 1.0.
    const double dx = precise ? qe->pixelDelta().x() : qe->angleDelta().x() / 120.0;
    const double dy = precise ? qe->pixelDelta().y() : qe->angleDelta().y() / 120.0;
    unsigned phase = EventPhase::None, momentum = EventPhase::None;
    switch (qe->phase()) {
        case Qt::ScrollBegin:
            phase = EventPhase::Began;
            break;
        case Qt::ScrollUpdate:
            phase = EventPhase::Changed;
            break;
        case Qt::ScrollEnd:
            phase = EventPhase::Ended;
            break;
        case Qt::ScrollMomentum:
            // Momentum updates set only the momentum phase; the scroll phase stays None.
            momentum = EventPhase::Changed;
            break;
        default:
            break;
    }
    Event e = Event::scrollEvent(loc, dx, dy, phase, momentum, precise,
                                 Event::modifierFlagsFromQt(qe->modifiers()), w);
    if (holdsInput())
        enqueue(e, view, false);
    else
        dispatch(e, view);
}

void Application::handleQtKeyEvent(View* view, QKeyEvent* qe, Window* window) {
    qe->accept();
    // An explicit window wins over the view's window.
    Window* w = window ? window : (view ? view->window() : nullptr);
    Event e = Event::fromQtKeyEvent(qe, w);
    if (e.type() == EventType::None) return;
    if (w) e.setLocationInWindow(w->mouseLocationOutsideOfEventStream());
    // A key a plain widget passed on to its view was offered to the monitors already.
    const bool seen = qe == monitoredKey_ && qe->timestamp() == monitoredKeyTime_;
    // Cleared so one offer is recognised at most once.
    monitoredKey_ = nullptr;
    if (holdsInput())
        enqueue(e, view, false);
    else
        dispatch(e, view, !seen);
}

bool Application::handleQtGestureEvent(View* view, QEvent* qe) {
    Window* w = view ? view->window() : nullptr;
    // The mouse location serves touch events; native gestures take their own position, and
    // windowLocation resets w from the view.
    const QPointF loc = w ? w->mouseLocationOutsideOfEventStream() : QPointF();
    Event e;
    if (qe->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(qe);
        const QPointF at = windowLocation(view, g->position(), &w);
        switch (g->gestureType()) {
            case Qt::BeginNativeGesture:
                e = Event::gestureEvent(EventType::BeginGesture, at, 0, 0, 0, w);
                break;
            case Qt::EndNativeGesture:
                e = Event::gestureEvent(EventType::EndGesture, at, 0, 0, 0, w);
                break;
            case Qt::ZoomNativeGesture:
                e = Event::gestureEvent(EventType::Magnify, at, 0, 0, g->value(), w);
                break;
            case Qt::RotateNativeGesture:
                e = Event::gestureEvent(EventType::Rotate, at, 0, 0, 0, w);
                break;
            case Qt::SwipeNativeGesture:
                // Swipe deltas are negated.
                e = Event::gestureEvent(EventType::Swipe, at, -g->delta().x(), -g->delta().y(), 0,
                                        w);
                break;
            default:
                // An unhandled native gesture is neither accepted nor turned into an event.
                return false;
        }
    } else {
        auto* t = static_cast<QTouchEvent*>(qe);
        std::vector<Touch> touches;
        for (const QEventPoint& p : t->points()) {
            Touch touch;
            touch.identity = p.id();
            switch (p.state()) {
                case QEventPoint::Pressed:
                    touch.phase = TouchPhase::Began;
                    break;
                case QEventPoint::Released:
                    touch.phase = TouchPhase::Ended;
                    break;
                case QEventPoint::Stationary:
                    touch.phase = TouchPhase::Stationary;
                    break;
                default:
                    touch.phase = TouchPhase::Moved;
                    break;
            }
            // A TouchCancel marks every point cancelled, whatever its state.
            if (qe->type() == QEvent::TouchCancel) touch.phase = TouchPhase::Cancelled;
            const QPointF n = p.normalizedPosition();
            touch.normalizedPosition = QPointF(n.x(), 1.0 - n.y());  // y upwards
            touches.push_back(touch);
        }
        e = Event::touchEvent(loc, touches, w);
    }
    e.setModifierFlags(Event::modifierFlagsFromQt(static_cast<QInputEvent*>(qe)->modifiers()));
    qe->accept();
    if (holdsInput())
        enqueue(e, view, false);
    else
        dispatch(e, view);
    // True once the event has been accepted and delivered or queued.
    return true;
}

}  // namespace kit
