#pragma once

#include "platform/kit/ImageView.h"

// The picture of the splitter handle at the right end of the bar below the
// year area. It is only drawn over the year area, which takes the drag of the
// bar there as it does at the left handle: the picture is never hit by the mouse.
class SplitterHandleImage final : public kit::ImageView {
    Q_OBJECT

public:
    explicit SplitterHandleImage(const QRectF& frame = QRectF());

    kit::View* hitTest(const QPointF& point) override;
};
