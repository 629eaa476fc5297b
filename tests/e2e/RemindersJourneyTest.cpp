// Reminders through a real notification service: alarms of events that
// khal adds to the store while Zolt runs come as desktop notifications at
// their time, from the window's process or from the reminder service
// (`zolt --reminders`), never from both; "Open" shows the event's week,
// also starting the window when only the service runs, "Snooze" brings the
// reminder back, and alarms missed while nothing ran come once at the next
// start. The program's clock is moved through the clock
// offset file instead of waiting for the minutes to pass.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"
#include "e2e/NotificationDaemon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

using namespace e2e;

namespace {

// The first minute at or before a moment: khal takes times to the minute.
QDateTime toMinute(const QDateTime& t) {
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch() / 60 * 60);
}

// The lines of an event file but those every save stamps anew.
QList<QByteArray> keptLines(const QByteArray& text) {
    QList<QByteArray> out;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith("DTSTAMP") && !line.startsWith("LAST-MODIFIED") &&
            !line.startsWith("SEQUENCE"))
            out << line;
    return out;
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
        ASSERT_FALSE(khal_.isEmpty()) << "khal is missing: tools/setup.sh installs it";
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
    // The program's time now, to the minute.
    QDateTime programNow() const {
        return toMinute(QDateTime::currentDateTimeUtc().addSecs(offset_));
    }

    // The reminder service on the test's store, settings and bus (`extra`
    // changes its environment besides).
    void startService(const QMap<QString, QString>& extra = {}) {
        App environmentOf(desktop, sandbox);
        QProcessEnvironment env = environmentOf.environment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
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
    // Adds an event of an hour to the Work calendar with khal, as a user of
    // both programs does, reminding `alarm` (khal's words: "10m") before its
    // start; `alarm` empty: with no alarm.
    bool khalNew(const QString& title, const QDateTime& start,
                 const QString& alarm = QStringLiteral("10m")) {
        const QString home = sandbox.root() + QStringLiteral("/khal");
        QDir().mkpath(home);
        QFile config(home + QStringLiteral("/config"));
        if (!config.exists() &&
            (!config.open(QIODevice::WriteOnly) ||
             config.write(QStringLiteral("[calendars]\n[[work]]\npath = %1/%2\n[locale]\n"
                                         "timeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                         "longdateformat = %Y-%m-%d\n"
                                         "datetimeformat = %Y-%m-%d %H:%M\n"
                                         "longdatetimeformat = %Y-%m-%d %H:%M\n")
                              .arg(sandbox.store(), QLatin1String(kWorkCalendar))
                              .toUtf8()) <= 0))
            return false;
        config.close();
        QProcess khal;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        // khal sets the locale the environment names: one every system has.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        khal.setProcessEnvironment(env);
        khal.setProcessChannelMode(QProcess::MergedChannels);
        // The journeys' zone is the process's (TZ): khal reads the time on it.
        QStringList args{QStringLiteral("-c"), config.fileName(), QStringLiteral("new"),
                         QStringLiteral("-a"), QLatin1String(kWorkCalendar)};
        if (!alarm.isEmpty()) args << QStringLiteral("-m") << alarm;
        args << start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
             << QStringLiteral("1h") << title;
        khal.start(khal_, args);
        const bool done = khal.waitForFinished(60000) &&
                          khal.exitStatus() == QProcess::NormalExit && khal.exitCode() == 0;
        EXPECT_TRUE(done) << khal.readAll().toStdString();
        return done;
    }
    // The text of the Work calendar's file of the event with this title; empty
    // when there is none.
    QByteArray storeFileOf(const QString& title) const {
        const QDir dir(sandbox.store() + QLatin1Char('/') + QLatin1String(kWorkCalendar));
        for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = file.readAll();
            if (text.contains("\nSUMMARY:" + title.toUtf8() + "\r\n")) return text;
        }
        return {};
    }
    // The visible windows whose title matches `title` (a pattern).
    QStringList windowsNamed(const QString& title) {
        QByteArray out;
        desktop.xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), title},
                    &out);
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // An event is selected in the main window: Edit (its key, with the window
    // given the keyboard) opens the editor.
    void expectEditOpensTheSelectedEvent() {
        QString main;
        ASSERT_TRUE(waitFor([&] {
            const QStringList found = windowsNamed(QStringLiteral("^Zolt "));
            if (!found.isEmpty()) main = found.last();
            return !main.isEmpty();
        })) << "no window of Zolt came";
        ASSERT_TRUE(waitFor([&] {
            desktop.xdo({QStringLiteral("windowactivate"), main});
            return desktop.activeWindow() == main;
        })) << "the window never has the keyboard";
        desktop.key(QStringLiteral("ctrl+e"));
        EXPECT_TRUE(waitFor([&] {
            return !windowsNamed(QStringLiteral("^Edit Event$")).isEmpty();
        })) << "Edit opens no editor: no event is selected";
        shot(QStringLiteral("editing"));
        // The editor closes with its close key (Escape leaves it open).
        desktop.key(QStringLiteral("ctrl+w"));
        EXPECT_TRUE(waitFor([&] { return windowsNamed(QStringLiteral("^Edit Event$")).isEmpty(); }))
            << "the editor stays open after its close key";
    }
    // Waits for one notification on the screen, closes it as the user would,
    // and answers the summaries of all shown so far.
    QList<NotificationDaemon::Shown> takeOne() {
        EXPECT_TRUE(daemon.waitForDisplayed(1));
        EXPECT_TRUE(daemon.closeAll());
        EXPECT_TRUE(daemon.waitForDisplayed(0));
        return daemon.history();
    }

    const QString khal_ = QStandardPaths::findExecutable(QStringLiteral("khal"));
    NotificationDaemon daemon{desktop};
    std::unique_ptr<QProcess> service_;
    qint64 offset_ = 0;
};

TEST_F(RemindersJourney, AnAlarmAddedByKhalRemindsWithTheWindowOpenAndOpensItsWeek) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const QDateTime start = programNow().addSecs(2 * 3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Planning"), start));
    const QByteArray written = storeFileOf(QStringLiteral("Planning"));
    ASSERT_TRUE(written.contains("\nTRIGGER:-PT10M\r\n")) << written.toStdString();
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
    ASSERT_TRUE(khalNew(QStringLiteral("Review"), review));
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
    // The event is selected, also when it reached the week only after the move.
    expectEditOpensTheSelectedEvent();

    // Reminding wrote nothing into the store.
    EXPECT_EQ(storeFileOf(QStringLiteral("Planning")), written);
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(RemindersJourney, TheServiceRemindsWithoutAWindowAndGivesMissedAlarmsOnceAtItsNextStart) {
    // The window ran once (it wrote the settings), then only the service runs.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime start = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Call"), start));
    setClockTo(start.addSecs(-10 * 60));
    QList<NotificationDaemon::Shown> shown = takeOne();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].summary, QStringLiteral("Call"));

    // Nothing runs while three alarms come and go.
    stopService();
    const QDateTime later = programNow().addSecs(3 * 3600);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(khalNew(QStringLiteral("Missed %1").arg(i), later.addSecs(i * 600)));
    setClockTo(later.addSecs(3 * 3600));
    ASSERT_NO_FATAL_FAILURE(startService());
    shown = takeOne();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(countSummary(shown, QStringLiteral("3 missed reminders")), 1);

    // The next start gives them no more: only the new alarm comes.
    stopService();
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDateTime next = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Next"), next));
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
    ASSERT_TRUE(khalNew(QStringLiteral("Last"), last));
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
    ASSERT_TRUE(khalNew(QStringLiteral("Dentist"), start));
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
    ASSERT_TRUE(khalNew(QStringLiteral("After"), after));
    setClockTo(after.addSecs(-10 * 60));
    shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("After")), 1);
    EXPECT_EQ(countSummary(shown, QStringLiteral("Dentist")), 2);
}

// The window on the store and the service on a link to it are on one store:
// one of them reminds, once, and the service takes over when the window ends.
TEST_F(RemindersJourney, AStoreNamedThroughALinkHasOneReminderProcess) {
    const QString link = sandbox.root() + QStringLiteral("/store-link");
    ASSERT_TRUE(QFile::link(sandbox.store(), link));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(startService({{QStringLiteral("ZOLT_STORE_DIR"), link}}));
    const QDateTime first = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Linked"), first));
    setClockTo(first.addSecs(-10 * 60));
    QList<NotificationDaemon::Shown> shown = takeOne();
    // A second reminder of a later event comes after any second one of the
    // first would have.
    const QDateTime later = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Later"), later));
    setClockTo(later.addSecs(-10 * 60));
    shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("Linked")), 1);
    EXPECT_EQ(countSummary(shown, QStringLiteral("Later")), 1);
    EXPECT_EQ(service_->state(), QProcess::Running);

    // The window closes: the service, on the link, reminds from now on (it
    // did not stay silent for reading nothing through the link).
    ASSERT_NO_FATAL_FAILURE(quit());
    const QDateTime after = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("After"), after));
    setClockTo(after.addSecs(-10 * 60));
    shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("After")), 1);
    EXPECT_EQ(countSummary(shown, QStringLiteral("Linked")), 1);
}

// The processes of the reminder service that the background preference
// started on this test's settings (found by their environment: they are
// started detached, not by the test).
QList<qint64> preferenceServicesOn(const QString& defaults) {
    QList<qint64> pids;
    const QByteArray wanted =
        "ZOLT_DEFAULTS=" + QFileInfo(defaults).absoluteFilePath().toLocal8Bit();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly)) continue;
        if (cmdline.readAll().split('\0').contains("--from-preference") &&
            environ.readAll().split('\0').contains(wanted))
            pids << id;
    }
    return pids;
}

// The background preference's autostart entry runs `zolt`, the launcher the
// window was started through (not the window's program behind it), and the
// service that the window starts through it reminds with no window open.
TEST_F(RemindersJourney, TheBackgroundPreferenceStartsTheServiceThroughTheLauncher) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_TRUE(setBackgroundPreference(true));
    // The window makes sure of the entry and of the service as it starts.
    ASSERT_NO_FATAL_FAILURE(launch());
    QFile entry(sandbox.root() +
                QStringLiteral("/config/autostart/org.zolt.Zolt.Reminders.desktop"));
    ASSERT_TRUE(waitFor([&] { return entry.exists(); })) << "no autostart entry";
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(" " ZOLT_E2E_APP " --reminders --from-preference\n")))
        << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_TRUE(waitFor([&] { return !preferenceServicesOn(sandbox.defaults()).isEmpty(); }))
        << "the window started no reminder service";

    const QDateTime start = programNow().addSecs(3600);
    ASSERT_TRUE(khalNew(QStringLiteral("Standup"), start));
    setClockTo(start.addSecs(-10 * 60));
    const QList<NotificationDaemon::Shown> shown = takeOne();
    EXPECT_EQ(countSummary(shown, QStringLiteral("Standup")), 1);

    // Without its entry the service ends.
    ASSERT_TRUE(entry.remove());
    EXPECT_TRUE(waitFor([&] { return preferenceServicesOn(sandbox.defaults()).isEmpty(); }))
        << "the service outlives its entry";
}

// A reminder service whose lock cannot be had (its folder is a file) says
// why and ends with a failure, instead of "runs already".
TEST_F(RemindersJourney, AServiceWithoutItsLockSaysWhyAndFails) {
    ASSERT_TRUE(QDir().mkpath(sandbox.root() + QStringLiteral("/state")));
    QFile blocker(sandbox.root() + QStringLiteral("/state/zolt"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_TRUE(service_->waitForFinished(120000));
    const QString said = QString::fromLocal8Bit(service_->readAll());
    EXPECT_EQ(service_->exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(blocker.fileName())) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("already"))) << said.toStdString();
}

// "Open" in a reminder of the service, with no window of Zolt running, starts
// the window on the event: its week shows, the event selected (Edit opens it).
TEST_F(RemindersJourney, OpenFromTheServicesReminderStartsTheWindowOnTheEvent) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(quit());
    ASSERT_NO_FATAL_FAILURE(startService());
    const QDate day = QDate::currentDate().addDays(8);
    const QDateTime review(day, QTime(10, 0));
    ASSERT_TRUE(khalNew(QStringLiteral("Review"), review));
    setClockTo(review.addSecs(-10 * 60));
    ASSERT_TRUE(daemon.waitForDisplayed(1));
    ASSERT_TRUE(daemon.clickNewest());
    const QRect column = layout::weekColumn(day);
    const QRect block(column.x() + 4, layout::hourY(10) + 4, layout::kColumnWidth - 30,
                      layout::kHourHeight - 8);
    EXPECT_TRUE(waitForScreen(QStringLiteral("opened"), [&](const QImage& s) {
        return layout::eventPixels(s, block) >= block.width() * block.height() / 2;
    }));
    EXPECT_TRUE(daemon.waitForDisplayed(0));

    // The window that came has the event selected: Edit opens it.
    expectEditOpensTheSelectedEvent();
}

// An alarm added in the editor's alarm pane of the real window, with the
// keys: the file khal wrote gains one VALARM and is otherwise as it was, line
// for line, and the alarm reminds through the notification service.
TEST_F(RemindersJourney, AnAlarmAddedInTheEditorIsWrittenAndReminds) {
    // The program's day begins at 09:00 today, the event of this week at 11:00.
    const QDate today = QDate::currentDate();
    setClockTo(QDateTime(today, QTime(9, 0)));
    ASSERT_NO_FATAL_FAILURE(launch());
    const QDateTime start(today, QTime(11, 0));
    ASSERT_TRUE(khalNew(QStringLiteral("Budget"), start, QString()));
    const QByteArray before = storeFileOf(QStringLiteral("Budget"));
    ASSERT_FALSE(before.contains("VALARM")) << before.toStdString();

    // The event, selected in the week and opened with Edit.
    const QRect block(layout::weekColumn(today).x() + 4, layout::hourY(11) + 4,
                      layout::kColumnWidth - 30, layout::kHourHeight - 8);
    ASSERT_TRUE(waitForScreen(QStringLiteral("shown"), [&](const QImage& s) {
        return layout::eventPixels(s, block) >= block.width() * block.height() / 2;
    })) << "the event is not shown in the week";
    desktop.click(block.center());
    desktop.key(QStringLiteral("ctrl+e"));
    const QString title = QStringLiteral("^Edit Event$");
    ASSERT_TRUE(app->window(title).isValid()) << "Edit opens no editor";
    const auto editorActive = [&] {
        return app->windowIds(title).contains(desktop.activeWindow());
    };
    ASSERT_TRUE(waitFor(editorActive)) << "the editor never has the keyboard";
    const QRect placed = app->window(title);
    desktop.click(placed.topLeft() + QPoint(220, 24));  // the title field
    ASSERT_TRUE(waitFor(editorActive));
    // From the title, Tab passes the heads of the collapsed panes above the
    // alarms' (dates, repetition, place, people); Space discloses it, and Tab
    // and Space press its Add button.
    desktop.key(QStringLiteral("Tab Tab Tab Tab Tab space"));
    // The window grows by the pane.
    QRect grown;
    ASSERT_TRUE(waitFor([&] {
        grown = app->window(title, 1);
        return grown.height() > placed.height();
    })) << "the alarm pane does not open";
    desktop.key(QStringLiteral("Tab space"));
    shot(QStringLiteral("alarm-added"));
    // The window grows by the added alarm's row; then Save.
    ASSERT_TRUE(waitFor([&] { return app->window(title, 1).height() > grown.height(); }))
        << "Add adds no alarm";
    desktop.click(inWindow(app->window(title), 398, 22));
    QByteArray after;
    ASSERT_TRUE(waitFor([&] {
        after = storeFileOf(QStringLiteral("Budget"));
        return after.contains("VALARM");
    })) << "no alarm was saved: "
        << app->log().toStdString();
    EXPECT_TRUE(app->windowGone(title)) << "the editor stays open";

    QList<QByteArray> expected = keptLines(before);
    const qsizetype end = expected.indexOf("END:VEVENT\r");
    ASSERT_GE(end, 0);
    const QList<QByteArray> alarm{"BEGIN:VALARM\r", "ACTION:DISPLAY\r", "DESCRIPTION:Budget\r",
                                  "TRIGGER:-PT15M\r", "END:VALARM\r"};
    for (qsizetype i = 0; i < alarm.size(); ++i) expected.insert(end + i, alarm[i]);
    EXPECT_EQ(keptLines(after), expected) << after.toStdString();

    // At 10:45 the notification service shows it.
    setClockTo(start.addSecs(-15 * 60));
    const QList<NotificationDaemon::Shown> shown = takeOne();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].summary, QStringLiteral("Budget"));
    EXPECT_TRUE(shown[0].body.contains(QStringLiteral("11:00"))) << shown[0].body.toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
