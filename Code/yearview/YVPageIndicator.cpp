/*
 * Draws a row of nine rings around the view's centre, with a filled dot that slides between them.
 * moveIndicatorTo stores a clamped offset in ring spacings, and centerIndicator resets it to zero
 * and asks for a redraw. drawRect fills the dot at the centre moved by that offset, then strokes
 * the rings over it.
 */
#include "yearview/YVPageIndicator.h"

#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Graphics.h"

#include <algorithm>

YVPageIndicator::YVPageIndicator(const QRectF& frame) : kit::View(frame) {}

void YVPageIndicator::moveIndicatorTo(double x) {
    // The sign is reversed and clamped to one spacing: x = 0.4 gives -0.4, drawing the dot 0.4
    // spacings left of centre; x = -3 gives 1.
    dotOffset = std::clamp(-x, -1.0, 1.0);
}

void YVPageIndicator::moveIndicatorToAndDisplay(double x, bool display) {
    moveIndicatorTo(x);
    // moveIndicatorTo alone does not mark the view for redrawing; only this path with display true
    // redraws.
    if (display) this->display();
}

void YVPageIndicator::centerIndicator() {
    dotOffset = 0.0;
    setNeedsDisplay(true);
}

QPointF YVPageIndicator::centreRingCentre() const {
    const QRectF b = bounds();
    return QPointF(b.x() + b.width() * 0.5 - 1.0, b.y() + kRingCentreY);
}

void YVPageIndicator::drawRect(kit::Graphics& g, const QRectF&) {
    const QPointF centre = centreRingCentre();
    const double c = centre.x();
    const double v = centre.y();
    const double half = kRingSize / 2;
    const auto ring = [&](double x) { return QRectF(x - half, v - half, kRingSize, kRingSize); };

    // The rings go over the dot.
    g.setColor(kit::ColorScheme::shade(kit::Color::darkGray()));
    g.fillOval(ring(c + dotOffset * kRingSpacing));
    g.setDefaultLineWidth(1.0);
    g.setColor(kit::ColorScheme::shade(kit::Color::lightGray()));
    g.strokeOval(ring(c));
    for (int i = 1; i <= 4; ++i) {
        g.strokeOval(ring(c + kRingSpacing * i));
        g.strokeOval(ring(c - kRingSpacing * i));
        // Each pair further out is a little lighter.
        g.setColor(kit::ColorScheme::neutral(0.66666 + 0.08 * i));
    }
}
