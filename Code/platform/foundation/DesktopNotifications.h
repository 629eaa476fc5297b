#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace foundation {

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus): shows notifications, withdraws them, and reports what the
// user did with them. Every call is asynchronous, so a slow or hung service
// never holds the caller. Main thread only.
class DesktopNotifications final : public QObject {
    Q_OBJECT
public:
    // What one notification shows.
    struct Notice {
        QString summary;
        QString body;
        QString appIcon;       // an icon name of the icon theme, or a file URL
        QString desktopEntry;  // the application ID, so the desktop keeps it in its history
        // Pairs of action key and its label, in the order shown. The key
        // "default" is what a click on the notification itself invokes.
        QStringList actions;
        quint32 replacesId = 0;
        // Milliseconds; 0 keeps it until the user closes it, -1 leaves it to the service.
        int expireTimeout = 0;
        bool resident = false;  // stays after an action was invoked
    };

    // Why a notification closed, as the service reports it.
    enum class CloseReason : quint32 { Expired = 1, Dismissed = 2, Closed = 3, Undefined = 4 };

    // The service on the session bus.
    explicit DesktopNotifications(QObject* parent = nullptr);
    // The service on another bus (a private one of a test).
    DesktopNotifications(const QDBusConnection& bus, QObject* parent);
    ~DesktopNotifications() override;

    // Asks the service what it can do; `done` gets whether a service answered
    // and its capabilities ("actions", "body" ...).
    void queryCapabilities(std::function<void(bool answered, const QStringList& caps)> done);
    // Shows a notification; `done` gets the service's ID for it, or 0 with the
    // reason when no service took it.
    void notify(const Notice& notice, std::function<void(quint32 id, const QString& error)> done);
    // Withdraws a notification the service shows.
    void close(quint32 id);

    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");

signals:
    void actionInvoked(quint32 id, const QString& actionKey);
    void notificationClosed(quint32 id, quint32 reason);

private slots:
    void onActionInvoked(quint32 id, const QString& actionKey);
    void onNotificationClosed(quint32 id, quint32 reason);

private:
    QDBusConnection bus_;
    bool connected_ = false;
};

}  // namespace foundation
