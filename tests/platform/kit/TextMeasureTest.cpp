#include "platform/foundation/Threads.h"
#include "platform/kit/AttributedString.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/TextAttributes.h"
#include "platform/kit/TextLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace kit;

namespace {

// The size of a string as a fresh layout gives it.
QSizeF laidOut(const QString& text, const TextAttributes& attributes) {
    TextLayout layout;
    layout.setText(AttributedString(text, attributes));
    layout.setContainerSize(QSizeF(TextLayout::kUnlimited, TextLayout::kUnlimited));
    return layout.usedRect().size();
}

double advanceOf(const QString& text, const Font& font) {
    return QFontMetricsF(font.qfont(), Font::measuringDevice()).horizontalAdvance(text);
}

struct Variant {
    const char* name;
    TextAttributes attributes;
};

// Attributes that differ from the first in one thing each that changes a size.
std::vector<Variant> variants() {
    const Font regular = Font::systemFont(13);
    TextAttributes kerned(regular, Qt::black);
    kerned.kern = 2.0;
    TextAttributes spaced(regular, Qt::black);
    spaced.paragraph.lineSpacing = 6.0;
    TextAttributes raised(regular, Qt::black);
    raised.baselineOffset = 3.0;
    return {
        {"regular", TextAttributes(regular, Qt::black)},
        {"bold", TextAttributes(regular.bold(), Qt::black)},
        {"smaller", TextAttributes(regular.withSize(9), Qt::black)},
        {"another family", TextAttributes(Font(QStringLiteral("Serif"), 13), Qt::black)},
        {"kerned", kerned},
        {"line spacing", spaced},
        {"raised", raised},
        {"coloured", TextAttributes(regular, Qt::red)},
    };
}

}  // namespace

// Measures are kept per thread: a string measured with other attributes, or
// a text measured before, still measures as a fresh layout does.
TEST(TextMeasure, AStringMeasuresAsAFreshLayoutWhateverWasMeasuredBefore) {
    const QStringList texts = {QStringLiteral("Wednesday"), QStringLiteral("Mi"),
                               QStringLiteral("two\nlines"), QStringLiteral("12.11.2024")};
    const auto all = variants();
    for (int round = 0; round < 2; ++round)
        for (const Variant& v : all)
            for (const QString& text : texts) {
                SCOPED_TRACE(testing::Message() << v.name << " \"" << text.toStdString() << "\"");
                EXPECT_EQ(v.attributes.sizeOfString(text), laidOut(text, v.attributes));
            }
}

TEST(TextMeasure, AWidthIsTheAdvanceOfItsFontWhateverWasMeasuredBefore) {
    const Font regular = Font::systemFont(13);
    const std::vector<Font> fonts = {regular, regular.bold(), regular.withSize(9),
                                     Font(QStringLiteral("Serif"), 13)};
    const QStringList texts = {QStringLiteral("Work calendar"), QStringLiteral("Work calenda"),
                               QStringLiteral("…")};
    for (int round = 0; round < 2; ++round)
        for (const Font& font : fonts)
            for (const QString& text : texts) {
                SCOPED_TRACE(testing::Message()
                             << font.family().toStdString() << " " << font.pointSize()
                             << (font.isBold() ? " bold" : "") << " \"" << text.toStdString()
                             << "\"");
                EXPECT_EQ(font.widthOfString(text), advanceOf(text, font));
            }
}

// Each thread measures with its own fonts and keeps its own measures.
TEST(TextMeasure, ThreadsMeasureAlikeAtTheSameTime) {
    const auto all = variants();
    const QString text = QStringLiteral("Thursday 14");
    std::vector<QSizeF> here;
    std::vector<double> widths;
    for (const Variant& v : all) {
        here.push_back(v.attributes.sizeOfString(text));
        widths.push_back(v.attributes.font.widthOfString(text));
    }
    std::atomic<int> differing{0};
    foundation::forEachIndexInParallel(32, 8, [&](size_t i) {
        const Variant& v = all[i % all.size()];
        if (v.attributes.sizeOfString(text) != here[i % all.size()]) ++differing;
        if (v.attributes.font.widthOfString(text) != widths[i % all.size()]) ++differing;
    });
    EXPECT_EQ(differing, 0);
}

namespace {

// A text drawn at a point on an image of `dpi`, as drawString or from kept glyphs.
QImage drawnText(const QString& text, const TextAttributes& attributes, bool flipped, int dpi,
                 bool kept) {
    QImage image(160, 60, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!flipped) {
        // As a view whose y grows upwards draws.
        p.translate(0, image.height());
        p.scale(1, -1);
    }
    Graphics g(p, flipped);
    const QPointF point(7.25, 12.5);
    if (kept)
        g.drawKeptString(text, point, attributes);
    else
        g.drawString(text, point, attributes);
    p.end();
    return image;
}

}  // namespace

// A kept text looks as drawString draws it, the first time and from the kept
// glyphs after, whatever else was kept meanwhile; an underlined one too
// (glyphs draw their underline otherwise: it is drawn anew).
TEST(KeptString, DrawsAsDrawStringDoes) {
    TextAttributes shadowed(Font::boldSystemFont(11), QColor(40, 40, 40));
    shadowed.shadow = TextShadow{QPointF(1, -1), 1.5, QColor(0, 0, 0, 120)};
    TextAttributes underlined(Font::systemFont(11), QColor(200, 30, 30));
    underlined.underline = true;
    const std::vector<Variant> cases = {
        {"bold day name", TextAttributes(Font::boldSystemFont(11), QColor(20, 20, 20))},
        {"grey date", TextAttributes(Font::systemFont(11), QColor(128, 128, 128))},
        {"shadowed", shadowed},
        {"underlined", underlined},
    };
    const QStringList texts = {QStringLiteral("Wednesday"), QStringLiteral("16.12.2026")};
    for (int round = 0; round < 2; ++round)
        for (const Variant& v : cases)
            for (const QString& text : texts)
                for (const bool flipped : {false, true})
                    for (const int dpi : {72, 96, 192}) {
                        SCOPED_TRACE(testing::Message()
                                     << v.name << " \"" << text.toStdString() << "\" "
                                     << (flipped ? "flipped" : "unflipped") << " " << dpi
                                     << " dpi, round " << round);
                        EXPECT_EQ(drawnText(text, v.attributes, flipped, dpi, true),
                                  drawnText(text, v.attributes, flipped, dpi, false));
                    }
}
