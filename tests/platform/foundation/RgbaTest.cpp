#include "platform/foundation/Rgba.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

using foundation::Rgba;

namespace {

// What a colour text gave when calendars' colours were read with Qt Gui: the
// colour as "#RRGGBB", empty for none.
QString asQtReadIt(const QString& text) {
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color.name(QColor::HexRgb).toUpper() : QString();
}

QString asReadNow(const QString& text) {
    const std::optional<Rgba> color = Rgba::fromText(text);
    return color ? color->hexRgb() : QString();
}

}  // namespace

// The command line reads a published calendar's colour without Qt Gui: every
// colour name and form that Qt's colours know reads as they read it.
TEST(Rgba, ReadsEveryColourNameAsQtDoes) {
    const QStringList names = QColor::colorNames();
    ASSERT_GE(names.size(), 140);
    for (const QString& name : names) {
        for (const QString& spelling : {name, name.toUpper(),
                                        QStringLiteral(" ") + name.left(3) + QStringLiteral("\t ") +
                                            name.mid(3) + QStringLiteral(" ")}) {
            SCOPED_TRACE(spelling.toStdString());
            ASSERT_FALSE(asQtReadIt(spelling).isEmpty());
            EXPECT_EQ(asReadNow(spelling), asQtReadIt(spelling));
        }
    }
    // The opacity of the one transparent name.
    EXPECT_EQ(Rgba::fromText(u"transparent"), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(Rgba::fromText(u"SteelBlue"), (Rgba{70, 130, 180, 255}));
}

TEST(Rgba, ReadsTheHexadecimalFormsAsQtDoes) {
    for (const char* text :
         {"#f0a", "#F0A", "#1f6fd0", "#1F6FD0", "#801f6fd0", "#00ffffff", "#123456789",
          "#fffeee001", "#12f12f12f", "#0123456789ab", "#ffff00008080", "#7f807f807f80",
          "#12ff12ff12ff", "#000000", "#ffffff",
          // none: a wrong length, a digit that is none, no hash, nothing
          "#", "#ff", "#ffff", "#fffff", "#fffffff", "#1234567890", "#12345678901",
          "#1234567890abc", "#gg0000", "#12 456", "#+12345", "1f6fd0", "", "no colour", "blueish",
          "rebecca purple"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(asReadNow(QString::fromLatin1(text)), asQtReadIt(QString::fromLatin1(text)));
    }
    // The opacity comes first in the eight-digit form.
    EXPECT_EQ(Rgba::fromText(u"#801f6fd0"), (Rgba{0x1f, 0x6f, 0xd0, 0x80}));
    EXPECT_EQ(Rgba::fromText(u"#12"), std::nullopt);
}

TEST(Rgba, WritesUpperCaseHexWithoutTheOpacity) {
    EXPECT_EQ((Rgba{0x1f, 0x6f, 0xd0, 0x80}).hexRgb(), QStringLiteral("#1F6FD0"));
    EXPECT_EQ((Rgba{0, 0, 0}).hexRgb(), QStringLiteral("#000000"));
    EXPECT_EQ((Rgba{255, 255, 255}).hexRgb(), QStringLiteral("#FFFFFF"));
}
