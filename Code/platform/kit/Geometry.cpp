/*
 * Rectangle helpers that work only through minX, minY, maxX and maxY, so they never depend on
 * which way y grows. Emptiness uses negated comparisons, so a NaN size also counts as empty. The
 * text forms write shortest round-trip numbers in braces and read them back by pulling every
 * number out of the text in order.
 */
#include "platform/kit/Geometry.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kit {

bool isEmptyRect(const QRectF& r) {
    // Zero, negative and NaN sizes all fail the test `> 0.0`, so each of them counts as empty.
    return !(r.width() > 0.0) || !(r.height() > 0.0);
}

bool equalRects(const QRectF& a, const QRectF& b) {
    // Exact comparison of each field, unlike QRectF's operator==, which compares fuzzily.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool equalPoints(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

bool equalSizes(const QSizeF& a, const QSizeF& b) {
    return a.width() == b.width() && a.height() == b.height();
}

bool pointInRect(const QPointF& p, const QRectF& r) {
    // Half-open on both axes. Example: (10, 5) is outside (0, 0, 10, 10) because x < maxX fails.
    return p.x() >= minX(r) && p.x() < maxX(r) && p.y() >= minY(r) && p.y() < maxY(r);
}

bool mouseInRect(const QPointF& p, const QRectF& r, bool flipped) {
    if (!(p.x() >= minX(r) && p.x() < maxX(r))) return false;
    if (flipped) return p.y() >= minY(r) && p.y() < maxY(r);
    // With stacked rects (0, 0, 10, 10) and (0, 10, 10, 10), a point at y = 10 belongs to the
    // first when unflipped (10 <= maxY) and to the second when flipped.
    return p.y() > minY(r) && p.y() <= maxY(r);
}

bool containsRect(const QRectF& outer, const QRectF& inner) {
    // An empty inner rect is never contained, even when its origin lies inside.
    if (isEmptyRect(inner)) return false;
    return minX(inner) >= minX(outer) && maxX(inner) <= maxX(outer) && minY(inner) >= minY(outer) &&
           maxY(inner) <= maxY(outer);
}

bool intersectsRect(const QRectF& a, const QRectF& b) {
    if (isEmptyRect(a) || isEmptyRect(b)) return false;
    // Strict comparisons mean rects that only share an edge do not intersect. Example: (0, 0, 10,
    // 10) and (10, 0, 5, 5) fail the test 10 < 10.
    return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
}

QRectF intersectionRect(const QRectF& a, const QRectF& b) {
    if (!intersectsRect(a, b)) return QRectF();
    const double x0 = std::max(minX(a), minX(b));
    const double y0 = std::max(minY(a), minY(b));
    const double x1 = std::min(maxX(a), maxX(b));
    const double y1 = std::min(maxY(a), maxY(b));
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF unionRect(const QRectF& a, const QRectF& b) {
    // If both are empty, b is returned unchanged.
    if (isEmptyRect(a)) return b;
    if (isEmptyRect(b)) return a;
    const double x0 = std::min(minX(a), minX(b));
    const double y0 = std::min(minY(a), minY(b));
    const double x1 = std::max(maxX(a), maxX(b));
    const double y1 = std::max(maxY(a), maxY(b));
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF insetRect(const QRectF& r, double dx, double dy) {
    // No clamping: insetting a 15-wide rect by 10 gives width −5, which isEmptyRect treats as
    // empty.
    return QRectF(r.x() + dx, r.y() + dy, r.width() - 2.0 * dx, r.height() - 2.0 * dy);
}

QRectF integralRect(const QRectF& r) {
    // Example: (0.5, 1.2, 2, 1) floors and ceils to x 0..3 and y 1..3, giving (0, 1, 3, 2).
    if (isEmptyRect(r)) return QRectF();
    const double x0 = std::floor(minX(r));
    const double y0 = std::floor(minY(r));
    const double x1 = std::ceil(maxX(r));
    const double y1 = std::ceil(maxY(r));
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

void divideRect(const QRectF& r, QRectF* slice, QRectF* remainder, double amount, RectEdge edge) {
    QRectF s = r, rest = r;
    if (isEmptyRect(r)) {
        s = rest = QRectF();
    } else {
        switch (edge) {
            case RectEdge::MinX: {
                // Clamping keeps both parts non-negative. Example: amount 30 on width 20 gives a
                // 20-wide slice and a 0-wide remainder, and a negative amount gives an empty
                // slice.
                const double a = std::clamp(amount, 0.0, r.width());
                s.setWidth(a);
                rest = QRectF(r.x() + a, r.y(), r.width() - a, r.height());
                break;
            }
            case RectEdge::MaxX: {
                const double a = std::clamp(amount, 0.0, r.width());
                // Example: r = (0, 0, 100, 50) with amount 30 gives slice (70, 0, 30, 50) and
                // remainder (0, 0, 70, 50).
                s = QRectF(maxX(r) - a, r.y(), a, r.height());
                rest.setWidth(r.width() - a);
                break;
            }
            case RectEdge::MinY: {
                const double a = std::clamp(amount, 0.0, r.height());
                s.setHeight(a);
                rest = QRectF(r.x(), r.y() + a, r.width(), r.height() - a);
                break;
            }
            case RectEdge::MaxY: {
                const double a = std::clamp(amount, 0.0, r.height());
                s = QRectF(r.x(), maxY(r) - a, r.width(), a);
                rest.setHeight(r.height() - a);
                break;
            }
        }
    }
    // Either output pointer may be null, and only the non-null ones are written.
    if (slice) *slice = s;
    if (remainder) *remainder = rest;
}

namespace {

QString num(double v) {
    // −0.0 compares equal to 0.0, so this stores positive zero.
    if (v == 0.0) v = 0.0;  // no "-0"
    // Writes the fewest digits that read back to the same double. Example: 0.1 becomes "0.1" and 2
    // becomes "2".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The numbers of a geometry text in order; none unless the text starts with "{".
std::vector<double> numbersIn(const QString& text) {
    std::vector<double> out;
    // Text that does not start with "{" after trimming gives no numbers, so every value reads as
    // zero.
    if (!text.trimmed().startsWith(u'{')) return out;
    static const QRegularExpression number(
        QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    auto it = number.globalMatch(text);
    while (it.hasNext()) out.push_back(it.next().captured(0).toDouble());
    return out;
}

double at(const std::vector<double>& v, size_t i) {
    // Missing numbers read as 0. Example: "{5}" becomes the point (5, 0).
    return i < v.size() ? v[i] : 0.0;
}

}  // namespace

QString stringFromPoint(const QPointF& p) {
    return QStringLiteral("{%1, %2}").arg(num(p.x()), num(p.y()));
}

QString stringFromSize(const QSizeF& s) {
    return QStringLiteral("{%1, %2}").arg(num(s.width()), num(s.height()));
}

QString stringFromRect(const QRectF& r) {
    // Nests the point and size forms, giving "{{x, y}, {w, h}}".
    return QStringLiteral("{%1, %2}").arg(stringFromPoint(r.topLeft()), stringFromSize(r.size()));
}

QPointF pointFromString(const QString& text) {
    const auto v = numbersIn(text);
    return QPointF(at(v, 0), at(v, 1));
}

QSizeF sizeFromString(const QString& text) {
    const auto v = numbersIn(text);
    return QSizeF(at(v, 0), at(v, 1));
}

QRectF rectFromString(const QString& text) {
    const auto v = numbersIn(text);
    return QRectF(at(v, 0), at(v, 1), at(v, 2), at(v, 3));
}

}  // namespace kit
