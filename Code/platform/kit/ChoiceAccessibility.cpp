#include "platform/kit/ChoiceAccessibility.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

namespace kit {

namespace {

std::map<const QObject*, AccessibleChoices>& registry() {
    static std::map<const QObject*, AccessibleChoices> r;
    return r;
}

const AccessibleChoices* choicesOf(const QObject* widget) {
    const auto it = registry().find(widget);
    return it == registry().end() ? nullptr : &it->second;
}

// One choice: a child of its widget's interface.
class ChoiceInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChoiceInterface(QWidget* widget, int index) : widget_(widget), index_(index) {}

    bool isValid() const override {
        const AccessibleChoices* choices = choicesOf(widget_);
        return choices && index_ < choices->count();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return isValid() && t == QAccessible::Name ? choice().name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect r = choice().rect;
        return QRect(widget_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? choicesOf(widget_)->choiceRole : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const AccessibleChoice c = choice();
        const QAccessible::Role r = role();
        s.checkable = r == QAccessible::RadioButton || r == QAccessible::CheckBox;
        s.checked = c.checked;
        if (r == QAccessible::PageTab || r == QAccessible::ListItem) {
            s.selectable = true;
            s.selected = c.checked;
        }
        s.disabled = !c.enabled || !widget_->isEnabled();
        s.invisible = c.hidden || !widget_->isVisible();
        s.focusable = true;
        s.focused = c.focused && widget_->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction() || !isValid()) return;
        const AccessibleChoices* choices = choicesOf(widget_);
        if (choices->press && choice().enabled && widget_->isEnabled()) choices->press(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleChoice choice() const { return choicesOf(widget_)->choice(index_); }

    QPointer<QWidget> widget_;
    int index_;
};

// The widget: its choices are its children.
class ChoicesInterface final : public QAccessibleWidget {
public:
    ChoicesInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    ~ChoicesInterface() override {
        for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        const AccessibleChoices* choices = choicesOf(widget());
        return choices ? choices->count() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (auto it = children_.find(index); it != children_.end())
            return QAccessible::accessibleInterface(it->second);
        auto* made = new ChoiceInterface(widget(), index);
        children_[index] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : children_)
            if (QAccessible::accessibleInterface(id) == child) return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }

private:
    mutable std::map<int, QAccessible::Id> children_;
};

QAccessibleInterface* choicesFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const AccessibleChoices* choices = choicesOf(widget);
    return choices ? new ChoicesInterface(widget, choices->groupRole) : nullptr;
}

}  // namespace

void setAccessibleChoices(QWidget* widget, AccessibleChoices choices) {
    if (!widget) return;
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(choicesFactory);
    }
    const bool known = registry().contains(widget);
    registry()[widget] = std::move(choices);
    if (!known)
        QObject::connect(widget, &QObject::destroyed, [widget] { registry().erase(widget); });
}

}  // namespace kit
