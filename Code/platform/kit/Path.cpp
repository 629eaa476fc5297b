/*
 * Wraps a Qt painter path with stroke settings kept beside it (width, cap, join, miter limit, dash
 * pattern and phase), which nothing in this file applies to the geometry. The static makers start
 * from an empty path and call the matching append method. Relative moves are offset from the
 * path's current position. The fill rule is non-zero unless setWindingRule changes it, and a
 * transform keeps whichever rule was set.
 */
#include "platform/kit/Path.h"

#include <algorithm>

namespace kit {

Path::Path() {
    // Qt paths start with odd-even fill, so non-zero winding is set here as the default.
    path_.setFillRule(Qt::WindingFill);
}

Path Path::rect(const QRectF& r) {
    Path p;
    p.appendRect(r);
    return p;
}

Path Path::oval(const QRectF& r) {
    Path p;
    p.appendOval(r);
    return p;
}

Path Path::roundedRect(const QRectF& r, double xRadius, double yRadius) {
    Path p;
    p.appendRoundedRect(r, xRadius, yRadius);
    return p;
}

void Path::moveTo(const QPointF& p) {
    path_.moveTo(p);
}
void Path::lineTo(const QPointF& p) {
    path_.lineTo(p);
}

void Path::relativeLineTo(const QPointF& d) {
    path_.lineTo(path_.currentPosition() + d);
}

// All three points are offsets from the same start point, not chained; from (10,10), end (5,0)
// lands at (15,10).
void Path::relativeCurveTo(const QPointF& end, const QPointF& control1, const QPointF& control2) {
    const QPointF o = path_.currentPosition();
    path_.cubicTo(o + control1, o + control2, o + end);
}

void Path::closePath() {
    path_.closeSubpath();
}

void Path::appendRect(const QRectF& r) {
    // Corners in the order (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY).
    path_.moveTo(r.x(), r.y());
    path_.lineTo(r.x() + r.width(), r.y());
    path_.lineTo(r.x() + r.width(), r.y() + r.height());
    path_.lineTo(r.x(), r.y() + r.height());
    path_.closeSubpath();
}

void Path::appendOval(const QRectF& r) {
    path_.addEllipse(r);
}

void Path::appendRoundedRect(const QRectF& r, double xRadius, double yRadius) {
    // Each radius is limited to half the matching side: a 100 by 20 rect asked for 15 gets rx 15
    // and ry 10. A zero or negative radius, or a zero-sized side, gives a plain rectangle.
    const double rx = std::clamp(xRadius, 0.0, r.width() / 2.0);
    const double ry = std::clamp(yRadius, 0.0, r.height() / 2.0);
    if (rx <= 0.0 || ry <= 0.0) {
        appendRect(r);
        return;
    }
    path_.addRoundedRect(r, rx, ry);
}

void Path::transform(const QTransform& t) {
    // The rule is read before mapping and set again on the mapped path.
    const Qt::FillRule rule = path_.fillRule();
    path_ = t.map(path_);
    path_.setFillRule(rule);
}

QRectF Path::bounds() const {
    return path_.boundingRect();
}

void Path::setLineDash(const std::vector<double>& pattern, double phase) {
    dash_ = pattern;
    dashPhase_ = phase;
}

void Path::setWindingRule(WindingRule r) {
    path_.setFillRule(r == WindingRule::NonZero ? Qt::WindingFill : Qt::OddEvenFill);
}

}  // namespace kit
