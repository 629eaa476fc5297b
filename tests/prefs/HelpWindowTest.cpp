// The help window: its pages, and back and forward along the history.
#include "platform/foundation/Localized.h"
#include "platform/kit/Button.h"
#include "platform/kit/HelpBrowser.h"
#include "platform/kit/Window.h"
#include "prefs/HelpWinController.h"
#include "support/TestSupport.h"

#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

class HelpWindowFixture : public ::testing::Test {
protected:
    void TearDown() override { HelpWinController::resetSharedWinControllerForTesting(); }

    static QString page() {
        return HelpWinController::sharedWinController()->browser()->currentURL().fileName();
    }
};

TEST_F(HelpWindowFixture, BackAndForwardFollowTheHistory) {
    auto* help = HelpWinController::sharedWinController();
    help->showWindow();
    ASSERT_TRUE(help->window()->isVisible());
    EXPECT_EQ(page(), "index.html");
    EXPECT_FALSE(help->backButton()->isEnabled());
    EXPECT_FALSE(help->forwardButton()->isEnabled());

    // A sheet's Help button opens "storage" as a new entry of the history.
    help->showWindowWithFile("storage");
    EXPECT_EQ(page(), "storage.html");
    EXPECT_TRUE(help->backButton()->isEnabled());
    EXPECT_FALSE(help->forwardButton()->isEnabled());
    testsupport::saveForInspection(help->window()->widget()->grab().toImage(), "help-storage");

    help->goBack();
    EXPECT_EQ(page(), "index.html");
    EXPECT_FALSE(help->backButton()->isEnabled());
    EXPECT_TRUE(help->forwardButton()->isEnabled());
    help->goForward();
    EXPECT_EQ(page(), "storage.html");
    EXPECT_FALSE(help->forwardButton()->isEnabled());

    // Home loads the start page again, after the others.
    help->goHome();
    EXPECT_EQ(page(), "index.html");
    EXPECT_TRUE(help->backButton()->isEnabled());
    help->goBack();
    EXPECT_EQ(page(), "storage.html");
}

TEST_F(HelpWindowFixture, AnUnknownPageIsReportedAndTheShownOneStays) {
    auto* help = HelpWinController::sharedWinController();
    help->showWindowWithFile("storage");
    foundation::LogCapture log;
    help->showWindowWithFile("nowhere");
    EXPECT_TRUE(log.contains("nowhere"));
    EXPECT_EQ(page(), "storage.html");
}

}  // namespace

// The start page tells what the program does: the week is below the year,
// dragging selects days and marks come from the context menu's Mark As, whose
// title the page uses as the menu shows it.
TEST_F(HelpWindowFixture, TheStartPageDescribesWhatTheViewsDo) {
    auto* help = HelpWinController::sharedWinController();
    help->showWindow();
    ASSERT_EQ(page(), "index.html");
    const QString text = help->browser()->textBrowser()->toPlainText().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("with a week below it"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("beside")));
    EXPECT_TRUE(text.contains(QStringLiteral("drag across days to select")));
    EXPECT_FALSE(text.contains(QStringLiteral("to mark them")));
    const QString markAs = foundation::localized(QStringLiteral("yvcmMarkAs"), QString());
    ASSERT_FALSE(markAs.isEmpty());
    EXPECT_TRUE(
        text.contains(QStringLiteral("right-click them and choose the marker under ") + markAs));
}
