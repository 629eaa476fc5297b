// Renders views into images and checks pixels where the geometry says they are
// drawn. Every render is saved for a person to look at.

#include "KitTestViews.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/Image.h"
#include "platform/kit/TextLayout.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <thread>

using namespace kit;
using kittest::DrawingView;
using testsupport::colorNear;
using testsupport::pixel;
using testsupport::saveForInspection;

namespace {

// Pure colours at the ends of each channel, so a blend of any of them with the white background or
// with another of them moves at least one channel far from its value.
const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kBlue(0, 0, 255), kGreen(0, 255, 0);

// Scenes call this first, so that any pixel not drawn later reads as kWhite, which every check
// against kWhite depends on.
void whiteBackground(Graphics& g, const QRectF& r) {
    g.setFillColor(kWhite);
    g.fillRect(r);
}

// An image of `size` points: its upper half red, its lower half blue.
QImage twoToneImage(const QSize& size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // The whole image is filled blue first and only the top half painted red, so with an odd
    // height such as 21, size.height()/2 gives 10 red rows and 11 blue ones.
    img.fill(kBlue);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 2), kRed);
    return img;
}

}  // namespace

// Draws the same red rectangle in a view whose y grows upwards and in a flipped one, then probes
// its corners and the pixel just outside each edge in image rows, which always count from the top.
TEST(Gallery, SameRectangleLandsAtOppositeEndsOfFlippedAndUnflippedViews) {
    for (bool flipped : {false, true}) {
        DrawingView v(QRectF(0, 0, 100, 80), flipped, [](Graphics& g) {
            whiteBackground(g, QRectF(0, 0, 100, 80));
            g.setFillColor(kRed);
            g.fillRect(QRectF(10, 10, 30, 20));
        });
        const QImage img = v.renderToImage();
        saveForInspection(img, flipped ? "gallery-rect-flipped" : "gallery-rect-unflipped");
        // One pixel per point here, which the row arithmetic below relies on.
        ASSERT_EQ(img.size(), QSize(100, 80));
        // y 10..30 is image rows 50..69 when y grows upwards, rows 10..29 when down.
        const int top = flipped ? 10 : 50, bottom = flipped ? 29 : 69;
        EXPECT_TRUE(colorNear(pixel(img, 10, top), kRed));
        EXPECT_TRUE(colorNear(pixel(img, 39, bottom), kRed));
        // Rows top-1 and bottom+1, and columns 9 and 40, sit just outside the rectangle's columns
        // 10..39, so these show the fill stops exactly at its edges.
        EXPECT_TRUE(colorNear(pixel(img, 25, top - 1), kWhite));
        EXPECT_TRUE(colorNear(pixel(img, 25, bottom + 1), kWhite));
        EXPECT_TRUE(colorNear(pixel(img, 9, top), kWhite));
        EXPECT_TRUE(colorNear(pixel(img, 40, top), kWhite));
    }
}

TEST(Gallery, GradientAtTwoHundredSeventyDegreesPutsItsFirstColourOnTop) {
    const Gradient grad(kRed, kBlue);
    // Unflipped at 270 degrees, and flipped at 90: both run from the top down.
    for (bool flipped : {false, true}) {
        DrawingView v(QRectF(0, 0, 60, 100), flipped, [&](Graphics& g) {
            g.drawGradient(grad, QRectF(0, 0, 60, 100), flipped ? 90 : 270);
        });
        const QImage img = v.renderToImage();
        saveForInspection(img, flipped ? "gallery-gradient90-flipped" : "gallery-gradient270");
        // The angle is taken in the view's own coordinates, so flipping the view reverses the
        // vertical sense of the same angle.
        EXPECT_TRUE(colorNear(pixel(img, 30, 0), kRed, 12));
        EXPECT_TRUE(colorNear(pixel(img, 30, 99), kBlue, 12));
        // Row 50 of 100 is halfway, where red 255 and blue 255 each fall to about 128; the
        // tolerance of 12 absorbs rounding.
        const QColor mid = pixel(img, 30, 50);
        EXPECT_NEAR(mid.red(), 128, 12);
        EXPECT_NEAR(mid.blue(), 128, 12);
        EXPECT_EQ(pixel(img, 2, 20), pixel(img, 57, 20));  // no change across
    }
}

TEST(Gallery, GradientAtZeroRunsLeftToRightAndStopsBlend) {
    // Stops at 0, 0.5 and 1 across a view 101 pixels wide put columns 0, 50 and 100 exactly on the
    // stops.
    const Gradient grad({kRed, kGreen, kBlue}, {0.0, 0.5, 1.0});
    DrawingView v(QRectF(0, 0, 101, 20), false,
                  [&](Graphics& g) { g.drawGradient(grad, QRectF(0, 0, 101, 20), 0); });
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-gradient0-three-stops");
    EXPECT_TRUE(colorNear(pixel(img, 0, 10), kRed, 12));
    EXPECT_TRUE(colorNear(pixel(img, 50, 10), kGreen, 12));
    EXPECT_TRUE(colorNear(pixel(img, 100, 10), kBlue, 12));
    // At 0.25 the colour is halfway between the first two stops: red (255,0,0) and green (0,255,0)
    // average to (127.5,127.5,0), within 2 of (128,128,0).
    EXPECT_TRUE(colorNear(grad.interpolatedColorAtLocation(0.25), QColor(128, 128, 0), 2));
}

TEST(Gallery, TextAtAPointStandsUprightOnItsSideOfThePoint) {
    const TextAttributes attrs(Font::boldSystemFont(40), Color::black());
    const QSizeF size = attrs.sizeOfString("T");
    // These make sure a 40-point bold T has real extent, so the box bounds below are meaningful.
    ASSERT_GT(size.width(), 10);
    ASSERT_GT(size.height(), 30);
    for (bool flipped : {false, true}) {
        DrawingView v(QRectF(0, 0, 120, 120), flipped, [&](Graphics& g) {
            whiteBackground(g, QRectF(0, 0, 120, 120));
            // The point (20,30) is image row 120 - 30 = 90 in the unflipped 120-row view and row
            // 30 in the flipped one.
            g.drawString("T", QPointF(20, 30), attrs);
        });
        const QImage img = v.renderToImage();
        saveForInspection(img, flipped ? "gallery-text-flipped" : "gallery-text-unflipped");
        const kittest::InkBox ink = kittest::inkBox(img);
        // Requires that inkBox found ink at all before its edges are compared.
        ASSERT_GE(ink.top, 0);
        // Where y grows upwards the text's box stands on the point (image row 90)
        // and reaches up; where it grows downwards it hangs from row 30.
        const double boxTop = flipped ? 30 : 90 - size.height();
        const double boxBottom = flipped ? 30 + size.height() : 90;
        EXPECT_GE(ink.top, boxTop - 1);
        EXPECT_LE(ink.bottom, boxBottom + 1);
        // Column 19 allows one pixel of antialiasing left of x = 20.
        EXPECT_GE(ink.left, 19);
        // Upright: the bar of the T is at the top of the ink, the stem below it.
        EXPECT_GT(kittest::darkInRow(img, ink.top + 1),
                  2 * kittest::darkInRow(img, ink.bottom - 1));
    }
}

TEST(Gallery, TextInARectangleWrapsAndDrawsOnlyWholeLinesThatFit) {
    const TextAttributes attrs(Font::systemFont(12), Color::black());
    // One line of a string with a tall capital and a descender serves as the line height for every
    // bound below.
    const double line = AttributedString("Xg", attrs).size().height();
    const QString text = "one two three four five six seven eight nine ten eleven twelve";
    // Room for two and a half lines: two are drawn, starting at the top edge.
    const QRectF box(10, 10, 80, line * 2.5);
    AttributedString s(text, attrs);
    TextLayout layout;
    layout.setText(s);
    layout.setContainerSize(box.size());
    // A third line that would only partly fit in 2.5 line heights is not counted.
    EXPECT_EQ(layout.lineCount(), 2);
    EXPECT_LT(layout.characterCountThatFits(), text.size());
    // The bounding height reports the two drawn lines, not the 2.5-line container.
    EXPECT_NEAR(s.boundingRectWithSize(box.size()).height(), 2 * line, 0.5);
    DrawingView v(QRectF(0, 0, 100, 100), false, [&](Graphics& g) {
        whiteBackground(g, QRectF(0, 0, 100, 100));
        g.drawString(text, box, attrs);
    });
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-text-rect");
    const kittest::InkBox ink = kittest::inkBox(img);
    // With a line of 15 points the box is 37.5 tall and its maxY 47.5, so its top edge is image
    // row 52.5 of the 100-row unflipped view.
    const double top = 100 - maxY(box);  // the box's top edge in image rows
    EXPECT_GE(ink.top, top - 1);
    EXPECT_LE(ink.bottom, top + 2 * line + 1);  // no third line, not even a part
    EXPECT_LE(ink.right, 90);                   // nothing leaves the box
    EXPECT_GT(ink.bottom - ink.top, line);      // two lines
}

TEST(Gallery, GlyphRunsInOneColourDrawWhatTheLayoutDrawsInItsOwn) {
    // Wrapped lines with a negative line spacing, at whole and odd origins.
    ParagraphStyle tight;
    // Negative spacing pulls wrapped lines closer, so any difference in how the two drawing paths
    // apply it would shift the second line's pixels.
    tight.lineSpacing = -1.0;
    const QString text = QStringLiteral("Sample event 1036 of the week, wrapped");
    TextLayout layout;
    // A blue and a white, each over a green background, so the glyphs differ from the background
    // either way.
    for (const QColor& color : {QColor(20, 40, 160), QColor(255, 255, 255)}) {
        SCOPED_TRACE(color.name().toStdString());
        // The same layout object takes new text on each pass; lineCount is checked again so each
        // pass draws wrapped lines.
        layout.setText(AttributedString(text, TextAttributes(Font::systemFont(11), color, tight)));
        layout.setContainerSize(QSizeF(70, 60));
        ASSERT_GE(layout.lineCount(), 2);
        const auto scene = [&](bool inColor) {
            // inColor is captured by copy because the returned lambda outlives the call to scene;
            // everything else it uses lives for the whole test.
            return [&, inColor](Graphics& g) {
                g.setFillColor(QColor(90, 160, 90));
                g.fillRect(QRectF(0, 0, 200, 80));
                // The second origin has fractional x and y, so pixel-exact equality also covers
                // placement between pixels.
                for (const QPointF& at : {QPointF(4, 3), QPointF(90.5, 10.25)}) {
                    if (inColor)
                        g.drawGlyphRuns(layout.glyphRuns(g.painter().device()), at, color);
                    else
                        g.drawTextLayout(layout, at);
                }
            };
        };
        // own draws the layout in its text colour; one passes that same colour explicitly to the
        // glyph runs.
        DrawingView own(QRectF(0, 0, 200, 80), true, scene(false));
        DrawingView one(QRectF(0, 0, 200, 80), true, scene(true));
        const QImage expected = own.renderToImage();
        // QImage equality compares every pixel, so any antialiasing difference fails.
        EXPECT_EQ(one.renderToImage(), expected);
        saveForInspection(expected, "gallery-text-in-colour");
    }
    // Another colour than the text's changes the glyphs' colour only.
    layout.setText(AttributedString(text, TextAttributes(Font::systemFont(11), Color::black())));
    DrawingView red(QRectF(0, 0, 100, 80), true, [&](Graphics& g) {
        whiteBackground(g, QRectF(0, 0, 100, 80));
        // Glyph runs of black text are drawn with kRed, overriding the attributes' colour.
        g.drawGlyphRuns(layout.glyphRuns(g.painter().device()), QPointF(4, 3), kRed);
    });
    const QImage img = red.renderToImage();
    int reddish = 0, dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Blending red with white keeps red at 255 and lifts green, so green below 100 counts
            // only near-solid glyph pixels.
            reddish += c.red() > 200 && c.green() < 100;
            // Black glyphs would make both channels low; red glyphs over white cannot, since the
            // red channel stays high.
            dark += c.red() < 100 && c.green() < 100;
        }
    EXPECT_GT(reddish, 20);
    EXPECT_EQ(dark, 0);
}

TEST(Gallery, ALaidOutTextDrawnAgainAndAgainDrawsWhatDrawStringDraws) {
    const TextAttributes attrs(Font::systemFont(11), QColor(30, 60, 120));
    TextLayout layout;
    layout.setText(AttributedString(QStringLiteral("We 28"), attrs));
    // Unlimited width and height keep the short string on one line, as drawString at a point draws
    // it.
    layout.setContainerSize(QSizeF(TextLayout::kUnlimited, TextLayout::kUnlimited));
    // A whole origin, one with half and quarter fractions, and one with a fractional y only.
    const QPointF points[] = {QPointF(3, 4), QPointF(40.5, 17.25), QPointF(80, 60.7)};
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "not flipped");
        const auto scene = [&](bool laidOut) {
            // laidOut is copied for the same reason as inColor above.
            return [&, laidOut](Graphics& g) {
                whiteBackground(g, QRectF(0, 0, 140, 80));
                for (const QPointF& at : points) {
                    if (laidOut)
                        g.drawLaidOutString(layout, at);
                    else
                        g.drawString(QStringLiteral("We 28"), at, attrs);
                }
            };
        };
        DrawingView each(QRectF(0, 0, 140, 80), flipped, scene(false));
        DrawingView once(QRectF(0, 0, 140, 80), flipped, scene(true));
        const QImage expected = each.renderToImage();
        // The layout is built once and drawn three times per view; each draw must match a fresh
        // drawString exactly, in both flips.
        EXPECT_EQ(once.renderToImage(), expected);
        saveForInspection(expected, flipped ? "gallery-laid-out-flipped" : "gallery-laid-out");
    }
    // The measure follows a new text and a new container.
    const double narrow = layout.usedRect().width();
    layout.setText(AttributedString(QStringLiteral("Wednesday 28"), attrs));
    const double wide = layout.usedRect().width();
    EXPECT_GT(wide, narrow + 10);
    // Half the one-line width forces a wrap, so the widest wrapped line must be narrower than the
    // unwrapped one.
    layout.setContainerSize(QSizeF(wide / 2, TextLayout::kUnlimited));
    EXPECT_LT(layout.usedRect().width(), wide);
}

TEST(Gallery, TruncatingAndRightAlignedParagraphsKeepToOneLine) {
    ParagraphStyle tail;
    tail.lineBreakMode = LineBreakMode::TruncatingTail;
    const TextAttributes attrs(Font::systemFont(12), Color::black(), tail);
    const AttributedString s("a long title that cannot fit the narrow box", attrs);
    // Height 200 leaves room for many lines, yet the test expects one line's height and at most
    // 60.5 width.
    const QRectF r = s.boundingRectWithSize(QSizeF(60, 200));
    EXPECT_LE(r.width(), 60.5);
    EXPECT_NEAR(r.height(), AttributedString("X", attrs).size().height(), 0.5);

    ParagraphStyle right;
    right.alignment = TextAlignment::Right;
    right.lineBreakMode = LineBreakMode::Clipping;
    const TextAttributes rattrs(Font::systemFont(12), Color::black(), right);
    DrawingView v(QRectF(0, 0, 100, 30), false, [&](Graphics& g) {
        whiteBackground(g, QRectF(0, 0, 100, 30));
        // Right alignment should put the ink within six pixels of column 99 and leave the left 70
        // columns white.
        g.drawString("12", QRectF(0, 0, 100, 30), rattrs);
    });
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-text-right-aligned");
    const kittest::InkBox ink = kittest::inkBox(img);
    EXPECT_GE(ink.right, 94);  // pressed against the right edge
    EXPECT_GT(ink.left, 70);
}

TEST(Gallery, ImagesCompositeWithSourceInAndPlusDarker) {
    // Source-in: a colour fills only where the image already has pixels.
    QImage mask = Image::withSize(QSizeF(40, 40));
    {
        Graphics g(mask);
        g.setFillColor(Color::black());
        // The oval covers the mask except its four corners, which stay transparent.
        g.fillOval(QRectF(0, 0, 40, 40));
        g.setFillColor(kRed);
        // Source-in keeps the destination's coverage and takes the source colour: red inside the
        // oval, still transparent outside.
        g.fillRect(QRectF(0, 0, 40, 40), CompositingOperation::SourceIn);
    }
    saveForInspection(mask, "gallery-source-in");
    EXPECT_TRUE(colorNear(pixel(mask, 20, 20), kRed));
    // (1,1) lies outside a 40-wide circle, so alpha 0 there shows the red fill added no coverage.
    EXPECT_EQ(pixel(mask, 1, 1).alpha(), 0);

    // Plus-darker: 0.8 grey under 0.5 grey gives 0.3; transparent source pixels
    // leave the destination alone.
    QImage half = Image::withSize(QSizeF(20, 40));
    // 128 is about 0.5 grey.
    half.fill(QColor(128, 128, 128));
    DrawingView v(QRectF(0, 0, 60, 40), false, [&](Graphics& g) {
        g.setFillColor(QColor(204, 204, 204));
        g.fillRect(QRectF(0, 0, 60, 40));
        g.drawImage(half, QRectF(0, 0, 20, 40), QRectF(), CompositingOperation::PlusDarker, 1.0);
        g.drawImage(mask, QRectF(20, 0, 40, 40), QRectF(), CompositingOperation::SourceOver, 1.0);
    });
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-plus-darker");
    // Plus-darker adds the two and subtracts full intensity: 204 + 128 - 255 = 77 per channel,
    // within 3.
    EXPECT_TRUE(colorNear(pixel(img, 10, 20), QColor(77, 77, 77), 3));
    EXPECT_TRUE(colorNear(pixel(img, 40, 20), kRed));
    // (21,1) is in the mask's transparent corner, so the 204 background shows through unchanged.
    EXPECT_TRUE(colorNear(pixel(img, 21, 1), QColor(204, 204, 204), 3));
}

TEST(Gallery, ImagesStayUprightUnlessAFlippedContextIsNotRespected) {
    const QImage picture = twoToneImage(QSize(20, 20));
    struct Case {
        bool flipped;
        bool respect;
        bool upright;
        const char* name;
    } cases[] = {{false, true, true, "gallery-image-unflipped"},
                 {true, true, true, "gallery-image-flipped"},
                 {true, false, false, "gallery-image-flipped-not-respected"}};
    for (const Case& c : cases) {
        DrawingView v(QRectF(0, 0, 40, 40), c.flipped, [&](Graphics& g) {
            g.drawImage(picture, QRectF(10, 10, 20, 20), QRectF(), CompositingOperation::SourceOver,
                        1.0, c.respect);
        });
        const QImage img = v.renderToImage();
        saveForInspection(img, c.name);
        // The picture covers image rows 10..29; row 12 is in its top half and row 27 in its bottom
        // half.
        EXPECT_TRUE(colorNear(pixel(img, 20, 12), c.upright ? kRed : kBlue)) << c.name;
        EXPECT_TRUE(colorNear(pixel(img, 20, 27), c.upright ? kBlue : kRed)) << c.name;
    }
    // A source rectangle counts from the image's bottom edge: its lower half is blue.
    DrawingView v(QRectF(0, 0, 20, 20), false, [&](Graphics& g) {
        g.drawImage(picture, QRectF(0, 0, 20, 20), QRectF(0, 0, 20, 10));
    });
    // The 10-point source is stretched over the whole 20-point view, so even its upper rows show
    // blue.
    EXPECT_TRUE(colorNear(pixel(v.renderToImage(), 10, 5), kBlue));
}

TEST(Gallery, RoundedRectangleAndOvalLeaveTheirCornersEmpty) {
    DrawingView v(QRectF(0, 0, 200, 80), false, [](Graphics& g) {
        whiteBackground(g, QRectF(0, 0, 200, 80));
        g.setFillColor(kBlue);
        // Radius 15 in both directions: the pixel one in from each corner lies outside the arc.
        g.fillRoundedRect(QRectF(10, 10, 80, 60), 15, 15);
        g.fillOval(QRectF(110, 10, 80, 60));
        g.setStrokeColor(kRed);
        Path dashed;
        // 80 - 75.5 = 4.5 puts the line's centre in the middle of image row 4.
        dashed.moveTo(QPointF(0, 75.5));
        dashed.relativeLineTo(QPointF(200, 0));
        // 4 on, 4 off from phase 0: x 0..4 red, 4..8 off, 8..12 red, sampled at columns 2, 6 and
        // 10.
        dashed.setLineDash({4, 4}, 0);
        g.stroke(dashed);
    });
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-rounded-oval");
    // Rounded rectangle: image rows 10..69, columns 10..89.
    EXPECT_TRUE(colorNear(pixel(img, 50, 40), kBlue));
    EXPECT_TRUE(colorNear(pixel(img, 50, 11), kBlue));
    EXPECT_TRUE(colorNear(pixel(img, 11, 11), kWhite));
    EXPECT_TRUE(colorNear(pixel(img, 88, 68), kWhite));
    // Oval: full width at its middle row, nothing in its bounding box's corners.
    EXPECT_TRUE(colorNear(pixel(img, 111, 40), kBlue, 40));
    EXPECT_TRUE(colorNear(pixel(img, 150, 11), kBlue, 40));
    // (114,14) is inside the bounding box's top-left corner but outside the ellipse.
    EXPECT_TRUE(colorNear(pixel(img, 114, 14), kWhite));
    // The dashed line one point below the top: 4 on, 4 off.
    EXPECT_TRUE(colorNear(pixel(img, 2, 4), kRed, 60));
    EXPECT_TRUE(colorNear(pixel(img, 6, 4), kWhite, 60));
    EXPECT_TRUE(colorNear(pixel(img, 10, 4), kRed, 60));
}

TEST(Gallery, ShadowFallsBelowAndRightWhateverTheFlipping) {
    for (bool flipped : {false, true}) {
        DrawingView v(QRectF(0, 0, 60, 60), flipped, [](Graphics& g) {
            whiteBackground(g, QRectF(0, 0, 60, 60));
            g.saveGraphicsState();
            // A negative y offset points down where y grows upwards; the test expects the shadow
            // down and right in both flips.
            g.setShadow(QPointF(6, -6), 0, Color::black());
            g.setFillColor(kRed);
            // y 20..50 is rows 10..39 unflipped (60 - 50 = 10) and rows 20..49 flipped, which is
            // where top comes from.
            g.fillRect(QRectF(10, 20, 30, 30));
            g.restoreGraphicsState();
            g.fillRect(QRectF(0, 0, 1, 1));  // no shadow after the restore
        });
        const QImage img = v.renderToImage();
        saveForInspection(img, flipped ? "gallery-shadow-flipped" : "gallery-shadow");
        const int top = flipped ? 20 : 10;  // the square's top row
        EXPECT_TRUE(colorNear(pixel(img, 25, top + 15), kRed));
        // The shadow covers columns 16..45 and rows top+6..top+35; (43, top+33) is inside it but
        // outside the square's columns 10..39.
        EXPECT_TRUE(colorNear(pixel(img, 43, top + 33), Color::black(), 12));  // below right
        EXPECT_TRUE(colorNear(pixel(img, 7, top - 3), kWhite));                // not above left
    }
}

TEST(Gallery, SubviewsDrawAboveTheirSuperviewAtTheirFrames) {
    DrawingView parent(QRectF(0, 0, 100, 100), false,
                       [](Graphics& g) { whiteBackground(g, QRectF(0, 0, 100, 100)); });
    // The child's own coordinates run downward, so y 0..10 is its top band inside a parent that
    // runs upward.
    auto* flippedChild = new DrawingView(QRectF(10, 10, 40, 30), true, [](Graphics& g) {
        g.setFillColor(kRed);
        g.fillRect(QRectF(0, 0, 40, 10));  // the child's top band
    });
    auto* hidden = new DrawingView(QRectF(60, 60, 30, 30), false, [](Graphics& g) {
        g.setFillColor(kBlue);
        g.fillRect(QRectF(0, 0, 30, 30));
    });
    auto* faint = new DrawingView(QRectF(60, 10, 30, 30), false, [](Graphics& g) {
        g.setFillColor(Color::black());
        g.fillRect(QRectF(0, 0, 30, 30));
    });
    parent.addSubview(flippedChild);
    parent.addSubview(hidden);
    parent.addSubview(faint);
    // hidden covers image rows 10..39 (100 - 90), where (70,20) must stay white.
    hidden->setHidden(true);
    // faint covers rows 60..89; black at half alpha over white gives about 128.
    faint->setAlphaValue(0.5);
    const QImage img = parent.renderToImage();
    saveForInspection(img, "gallery-subviews");
    // The child spans rows 60..89; its top band is rows 60..69.
    EXPECT_TRUE(colorNear(pixel(img, 20, 62), kRed));
    EXPECT_TRUE(colorNear(pixel(img, 20, 80), kWhite));
    EXPECT_TRUE(colorNear(pixel(img, 70, 20), kWhite));                    // hidden: nothing
    EXPECT_TRUE(colorNear(pixel(img, 70, 75), QColor(128, 128, 128), 3));  // half black
}

TEST(Gallery, BackgroundThreadDrawsTheSameImageFromModelData) {
    // paint uses only its argument and constants, so both threads start from the same state and
    // must produce identical pixels.
    auto paint = [](QImage& img) {
        Graphics g(img);
        g.setFillColor(kWhite);
        g.fillRect(QRectF(0, 0, 120, 40));
        g.drawGradient(Gradient(kRed, kBlue), QRectF(0, 0, 30, 40), 270);
        g.drawString("Thread 2024", QPointF(35, 12),
                     TextAttributes(Font::systemFont(13), Color::black()));
    };
    QImage onMain = Image::withSize(QSizeF(120, 40));
    paint(onMain);
    QImage onJob = Image::withSize(QSizeF(120, 40));
    std::thread job([&] { paint(onJob); });
    // Joined before comparing, so onJob is complete when read.
    job.join();
    saveForInspection(onJob, "gallery-background-thread");
    EXPECT_EQ(onMain, onJob);
    EXPECT_GE(kittest::inkBox(onJob).top, 0);
}

TEST(Gallery, PlainQtWidgetsInsideAViewAreRenderedWhereTheyStand) {
    DrawingView v(QRectF(0, 0, 120, 60), false,
                  [](Graphics& g) { whiteBackground(g, QRectF(0, 0, 120, 60)); });
    // Child widgets are placed in top-left-origin pixels, unlike the view's own drawing.
    auto* block = new QWidget(&v);
    block->setGeometry(10, 5, 30, 20);  // pixels from the view's top left corner
    block->setAutoFillBackground(true);
    QPalette pal = block->palette();
    // With autoFillBackground, the Window role paints the block solid blue.
    pal.setColor(QPalette::Window, kBlue);
    block->setPalette(pal);
    auto* label = new QLabel("Ty", &v);
    label->setGeometry(60, 30, 50, 25);
    label->setStyleSheet("color: black; font-size: 18px");
    block->show();
    label->show();
    const QImage img = v.renderToImage();
    saveForInspection(img, "gallery-qt-widgets");
    // (25,15) is inside the block's columns 10..39 and rows 5..24; (25,30) is just below it.
    EXPECT_TRUE(colorNear(pixel(img, 25, 15), kBlue));
    EXPECT_TRUE(colorNear(pixel(img, 25, 30), kWhite));
    const kittest::InkBox ink = kittest::inkBox(img);
    EXPECT_GE(ink.top, 30);  // the label's text, not mirrored into the upper half
    EXPECT_GE(ink.left, 60);
}

TEST(Gallery, OnScreenPaintingMatchesTheOffscreenRendering) {
    Window window(QRectF(100, 100, 120, 80));
    auto* content = new DrawingView(QRectF(0, 0, 120, 80), false,
                                    [](Graphics& g) { whiteBackground(g, QRectF(0, 0, 120, 80)); });
    window.setContentView(content);
    auto* flipped = new DrawingView(QRectF(10, 20, 60, 40), true, [](Graphics& g) {
        g.setFillColor(kRed);
        g.fillRect(QRectF(0, 0, 60, 10));
        g.drawString("Hi", QPointF(5, 15), TextAttributes(Font::systemFont(13), Color::black()));
    });
    // x of 80.5 puts the oval off the pixel grid, which the tolerance below allows for at its
    // edges.
    auto* fractional = new DrawingView(QRectF(80.5, 10, 30, 30), false, [](Graphics& g) {
        g.setFillColor(kBlue);
        g.fillOval(QRectF(0, 0, 30, 30));
    });
    content->addSubview(flipped);
    content->addSubview(fractional);
    window.orderFront();
    // The test requires the queued calls to have run before the window is grabbed.
    EXPECT_TRUE(testsupport::runQueuedCalls());
    const QImage onScreen =
        window.widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage offscreen = content->renderToImage();
    saveForInspection(onScreen, "gallery-on-screen");
    ASSERT_EQ(onScreen.size(), offscreen.size());
    int differing = 0;
    for (int y = 0; y < onScreen.height(); ++y)
        for (int x = 0; x < onScreen.width(); ++x)
            differing += !colorNear(onScreen.pixelColor(x, y), offscreen.pixelColor(x, y), 40);
    EXPECT_LT(differing, 10);  // at most a few edge pixels blended differently
    // The flipped view spans rows 20..59 (80 - 60); its top band, y 0..10 in its own downward
    // coordinates, is rows 20..29.
    EXPECT_TRUE(colorNear(pixel(onScreen, 30, 22), kRed));  // the flipped view's top band
}

TEST(Gallery, KeptShadowsDrawTheSamePixelsAsFreshOnes) {
    // Boxes with blurred shadows, the same shape at whole, half and odd
    // places, a stroke and a rectangle cut by the view's edge.
    const auto scene = [](Graphics& g) {
        whiteBackground(g, QRectF(0, 0, 160, 120));
        g.saveGraphicsState();
        g.setShadow(QPointF(3, -3), 5, Color::white(0.0, 0.6));
        for (double x : {10.0, 50.5, 90.25}) {
            Path box;
            box.appendRoundedRect(QRectF(x, 20, 30, 60), 5, 5);
            g.setFillColor(kBlue);
            g.fill(box);
            g.setStrokeColor(kRed);
            // Each of the three boxes is filled and stroked under the shadow, giving six shadows
            // besides the green rectangle.
            g.stroke(box);
        }
        g.setFillColor(kGreen);
        // Runs to x 180, past the 160 edge, and is left out of the reuse count.
        g.fillRect(QRectF(140, 90, 40, 20));  // past the right edge
        g.restoreGraphicsState();
    };
    DrawingView v(QRectF(0, 0, 160, 120), false, scene);
    // The cache switch and hit counter are static, so order matters: the fresh image is made with
    // caching off, then two renders with it on, counting hits only across the second.
    Graphics::setShadowCacheEnabled(false);
    const QImage fresh = v.renderToImage();
    Graphics::setShadowCacheEnabled(true);
    const QImage first = v.renderToImage();
    const long long hitsBefore = Graphics::shadowCacheHits();
    const QImage kept = v.renderToImage();
    saveForInspection(kept, "gallery-kept-shadows");
    // Every shadow but the cut one comes from a kept image the second time.
    EXPECT_GE(Graphics::shadowCacheHits() - hitsBefore, 6);
    // The render that fills the cache and the one served from it must both equal the uncached
    // pixels exactly.
    EXPECT_EQ(first, fresh);
    EXPECT_EQ(kept, fresh);
}

TEST(Gallery, StretchedShadowsDrawTheSamePixelsAsBlurredOnes) {
    // An edge along the bottom and the right side with a rounded corner, and
    // a closed rounded box: each in frames of many sizes, at whole, half and
    // quarter points, with thin and bold lines.
    const auto edgeIn = [](const QRectF& f) {
        Path edge;
        // Only the two straight runs depend on the frame: the start offset 6, the curve and the 13
        // and 10 subtracted are fixed, so the top run ends at x + width - 7, matching the 6 and 7
        // ends in the margins below.
        edge.moveTo(QPointF(f.x() + 6, f.y()));
        edge.relativeLineTo(QPointF(f.width() - 13, 0));
        edge.relativeCurveTo(QPointF(5, 5), QPointF(2, 0), QPointF(5, 3));
        edge.relativeLineTo(QPointF(0, f.height() - 10));
        return edge;
    };
    const auto boxIn = [](const QRectF& f) {
        Path box;
        box.appendRoundedRect(f, 5, 5);
        return box;
    };
    // Each shape pairs a path builder with margins holding its fixed ends.
    const std::vector<Graphics::StretchableShape> shapes = {{edgeIn, QMarginsF(6, 5, 7, 5)},
                                                            {boxIn, QMarginsF(5, 5, 5, 5)}};
    const std::vector<QSizeF> sizes = {{30, 24}, {31, 25}, {47, 60}, {90, 201}, {133, 40}};
    // Two line widths, two flips and two scales: eight scenes compared.
    for (const double lineWidth : {1.0, 2.0})
        for (const bool flipped : {false, true})
            for (const double scale : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << "line " << lineWidth << " flipped " << flipped
                                                << " scale " << scale);
                const auto scene = [&](bool stretched) {
                    return [&, stretched](Graphics& g) {
                        whiteBackground(g, QRectF(0, 0, 700, 540));
                        g.saveGraphicsState();
                        g.setShadow(QPointF(2, -2), 5, Color::white(0.0, 0.8));
                        g.setStrokeColor(QColor(40, 60, 200, 220));
                        // x steps by width + 12 through 10, 52, 95, 154, 256, so the last 133-wide
                        // column ends near 389, inside the 700-wide view.
                        double x = 10;
                        for (const QSizeF& size : sizes) {
                            double y = 10;
                            for (const double phase : {0.0, 0.5, 0.25})
                                for (const auto& shape : shapes) {
                                    const QRectF frame(QPointF(x + phase, y + phase), size);
                                    Path path = shape.pathIn(frame);
                                    path.setLineWidth(lineWidth);
                                    // wide rebuilds the path at whatever frame stroke passes it,
                                    // with the same line width, so it matches path drawn at frame.
                                    const Graphics::StretchableShape wide{
                                        [&](const QRectF& f) {
                                            Path p = shape.pathIn(f);
                                            p.setLineWidth(lineWidth);
                                            return p;
                                        },
                                        shape.ends};
                                    if (stretched)
                                        g.stroke(wide, frame);
                                    else
                                        g.stroke(path);
                                    // Six frames per size; for height 201 the step is 43.5, so the
                                    // last starts at y 227.5 and ends at 428.5, inside 540.
                                    y += size.height() / 6 + 10;
                                }
                            x += size.width() + 12;
                        }
                        g.restoreGraphicsState();
                    };
                };
                // blurred strokes each built path directly; stretched hands the shape and frame to
                // stroke.
                DrawingView blurred(QRectF(0, 0, 700, 540), flipped, scene(false));
                DrawingView stretched(QRectF(0, 0, 700, 540), flipped, scene(true));
                Graphics::setShadowCacheEnabled(false);
                // renderToImage takes the scale, so both pixel densities are compared.
                const QImage fresh = blurred.renderToImage(scale);
                Graphics::setShadowCacheEnabled(true);
                const QImage first = stretched.renderToImage(scale);
                const long long hitsBefore = Graphics::shadowCacheHits();
                const QImage kept = stretched.renderToImage(scale);
                saveForInspection(kept, "gallery-stretched-shadows");
                // Each scene's cached renders must equal its uncached one exactly, at every size,
                // phase and line width.
                EXPECT_EQ(first, fresh);
                EXPECT_EQ(kept, fresh);
                // Boxes of one small size share their picture.
                EXPECT_GT(Graphics::shadowCacheHits() - hitsBefore, 20);
            }
}
