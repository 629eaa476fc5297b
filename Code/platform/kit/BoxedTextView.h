#pragma once

#include "platform/kit/TextAttributes.h"
#include "platform/kit/View.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kit {

class Graphics;
class TextLayout;

// A view that writes texts wrapped into boxes, as the hover views do: one text
// layout serves all its measuring and drawing, and the view answers flipped
// while the glyphs of a boxed text are drawn, which keeps them upright. A
// subclass builds its text attributes in setupDefaults(), which also makes the
// layout (resetTextLayout) and runs before the first text is measured or drawn.
//
// Main thread only.
class BoxedTextView : public View {
    Q_OBJECT

public:
    explicit BoxedTextView(const QRectF& frame = QRectF());
    ~BoxedTextView() override;

    // Builds the text attributes and the layout (by calling resetTextLayout).
    virtual void setupDefaults() = 0;

    // Draws the text wrapped to the rectangle, its first line at the top edge;
    // lines that do not fit its height are left out. A drawing that fails is
    // asked for again.
    void drawBoxedTextWithAttributesInRect(Graphics& graphics, const QString& text,
                                           const TextAttributes& attributes, const QRectF& rect);
    // The rectangle the text takes wrapped to the rectangle's width (in the
    // container measuringSize gives for it).
    QRectF requiredRectForTextWithAttributesInRect(const QString& text,
                                                   const TextAttributes& attributes,
                                                   const QRectF& rect);

    void setFlippedY(bool flipped) { flippedY_ = flipped; }
    bool isFlipped() const override { return flippedY_; }

protected:
    // A fresh layout, and the view no longer flipped.
    void resetTextLayout();
    bool hasTextLayout() const { return bool(textLayout_); }
    // The container a text is measured in for a rectangle: by default the
    // rectangle's size.
    virtual QSizeF measuringSize(const QRectF& rect) const { return rect.size(); }

private:
    std::unique_ptr<TextLayout> textLayout_;
    bool flippedY_ = false;
};

}  // namespace kit
