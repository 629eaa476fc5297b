#pragma once

#include "platform/sync/DavClient.h"
#include "platform/sync/Subscription.h"

#include "platform/store/IcsImport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

namespace calsync {

// What one download of a published calendar brought.
struct Feed {
    bool ok = false;
    QString error;  // why it brought nothing to use, in words for the row
    DavResponse::Failure failure = DavResponse::Failure::None;
    bool notModified = false;  // the server said the calendar is as it was (304)
    QUrl movedTo;              // where permanent redirects moved the address
    QByteArray etag;
    QByteArray lastModified;
    QString name;   // X-WR-CALNAME; empty when the feed names none
    QString color;  // #RRGGBB from X-APPLE-CALENDAR-COLOR or COLOR; empty when none
    QList<calstore::ImportEvent> events;
    // UIDs of the feed's events that cannot be read: their last good
    // version stays.
    QStringList brokenUids;
    QStringList problems;   // why, each naming the event
    bool uidsMade = false;  // none of the events has a UID of its own
};

// Fetches a published calendar and makes its folder of the store hold what it
// publishes: events gone from it go, changed ones are replaced whole (a
// series with its changed occurrences), unchanged ones are not written. A
// fetch that fails, or brings what is no whole calendar, changes nothing.
// Blocks on the network: never on the main thread.
class SubscriptionFeed final {
public:
    struct Request {
        QUrl url;
        QString user;
        QString password;
        QByteArray etag;  // of the version in hand, for a conditional request
        QByteArray lastModified;
        double timeoutSeconds = 30;    // of a silence
        double deadlineSeconds = 120;  // of the whole download
        qint64 maxBytes = calstore::IcsImport::kMaxFileBytes;
    };
    static Feed fetch(const Request& request);

    struct Applied {
        bool ok = false;
        QString error;
        int added = 0;
        int changed = 0;
        int removed = 0;
        int unchanged = 0;
    };
    // Writes the feed's events into the store folder at `folderPath` (made,
    // with its name, colour and kind, when missing), without their alarms
    // unless `alarms`. `name` is the calendar's name; `color` the colour to
    // set, none to leave the folder's.
    static Applied apply(const Feed& feed, const QString& folderPath, const QString& name,
                         const QString& color, bool alarms,
                         const std::atomic<bool>* cancel = nullptr);

    struct Result {
        bool ok = false;
        QString error;
        bool notModified = false;
        Applied applied;
        int events = 0;
    };
    // Refreshes the subscription with the ID from the list at `listPath` into
    // the store at `storeRoot` (its password from the Secret Service), and
    // records how it went in the list: refreshing, then refreshed or failed
    // with why. A permanent redirect moves its address there.
    static Result refresh(const QString& listPath, const QString& id, const QString& storeRoot,
                          const std::atomic<bool>* cancel = nullptr);
    // The same for a subscription in hand (its list entry is updated by ID).
    static Result refresh(const QString& listPath, const Subscription& subscription,
                          const QString& storeRoot, const std::atomic<bool>* cancel = nullptr);
};

}  // namespace calsync
