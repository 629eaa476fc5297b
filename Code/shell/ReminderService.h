#pragma once

#include "data/ReminderClock.h"
#include "data/ReminderScheduler.h"
#include "platform/store/Store.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ReminderNotifier;
class ReminderState;
namespace foundation {
class ExclusiveRole;
}

// The reminders of one store in this process: once this process holds the
// store's reminder role (the window's process or the reminder service, never
// both), it reads the state, follows the store with a scheduler and shows
// what is due through a notifier. While another process holds the role it
// waits, without waking, and takes over when that one ends. Main thread only.
class ReminderService final : public QObject {
    Q_OBJECT
public:
    // `clock` null: the system's clock.
    ReminderService(calstore::StorePtr store, std::unique_ptr<ReminderClock> clock = nullptr,
                    QObject* parent = nullptr);
    ~ReminderService() override;

    // The lock file of the store's reminder role, beside its state file.
    static QString lockPathFor(const QString& storeRoot);
    // The snooze length the preferences give, in seconds (5 minutes by default).
    static qint64 snoozeSeconds();

    // How "Open" in one process asks the window's process to show an event
    // (`zolt --show-event <request>`): the event's UID and occurrence.
    static QString requestFor(const QString& uid, const QDateTime& occurrence);
    static bool parseRequest(const QString& request, QString* uid, QDateTime* occurrence);

    // The program as the reminder service (`zolt --reminders`): no window,
    // one service per store, reminding whenever the window's process does
    // not. Once this process is the store's one service, `openStore` opens
    // the store it reminds of, and "Open" hands a reminder to `open`. Ends
    // when the preference that starts it is turned off; `fromPreference` (the
    // preference started it): also when the preference's autostart entry is
    // gone, at its start included. Needs the application object; answers the
    // exit code when its event loop has ended, leaving the end of the
    // background work to the caller.
    static int runWithoutWindow(bool fromPreference,
                                const std::function<calstore::StorePtr()>& openStore,
                                std::function<void(const ReminderScheduler::Item&)> open);

    // What "Open" does with a reminder's event.
    void setOpenHandler(std::function<void(const ReminderScheduler::Item&)> open);
    // Takes the role, or waits for it; the reminders start once it is held.
    void start();
    bool isReminding() const { return scheduler_ != nullptr; }
    ReminderScheduler* scheduler() const { return scheduler_; }
    ReminderNotifier* notifier() const { return notifier_; }

signals:
    // This process holds the role and reminds from now on.
    void remindingStarted();
    // The role cannot be had (`why`): this process never reminds; the user
    // was told.
    void remindingFailed(const QString& why);

private:
    void begin();
    void fail(const QString& why);

    calstore::StorePtr store_;
    std::unique_ptr<ReminderClock> clock_;
    std::unique_ptr<ReminderState> state_;
    foundation::ExclusiveRole* role_ = nullptr;
    ReminderNotifier* notifier_ = nullptr;
    ReminderScheduler* scheduler_ = nullptr;
};
