// The background preference's reminder service: its autostart entry is
// installed (and the service started at once) and removed again; the entry
// runs the service on this store and settings file.
#include "shell/ReminderAutostart.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(text.contains(QStringLiteral("\"") + program + QStringLiteral("\" --reminders\n")))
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
            return args == "--reminders";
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
