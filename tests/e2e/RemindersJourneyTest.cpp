// Reminders through a real notification service: alarms of events that
// another program writes into the store come as desktop notifications at
// their time, from the window's process or from the reminder service
// (`zolt --reminders`), never from both; "Open" shows the event's week,
// "Snooze" brings the reminder back, and alarms missed while nothing ran come
// once at the next start. The program's clock is moved through the clock
// offset file instead of waiting for the minutes to pass.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"
#include "e2e/NotificationDaemon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <memory>

using namespace e2e;

namespace {

// An event of an hour with one display alarm at `trigger`, as khal writes it.
QByteArray alarmEvent(const QString& uid, const QString& title, const QDateTime& start,
                      const QString& trigger = QStringLiteral("-PT10M")) {
    const auto utc = [](const QDateTime& t) {
        return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    };
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//khal//NONSGML khal//EN\r\n"
               "BEGIN:VEVENT\r\nSUMMARY:%1\r\nDTSTART:%2\r\nDTEND:%3\r\n"
               "DTSTAMP:20261201T000000Z\r\nUID:%4\r\n"
               "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:%1\r\nTRIGGER:%5\r\n"
               "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(title, utc(start), utc(start.addSecs(3600)), uid, trigger)
        .toUtf8();
}

int countSummary(const QList<NotificationDaemon::Shown>& shown, const QString& summary) {
    return int(std::count_if(shown.begin(), shown.end(), [&](const NotificationDaemon::Shown& s) {
        return s.summary == summary;
    }));
}

class RemindersJourney : public JourneyFixture {
protected:
    void SetUp() override {
        JourneyFixture::SetUp();
        QString why;
        ASSERT_TRUE(daemon.start(&why)) << why.toStdString();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), daemon.busAddress());
        environment.insert(QStringLiteral("ZOLT_CLOCK_OFFSET_FILE"), clockFile());
        // Every program of the test reads the same time.
        setClockAhead(0);
    }
    void TearDown() override {
        stopService();
        JourneyFixture::TearDown();
    }
    QString clockFile() const { return sandbox.root() + QStringLiteral("/clock-offset"); }
    // The program's clock runs `seconds` ahead of the machine's from now on.
    void setClockAhead(qint64 seconds) {
        offset_ = seconds;
        QSaveFile file(clockFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(seconds));
        ASSERT_TRUE(file.commit());
    }
    // Moves the program's clock to a moment (a little after it).
    void setClockTo(const QDateTime& moment) {
        setClockAhead(QDateTime::currentDateTimeUtc().secsTo(moment) + 2);
    }
    QDateTime programNow() const { return QDateTime::currentDateTimeUtc().addSecs(offset_); }

    // The reminder service on the test's store, settings and bus.
    void startService() {
        App environmentOf(desktop, sandbox);
        QProcessEnvironment env = environmentOf.environment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        service_ = std::make_unique<QProcess>();
        service_->setProcessEnvironment(env);
        service_->setProcessChannelMode(QProcess::MergedChannels);
        service_->start(QStringLiteral(ZOLT_E2E_APP), {QStringLiteral("--reminders")});
        ASSERT_TRUE(service_->waitForStarted(10000));
    }
    void stopService() {
        if (!service_ || service_->state() == QProcess::NotRunning) return;
        service_->terminate();
        if (!service_->waitForFinished(30000)) service_->kill();
        service_->waitForFinished(5000);
    }
    bool setBackgroundPreference(bool on) {
        QVariantMap settings = sandbox.readDefaults();
        QVariantMap general = settings.value(QStringLiteral("AppPref General")).toMap();
        general.insert(QStringLiteral("Launch iCal"), on);
        settings.insert(QStringLiteral("AppPref General"), general);
        return sandbox.writeDefaults(settings);
    }
    bool writeEvent(const QString& uid, const QString& title, const QDateTime& start) {
        return sandbox.writeStoreFile(QStringLiteral("work/%1.ics").arg(uid),
                                      alarmEvent(uid, title, start));
    }
    // Waits for one notification on the screen, closes it as the user would,
    // and answers the summaries of all shown so far.
    QList<NotificationDaemon::Shown> takeOne() {
        EXPECT_TRUE(daemon.waitForDisplayed(1));
        EXPECT_TRUE(daemon.closeAll());
        EXPECT_TRUE(daemon.waitForDisplayed(0));
        return daemon.history();
    }

    NotificationDaemon daemon{desktop};
    std::unique_ptr<QProcess> service_;
    qint64 offset_ = 0;
};

TEST_F(RemindersJourney, AnAlarmWrittenByAnotherProgramRemindsWithTheWindowOpenAndOpensItsWeek) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QDateTime start = programNow().addSecs(2 * 3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("planning"), QStringLiteral("Planning"), start));
    const QByteArray written =
        alarmEvent(QStringLiteral("planning"), QStringLiteral("Planning"), start);
    setClockTo(start.addSecs(-10 * 60));
    const QList<NotificationDaemon::Shown> shown = takeOne();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].appName, QStringLiteral("Zolt"));
    EXPECT_EQ(shown[0].summary, QStringLiteral("Planning"));
    EXPECT_TRUE(shown[0].body.contains(QStringLiteral("Work"))) << shown[0].body.toStdString();
    EXPECT_TRUE(shown[0].body.contains(start.toLocalTime().toString(QStringLiteral("HH:mm"))))
        << shown[0].body.toStdString();

    // "Open" (a click on the notification) shows the week of an event eight
    // days on, with its block at 10:00.
    const QDate day = QDate::currentDate().addDays(8);
    const QDateTime review(day, QTime(10, 0));
    ASSERT_TRUE(writeEvent(QStringLiteral("review"), QStringLiteral("Review"), review));
    setClockTo(review.addSecs(-10 * 60));
    ASSERT_TRUE(daemon.waitForDisplayed(1));
    const QRect column = layout::weekColumn(day);
    const QRect block(column.x() + 4, layout::hourY(10) + 4, layout::kColumnWidth - 30,
                      layout::kHourHeight - 8);
    EXPECT_EQ(layout::eventPixels(shot(QStringLiteral("before-open")), block), 0);
    ASSERT_TRUE(daemon.clickNewest());
    EXPECT_TRUE(waitForScreen(QStringLiteral("opened"), [&](const QImage& s) {
        return layout::eventPixels(s, block) >= block.width() * block.height() / 2;
    }));
    EXPECT_TRUE(daemon.waitForDisplayed(0));

    // Reminding wrote nothing into the store.
    QFile file(sandbox.store() + QStringLiteral("/work/planning.ics"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(RemindersJourney, TheServiceRemindsWithoutAWindowAndGivesMissedAlarmsOnceAtItsNextStart) {
    // The window ran once (it wrote the settings), then only the service runs.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime start = programNow().addSecs(3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("call"), QStringLiteral("Call"), start));
    setClockTo(start.addSecs(-10 * 60));
    QList<NotificationDaemon::Shown> shown = takeOne();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].summary, QStringLiteral("Call"));

    // Nothing runs while three alarms come and go.
    stopService();
    const QDateTime later = programNow().addSecs(3 * 3600);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeEvent(QStringLiteral("missed%1").arg(i),
                               QStringLiteral("Missed %1").arg(i), later.addSecs(i * 600)));
    setClockTo(later.addSecs(3 * 3600));
    ASSERT_NO_FATAL_FAILURE(startService());
    shown = takeOne();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(countSummary(shown, QStringLiteral("3 missed reminders")), 1);

    // The next start gives them no more: only the new alarm comes.
    stopService();
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime next = programNow().addSecs(3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("next"), QStringLiteral("Next"), next));
    setClockTo(next.addSecs(-10 * 60));
    shown = takeOne();
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(countSummary(shown, QStringLiteral("Next")), 1);
    EXPECT_EQ(countSummary(shown, QStringLiteral("3 missed reminders")), 1);

    // Started with the background preference on, the service ends when the
    // preference is turned off (the preferences write the settings).
    stopService();
    ASSERT_TRUE(setBackgroundPreference(true));
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime last = programNow().addSecs(3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("last"), QStringLiteral("Last"), last));
    setClockTo(last.addSecs(-10 * 60));
    shown = takeOne();  // it runs and reminds
    EXPECT_EQ(countSummary(shown, QStringLiteral("Last")), 1);
    ASSERT_TRUE(setBackgroundPreference(false));
    EXPECT_TRUE(waitFor([&] { return service_->state() == QProcess::NotRunning; }));
    EXPECT_EQ(service_->exitCode(), 0);
}

TEST_F(RemindersJourney, WindowAndServiceTogetherRemindOnceAndASnoozeComesBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // The service waits while the window's process reminds.
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime start = programNow().addSecs(3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("dentist"), QStringLiteral("Dentist"), start));
    setClockTo(start.addSecs(-10 * 60));
    ASSERT_TRUE(daemon.waitForDisplayed(1));
    ASSERT_TRUE(daemon.chooseAction(QStringLiteral("Snooze")));
    // Snoozed: off the screen, and no second process gave it meanwhile.
    ASSERT_TRUE(daemon.waitForDisplayed(0));
    setClockAhead(offset_ + 5 * 60 + 5);
    QList<NotificationDaemon::Shown> shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("Dentist")), 2);
    EXPECT_EQ(shown.size(), 2);

    // The window closes: the service takes over.
    ASSERT_NO_FATAL_FAILURE(quit());
    const QDateTime after = programNow().addSecs(3600);
    ASSERT_TRUE(writeEvent(QStringLiteral("after"), QStringLiteral("After"), after));
    setClockTo(after.addSecs(-10 * 60));
    shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("After")), 1);
    EXPECT_EQ(countSummary(shown, QStringLiteral("Dentist")), 2);
}

}  // namespace
