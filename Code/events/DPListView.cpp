/*
 * Supplies what both day popup lists draw with. boxColors derives a box's four colours from an
 * optional base colour and a list's style. drawBoxedText lays a text out through WeekdayView into
 * the one reused text layout and draws it upright in a mirrored context, with the view reporting
 * itself flipped meanwhile. drawTitle picks dark or light text against a box and draws a back copy
 * and a front copy through drawBoxedText.
 */
#include "events/DPListView.h"

#include "platform/foundation/Log.h"
#include "platform/kit/AttributedString.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Graphics.h"
#include "shell/SpringPanelView.h"
#include "weekview/WeekdayView.h"

#include <algorithm>
#include <exception>

namespace {

// Reports the view unflipped again however the drawing ends.
class FlippedWhileDrawingText final {
public:
    // Made on the stack around the text drawing, so the flag returns to false even when drawing
    // throws.
    explicit FlippedWhileDrawingText(DPListView* view) : view_(view) { view_->setFlippedY(true); }
    ~FlippedWhileDrawingText() { view_->setFlippedY(false); }
    FlippedWhileDrawingText(const FlippedWhileDrawingText&) = delete;
    FlippedWhileDrawingText& operator=(const FlippedWhileDrawingText&) = delete;

private:
    DPListView* view_;
};

}  // namespace

DPListView::DPListView(const QRectF& frame) : kit::View(frame) {}

DPListView::BoxColors DPListView::boxColors(const std::optional<QColor>& base,
                                            const BoxStyle& style) {
    using kit::Color;
    // In order: edge, rim, top and body, the last two translucent.
    if (!base)
        return {Color::white(0.1, 1.0), Color::white(0.5, 1.0), Color::white(0.5, 0.7),
                Color::white(0.3, 0.7)};
    const double h = Color::hueComponent(*base);
    const double s = Color::saturationComponent(*base);
    const double b = Color::brightnessComponent(*base);
    BoxColors c;
    // With the full-day style's threshold of 0, only a fully unsaturated base takes this grey
    // path; its rim is half a step brighter than the base, at most white.
    if (s <= style.greyThreshold) {
        c.rim = Color::white(std::min(b + 0.5, 1.0), 1.0);
        c.edge = Color::white(0.1, 1.0);
    } else {
        c.edge = Color::hsb(h, s, style.edgeBrightness, 1.0);
        c.rim = style.halfSaturatedRim ? Color::hsb(h, s * 0.5, 1.0, 1.0)
                                       : Color::hsb(h, 0.5, 0.9, 1.0);
    }
    c.body = Color::hsb(h, s, b, 0.7);
    // Example: hue 0.6, saturation 0.8, brightness 0.9 give a top of saturation 0.4 and brightness
    // 1.1, which is clamped to 1 while alpha rises from 0.7 to 0.85.
    double topB = b + 0.2, topS = std::max(0.0, s - 0.4), topAlpha = 0.7;
    if (topB > 1.0) {
        topB = 1.0;
        topAlpha = 0.85;
    }
    c.top = Color::hsb(h, topS, topB, topAlpha);
    return c;
}

QColor DPListView::groundColor() {
    return SpringPanelView::boxColor();
}

kit::TextAttributes DPListView::titleAttributes(const QColor& color) {
    return kit::TextAttributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()), color);
}

void DPListView::drawBoxedText(kit::Graphics& g, const QString& text,
                               const kit::TextAttributes& attributes, const QRectF& rect) {
    const double x = kit::minX(rect), y = kit::minY(rect);
    const double w = kit::width(rect), h = kit::height(rect);
    if (text.isEmpty() || w <= 0 || h <= 0) return;
    // The shared layout is overwritten here, so each text drawn replaces the layout of the one
    // before.
    if (!WeekdayView::layoutBoxedText(textLayout_, text, attributes, QSizeF(w, h))) return;
    // Mirrored about the rectangle's middle, so that the lines run down from
    // its top, upright.
    FlippedWhileDrawingText flipped(this);
    g.saveGraphicsState();
    try {
        // Mapping y to 2y + h − y mirrors about the rectangle's middle: y and y + h trade places.
        g.translate(0, 2 * y + h);
        g.scale(1, -1);
        g.drawTextLayout(textLayout_, QPointF(x, y));
    } catch (const std::exception& e) {
        foundation::log(QStringLiteral("ERROR: glyph drawing failed with exception %1")
                            .arg(QString::fromUtf8(e.what())));
        // A failed draw asks for another display pass instead of passing the exception on.
        setNeedsDisplay(true);
    }
    // Outside the try, so the state saved above is restored on both paths.
    g.restoreGraphicsState();
}

void DPListView::drawTitle(kit::Graphics& g, const QString& text, const QRectF& rect,
                           const std::optional<BoxColors>& colors) {
    const double x = kit::minX(rect), y = kit::minY(rect);
    const double w = kit::width(rect), h = kit::height(rect);
    // A title without a box lies on the panel itself, in the panel's text colour.
    const QColor color =
        colors ? kit::Color::readableTextColor({colors->top, colors->body}, groundColor())
               : SpringPanelView::textColor();
    // Any text colour but white counts as dark and gets a white back copy.
    const bool light = color == kit::Color::whiteColor();
    if (colors)
        drawBoxedText(g, text,
                      titleAttributes(light ? kit::Color::black() : kit::Color::whiteColor()),
                      kit::makeRect(x, light ? y + 3 : y + 1, w, h - 4));
    const kit::TextAttributes front = titleAttributes(color);
    const QRectF frontRect = kit::makeRect(x, y + 2, w, h - 4);
    drawBoxedText(g, text, front, frontRect);
    // With double strike the same front copy is drawn a second time over the first.
    if (textDoubleStrike_) drawBoxedText(g, text, front, frontRect);
}
