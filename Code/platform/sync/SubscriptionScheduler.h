#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace calsync {

// Refreshes the subscriptions while the window runs: each once at start, then
// whenever its interval has passed since it was last tried, and one on demand.
// Each refresh runs on a thread of its own, one at a time per subscription;
// the store's watcher shows what it wrote, and `started` and `refreshed` tell
// the window (on the main thread) that the subscription's row may have changed.
class SubscriptionScheduler final : public QObject {
    Q_OBJECT

public:
    SubscriptionScheduler(QString listPath, QString storeRoot, QObject* parent = nullptr);
    ~SubscriptionScheduler() override;
    SubscriptionScheduler(const SubscriptionScheduler&) = delete;
    SubscriptionScheduler& operator=(const SubscriptionScheduler&) = delete;

    // Refreshes every subscription now, then looks for due ones every minute.
    void start();
    // Starts the refreshes that are due; answers the IDs of those started.
    QStringList refreshDue();
    // Starts a refresh of the subscription now; while one runs already,
    // another follows it (what was changed meanwhile, such as its alarms,
    // is fetched then). Answers whether one was started now.
    bool refreshNow(const QString& id);
    bool isRefreshing(const QString& id) const { return running_.contains(id); }
    // The time the scheduler goes by (tests move it on).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    void started(const QString& id);
    void refreshed(const QString& id, bool ok);

private:
    QString listPath_;
    QString storeRoot_;
    QSet<QString> running_;
    QSet<QString> again_;  // asked for while running
    QHash<QString, QDateTime> lastTried_;
    QTimer timer_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace calsync
