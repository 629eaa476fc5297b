/*
 * Builds the source list's context menu for a calendar server group. The group is matched back to
 * its key in the sources' group map, and that key counts only when the account center knows it as
 * an account. The menu's one Sync Now item carries that ID to syncNow.
 */
#include "sources/AccountGroupMenu.h"

#include "data/AccountCenter.h"
#include "data/CalendarSources.h"
#include "platform/foundation/Localized.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"

using foundation::localized;

QString AccountGroupMenu::accountOfGroup(const CalendarSources& sources,
                                         const CalendarGroupPtr& group) {
    // Groups of any other type never map to an account.
    if (!group || group->type() != CalendarGroup::kTypeCalendarServer) return {};
    const QMap<QString, CalendarGroupPtr> groups = sources.allCalendarGroups();
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (it.value() == group && AccountCenter::shared()->isAccount(it.key())) return it.key();
    return {};
}

kit::Menu* AccountGroupMenu::menuForGroup(const CalendarSources& sources,
                                          const CalendarGroupPtr& group) {
    // Kept in a static so the returned pointer stays valid after return; each call that finds an
    // account replaces it, destroying the menu handed out before.
    static std::unique_ptr<kit::Menu> menu;
    const QString id = accountOfGroup(sources, group);
    if (id.isEmpty()) return nullptr;
    menu = std::make_unique<kit::Menu>();
    auto* item = new kit::MenuItem(
        localized(QStringLiteral("csvAccountMenuSyncNow"), QStringLiteral("Sync Now")));
    item->setRepresentedObject(id);
    item->setActionHandler([item](QObject*) { syncNow(item->representedObject().toString()); });
    // Greyed out while that account is already syncing.
    item->setEnabled(!AccountCenter::shared()->isSyncing(id));
    menu->addItem(item);
    return menu.get();
}

void AccountGroupMenu::syncNow(const QString& accountId) {
    AccountCenter::shared()->syncNow(accountId);
}
