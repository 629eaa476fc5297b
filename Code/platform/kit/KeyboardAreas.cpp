/*
 * An application-wide event filter turns F6 and Shift+F6 into moves between the areas a provider
 * lists. `eventFilter` consumes the key only when its window holds one of the areas. It then hands
 * the current focus widget to `move`, which keeps only the areas `shows` accepts and focuses the
 * next or previous one. The filter is a child of `owner`, so it is destroyed with it, which stops
 * the cycle.
 */
#include "platform/kit/KeyboardAreas.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kit/FocusRingOverlay.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QApplication>
#include <QKeyEvent>

namespace kit {

KeyboardAreas::KeyboardAreas(QObject* owner, Provider areas)
    : QObject(owner), areas_(std::move(areas)) {}

void KeyboardAreas::install(QObject* owner, Provider areas) {
    foundation::requireMainThread("KeyboardAreas::install");
    if (!owner || !areas) return;
    // On the application: a control that holds the keyboard would pass F6 on
    // to the window only after its own handling.
    qApp->installEventFilter(new KeyboardAreas(owner, std::move(areas)));
}

bool KeyboardAreas::shows(const View* area) {
    // Frames under one point in either direction count as collapsed.
    if (!area || area->isHiddenOrHasHiddenAncestor() || !area->isVisible()) return false;
    if (area->frame().width() < 1 || area->frame().height() < 1) return false;
    const Window* window = area->window();
    // Scrolled or collapsed out of its window's sight, it does not show either.
    return window && window->isVisible() && !area->visibleRegion().isEmpty();
}

View* KeyboardAreas::move(const QList<View*>& areas, const QWidget* focus, bool back) {
    QList<View*> shown;
    for (View* area : areas)
        if (shows(area)) shown << area;
    if (shown.isEmpty()) return nullptr;
    qsizetype at = -1;
    // Walks up from the focus widget until one of its ancestors is a shown area, so focus deep
    // inside a list still counts as that list.
    for (const QWidget* w = focus; w && at < 0; w = w->parentWidget())
        at = shown.indexOf(qobject_cast<View*>(const_cast<QWidget*>(w)));
    const qsizetype count = shown.size();
    // The index wraps both ways. With three areas, going back from 0 gives (0+2)%3 = 2, and going
    // forward from 2 gives 0. With no area holding focus, the first area is chosen, or the last
    // when going back.
    const qsizetype next = at < 0 ? (back ? count - 1 : 0) : (at + (back ? count - 1 : 1)) % count;
    View* target = shown[next];
    Window* window = target->window();
    if (!window->isKeyWindow()) window->makeKeyAndOrderFront();
    if (target->acceptsFirstResponder()) window->makeFirstResponder(target);
    target->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    FocusRingOverlay::showOn(target);
    return target;
}

bool KeyboardAreas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than Shift lets the key pass on untouched.
    if (key->key() != Qt::Key_F6 || (key->modifiers() & ~Qt::ShiftModifier)) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver) return false;
    const QList<View*> areas = areas_();
    const QWidget* top = receiver->window();
    const bool inCycle = std::any_of(areas.begin(), areas.end(), [top](const View* area) {
        return area && area->window() && area->window()->widget() == top;
    });
    if (!inCycle) return false;
    move(areas, QApplication::focusWidget(), key->modifiers() & Qt::ShiftModifier);
    // Returning true consumes F6 so no control handles it as well.
    return true;
}

}  // namespace kit
