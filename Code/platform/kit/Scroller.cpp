/*
 * Draws a scroller and turns mouse presses on it into value changes and actions. track() lays out
 * the slot along the long axis, allowing for legacy arrows and the knob's minimum length.
 * rectForPart places the knob from the value, and testPart, valueForPoint and drawRect are all
 * built on that layout. mouseDown records hitPart_ and either only sends the action (pages and
 * lines) or sets the value and drags the knob in trackKnob's own event loop until the button goes
 * up.
 */
#include "platform/kit/Scroller.h"

#include "platform/kit/Application.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Path.h"

#include <algorithm>

namespace kit {

double Scroller::scrollerWidth(Style style) {
    // A legacy scroller is 15 points thick and an overlay one 11.
    return style == Style::Legacy ? 15.0 : 11.0;
}

Scroller::Scroller(const QRectF& frame) : Control(frame) {
    // Stores 0 at once, so the value is valid from the start.
    storeValue(0.0);
}

void Scroller::setKnobProportion(double proportion) {
    proportion = std::clamp(proportion, 0.0, 1.0);
    if (proportion == proportion_) return;
    proportion_ = proportion;
    setNeedsDisplay();
}

void Scroller::setDoubleValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    // Skips only when the value is unchanged and one is already stored; an empty object value
    // still gets this one stored.
    if (value == doubleValue() && objectValue().isValid()) return;
    storeValue(value);
    setNeedsDisplay();
}

void Scroller::setObjectValue(const QVariant& value) {
    // A non-numeric variant converts to 0 and so sets the value to 0.
    setDoubleValue(value.toDouble());
}

void Scroller::setScrollerStyle(Style style) {
    style_ = style;
    setNeedsDisplay();
}

void Scroller::setArrowsPosition(ArrowsPosition position) {
    arrows_ = position;
    setNeedsDisplay();
}

bool Scroller::isVertical() const {
    // A square scroller counts as vertical.
    return bounds().height() >= bounds().width();
}

bool Scroller::showsArrows() const {
    return style_ == Style::Legacy && arrows_ != ArrowsPosition::None;
}

Scroller::Track Scroller::track() const {
    const QRectF b = bounds();
    const double length = isVertical() ? b.height() : b.width();
    const double thickness = isVertical() ? b.width() : b.height();
    // Arrows take one thickness at each end, but only when the length is at least three
    // thicknesses. For example, 15 wide and 100 tall gives a slot from y+15 to y+85, 70 long.
    const double arrow = showsArrows() && length >= 3 * thickness ? thickness : 0.0;
    Track t;
    t.start = (isVertical() ? b.y() : b.x()) + arrow;
    t.end = t.start + length - 2 * arrow;
    const double slot = t.end - t.start;
    // In a 70-point slot a proportion of 0.25 gives 17.5, raised to 18, leaving a travel of 52. A
    // slot shorter than 18 gets a knob as long as the slot and no travel.
    t.knob = std::clamp(proportion_ * slot, std::min(kMinimumKnobLength, slot), slot);
    return t;
}

bool Scroller::isUsable() const {
    return isEnabled() && proportion_ < 1.0 && track().travel() > 0;
}

QRectF Scroller::rectForPart(Part part) const {
    const QRectF b = bounds();
    const Track t = track();
    const bool v = isVertical();
    // A stretch [from, to] of the long axis across the whole thickness.
    auto span = [&](double from, double to) {
        if (to <= from) return QRectF();
        return v ? QRectF(b.x(), from, b.width(), to - from)
                 : QRectF(from, b.y(), to - from, b.height());
    };
    const double lo = v ? b.y() : b.x(), hi = v ? maxY(b) : maxX(b);
    // Vertical scrollers count their value from the top (the high end of y).
    const double knobLo =
        v ? t.end - doubleValue() * t.travel() - t.knob : t.start + doubleValue() * t.travel();
    const double knobHi = knobLo + t.knob;
    switch (part) {
        case Part::NoPart:
            return QRectF();
        case Part::KnobSlot:
            return span(t.start, t.end);
        case Part::Knob:
            return isUsable() ? span(knobLo, knobHi) : QRectF();
        case Part::DecrementPage:
            if (!isUsable()) return QRectF();
            // On a vertical scroller the decrement page lies above the knob, at higher y, because
            // the value counts from the top.
            return v ? span(knobHi, t.end) : span(t.start, knobLo);
        case Part::IncrementPage:
            if (!isUsable()) return QRectF();
            return v ? span(t.start, knobLo) : span(knobHi, t.end);
        case Part::DecrementLine:
            // With no arrows t.end equals hi, so span returns an empty rectangle.
            return v ? span(t.end, hi) : span(lo, t.start);
        case Part::IncrementLine:
            return v ? span(lo, t.start) : span(t.end, hi);
    }
    return QRectF();
}

Scroller::Part Scroller::testPart(const QPointF& point) const {
    if (!isUsable() || !pointInRect(point, bounds())) return Part::NoPart;
    // The knob is tested before the pages, so a point on its edge counts as the knob.
    for (Part part : {Part::Knob, Part::DecrementPage, Part::IncrementPage, Part::DecrementLine,
                      Part::IncrementLine})
        if (pointInRect(point, rectForPart(part))) return part;
    return Part::NoPart;
}

double Scroller::valueForPoint(const QPointF& point) const {
    const Track t = track();
    if (t.travel() <= 0) return doubleValue();
    // Inverts rectForPart's placement so the knob's centre lands on the point. For example, y 50
    // with end 85, knob 18 and travel 52 gives (85 − 59) / 52 = 0.5.
    const double v = isVertical() ? (t.end - (point.y() + t.knob / 2)) / t.travel()
                                  : (point.x() - t.knob / 2 - t.start) / t.travel();
    return std::clamp(v, 0.0, 1.0);
}

void Scroller::mouseDown(const Event& event) {
    const QPointF p = convertPointFromView(event.locationInWindow(), nullptr);
    Part part = testPart(p);
    if ((part == Part::DecrementPage || part == Part::IncrementPage) &&
        event.hasModifier(ModifierFlags::Option))
        part = Part::KnobSlot;
    hitPart_ = part;
    switch (part) {
        case Part::NoPart:
            return;
        case Part::Knob: {
            const QRectF knob = rectForPart(Part::Knob);
            // Keeps the offset from the knob's centre, so the knob does not jump under the
            // pointer.
            trackKnob(along(p) - along(knob.center()));
            return;
        }
        case Part::KnobSlot:
            setDoubleValue(valueForPoint(p));
            sendAction();
            // After the jump the knob is dragged with no offset, centred under the pointer.
            trackKnob(0);
            return;
        default:
            // Pages and lines: the target moves the value.
            sendAction();
            return;
    }
}

void Scroller::trackKnob(double grab) {
    tracking_ = true;
    setNeedsDisplay();
    for (;;) {
        // Pulls only left-button drags and ups until the button goes up or no event arrives.
        const std::optional<Event> next = Application::shared().nextEventMatchingMask(
            EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged);
        if (!next || next->type() == EventType::LeftMouseUp) break;
        QPointF p = convertPointFromView(next->locationInWindow(), nullptr);
        (isVertical() ? p.ry() : p.rx()) -= grab;
        const double v = valueForPoint(p);
        // An unchanged value sends no action.
        if (v == doubleValue()) continue;
        setDoubleValue(v);
        sendAction();
    }
    tracking_ = false;
    setNeedsDisplay();
}

void Scroller::drawRect(Graphics& graphics, const QRectF&) {
    const QRectF b = bounds();
    const bool v = isVertical();
    graphics.saveGraphicsState();
    if (style_ == Style::Legacy) {
        graphics.setFillColor(ColorScheme::neutral(0.96));
        graphics.fillRect(b);
        // A hairline on the side that faces the content.
        graphics.setFillColor(ColorScheme::neutral(0.85));
        // The hairline runs along the left edge of a vertical scroller and the top edge (maxY, y
        // up) of a horizontal one.
        graphics.fillRect(v ? QRectF(b.x(), b.y(), 1, b.height())
                            : QRectF(b.x(), maxY(b) - 1, b.width(), 1));
        if (showsArrows()) {
            graphics.setFillColor(ColorScheme::neutral(isEnabled() ? 0.45 : 0.75));
            for (Part part : {Part::DecrementLine, Part::IncrementLine}) {
                const QRectF r = rectForPart(part);
                if (isEmptyRect(r)) continue;
                const QPointF c = r.center();
                const double s = std::min(r.width(), r.height()) * 0.2;
                // The arrow points away from the slot.
                const double dir = (part == Part::DecrementLine) == v ? 1.0 : -1.0;
                Path arrow;
                if (v) {
                    arrow.moveTo(QPointF(c.x() - s, c.y() - dir * s / 2));
                    arrow.lineTo(QPointF(c.x() + s, c.y() - dir * s / 2));
                    arrow.lineTo(QPointF(c.x(), c.y() + dir * s));
                } else {
                    arrow.moveTo(QPointF(c.x() - dir * s / 2, c.y() - s));
                    arrow.lineTo(QPointF(c.x() - dir * s / 2, c.y() + s));
                    arrow.lineTo(QPointF(c.x() + dir * s, c.y()));
                }
                arrow.closePath();
                graphics.fill(arrow);
            }
        }
    }
    const QRectF knob = rectForPart(Part::Knob);
    if (!isEmptyRect(knob)) {
        const double inset = style_ == Style::Legacy ? 3.5 : 2.0;
        const QRectF k =
            v ? knob.adjusted(inset, 1, -inset, -1) : knob.adjusted(1, inset, -1, -inset);
        // Half the shorter side gives fully rounded ends.
        const double radius = std::min(k.width(), k.height()) / 2;
        const double darkness = tracking_ ? 0.6 : 0.45;
        // Greys of the light set, shown in the current scheme.
        graphics.setFillColor(style_ == Style::Legacy ? ColorScheme::neutral(tracking_ ? 0.5 : 0.65)
                                                      : ColorScheme::neutral(0.0, darkness));
        graphics.fillRoundedRect(k, radius, radius);
    }
    graphics.restoreGraphicsState();
}

}  // namespace kit
