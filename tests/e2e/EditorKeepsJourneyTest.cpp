// An event written by another program, with what the editor shows only in
// part (a nameless attendee, a name holding a comma, a percent-encoded link,
// a moved occurrence), renamed through the real window: the save changes the
// title and the stamps, and every other line of the file stays as it was.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"
#include "support/TestTimes.h"

#include <QRegularExpression>

using namespace e2e;

namespace {

using testtimes::icalUtc;

// A weekly meeting from last week on at 11:00; last week's was moved to 15:00.
QByteArray meetingFile(const QDate& today) {
    const QDateTime first(today.addDays(-7), QTime(11, 0));
    const QDateTime moved(today.addDays(-7), QTime(15, 0));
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
               "RRULE:FREQ=WEEKLY;COUNT=4\r\n"
               "ATTENDEE;PARTSTAT=ACCEPTED:mailto:carl@example.org\r\n"
               "ATTENDEE;CN=\"Doe, John\";PARTSTAT=TENTATIVE;RSVP=TRUE:mailto:john@example.org\r\n"
               "URL:https://example.org/team%20notes/agenda\r\n"
               "END:VEVENT\r\n"
               "BEGIN:VEVENT\r\n"
               "UID:planning-1\r\n"
               "DTSTAMP:%1\r\n"
               "RECURRENCE-ID:%1\r\n"
               "DTSTART:%3\r\n"
               "DTEND:%4\r\n"
               "SUMMARY:Planning (moved)\r\n"
               "END:VEVENT\r\n"
               "END:VCALENDAR\r\n")
        .arg(icalUtc(first), icalUtc(first.addSecs(3600)), icalUtc(moved),
             icalUtc(moved.addSecs(3600)))
        .toUtf8();
}

// The lines of a file with its folded lines joined, without the stamps and
// the title that a renaming save changes.
QStringList keptLines(const QString& text) {
    QStringList out;
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    static const QRegularExpression nameEnd(QStringLiteral("[:;]"));
    QString joined = text;
    joined.replace(QRegularExpression(QStringLiteral("\r?\n ")), QString());
    for (const QString& line : joined.split(lineEnd, Qt::SkipEmptyParts)) {
        const QString name = line.section(nameEnd, 0, 0);
        if (name == QLatin1String("SUMMARY") || name == QLatin1String("DTSTAMP") ||
            name == QLatin1String("LAST-MODIFIED") || name == QLatin1String("SEQUENCE"))
            continue;
        out << line;
    }
    return out;
}

}  // namespace

TEST_F(JourneyFixture, RenamingAnEventChangesOnlyItsTitle) {
    const QDate today = QDate::currentDate();
    const QString path = QStringLiteral("work/planning-1.ics");
    const QByteArray before = meetingFile(today);
    ASSERT_TRUE(sandbox.writeStoreFile(path, before));
    ASSERT_NO_FATAL_FAILURE(launch());

    // This week's meeting is selected in the week and opened with Edit.
    const QRect meeting(layout::weekColumn(today).x() + 4, layout::hourY(11) + 4,
                        layout::kColumnWidth - 30, layout::kHourHeight - 8);
    ASSERT_TRUE(waitForScreen(QStringLiteral("shown"), [&](const QImage& s) {
        return layout::eventPixels(s, meeting) >= meeting.width() * meeting.height() / 2;
    })) << "the meeting is not shown in the week";
    desktop.click(meeting.center());
    desktop.key(QStringLiteral("ctrl+e"));
    const QRect editor = app->window(QStringLiteral("^Edit Event$"));
    ASSERT_TRUE(editor.isValid()) << "Edit opens no editor";
    shot(QStringLiteral("editor"));

    // Keys go to the window that has the keyboard: the editor takes it before
    // the title is typed (on a busy machine the window manager may hand it
    // over some time after the window shows).
    const auto editorActive = [&] {
        return app->windowIds(QStringLiteral("^Edit Event$")).contains(desktop.activeWindow());
    };
    ASSERT_TRUE(waitFor(editorActive)) << "the editor never has the keyboard";
    // Where the editor lies now that it has the keyboard.
    const QRect placed = app->window(QStringLiteral("^Edit Event$"));
    ASSERT_TRUE(placed.isValid()) << "the editor closed";

    // Only the title changes.
    desktop.click(placed.topLeft() + QPoint(220, 24));
    ASSERT_TRUE(waitFor(editorActive)) << "the click on the title left the editor";
    desktop.key(QStringLiteral("ctrl+a"));
    desktop.type(QStringLiteral("Roadmap"));
    desktop.click(inWindow(placed, 398, 22));  // Save
    ASSERT_TRUE(app->windowGone(QStringLiteral("^Edit Event$"))) << "the editor stays open";

    QString after;
    ASSERT_TRUE(waitFor([&] {
        after = storeEvents(sandbox, QLatin1String(kWorkCalendar))
                    .value(QStringLiteral("planning-1.ics"));
        return after.contains(QStringLiteral("Roadmap"));
    })) << after.toStdString();
    EXPECT_EQ(property(after, QStringLiteral("SUMMARY")), QStringLiteral("Roadmap"));
    EXPECT_EQ(keptLines(after), keptLines(QString::fromUtf8(before))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("SUMMARY:Planning (moved)"))) << after.toStdString();

    ASSERT_NO_FATAL_FAILURE(quit());
}
