// The two colour schemes: the light set as the views were drawn, its dark
// counterpart with lightness turned round, texts readable on their grounds in
// both, and paper always light.

#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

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

TEST_F(ColorSchemeFixture, AColourTooFaintForItsGroundIsTurnedAwayFromItUntilItReads) {
    using kit::ColorScheme;
    const QColor light(0xef, 0xef, 0xef), dark(0x2b, 0x2b, 0x2b);
    // Readable already: kept.
    EXPECT_EQ(ColorScheme::readableOn(Qt::black, light), QColor(Qt::black));
    for (const QColor& ground : {light, dark})
        for (const QColor& text : {QColor(255, 191, 102), QColor(224, 79, 79),
                                   QColor(128, 128, 128), QColor(255, 214, 90, 200)}) {
            const QColor shown = ColorScheme::readableOn(text, ground);
            EXPECT_GE(kit::Color::contrastRatio(shown, ground), 4.5)
                << text.name().toStdString() << " on " << ground.name().toStdString();
            EXPECT_EQ(shown.alpha(), text.alpha());
            if (text.hslSaturation() > 0) {
                EXPECT_NEAR(shown.hslHueF(), text.hslHueF(), 0.02);
            }
        }
}

// Labels hold light-set colours: each scheme shows them on its window's
// ground, readable, and a label made before a switch follows it.
TEST_F(ColorSchemeFixture, LabelsShowTheirColoursInTheSchemeReadableOnTheWindow) {
    struct Case {
        const char* what;
        QColor color;  // invalid: the label's own
    };
    const Case cases[] = {{"own", QColor()},
                          {"dark grey", kit::Color::white(0.3)},
                          {"grey", kit::Color::gray()},
                          {"warning red", QColor(170, 30, 30)},
                          {"orange", kit::Color::rgb(1.0, 0.75, 0.4)}};
    std::vector<std::unique_ptr<kit::TextField>> labels;
    for (const Case& c : cases) {
        labels.emplace_back(kit::TextField::labelWithString(QStringLiteral("Loading")));
        if (c.color.isValid()) labels.back()->setTextColor(c.color);
    }
    for (const bool dark : {false, true, false}) {
        kit::ColorScheme::setDark(dark);
        const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Window);
        for (size_t i = 0; i < labels.size(); ++i) {
            const QColor text = labels[i]->label()->palette().color(QPalette::WindowText);
            EXPECT_GE(kit::Color::contrastRatio(text, window), 4.5)
                << cases[i].what << (dark ? " dark" : " light");
            // The text is of the scheme: light on dark, dark on light.
            EXPECT_EQ(text.lightness() > window.lightness(), dark) << cases[i].what;
        }
    }
    // The colour asked for stays what the label answers.
    EXPECT_EQ(labels[3]->textColor(), QColor(170, 30, 30));
}

// A text view without colours of its own shows the scheme's text on the
// scheme's ground for text, and follows a switch.
TEST_F(ColorSchemeFixture, ATextViewOfItsOwnColoursFollowsTheScheme) {
    kit::TextView view(QRectF(0, 0, 200, 60));
    view.setString(QStringLiteral("Notes"));
    auto* editor = view.findChild<QTextEdit*>();
    ASSERT_TRUE(editor);
    for (const bool dark : {false, true, false}) {
        kit::ColorScheme::setDark(dark);
        const QPalette shown = editor->viewport()->palette();
        const QColor text = shown.color(QPalette::Text), ground = shown.color(QPalette::Base);
        EXPECT_EQ(ground.lightness() < 80, dark) << ground.name().toStdString();
        EXPECT_GE(kit::Color::contrastRatio(text, ground), 4.5) << (dark ? "dark" : "light");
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
