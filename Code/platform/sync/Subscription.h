#pragma once

#include "platform/sync/AccountList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace calsync {

// A published calendar the user subscribed to by its address: a folder of the
// store that only its refresh writes. A password, when the address needs one,
// lives in the Secret Service under the subscription's ID.
struct Subscription {
    QString id;
    QString name;              // the calendar's name: the feed's, unless the user gave one
    bool namedByUser = false;  // then the feed's name does not replace it
    QUrl url;                  // http or https
    QString user;
    QString folder;     // the store's calendar folder
    QString storeRoot;  // the store it belongs to (another store leaves it alone)
    int intervalMinutes = 60;
    bool alarms = false;  // whether the feed's alarms remind
    // What the last answer said of its version, sent back so that an
    // unchanged calendar costs one short answer.
    QByteArray etag;
    QByteArray lastModified;
    // The colour the feed gave last: a colour the user chose since stays.
    QString feedColor;
    AccountStatus status;  // lastSynced: the end of the last refresh that succeeded
    QString note;          // what the user should know of the last refresh, besides an error

    // Whether it is a calendar of the store at `root`.
    bool belongsTo(const QString& root) const;
};

// The subscriptions, in subscriptions.json beside accounts.json (mode 0600).
// The program and the command line share it: each change is made to the file
// as it is then, one subscription at a time.
class SubscriptionList final {
public:
    static QString defaultPath();
    static QList<Subscription> load(const QString& path, QString* why = nullptr);
    static bool save(const QString& path, const QList<Subscription>& subscriptions,
                     QString* why = nullptr);
    // Changes the subscription with the ID as the file holds it now; false
    // (without `why`) when it is gone.
    static bool update(const QString& path, const QString& id,
                       const std::function<void(Subscription&)>& change, QString* why = nullptr);
    // Adds it; false with why (the file unchanged) when it cannot.
    static bool add(const QString& path, const Subscription& subscription, QString* why = nullptr);
    // Takes it out of the file; false (without `why`) when it was not there.
    static bool remove(const QString& path, const QString& id, QString* why = nullptr);

    // The address a user typed as one to fetch: webcals:// is https://,
    // webcal:// is http:// as its name says. Nothing else is taken; none with
    // `why` for what is not an address of a calendar.
    static std::optional<QUrl> addressFrom(const QString& text, QString* why);
    // The store folder of a subscription.
    static QString folderNameFor(const QString& id);
    // The name a calendar without one of its own takes: its address's host.
    static QString nameFromAddress(const QUrl& url);
};

}  // namespace calsync
