/*
 * Wraps the desktop notification service on D-Bus. The constructor subscribes to the service's
 * ActionInvoked and NotificationClosed signals, and the private slots re-emit them as this
 * object's Qt signals. queryCapabilities, notify and close each build a method call and hand it to
 * whenAnswered, which delivers the reply to a callback on this object's thread. When the bus is
 * not connected, whenAnswered instead gives a synthesized NoServer error at once. The destructor
 * unsubscribes only when connected_ records that the subscriptions were made.
 */
#include "platform/foundation/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace foundation {

namespace {

// The object path and interface of every call and subscription here; the service name is the
// class's serviceName.
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Runs `then` with the reply once it arrives, on the caller's thread.
void whenAnswered(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                  std::function<void(const QDBusMessage& reply)> then) {
    // With no bus, `then` runs synchronously, before the calling method returns, with an error
    // reply, so callers take the same failure path as a refused call.
    if (!bus.isConnected()) {
        then(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                       QStringLiteral("no session bus")));
        return;
    }
    // The watcher is parented to `context`, and the connection is made with `context` as receiver:
    // once the context object is destroyed, the lambda can no longer run.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, then = std::move(then)] {
                         // Deferred deletion: the watcher is still emitting `finished`, and its
                         // reply is read on the next line.
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    // `&&` short-circuits, so the second subscription is only tried when the first succeeded;
    // connected_ is true only when both did.
    connected_ = bus_.connect(serviceName, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(quint32, QString))) &&
                 bus_.connect(serviceName, kPath, kInterface, QStringLiteral("NotificationClosed"),
                              this, SLOT(onNotificationClosed(quint32, quint32)));
}

DesktopNotifications::~DesktopNotifications() {
    if (!connected_) return;
    bus_.disconnect(serviceName, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(quint32, QString)));
    bus_.disconnect(serviceName, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(quint32, quint32)));
}

void DesktopNotifications::queryCapabilities(
    std::function<void(bool answered, const QStringList& caps)> done) {
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    whenAnswered(bus_, call, this, [done = std::move(done)](const QDBusMessage& reply) {
        // Both an error reply and a reply without arguments count as no answer, with an empty
        // capability list.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(false, {});
            return;
        }
        done(true, reply.arguments().constFirst().toStringList());
    });
}

void DesktopNotifications::notify(const Notice& notice,
                                  std::function<void(quint32 id, const QString& error)> done) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, kPath, kInterface, QStringLiteral("Notify"));
    // Hints travel as a string-to-variant map; entries are added only for the options the notice
    // sets.
    QVariantMap hints;
    if (!notice.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notice.desktopEntry);
    if (notice.resident) hints.insert(QStringLiteral("resident"), true);
    // Reminders are for now: the service shows them even in its quiet modes.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    hints.insert(QStringLiteral("category"), QStringLiteral("x-zolt.reminder"));
    // The order is the Notify call's argument order: application name, replaced ID, icon, summary,
    // body, actions, hints and timeout. The timeout is sent as a signed 32-bit value so that -1
    // passes through unchanged.
    call << QStringLiteral("Zolt") << notice.replacesId << notice.appIcon << notice.summary
         << notice.body << notice.actions << hints << qint32(notice.expireTimeout);
    whenAnswered(bus_, call, this, [done = std::move(done)](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // A reply of the normal type that carries no arguments has no error message, so it is
            // reported as "no answer".
            done(0, reply.errorMessage().isEmpty() ? QStringLiteral("no answer")
                                                   : reply.errorMessage());
            return;
        }
        // The first reply argument is the ID the service gave; close() and the two signals use the
        // same ID.
        done(reply.arguments().constFirst().toUInt(), QString());
    });
}

void DesktopNotifications::close(quint32 id) {
    // 0 is the ID that notify() reports on failure and names no notification, so nothing is sent.
    if (id == 0) return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, kPath, kInterface,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    // The reply is ignored, but it still goes through the watcher so the call never blocks.
    whenAnswered(bus_, call, this, [](const QDBusMessage&) {});
}

// QDBusConnection::connect needs a slot, so these slots forward the bus signals unchanged.
void DesktopNotifications::onActionInvoked(quint32 id, const QString& actionKey) {
    emit actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(quint32 id, quint32 reason) {
    emit notificationClosed(id, reason);
}

}  // namespace foundation
