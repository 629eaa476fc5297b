#pragma once

#include <QString>
#include <QStringList>

// The command line's subscriptions to published calendars, beside the
// accounts' commands, which list, refresh and remove them too. Each answers
// 0 on success, 1 on failure and 2 on a usage error.
class SubscriptionCommand final {
public:
    // Fetches the calendar at the address and subscribes to it: a folder of
    // the store, refreshed every `every` minutes by the window (default one
    // hour). Nothing is kept of an address that gives no calendar.
    static int subscribe(const QString& address, const QString& name, const QString& every);
    // One line per subscription: name, address, state, last refresh.
    static void list();
    // Whether a subscription has this name.
    static bool exists(const QString& name);
    // Refreshes the subscriptions named (every one with none named); answers
    // whether all went well.
    static bool refresh(const QStringList& names);
    // Takes the subscription and its folder out of the store.
    static int remove(const QString& name);
};
