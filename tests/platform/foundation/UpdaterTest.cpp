/*
 * Checks Updater's settings, which live in the standard Defaults. It also checks that each
 * checkForUpdates ends in exactly one report to the delegate: with no feed URL, when the server
 * never answers, and when a feed arrives. The report comes after the current event, not inside the
 * call. Finally UpdateCheckResult::ofFeed is checked on its own: it takes the newest version in a
 * feed and weighs it against the running version.
 */
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UpdateCheck.h"
#include "platform/foundation/Updater.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace foundation;

namespace {
// Counts the delegate reports and keeps the bytes of the last one, so a test can wait for a count
// and then look at what came.
struct Recorder final : UpdaterDelegate {
    int reports = 0;
    QByteArray feed;
    void updaterDidFinishLoadingAppcast(Updater*, const QByteArray& f) override {
        ++reports;
        feed = f;
    }
};
}  // namespace

TEST(Updater, SettingsLiveInTheDefaultsAndACheckWithoutFeedStillReports) {
    testsupport::TempDir dir;
    // The standard Defaults are pointed at a file in a fresh folder, so the values read below are
    // the first-start ones. These are no automatic checks and an interval of 86400 seconds, one
    // day.
    Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist")));
    Updater updater;
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_DOUBLE_EQ(updater.updateCheckInterval(), 86400.0);
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setAutomaticallyDownloadsUpdates(true);
    updater.setUpdateCheckInterval(604800);
    // Read back through Defaults::standard, not the updater, to show the setter wrote to the
    // defaults under automaticChecksKey.
    EXPECT_TRUE(Defaults::standard().boolForKey(Updater::automaticChecksKey));
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
    EXPECT_DOUBLE_EQ(updater.updateCheckInterval(), 604800.0);

    Recorder recorder;
    updater.setDelegate(&recorder);
    updater.checkForUpdates();
    EXPECT_EQ(recorder.reports, 0);  // reported after the current event, like a real load
    EXPECT_TRUE(testsupport::waitUntil([&] { return recorder.reports == 1; }));
    // Called again with no path before the folder holding the file goes away at the end of the
    // scope.
    Defaults::resetStandard();
}

TEST(Updater, AFeedServerThatNeverAnswersEndsTheCheckAsFailed) {
    testsupport::TrustedCertificate trust;
    // The same check runs over plain HTTP and over TLS. The trust object is kept for both rounds.
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        // The handler returns no bytes, so the server takes the request but sends no reply.
        testsupport::LoopbackServer silent([](const QByteArray&) { return QByteArray(); }, tls);
        Updater updater;
        EXPECT_DOUBLE_EQ(updater.feedTimeout(), 30.0);
        updater.setFeedUrl(QUrl(silent.url(QStringLiteral("/feed.xml"))));
        // Cut from the 30-second default, so the time-out ends the check long before waitUntil's
        // limit of 20.
        updater.setFeedTimeout(0.5);
        Recorder recorder;
        updater.setDelegate(&recorder);
        foundation::LogCapture log;
        updater.checkForUpdates();
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.reports == 1; }, 20));
        // A failed check still reports, with an empty feed.
        EXPECT_TRUE(recorder.feed.isEmpty());
        EXPECT_EQ(silent.heads.size(), 1);  // the request came, over TLS too
        EXPECT_TRUE(log.contains(QStringLiteral("update check failed: the feed did not come")));
        // Nothing more can come once the request and its time-out are gone.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return updater.findChildren<QNetworkReply*>().isEmpty(); }));
        // After the reply and its time-out are gone, the count must still be 1: the time-out and a
        // late reply do not each report.
        EXPECT_EQ(recorder.reports, 1);
    }
}

TEST(Updater, AFeedThatComesIsReported) {
    testsupport::LoopbackServer server(
        [](const QByteArray&) { return testsupport::reply(200, "OK"); });
    Updater updater;
    updater.setFeedUrl(QUrl(server.url(QStringLiteral("/feed.xml"))));
    Recorder recorder;
    updater.setDelegate(&recorder);
    updater.checkForUpdates();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.reports == 1; }, 20));
    // The delegate receives the fetched bytes unparsed. Turning them into a version is ofFeed's
    // work, and ofFeed gives Failed for this same "ok" below.
    EXPECT_EQ(recorder.feed, "ok");
}

// A feed's newest version, from `version` elements and enclosures' `version`
// attributes in any namespace, weighed by its numbers against the running one.
TEST(Updater, TheFeedsNewestVersionIsWeighedAgainstTheRunningOne) {
    using Outcome = UpdateCheckResult::Outcome;
    // Every case is weighed against a running 2.4.1. An equal version and an older one are both
    // UpToDate. In the namespaced feed, 2.10 beats 2.9.9 because the parts compare as numbers, 10
    // > 9, where a string compare would pick 2.9.9. A feed with no version, or one that is not
    // XML, is Failed with an empty version.
    const struct {
        const char* feed;
        Outcome outcome;
        const char* version;
    } cases[] = {
        {R"(<rss><channel><item><version>2.4.1</version></item></channel></rss>)",
         Outcome::UpToDate, "2.4.1"},
        {R"(<rss><channel><item><version>2.4.0</version></item></channel></rss>)",
         Outcome::UpToDate, "2.4.0"},
        {R"(<rss xmlns:z="urn:z"><item><enclosure z:version="2.10"/></item>)"
         R"(<item><z:version>2.9.9</z:version></item></rss>)",
         Outcome::NewerVersion, "2.10"},
        {R"(<rss><channel><title>nothing</title></channel></rss>)", Outcome::Failed, ""},
        {"ok", Outcome::Failed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        const UpdateCheckResult result = UpdateCheckResult::ofFeed(c.feed, QStringLiteral("2.4.1"));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.version, QString::fromLatin1(c.version));
        // A reason is given exactly when the outcome is Failed.
        EXPECT_EQ(result.reason.isEmpty(), c.outcome != Outcome::Failed)
            << result.reason.toStdString();
    }
}
