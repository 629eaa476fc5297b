// The window's reminders as the program starts them: when the lock of the
// store's reminder role cannot be opened, this process does not remind and
// the main window says so, with the reason, in a message over it.

#include "app/Wiring.h"

#include "platform/kit/Alert.h"
#include "platform/store/Store.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ReminderService.h"
#include "support/TestSupport.h"
#include "support/WiredZolt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// A way to keep the lock from being opened, and the path the reason names.
struct BlockedLock {
    const char* name;
    // Blocks the lock of the role at `lockPath`; answers the path in the way.
    std::function<QString(const QString& lockPath)> block;
};

void PrintTo(const BlockedLock& c, std::ostream* out) {
    *out << c.name;
}

class RemindersInWindow : public testsupport::WiredZoltFixture,
                          public ::testing::WithParamInterface<BlockedLock> {
protected:
    void TearDown() override {
        reminders.reset();
        closeWiredZolt();
    }

    testsupport::ScopedEnv state{"XDG_STATE_HOME", dir.file(QStringLiteral("state"))};
    // No session bus: the notice of the failure goes nowhere but the log.
    testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS",
                               QStringLiteral("unix:path=") + dir.file(QStringLiteral("no-bus"))};
    std::unique_ptr<ReminderService> reminders;
};

TEST_P(RemindersInWindow, ALockThatCannotBeOpenedIsSaidInTheWindowAndNobodyReminds) {
    prepareWorkStore();
    const QString lock = ReminderService::lockPathFor(dir.file(QStringLiteral("store")));
    const QString inTheWay = GetParam().block(lock);
    ASSERT_FALSE(inTheWay.isEmpty());
    controller = testsupport::startWiredZolt(delegate);
    ASSERT_TRUE(controller);

    reminders = wiring::startReminders();
    ASSERT_TRUE(testsupport::waitUntil([this] { return controller->shownMessage() != nullptr; }))
        << "no message in the window";
    const kit::Alert* message = controller->shownMessage();
    EXPECT_EQ(message->messageText(), QStringLiteral("Zolt cannot give reminders"));
    EXPECT_TRUE(message->informativeText().contains(inTheWay))
        << message->informativeText().toStdString();
    EXPECT_FALSE(reminders->isReminding());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, RemindersInWindow,
    ::testing::Values(BlockedLock{"FolderIsAFile",
                                  [](const QString& lock) {
                                      const QString folder = QFileInfo(lock).absolutePath();
                                      QDir().mkpath(QFileInfo(folder).absolutePath());
                                      QFile file(folder);
                                      return file.open(QIODevice::WriteOnly) ? lock : QString();
                                  }},
                      BlockedLock{"LockIsAFolder",
                                  [](const QString& lock) {
                                      QDir().mkpath(lock);
                                      return lock;
                                  }}),
    [](const ::testing::TestParamInfo<BlockedLock>& info) { return std::string(info.param.name); });

}  // namespace
