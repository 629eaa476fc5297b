#pragma once

#include "data/ReminderScheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <set>

namespace foundation {
class DesktopNotifications;
}
namespace kit {
class Panel;
}

// Shows the scheduler's reminders: as desktop notifications through the
// desktop's notification service, with the actions "Snooze" and "Open"; without
// a service, or with one that offers no actions, in a small window of Zolt's
// own above the other windows with the same actions. Main thread only.
class ReminderNotifier final : public QObject, public ReminderScheduler::Presenter {
    Q_OBJECT
public:
    // `service` null: the desktop's service on the session bus. The notifier
    // takes over `service`.
    explicit ReminderNotifier(QObject* parent = nullptr,
                              foundation::DesktopNotifications* service = nullptr);
    ~ReminderNotifier() override;

    // The scheduler whose notices these are (snoozes and closings go back to it).
    void setScheduler(ReminderScheduler* scheduler) { scheduler_ = scheduler; }
    // What "Open" does with the notice's first event.
    void setOpenHandler(std::function<void(const ReminderScheduler::Item&)> open) {
        open_ = std::move(open);
    }
    // How long "Snooze" puts a reminder off, in seconds (read at each snooze).
    void setSnoozeSeconds(std::function<qint64()> seconds) { snoozeSeconds_ = std::move(seconds); }

    // Shows a notice; one shown already (by its ID) is changed in place.
    void present(const ReminderScheduler::Notice& notice) override;
    void withdraw(quint64 noticeId) override;

    // Tells the user of a problem of the reminders themselves, through the
    // desktop's service.
    void tellProblem(const QString& summary, const QString& body);

    // The texts of a notice: its summary and its body, dates in the user's order.
    static QString summaryOf(const ReminderScheduler::Notice& notice);
    static QString bodyOf(const ReminderScheduler::Notice& notice, bool usDates);

    // Tests: the fallback windows shown now, by notice ID.
    kit::Panel* fallbackWindow(quint64 noticeId) const;
    // The action keys of the notifications: a click on the notification, and
    // its buttons. Desktops need not show the click's action as a button, so
    // "Open" has a button of its own besides.
    static inline const QString openAction = QStringLiteral("default");
    static inline const QString openButtonAction = QStringLiteral("open");
    static inline const QString snoozeAction = QStringLiteral("snooze");

private:
    enum class Service { Unknown, Asking, WithActions, WithoutActions, None };
    void show(const ReminderScheduler::Notice& notice);
    void showFallback(const ReminderScheduler::Notice& notice);
    void act(quint64 noticeId, const QString& action);

    foundation::DesktopNotifications* bus_ = nullptr;
    Service service_ = Service::Unknown;
    std::vector<ReminderScheduler::Notice> waiting_;  // while the service is asked
    QPointer<ReminderScheduler> scheduler_;
    std::function<void(const ReminderScheduler::Item&)> open_;
    std::function<qint64()> snoozeSeconds_;
    std::map<quint64, quint32> busIds_;                   // notice ID -> the service's ID
    std::set<quint64> asked_;                             // notices whose service ID is awaited
    std::map<quint64, ReminderScheduler::Notice> again_;  // given again meanwhile
    std::map<quint64, QPointer<kit::Panel>> windows_;
    bool toldNoService_ = false;
};
