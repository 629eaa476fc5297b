// Day cells rendered offscreen, checked where the geometry says something is
// drawn. Every render is saved for a person to look at.

#include "YearViewTestSupport.h"

#include "data/CalendarGroup.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "support/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

using namespace yvtest;
using testsupport::colorNear;
using testsupport::saveForInspection;

namespace {

// Six saturated colours, one per end of each background gradient, so a probed pixel tells which
// preference it came from; none of them counts as dark for `dark`, since each has a channel at
// 255.
const QColor kWeekdayTop(255, 0, 0), kWeekdayBot(0, 0, 255);
const QColor kWeekendTop(0, 255, 0), kWeekendBot(255, 255, 0);
const QColor kTodayTop(255, 0, 255), kTodayBot(0, 255, 255);
// Fully transparent, so any pixel whose alpha is still 0 after drawing was never touched; the
// outside-frame and no-date checks rely on this.
const QColor kBackdrop(255, 255, 255, 0);

// The cell's frame inside a larger image, so that what leaves the frame shows.
constexpr double kX = 10, kY = 10, kW = 120, kH = 24;
// The 120 by 24 frame plus a 10-point margin on every side: 10 + 120 + 10 = 140 and 10 + 24 + 10 =
// 44.
const QSize kImageSize(140, 44);

// Writes a colour as "r g b a" with alpha as a fraction, the same form the tests also write
// literally, such as "255 255 255 1.0".
QString colorText(const QColor& c) {
    return QStringLiteral("%1 %2 %3 %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Sets loud background colours and YearViewCell's static text and size settings before each test;
// those statics are shared by every cell, so tests that change them set them back at their end.
class YearViewCellDrawingFixture : public CellFixture {
protected:
    void SetUp() override {
        CellFixture::SetUp();
        // Stops here if the base setup already failed, before any preference or the delegate is
        // touched.
        if (HasFatalFailure()) return;
        const QString yv = QStringLiteral("AppPref YearView");
        const QString general = QStringLiteral("AppPref General");
        // Loud colours, so that each fill is told apart from the others.
        setPref(yv, QStringLiteral("Weekday BackgroundColorTop"), colorText(kWeekdayTop));
        setPref(yv, QStringLiteral("Weekday BackgroundColorBot"), colorText(kWeekdayBot));
        setPref(yv, QStringLiteral("Weekend BackgroundColorTop"), colorText(kWeekendTop));
        setPref(yv, QStringLiteral("Weekend BackgroundColorBot"), colorText(kWeekendBot));
        setPref(general, QStringLiteral("Current Day BackgroundColorTop"), colorText(kTodayTop));
        setPref(general, QStringLiteral("Current Day BackgroundColorBot"), colorText(kTodayBot));
        YearViewCell::setTextSize(11);
        YearViewCell::setTextAttributes(
            kit::TextAttributes(kit::Font::systemFont(11), kit::Color::black()));
        // Day-name width 0 and number column 14: with these, the free area of the cell starts at
        // kX + 2 + 14, as later checks compute.
        YearViewCell::setMaxWidthForDayNameAndDayNumber(0, 14);
        YearViewCell::setWidthAndHeight(float(kW), float(kH));
        // Markers are loaded after the preferences are set; addMarker then puts new markers into
        // this loaded group.
        delegate_->calendarSources->loadMarkers();
    }

    // A marker of the given glyph type and colour, added to the markers group so that a cell can
    // find it; `shown` becomes the marker's selected flag.
    EMarkerPtr addMarker(int type, const QColor& color, bool shown = true) {
        auto marker = std::make_shared<EMarker>();
        marker->setMarkerType(type);
        marker->setColor(color);
        marker->setSelected(shown);
        marker->setTitle(QStringLiteral("Marker %1").arg(type));
        delegate_->calendarSources->markersGroup()->addElement(marker);
        return marker;
    }

    // Ties a marker to the cell's own date through an all-day event whose second text is "Zolt:"
    // followed by the marker's uID, added from `store`.
    static void mark(const YearViewCellPtr& cell, const EMarkerPtr& marker,
                     const CalendarPtr& store) {
        const MyDatePtr d = cell->cellDate();
        cell->addEventFromCalendar(
            makeAllDay(d->yearNum(), d->monthNum(), d->dayNum(), marker->title(),
                       QStringLiteral("Zolt:") + marker->uID()),
            store);
    }

    // Renders the cell at (kX, kY, kW, kH), or the given frame, onto a clear image.
    static QImage render(YearViewCell& cell, const QString& name,
                         QRectF frame = QRectF(kX, kY, kW, kH), QSize size = kImageSize) {
        // Filled with the transparent backdrop, so only what drawWithFrame paints shows up.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(kBackdrop);
        {
            // The scope ends the kit::Graphics before the image is saved and returned, so that
            // drawing is finished by then.
            kit::Graphics g(image);
            cell.drawWithFrame(g, frame, nullptr);
        }
        // Each picture is written out under a "yearcell-" name for inspection; several calls reuse
        // one name, so later renders replace earlier files.
        saveForInspection(image, QStringLiteral("yearcell-") + name);
        return image;
    }

    // The colour drawn at the point (x, y) of the cell's coordinates (y upwards).
    static QColor colorAt(const QImage& image, double x, double y) {
        // Flips y, since cell coordinates grow upwards and image rows downwards: in a 44-high
        // image, y = 0.5 lands in row 43 and y = 32.5 in row 11.
        return testsupport::pixel(image, int(std::floor(x)),
                                  image.height() - 1 - int(std::floor(y)));
    }

    // Pixels inside a rectangle (cell coordinates) that are far from `background`.
    static int inkIn(const QImage& image, const QRectF& r, const std::function<bool(QColor)>& ink) {
        // Counts pixel centres inside `r` for which `ink` holds; for QRectF(12, 11, 14, 22) it
        // samples x 12 to 25 and y 11 to 32, 308 pixels.
        int n = 0;
        for (int x = int(std::ceil(r.x())); x < int(r.x() + r.width()); ++x)
            for (int y = int(std::ceil(r.y())); y < int(r.y() + r.height()); ++y)
                if (ink(colorAt(image, x + 0.5, y + 0.5))) ++n;
        return n;
    }

    // Dark means painted and every channel below 160: black text counts, while white, transparent
    // and each loud background colour do not.
    static bool dark(const QColor& c) {
        return c.alpha() > 0 && c.red() < 160 && c.green() < 160 && c.blue() < 160;
    }
};

// 13 September 2011 is a Tuesday after the test's today (15 June 2011).
constexpr int kYear = 2011, kMonth = 9, kTuesday = 13, kSaturday = 17, kSunday = 18;

}  // namespace

// Five kinds of day: holidays on a weekday take the weekend colours, and today takes its own pair.
TEST_F(YearViewCellDrawingFixture, BackgroundsRunFromTheirTopColourDownToTheirBottomColour) {
    const auto holidays = makeCalendar(Calendar::kTypeHoliday);
    struct Case {
        const char* name;
        int day;
        bool holiday;
        bool today;
        QColor top, bottom;
    };
    const Case cases[] = {
        {"weekday", kTuesday, false, false, kWeekdayTop, kWeekdayBot},
        {"saturday", kSaturday, false, false, kWeekendTop, kWeekendBot},
        {"sunday", kSunday, false, false, kWeekendTop, kWeekendBot},
        {"holiday-weekday", kTuesday, true, false, kWeekendTop, kWeekendBot},
        {"today", kTuesday, false, true, kTodayTop, kTodayBot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(kYear, kMonth, c.day);
        // A holiday counts only through an event from a calendar of holiday type.
        if (c.holiday)
            cell->addEventFromCalendar(makeAllDay(kYear, kMonth, c.day, QStringLiteral("Fest")),
                                       holidays);
        cell->setToday(c.today);
        const QImage img = render(*cell, QStringLiteral("background-") + c.name);
        // The middle column holds neither text nor bars.
        EXPECT_TRUE(colorNear(colorAt(img, kX + 60, kY + kH - 1.5), c.top, 24));
        // Probes sit 1.5 points below the top and 0.5 above the bottom, where the gradient is
        // nearly its end colour; the tolerance of 24 absorbs what remains of its slope.
        EXPECT_TRUE(colorNear(colorAt(img, kX + 60, kY + 0.5), c.bottom, 24));
        // Nothing outside the frame but the grid lines' half points.
        EXPECT_EQ(colorAt(img, kX - 2, kY + 5).alpha(), 0);
        EXPECT_EQ(colorAt(img, kX + kW + 2, kY + 5).alpha(), 0);
        EXPECT_EQ(colorAt(img, kX + 5, kY + kH + 2).alpha(), 0);
    }
}

// A default-constructed cell has no date; drawing it must leave every pixel transparent and set no
// inset.
TEST_F(YearViewCellDrawingFixture, ACellWithoutDateDrawsNothingAtAll) {
    YearViewCell cell;
    const QImage img = render(cell, QStringLiteral("no-date"));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixelColor(x, y).alpha(), 0);
    EXPECT_TRUE(cell.inset().isNull());
}

// The frame starts at y 10.6; the kept inset starts at 11, with x, width and height unchanged.
TEST_F(YearViewCellDrawingFixture, TheDrawnRectangleIsKeptOnWholePoints) {
    auto cell = makeCell(kYear, kMonth, kTuesday);
    render(*cell, QStringLiteral("inset"), QRectF(kX, kY + 0.6, kW, kH));
    EXPECT_EQ(cell->inset(), QRectF(kX, kY + 1, kW, kH));
}

TEST_F(YearViewCellDrawingFixture, EachMarkerTypeDrawsItsGlyphInItsRectangle) {
    const auto store = makeCalendar(Calendar::kTypeMarker);
    const QColor color(20, 140, 40);
    const QRectF frame(kX, kY, kW, kH);
    // Glyph types 1 to 9 each get a rectangle; types 0 and 10 give an empty one, as checked
    // further down.
    for (int type = 1; type <= 9; ++type) {
        SCOPED_TRACE(type);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        mark(cell, addMarker(type, color), store);
        const QImage img = render(*cell, QStringLiteral("marker-type%1").arg(type));
        // The glyph rectangle is computed from the same frame the cell is drawn in, so the probe
        // lands inside the drawn glyph.
        const QRectF r = YearViewCell::glyphRectForMarkerType(type, frame);
        ASSERT_FALSE(r.isEmpty());
        // Shaded glyphs end in the full colour at their bottom; filled ones are
        // the colour throughout. The triangle is probed above its base's middle.
        const QPointF probe = type <= 4   ? QPointF(r.center().x(), r.y() + 1.5)
                              : type == 9 ? QPointF(r.center().x(), r.y() + 2.5)
                                          : r.center();
        // Types 1 to 4 are probed 1.5 above the rectangle's bottom, where shading reaches the full
        // colour; type 9 is probed 2.5 up, inside the triangle; others at the centre.
        EXPECT_TRUE(colorNear(colorAt(img, probe.x(), probe.y()), color, 40))
            << colorAt(img, probe.x(), probe.y()).name().toStdString();
        // Drawing a mark sets hasMarks2.
        EXPECT_TRUE(cell->hasMarks2());
        // Left of the glyph the background shows (the whole-cell glyph excepted).
        if (type != 4 && type != 1) {
            // Three points left of the glyph at the probe's height; skipped for types 1 and 4,
            // whose rectangles are checked as reaching the left edge of the cell.
            const QColor outside = colorAt(img, r.x() - 3, probe.y());
            EXPECT_FALSE(colorNear(outside, color, 40)) << outside.name().toStdString();
        }
    }
}

TEST_F(YearViewCellDrawingFixture, ShadedGlyphsFadeTowardsTheTop) {
    const auto store = makeCalendar(Calendar::kTypeMarker);
    auto cell = makeCell(kYear, kMonth, kTuesday);
    // On a white backdrop, a colour with alpha 0.2 fades out to nothing at the top.
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Weekday BackgroundColorTop"),
            QStringLiteral("255 255 255 1.0"));
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Weekday BackgroundColorBot"),
            QStringLiteral("255 255 255 1.0"));
    // A whole-cell glyph in blue at alpha 0.2 over white backgrounds shows the shading alone.
    mark(cell, addMarker(4, QColor::fromRgbF(0, 0, 1, 0.2)), store);
    const QImage img = render(*cell, QStringLiteral("marker-alpha"));
    const QColor top = colorAt(img, kX + 60, kY + kH - 2.5);
    const QColor bottom = colorAt(img, kX + 60, kY + 0.5);
    EXPECT_GE(top.red(), 245);                // barely tinted
    // At the bottom the blue lies at its full 0.2 over white: red 255 × 0.8 = 204, while blue
    // stays 255 × 0.8 + 255 × 0.2 = 255.
    EXPECT_NEAR(bottom.red(), 255 * 0.8, 8);  // blue at about 0.2 over white
    EXPECT_EQ(bottom.blue(), 255);
}

TEST_F(YearViewCellDrawingFixture, TheWholeCellGlyphIsDrawnFirstWhateverTheOrderOfMarks) {
    const auto store = makeCalendar(Calendar::kTypeMarker);
    // Type 8 is the dot and type 4 the whole-cell glyph; the dot's centre must stay red in both
    // orders of marking.
    const auto dot = addMarker(8, QColor(200, 0, 0));
    const auto whole = addMarker(4, QColor(0, 0, 200));
    const QRectF dotRect = YearViewCell::glyphRectForMarkerType(8, QRectF(kX, kY, kW, kH));
    for (bool dotFirst : {true, false}) {
        SCOPED_TRACE(dotFirst);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        mark(cell, dotFirst ? dot : whole, store);
        mark(cell, dotFirst ? whole : dot, store);
        const QImage img = render(*cell, dotFirst ? QStringLiteral("marker-order-dot-first")
                                                  : QStringLiteral("marker-order-whole-first"));
        // Red at the dot's centre means the blue whole-cell glyph was drawn before the dot, not
        // over it.
        EXPECT_TRUE(colorNear(colorAt(img, dotRect.center().x(), dotRect.center().y()),
                              QColor(200, 0, 0), 30));
        // The order comes from sortLevel: 8 for the dot, 1 for the whole-cell glyph, so the latter
        // sorts first.
        EXPECT_EQ(dot->sortLevel(), 8);
        EXPECT_EQ(whole->sortLevel(), 1);
    }
}

TEST_F(YearViewCellDrawingFixture, HiddenMarksAreNotDrawnButStillCount) {
    const auto store = makeCalendar(Calendar::kTypeMarker);
    // The second argument false makes this store hidden.
    const auto hiddenStore = makeCalendar(Calendar::kTypeMarker, false);
    const QColor color(20, 140, 40);
    struct Case {
        const char* name;
        bool markerShown;
        bool storeShown;
    };
    // One case hides the marker, the other hides its store; either one keeps the glyph off the
    // cell.
    for (const Case& c : {Case{"hidden-marker", false, true}, Case{"hidden-store", true, false}}) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        mark(cell, addMarker(4, color, c.markerShown), c.storeShown ? store : hiddenStore);
        const QImage img = render(*cell, QStringLiteral("marker-") + c.name);
        // The bottom still shows the plain weekday bottom colour, so nothing was drawn over it.
        EXPECT_TRUE(colorNear(colorAt(img, kX + 60, kY + 0.5), kWeekdayBot, 24));
        EXPECT_TRUE(cell->hasMarks2());
        // Once the last mark is gone the next drawing says so.
        cell->removeEventWithUID(cell->zoltMarks().front()->event()->uid());
        render(*cell, QStringLiteral("marker-removed"));
        EXPECT_FALSE(cell->hasMarks2());
    }
}

TEST_F(YearViewCellDrawingFixture, TheDotFollowsTheCellHeight) {
    const QRectF frame5(0, 0, 40, 5), frame10(0, 0, 40, 10);
    // Doubling the frame height from 5 to 10 grows the dot from 3 to 5 points and moves it from 1
    // to 2 points above the bottom and further from the right edge.
    EXPECT_EQ(YearViewCell::glyphRectForMarkerType(8, frame5), QRectF(36, 1, 3, 3));
    EXPECT_EQ(YearViewCell::glyphRectForMarkerType(8, frame10), QRectF(32, 2, 5, 5));
    EXPECT_TRUE(YearViewCell::glyphRectForMarkerType(0, frame10).isEmpty());
    EXPECT_TRUE(YearViewCell::glyphRectForMarkerType(10, frame10).isEmpty());
}

TEST_F(YearViewCellDrawingFixture, EventBarsSpanTheirWorkdayPositionsInTheRightFifth) {
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Event Use CalendarColor"), true);
    const QColor barColor(250, 120, 0);
    const auto calendar = makeCalendar(Calendar::kTypeNormal, true, barColor);
    struct Case {
        const char* name;
        CalendarPtr calendar;
        bool drawn;
    };
    // Only a shown calendar of normal type draws a bar; hidden, holiday, birthday and marker
    // stores draw none.
    const Case cases[] = {
        {"bar", calendar, true},
        {"bar-hidden-calendar", makeCalendar(Calendar::kTypeNormal, false, barColor), false},
        {"bar-holiday-store", makeCalendar(Calendar::kTypeHoliday, false, barColor), false},
        {"bar-birthday-store", makeCalendar(Calendar::kTypeBirthday, true, barColor), false},
        {"bar-marker-store", makeCalendar(Calendar::kTypeMarker, true, barColor), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        // 13:00 to 18:00 is the second half of the workday: the bar's lower half.
        cell->addEventFromCalendar(
            makeEvent(berlinAt(kYear, kMonth, kTuesday, 13), berlinAt(kYear, kMonth, kTuesday, 18)),
            c.calendar);
        const QImage img = render(*cell, QString::fromLatin1(c.name));
        // 90% of the width lies inside the right fifth, which starts at 0.8 × kW.
        const double barX = kX + 0.9 * kW;
        // The workday 8 to 18 runs from top to bottom, so 13 to 18 fills the lower half; y = kY +
        // 0.25 × kH is 15:30 and must hold the bar.
        EXPECT_EQ(colorNear(colorAt(img, barX, kY + 0.25 * kH), barColor, 10), c.drawn);
        // The upper half is 10:30, before the event, so no bar there.
        EXPECT_FALSE(colorNear(colorAt(img, barX, kY + 0.75 * kH), barColor, 10));
        // Just left of the right fifth, at 0.8 × kW − 1.5, nothing of the bar shows.
        EXPECT_FALSE(colorNear(colorAt(img, kX + 0.8 * kW - 1.5, kY + 0.25 * kH), barColor, 10));
    }
    // The default colour when calendar colours are off.
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Event Use CalendarColor"), false);
    auto cell = makeCell(kYear, kMonth, kTuesday);
    cell->addEventFromCalendar(makeAllDay(kYear, kMonth, kTuesday), calendar);
    const QImage img = render(*cell, QStringLiteral("bar-default-colour"));
    // An all-day event fills the bar from top to bottom in the default colour (70, 110, 200).
    EXPECT_TRUE(colorNear(colorAt(img, kX + 0.9 * kW, kY + 0.5), QColor(70, 110, 200), 10));
    EXPECT_TRUE(colorNear(colorAt(img, kX + 0.9 * kW, kY + kH - 0.5), QColor(70, 110, 200), 10));
}

// A busy day's bars are drawn as what shows of them: each later bar lies over
// the earlier ones, the parts of earlier bars that no later one covers still
// show, and a bar that lets others through mixes with what lies under it.
TEST_F(YearViewCellDrawingFixture, LaterBarsLieOverEarlierOnesAndWhatTheyLeaveUncoveredShows) {
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Event Use CalendarColor"), true);
    const QColor red(200, 0, 0), green(0, 160, 0), blue(0, 0, 220);
    const auto reds = makeCalendar(Calendar::kTypeNormal, true, red);
    const auto greens = makeCalendar(Calendar::kTypeNormal, true, green);
    const auto blues = makeCalendar(Calendar::kTypeNormal, true, blue);
    const auto hidden = makeCalendar(Calendar::kTypeNormal, false, blue);
    // Adds an event from hour `from` to hour `to` of the Tuesday, in the given calendar.
    const auto add = [](const YearViewCellPtr& cell, int from, int to, const CalendarPtr& cal) {
        cell->addEventFromCalendar(makeEvent(berlinAt(kYear, kMonth, kTuesday, from),
                                             berlinAt(kYear, kMonth, kTuesday, to)),
                                   cal);
    };
    // The colour at an hour of the workday (8 to 18), in the bar's column.
    const auto barAt = [](const QImage& img, double hour) {
        // Hour 8 maps to the top edge and 18 to the bottom; hour 11 gives kY + 24 × 0.7 = kY +
        // 16.8.
        return colorAt(img, kX + 0.9 * kW, kY + kH * (1 - (hour - 8) / 10));
    };
    auto cell = makeCell(kYear, kMonth, kTuesday);
    add(cell, 8, 18, reds);
    add(cell, 10, 13, greens);
    add(cell, 12, 14, blues);
    add(cell, 9, 17, hidden);   // a hidden calendar's bar covers nothing
    add(cell, 16, 16, greens);  // nor does an empty one
    QImage img = render(*cell, QStringLiteral("bars-over-each-other"));
    // At 9 only red has begun.
    EXPECT_TRUE(colorNear(barAt(img, 9), red, 10));
    EXPECT_TRUE(colorNear(barAt(img, 11), green, 10));
    // At 13 green has ended and blue, from 12 to 14, lies over red.
    EXPECT_TRUE(colorNear(barAt(img, 13), blue, 10));
    // At 16 red shows, so neither the hidden calendar's bar from 9 to 17 nor the empty one at 16
    // covered it.
    EXPECT_TRUE(colorNear(barAt(img, 16), red, 10));

    // A whole-day bar laid over all of them is all that shows.
    add(cell, 8, 18, greens);
    img = render(*cell, QStringLiteral("bars-under-a-whole-day"));
    // Probes spread over the whole workday, each expected to be the last bar's green.
    for (double hour : {8.5, 11.0, 13.0, 17.5}) EXPECT_TRUE(colorNear(barAt(img, hour), green, 10));

    // A bar at half opacity over a whole-day one mixes with it.
    const auto veil = makeCalendar(Calendar::kTypeNormal, true, QColor(0, 0, 220, 128));
    add(cell, 10, 12, veil);
    img = render(*cell, QStringLiteral("bar-letting-others-through"));
    // A half-opaque blue over green mixes channel by channel: green 160 × 0.5 = 80 and blue 220 ×
    // 0.5 = 110, red 0.
    EXPECT_TRUE(colorNear(barAt(img, 11), QColor(0, 80, 110), 12))
        << colorText(barAt(img, 11)).toStdString();
    EXPECT_TRUE(colorNear(barAt(img, 9), green, 10));
}

// A page's picture lays each day name and number out once: texts kept from
// cells drawn before are never drawn in another font or colour than the cell's.
TEST_F(YearViewCellDrawingFixture, DayTextsLaidOutOnceForAPictureDrawAsEachCellDrawsThem) {
    // A day-name column of 22 is set, so names and numbers are both drawn.
    YearViewCell::setMaxWidthForDayNameAndDayNumber(22, 14);
    struct Look {
        const char* name;
        kit::TextAttributes attributes;
        bool today;
    };
    // Looks differ in colour, size, boldness and today flag, so a text kept for one look would
    // show in another.
    const Look looks[] = {
        {"black-11", kit::TextAttributes(kit::Font::systemFont(11), kit::Color::black()), false},
        {"today", kit::TextAttributes(kit::Font::systemFont(11), kit::Color::black()), true},
        {"red-11", kit::TextAttributes(kit::Font::systemFont(11), QColor(200, 0, 0)), false},
        {"black-15", kit::TextAttributes(kit::Font::systemFont(15), kit::Color::black()), false},
        {"bold-11", kit::TextAttributes(kit::Font::boldSystemFont(11), kit::Color::black()), false},
    };
    // One reuse object spans every look and day, so texts kept from earlier cells are still held
    // while later cells draw.
    const YearViewCell::TextReuse reuse;  // lives through every look
    // Tuesday comes twice, so its second pass meets texts kept from its first.
    for (int day : {kTuesday, kSaturday, kTuesday}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + std::to_string(day));
            YearViewCell::setTextAttributes(look.attributes);
            auto cell = makeCell(kYear, kMonth, day);
            cell->setToday(look.today);
            const QImage reused = render(*cell, QStringLiteral("texts-reused"));
            QImage alone;
            // The same cell drawn again on a new thread; the join makes `alone` complete before
            // the comparison.
            std::thread([&] { alone = render(*cell, QStringLiteral("texts-alone")); }).join();
            // The two pictures must match pixel for pixel.
            EXPECT_EQ(reused, alone);
        }
    }
}

TEST_F(YearViewCellDrawingFixture, TheHolidayTitleStartsAfterTheNumberColumn) {
    const auto holidays = makeCalendar(Calendar::kTypeHoliday);
    auto cell = makeCell(kYear, kMonth, kTuesday);
    cell->addEventFromCalendar(makeAllDay(kYear, kMonth, kTuesday, QStringLiteral("Harvest")),
                               holidays);
    // Neutral backgrounds, so that the grey title shows as ink.
    for (const char* key : {"Weekend BackgroundColorTop", "Weekend BackgroundColorBot"})
        setPref(QStringLiteral("AppPref YearView"), QString::fromLatin1(key),
                QStringLiteral("255 255 255 1.0"));
    const QImage with = render(*cell, QStringLiteral("holiday-title"));
    // With no day names the number column starts 2 points in; the title follows it.
    EXPECT_FLOAT_EQ(cell->freeCellInsetX(), float(kX + 2 + 14));
    // From the free area's start to the cell's right edge, 1 point in from top and bottom.
    const QRectF titleArea(cell->freeCellInsetX(), kY + 1, kX + kW - cell->freeCellInsetX(),
                           kH - 2);
    EXPECT_GT(inkIn(with, titleArea, dark), 10);

    // With the holiday title turned off, that same area holds no dark ink.
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Show Holiday Text"), false);
    const QImage without = render(*cell, QStringLiteral("holiday-title-off"));
    EXPECT_EQ(inkIn(without, titleArea, dark), 0);
}

TEST_F(YearViewCellDrawingFixture, TheDayNumberSitsInItsColumnAfterTheName) {
    for (const char* key : {"Weekday BackgroundColorTop", "Weekday BackgroundColorBot"})
        setPref(QStringLiteral("AppPref YearView"), QString::fromLatin1(key),
                QStringLiteral("255 255 255 1.0"));
    auto cell = makeCell(kYear, kMonth, kTuesday);
    const QImage img = render(*cell, QStringLiteral("number"));
    // "13" right-aligned in the column of 14 points after 2 points of margin.
    EXPECT_GT(inkIn(img, QRectF(kX + 2, kY + 1, 14, kH - 2), dark), 10);
    // Nothing dark from 27 onwards over 40 points, so the number stays inside its column ending at
    // 26.
    EXPECT_EQ(inkIn(img, QRectF(kX + 17, kY + 1, 40, kH - 2), dark), 0);

    YearViewCell::setMaxWidthForDayNameAndDayNumber(20, 14);
    render(*cell, QStringLiteral("number-after-name"));
    // With a name width of 20 the name column takes 1.2 times it: 10 + 2 + 24 + 14 = 50.
    EXPECT_FLOAT_EQ(cell->freeCellInsetX(), float(kX + 2 + 1.2 * 20 + 14));
    // Restores the static widths, which later tests otherwise inherit.
    YearViewCell::setMaxWidthForDayNameAndDayNumber(0, 14);
}

// The number's size is measured in the font it is drawn in, also when a
// page's fitted font changes between pictures: whatever its size, it ends at
// the right end of its column.
TEST_F(YearViewCellDrawingFixture, TheNumberEndsAtItsColumnInEachFontItIsDrawnIn) {
    for (const char* key : {"Weekday BackgroundColorTop", "Weekday BackgroundColorBot"})
        setPref(QStringLiteral("AppPref YearView"), QString::fromLatin1(key),
                QStringLiteral("255 255 255 1.0"));
    auto cell = makeCell(kYear, kMonth, kTuesday);
    // The rightmost column of the cell's inside holding ink.
    const auto rightmostInk = [](const QImage& img) {
        // Scans one-pixel strips from 2 points inside the right edge leftwards and returns the
        // first with ink, or −1 if none has any.
        for (int x = int(kX + kW) - 2; x > int(kX); --x)
            if (inkIn(img, QRectF(x, kY + 1, 1, kH - 2), dark) > 0) return x;
        return -1;
    };
    std::vector<int> ends;
    // Returning to 11 after 6 and 16 checks that each change of font between pictures is measured
    // again.
    for (const double size : {11.0, 6.0, 16.0, 11.0}) {
        YearViewCell::setTextAttributes(
            kit::TextAttributes(kit::Font::systemFont(size), kit::Color::black()));
        const QImage img = render(*cell, QStringLiteral("number-in-%1").arg(size));
        ends.push_back(rightmostInk(img));
        SCOPED_TRACE(size);
        // Whatever the size, the number's last ink lies within 2 of the column's end at 26.
        EXPECT_NEAR(ends.back(), kX + 2 + 14, 2);
    }
    // Puts back the text attributes set up for every test.
    YearViewCell::setTextAttributes(
        kit::TextAttributes(kit::Font::systemFont(11), kit::Color::black()));
}

TEST_F(YearViewCellDrawingFixture, ABirthdayOfAShownStoreDrawsTheCandle) {
    // A square of 0.8 × kH = 19.2 points, starting 1.5 × kH = 36 points left of the right edge and
    // 0.1 × kH above the bottom.
    const QRectF candle(kX + kW - 1.5 * kH, kY + 0.1 * kH, 0.8 * kH, 0.8 * kH);
    struct Case {
        const char* name;
        bool storeShown;
        bool setting;
        bool drawn;
    };
    const Case cases[] = {
        {"birthday", true, true, true},
        {"birthday-hidden-store", false, true, false},
        {"birthday-setting-off", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Show Birthdays"), c.setting);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        cell->addEventFromCalendar(makeAllDay(kYear, kMonth, kTuesday, QStringLiteral("Ann")),
                                   makeCalendar(Calendar::kTypeBirthday, c.storeShown));
        const QImage img = render(*cell, QString::fromLatin1(c.name));
        // The same day without events, drawn fresh each case, gives the pixels the candle is
        // compared with.
        const QImage plain = render(*makeCell(kYear, kMonth, kTuesday), QStringLiteral("plain"));
        int changed = 0;
        for (int x = int(candle.x()); x < int(candle.x() + candle.width()); ++x)
            for (int y = int(candle.y()); y < int(candle.y() + candle.height()); ++y)
                if (!colorNear(colorAt(img, x + 0.5, y + 0.5), colorAt(plain, x + 0.5, y + 0.5),
                               30))
                    ++changed;
        // More than 20 pixels changed inside the square counts as a drawn candle; the column 1.5
        // left of the square must match the plain cell within 4.
        EXPECT_EQ(changed > 20, c.drawn) << changed;
        // Nothing of the candle left of its square.
        for (int y = int(candle.y()); y < int(candle.y() + candle.height()); ++y)
            EXPECT_TRUE(colorNear(colorAt(img, candle.x() - 1.5, y + 0.5),
                                  colorAt(plain, candle.x() - 1.5, y + 0.5), 4));
    }
}

TEST_F(YearViewCellDrawingFixture, NotesMarkTheTopRightCorner) {
    const QColor hint(255, 150, 0);
    const QColor calColor(0, 160, 0);
    struct Case {
        const char* name;
        bool useCalColor;
        bool show;
        QColor expected;
    };
    // With hints off the expected colour is invalid, and the inside probe is required not to be
    // near it.
    const Case cases[] = {
        {"notes-hint-colour", false, true, hint},
        {"notes-calendar-colour", true, true, calColor},
        {"notes-off", false, false, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Notes Hints Use CalendarColor"),
                c.useCalColor);
        setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Show Notes Hints"), c.show);
        auto cell = makeCell(kYear, kMonth, kTuesday);
        // A notes hint comes from an all-day event titled "Notes" whose second text is
        // "Zolt:Notes", in a marker store of the calendar colour.
        cell->addEventFromCalendar(makeAllDay(kYear, kMonth, kTuesday, QStringLiteral("Notes"),
                                              QStringLiteral("Zolt:Notes")),
                                   makeCalendar(Calendar::kTypeMarker, true, calColor));
        const QImage img = render(*cell, QString::fromLatin1(c.name));
        // Inside the triangle near its right angle, and outside it below.
        const QColor inside = colorAt(img, kX + kW - 1.5, kY + kH - 2.5);
        // 1.5 from the right edge and 2.5 below the top lies inside the corner triangle.
        EXPECT_EQ(colorNear(inside, c.expected, 10), c.show) << inside.name().toStdString();
        // 9 below the top and, next, 8 left of the right edge both lie outside the triangle.
        EXPECT_FALSE(colorNear(colorAt(img, kX + kW - 1.5, kY + kH - 9), c.expected, 10));
        EXPECT_FALSE(colorNear(colorAt(img, kX + kW - 8, kY + kH - 2.5), c.expected, 10));
    }
}

TEST_F(YearViewCellDrawingFixture, PastDaysAreGreyedAndSelectedDaysTinted) {
    // 15 March 2011 lies before the test's today; 13 September after it.
    struct Case {
        const char* name;
        int month, day;
        bool selected;
        bool grey;
    };
    // Today is 15 June 2011, so March is past and greyed, today and September are not.
    const Case cases[] = {
        {"future", 9, kTuesday, false, false}, {"past", 3, 15, false, true},
        {"today", 6, 15, false, false},        {"future-selected", 9, kTuesday, true, false},
        {"past-selected", 3, 15, true, true},
    };
    const QColor grey(128, 128, 128), selection(60, 120, 220);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(kYear, c.month, c.day);
        // The plain picture is taken before greying and selection are turned on, as the base each
        // overlay blends over.
        const QImage plain = render(*cell, QStringLiteral("overlay-plain"));
        setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Grayout Until Today"), true);
        cell->setHighlighted(c.selected);
        const QImage img = render(*cell, QStringLiteral("overlay-") + c.name);
        // Both are reset so the next case's plain picture has no overlay.
        cell->setHighlighted(false);
        setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Grayout Until Today"), false);

        // Each overlay blends its colour at its alpha over what lies below.
        QColor expected = colorAt(plain, kX + 60, kY + 0.5);
        // A linear mix per channel, the colour `over` at `alpha` on top of `below`.
        auto blend = [](QColor below, QColor over, double alpha) {
            return QColor::fromRgbF(below.redF() * (1 - alpha) + over.redF() * alpha,
                                    below.greenF() * (1 - alpha) + over.greenF() * alpha,
                                    below.blueF() * (1 - alpha) + over.blueF() * alpha);
        };
        if (c.grey) expected = blend(expected, grey, 0.25);
        // Selection is blended after grey, lying over it; for the future selected case (0, 0, 255)
        // becomes about (21, 42, 243).
        if (c.selected) expected = blend(expected, selection, 0.35);
        // Within 6 of the blend computed from the plain picture's bottom pixel.
        EXPECT_TRUE(colorNear(colorAt(img, kX + 60, kY + 0.5), expected, 6))
            << colorAt(img, kX + 60, kY + 0.5).name().toStdString() << " "
            << expected.name().toStdString();
    }
}

TEST_F(YearViewCellDrawingFixture, TheCalendarWeekLabelIsDrawnOnlyWhenItFits) {
    for (const char* key : {"Weekday BackgroundColorTop", "Weekday BackgroundColorBot"})
        setPref(QStringLiteral("AppPref YearView"), QString::fromLatin1(key),
                QStringLiteral("255 255 255 1.0"));
    auto cell = makeCell(kYear, kMonth, kTuesday);  // week 37
    const kit::TextAttributes cw = YearViewCell::calendarWeekTextAttributes();
    // The label is the week abbreviation followed by " 37", measured in the week label's own
    // attributes.
    const double textWidth =
        cw.sizeOfString(YearViewCell::calendarWeekAbbreviation() + QStringLiteral(" 37")).width();
    // The label ends 2 points from the cell's right edge, 1 point in from top and bottom.
    const QRectF label(kX + kW - textWidth - 2, kY + 1, textWidth, kH - 2);
    // On white backgrounds only drawn text has red below 200.
    auto grey = [](QColor c) { return c.alpha() > 0 && c.red() < 200; };

    // Week labels are off until setDrawsCalendarWeek is called.
    const QImage off = render(*cell, QStringLiteral("cw-off"));
    EXPECT_EQ(inkIn(off, label, grey), 0);
    cell->setDrawsCalendarWeek(true);
    const QImage on = render(*cell, QStringLiteral("cw-on"));
    EXPECT_GT(inkIn(on, label, grey), 10);

    // A cell narrower than the label plus 2 points shows no label at all; the
    // day number stays.
    const double narrow = std::floor(textWidth + 1);
    // floor(textWidth + 1) is narrower than the label plus 2 points, so no label is drawn.
    const QImage tight =
        render(*cell, QStringLiteral("cw-too-narrow"), QRectF(kX, kY, narrow, kH), kImageSize);
    // Right of the number column no grey ink appears in the narrow cell.
    EXPECT_EQ(inkIn(tight, QRectF(kX + 17, kY + 1, narrow - 18, kH - 2), grey), 0);
    // ceil(textWidth + 2) is the narrowest width that holds the label and its margin.
    const QImage fits = render(*cell, QStringLiteral("cw-just-fits"),
                               QRectF(kX, kY, std::ceil(textWidth + 2), kH), kImageSize);
    EXPECT_GT(inkIn(fits, QRectF(kX + 1, kY + 1, std::ceil(textWidth + 2) - 2, kH - 2), grey), 10);
}

TEST_F(YearViewCellDrawingFixture, OnPastDaysTheOverlayGreysEverythingButTheWeekLabel) {
    for (const char* key : {"Weekday BackgroundColorTop", "Weekday BackgroundColorBot"})
        setPref(QStringLiteral("AppPref YearView"), QString::fromLatin1(key),
                QStringLiteral("255 255 255 1.0"));
    // Half-transparent black as the grey-out colour, so what lies under it comes out at half its
    // brightness.
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Grayout Color"),
            QStringLiteral("0 0 0 0.5"));
    auto cell = makeCell(2011, 3, 15);
    cell->addEventFromCalendar(
        makeAllDay(2011, 3, 15, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes")),
        makeCalendar(Calendar::kTypeMarker));
    cell->setDrawsCalendarWeek(true);
    // The notes corner's orange (255, 150, 0) under half black gives about (128, 75, 0).
    const QImage img = render(*cell, QStringLiteral("past-with-notes-and-week"));
    // The notes corner lies under the grey: orange darkened to half.
    EXPECT_TRUE(colorNear(colorAt(img, kX + kW - 1.5, kY + kH - 2.5), QColor(128, 75, 0), 10));
    // The label is drawn over the grey in its own grey, as dark as on a day that
    // is not greyed (under the half-black overlay it would come out darker).
    setPref(QStringLiteral("AppPref YearView"), QStringLiteral("Grayout Until Today"), false);
    // The same past day drawn without the grey-out gives the label's darkness to compare with.
    const QImage plain = render(*cell, QStringLiteral("past-not-greyed"));
    // The smallest red over the label's area, skipping the top 8 points where the notes corner
    // lies; on white, lower red means darker ink.
    auto darkest = [&](const QImage& image) {
        int v = 255;
        for (int x = int(kX + 60); x < int(kX + kW - 2); ++x)
            for (int y = int(kY + 1); y < int(kY + kH - 8); ++y)
                v = std::min(v, colorAt(image, x + 0.5, y + 0.5).red());
        return v;
    };
    // The label's darkness matches the day that is not greyed, so the grey-out does not lie over
    // it.
    EXPECT_NEAR(darkest(img), darkest(plain), 6);
    // The plain picture's darkest value below 120 shows the label really lies in that area.
    EXPECT_LT(darkest(plain), 120);
}
