/*
 * Shows one line of text in a cell: either an attributed string held as the object value, drawn
 * with its own attributes, or any other value turned into a string and drawn in the cell's font,
 * colour and alignment. The text is inset 2 points on each side, and cellSize adds those 4 points
 * to the measured width. Drawing centres the line vertically in the inset rectangle and clips to
 * it.
 */
#include "platform/kit/TextFieldCell.h"

#include "platform/kit/AttributedString.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Graphics.h"

namespace kit {

TextFieldCell::TextFieldCell() {
    setEditable(true);
    setFont(Font::systemFont(Font::smallSystemFontSize()));
}

QString TextFieldCell::text() const {
    const QVariant v = objectValue();
    // An attributed value gives its own string; any other value goes through QVariant::toString.
    if (v.metaType() == QMetaType::fromType<AttributedString>())
        return v.value<AttributedString>().string();
    return v.toString();
}

QRectF TextFieldCell::drawingRectForBounds(const QRectF& bounds) const {
    return bounds.adjusted(2, 0, -2, 0);
}

QSizeF TextFieldCell::cellSize() const {
    const TextAttributes attributes(font(), textColor_);
    const QSizeF s = attributes.sizeOfString(text());
    return QSizeF(s.width() + 4, s.height());
}

void TextFieldCell::drawInteriorWithFrame(Graphics& g, const QRectF& frame, View*) {
    const QRectF r = drawingRectForBounds(frame);
    if (r.width() <= 0 || r.height() <= 0) return;
    const QVariant v = objectValue();
    AttributedString shown;
    if (v.metaType() == QMetaType::fromType<AttributedString>()) {
        shown = v.value<AttributedString>();
    } else {
        // A highlighted cell draws white text; otherwise the light-set colour is shown in the
        // current scheme.
        TextAttributes attributes(
            font(), isHighlighted() ? QColor(255, 255, 255) : ColorScheme::shade(textColor_));
        attributes.paragraph.alignment = alignment_;
        attributes.paragraph.lineBreakMode = LineBreakMode::Clipping;
        shown = AttributedString(v.toString(), attributes);
    }
    if (shown.isEmpty()) return;
    // One line, centred in the frame's height.
    const double h = shown.size().height();
    // With r.height() 20 and a line of 14, the line starts 3 below r's top; a line taller than r
    // starts at r's top with r's height, and the clip cuts the rest.
    const QRectF line(r.x(), r.y() + std::max(0.0, (r.height() - h) / 2), r.width(),
                      std::min(h, r.height()));
    g.saveGraphicsState();
    g.clipToRect(r);
    g.drawAttributedString(shown, line);
    g.restoreGraphicsState();
}

}  // namespace kit
