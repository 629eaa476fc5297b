/*
 * Keeps a menu's items as the QMenu's own actions, so each count, index and look-up walks
 * actions() and casts each to MenuItem, skipping whatever is not one. Insertion parents the item
 * to the menu and sets its menu_ back-pointer, removal clears it, and each change of the list
 * emits itemsChanged so a menu bar built on the menu can rebuild. Opening runs willOpen from
 * aboutToShow: the delegate first, then validation, then fresh mnemonic letters; didClose mirrors
 * it on aboutToHide. The open_ flag lets a direct call and the signal together run each only once
 * per opening.
 */
#include "platform/kit/Menu.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Action.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/MenuItem.h"

namespace kit {

namespace {

// Doubles each ampersand so QMenu shows it as written instead of reading it as a mnemonic marker;
// e.g. "Save & Quit" becomes "Save && Quit".
QString escaped(const QString& title) {
    QString t = title;
    return t.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

Menu::Menu(const QString& title) {
    setTitle(title);
    connect(this, &QMenu::aboutToShow, this, &Menu::willOpen);
    connect(this, &QMenu::aboutToHide, this, &Menu::didClose);
}

// Items still in the menu forget it first: Qt deletes the items it owns only
// after this part of the menu is gone, and they must not call back into it.
Menu::~Menu() {
    for (QAction* action : actions())
        if (auto* item = qobject_cast<MenuItem*>(action); item && item->menu_ == this)
            item->menu_ = nullptr;
}

void Menu::setTitle(const QString& title) {
    foundation::requireMainThread("Menu::setTitle");
    title_ = title;
    // title_ keeps the plain title that title() answers, while QMenu gets the escaped one.
    QMenu::setTitle(escaped(title));
}

// Counts every action, separators and non-MenuItem actions included, so it agrees with the indexes
// that itemAtIndex and removeItemAtIndex use.
int Menu::numberOfItems() const {
    return int(actions().size());
}

std::vector<MenuItem*> Menu::itemArray() const {
    std::vector<MenuItem*> items;
    for (QAction* a : actions())
        if (auto* i = qobject_cast<MenuItem*>(a)) items.push_back(i);
    return items;
}

MenuItem* Menu::itemAtIndex(int index) const {
    const auto list = actions();
    if (index < 0 || index >= list.size()) return nullptr;
    // An action at a valid index that is not a MenuItem still gives null.
    return qobject_cast<MenuItem*>(list.at(index));
}

int Menu::indexOfItem(const MenuItem* item) const {
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i) == item) return i;
    return -1;
}

int Menu::indexOfItemWithTitle(const QString& title) const {
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i) {
        auto* item = qobject_cast<MenuItem*>(list.at(i));
        // Separators never match, even when their title or tag equals the one sought.
        if (item && !item->isSeparator() && item->title() == title) return i;
    }
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i) {
        auto* item = qobject_cast<MenuItem*>(list.at(i));
        if (item && !item->isSeparator() && item->tag() == tag) return i;
    }
    return -1;
}

int Menu::indexOfItemWithRepresentedObject(const QVariant& object) const {
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i) {
        auto* item = qobject_cast<MenuItem*>(list.at(i));
        // The validity check keeps an item with no represented object from matching an invalid
        // `object`, since two invalid QVariants compare equal.
        if (item && item->representedObject().isValid() && item->representedObject() == object)
            return i;
    }
    return -1;
}

int Menu::indexOfItemWithSubmenu(const Menu* submenu) const {
    const auto list = actions();
    for (int i = 0; i < list.size(); ++i) {
        auto* item = qobject_cast<MenuItem*>(list.at(i));
        // A null submenu matches nothing, rather than every item without a submenu.
        if (item && submenu && item->submenu() == submenu) return i;
    }
    return -1;
}

MenuItem* Menu::itemWithTitle(const QString& title) const {
    // A title not found gives -1, which itemAtIndex turns into null.
    return itemAtIndex(indexOfItemWithTitle(title));
}

MenuItem* Menu::itemWithTag(int tag) const {
    return itemAtIndex(indexOfItemWithTag(tag));
}

bool Menu::insertItemAtIndex(MenuItem* item, int index) {
    foundation::requireMainThread("Menu::insertItemAtIndex");
    if (!item) return false;
    // An item belongs to one menu at a time; it must be taken out with takeItem before it can go
    // elsewhere.
    if (item->menu()) {
        foundation::log(QStringLiteral("Menu item \"%1\" is already in menu \"%2\"")
                            .arg(item->title(), item->menu()->title()));
        return false;
    }
    const auto list = actions();
    // The action to insert before: a negative index or one past the end gives null, which
    // insertAction reads as append.
    QAction* before = index >= 0 && index < list.size() ? list.at(index) : nullptr;
    // Parenting to the menu makes Qt delete the item with it; menu_ is the back-pointer that
    // menu() answers and the destructor clears.
    item->setParent(this);
    item->menu_ = this;
    insertAction(before, item);
    emit itemsChanged();
    return true;
}

bool Menu::addItem(MenuItem* item) {
    return insertItemAtIndex(item, numberOfItems());
}

MenuItem* Menu::insertItemWithTitle(const QString& title, const QByteArray& action,
                                    const QString& keyEquivalent, int index) {
    auto* item = new MenuItem(title, action, keyEquivalent);
    // A new item has no menu yet, so this insertion always succeeds.
    insertItemAtIndex(item, index);
    return item;
}

MenuItem* Menu::addItemWithTitle(const QString& title, const QByteArray& action,
                                 const QString& keyEquivalent) {
    return insertItemWithTitle(title, action, keyEquivalent, numberOfItems());
}

void Menu::removeItemAtIndex(int index) {
    foundation::requireMainThread("Menu::removeItemAtIndex");
    const auto list = actions();
    if (index < 0 || index >= list.size()) return;
    QAction* a = list.at(index);
    // MenuItems go through removeItem, which clears their back-pointer and emits itemsChanged
    // itself; other actions are deleted only when this menu is their parent.
    if (auto* item = qobject_cast<MenuItem*>(a)) {
        removeItem(item);
        return;
    }
    removeAction(a);
    if (a->parent() == this) a->deleteLater();
    emit itemsChanged();
}

void Menu::removeItem(MenuItem* item) {
    if (!item || item->menu() != this) return;
    takeItem(item);
    item->deleteLater();
}

void Menu::removeAllItems() {
    // Removes from the last index down, so the remaining indexes never shift; each removal emits
    // itemsChanged on its own.
    foundation::requireMainThread("Menu::removeAllItems");
    while (numberOfItems() > 0) removeItemAtIndex(numberOfItems() - 1);
}

MenuItem* Menu::takeItem(MenuItem* item) {
    if (!item || item->menu() != this) return nullptr;
    removeAction(item);
    item->menu_ = nullptr;
    // Unparenting hands ownership to the caller: deleting the menu no longer deletes the item.
    item->setParent(nullptr);
    emit itemsChanged();
    return item;
}

// Called from MenuItem's destructor: only drops the action and announces it, leaving the dying
// item's own fields alone.
void Menu::forgetItem(MenuItem* item) {
    removeAction(item);
    emit itemsChanged();
}

void Menu::setSubmenuForItem(Menu* submenu, MenuItem* item) {
    if (item) item->setSubmenu(submenu);
}

Menu* Menu::supermenu() const {
    // superItem_ is set by MenuItem::setSubmenu; once that item is gone the QPointer is null and
    // so is the answer.
    auto* item = qobject_cast<MenuItem*>(superItem_.data());
    return item ? item->menu() : nullptr;
}

void Menu::validateItems() {
    if (!autoenables_) return;
    // QAction::setEnabled is called directly so that ownEnabled_, the state set through
    // MenuItem::setEnabled, stays as given.
    for (MenuItem* item : itemArray())
        if (!item->isSeparator()) item->QAction::setEnabled(item->validate());
}

void Menu::willOpen() {
    if (open_) return;
    open_ = true;
    // The delegate may delete the menu in menuWillOpen; the QPointer tells, and validation and
    // mnemonics are skipped then.
    QPointer<Menu> alive(this);
    if (delegate_) Action::performWithSender(delegate_, "menuWillOpen", this);
    if (!alive) return;
    validateItems();
    // The keyboard reaches each shown item by a letter of its own, chosen
    // when the menu opens from the titles it shows then.
    std::vector<MenuItem*> shown;
    for (MenuItem* item : itemArray())
        if (!item->isSeparator() && item->isVisible()) shown.push_back(item);
    MenuItem::assignMnemonics(shown);
}

void Menu::didClose() {
    if (!open_) return;
    open_ = false;
    if (delegate_) Action::performWithSender(delegate_, "menuDidClose", this);
}

void Menu::popUpContextMenu(Menu* menu, const Event& event, View* view) {
    ContextMenu::popUp(menu, event, view);
}

}  // namespace kit
