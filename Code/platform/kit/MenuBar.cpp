/*
 * Keeps one main menu for the process and a list of the bars showing it, so setMainMenu swaps
 * every live bar at once. Each bar shows the main menu's non-separator items as its top-level
 * actions, rebuilds whenever that menu emits itemsChanged, and gives the items fresh mnemonic
 * letters on each rebuild. A window-wide F10 shortcut opens the first usable menu, and the event
 * filter keeps Alt and Meta from the bar while a widget taking input-method text has the focus.
 */
#include "platform/kit/MenuBar.h"

#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>
#include <vector>

namespace kit {

namespace {

QPointer<Menu>& theMainMenu() {
    static QPointer<Menu> menu;
    return menu;
}

// Bars are held by QPointer, so a bar deleted with its window leaves a null entry.
std::vector<QPointer<MenuBar>>& bars() {
    static std::vector<QPointer<MenuBar>> list;
    return list;
}

// Whether the key goes into a text being typed.
bool typingText() {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace

Menu* MenuBar::mainMenu() {
    return theMainMenu();
}

void MenuBar::setMainMenu(Menu* menu) {
    theMainMenu() = menu;
    // Entries of bars already destroyed are skipped.
    for (const auto& bar : bars())
        if (bar) bar->setMenu(menu);
}

MenuBar* MenuBar::attachToWindow(Window* window) {
    if (!window) return nullptr;
    auto* bar = new MenuBar(mainMenu());
    auto& list = bars();
    // Null entries of destroyed bars are pruned here, so the list does not grow with each window
    // attached.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    list.push_back(bar);
    window->setMenuBarWidget(bar);
    return bar;
}

MenuBar::MenuBar(Menu* menu) {
    // Keeps the bar a widget inside the window, where setMenuBarWidget places it, rather than the
    // platform's global bar.
    setNativeMenuBar(false);
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // With WindowShortcut, F10 acts only while the bar's window is active.
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &MenuBar::openFirstMenu);
    setMenu(menu);
}

void MenuBar::openFirstMenu() {
    for (QAction* action : actions()) {
        // Hidden, disabled and submenu-less entries are passed over to find the first that can
        // open.
        if (!action->isVisible() || !action->isEnabled() || !action->menu()) continue;
        setActiveAction(action);
        QMenu* open = action->menu();
        // If the menu did not become visible, no item is highlighted.
        if (!open->isVisible()) return;
        for (QAction* item : open->actions())
            if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                open->setActiveAction(item);
                break;
            }
        return;
    }
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    // Where the style lets Alt alone move the focus to the bar, a text being
    // typed keeps it: the keys typed after it still go into the text.
    if (event->type() == QEvent::ShortcutOverride && typingText()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning false without the base class keeps Alt or Meta from being taken by the bar.
        if (key == Qt::Key_Alt || key == Qt::Key_Meta) return false;
    }
    return QMenuBar::eventFilter(watched, event);
}

Menu* MenuBar::menu() const {
    return menu_;
}

void MenuBar::setMenu(Menu* menu) {
    // The old menu's connection is dropped so its changes no longer rebuild this bar.
    if (connection_) disconnect(connection_);
    menu_ = menu;
    if (menu) connection_ = connect(menu, &Menu::itemsChanged, this, &MenuBar::rebuild);
    rebuild();
}

void MenuBar::rebuild() {
    clear();
    if (!menu_) return;
    // The bar shows the main menu's own items; each opens its submenu.
    std::vector<MenuItem*> shown;
    for (MenuItem* item : menu_->itemArray())
        if (!item->isSeparator()) shown.push_back(item);
    MenuItem::assignMnemonics(shown);
    for (MenuItem* item : shown) addAction(item);
    // During construction in attachToWindow the bar has no parent yet, so only later rebuilds
    // reach the window's barsChanged.
    if (auto* window = Window::forWidget(parentWidget())) window->barsChanged();
}

}  // namespace kit
