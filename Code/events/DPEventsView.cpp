/*
 * Draws the day popup's timed events over a 24-hour grid. Hour labels sit right-aligned in a
 * column as wide as "23:00". Each hour has a solid line and a dashed half-hour line, with hour 0
 * at the largest y. Each entry in events_ becomes a box whose horizontal slot comes from its
 * indent level and from its place among the events at the same time. Its vertical extent comes
 * from WeekdayView::hourSpanOnDay for myDate_, scaled by kHourHeight. Boxes that would be too
 * small, full-day events and hidden events get an empty rectangle and are not drawn. Scroll-wheel
 * events go to the day popup controller instead of this view.
 */
#include "events/DPEventsView.h"

#include "data/Calendar.h"
#include "events/DayPopupController.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Gradient.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Path.h"
#include "shell/SpringPanelView.h"
#include "weekview/WeekdayView.h"

#include <algorithm>
#include <cmath>

namespace {

// Boxes this high or lower (or this narrow) are left out; titles need boxes
// at least 16 high.
constexpr double kMinBoxSize = 10.0;
// A box lower than this still gets drawn, but without its title.
constexpr double kTitleBoxHeight = 16.0;
// Each indent level moves a box this far right and narrows it by the same amount.
constexpr double kIndentStep = 8.0;

// Used both for a box's fill colours and for its title colours, so the title matches the box.
const DPListView::BoxStyle kTimedBoxStyle{0.1, 0.4, true};

}  // namespace

DPEventsView::DPEventsView(const QRectF& frame) : DPListView(frame) {
    initWithFrame(frame);
}

DPEventsView* DPEventsView::initWithFrame(const QRectF& frame) {
    setFrame(frame);
    // Later calls only change the frame; the event list and the text attributes are set once.
    if (objectInited_) return this;
    objectInited_ = true;
    events_.clear();
    setUseCalendarColors(false);
    setDoubleStrike(false);
    // Only the font matters from here on, because drawRect sets the colour again on every draw.
    textAttribsTime_ = titleAttributes(kit::Color::white(0.6, 1.0));
    return this;
}

double DPEventsView::labelColumnWidth() const {
    return textAttribsTime_.sizeOfString(QStringLiteral("23:00")).width() + 2;
}

// For example, with bounds 300 wide and a label column of 40, an entry at indent 1 that is second
// of two at the same time gets x = floor(50 + 125) + 0.5 = 175.5 and width 125. Its height is (top
// − bottom) hours of kHourHeight, floored, placed above kGridBottom.
QRectF DPEventsView::boxForEvent(const DayEventLayout::TimedEvent& entry) const {
    const EventDayPtr& record = entry.record;
    if (!DayEventLayout::isShown(record) || record->fulldayEvent()) return QRectF();
    const double L = labelColumnWidth(), W = kit::width(bounds());
    // A group of fewer than one member is taken as one: never a division by it.
    const int together = std::max(1, entry.eventsAtSameTime);
    double x = L + 2 + kIndentStep * entry.indentLevel;
    double w = (W - L - 2 - kIndentStep * entry.indentLevel) / together;
    // x is floored and then moved by half a point, so the 1-point outline falls on whole pixels;
    // the width is floored to match.
    x = std::floor(x + entry.indexAtSameTime * w) + 0.5;
    w = std::floor(w);
    // The day ends at the next midnight, which clock changes put 23 or 25
    // hours on.
    const WeekdayView::HourSpan span = WeekdayView::hourSpanOnDay(
        record->event()->startDate(), record->event()->endDate(), myDate_);
    const float top = float(span.top), bottom = float(span.bottom);
    const double h = std::floor((top - bottom) * float(kHourHeight));
    const double y = std::floor(bottom * kHourHeight + kGridBottom) + 0.5;
    // Anything 10 points or smaller in either direction returns an empty rectangle, which drawRect
    // skips.
    if (w <= kMinBoxSize || h <= kMinBoxSize) return QRectF();
    return kit::makeRect(x, y, w, h);
}

void DPEventsView::scrollWheel(const kit::Event& event) {
    // The popup scrolls the list; the view itself never does.
    DayPopupController::sharedWinController()->scrollNotify(event);
}

void DPEventsView::drawRect(kit::Graphics& g, const QRectF&) {
    g.setDefaultLineWidth(1.0);
    // The hours in a grey of the scheme, readable on the popup's box.
    textAttribsTime_.color =
        kit::ColorScheme::readableOn(kit::ColorScheme::neutral(0.4), SpringPanelView::boxColor());
    const double L = labelColumnWidth(), W = kit::width(bounds());

    // The grid: the line of hour i at 1208.5 - 50 i, its half hour 24 lower.
    double y = std::floor(1202 + 0.5) + 0.5;
    for (int i = 0; i < 24; ++i, y -= kHourHeight) {
        const QString label = QStringLiteral("%1:00").arg(i);
        g.drawString(label, QPointF(L - textAttribsTime_.sizeOfString(label).width(), y),
                     textAttribsTime_);
        g.setStrokeColor(kit::Color::white(0.4, 1.0));
        g.strokeLine(QPointF(L + 2, y + 6), QPointF(W, y + 6));
        const double m = std::floor(y - 25 + 0.5) + 0.5;
        kit::Path half;
        half.moveTo(QPointF(L + 2, m + 6));
        half.lineTo(QPointF(W, m + 6));
        half.setLineWidth(1.0);
        // The half-hour line is dashed 1 on and 2 off, in a darker grey than the hour line.
        half.setLineDash({1.0, 2.0}, 0.0);
        g.setStrokeColor(kit::Color::white(0.3, 1.0));
        g.stroke(half);
    }

    // The boxes, a later one over an earlier one.
    for (const DayEventLayout::TimedEvent& entry : events_) {
        const QRectF box = boxForEvent(entry);
        if (box.isEmpty()) continue;
        // Without calendar colours, base stays empty and boxColors picks its default colours.
        std::optional<QColor> base;
        if (useCalendarColors()) base = entry.record->calendar()->color();
        drawEventBox(g, box, base);
        if (kit::height(box) >= kTitleBoxHeight)
            drawTitle(g, entry.record->event()->title(),
                      kit::makeRect(kit::minX(box) + 1, kit::minY(box), kit::width(box) - 2,
                                    kit::height(box)),
                      boxColors(base, kTimedBoxStyle));
    }
}

// The outline is a closed path of corners of 5 points, inset to span x + 1 to x + w − 2 and y + 1
// to y + h − 1; its relative moves sum to zero.
void DPEventsView::drawEventBox(kit::Graphics& g, const QRectF& box,
                                const std::optional<QColor>& base) {
    const BoxColors colors = boxColors(base, kTimedBoxStyle);
    const double x = kit::minX(box), y = kit::minY(box);
    const double w = kit::width(box), h = kit::height(box);

    kit::Path outline;
    outline.moveTo(QPointF(x + 1, y + 6));
    outline.relativeLineTo(QPointF(0, h - 12));
    outline.relativeCurveTo(QPointF(5, 5), QPointF(0, 2), QPointF(3, 5));
    outline.relativeLineTo(QPointF(w - 13, 0));
    outline.relativeCurveTo(QPointF(5, -5), QPointF(2, 0), QPointF(5, -3));
    outline.relativeLineTo(QPointF(0, 12 - h));
    outline.relativeCurveTo(QPointF(-5, -5), QPointF(0, -2), QPointF(-3, -5));
    outline.relativeLineTo(QPointF(13 - w, 0));
    outline.relativeCurveTo(QPointF(-5, 5), QPointF(-2, 0), QPointF(-5, 3));
    outline.setLineWidth(2.0);
    g.setStrokeColor(colors.rim);
    g.stroke(outline);
    // The top 35 points shade from the top colour into the body.
    const kit::Gradient gradient({colors.top, colors.body, colors.body},
                                 {0.0, std::min(1.0, 35.0 / h), 1.0});
    g.drawGradient(gradient, outline, 270.0);

    // Retraces the outline from (x + 6, y + 1) through the corner to (x + w − 2, y + h − 6) in the
    // edge colour, on top of the fill.
    kit::Path edge;
    edge.moveTo(QPointF(x + 6, y + 1));
    edge.relativeLineTo(QPointF(w - 13, 0));
    edge.relativeCurveTo(QPointF(5, 5), QPointF(2, 0), QPointF(5, 3));
    edge.relativeLineTo(QPointF(0, h - 12));
    edge.setLineWidth(2.0);
    g.setStrokeColor(colors.edge);
    g.stroke(edge);
}
