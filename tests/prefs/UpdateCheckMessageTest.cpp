// An update check says in its window what it found out: the about window's
// "Check for Updates…" and the Updates pane's "Check Now", against a feed on
// the loopback address that is up to date, offers a newer version, cannot be
// reached or read, and without a feed at all.

#include "PrefsTestSupport.h"
#include "platform/foundation/Updater.h"
#include "platform/kit/Button.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "prefs/AboutWinController.h"
#include "prefs/PrefUpdate.h"
#include "support/LoopbackServer.h"

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace prefstest;

// Builds a raw HTTP/1.1 response around body. The reason phrase is "OK" for 200 and "Not Found"
// for every other status, which is why the 404 case expects "Not Found" in the message.
// Content-Length is the body's byte count, so "gone" is sent with a length of 4.
QByteArray feedReply(int status, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : "Not Found";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/xml\r\n" +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Builds a feed with two items. The first names 1.0.0 as an attribute on its enclosure, and the
// second names the given version as a z:version element. The cases expect only the given version
// in the message, so the check must not answer with 1.0.0. For the newer case it must compare part
// by part, because as text "2.10.0" sorts before the running "2.4.1".
QByteArray feedNaming(const QByteArray& version) {
    return R"(<?xml version="1.0"?><rss version="2.0" xmlns:z="urn:zolt:feed"><channel>)"
           R"(<item><title>Old</title><enclosure url="https://example.org/old" )"
           R"(z:version="1.0.0"/></item><item><title>Newest</title><z:version>)" +
           version + "</z:version></item></channel></rss>";
}

class UpdateCheckMessageFixture : public PrefsFixture {
protected:
    // Restores the shared updater's feed URL and timeout and drops the about controller, so no
    // loopback feed or finished window carries into the next test. The base TearDown runs last
    // because the steps before it still use delegate.
    void TearDown() override {
        AboutWinController::resetSharedWinControllerForTesting();
        foundation::Updater* updater = delegate->sparkleUpdater;
        updater->setFeedUrl(QUrl());
        updater->setFeedTimeout(foundation::Updater::kFeedTimeout);
        PrefsFixture::TearDown();
    }

    // Presses the window's check button and answers the line it shows once the
    // spinner has stopped.
    static QString checkIn(kit::Button* button, kit::ProgressIndicator* spinner,
                           kit::TextField* message) {
        // Each window must start with an empty result line. For that reason the about controller
        // is reset before the pane is checked.
        EXPECT_TRUE(message->stringValue().isEmpty());
        button->performClick();
        // The spinner is showing right after the click, so the check runs after performClick
        // returns. The result is read only once the spinner hides.
        EXPECT_FALSE(spinner->isHidden());
        // Waits for the spinner to hide, with a limit of 20 passed to waitUntil, so an unreachable
        // feed cannot hang the test.
        EXPECT_TRUE(testsupport::waitUntil([&] { return spinner->isHidden(); }, 20));
        EXPECT_FALSE(message->isHiddenOrHasHiddenAncestor());
        return message->stringValue();
    }
};

// Each outcome in both windows; the running version is 2.4.1.
TEST_F(UpdateCheckMessageFixture, BothWindowsSayWhatTheCheckFound) {
    // answer produces the loopback server's reply. A null answer with closedPort false means no
    // feed URL at all. closedPort points the URL at a port that nothing listens on. Every string
    // in says must appear in both windows' messages.
    struct Case {
        const char* what;
        std::function<QByteArray(const QByteArray&)> answer;  // none: no server, no feed
        bool closedPort;
        QStringList says;
    };
    const Case cases[] = {
        {"no feed in this build", nullptr, false, {"no update feed", "package manager"}},
        {"up to date",
         [](const QByteArray&) { return feedReply(200, feedNaming("2.4.1")); },
         false,
         {"up to date", "2.4.1"}},
        {"newer version",
         [](const QByteArray&) { return feedReply(200, feedNaming("2.10.0")); },
         false,
         {"2.10.0 is available", "2.4.1"}},
        {"missing feed",
         [](const QByteArray&) { return feedReply(404, "gone"); },
         false,
         {"failed", "could not reach the feed", "Not Found"}},
        {"nobody listening", nullptr, true, {"failed", "could not reach the feed", "refused"}},
        {"feed without versions",
         [](const QByteArray&) { return feedReply(200, "<rss><channel/></rss>"); },
         false,
         {"failed", "names no version"}},
    };
    // Both windows check through this one updater, so the feed URL set below serves both.
    foundation::Updater* updater = delegate->sparkleUpdater;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A server exists only for cases with an answer, and it is destroyed at the end of the
        // iteration.
        std::optional<testsupport::LoopbackServer> server;
        if (c.answer) {
            server.emplace(c.answer);
            updater->setFeedUrl(QUrl(server->url(QStringLiteral("/feed.xml"))));
        } else if (c.closedPort) {
            updater->setFeedUrl(QUrl(
                QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(testsupport::closedPort())));
        } else {
            updater->setFeedUrl(QUrl());
        }

        // The about window is checked first and then reset, so the pane below runs its own check
        // rather than showing the about window's result.
        AboutWinController* about = AboutWinController::sharedWinController();
        about->showWindow();
        const QString aboutSays =
            checkIn(about->gui_checkUpdates, about->gui_progress, about->gui_checkResult);
        AboutWinController::resetSharedWinControllerForTesting();

        PrefUpdate pane;
        // The pane must have built its view before its check button, spinner and message field are
        // used.
        ASSERT_NE(pane.paneView(), nullptr);
        pane.willShow();
        const QString paneSays =
            checkIn(pane.gui_checkNow, pane.gui_progress, pane.gui_checkResult);

        // Each expected fragment is checked in both messages. For example, the 404 case needs
        // "failed", "could not reach the feed" and "Not Found" in each.
        for (const QString& part : c.says) {
            EXPECT_TRUE(aboutSays.contains(part)) << aboutSays.toStdString();
            EXPECT_TRUE(paneSays.contains(part)) << paneSays.toStdString();
        }
        if (server) {
            // Two requests show that the pane fetched the feed again rather than reusing the about
            // window's result.
            EXPECT_EQ(server->heads.size(), 2);  // one request per window
        }
    }
}

}  // namespace
