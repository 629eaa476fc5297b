/*
 * An image view that Qt mouse events and the kit hit test both pass over.
 */
#include "shell/SplitterHandleImage.h"

SplitterHandleImage::SplitterHandleImage(const QRectF& frame) : kit::ImageView(frame) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

kit::View* SplitterHandleImage::hitTest(const QPointF&) {
    return nullptr;
}
