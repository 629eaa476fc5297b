/*
 * Runs each subscription's refresh on a thread of its own and reports back on the main thread.
 * `refreshDue` picks the subscriptions of this store whose interval has passed since their last
 * try, and `refreshNow` starts them. Shared state: `running_` blocks a second concurrent run,
 * `again_` queues one rerun, and `lastTried_` drives the interval.
 */
#include "platform/sync/SubscriptionScheduler.h"

#include "platform/sync/Subscription.h"
#include "platform/sync/SubscriptionFeed.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Threads.h"

#include <QPointer>

namespace calsync {

SubscriptionScheduler::SubscriptionScheduler(QString listPath, QString storeRoot, QObject* parent)
    : QObject(parent), listPath_(std::move(listPath)), storeRoot_(std::move(storeRoot)) {
    timer_.setInterval(60 * 1000);
    connect(&timer_, &QTimer::timeout, this, [this] { refreshDue(); });
}

SubscriptionScheduler::~SubscriptionScheduler() {
    // Threads still running hold their own copy of this flag, so they see the cancel after the
    // scheduler is gone.
    cancel_->store(true);
}

void SubscriptionScheduler::start() {
    // With no tries recorded, every subscription is due at once.
    lastTried_.clear();
    refreshDue();
    timer_.start();
}

QStringList SubscriptionScheduler::refreshDue() {
    QStringList started;
    const QDateTime now = clock_();
    for (const Subscription& s : SubscriptionList::load(listPath_)) {
        if (!s.belongsTo(storeRoot_)) continue;
        const auto tried = lastTried_.constFind(s.id);
        // E.g. tried at 10:00 with a 60-minute interval: skipped until 11:00.
        if (tried != lastTried_.constEnd() && tried->addSecs(qint64(s.intervalMinutes) * 60) > now)
            continue;
        if (refreshNow(s.id)) started << s.id;
    }
    return started;
}

bool SubscriptionScheduler::refreshNow(const QString& id) {
    if (running_.contains(id)) {
        again_.insert(id);
        return false;
    }
    running_.insert(id);
    // Recorded at the start, so a failed try also waits out its interval.
    lastTried_.insert(id, clock_());
    QPointer<SubscriptionScheduler> self(this);
    const auto cancel = cancel_;
    foundation::startThread([self, cancel, id, list = listPath_, root = storeRoot_] {
        const bool ok = SubscriptionFeed::refresh(list, id, root, cancel.get()).ok;
        foundation::onMain([self, id, ok] {
            if (!self) return;
            self->running_.remove(id);
            emit self->refreshed(id, ok);
            // Checked again because a slot connected to `refreshed` may have deleted the
            // scheduler.
            if (self && self->again_.remove(id)) self->refreshNow(id);
        });
    });
    emit started(id);
    return true;
}

}  // namespace calsync
