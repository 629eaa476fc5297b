#include "platform/kit/BoxedTextView.h"

#include "platform/kit/AttributedString.h"
#include "platform/kit/TextLayout.h"

namespace kit {

BoxedTextView::BoxedTextView(const QRectF& frame) : View(frame) {}

BoxedTextView::~BoxedTextView() = default;

void BoxedTextView::resetTextLayout() {
    flippedY_ = false;
    textLayout_ = std::make_unique<TextLayout>();
}

void BoxedTextView::drawBoxedTextWithAttributesInRect(Graphics& graphics, const QString& text,
                                                      const TextAttributes& attributes,
                                                      const QRectF& rect) {
    if (!textLayout_) setupDefaults();
    if (!textLayout_->drawBoxed(graphics, AttributedString(text, attributes), rect,
                                [this](bool drawing) { flippedY_ = drawing; }))
        setNeedsDisplay(true);
}

QRectF BoxedTextView::requiredRectForTextWithAttributesInRect(const QString& text,
                                                              const TextAttributes& attributes,
                                                              const QRectF& rect) {
    if (!textLayout_) setupDefaults();
    return textLayout_->requiredRect(AttributedString(text, attributes), measuringSize(rect));
}

}  // namespace kit
