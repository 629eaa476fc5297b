// The main window with the keyboard alone, under a real window manager: F6
// goes to the week, an arrow selects its event, Ctrl+E opens it, and the
// title typed is saved by Return on the focused Save button.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"
#include "support/TestTimes.h"

using namespace e2e;

namespace {

using testtimes::icalUtc;

QByteArray meetingFile(const QDate& today) {
    const QDateTime start(today, QTime(11, 0));
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\n"
               "VERSION:2.0\r\n"
               "PRODID:-//e2e//other program//EN\r\n"
               "BEGIN:VEVENT\r\n"
               "UID:planning-1\r\n"
               "DTSTAMP:%1\r\n"
               "DTSTART:%1\r\n"
               "DTEND:%2\r\n"
               "SUMMARY:Planning\r\n"
               "END:VEVENT\r\n"
               "END:VCALENDAR\r\n")
        .arg(icalUtc(start), icalUtc(start.addSecs(3600)))
        .toUtf8();
}

}  // namespace

TEST_F(JourneyFixture, AnEventReachedSelectedAndRenamedWithTheKeyboardAlone) {
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(sandbox.writeStoreFile(QStringLiteral("work/planning-1.ics"), meetingFile(today)));
    ASSERT_NO_FATAL_FAILURE(launch());
    const QRect meeting(layout::weekColumn(today).x() + 4, layout::hourY(11) + 4,
                        layout::kColumnWidth - 30, layout::kHourHeight - 8);
    ASSERT_TRUE(waitForScreen(QStringLiteral("shown"), [&](const QImage& s) {
        return layout::eventPixels(s, meeting) >= meeting.width() * meeting.height() / 2;
    })) << "the meeting is not shown in the week";

    // The year page has the keyboard after the start; F6 takes it to the
    // week, where Down selects the week's one event, and Ctrl+E opens it.
    desktop.key(QStringLiteral("F6"));
    shot(QStringLiteral("week-focused"));
    desktop.key(QStringLiteral("Down"));
    desktop.key(QStringLiteral("ctrl+e"));
    const QRect editor = app->window(QStringLiteral("^Edit Event$"));
    ASSERT_TRUE(editor.isValid()) << "Edit opens no editor: no event was selected";
    const auto editorActive = [&] {
        return app->windowIds(QStringLiteral("^Edit Event$")).contains(desktop.activeWindow());
    };
    ASSERT_TRUE(waitFor(editorActive)) << "the editor never has the keyboard";
    shot(QStringLiteral("editor"));

    // The title holds the keyboard; Shift+Tab goes from it to Save, and
    // Return there saves.
    desktop.key(QStringLiteral("ctrl+a"));
    desktop.type(QStringLiteral("Roadmap"));
    desktop.key(QStringLiteral("shift+Tab"));
    shot(QStringLiteral("save-focused"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(app->windowGone(QStringLiteral("^Edit Event$"))) << "Return did not save";
    QString after;
    ASSERT_TRUE(waitFor([&] {
        after = storeEvents(sandbox, QLatin1String(kWorkCalendar))
                    .value(QStringLiteral("planning-1.ics"));
        return after.contains(QStringLiteral("Roadmap"));
    })) << after.toStdString();
    EXPECT_EQ(property(after, QStringLiteral("SUMMARY")), QStringLiteral("Roadmap"));
    ASSERT_NO_FATAL_FAILURE(quit());
}
