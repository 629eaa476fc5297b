/*
 * Starts a private notification stack and drives it for the journeys. start() runs dbus-daemon on
 * a socket in a temporary folder, reads the bus address, writes a menu script and a dunst
 * configuration into the same folder, then starts dunst on that bus and waits until dunstctl gets
 * an answer. Every other method runs dunstctl through ctl(), with the desktop's environment plus
 * that address, so start() must succeed first. The destructor stops dunst before the bus.
 */
#include "e2e/NotificationDaemon.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace e2e {

// Each running process gets three seconds to end after terminate() before it is killed; processes
// that never started or have already ended are skipped.
NotificationDaemon::~NotificationDaemon() {
    for (QProcess* p : {&daemon_, &bus_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool NotificationDaemon::start(QString* why) {
    if (!dir_.isValid()) {
        *why = QStringLiteral("no folder for the bus");
        return false;
    }
    const QString socket = dir_.filePath(QStringLiteral("bus"));
    bus_.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:path=") + socket});
    // With --print-address=1 the bus prints its address as a line on standard output, so the wait
    // ends at that line, or earlier if the bus exits.
    if (!bus_.waitForStarted(10000) ||
        !waitFor([&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }, 30)) {
        *why = QStringLiteral("dbus-daemon does not start: ") + bus_.errorString();
        return false;
    }
    // An empty first line means there is no address to give dunst or dunstctl.
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    if (address_.isEmpty()) {
        *why = QStringLiteral("dbus-daemon gave no address");
        return false;
    }
    // The context menu's program picks the line of the action asked for.
    const QString menu = dir_.filePath(QStringLiteral("menu.sh"));
    // The script reads the label from the file named after itself plus ".want" and prints the
    // first line of its input that holds "#", the label and then a space.
    QFile script(menu);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write("#!/bin/sh\ngrep -m1 -F \"#$(cat \"$0.want\") \"\n") <= 0) {
        *why = QStringLiteral("cannot write the menu program");
        return false;
    }
    script.close();
    // Owner-only rights, with execute, so dunst can run the script as its dmenu program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(dir_.filePath(QStringLiteral("dunstrc")));
    // With sticky history and a history length of 200, closed notifications stay available to
    // history().
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(QStringLiteral("[global]\n"
                                    "    dmenu = %1\n"
                                    "    notification_limit = 0\n"
                                    "    history_length = 200\n"
                                    "    sticky_history = yes\n"
                                    "    idle_threshold = 0\n")
                         .arg(menu)
                         .toUtf8()) <= 0) {
        *why = QStringLiteral("cannot write dunst's configuration");
        return false;
    }
    config.close();
    QProcessEnvironment env = desktop_.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config.fileName()});
    if (!daemon_.waitForStarted(10000)) {
        *why = QStringLiteral("dunst does not start: ") + daemon_.errorString();
        return false;
    }
    // dunst is ready once "dunstctl is-paused" exits with code 0 on the new bus. If dunst exits
    // during the wait, start() fails and gives dunst's merged output as the reason.
    if (!waitFor(
            [&] {
                return ctl({QStringLiteral("is-paused")}) ||
                       daemon_.state() == QProcess::NotRunning;
            },
            60) ||
        daemon_.state() == QProcess::NotRunning) {
        *why =
            QStringLiteral("dunst does not answer: ") + QString::fromLocal8Bit(daemon_.readAll());
        return false;
    }
    return true;
}

bool NotificationDaemon::ctl(const QStringList& args, QByteArray* out) const {
    QProcess p;
    QProcessEnvironment env = desktop_.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dunstctl"), args);
    // A dunstctl run that takes longer than 15 seconds is killed and counts as a failure.
    // Otherwise `out` is filled even when the exit code is not 0.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QList<NotificationDaemon::Shown> NotificationDaemon::history() const {
    QByteArray out;
    QList<Shown> shown;
    if (!ctl({QStringLiteral("history")}, &out)) return shown;
    // The history comes as {"data": [[...]]}: the first inner array holds the notifications, and
    // each field is an object whose "data" holds the value. A failed call or an empty reply gives
    // an empty list.
    const QJsonArray data =
        QJsonDocument::fromJson(out).object().value(QStringLiteral("data")).toArray();
    const QJsonArray list = data.isEmpty() ? QJsonArray() : data.at(0).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const auto field = [&](const char* name) {
            return o.value(QLatin1String(name)).toObject().value(QStringLiteral("data"));
        };
        shown << Shown{field("id").toInt(), field("appname").toString(),
                       field("summary").toString(), field("body").toString()};
    }
    return shown;
}

int NotificationDaemon::displayed() const {
    QByteArray out;
    // -1 on failure, so waitForDisplayed(0) does not pass just because dunstctl failed.
    if (!ctl({QStringLiteral("count"), QStringLiteral("displayed")}, &out)) return -1;
    return out.trimmed().toInt();
}

bool NotificationDaemon::waitForDisplayed(int count) const {
    return waitFor([&] { return displayed() == count; });
}

bool NotificationDaemon::closeAll() const {
    return ctl({QStringLiteral("close-all")});
}

bool NotificationDaemon::clickNewest() const {
    return ctl({QStringLiteral("action"), QStringLiteral("0")});
}

bool NotificationDaemon::chooseAction(const QString& label) const {
    QFile want(dir_.filePath(QStringLiteral("menu.sh.want")));
    // The label has to be in the file before the menu opens, because the script reads it when
    // dunst runs it. If the file cannot be written, the menu is not opened.
    if (!want.open(QIODevice::WriteOnly) || want.write(label.toUtf8()) <= 0) return false;
    want.close();
    return ctl({QStringLiteral("context")});
}

}  // namespace e2e
