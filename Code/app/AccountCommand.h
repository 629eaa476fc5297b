#pragma once

#include <QString>
#include <QStringList>

// The command line's calendar accounts, for scripts and timers, on the
// accounts and store the window uses (which shows what they did once its
// watcher sees the files). Each answers 0 on success, 1 on failure and 2 on
// a usage error, and prints its failures with their reasons.
class AccountCommand final {
public:
    // Finds the account's calendars from the URL and the user (the password
    // read from standard input, kept in the Secret Service), sets the account
    // up and syncs it a first time.
    static int add(const QString& url, const QString& user, const QString& description);
    // One line per account: description, URL, state, last sync.
    static int list();
    // Syncs every account, or those named by description, once.
    static int sync(const QStringList& descriptions);
    // Takes the account and its calendars out of the store (nothing on the
    // server is touched), with its password and sync state.
    static int remove(const QString& description);
};
