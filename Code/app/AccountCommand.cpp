/*
 * Carries out the calendar-account commands that the command line dispatches: add, list, sync and
 * remove. Each loads the account list from its default path and answers 0, or 1 and 2 through the
 * shared failure and usage helpers. Discovery, syncing and the password store run through
 * offMainThread, which blocks until the job's thread joins, so each command runs its steps one
 * after another. An account is kept only after discovery succeeds, with its password stored before
 * the list is saved. Removal goes the other way: calendars leave the store first, then the list
 * entry, then the sync state and the password.
 */
#include "app/AccountCommand.h"

#include "app/CommandSupport.h"
#include "app/SubscriptionCommand.h"

#include "platform/store/Store.h"
#include "platform/sync/AccountList.h"
#include "platform/sync/AccountSync.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SyncState.h"

#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

using command::failure;
using command::offMainThread;
using command::print;
using command::usage;

// Every command reads and writes sync state in this one default folder, so add, list, sync and
// remove see the same state files.
QString stateFolder() {
    return calsync::SyncState::defaultFolder();
}

// Example: a result with 3 downloaded, 1 uploaded and nothing removed reads "3 received, 1 sent, 0
// removed here, 0 removed on the server".
QString summaryOf(const calsync::AccountSync::Result& r) {
    return QStringLiteral("%1 received, %2 sent, %3 removed here, %4 removed on the server")
        .arg(r.downloaded)
        .arg(r.uploaded)
        .arg(r.removedHere)
        .arg(r.removedThere);
}

// Reports one account's sync; answers whether it went well.
bool report(const calsync::Account& account, const calsync::AccountSync::Result& r) {
    // A failed sync prints only its error. The per-item errors and conflict copies are printed
    // only for a sync that went through, and those per-item errors still answer true.
    if (!r.ok) {
        print(stderr, QStringLiteral("zolt: %1: %2\n").arg(account.description, r.error));
        return false;
    }
    print(stdout, QStringLiteral("%1: synced (%2)\n").arg(account.description, summaryOf(r)));
    for (const QString& line : r.errors)
        print(stderr, QStringLiteral("zolt: %1: %2\n").arg(account.description, line));
    // Each conflict copy is named by its uid, so the message says which of the two copies holds
    // the local version.
    for (const QString& uid : r.conflictCopies)
        print(stdout, QStringLiteral("%1: an event changed on both sides was kept twice; your "
                                     "version is the copy %2\n")
                          .arg(account.description, uid));
    return true;
}

}  // namespace

int AccountCommand::add(const QString& urlText, const QString& user, const QString& description) {
    // fromUserInput gives scheme-less text a scheme, so a bare host name passes the check below as
    // http; an empty text is refused explicitly because it would not name a server.
    const QUrl url = QUrl::fromUserInput(urlText);
    if (urlText.isEmpty() || !url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return usage(QStringLiteral("--add-account needs the server's URL (https://…)"));
    if (user.isEmpty()) return usage(QStringLiteral("--add-account needs --user NAME"));
    QString why;
    const QString listPath = calsync::AccountList::defaultPath();
    // Only a non-empty why counts as a failed load; an empty list with no reason goes on as an
    // account list with no accounts yet.
    QList<calsync::Account> accounts = calsync::AccountList::load(listPath, &why);
    if (!why.isEmpty()) return failure(why);
    calsync::Account account;
    account.id = calsync::AccountList::newId();
    account.url = url;
    account.user = user;
    // With no description given it becomes user and host, e.g. user "u" on host "h" gives "u on
    // h". Descriptions must be unique because sync and remove find accounts by them.
    account.description =
        description.isEmpty() ? QStringLiteral("%1 on %2").arg(user, url.host()) : description;
    for (const calsync::Account& a : accounts)
        if (a.description == account.description)
            return failure(QStringLiteral("there is an account \"%1\" already").arg(a.description));

    std::string line;
    // The password is the first line of standard input without its newline; at end of input it is
    // empty and is passed on as is.
    std::getline(std::cin, line);
    const QString password = QString::fromStdString(line);

    // The calendars first: nothing is kept of an account that does not work.
    const auto found = offMainThread([&] {
        calsync::DavClient client({url, user, password, {}, 30});
        return calsync::Discovery::run(client, url);
    });
    // On a TLS failure that came with a certificate fingerprint, the message includes that
    // SHA-256; any other failure prints discovery's error. Nothing has been stored at this point
    // either way.
    if (!found.ok) {
        if (found.failure == calsync::DavResponse::Failure::Tls &&
            !found.certificateSha256.isEmpty())
            return failure(QStringLiteral("the server's certificate is not trusted by this system "
                                          "(SHA-256 %1): %2")
                               .arg(QString::fromLatin1(found.certificateSha256), found.error));
        return failure(found.error);
    }
    // Every calendar found is printed, task-only ones marked as not synced.
    for (const calsync::RemoteCalendar& c : found.calendars)
        print(stdout,
              QStringLiteral("%1: %2%3\n")
                  .arg(account.description, c.displayName,
                       c.holdsEvents() ? QString() : QStringLiteral(" (tasks only: not synced)")));
    // The password is stored under the account's id before the list is saved, so a failure here
    // returns before the account is written to the list.
    const bool stored = offMainThread([&] {
        return calsync::SecretStore::store(
            account.id, QStringLiteral("Zolt: %1").arg(account.description), password, &why);
    });
    if (!stored)
        return failure(why.isEmpty() ? QStringLiteral("the password could not be kept") : why);
    accounts << account;
    if (!calsync::AccountList::save(listPath, accounts, &why)) {
        // When the list cannot be saved, the password just stored is removed again, so neither is
        // kept; that removal's own error is not reported.
        offMainThread([&] { return calsync::SecretStore::remove(account.id, nullptr); });
        return failure(why);
    }
    const QString root = calstore::Store::defaultRootPath();
    // The first sync runs only after the account is in the list; its result is printed at the end,
    // after the group has been written.
    const auto result = offMainThread(
        [&] { return calsync::AccountSync::syncAccount(account, root, stateFolder()); });
    bool titled = true;
    // The group is written only when the store's root is a directory at this point; otherwise
    // titled stays true and only the sync decides the exit code.
    if (QFileInfo(root).isDir()) {
        // The group its calendars name, titled as the account, as the
        // window's accounts sheet keeps it.
        auto group =
            std::make_shared<calstore::Group>(account.id, calstore::GroupTypeCalendarServer);
        group->setTitle(account.description);
        group->setServerURL(account.url);
        group->setFullName(account.user);
        titled = calstore::Store::openAt(root)->saveGroup(group, &why);
        if (!titled) print(stderr, QStringLiteral("zolt: %1: %2\n").arg(account.description, why));
    }
    // Reads as (report && titled) ? 0 : 1; report runs first, so the sync's outcome is printed
    // even when the group could not be saved.
    return report(account, result) && titled ? 0 : 1;
}

int AccountCommand::list() {
    QString why;
    const QList<calsync::Account> accounts =
        calsync::AccountList::load(calsync::AccountList::defaultPath(), &why);
    if (!why.isEmpty()) return failure(why);
    for (const calsync::Account& a : accounts) {
        // Status comes from the account's state in the state folder; a recorded error is appended
        // to the state text, and an account never synced shows "-" as its last sync.
        const calsync::AccountStatus s = calsync::AccountList::status(stateFolder(), a.id);
        QString state = calsync::AccountStatus::stateText(s.state);
        if (!s.error.isEmpty()) state += QStringLiteral(": ") + s.error;
        // User info is stripped from the URL so any credentials written into it are not printed.
        print(stdout,
              QStringLiteral("%1\t%2\t%3\t%4\n")
                  .arg(a.description, a.url.toDisplayString(QUrl::RemoveUserInfo), state,
                       s.lastSynced.isValid() ? s.lastSynced.toLocalTime().toString(Qt::ISODate)
                                              : QStringLiteral("-")));
    }
    // Subscriptions are listed after the accounts and do not affect the exit code, which is 0 once
    // the account list loaded.
    SubscriptionCommand::list();
    return 0;
}

int AccountCommand::sync(const QStringList& descriptions) {
    QString why;
    const QList<calsync::Account> accounts =
        calsync::AccountList::load(calsync::AccountList::defaultPath(), &why);
    if (!why.isEmpty()) return failure(why);
    QList<calsync::Account> chosen;
    QStringList subscriptions;
    // Each name is matched against account descriptions first, then subscriptions; a name matching
    // neither stops with exit 2 before anything syncs, and an account description hides a
    // subscription of the same name.
    for (const QString& d : descriptions) {
        bool found = false;
        for (const calsync::Account& a : accounts)
            if (a.description == d) {
                chosen << a;
                found = true;
            }
        if (!found && SubscriptionCommand::exists(d)) {
            subscriptions << d;
            found = true;
        }
        if (!found)
            return usage(
                QStringLiteral("there is no account or subscription \"%1\" (see zolt --accounts)")
                    .arg(d));
    }
    // No names means every account, and subscriptions are refreshed with the empty list; when
    // names are given only the named subscriptions are refreshed, and naming only accounts skips
    // the refresh.
    if (descriptions.isEmpty()) chosen = accounts;
    const QString root = calstore::Store::defaultRootPath();
    bool allWell = true;
    for (const calsync::Account& a : chosen) {
        const auto result = offMainThread(
            [&] { return calsync::AccountSync::syncAccount(a, root, stateFolder()); });
        // report stands before && so every chosen account is synced and reported even after one
        // fails; any failure makes the exit 1.
        allWell = report(a, result) && allWell;
    }
    if (descriptions.isEmpty() || !subscriptions.isEmpty())
        allWell = SubscriptionCommand::refresh(subscriptions) && allWell;
    return allWell ? 0 : 1;
}

int AccountCommand::remove(const QString& description) {
    if (description.isEmpty())
        return usage(QStringLiteral("--remove-account needs the account's description"));
    QString why;
    const QString listPath = calsync::AccountList::defaultPath();
    QList<calsync::Account> accounts = calsync::AccountList::load(listPath, &why);
    if (!why.isEmpty()) return failure(why);
    // If several accounts shared the description, the last one in the list is taken.
    qsizetype at = -1;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        if (accounts[i].description == description) at = i;
    // A description with no account is tried as a subscription, whose command gives the exit code.
    if (at < 0) return SubscriptionCommand::remove(description);
    const calsync::Account account = accounts.takeAt(at);
    // Its calendars leave the store through the store, which keeps what it
    // cannot read; the server is not asked anything.
    const QString statePath = calsync::SyncState::pathFor(stateFolder(), account.id);
    const calsync::SyncState state = calsync::SyncState::load(statePath);
    const auto store = calstore::Store::openAt(calstore::Store::defaultRootPath());
    bool allRemoved = true;
    // The state's collections name the store folders this account filled; a folder with no
    // calendar in the store is skipped. Any failed removal ends with exit 1 before the list is
    // saved, so the account stays listed and the command can be run again.
    for (const auto& collection : state.collections) {
        const auto calendar = store->calendarWithUID(collection.folder);
        if (calendar && !store->removeCalendar(calendar, &why)) {
            print(stderr, QStringLiteral("zolt: %1\n").arg(why));
            allRemoved = false;
        }
    }
    if (!allRemoved) return 1;
    // The shortened list is saved only once every calendar has left the store; the sync state and
    // password go after it, and the password removal's result is not checked.
    if (!calsync::AccountList::save(listPath, accounts, &why)) return failure(why);
    calsync::AccountList::forget(stateFolder(), account.id);
    offMainThread([&] { return calsync::SecretStore::remove(account.id, &why); });
    print(stdout, QStringLiteral("%1: removed\n").arg(account.description));
    return 0;
}
