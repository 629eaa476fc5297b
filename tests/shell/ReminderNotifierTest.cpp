// Reminders without a desktop notification service: they show in a window of
// Zolt's own, above the others, whose buttons snooze, open and dismiss; the
// log says once that no service was found.
#include "data/ReminderClock.h"
#include "data/ReminderScheduler.h"
#include "data/ReminderState.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/View.h"
#include "platform/store/Store.h"
#include "shell/ReminderNotifier.h"
#include "support/StoreBuilder.h"
#include "support/TestTimes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testtimes::icalUtc;

kit::Button* buttonTitled(kit::Panel* panel, const QString& title) {
    if (!panel || !panel->contentView()) return nullptr;
    for (kit::View* view : panel->contentView()->subviews())
        if (auto* button = qobject_cast<kit::Button*>(view); button && button->title() == title)
            return button;
    return nullptr;
}

class ReminderNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No session bus answers here.
        previousBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv(
            "DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"))));
        const testsupport::StoreBuilder store(dir.filePath(QStringLiteral("store")));
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        for (const char* uid : {"one", "two"}) {
            const QDateTime start = t0.addSecs(QByteArray(uid) == "one" ? 1800 : 7200);
            store.addEvent(QStringLiteral("work"), QString::fromLatin1(uid),
                           testsupport::eventFile(
                               QString::fromLatin1(uid),
                               {QStringLiteral("DTSTART:") + icalUtc(start),
                                QStringLiteral("DTEND:") + icalUtc(start.addSecs(3600)),
                                QStringLiteral("SUMMARY:Meeting ") + QString::fromLatin1(uid),
                                QStringLiteral("LOCATION:Room 4"), QStringLiteral("BEGIN:VALARM"),
                                QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT10M"),
                                QStringLiteral("END:VALARM")}));
        }
        storePtr = calstore::Store::openAt(dir.filePath(QStringLiteral("store")));
        state.load(clock.now());
        scheduler = std::make_unique<ReminderScheduler>(storePtr, clock, state, notifier);
        notifier.setScheduler(scheduler.get());
        notifier.setSnoozeSeconds([] { return qint64(300); });
        notifier.setOpenHandler(
            [this](const ReminderScheduler::Item& item) { opened << item.title; });
        scheduler->start();
    }
    void TearDown() override { qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus_); }

    QTemporaryDir dir;
    const QDateTime t0 = testtimes::utcAt(2026, 12, 14, 8, 0);
    ManualReminderClock clock{t0.toSecsSinceEpoch()};
    ReminderState state{dir.filePath(QStringLiteral("state.json"))};
    calstore::StorePtr storePtr;
    ReminderNotifier notifier;
    std::unique_ptr<ReminderScheduler> scheduler;
    QStringList opened;
    QByteArray previousBus_;
};

TEST_F(ReminderNotifierTest, WithoutAServiceTheReminderShowsInZoltsOwnWindowWithTheSameActions) {
    foundation::LogCapture log;
    clock.setNow(t0.toSecsSinceEpoch() + 1200);
    ASSERT_NE(scheduler->shownNotice(1), nullptr);
    kit::Panel* window = notifier.fallbackWindow(1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isFloatingPanel());
    EXPECT_EQ(ReminderNotifier::summaryOf(*scheduler->shownNotice(1)),
              QStringLiteral("Meeting one"));
    const QString body = ReminderNotifier::bodyOf(*scheduler->shownNotice(1), false);
    EXPECT_TRUE(body.contains(QStringLiteral("14.12.2026"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Room 4")));
    EXPECT_TRUE(body.contains(QStringLiteral("Work")));
    EXPECT_TRUE(ReminderNotifier::bodyOf(*scheduler->shownNotice(1), true)
                    .contains(QStringLiteral("12/14/2026")));

    // Snooze: the window goes, and the reminder comes again five minutes on.
    kit::Button* snooze = buttonTitled(window, QStringLiteral("Snooze"));
    ASSERT_NE(snooze, nullptr);
    snooze->performClick();
    EXPECT_EQ(notifier.fallbackWindow(1), nullptr);
    EXPECT_EQ(scheduler->shownNotice(1), nullptr);
    clock.setNow(t0.toSecsSinceEpoch() + 1500);
    ASSERT_NE(scheduler->shownNotice(2), nullptr);

    // Open: the event is shown (the handler has it) and the window goes.
    kit::Button* open = buttonTitled(notifier.fallbackWindow(2), QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    open->performClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Meeting one")});
    EXPECT_EQ(notifier.fallbackWindow(2), nullptr);

    // The next one shows the same way; the log said it once.
    clock.setNow(t0.toSecsSinceEpoch() + 6600);
    ASSERT_NE(notifier.fallbackWindow(3), nullptr);
    kit::Button* dismiss = buttonTitled(notifier.fallbackWindow(3), QStringLiteral("Dismiss"));
    ASSERT_NE(dismiss, nullptr);
    dismiss->performClick();
    EXPECT_EQ(notifier.fallbackWindow(3), nullptr);
    EXPECT_EQ(scheduler->shownNotice(3), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("no desktop notification service")), 1);
}

}  // namespace
