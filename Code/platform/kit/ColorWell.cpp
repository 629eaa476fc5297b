/*
 * Shows a colour as a clickable swatch and ties it to the shared colour panel. A click on the
 * swatch toggles the well: activating gives the panel this well, its alpha setting and its colour,
 * then brings the panel forward, while deactivating clears the panel's well only if it still
 * points here. takeColorFromPanel stores a picked colour and sends the action. Every change of
 * colour or state ends in updateLook, which stores the colour as the control's value and repaints
 * the swatch.
 */
#include "platform/kit/ColorWell.h"

#include "platform/kit/ColorPanel.h"
#include "platform/kit/FocusRingStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace kit {

namespace {

// The swatch: a bordered square of the colour over a checkerboard (which shows
// through a translucent colour), framed more heavily while the well is active.
class Swatch final : public QAbstractButton {
public:
    QColor color;
    // Drawn pressed in while the well is active; a button, not a check box,
    // to assistive tools.
    bool active = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Shrunk by one pixel so the outline drawn with drawRect(r) stays inside the widget.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.fillRect(r, active ? QColor(90, 90, 90) : QColor(200, 200, 200));
        const QRect inner = r.adjusted(4, 4, -3, -3);
        const int cell = 6;
        // Cells alternate by the parity of their column plus row, so the cell one column right of
        // the corner is white; edge cells are clipped to inner.
        for (int y = inner.top(); y <= inner.bottom(); y += cell)
            for (int x = inner.left(); x <= inner.right(); x += cell)
                p.fillRect(QRect(x, y, cell, cell).intersected(inner),
                           ((x - inner.left()) / cell + (y - inner.top()) / cell) % 2
                               ? QColor(255, 255, 255)
                               : QColor(204, 204, 204));
        p.fillRect(inner, color);
        p.setPen(QColor(120, 120, 120));
        p.drawRect(r);
        // The swatch draws itself: the style's focus ring is drawn here.
        QStyleOption option;
        option.initFrom(this);
        FocusRingStyle::drawRing(&option, &p);
    }
};

}  // namespace

ColorWell::ColorWell(const QRectF& frame) : Control(frame) {
    auto* swatch = new Swatch;
    swatch->setFocusPolicy(Qt::TabFocus);
    connect(swatch, &QAbstractButton::clicked, this, &ColorWell::clickedByUser);
    setHostedWidget(swatch);
    updateLook();
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    // Turning alpha support back on later does not bring back an alpha dropped here.
    if (!supportsAlpha_) color_.setAlpha(255);
    updateLook();
}

void ColorWell::setSupportsAlpha(bool supports) {
    supportsAlpha_ = supports;
    setColor(color_);
}

void ColorWell::activate() {
    if (active_) return;
    active_ = true;
    ColorPanel* panel = ColorPanel::shared();
    panel->setActiveWell(this);
    panel->setShowsAlpha(supportsAlpha_);
    panel->setColor(color_);
    panel->makeKeyAndOrderFront();
    updateLook();
}

void ColorWell::deactivate() {
    if (!active_) return;
    active_ = false;
    ColorPanel* panel = ColorPanel::shared();
    if (panel->activeWell() == this) panel->setActiveWell(nullptr);
    updateLook();
}

bool ColorWell::event(QEvent* event) {
    if (event->type() == QEvent::Hide && active_) {
        ColorPanel* panel = ColorPanel::shared();
        // Read before deactivate, which clears the panel's well.
        const bool panelWorksForMe = panel->activeWell() == this;
        deactivate();
        if (panelWorksForMe) panel->orderOut();
    }
    return Control::event(event);
}

void ColorWell::clickedByUser() {
    if (active_)
        deactivate();
    else
        activate();
}

void ColorWell::takeColorFromPanel(const QColor& color) {
    setColor(color);
    sendAction();
}

void ColorWell::updateLook() {
    // storeValue, not setObjectValue, which here calls setColor and would loop back into
    // updateLook.
    storeValue(color_);
    if (auto* s = static_cast<Swatch*>(hostedWidget())) {
        s->color = color_;
        s->active = active_;
        s->update();
    }
}

}  // namespace kit
