#include "platform/kit/DecorationMargins.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

QMargins& desktopMargins() {
    static QMargins margins;
    return margins;
}

std::optional<QMargins>& testingMargins() {
    static std::optional<QMargins> margins;
    return margins;
}

QMargins widest(const QMargins& a, const QMargins& b) {
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
                    std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

// In the screen's own pixels.
constexpr QMargins kGuessedDecoration(4, 32, 4, 4);

}  // namespace

QMargins DecorationMargins::resolve(const Reports& reports) {
    if (reports.testing) return *reports.testing;
    if (reports.own && (reports.framed || !reports.own->isNull())) return *reports.own;
    if (!reports.desktop.isNull()) return reports.desktop;
    return reports.guess ? guessed(reports.pixelRatio) : QMargins();
}

QMargins DecorationMargins::guessed(double pixelRatio) {
    const double ratio = std::max(1.0, pixelRatio);
    const auto scaled = [ratio](int v) { return int(std::ceil(v / ratio)); };
    return QMargins(scaled(kGuessedDecoration.left()), scaled(kGuessedDecoration.top()),
                    scaled(kGuessedDecoration.right()), scaled(kGuessedDecoration.bottom()));
}

DecorationMargins::DecorationMargins(std::function<void(bool)> check, QObject* parent)
    : QObject(parent), check_(std::move(check)) {}

void DecorationMargins::watch(QWindow* handle) {
    if (!handle || handle == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    handle->installEventFilter(this);
    watched_ = handle;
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
        if (type == QEvent::Expose && watched_->isExposed()) exposedSinceCheck_ = true;
        if (!checkQueued_) {
            // Looked at once the window system's event is handled, not inside it.
            checkQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkQueued_ = false;
                    const bool exposed = std::exchange(exposedSinceCheck_, false);
                    if (check_) check_(exposed);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kit
