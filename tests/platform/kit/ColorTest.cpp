// The text colour chosen for coloured boxes: dark on light colours, light on
// dark ones, and readable (4.5:1) on every colour, measured independently.

#include "platform/kit/Color.h"
#include "support/TextContrast.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadableTextColor, DarkOnLightColoursAndLightOnDarkOnes) {
    using kit::Color;
    struct Case {
        const char* name;
        QColor box;
        bool dark;  // black text expected
    };
    const Case cases[] = {
        {"white", QColor(255, 255, 255), true},
        {"black", QColor(0, 0, 0), false},
        {"light blue", QColor(0x33, 0x99, 0xFF), true},
        {"calendar blue", QColor(0x33, 0x66, 0xCC), false},
        {"calendar blue at 0.7 over white", Color::withAlpha(QColor(0x33, 0x66, 0xCC), 0.7), true},
        {"sky", QColor(0x66, 0xAA, 0xFF), true},
        {"yellow", QColor(255, 255, 0), true},
        {"orange", QColor(255, 128, 0), true},
        {"green", QColor(0, 200, 0), true},
        {"pure red", QColor(255, 0, 0), true},
        {"dark red", QColor(140, 0, 0), false},
        {"pure blue", QColor(0, 0, 255), false},
        {"purple", QColor(128, 0, 128), false},
        {"mid grey", QColor(128, 128, 128), true},
        {"dark grey", QColor(85, 85, 85), false},
        {"pink", QColor(255, 170, 200), true},
        {"the edge of the two", QColor(118, 118, 118), true},
        {"just below it", QColor(117, 117, 117), false},
    };
    for (const Case& c : cases) {
        const QColor text = Color::readableTextColor(c.box);
        const QColor seen = Color::composited(c.box);
        EXPECT_EQ(text == Color::black(), c.dark) << c.name;
        EXPECT_GE(testsupport::contrastRatio(text.rgb(), seen.rgb()), 4.5) << c.name;
    }
}

// Every opaque colour of a coarse grid gets a readable text colour.
TEST(ReadableTextColor, EveryColourOfAGridReadsAtFourAndAHalf) {
    double worst = 21;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                const QColor box(r, g, b);
                const QColor text = kit::Color::readableTextColor(box);
                worst = std::min(worst, testsupport::contrastRatio(text.rgb(), box.rgb()));
            }
    EXPECT_GE(worst, 4.5);
}

// A box shading from a light top into its body gets the colour that reads on
// both ends, even where it reads better on one of them alone.
TEST(ReadableTextColor, AGradientIsReadAtItsLeastContrastingEnd) {
    using kit::Color;
    const QColor body(0x2E, 0x6E, 0xD0), top(0xA0, 0xC0, 0xF0);
    ASSERT_EQ(Color::readableTextColor(body), Color::whiteColor());
    const QColor text = Color::readableTextColor({top, body});
    EXPECT_EQ(text, Color::black());
    const double least = std::min(testsupport::contrastRatio(text.rgb(), top.rgb()),
                                  testsupport::contrastRatio(text.rgb(), body.rgb()));
    EXPECT_GT(least, std::min(testsupport::contrastRatio(Color::whiteColor().rgb(), top.rgb()),
                              testsupport::contrastRatio(Color::whiteColor().rgb(), body.rgb())));
}

TEST(ReadableTextColor, CompositingLaysAColourOverItsBackgroundByItsAlpha) {
    using kit::Color;
    const QColor half = Color::composited(Color::withAlpha(QColor(0, 0, 0), 0.5));
    EXPECT_NEAR(half.redF(), 0.5, 0.01);
    EXPECT_EQ(Color::composited(QColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_NEAR(Color::relativeLuminance(Color::whiteColor()), 1.0, 1e-9);
    EXPECT_NEAR(Color::contrastRatio(Color::black(), Color::whiteColor()), 21.0, 1e-9);
}

}  // namespace
