// The background preference's reminder service: its autostart entry is
// installed (and the service started at once) and removed again; the entry
// runs the service on this store and settings file. The service the
// preference started ends when the preference is turned off, however soon.
#include "shell/ReminderAutostart.h"

#include "platform/store/Store.h"
#include "shell/ReminderService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

namespace {

// The process that holds the reminder service's lock on this store, read
// from the kernel's table of locks (looking takes nothing); 0: none.
qint64 serviceHolder() {
    const QString lock = ReminderService::lockPathFor(calstore::Store::defaultRootPath()) +
                         QStringLiteral(".service");
    struct stat info {};
    if (::stat(QFile::encodeName(lock).constData(), &info) != 0) return 0;
    const QString inode = QString::number(info.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression device(QStringLiteral("^[0-9a-f]+:[0-9a-f]+:(\\d+)$"));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QStringList fields =
            QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const QRegularExpressionMatch m = device.match(fields[i]);
            if (m.hasMatch() && m.captured(1) == inode && !line.contains("->"))
                return fields[i - 1].toLongLong();
        }
    }
    return 0;
}

// The preference turned on and off again before the settings file ever said
// "on" (a double click on its checkbox): the service it started ends.
TEST(ReminderAutostart, TheServiceThePreferenceStartedEndsWhenItIsTurnedOffBeforeTheSettingsSayOn) {
    ReminderAutostart::setProgram(QStringLiteral(ZOLT_APP));
    ASSERT_TRUE(ReminderAutostart::follow(true));
    qint64 service = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (service = serviceHolder()) != 0; }, 60.0))
        << "the preference started no reminder service";
    ASSERT_TRUE(ReminderAutostart::follow(false));
    ReminderAutostart::setProgram(QString());
    const bool ended = testsupport::waitUntil(
        [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(service)); }, 60.0);
    if (!ended) ::kill(pid_t(service), SIGTERM);
    EXPECT_TRUE(ended) << "the reminder service still runs with the preference off";
    EXPECT_EQ(serviceHolder(), 0);
}

// The entry already gone when the service starts: it ends at once.
TEST(ReminderAutostart, AServiceFromThePreferenceWithoutItsEntryEndsAtOnce) {
    ASSERT_FALSE(QFile::exists(ReminderAutostart::entryPath()));
    QProcess fromPreference;
    fromPreference.start(QStringLiteral(ZOLT_APP),
                         {QStringLiteral("--reminders"), QStringLiteral("--from-preference")});
    const bool ended = fromPreference.waitForFinished(60000);
    if (!ended) {
        fromPreference.kill();
        fromPreference.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the service runs without the preference's entry";
    EXPECT_EQ(fromPreference.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fromPreference.exitCode(), 0);
}

TEST(ReminderAutostart, TurningOnInstallsTheEntryAndStartsTheServiceTurningOffRemovesIt) {
    QTemporaryDir dir;
    // A program in place of Zolt that says how it was started.
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString program = dir.filePath(QStringLiteral("zolt test"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(started).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ReminderAutostart::setProgram(program);

    const QString entry = ReminderAutostart::entryPath();
    EXPECT_TRUE(
        entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/")));
    EXPECT_TRUE(ReminderAutostart::follow(true));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    // The program's path holds a space: it is quoted; the store and settings go with it.
    EXPECT_TRUE(text.contains(QStringLiteral("\"") + program +
                              QStringLiteral("\" --reminders --from-preference\n")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("ZOLT_STORE_DIR=") + qEnvironmentVariable("ZOLT_STORE_DIR")))
        << text.toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(started); }, 30.0));
    QFile said(started);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            if (!said.open(QIODevice::ReadOnly)) return false;
            const QByteArray args = said.readAll().trimmed();
            said.close();
            return args == "--reminders --from-preference";
        },
        30.0));

    EXPECT_TRUE(ReminderAutostart::follow(false));
    EXPECT_FALSE(QFile::exists(entry));
    // Off again with no entry: nothing to do, nothing wrong.
    EXPECT_TRUE(ReminderAutostart::follow(false));
    ReminderAutostart::setProgram(QString());
    // Without a program (a test program is none) nothing is written.
    EXPECT_FALSE(ReminderAutostart::follow(true));
    EXPECT_FALSE(QFile::exists(entry));
}

}  // namespace
