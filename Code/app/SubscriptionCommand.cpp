/*
 * Runs the command line's subscription commands on the subscription list at its default path and
 * the store at its default root. subscribe checks the address and the interval, keeps any password
 * through the secret store, adds the entry, then refreshes it once; when that refresh fails it
 * takes the entry and the secret out again. list, exists, refresh and remove each load the list
 * anew. Refreshes and secret-store calls go through offMainThread, and names printed after a
 * refresh are read back from the list.
 */
#include "app/SubscriptionCommand.h"

#include "app/CommandSupport.h"

#include "platform/store/Store.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/Subscription.h"
#include "platform/sync/SubscriptionFeed.h"

#include <QUrl>

namespace {

using calsync::Subscription;
using calsync::SubscriptionFeed;
using calsync::SubscriptionList;
using command::failure;
using command::offMainThread;
using command::print;
using command::usage;

// counted(1, "event", "events") gives "1 event"; counted(3, …) gives "3 events".
QString counted(int n, const char* one, const char* many) {
    return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                  : QStringLiteral("%1 %2").arg(n).arg(QLatin1String(many));
}

// Reports one refresh; answers whether it went well.
bool report(const QString& name, const SubscriptionFeed::Result& r) {
    if (!r.ok) {
        print(stderr, QStringLiteral("zolt: %1: %2\n").arg(name, r.error));
        return false;
    }
    if (r.notModified) {
        print(stdout, QStringLiteral("%1: unchanged\n").arg(name));
        return true;
    }
    print(stdout, QStringLiteral("%1: refreshed (%2: %3 added, %4 changed, %5 removed)\n")
                      .arg(name, counted(r.events, "event", "events"))
                      .arg(r.applied.added)
                      .arg(r.applied.changed)
                      .arg(r.applied.removed));
    return true;
}

// The subscription as the list holds it after a refresh.
Subscription reloaded(const QString& id) {
    // An id no longer in the list gives a default Subscription, whose name is empty.
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath()))
        if (s.id == id) return s;
    return {};
}

}  // namespace

int SubscriptionCommand::subscribe(const QString& address, const QString& name,
                                   const QString& every) {
    QString why;
    const auto url = SubscriptionList::addressFrom(address, &why);
    if (!url) return usage(QStringLiteral("--subscribe: %1").arg(why));
    bool number = true;
    // An empty `every` means 60 minutes; text that is not a number clears `number` and ends in the
    // usage error. 7*24*60 is 10080, one week.
    const int minutes = every.isEmpty() ? 60 : every.toInt(&number);
    if (!number || minutes < 1 || minutes > 7 * 24 * 60)
        return usage(QStringLiteral("--every takes the minutes between refreshes (1 to 10080)"));
    const QString listPath = SubscriptionList::defaultPath();
    const QList<Subscription> all = SubscriptionList::load(listPath, &why);
    // A load that fails sets `why`, and nothing is written after that.
    if (!why.isEmpty()) return failure(why);
    Subscription s;
    s.id = calsync::AccountList::newId();
    // The kept address has its user info removed and the user name is held on its own, so the
    // duplicate check below compares addresses without credentials.
    s.url = url->adjusted(QUrl::RemoveUserInfo);
    s.user = url->userName();
    s.folder = SubscriptionList::folderNameFor(s.id);
    s.storeRoot = calstore::Store::defaultRootPath();
    s.intervalMinutes = minutes;
    s.name = name.trimmed();
    s.namedByUser = !s.name.isEmpty();
    for (const Subscription& other : all)
        if (other.url == s.url)
            return failure(QStringLiteral("%1 is subscribed already, as \"%2\"")
                               .arg(s.url.toDisplayString(), other.name));
    // A password in the address goes to the Secret Service, never to a file.
    if (!url->password().isEmpty()) {
        const bool stored = offMainThread([&] {
            return calsync::SecretStore::store(
                s.id, QStringLiteral("Zolt: %1").arg(s.url.toDisplayString()), url->password(),
                &why);
        });
        if (!stored)
            return failure(why.isEmpty() ? QStringLiteral("the password could not be kept") : why);
    }
    // The entry is added before the first refresh, which is given the list's path along with the
    // entry.
    if (!SubscriptionList::add(listPath, s, &why)) return failure(why);
    const QString root = calstore::Store::defaultRootPath();
    const auto result = offMainThread([&] { return SubscriptionFeed::refresh(listPath, s, root); });
    if (!result.ok) {
        // Nothing is kept of an address that gives no calendar.
        SubscriptionList::remove(listPath, s.id);
        // The secret is removed only when the address named a user.
        if (!s.user.isEmpty())
            offMainThread([&] { return calsync::SecretStore::remove(s.id, nullptr); });
        return failure(QStringLiteral("%1: %2").arg(s.url.toDisplayString(), result.error));
    }
    // Read back because the refresh is given the list and may have set the name or a note.
    const Subscription now = reloaded(s.id);
    print(stdout, QStringLiteral("%1: subscribed (%2)\n")
                      .arg(now.name, counted(result.events, "event", "events")));
    if (!now.note.isEmpty()) print(stdout, QStringLiteral("%1: %2\n").arg(now.name, now.note));
    return 0;
}

void SubscriptionCommand::list() {
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath())) {
        QString state = calsync::AccountStatus::stateText(s.status.state);
        if (!s.status.error.isEmpty()) state += QStringLiteral(": ") + s.status.error;
        // Tab-separated fields; "-" stands for a subscription never refreshed.
        print(stdout, QStringLiteral("%1\t%2\t%3\t%4\n")
                          .arg(s.name, s.url.toDisplayString(QUrl::RemoveUserInfo), state,
                               s.status.lastSynced.isValid()
                                   ? s.status.lastSynced.toLocalTime().toString(Qt::ISODate)
                                   : QStringLiteral("-")));
    }
}

bool SubscriptionCommand::exists(const QString& name) {
    // Matches the exact name; a list that cannot be loaded gives false.
    for (const Subscription& s : SubscriptionList::load(SubscriptionList::defaultPath()))
        if (s.name == name) return true;
    return false;
}

bool SubscriptionCommand::refresh(const QStringList& names) {
    const QString listPath = SubscriptionList::defaultPath();
    const QString root = calstore::Store::defaultRootPath();
    bool allWell = true;
    for (const Subscription& s : SubscriptionList::load(listPath)) {
        // Those of another store only when named.
        if (names.isEmpty() ? !s.belongsTo(root) : !names.contains(s.name)) continue;
        const auto result =
            offMainThread([&] { return SubscriptionFeed::refresh(listPath, s, root); });
        // report is called before the && so that every refresh is reported, even after a failure.
        allWell = report(reloaded(s.id).name, result) && allWell;
    }
    return allWell;
}

int SubscriptionCommand::remove(const QString& name) {
    const QString listPath = SubscriptionList::defaultPath();
    QString why;
    const QList<Subscription> all = SubscriptionList::load(listPath, &why);
    if (!why.isEmpty()) return failure(why);
    for (const Subscription& s : all) {
        if (s.name != name) continue;
        // The folder goes through the store, which keeps what it cannot read.
        const auto store = calstore::Store::openAt(calstore::Store::defaultRootPath());
        const auto calendar = store->calendarWithUID(s.folder);
        // A folder the store does not have is passed over; a removal that fails stops before the
        // list is changed.
        if (calendar && !store->removeCalendar(calendar, &why)) return failure(why);
        // A list removal that fails without a reason is not treated as a failure.
        if (!SubscriptionList::remove(listPath, s.id, &why) && !why.isEmpty()) return failure(why);
        if (!s.user.isEmpty())
            offMainThread([&] { return calsync::SecretStore::remove(s.id, nullptr); });
        print(stdout, QStringLiteral("%1: removed\n").arg(name));
        return 0;
    }
    // No subscription has that name; the message points at --accounts, which lists accounts and
    // subscriptions alike.
    return usage(QStringLiteral("there is no account or subscription \"%1\" (see zolt --accounts)")
                     .arg(name));
}
