#pragma once

#include <QProxyStyle>

namespace kit {

// The style of every window: the platform's own, with a ring that marks the
// control holding the keyboard plainly. Buttons, checkboxes, radio buttons,
// pop-ups, tool buttons (disclosure triangles, a toolbar's panes), text
// fields and date and time fields draw a ring two pixels wide
// in the palette's highlight colour along their edge while they have the
// focus (the light palette's highlight stands out from the window colour by
// more than 3:1); the style's own faint focus frame is left out.
class FocusRingStyle final : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr double kRingWidth = 2.0;

    FocusRingStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

    // Draws the ring along `option`'s rectangle when it has the focus.
    static void drawRing(const QStyleOption* option, QPainter* painter);
};

// Gives the application the style with focus rings; windows made later take
// it too.
void useFocusRingStyle();

}  // namespace kit
