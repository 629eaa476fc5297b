#include "platform/kit/TabOrder.h"

#include "platform/foundation/Dispatch.h"
#include "platform/kit/Control.h"
#include "platform/kit/KeyboardAreas.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace kit {

namespace {

// Controls whose tops lie this close count as one row.
constexpr int kRowSlack = 8;

// Whether Tab may stop at the widget, as Qt's own focus chain decides it.
// An area of views (a page of days, a week) counts only where some of it
// shows: the pages beside the one shown and a collapsed week are passed over.
bool takesTab(const QWidget* widget, const QWidget* top) {
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || widget->focusProxy() ||
        !widget->isEnabled() || !widget->isVisibleTo(top) || widget->isWindow())
        return false;
    const auto* view = qobject_cast<const View*>(widget);
    return !view || qobject_cast<const Control*>(widget) || KeyboardAreas::shows(view);
}

// The control of the chain that holds `widget` (its focus proxy's owner, or an
// inner part of it), or null.
QWidget* controlOf(QWidget* widget, const QList<QWidget*>& controls) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (controls.contains(w)) return w;
    return nullptr;
}

}  // namespace

TabOrder::TabOrder(QWidget* top) : QObject(top), top_(top) {}

void TabOrder::followLayout(Window* window) {
    foundation::requireMainThread("TabOrder::followLayout");
    QWidget* top = window ? window->widget() : nullptr;
    if (!top || top->findChild<TabOrder*>(QString(), Qt::FindDirectChildrenOnly)) return;
    // Installed on the application: the keys reach the control that has the
    // keyboard before any other, and some (text views, time fields) keep Tab.
    qApp->installEventFilter(new TabOrder(top));
}

QList<QWidget*> TabOrder::chain(const Window* window) {
    QWidget* top = window ? window->widget() : nullptr;
    if (!top) return {};
    QList<QWidget*> controls;
    for (QWidget* widget : top->findChildren<QWidget*>())
        if (takesTab(widget, top)) controls << widget;
    // A part of a control (a text view's page) is reached through the control.
    controls.removeIf([&controls](QWidget* widget) {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (controls.contains(w)) return true;
        return false;
    });
    struct Placed {
        QWidget* widget;
        QPoint at;
    };
    QList<Placed> placed;
    for (QWidget* widget : controls) placed.append({widget, widget->mapTo(top, QPoint(0, 0))});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.at.y() < b.at.y(); });
    // Rows from the top down; a row runs from left to right.
    QList<QWidget*> ordered;
    for (qsizetype first = 0; first < placed.size();) {
        qsizetype end = first + 1;
        while (end < placed.size() && placed[end].at.y() - placed[first].at.y() <= kRowSlack) ++end;
        std::stable_sort(placed.begin() + first, placed.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.at.x() < b.at.x(); });
        for (qsizetype i = first; i < end; ++i) ordered << placed[i].widget;
        first = end;
    }
    return ordered;
}

bool TabOrder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || receiver->window() != top_) return false;
    const Window* window = Window::forWidget(top_);
    const QList<QWidget*> controls = chain(window);
    if (controls.isEmpty()) return false;
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    const qsizetype count = controls.size();
    const qsizetype at = controls.indexOf(controlOf(receiver, controls));
    const qsizetype next = at < 0 ? (back ? count - 1 : 0) : (at + (back ? count - 1 : 1)) % count;
    QWidget* target = controls[next];
    target->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(target);
    return true;
}

}  // namespace kit
