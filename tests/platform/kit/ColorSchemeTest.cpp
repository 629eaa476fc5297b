// The two colour schemes: the light set as the views were drawn, its dark
// counterpart with lightness turned round, texts readable on their grounds in
// both, and paper always light.

#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "support/TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ColorSchemeFixture : public ::testing::Test {
protected:
    void TearDown() override { kit::ColorScheme::setDark(false); }
};

TEST_F(ColorSchemeFixture, TheLightSetStaysAsItIsAndTheDarkOneTurnsLightnessRound) {
    using kit::ColorScheme;
    const QColor paleBlue(232, 238, 248);
    ColorScheme::setDark(false);
    EXPECT_EQ(ColorScheme::shade(paleBlue), paleBlue);
    EXPECT_EQ(ColorScheme::neutral(1.0), QColor(255, 255, 255));
    EXPECT_FALSE(ColorScheme::shade(QColor()).isValid());

    ColorScheme::setDark(true);
    const QColor ground = ColorScheme::neutral(1.0), text = ColorScheme::neutral(0.0);
    EXPECT_LT(ground.lightness(), 40);
    EXPECT_GT(text.lightness(), 220);
    // The greys keep their order, reversed.
    EXPECT_LT(ColorScheme::neutral(0.8).lightness(), ColorScheme::neutral(0.3).lightness());
    // A tinted ground keeps its hue and becomes dark; alpha stays.
    const QColor deepBlue = ColorScheme::shade(paleBlue);
    EXPECT_LT(deepBlue.lightness(), 60);
    EXPECT_NEAR(deepBlue.hslHueF(), paleBlue.hslHueF(), 0.02);
    EXPECT_NEAR(ColorScheme::shade(kit::Color::white(0.5, 0.25)).alphaF(), 0.25, 0.001);
    // The texts the views draw on their grounds read in the dark set as in
    // the light one: black and 0.3 grey on white, and on the pale blue.
    for (const double level : {0.0, 0.3})
        for (const QColor& on : {kit::Color::whiteColor(), paleBlue}) {
            EXPECT_GE(
                kit::Color::contrastRatio(ColorScheme::neutral(level), ColorScheme::shade(on)), 4.5)
                << level << " on " << on.name().toStdString();
        }
}

TEST_F(ColorSchemeFixture, ASwitchRepaintsAndTellsItsObserversOnce) {
    int told = 0;
    QObject owner;
    kit::ColorScheme::observe(&owner, [&told] { ++told; });
    kit::ColorScheme::setDark(true);
    kit::ColorScheme::setDark(true);  // no change: nobody is told
    EXPECT_EQ(told, 1);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base),
              kit::darkPalette().color(QPalette::Base));
    kit::ColorScheme::setDark(false);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(ColorSchemeFixture, PaperIsLightOnItsOwnThreadOnly) {
    kit::ColorScheme::setDark(true);
    {
        const kit::ColorScheme::PaperScope paper;
        EXPECT_FALSE(kit::ColorScheme::isDark());
        EXPECT_EQ(kit::ColorScheme::neutral(1.0), QColor(255, 255, 255));
        bool darkElsewhere = false;
        std::thread other([&darkElsewhere] { darkElsewhere = kit::ColorScheme::isDark(); });
        other.join();
        EXPECT_TRUE(darkElsewhere);
    }
    EXPECT_TRUE(kit::ColorScheme::isDark());
}

TEST_F(ColorSchemeFixture, TheDesktopsWishIsReadFromItsPaletteAndItsThemeName) {
    QPalette light(QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark(QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, Qt::white);
    {
        testsupport::ScopedEnv theme("GTK_THEME", QStringLiteral("Adwaita"));
        EXPECT_FALSE(kit::ColorScheme::desktopPrefersDark(light));
        EXPECT_TRUE(kit::ColorScheme::desktopPrefersDark(dark));
    }
    testsupport::ScopedEnv theme("GTK_THEME", QStringLiteral("Adwaita:dark"));
    EXPECT_TRUE(kit::ColorScheme::desktopPrefersDark(light));
}

}  // namespace
