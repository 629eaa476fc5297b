// Reminders without a desktop notification service, or with one that offers
// no actions: they show in a window of Zolt's own, above the others, whose
// buttons snooze, open and dismiss; the log says once that no service was
// found. A service with actions shows them itself.
#include "BuildInfo.h"
#include "data/ReminderClock.h"
#include "data/ReminderScheduler.h"
#include "data/ReminderState.h"
#include "platform/foundation/DesktopNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/View.h"
#include "platform/store/Store.h"
#include "shell/ReminderNotifier.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"
#include "support/TestTimes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using testtimes::icalUtc;

kit::Button* buttonTitled(kit::Panel* panel, const QString& title) {
    if (!panel || !panel->contentView()) return nullptr;
    for (kit::View* view : panel->contentView()->subviews())
        if (auto* button = qobject_cast<kit::Button*>(view); button && button->title() == title)
            return button;
    return nullptr;
}

// A notification service of the test's own on a private bus, offering the
// capabilities it is given; it keeps what it was asked to show.
class FakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QStringList caps) : caps_(std::move(caps)) {}
    QStringList shown;  // summaries
    QList<QStringList> actions;
    QStringList icons;
    QList<QVariantMap> hints;
    QList<uint> closed;
    QList<uint> replaced;  // the ID each notification was to replace (0: none)

public slots:
    QStringList GetCapabilities() { return caps_; }
    uint Notify(const QString& /*appName*/, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& /*body*/, const QStringList& actionList,
                const QVariantMap& hintMap, int /*expireTimeout*/) {
        shown << summary;
        replaced << replacesId;
        actions << actionList;
        icons << appIcon;
        hints << hintMap;
        // A notification replaced keeps its ID, as the desktop's services do.
        return replacesId != 0 ? replacesId : uint(shown.size());
    }
    void CloseNotification(uint id) { closed << id; }

private:
    QStringList caps_;
};

// A dbus-daemon of the test's own, and the test's notification service on it.
class PrivateBus {
public:
    bool start(const QStringList& caps) {
        daemon_.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"),
             QStringLiteral("--print-address=1"),
             QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus"))});
        if (!daemon_.waitForStarted(10000) ||
            !testsupport::waitUntil([&] { return daemon_.canReadLine(); }, 30))
            return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        QDBusConnection serving =
            QDBusConnection::connectToBus(address_, QStringLiteral("reminder-test-service"));
        service = std::make_unique<FakeNotificationService>(caps);
        return serving.isConnected() &&
               serving.registerService(foundation::DesktopNotifications::serviceName) &&
               serving.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                      service.get(), QDBusConnection::ExportAllSlots);
    }
    // The service tells that the user chose an action of a notification.
    bool invoke(uint id, const QString& key) const {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            foundation::DesktopNotifications::serviceName, QStringLiteral("ActionInvoked"));
        signal << id << key;
        return QDBusConnection::connectToBus(address_, QStringLiteral("reminder-test-service"))
            .send(signal);
    }
    // Zolt's side of the bus.
    QDBusConnection client() const {
        return QDBusConnection::connectToBus(address_, QStringLiteral("reminder-test-client"));
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("reminder-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("reminder-test-service"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    std::unique_ptr<FakeNotificationService> service;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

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

// A service that shows notifications but offers no actions could neither
// snooze nor open them: the reminder comes in Zolt's own window instead, whose
// Snooze brings it back; a service with actions shows it with both.
TEST(ReminderNotifierServiceTest, ServicesWithoutActionsGetZoltsOwnWindowForSnooze) {
    struct Case {
        QStringList caps;
        bool ownWindow;
    };
    for (const Case& c : {Case{{QStringLiteral("body")}, true},
                          Case{{QStringLiteral("body"), QStringLiteral("actions")}, false}}) {
        SCOPED_TRACE(c.caps.join(QLatin1Char(',')).toStdString());
        PrivateBus bus;
        ASSERT_TRUE(bus.start(c.caps));
        QTemporaryDir dir;
        const QDateTime t0 = testtimes::utcAt(2026, 12, 14, 8, 0);
        const testsupport::StoreBuilder store(dir.filePath(QStringLiteral("store")));
        store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
        store.addEvent(QStringLiteral("work"), QStringLiteral("call"),
                       testsupport::eventFile(
                           QStringLiteral("call"),
                           {QStringLiteral("DTSTART:") + icalUtc(t0.addSecs(1800)),
                            QStringLiteral("DTEND:") + icalUtc(t0.addSecs(3600)),
                            QStringLiteral("SUMMARY:Call"), QStringLiteral("BEGIN:VALARM"),
                            QStringLiteral("ACTION:DISPLAY"), QStringLiteral("TRIGGER:-PT10M"),
                            QStringLiteral("END:VALARM")}));
        ManualReminderClock clock{t0.toSecsSinceEpoch()};
        ReminderState state{dir.filePath(QStringLiteral("state.json"))};
        state.load(clock.now());
        ReminderNotifier notifier(nullptr,
                                  new foundation::DesktopNotifications(bus.client(), nullptr));
        ReminderScheduler scheduler(calstore::Store::openAt(dir.filePath(QStringLiteral("store"))),
                                    clock, state, notifier);
        notifier.setScheduler(&scheduler);
        notifier.setSnoozeSeconds([] { return qint64(300); });
        scheduler.start();

        clock.setNow(t0.toSecsSinceEpoch() + 1200);
        ASSERT_NE(scheduler.shownNotice(1), nullptr);
        if (!c.ownWindow) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !bus.service->shown.isEmpty(); }));
            EXPECT_EQ(bus.service->shown, QStringList{QStringLiteral("Call")});
            EXPECT_TRUE(bus.service->actions.front().contains(ReminderNotifier::snoozeAction));
            EXPECT_EQ(notifier.fallbackWindow(1), nullptr);
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return notifier.fallbackWindow(1) != nullptr; }));
        kit::Button* snooze = buttonTitled(notifier.fallbackWindow(1), QStringLiteral("Snooze"));
        ASSERT_NE(snooze, nullptr);
        snooze->performClick();
        EXPECT_EQ(notifier.fallbackWindow(1), nullptr);
        EXPECT_EQ(scheduler.shownNotice(1), nullptr);
        clock.setNow(t0.toSecsSinceEpoch() + 1200 + 299);
        EXPECT_EQ(scheduler.shownNotice(2), nullptr);
        clock.setNow(t0.toSecsSinceEpoch() + 1500);
        ASSERT_NE(scheduler.shownNotice(2), nullptr);
        EXPECT_NE(notifier.fallbackWindow(2), nullptr);
        // The service was asked what it can do, and shown nothing it could not answer.
        EXPECT_TRUE(bus.service->shown.isEmpty());
    }
}

}  // namespace

#include "ReminderNotifierTest.moc"

// A service with actions shows the reminder with Zolt's icon and desktop
// entry (so the desktop keeps it in its history), a click and a button that
// open it, and Snooze; the button opens the event and takes the notification
// away, and a notification whose event was deleted is taken away too.
TEST(ReminderNotifierServiceTest, AServiceWithActionsShowsOpenAsAButtonAndWithdrawsTheDeleted) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start({QStringLiteral("body"), QStringLiteral("actions")}));
    QTemporaryDir dir;
    const QDateTime t0 = testtimes::utcAt(2026, 12, 14, 8, 0);
    const testsupport::StoreBuilder store(dir.filePath(QStringLiteral("store")));
    store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    for (const auto& [uid, title, start] : {std::tuple{"call", "Call", t0.addSecs(1800)},
                                            std::tuple{"late", "Late", t0.addSecs(3600)}})
        store.addEvent(QStringLiteral("work"), QString::fromLatin1(uid),
                       testsupport::eventFile(
                           QString::fromLatin1(uid),
                           {QStringLiteral("DTSTART:") + icalUtc(start),
                            QStringLiteral("DTEND:") + icalUtc(start.addSecs(1800)),
                            QStringLiteral("SUMMARY:") + QString::fromLatin1(title),
                            QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                            QStringLiteral("TRIGGER:-PT10M"), QStringLiteral("END:VALARM")}));
    ManualReminderClock clock{t0.toSecsSinceEpoch()};
    ReminderState state{dir.filePath(QStringLiteral("state.json"))};
    state.load(clock.now());
    const calstore::StorePtr storePtr =
        calstore::Store::openAt(dir.filePath(QStringLiteral("store")));
    ReminderNotifier notifier(nullptr, new foundation::DesktopNotifications(bus.client(), nullptr));
    ReminderScheduler scheduler(storePtr, clock, state, notifier);
    notifier.setScheduler(&scheduler);
    QStringList opened;
    notifier.setOpenHandler([&](const ReminderScheduler::Item& item) { opened << item.title; });
    scheduler.start();

    clock.setNow(t0.toSecsSinceEpoch() + 1200);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus.service->shown.size() == 1; }));
    EXPECT_EQ(bus.service->icons.front(), QStringLiteral(ZOLT_APP_ID));
    EXPECT_EQ(bus.service->hints.front().value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral(ZOLT_APP_ID));
    const QStringList actions = bus.service->actions.front();
    ASSERT_EQ(actions.size() % 2, 0);
    QStringList keys, labels;
    for (qsizetype i = 0; i < actions.size(); i += 2) keys << actions[i], labels << actions[i + 1];
    EXPECT_TRUE(keys.contains(QStringLiteral("default")));
    // A button of its own, which desktops that keep the click's action to
    // the click still show.
    const qsizetype button = keys.indexOf(ReminderNotifier::openButtonAction);
    ASSERT_GE(button, 0) << actions.join(QLatin1Char(',')).toStdString();
    EXPECT_NE(keys[button], QStringLiteral("default"));
    EXPECT_EQ(labels[button], QStringLiteral("Open"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Snooze")));

    ASSERT_TRUE(bus.invoke(1, keys[button]));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("Call")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus.service->closed.contains(1u); }));
    EXPECT_EQ(scheduler.shownNotice(1), nullptr);

    // Deleted while its reminder shows: the notification goes.
    clock.setNow(t0.toSecsSinceEpoch() + 3000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus.service->shown.size() == 2; }));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("store/work/late.ics"))));
    ASSERT_TRUE(storePtr->rescan());
    scheduler.lookNow();
    EXPECT_TRUE(testsupport::waitUntil([&] { return bus.service->closed.contains(2u); }));
    EXPECT_EQ(opened.size(), 1);
}

// A series that repeats every second, with an alarm: its reminders come as
// one notification on the screen, changed in place through the ID it has
// there, never one notification per alarm, also when the next comes before
// the service has answered with that ID.
TEST(ReminderNotifierServiceTest, ASeriesRemindingEverySecondChangesOneNotificationInPlace) {
    PrivateBus bus;
    ASSERT_TRUE(bus.start({QStringLiteral("body"), QStringLiteral("actions")}));
    QTemporaryDir dir;
    const QDateTime t0 = testtimes::utcAt(2026, 12, 14, 8, 0);
    const testsupport::StoreBuilder store(dir.filePath(QStringLiteral("store")));
    store.addCalendar(QStringLiteral("work"), QStringLiteral("Work"));
    store.addEvent(QStringLiteral("work"), QStringLiteral("ticker"),
                   testsupport::eventFile(
                       QStringLiteral("ticker"),
                       {QStringLiteral("DTSTART:") + icalUtc(t0.addSecs(60)),
                        QStringLiteral("DTEND:") + icalUtc(t0.addSecs(61)),
                        QStringLiteral("SUMMARY:Ticker"), QStringLiteral("RRULE:FREQ=SECONDLY"),
                        QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                        QStringLiteral("TRIGGER:PT0S"), QStringLiteral("END:VALARM")}));
    ManualReminderClock clock{t0.toSecsSinceEpoch()};
    ReminderState state{dir.filePath(QStringLiteral("state.json"))};
    state.load(clock.now());
    const calstore::StorePtr storePtr =
        calstore::Store::openAt(dir.filePath(QStringLiteral("store")));
    ReminderNotifier notifier(nullptr, new foundation::DesktopNotifications(bus.client(), nullptr));
    ReminderScheduler scheduler(storePtr, clock, state, notifier);
    notifier.setScheduler(&scheduler);
    scheduler.start();

    // Second after second, then a minute later.
    qint64 now = t0.toSecsSinceEpoch() + 60;
    for (const qint64 step : {0, 1, 1, 1, 60}) {
        now += step;
        clock.setNow(now);
        const qsizetype before = bus.service->shown.size();
        ASSERT_TRUE(testsupport::waitUntil([&] { return bus.service->shown.size() > before; }));
    }
    // The first notification is new; every later one replaces it.
    QList<uint> expected(bus.service->shown.size(), 1u);
    expected.front() = 0;
    EXPECT_EQ(bus.service->replaced, expected);
    EXPECT_TRUE(bus.service->closed.isEmpty());
}
