/*
 * Checks that the general preference group takes its week-start and US-date-format flags from a
 * locale only where no value is stored yet. Each test points the standard defaults at a plist in
 * its own temporary directory, and general() reads back what was stored for the user, not
 * registered defaults. A stored value, whether set by the user or by an earlier call, wins over
 * any later locale, and the group's other members survive the merge.
 */
#include "data/PrefGroups.h"
#include "platform/foundation/Defaults.h"
#include "shell/LocaleSettings.h"
#include "support/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using foundation::Defaults;

namespace {

const QString kSunday = QStringLiteral("Week Begins on Sunday");
const QString kUSFormat = QStringLiteral("Use US Date Format");

class LocaleSettingsFixture : public ::testing::Test {
protected:
    // resetStandard with a file gives each test an empty store of its own. Without arguments it
    // restores the usual store, so no test leaves values behind for the next.
    void SetUp() override { Defaults::resetStandard(dir.file(QStringLiteral("Defaults.plist"))); }
    void TearDown() override { Defaults::resetStandard(); }
    static QVariantMap general() {
        return Defaults::standard().userObjectForKey(PrefGroups::general).toMap();
    }
    testsupport::TempDir dir;
};

struct LocaleCase {
    const char* locale;
    bool sunday;
    bool usFormat;
};

TEST_F(LocaleSettingsFixture, MissingSettingsComeFromTheLocale) {
    const LocaleCase cases[] = {
        {"en_US", true, true},    // Sunday, 5/28/26
        {"de_DE", false, false},  // Monday, 28.05.26
        {"en_GB", false, false},  // Monday, 28/05/2026
        {"ja_JP", true, false},   // Sunday, but the year comes first
        {"pt_BR", true, false},   // Sunday, day first
        {"fr_CA", true, false},   // Sunday, year first
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        // Cleared before each locale, so every case starts with nothing stored.
        Defaults::standard().removeObject(PrefGroups::general);
        LocaleSettings::storeMissing(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(general().value(kSunday), QVariant(c.sunday));
        EXPECT_EQ(general().value(kUSFormat), QVariant(c.usFormat));
    }
}

TEST_F(LocaleSettingsFixture, AStoredValueWinsAndTheGroupKeepsItsOtherMembers) {
    Defaults::standard().setObject(
        PrefGroups::general,
        QVariantMap{{kSunday, false}, {QStringLiteral("Workday Starts At"), 7.5}});
    LocaleSettings::storeMissing(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(general().value(kSunday), QVariant(false));   // the user's
    EXPECT_EQ(general().value(kUSFormat), QVariant(true));  // the locale's
    EXPECT_EQ(general().value(QStringLiteral("Workday Starts At")).toDouble(), 7.5);

    // Once stored, another locale changes nothing.
    LocaleSettings::storeMissing(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(general().value(kSunday), QVariant(false));
    EXPECT_EQ(general().value(kUSFormat), QVariant(true));
}

TEST_F(LocaleSettingsFixture, TheFactoryValuesDoNotCountAsStored) {
    Defaults::standard().registerDefaults(
        {{PrefGroups::general, QVariantMap{{kSunday, false}, {kUSFormat, false}}}});
    LocaleSettings::storeMissing(QLocale(QStringLiteral("en_US")));
    // The registered false values do not count as stored, so the en_US values are still written.
    EXPECT_EQ(general().value(kSunday), QVariant(true));
    EXPECT_EQ(general().value(kUSFormat), QVariant(true));
}

}  // namespace
