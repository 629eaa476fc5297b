#pragma once

#include "data/CalendarGroup.h"

#include <QString>

#include <memory>

class CalendarSources;
namespace kit {
class Menu;
}

// The context menu of a calendar account's group in the source list: Sync
// Now, which syncs that account at once. Its item stands for the account by
// its ID. Main thread only.
class AccountGroupMenu final {
public:
    // The ID of the account the group shows; empty when it shows none.
    static QString accountOfGroup(const CalendarSources& sources, const CalendarGroupPtr& group);
    // The menu for the group's account; null when the group shows none. The
    // menu lives until the next one is asked for.
    static kit::Menu* menuForGroup(const CalendarSources& sources, const CalendarGroupPtr& group);
    // The Sync Now item's action: syncs the account the item stands for.
    static void syncNow(const QString& accountId);
};
