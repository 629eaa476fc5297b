#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace foundation {
class WallClockTimer;
}

// The time the reminders go by, and the one wake-up they wait for: the
// system's wall clock in the program, a clock that tests set. Main thread only.
class ReminderClock {
public:
    virtual ~ReminderClock() = default;
    // Now, in seconds since the epoch.
    virtual qint64 now() const = 0;
    // Runs `action` once the clock reaches `utcSecs`, replacing what was set.
    virtual void wakeAt(qint64 utcSecs, std::function<void()> action) = 0;
    // Runs `handler` when the clock was set (or the machine woke late).
    virtual void setClockChangedHandler(std::function<void()> handler) = 0;

    // The system's clock: a wall-clock timer that also fires after a sleep and
    // hears the clock being set. A new system time zone (the file `zoneFile`
    // replaced) becomes the zone of the user's calendar, and counts as a set
    // clock; then timeZoneChangedNotification is posted.
    static std::unique_ptr<ReminderClock> system(
        const QString& zoneFile = QStringLiteral("/etc/localtime"));

    // Posted on the main thread, no sender, no user information, when the
    // system's clock made a new system time zone the user's calendar's: what
    // shows events at their local times shows them anew.
    static inline const QString timeZoneChangedNotification =
        QStringLiteral("Calendar Time Zone Changed");
};

// A clock that moves only when a test sets it; a wake-up that falls due runs then.
class ManualReminderClock final : public ReminderClock {
public:
    explicit ManualReminderClock(qint64 now) : now_(now) {}
    qint64 now() const override { return now_; }
    void wakeAt(qint64 utcSecs, std::function<void()> action) override {
        wake_ = utcSecs;
        action_ = std::move(action);
    }
    void setClockChangedHandler(std::function<void()> handler) override {
        changed_ = std::move(handler);
    }
    // The moment the one wake-up is set for; 0 when none.
    qint64 wake() const { return action_ ? wake_ : 0; }
    // Moves the clock to `utcSecs`, running the wake-up when it falls due (as
    // often as each wake-up sets the next within the move).
    void setNow(qint64 utcSecs) {
        now_ = utcSecs;
        while (action_ && wake_ <= now_) {
            const std::function<void()> action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }
    // As if the system's clock had been set to `utcSecs`.
    void jumpTo(qint64 utcSecs) {
        now_ = utcSecs;
        if (changed_) changed_();
    }

private:
    qint64 now_ = 0;
    qint64 wake_ = 0;
    std::function<void()> action_;
    std::function<void()> changed_;
};
