#pragma once

// A desktop's notification service for the journeys: a session bus of the
// test's own (dbus-daemon) and the dunst notification daemon on the test's X
// server, asked with dunstctl what it showed and driven through its own
// actions (a click's default action, its context menu).

#include "e2e/Desktop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace e2e {

class NotificationDaemon final {
public:
    explicit NotificationDaemon(const Desktop& desktop) : desktop_(desktop) {}
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // Starts the bus and the daemon and waits until the daemon answers on it.
    bool start(QString* why);
    QString busAddress() const { return address_; }

    // One notification of the daemon's history (those closed, by the user,
    // an action or its sender), newest first.
    struct Shown {
        int id = 0;
        QString appName;
        QString summary;
        QString body;
    };
    QList<Shown> history() const;
    // How many notifications are on the screen now.
    int displayed() const;
    // Waits until `count` notifications are on the screen.
    bool waitForDisplayed(int count) const;
    // Closes those on the screen, as the user would; they go to the history.
    bool closeAll() const;
    // The newest one's default action, as a click on it.
    bool clickNewest() const;
    // The action labelled `label` from the daemon's context menu of the
    // notifications on the screen (the menu's program picks the line).
    bool chooseAction(const QString& label) const;

private:
    bool ctl(const QStringList& args, QByteArray* out = nullptr) const;

    const Desktop& desktop_;
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess daemon_;
    QString address_;
};

}  // namespace e2e
