/*
 * Starts a private dbus-daemon that prints its address on standard output, then gnome-keyring's
 * secrets component on that bus, with its data and runtime folders in the temporary directory. It
 * waits until the bus reports an owner for the Secret Service name. After a successful start, the
 * process's DBUS_SESSION_BUS_ADDRESS points at that bus until the destructor puts the earlier
 * value back and stops both daemons. Each failing step records a reason and returns, which leaves
 * running() false.
 */
#include "support/dav/SecretService.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QStandardPaths>

namespace synctest {

SecretService& SecretService::shared() {
    // A function-local static: it is made on the first call and destroyed at process exit.
    static SecretService service;
    return service;
}

SecretService::SecretService() {
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        why_ =
            QStringLiteral("gnome-keyring or dbus is not installed (tools/setup.sh installs them)");
        return;
    }
    // --print-address=1 writes the bus address to file descriptor 1, the daemon's standard output.
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1"),
                QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
    // Stops waiting as soon as the address line is readable, or when the daemon has already
    // exited.
    if (!bus_.waitForStarted(30000) ||
        !testsupport::waitUntil(
            [&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }, 60)) {
        why_ = QStringLiteral("dbus-daemon does not start");
        return;
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QDir().mkpath(dir_.filePath(QStringLiteral("data")));
    QDir().mkpath(dir_.filePath(QStringLiteral("run")));
    // The runtime folder is made readable, writable and searchable only by its owner, as
    // XDG_RUNTIME_DIR requires.
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    addTo(env);
    keyring_.setProcessEnvironment(env);
    // Merged channels let the failure reason below include the keyring's error output.
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                    QStringLiteral("--unlock")});
    if (!keyring_.waitForStarted(30000)) {
        why_ = QStringLiteral("gnome-keyring-daemon does not start");
        return;
    }
    // The keyring's own password, on standard input; it makes the login keyring.
    keyring_.write("zolt-test");
    // Closing the write channel ends standard input, so the daemon takes the password as complete.
    keyring_.closeWriteChannel();
    hadAddress_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    savedAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Saved before it is overwritten, so the destructor can restore it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    // Ready once the service owns its name on the bus.
    QProcess ask;
    const bool ready = testsupport::waitUntil(
        [&] {
            // Each poll runs dbus-send on the private bus and asks whether the Secret Service name
            // has an owner. Polling also stops if the keyring has exited.
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"),
                       QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            ask.waitForFinished(10000);
            return ask.readAllStandardOutput().contains("boolean true") ||
                   keyring_.state() == QProcess::NotRunning;
        },
        60);
    running_ = ready && keyring_.state() == QProcess::Running;
    if (!running_)
        why_ = QStringLiteral("gnome-keyring did not come up: ") +
               QString::fromLocal8Bit(keyring_.readAll());
}

SecretService::~SecretService() {
    if (hadAddress_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The keyring is stopped before the bus it uses. A process that ignores terminate for 10
    // seconds is killed.
    for (QProcess* p : {&keyring_, &bus_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
}

void SecretService::addTo(QProcessEnvironment& environment) const {
    // Gives a started program the same bus and the same keyring folders as this process.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
}

}  // namespace synctest
