// A subscription made on the command line before the window starts: the
// window refreshes it at start, lists its calendar and shows its events, and
// khal lists the same folder.
#include "e2e/Fixture.h"
#include "e2e/MainLayout.h"

#include "support/FeedServer.h"
#include "support/Khal.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace e2e;

TEST_F(JourneyFixture, ASubscriptionIsRefreshedWhenTheWindowStarts) {
    const QDate today = QDate::currentDate();
    // Noon today written as a local DTSTART without a zone letter, e.g. 20240311T120000 for 11
    // March 2024, so the feed's one-hour event falls in today's week column at 12:00, where the
    // noon check looks for it.
    const QByteArray start = today.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T120000";
    testsupport::FeedServer server;
    server.publish(QStringLiteral("/garden.ics"),
                   "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Club//EN\r\n"
                   "X-WR-CALNAME:Garden club\r\nX-APPLE-CALENDAR-COLOR:#2E9E44\r\n"
                   "BEGIN:VEVENT\r\nUID:mow\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" +
                       start +
                       "\r\nDURATION:PT1H\r\nSUMMARY:Mow the lawn\r\nEND:VEVENT\r\n"
                       "END:VCALENDAR\r\n",
                   "\"1\"");
    // As `zolt --subscribe` leaves it before its first refresh.
    const QJsonObject subscription{
        {QStringLiteral("id"), QStringLiteral("club")},
        {QStringLiteral("url"), server.url(QStringLiteral("/garden.ics"))},
        {QStringLiteral("folder"), QStringLiteral("subscription-club")},
        {QStringLiteral("store"), sandbox.store()},
        {QStringLiteral("interval"), 60}};
    // The subscriptions file is written before launch, so the window finds the entry at start-up
    // and has to refresh it then; the single subscription is wrapped in a version 1 document with
    // a subscriptions array.
    ASSERT_TRUE(testsupport::writeFile(
        sandbox.root() + QStringLiteral("/subscriptions.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                  {QStringLiteral("subscriptions"), QJsonArray{subscription}}})
            .toJson()));
    ASSERT_NO_FATAL_FAILURE(launch());

    const QRect column = layout::weekColumn(today);
    // The 12:00 to 13:00 hour of today's column, inset 4 points on every side and narrowed by 30,
    // so grid lines and the column's edges stay outside the sampled area.
    const QRect noon(column.x() + 4, layout::hourY(12) + 4, layout::kColumnWidth - 30,
                     layout::kHourHeight - 8);
    EXPECT_TRUE(waitForScreen(QStringLiteral("refreshed"), [&](const QImage& s) {
        // More than 20 green pixels in the source list show that the calendar is listed, and a
        // noon box at least half green shows that its event is drawn in the feed's colour.
        return countPixels(s, QRect(0, 90, 200, 200), isGreenish) > 20 &&
               countPixels(s, noon, isGreenish) >= noon.width() * noon.height() / 2;
    }));
    const QString folder = sandbox.store() + QStringLiteral("/subscription-club");
    // Exactly one .ics file in the subscription folder: the feed's single event was stored once,
    // not duplicated by repeated refreshes.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files).size(), 1);
    // headsFor records exactly one entry for the feed's path while the window starts.
    EXPECT_EQ(server.headsFor(QStringLiteral("/garden.ics")).size(), 1);
    // The khal cross-check runs only where a khal program is found; without one, this part of the
    // test is skipped and nothing fails.
    if (!testsupport::Khal::program().isEmpty()) {
        testsupport::Khal khal;
        QString why;
        // Lists one day starting today from the subscription folder; why collects khal's
        // diagnostics, which are printed with the listing if the title is missing.
        const QString listed =
            khal.list(folder, today.toString(QStringLiteral("yyyy-MM-dd")), 1, &why);
        EXPECT_TRUE(listed.contains(QStringLiteral("Mow the lawn")))
            << listed.toStdString() << why.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(quit());
}
