// The about window: the version and date texts, the filled window, and the
// update check's spinner.

#include "BuildInfo.h"
#include "PrefsTestSupport.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/kit/Button.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "prefs/AboutWinController.h"

namespace {

using namespace prefstest;

// Resets the shared about controller before the base teardown, so the next test's
// sharedWinController call starts from a reset state.
class AboutWinControllerFixture : public PrefsFixture {
protected:
    void TearDown() override {
        AboutWinController::resetSharedWinControllerForTesting();
        PrefsFixture::TearDown();
    }
};

TEST_F(AboutWinControllerFixture, VersionTexts) {
    // Each pair is an input and its expected text: "2.1" is padded to "2.1.0", while "v2.1" and ""
    // give "0.0.0" and "3.x.9" keeps only "3" before zeros.
    const std::pair<QString, QString> cases[] = {
        {"2.1.357", "2.1.357"}, {"2.1", "2.1.0"},   {"v2.1", "0.0.0"},
        {"", "0.0.0"},          {"3.x.9", "3.0.0"},
    };
    // Streaming the input names the failing case in the message.
    for (const auto& [version, text] : cases)
        EXPECT_EQ(AboutWinController::stringFromVersionString(version), text)
            << version.toStdString();
}

// The window names the version of the build as the command line's --version
// and the metainfo do.
TEST_F(AboutWinControllerFixture, ShowsTheBuildsVersion) {
    // Feeds the bundle's CFBundleVersion into the delegate, so the window's text can be checked
    // against the build's ZOLT_VERSION.
    AppDelegate::setAppVersionForTesting(
        foundation::Bundle::infoValue(QStringLiteral("CFBundleVersion")).toString());
    AboutWinController* about = AboutWinController::sharedWinController();
    about->showWindow();
    EXPECT_TRUE(about->gui_version->stringValue().startsWith(QStringLiteral(ZOLT_VERSION " - ")))
        << about->gui_version->stringValue().toStdString();
}

// The build date is written in the date order of the preferences, whatever
// the first language.
TEST_F(AboutWinControllerFixture, DateTextsFollowTheDateOrderPreference) {
    const MyDatePtr date = MyDate::dateWithDayMonthYear(5, 3, 2013);
    // The date is day 5, month 3, so month first gives "3/5/2013" and day first gives "5.3.2013",
    // whatever the language list, even an empty one.
    const std::tuple<QVariant, bool, QString> cases[] = {
        {QVariantList{"en", "de"}, true, "3/5/2013"},
        {QVariantList{"en", "de"}, false, "5.3.2013"},
        {QVariantList{"de"}, true, "3/5/2013"},
        {QVariantList{}, false, "5.3.2013"},
    };
    for (const auto& [languages, monthFirst, text] : cases) {
        foundation::Defaults::standard().setObject(QStringLiteral("AppleLanguages"), languages);
        // Replaces the whole general group with a map holding only the date-order key.
        foundation::Defaults::standard().setObject(
            PrefGroups::general, QVariantMap{{GeneralPrefs::useUSDateFormat.name(), monthFirst}});
        EXPECT_EQ(AboutWinController::stringFromMyDate(*date), text);
    }
}

TEST_F(AboutWinControllerFixture, ShowsTheFilledWindowAndTheSpinnerStopsAfterTheCheck) {
    AboutWinController* about = AboutWinController::sharedWinController();
    // A second call must hand back the same controller.
    EXPECT_EQ(AboutWinController::sharedWinController(), about);
    about->showWindow();
    EXPECT_TRUE(about->window()->isVisible());
    EXPECT_TRUE(about->gui_version->stringValue().startsWith("2.4.1 - "));
    EXPECT_TRUE(about->gui_textview->string().contains("libical"));
    EXPECT_TRUE(about->gui_progress->isHidden());
    // Only saves an image for a person to look at; nothing is asserted on it.
    testsupport::saveForInspection(about->window()->contentView()->renderToImage(),
                                   QStringLiteral("about-window"));

    // The click starts the update check, so the spinner must show at once.
    about->gui_checkUpdates->performClick();
    EXPECT_FALSE(about->gui_progress->isHidden());
    // waitUntil polls until the check ends and the spinner hides again.
    EXPECT_TRUE(testsupport::waitUntil([&] { return about->gui_progress->isHidden(); }));
    EXPECT_FALSE(about->gui_progress->isAnimating());
    // After the check the updater is left with no delegate.
    EXPECT_EQ(delegate->sparkleUpdater->delegate(), nullptr);
}

}  // namespace
