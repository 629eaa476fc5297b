/*
 * Wraps a QToolBar in a kit toolbar whose items are kit ToolbarItems. Inserting or removing an
 * item, or changing the display mode, rebuilds every button and space; an item's changed signal
 * refreshes only that item's button, and a change of selection or selectable items refreshes every
 * item. A list of live toolbars and one event filter for the whole application revalidate the
 * items of visible toolbars after mouse or key releases, gathered into one deferred pass. Buttons
 * carry a property that lets an installed accessibility factory describe them as push or radio
 * buttons. setWindow moves the bar into the window's widget or takes it out again.
 */
#include "platform/kit/Toolbar.h"

#include "platform/kit/Image.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QSizePolicy>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Every toolbar alive, for the validation after the user's input.
std::vector<QPointer<Toolbar>>& toolbars() {
    // QPointer entries turn null when their toolbar is destroyed.
    static std::vector<QPointer<Toolbar>> list;
    return list;
}

// Validates the visible toolbars once the click or key press that may have
// changed what their items can do has been handled.
class InputWatcher final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        const auto t = e->type();
        // pending_ gathers many releases before the event loop runs into one validation.
        if ((t == QEvent::MouseButtonRelease || t == QEvent::KeyRelease) && !pending_) {
            pending_ = true;
            // A zero timeout runs once the current input has been handled.
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                // Iterates a copy, so validation that creates or destroys toolbars leaves the
                // loop's list intact.
                auto list = toolbars();
                for (const auto& tb : list)
                    if (tb && tb->window() && tb->isVisible()) tb->validateVisibleItems();
            });
        }
        // Watching only: no event is ever consumed.
        return false;
    }

private:
    bool pending_ = false;
};

void watchInput() {
    static InputWatcher* watcher = nullptr;
    // Installed once, and only when an application exists to install it on; parented to the
    // application so it lasts as long as the application does.
    if (watcher || !QCoreApplication::instance()) return;
    watcher = new InputWatcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

QIcon iconFor(const QImage& image) {
    // A null image gives no icon.
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

// Marks the buttons a toolbar makes.
constexpr const char* kToolbarButton = "kitToolbarButton";

// A toolbar's button as assistive tools are told of it: one of the
// selectable items, of which one is chosen (Preferences' panes), is a radio
// button; any other a push button. Qt tells a checkable tool button as a
// check box.
class ToolbarButtonAccessible final : public QAccessibleWidget {
public:
    explicit ToolbarButtonAccessible(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QAccessible::Role role() const override {
        // refresh makes a button checkable only when it is selectable or selected, so checkable
        // stands for a radio button here.
        return button()->isCheckable() ? QAccessible::RadioButton : QAccessible::Button;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (const QString name = button()->accessibleName(); !name.isEmpty()) return name;
        // The name falls back to the label, then to the tooltip when the label is empty.
        return button()->text().isEmpty() ? button()->toolTip() : button()->text();
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& name) override {
        // Pressing a disabled button does nothing.
        if (name == QAccessibleActionInterface::pressAction() && button()->isEnabled())
            button()->click();
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(object()); }
};

QAccessibleInterface* toolbarButtonAccessible(const QString&, QObject* object) {
    auto* button = qobject_cast<QToolButton*>(object);
    // For any other object this returns nullptr, so Qt uses its own interface.
    return button && button->property(kToolbarButton).toBool() ? new ToolbarButtonAccessible(button)
                                                               : nullptr;
}

}  // namespace

Toolbar::Toolbar(const QString& identifier) : identifier_(identifier) {
    // A static set up on first construction installs the factory once per process.
    static const bool accessible = [] {
        QAccessible::installFactory(toolbarButtonAccessible);
        return true;
    }();
    (void)accessible;
    // The bar starts hidden and without a parent; setWindow gives it one.
    bar_ = new QToolBar;
    bar_->setMovable(false);
    bar_->setFloatable(false);
    bar_->setIconSize(QSize(32, 32));
    bar_->hide();
    toolbars().push_back(this);
}

Toolbar::~Toolbar() {
    auto& list = toolbars();
    // Entries already null are dropped along with this one.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const QPointer<Toolbar>& t) { return !t || t == this; }),
               list.end());
    if (Window* w = window(); w && w->toolbar() == this) {
        setParent(nullptr);  // going now: nothing left for the window to drop
        w->setToolbar(nullptr);
    }
    // bar_ is a QPointer: if its parent window already deleted it, this deletes null, which does
    // nothing.
    delete bar_.data();
}

Window* Toolbar::window() const {
    return static_cast<Window*>(window_.data());
}

QWidget* Toolbar::widget() const {
    return bar_;
}

void Toolbar::setWindow(Window* window) {
    if (window == this->window()) return;
    window_ = window;
    if (!bar_) return;
    if (window) {
        // Parented to the window's widget; input watching starts with the first window, and items
        // are validated at once.
        bar_->setParent(window->widget());
        watchInput();
        validateVisibleItems();
    } else {
        bar_->hide();
        bar_->setParent(nullptr);
    }
}

void Toolbar::insertItemAtIndex(ToolbarItem* item, int index) {
    if (!item) return;
    // An item already present is not inserted again.
    if (std::find(items_.begin(), items_.end(), item) != items_.end()) return;
    // An index out of range is clamped: 10 with three items appends at 3.
    index = std::clamp(index, 0, int(items_.size()));
    // The toolbar owns its items as their QObject parent.
    item->setParent(this);
    items_.insert(items_.begin() + index, item);
    connect(item, &ToolbarItem::changed, this, [this, item] { refresh(item); });
    rebuild();
}

void Toolbar::removeItemAtIndex(int index) {
    if (index < 0 || index >= int(items_.size())) return;
    ToolbarItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    // The item leaves both the list and the button map before the rebuild.
    buttons_.erase(item);
    item->disconnect(this);
    item->deleteLater();  // it may be the one whose action is running
    rebuild();
}

ToolbarItem* Toolbar::itemWithIdentifier(const QString& identifier) const {
    for (ToolbarItem* i : items_)
        if (i->itemIdentifier() == identifier) return i;
    return nullptr;
}

void Toolbar::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) validateVisibleItems();
    if (Window* w = window()) w->barsChanged();
}

void Toolbar::setDisplayMode(DisplayMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    rebuild();
    if (Window* w = window()) w->barsChanged();
}

void Toolbar::setSelectedItemIdentifier(const QString& identifier) {
    if (identifier == selected_) return;
    selected_ = identifier;
    // Both the old and the new selected button change, so every item is refreshed.
    for (ToolbarItem* i : items_) refresh(i);
}

void Toolbar::setSelectableItemIdentifiers(const QStringList& identifiers) {
    selectable_ = identifiers;
    for (ToolbarItem* i : items_) refresh(i);
}

void Toolbar::validateVisibleItems() {
    for (ToolbarItem* i : items_) i->validate();
}

void Toolbar::rebuild() {
    if (!bar_) return;
    // Dropping the actions drops the buttons and spaces they hold; later, since
    // a button may be the one whose click is being handled.
    const auto old = bar_->actions();
    for (QAction* a : old) {
        bar_->removeAction(a);
        a->deleteLater();
    }
    buttons_.clear();
    for (ToolbarItem* item : items_) {
        // The separator identifier becomes Qt's separator; other spaces become blank widgets,
        // flexible ones stretching from 8 wide and fixed ones 32 wide.
        if (item->itemIdentifier() == ToolbarItem::separatorIdentifier()) {
            bar_->addSeparator();
            continue;
        }
        if (item->isSpaceOrSeparator()) {
            auto* space = new QWidget;
            const bool flexible = item->itemIdentifier() == ToolbarItem::flexibleSpaceIdentifier();
            space->setMinimumWidth(flexible ? 8 : 32);
            space->setSizePolicy(flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                                 QSizePolicy::Preferred);
            bar_->addWidget(space);
            continue;
        }
        auto* button = new QToolButton;
        button->setProperty(kToolbarButton, true);
        button->setObjectName(item->itemIdentifier());
        button->setAutoRaise(true);
        // With the item as context the connection ends when the item goes.
        connect(button, &QToolButton::clicked, item, [this, item] {
            // Selecting refreshes every item; a selected item that is not selectable is still
            // checkable, and the refresh undoes Qt's toggle of it.
            if (selectable_.contains(item->itemIdentifier()))
                setSelectedItemIdentifier(item->itemIdentifier());
            else
                refresh(item);  // a click does not check an item that cannot be selected
            item->performAction();
        });
        bar_->addWidget(button);
        // The map lets refresh reach an item's button without a rebuild.
        buttons_[item] = button;
        refresh(item);
    }
}

void Toolbar::refresh(ToolbarItem* item) {
    if (!bar_) return;
    auto it = buttons_.find(item);
    // The button may already be gone, which the QPointer shows as null.
    QToolButton* button = it == buttons_.end() ? nullptr : it->second.data();
    if (!button) return;
    button->setText(item->label());
    button->setToolTip(item->toolTip());
    button->setIcon(iconFor(item->image()));
    button->setEnabled(item->isEnabled());
    // The selected item is drawn pressed in.
    const bool selected = !selected_.isEmpty() && item->itemIdentifier() == selected_;
    button->setCheckable(selected || selectable_.contains(item->itemIdentifier()));
    button->setChecked(selected);
    switch (mode_) {
        case DisplayMode::IconAndLabel:
            // An item without an image shows its label only, even in icon-and-label mode.
            button->setToolButtonStyle(item->image().isNull() ? Qt::ToolButtonTextOnly
                                                              : Qt::ToolButtonTextUnderIcon);
            break;
        case DisplayMode::IconOnly:
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            break;
        case DisplayMode::LabelOnly:
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            break;
    }
    if (!item->image().isNull()) {
        const QSizeF s = Image::sizeInPoints(item->image());
        // Icons are shrunk to fit 32 points, never enlarged: 64 by 48 scales by 0.5 to 32 by 24,
        // and 16 by 16 stays as it is.
        const double scale = std::min(1.0, 32.0 / std::max(s.width(), s.height()));
        button->setIconSize(
            QSize(int(std::lround(s.width() * scale)), int(std::lround(s.height() * scale))));
    }
}

}  // namespace kit
