#include "platform/kit/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kit {

namespace {

std::vector<QRectF>& testFrames() {
    static std::vector<QRectF> frames;
    return frames;
}

// The height that y is mirrored against: the main screen's bottom edge in Qt's
// global coordinates.
double mirrorHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return 0.0;
    const QRect g = s->geometry();
    return g.y() + g.height();
}

}  // namespace

QRectF Screen::mainFrame() {
    if (!testFrames().empty()) return testFrames().front();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? fromQtRect(QRectF(s->geometry())) : QRectF();
}

QRectF Screen::visibleFrame() {
    if (!testFrames().empty()) return testFrames().front();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? fromQtRect(QRectF(s->availableGeometry())) : QRectF();
}

QRectF Screen::frameContaining(const QPointF& point) {
    if (!testFrames().empty()) {
        for (const QRectF& frame : testFrames())
            if (frame.contains(point)) return frame;
        return mainFrame();
    }
    const QPointF q = toQtPoint(point);
    for (QScreen* s : QGuiApplication::screens())
        if (QRectF(s->geometry()).contains(q)) return fromQtRect(QRectF(s->geometry()));
    return mainFrame();
}

QRectF Screen::visibleFrameFor(const QRectF& frame) {
    // The screens' frames and visible frames, in these coordinates.
    std::vector<std::pair<QRectF, QRectF>> screens;
    if (!testFrames().empty()) {
        for (const QRectF& f : testFrames()) screens.emplace_back(f, f);
    } else {
        for (QScreen* s : QGuiApplication::screens())
            screens.emplace_back(fromQtRect(QRectF(s->geometry())),
                                 fromQtRect(QRectF(s->availableGeometry())));
    }
    QRectF best = visibleFrame();
    double bestArea = 0;
    for (const auto& [whole, visible] : screens) {
        const QRectF common = whole.intersected(frame);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = visible;
        }
    }
    return best;
}

QRectF Screen::fitFrame(const QRectF& frame, const QSizeF& minSize, const QRectF& screenArea,
                        const QMargins& decoration) {
    // In these coordinates y grows upwards: the title bar takes the top.
    const QRectF area(screenArea.x() + decoration.left(), screenArea.y() + decoration.bottom(),
                      screenArea.width() - decoration.left() - decoration.right(),
                      screenArea.height() - decoration.top() - decoration.bottom());
    if (area.width() <= 0 || area.height() <= 0) return frame;
    const double w = std::max(std::min(frame.width(), area.width()), minSize.width());
    const double h = std::max(std::min(frame.height(), area.height()), minSize.height());
    // Left edge inside; the right edge too where the width fits.
    const double x =
        w <= area.width() ? std::clamp(frame.x(), area.x(), area.x() + area.width() - w) : area.x();
    // y grows upwards: the top edge is y + h. It stays where it was, below the
    // area's top; the bottom edge comes up where the height fits.
    const double areaTop = area.y() + area.height();
    const double top = h <= area.height()
                           ? std::clamp(frame.y() + frame.height(), area.y() + h, areaTop)
                           : areaTop;
    return QRectF(x, top - h, w, h);
}

void Screen::setFramesForTesting(const std::vector<QRectF>& frames) {
    testFrames() = frames;
}

QRectF Screen::fromQtRect(const QRectF& r) {
    return QRectF(r.x(), mirrorHeight() - r.y() - r.height(), r.width(), r.height());
}

QRectF Screen::toQtRect(const QRectF& r) {
    return QRectF(r.x(), mirrorHeight() - r.y() - r.height(), r.width(), r.height());
}

QPointF Screen::fromQtPoint(const QPointF& p) {
    return QPointF(p.x(), mirrorHeight() - p.y());
}

QPointF Screen::toQtPoint(const QPointF& p) {
    return QPointF(p.x(), mirrorHeight() - p.y());
}

}  // namespace kit
