/*
 * Lays a transparent child widget over a View and paints only the focus ring there, using
 * FocusRingStyle::drawRing. showOn creates at most one ring per view and shows it only while the
 * view has focus. An event filter on the view hides the ring on focus-out, and re-fits and raises
 * it when the view resizes or gains a child.
 */
#include "platform/kit/FocusRingOverlay.h"

#include "platform/kit/FocusRingStyle.h"
#include "platform/kit/View.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace kit {

FocusRingOverlay::FocusRingOverlay(View* view) : QWidget(view) {
    // Clicks pass through to the view, and the ring never takes focus from it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    view->installEventFilter(this);
}

void FocusRingOverlay::showOn(View* view) {
    if (!view) return;
    // Reuses an existing ring so repeated calls never stack overlays.
    auto* ring = view->findChild<FocusRingOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    if (!ring) ring = new FocusRingOverlay(view);
    // The ring is created even without focus, but it is shown only when the view has focus.
    if (!view->hasFocus()) return;
    ring->follow();
    ring->show();
}

void FocusRingOverlay::follow() {
    auto* view = parentWidget();
    if (!view) return;
    setGeometry(view->rect());
    // Above the subviews, which are drawn over their superview.
    raise();
    update();
}

void FocusRingOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(parentWidget());
    option.rect = rect();
    option.state |= QStyle::State_HasFocus;
    FocusRingStyle::drawRing(&option, &p);
}

bool FocusRingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
            // A newly added subview would draw over the ring, so the ring is raised again.
            case QEvent::ChildAdded:
                if (isVisible()) follow();
                break;
            default:
                break;
        }
    }
    // Never consumes the view's events.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kit
