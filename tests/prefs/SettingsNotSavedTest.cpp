// Settings that cannot be saved: the main window says why, once for a run of
// failed saves, and the changes stay in effect.

#include "PrefsTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Sheet.h"
#include "prefs/PrefGeneral.h"

#include <QFileInfo>

namespace {

using namespace prefstest;

class SettingsNotSavedFixture : public PrefsFixture {
protected:
    void SetUp() override {
        PrefsFixture::SetUp();
        // A file where the settings' folder should be: no user can write there.
        ASSERT_TRUE(dir.write(QStringLiteral("blocker"), "a file, not a folder"));
        foundation::Defaults::resetStandard(path);
        ASSERT_TRUE(testsupport::registerFactoryDefaults());
        foundation::Defaults::standard().setAutosaveDelay(1);
        makeMainWindow();
    }
    void TearDown() override {
        if (kit::Window* sheet = mainWindow ? mainWindow->messageSheet() : nullptr)
            kit::Sheet::endSheet(sheet, kit::Alert::FirstButtonReturn);
        foundation::Defaults::standard().setAutosaveDelay(0);
        PrefsFixture::TearDown();
        foundation::Defaults::resetStandard();
    }

    // Turns "Launch iCal" over in the general pane, as a click does.
    static void toggleInPane() {
        PrefGeneral pane;
        ASSERT_NE(pane.paneView(), nullptr);
        pane.willShow();
        pane.gui_launchIcal->performClick();
        pane.willClose();
    }
    static bool launchValue() { return group(AppDelegate::kGeneral).value("Launch iCal").toBool(); }

    const QString path = dir.file(QStringLiteral("blocker/Defaults.plist"));
};

}  // namespace

TEST_F(SettingsNotSavedFixture, AFailedSaveIsToldInTheWindowOnceWithItsReason) {
    const QString title = QStringLiteral("Settings Not Saved");
    const auto shown = [&] {
        const kit::Alert* alert = mainWindow->shownMessage();
        return alert && alert->messageText() == title ? alert->informativeText() : QString();
    };
    const bool before = launchValue();
    foundation::LogCapture logs;
    ASSERT_NO_FATAL_FAILURE(toggleInPane());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !shown().isEmpty(); }, 20.0))
        << "the failed save is not told in the window";
    const QString why = foundation::Defaults::standard().saveProblem();
    ASSERT_FALSE(why.isEmpty());
    EXPECT_TRUE(shown().contains(path + QStringLiteral(": ") + why)) << shown().toStdString();
    EXPECT_NE(launchValue(), before) << "the change did not stay in effect";
    kit::Sheet::endSheet(mainWindow->messageSheet(), kit::Alert::FirstButtonReturn);

    // The next change fails to save as well, and is not told again.
    logs.clear();
    ASSERT_NO_FATAL_FAILURE(toggleInPane());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return logs.contains(QStringLiteral("ERROR: saving user defaults")); }, 20.0));
    testsupport::runQueuedCalls();
    EXPECT_EQ(mainWindow->messageSheet(), nullptr);
    EXPECT_EQ(launchValue(), before);
    EXPECT_FALSE(QFileInfo::exists(path));
}
