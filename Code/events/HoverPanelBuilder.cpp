/*
 * Builds the parts that the hover panels share: a spring panel, a read-only text box inside a
 * scroll view, and the on-screen rectangle a panel points at. Each function stands alone and keeps
 * no state between calls.
 */
#include "events/HoverPanelBuilder.h"

#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextView.h"
#include "platform/kit/View.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"

SpringPanel* HoverPanelBuilder::makePanel(const QSizeF& size, QObject* delegate) {
    auto* panel = new SpringPanel(QRectF(QPointF(0, 0), size));
    panel->setCanBecomeKeyWindow(false);
    panel->setDelegate(delegate);
    return panel;
}

HoverPanelBuilder::TextBox HoverPanelBuilder::addTextBox(kit::View* parent, const QRectF& frame) {
    auto* scroll = new kit::ScrollView(frame);
    scroll->setDrawsBackground(false);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    // The text view starts at the scroll view's size. Because it is vertically resizable, it grows
    // with long text so that the autohiding scroller appears. Its width-sizable mask keeps it as
    // wide as the scroll view.
    auto* text = new kit::TextView(QRectF(0, 0, frame.width(), frame.height()));
    text->setEditable(false);
    text->setDrawsBackground(false);
    text->setTextColor(SpringPanelView::textColor());
    text->setFont(kit::Font::systemFont(kit::Font::smallSystemFontSize()));
    text->setTextContainerInset(0);
    text->setVerticallyResizable(true);
    text->setAutoresizingMask(kit::View::WidthSizable);
    scroll->setDocumentView(text);
    parent->addSubview(scroll);
    return {scroll, text};
}

QRectF HoverPanelBuilder::referenceRectOnScreen(kit::View* view, const QRectF& rect) {
    if (!view) return rect;
    const QRectF onScreen = view->convertRectToScreen(rect);
    // Only the origin is converted to screen coordinates; the size is passed through unchanged
    // from `rect`.
    return QRectF(onScreen.topLeft(), rect.size());
}
