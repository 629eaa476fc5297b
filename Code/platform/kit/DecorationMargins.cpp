/*
 * Works out the bars a window manager draws around a window and queues a look whenever they may
 * have changed. resolve picks the first known source in a fixed order, and current gathers those
 * sources for one widget. watch puts a Qt event filter on the native window and, on X11, a native
 * filter for property changes of the frame extents. Both paths end in queueCheck, which folds a
 * burst of events into one queued call of the check. The widest bars of framed windows and the
 * test override are function-local statics shared by every instance.
 */
#include "platform/kit/DecorationMargins.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

// Widened only by fittedWith of a framed window and read by current for every window, so one
// framed window's bars stand in for windows not yet framed.
QMargins& desktopMargins() {
    static QMargins margins;
    return margins;
}

// Empty until setForTesting; while set, resolve answers it before any other source.
std::optional<QMargins>& testingMargins() {
    static std::optional<QMargins> margins;
    return margins;
}

// Takes the larger value side by side: (4,30,4,4) and (2,36,6,2) give (4,36,6,4).
QMargins widest(const QMargins& a, const QMargins& b) {
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
                    std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

// In the screen's own pixels.
constexpr QMargins kGuessedDecoration(4, 32, 4, 4);

// Null off X11 or without a Qt application; watch then follows only Qt's own events.
xcb_connection_t* xcbConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The property in which an X11 window manager tells the bars around a window.
xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
    // The lookup waits for the server's reply; with only_if_exists 0 the server makes the atom if
    // it has none, and no reply yields XCB_ATOM_NONE.
    static const char* const name = "_NET_FRAME_EXTENTS";
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb hands out malloc'd replies
    return a;
}

}  // namespace

// A window not yet framed that reports zero bars is taken as not knowing yet and falls through:
// unframed, own report (0,0,0,0), desktop (4,30,4,4) gives (4,30,4,4); once framed, its zero
// report stands.
QMargins DecorationMargins::resolve(const Reports& reports) {
    if (reports.testing) return *reports.testing;
    if (reports.own && (reports.framed || !reports.own->isNull())) return *reports.own;
    if (!reports.desktop.isNull()) return reports.desktop;
    return reports.guess ? guessed(reports.pixelRatio) : QMargins();
}

// A ratio below 1 counts as 1, and ceil keeps every bar at least one pixel: ratio 2 gives
// (2,16,2,2), ratio 1.5 gives (3,22,3,3).
QMargins DecorationMargins::guessed(double pixelRatio) {
    const double ratio = std::max(1.0, pixelRatio);
    const auto scaled = [ratio](int v) { return int(std::ceil(v / ratio)); };
    return QMargins(scaled(kGuessedDecoration.left()), scaled(kGuessedDecoration.top()),
                    scaled(kGuessedDecoration.right()), scaled(kGuessedDecoration.bottom()));
}

DecorationMargins::DecorationMargins(std::function<void(bool)> check, QObject* parent)
    : QObject(parent), check_(std::move(check)) {}

// A new window moves the Qt event filter over; the same window again only refreshes the native id.
void DecorationMargins::watch(QWindow* handle) {
    if (!handle) return;
    if (handle != watched_) {
        if (watched_) watched_->removeEventFilter(this);
        handle->installEventFilter(this);
        watched_ = handle;
    }
    // The window manager's report of the bars comes as a change of a property
    // of the native window (made anew when the window's kind changes), which
    // Qt takes in without an event of its own.
    if (xcb_connection_t* c = xcbConnection()) {
        // Done once per object, on the first watch under X11.
        if (extentsAtom_ == 0) {
            extentsAtom_ = frameExtentsAtom(c);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        // Read again on every call, since the native window is made anew when its kind changes.
        watchedId_ = quint32(handle->winId());
    }
}

void DecorationMargins::barsReported() {
    if (watched_) queueCheck();
}

// Always answers false, so Qt still handles every event itself.
bool DecorationMargins::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (watchedId_ == 0 || extentsAtom_ == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client; masking it lets such
    // events count too.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // Looked at once Qt has taken the change in, never instead of it.
    if (notify->window == watchedId_ && notify->atom == extentsAtom_) barsReported();
    return false;
}

QMargins DecorationMargins::current(const QWidget* widget) const {
    Reports reports;
    reports.testing = testingMargins();
    if (QWindow* handle = widget ? widget->windowHandle() : nullptr)
        reports.own = handle->frameMargins();
    reports.framed = framed_;
    reports.desktop = desktopMargins();
    reports.guess = QGuiApplication::platformName() == QLatin1String("xcb");
    reports.pixelRatio = widget ? widget->devicePixelRatioF() : 1.0;
    return resolve(reports);
}

void DecorationMargins::opening(const QRectF& frame) {
    // Until markFramed, fittedWith leaves the desktop's bars alone and a zero own report does not
    // count.
    framed_ = false;
    openingFrame_ = frame;
}

void DecorationMargins::fittedWith(const QMargins& margins) {
    fitted_ = margins;
    if (framed_) desktopMargins() = widest(desktopMargins(), margins);
}

QMargins DecorationMargins::desktopWidest() {
    return desktopMargins();
}

void DecorationMargins::setForTesting(std::optional<QMargins> margins) {
    testingMargins() = margins;
}

bool DecorationMargins::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == watched_ &&
        (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)) {
        // An Expose also comes when a window is hidden; only a real exposure sets the flag passed
        // to the check.
        if (type == QEvent::Expose && watched_->isExposed()) exposedSinceCheck_ = true;
        queueCheck();
    }
    return QObject::eventFilter(watched, event);
}

// Any number of events before the queued call give one check; the flag is cleared inside the call
// before the check runs, so an event the check causes queues a new one.
void DecorationMargins::queueCheck() {
    if (checkQueued_) return;
    // Looked at once the window system's event is handled, not inside it.
    checkQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            checkQueued_ = false;
            // Read and reset together, so each exposure reaches one check only.
            const bool exposed = std::exchange(exposedSinceCheck_, false);
            if (check_) check_(exposed);
        },
        Qt::QueuedConnection);
}

}  // namespace kit
