/*
 * Writes, compares and removes the XDG autostart entry that starts the reminder service with the
 * desktop session, and starts that service at once. The program path lives in one process-wide
 * string that setProgram fills, and follow and startService start nothing while it is empty.
 * follow builds the entry from entryPath and entryText, rewrites the file only when its bytes
 * differ, and then calls startService.
 */
#include "shell/ReminderAutostart.h"

#include "BuildInfo.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>

namespace {

// One argument of an Exec line, quoted as the desktop entry format asks.
QString execArgument(const QString& arg) {
    // Any of these characters makes the argument quoted; an argument without them, such as
    // /usr/bin/zolt, goes into the Exec line as it is.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    if (!std::any_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); }))
        return arg;
    QString quoted = arg;
    // Inside quotes a backslash is escaped twice, once for Exec quoting and once because desktop
    // entry string values unescape backslashes first, so one backslash becomes four in the file.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\\\""));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\\\`"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\\\$"));
    // A lone percent sign would start a field code; %% stands for a literal one.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // For example, /opt/my app/zolt has a space and becomes "/opt/my app/zolt" with the quotes.
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// One path per process, empty until setProgram is called.
QString& programPath() {
    static QString path;
    return path;
}

}  // namespace

void ReminderAutostart::setProgram(const QString& program) {
    programPath() = program;
}

QString ReminderAutostart::program() {
    return programPath();
}

QString ReminderAutostart::entryPath() {
    // An empty or relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and
    // ~/.config is used instead.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QStringLiteral(ZOLT_APP_ID) +
           QStringLiteral(".Reminders.desktop");
}

QString ReminderAutostart::entryText(const QString& program) {
    // The service reminds of the store and settings this program uses.
    QStringList exec;
    QStringList env;
    // Only variables that are set are passed on, made absolute against the current directory:
    // ZOLT_STORE_DIR=data run in /work gives env "ZOLT_STORE_DIR=/work/data", quoted because of
    // its equals sign.
    for (const char* name : {"ZOLT_STORE_DIR", "ZOLT_DEFAULTS"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            env << QString::fromLatin1(name) + QLatin1Char('=') +
                       QFileInfo(value).absoluteFilePath();
    }
    if (!env.isEmpty()) exec << QStringLiteral("env") << env;
    // The same two options that startService passes, so the entry's service and the one started
    // here run alike.
    exec << program << QStringLiteral("--reminders") << QStringLiteral("--from-preference");
    QStringList quoted;
    for (const QString& arg : exec) quoted << execArgument(arg);
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Zolt Reminders\n"
               "Comment=Reminds of the alarms of your calendars\n"
               "Icon=%1\n"
               "Exec=%2\n"
               "NoDisplay=true\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(QStringLiteral(ZOLT_APP_ID), quoted.join(QLatin1Char(' ')));
}

bool ReminderAutostart::follow(bool on, QString* error) {
    const QString path = entryPath();
    if (!on) {
        // Turning off with no entry present counts as success.
        if (!QFileInfo::exists(path)) return true;
        QFile file(path);
        if (file.remove()) return true;
        if (error) *error = file.errorString();
        foundation::log(
            QStringLiteral("WARNING: cannot remove %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    if (program().isEmpty()) {
        if (error) *error = QStringLiteral("no program to start");
        return false;
    }
    const QByteArray text = entryText(program()).toUtf8();
    QFile current(path);
    // A missing or unreadable file counts as different; an identical one is not rewritten.
    const bool same = current.open(QIODevice::ReadOnly) && current.readAll() == text;
    current.close();
    QString why;
    // writeFileAtomically runs only when mkpath has made or found the folder.
    if (!same && (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
                  !foundation::writeFileAtomically(path, text, &why))) {
        // When no reason came back, the folder is named as the cause.
        if (why.isEmpty()) why = QStringLiteral("its folder cannot be made");
        if (error) *error = why;
        foundation::log(QStringLiteral("WARNING: cannot write %1 (%2)").arg(path, why));
        return false;
    }
    // The service is started even when the entry was already up to date.
    return startService();
}

bool ReminderAutostart::startService() {
    // A service already running on this store lets the new one end at once.
    // The service started here ends when the entry is removed, however soon.
    if (program().isEmpty()) return false;
    // Detached, so the service outlives this process; the result says only whether it was
    // launched.
    if (QProcess::startDetached(
            program(), {QStringLiteral("--reminders"), QStringLiteral("--from-preference")}))
        return true;
    foundation::log(QStringLiteral("WARNING: cannot start the reminder service"));
    return false;
}
