/*
 * Builds the state each end-to-end journey starts from and drives the program on it. SetUp fixes
 * the time zone and language, checks for the desktop tools, removes old screenshots and starts the
 * desktop. launch() writes the hand-made store and settings once, hashes the store, and then
 * startAndSettle() starts App and waits until the screen stops changing. The free functions write
 * event files as another program would and read the store back, so journeys can check properties.
 * storeChanges() compares the launch hashes with the store now, and TearDown keeps a screenshot
 * and the program's log when a journey failed.
 */
#include "e2e/Fixture.h"

#include "e2e/MainLayout.h"
#include "support/StoreBuilder.h"
#include "support/TestTimes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <iostream>

#include <time.h>

namespace e2e {

namespace {

using testtimes::icalUtc;

// One entry of the settings' calendar list, always selected; launch() gives work Sequence 0, marks
// 1, and each extra calendar the number of entries before it.
QVariantMap calendarEntry(const QString& name, int type, int sequence) {
    return {{QStringLiteral("Name"), name},
            {QStringLiteral("Selected"), true},
            {QStringLiteral("Calendar Type"), type},
            {QStringLiteral("Sequence"), sequence}};
}

}  // namespace

QByteArray eventFile(const QString& uid, const QString& title, const QDateTime& start, int minutes,
                     const QString& rule) {
    // The arguments fill %1 to %5 in order, so DTSTAMP and DTSTART are the same instant; DTEND
    // lies minutes*60 seconds later, e.g. 60 minutes gives 3600.
    QString text =
        QStringLiteral(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//other program//EN\r\n"
            "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:%2\r\nDTSTART:%3\r\nDTEND:%4\r\n"
            "SUMMARY:%5\r\n")
            .arg(uid, icalUtc(start), icalUtc(start), icalUtc(start.addSecs(minutes * 60)), title);
    // The rule text goes into RRULE as given; an empty rule leaves the event non-recurring.
    if (!rule.isEmpty()) text += QStringLiteral("RRULE:") + rule + QStringLiteral("\r\n");
    text += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
    return text.toUtf8();
}

QByteArray allDayEventFile(const QString& uid, const QString& title, const QDate& day,
                           const QString& location) {
    // DTSTAMP reuses %2 with a fixed 08:00 UTC time; DTEND is the following day, so the event
    // covers exactly `day`.
    const QString date = day.toString(QStringLiteral("yyyyMMdd"));
    QString text = QStringLiteral(
                       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//other program//EN\r\n"
                       "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:%2T080000Z\r\nDTSTART;VALUE=DATE:%2\r\n"
                       "DTEND;VALUE=DATE:%3\r\nSUMMARY:%4\r\n")
                       .arg(uid, date, day.addDays(1).toString(QStringLiteral("yyyyMMdd")), title);
    if (!location.isEmpty())
        text += QStringLiteral("LOCATION:") + location + QStringLiteral("\r\n");
    text += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
    return text.toUtf8();
}

QMap<QString, QString> storeEvents(const Sandbox& sandbox, const QString& calendar) {
    QMap<QString, QString> events;
    const QDir dir(sandbox.store() + u'/' + calendar);
    // Only regular *.ics files are read; a file that fails to open is left out of the map without
    // notice.
    for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        // Removing CRLF plus one space unfolds continuation lines, so a property split across
        // lines reads as one.
        if (f.open(QIODevice::ReadOnly))
            events.insert(
                name, QString::fromUtf8(f.readAll()).replace(QStringLiteral("\r\n "), QString()));
    }
    return events;
}

QString property(const QString& eventText, const QString& name) {
    // The match is anchored at the text's start or after a newline, and the escaped name makes ";"
    // and "=" literal; the first such line wins, e.g. "SUMMARY:Planning\r\n" gives "Planning", and
    // a present but empty property gives an empty, non-null string.
    const QRegularExpression line(QStringLiteral("(?:^|\\n)") + QRegularExpression::escape(name) +
                                  QStringLiteral(":([^\\r\\n]*)"));
    const QRegularExpressionMatch match = line.match(eventText);
    return match.hasMatch() ? match.captured(1) : QString();
}

void JourneyFixture::SetUp() {
    // The journeys' times and texts are those of one place and language,
    // whatever the machine's: the program started here inherits them.
    qputenv("TZ", "Europe/Berlin");
    qputenv("LANG", "en_US.UTF-8");
    // tzset makes this test process's own C time functions read the new TZ as well.
    tzset();
    // The first missing tool ends SetUp, so the desktop is never started.
    for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool", "import"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            << tool << " is missing: tools/setup.sh installs what the journeys need";
    // The screenshots of an earlier run of this journey go.
    QDir artefacts(artefactFolder());
    for (const QString& old :
         artefacts.entryList({journeyName() + QStringLiteral("-*.png")}, QDir::Files))
        artefacts.remove(old);
    // The main window fills the screen with its parts where MainLayout says.
    desktop.setMainWindowUndecorated(true);
    QString why;
    ASSERT_TRUE(desktop.start(&why)) << why.toStdString();
}

void JourneyFixture::TearDown() {
    // The screenshot and log are taken only for a failed test whose program still runs, and before
    // app.reset() releases the App.
    if (app && app->running() && HasFailure()) {
        shot(QStringLiteral("at-failure"));
        std::cerr << "zolt said:\n" << app->log().toStdString() << std::endl;
    }
    app.reset();
}

QString JourneyFixture::journeyName() const {
    return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

void JourneyFixture::addCalendar(const QString& folder, const QString& title, const QString& color,
                                 CalendarType type) {
    extraCalendars << ExtraCalendar{folder, title, color, type};
}

namespace {

// The window fills the screen (no window manager moves it).
QVariantMap windowFillingTheScreen() {
    // Weeks begin on Monday and dates are written day first, as the journeys'
    // layouts expect, whatever the language's locale would choose.
    return {{QStringLiteral("NSWindow Frame MainWindow"),
             QStringLiteral("{{0, 0}, {%1, %2}}").arg(Desktop::kWidth).arg(Desktop::kHeight)},
            {QStringLiteral("AppPref General"),
             QVariantMap{{QStringLiteral("Week Begins on Sunday"), false},
                         {QStringLiteral("Use US Date Format"), false}}}};
}

}  // namespace

void JourneyFixture::launch() {
    // The flag makes a second launch() after quit() reuse the store as the program left it;
    // storeAtLaunch keeps the hashes of the first launch, so storeChanges() counts from there.
    if (!storeWritten) {
        storeWritten = true;
        const testsupport::StoreBuilder store(sandbox.store());
        store.addCalendar(QString::fromLatin1(kWorkCalendar), QStringLiteral("Work"),
                          QStringLiteral("#1f6fd0"));
        store.addCalendar(QString::fromLatin1(kMarkCalendar), QStringLiteral("Marks"),
                          QStringLiteral("#dc1e1e"));
        QVariantMap calendars{
            {QString::fromLatin1(kWorkCalendar), calendarEntry(QStringLiteral("Work"), kNormal, 0)},
            {QString::fromLatin1(kMarkCalendar),
             calendarEntry(QStringLiteral("Marks"), kMarkerStore, 1)}};
        for (const ExtraCalendar& extra : extraCalendars) {
            store.addCalendar(extra.folder, extra.title, extra.color);
            // calendars.size() is read before the insert, so the first extra calendar gets
            // Sequence 2, the next 3.
            calendars.insert(extra.folder,
                             calendarEntry(extra.title, extra.type, int(calendars.size())));
        }
        // The marker lives in the marks calendar; its colour components equal kMarkerColor.
        const QVariantMap marker{{QStringLiteral("Name"), QStringLiteral("Vacation")},
                                 {QStringLiteral("Selected"), true},
                                 {QStringLiteral("Description"), QString()},
                                 {QStringLiteral("Color"), QStringLiteral("220 30 30 1.000000")},
                                 {QStringLiteral("Type"), 1},
                                 {QStringLiteral("Calendar"), QString::fromLatin1(kMarkCalendar)},
                                 {QStringLiteral("Sequence"), 0}};
        // The assistant that looks for missing stores stays closed.
        QVariantMap settings = windowFillingTheScreen();
        // Inserting a map merges its keys into the window settings already in `settings`.
        settings.insert(QVariantMap{{QStringLiteral("Check Config at Startup"), false},
                                    {QStringLiteral("AppPref Calendars"), calendars},
                                    {QStringLiteral("AppPref Markers"),
                                     QVariantMap{{QString::fromLatin1(kMarkerUid), marker}}}});
        // A failed write returns from launch() here, so the program is not started on half-written
        // settings.
        ASSERT_TRUE(sandbox.writeDefaults(settings));
        storeAtLaunch = hashFiles(sandbox.store());
    }
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
}

void JourneyFixture::launchOnEmptyStore() {
    // Marking the store as written keeps a later launch() from writing the hand-made store onto
    // this empty one.
    storeWritten = true;
    ASSERT_TRUE(sandbox.writeDefaults(windowFillingTheScreen()));
    storeAtLaunch = hashFiles(sandbox.store());
    ASSERT_NO_FATAL_FAILURE(startAndSettle());
}

void JourneyFixture::startAndSettle() {
    app = std::make_unique<App>(desktop, sandbox);
    // The extra variables must be set before start() for the program to inherit them.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        app->setEnvironment(it.key(), it.value());
    QString why;
    ASSERT_TRUE(app->start(&why)) << why.toStdString();
    // Drawn once three screens in a row are the same: a busy machine may leave
    // the window unchanged for one look while the program is still drawing.
    QByteArray previous;
    int same = 0;
    const bool settled = waitFor(
        [&] {
            const QImage image = desktop.grab();
            const QByteArray now = QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char*>(image.constBits()),
                               image.sizeInBytes()),
                QCryptographicHash::Sha1);
            // A null grab or a changed hash resets the count: the first grab leaves 0, the second
            // equal one gives 1, the third 2, which ends the wait.
            same = !image.isNull() && now == previous ? same + 1 : 0;
            previous = now;
            return same >= 2;
        },
        120);
    ASSERT_TRUE(settled) << "the window keeps changing";
    const QImage launched = shot(QStringLiteral("launched"));
    // With standardLayout false only the screenshot is taken and the layout is not checked.
    ASSERT_TRUE(!standardLayout || layout::matches(launched)) << "the main window's layout moved";
}

void JourneyFixture::quit() {
    QString why;
    ASSERT_TRUE(app->quit(&why)) << why.toStdString();
}

bool JourneyFixture::clickOpeningMenu(QPoint at, int button) {
    // The window count before the click is the baseline; the result is false when no new window
    // appears within waitFor's default time.
    const qsizetype before = app->windowIds(QString()).size();
    desktop.click(at, 1, button);
    return waitFor([&] { return app->windowIds(QString()).size() > before; });
}

QImage JourneyFixture::shot(const QString& name) {
    return desktop.shot(journeyName(), name);
}

bool JourneyFixture::waitForScreen(const QString& name,
                                   const std::function<bool(const QImage&)>& check,
                                   double seconds) {
    // The last grab is kept even when the wait times out, so the screen that failed the check is
    // saved under `name`.
    QImage last;
    const bool ok = waitFor(
        [&] {
            last = desktop.grab();
            return !last.isNull() && check(last);
        },
        seconds);
    desktop.keep(journeyName(), name, last);
    return ok;
}

QStringList JourneyFixture::storeChanges() const {
    // Hashes of the store now are compared against those taken before the program started.
    return changedFiles(storeAtLaunch, hashFiles(sandbox.store()));
}

}  // namespace e2e
