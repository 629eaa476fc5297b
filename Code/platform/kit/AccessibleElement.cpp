/*
 * Exposes parts of kit views to assistive tools. A registry maps a view class's meta-object to its
 * AccessibleElements. installAccessibility installs a factory that wraps every View in a
 * ViewInterface, whose children are first the widget's own children and then one ElementInterface
 * per element index. These are made on demand and cached by their registered id. An
 * ElementInterface keeps only the view and an index and asks the registry for the element on each
 * query, so it follows the view's current content. It turns invalid when the view is gone or the
 * count drops below its index. Views whose classes have no registration get a Client role with no
 * elements.
 */
#include "platform/kit/AccessibleElement.h"

#include "platform/kit/TableAccessibility.h"
#include "platform/kit/View.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

namespace kit {

namespace {

std::map<const QMetaObject*, AccessibleElements>& registry() {
    static std::map<const QMetaObject*, AccessibleElements> r;
    return r;
}

// The elements of the view's class or its nearest base class that has some.
const AccessibleElements* elementsOf(const View* view) {
    if (!view) return nullptr;
    // Walks up the class chain, so a subclass without its own entry uses its nearest registered
    // base class.
    for (const QMetaObject* m = view->metaObject(); m; m = m->superClass())
        if (auto it = registry().find(m); it != registry().end()) return &it->second;
    return nullptr;
}

// The element's rectangle in the widget's coordinates (y downwards from the top).
QRect widgetRect(const View* view, const QRectF& r) {
    const QRectF b = view->bounds();
    const double x = r.x() - b.x();
    // When the view is not flipped its y grows upwards, so the top edge is measured from the
    // bounds' top: for bounds of height 100 at the origin, a rect at y 10 and height 20 lands at
    // widget y 70.
    const double y = view->isFlipped() ? r.y() - b.y() : b.height() - (r.y() - b.y()) - r.height();
    // Rounds outwards, so a fractional rectangle is fully covered.
    return QRectF(x, y, r.width(), r.height()).toAlignedRect();
}

// Whether some of the widget shows: not hidden, not collapsed to nothing (a
// week pane pushed down to no height), not clipped away by its superviews.
bool shows(const QWidget* widget) {
    return widget && widget->isVisible() && widget->width() > 0 && widget->height() > 0 &&
           !widget->visibleRegion().isEmpty();
}

class ElementInterface final : public QAccessibleInterface {
public:
    ElementInterface(View* view, int index) : view_(view), index_(index) {}

    bool isValid() const override {
        const AccessibleElements* elements = elementsOf(view_);
        // Checked on each query: a destroyed view leaves the QPointer null, elementsOf gives
        // nullptr and the interface is invalid.
        return elements && index_ < elements->count(view_);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ ? view_->QWidget::window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        // The element's parent is the interface of the view that holds it.
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return QString();
        return t == QAccessible::Name ? element().name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect r = widgetRect(view_, element().rect);
        // Assistive tools take rectangles in screen coordinates.
        return QRect(view_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? element().role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const AccessibleElement e = element();
        s.checkable = e.checkable;
        s.checked = e.checked;
        s.selectable = e.selectable;
        s.selected = e.selected;
        s.expandable = e.expandable;
        // Expanded and collapsed are set only for expandable elements.
        s.expanded = e.expandable && e.expanded;
        s.collapsed = e.expandable && !e.expanded;
        // Visibility follows the whole view, not the element's own rectangle.
        s.invisible = !shows(view_);
        return s;
    }

private:
    // Callers check isValid first, because elementsOf can return null here.
    AccessibleElement element() const { return elementsOf(view_)->element(view_, index_); }

    QPointer<View> view_;
    int index_;
};

// A view with elements: its subviews, then its elements.
class ViewInterface final : public QAccessibleWidget {
public:
    ViewInterface(View* view, const AccessibleElements* elements)
        : QAccessibleWidget(view, elements->role), elements_(elements) {}
    ~ViewInterface() override {
        // Child interfaces registered with QAccessible are removed together with the view's
        // interface.
        for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + elements_->count(view());
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        // Indexes below the widget count belong to subwidgets, so element indexes start after
        // them.
        if (index < widgets) return QAccessibleWidget::child(index);
        const int element = index - widgets;
        if (element < 0 || element >= elements_->count(view())) return nullptr;
        // Returning the cached interface gives the same object for an index on each request.
        if (auto it = children_.find(element); it != children_.end())
            return QAccessible::accessibleInterface(it->second);
        auto* made = new ElementInterface(view(), element);
        // Registration hands the interface to QAccessible's cache; only its id is kept here.
        children_[element] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : children_)
            if (QAccessible::accessibleInterface(id) == child)
                return QAccessibleWidget::childCount() + index;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Also marks the view invisible when it is collapsed to nothing or clipped away.
        if (!shows(widget())) s.invisible = true;
        return s;
    }

private:
    // The factory makes these only for View objects.
    View* view() const { return static_cast<View*>(widget()); }

    const AccessibleElements* elements_;
    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* viewFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<View*>(object);
    if (!view) return nullptr;
    // A view without elements of its own is a plain client area, which also
    // says when it does not show.
    static const AccessibleElements none{QAccessible::Client, [](const View*) { return 0; }, {}};
    const AccessibleElements* elements = elementsOf(view);
    return new ViewInterface(view, elements ? elements : &none);
}

}  // namespace

void setAccessibleElements(const QMetaObject& viewClass, AccessibleElements elements) {
    registry()[&viewClass] = std::move(elements);
}

void installAccessibility() {
    // The flag makes later calls do nothing, so the factory is installed once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(viewFactory);
    TableAccessibility::install();
}

}  // namespace kit
