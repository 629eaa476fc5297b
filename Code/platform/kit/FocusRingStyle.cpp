/*
 * A QProxyStyle draws each element with the wrapped style first and then adds a highlight-coloured
 * ring on top for push buttons, check boxes, radio buttons, line edits, combo boxes, spin boxes
 * and tool buttons. It also suppresses the base style's own focus frame. useFocusRingStyle
 * installs it on the application at most once.
 */
#include "platform/kit/FocusRingStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace kit {

FocusRingStyle::FocusRingStyle() = default;

void FocusRingStyle::drawRing(const QStyleOption* option, QPainter* painter) {
    // Draws nothing without focus, when disabled, or when given a null option or painter.
    if (!option || !painter || !(option->state & State_HasFocus)) return;
    if (!(option->state & State_Enabled)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight), kRingWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the stroke inside
    // option->rect. Example: a 100×20 rect is drawn as (1, 1, 98, 18).
    const double inset = kRingWidth / 2.0;
    painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 3.0, 3.0);
    painter->restore();
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    // The ring takes the place of the style's own focus frame.
    if (element == PE_FrameFocusRect) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // The ring is drawn after the base style's drawing so that it lies on top.
    if (element == PE_PanelLineEdit) drawRing(option, painter);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton)
        drawRing(option, painter);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // Tool buttons: disclosure triangles and the panes of a window's toolbar.
    if (control == CC_ComboBox || control == CC_SpinBox || control == CC_ToolButton)
        drawRing(option, painter);
}

void useFocusRingStyle() {
    // Skips installing when the style is already a FocusRingStyle, so the style is never wrapped
    // twice.
    if (qobject_cast<FocusRingStyle*>(QApplication::style())) return;
    QApplication::setStyle(new FocusRingStyle);
}

}  // namespace kit
