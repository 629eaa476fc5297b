// The day hover box: which sections it shows, how high it gets, where it draws
// them, and how it scrolls its top into sight.

#include "YearViewTestSupport.h"

#include "platform/kit/ClipView.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/ScrollView.h"
#include "support/TestSupport.h"
#include "yearview/InfoHoverView.h"

#include <QImage>
#include <QPointF>

#include <gtest/gtest.h>

#include <cmath>

using namespace yvtest;
using testsupport::saveForInspection;

namespace {

// Adds to the cell fixture two measuring helpers: one counts drawn pixels in a band of a rendered
// image, the other gives the line height the hover sections are measured against.
class InfoHoverFixture : public CellFixture {
protected:
    // The white ink of the view's drawing in image rows (0 at the top).
    static int inkInRows(const QImage& img, int firstRow, int lastRow, int firstCol = 0,
                         int lastCol = -1) {
        // A negative last column means up to the right edge, so the default of -1 covers the full
        // width.
        if (lastCol < 0) lastCol = img.width() - 1;
        int n = 0;
        // Rows are clamped to the image, so callers may pass a bottom row past the image's end;
        // columns are not clamped and must lie inside the image. A pixel counts as ink when its
        // alpha exceeds 100.
        for (int y = std::max(0, firstRow); y <= std::min(lastRow, img.height() - 1); ++y)
            for (int x = firstCol; x <= lastCol; ++x)
                if (img.pixelColor(x, y).alpha() > 100) ++n;
        return n;
    }
    static double lineHeight() {
        // The small system font's line height; each birthday, note or mark line is compared with
        // it.
        return kit::Font::systemFont(kit::Font::smallSystemFontSize()).lineHeight();
    }
};

}  // namespace

// A holiday with nothing else keeps the box at its minimum height of 85 and at the 220 width it
// was created with.
TEST_F(InfoHoverFixture, AHolidayAloneGivesTheMinimumHeightWithTheTitleOnTop) {
    auto cell = makeCell(2011, 9, 13);
    cell->addEventFromCalendar(makeAllDay(2011, 9, 13, QStringLiteral("Harvest Festival")),
                               makeCalendar(Calendar::kTypeHoliday));
    InfoHoverView view(QRectF(0, 0, 220, 10));
    view.setCell(cell);
    EXPECT_TRUE(view.showsHoliday());
    EXPECT_FALSE(view.showsBirthdays() || view.showsNotes() || view.showsMarks());
    EXPECT_DOUBLE_EQ(view.frame().height(), 85);
    EXPECT_DOUBLE_EQ(view.frame().width(), 220);

    const QImage img = view.renderToImage();
    saveForInspection(img, QStringLiteral("hover-holiday"));
    // The title and the star fill the top 14 points; nothing is drawn below.
    EXPECT_GT(inkInRows(img, 0, 14, 20), 20);
    EXPECT_EQ(inkInRows(img, 16, 84), 0);
}

TEST_F(InfoHoverFixture, BirthdaysAndNotesStackWithTheirMeasuredHeights) {
    auto cell = makeCell(2011, 9, 13);
    // The birthday calendar is created hidden (second argument false), yet its entries must still
    // be listed.
    const auto hiddenBirthdays = makeCalendar(Calendar::kTypeBirthday, false);
    for (const char* name : {"Ann", "Bob", "Cid"})
        cell->addEventFromCalendar(makeAllDay(2011, 9, 13, QString::fromLatin1(name)),
                                   hiddenBirthdays);
    // An all-day entry of a marker calendar carrying this location and a text is shown as the
    // notes section, one line high here.
    cell->addEventFromCalendar(makeAllDay(2011, 9, 13, QStringLiteral("Notes"),
                                          QStringLiteral("Zolt:Notes"), QStringLiteral("Call Ann")),
                               makeCalendar(Calendar::kTypeMarker));
    InfoHoverView view(QRectF(0, 0, 220, 10));
    view.setCell(cell);
    // A birthday of a hidden store is still listed.
    ASSERT_TRUE(view.showsBirthdays());
    ASSERT_TRUE(view.showsNotes());
    EXPECT_NEAR(view.birthdaysHeight(), 3 * lineHeight(), 1.0);
    EXPECT_NEAR(view.notesHeight(), lineHeight(), 1.0);
    // The stack is 3 on top, then per section a 14-point headline, its text and a 6-point gap;
    // with 14-point lines that is 3+14+42+6+14+14+6 = 99, above the 85 minimum.
    const double expected = 3 + 14 + view.birthdaysHeight() + 6 + 14 + view.notesHeight() + 6;
    EXPECT_DOUBLE_EQ(view.frame().height(), std::max(85.0, expected));

    const QImage img = view.renderToImage();
    saveForInspection(img, QStringLiteral("hover-birthdays-notes"));
    // The birthdays' text lies below their headline; the notes' icon follows 6
    // points below that text (rows counted from the top).
    const int birthdaysTextTop = 14 + 1;
    // Rounded up so the last partly covered row of the birthday text is included.
    const int birthdaysTextBottom = int(std::ceil(14 + 1 + view.birthdaysHeight()));
    EXPECT_GT(inkInRows(img, birthdaysTextTop, birthdaysTextBottom, 20), 30);
    // The notes icon is checked in the 12 rows ending 12 above the notes headline's bottom, and in
    // columns 3 to 15.
    const int notesIconTop = int(14 + view.birthdaysHeight() + 6 + 14 - 12);
    EXPECT_GT(inkInRows(img, notesIconTop, notesIconTop + 11, 3, 15), 10);
    // Between the birthdays' text and the notes' row nothing is drawn.
    EXPECT_EQ(inkInRows(img, birthdaysTextBottom + 1, notesIconTop - 1, 0, 219), 0);
}

TEST_F(InfoHoverFixture, ANoteBeingWrittenShowsTheNotesHeadlineOverNoText) {
    auto cell = makeCell(2011, 9, 13);
    // A temporary note is added with no text, which still turns on the notes section.
    cell->addTempNote();
    InfoHoverView view(QRectF(0, 0, 220, 10));
    view.setCell(cell);
    EXPECT_TRUE(view.showsNotes());
    // No text means zero text height, and the box falls back to the 85-point minimum.
    EXPECT_DOUBLE_EQ(view.notesHeight(), 0);
    EXPECT_DOUBLE_EQ(view.frame().height(), 85);
    const QImage img = view.renderToImage();
    saveForInspection(img, QStringLiteral("hover-temp-notes"));
    EXPECT_GT(inkInRows(img, 2, 14, 3, 15), 10);  // the notes icon
}

TEST_F(InfoHoverFixture, ALongHolidayTitleIsCutToOneLine) {
    auto cell = makeCell(2011, 9, 13);
    cell->addEventFromCalendar(
        makeAllDay(2011, 9, 13,
                   QStringLiteral("The Very Long Name Of A Holiday That Wraps Well Beyond The "
                                  "Width Of Its Box")),
        makeCalendar(Calendar::kTypeHoliday));
    InfoHoverView view(QRectF(0, 0, 220, 10));
    view.setCell(cell);
    const QImage img = view.renderToImage();
    saveForInspection(img, QStringLiteral("hover-long-holiday"));
    // The first 20 columns are left out of the count, so the ink comes from the title.
    EXPECT_GT(inkInRows(img, 0, 14, 20), 20);
    EXPECT_EQ(inkInRows(img, 16, 84), 0);
    // Nothing runs past the box's right edge (12 + 206).
    EXPECT_EQ(inkInRows(img, 0, 84, 219, 219), 0);
}

// Twelve birthdays push the box past the 85-point clip height, which makes scrolling necessary.
TEST_F(InfoHoverFixture, TallContentScrollsItsTopIntoSight) {
    auto cell = makeCell(2011, 9, 13);
    const auto birthdays = makeCalendar(Calendar::kTypeBirthday);
    for (int i = 0; i < 12; ++i)
        cell->addEventFromCalendar(makeAllDay(2011, 9, 13, QStringLiteral("Person %1").arg(i)),
                                   birthdays);
    kit::ClipView clip(QRectF(0, 0, 220, 85));
    auto* view = new InfoHoverView(QRectF(0, 0, 220, 10));
    // The view is made the document view before its cell is set, so the resize in setCell happens
    // inside the clip view and moves the visible part.
    clip.setDocumentView(view);
    view->setCell(cell);
    const double h = view->frame().height();
    // Twelve lines, each laid out on whole points.
    EXPECT_NEAR(view->birthdaysHeight(), 12 * lineHeight(), 12 * 0.5);
    // Only the birthday section is present, so the height is the top margin, one headline, the
    // text and one gap.
    EXPECT_DOUBLE_EQ(h, 3 + 14 + view->birthdaysHeight() + 6);
    EXPECT_GT(h, 85);
    // The clip view shows the box's top (the document is not flipped).
    EXPECT_EQ(clip.documentVisibleRect(), QRectF(0, h - 85, 220, 85));

    const QImage img = view->renderToImage();
    saveForInspection(img, QStringLiteral("hover-tall"));
    EXPECT_GT(inkInRows(img, 0, 14, 3, 15), 10);  // the candle of the first section on top
}

TEST_F(InfoHoverFixture, InTheKitsScrollViewANewDayShowsItsTopAgain) {
    const auto birthdays = makeCalendar(Calendar::kTypeBirthday);
    auto tallDay = [&](int day, int people) {
        auto cell = makeCell(2011, 9, day);
        for (int i = 0; i < people; ++i)
            cell->addEventFromCalendar(makeAllDay(2011, 9, day, QStringLiteral("Person %1").arg(i)),
                                       birthdays);
        return cell;
    };
    kit::ScrollView scroll(QRectF(0, 0, 220, 85));
    auto* view = new InfoHoverView(QRectF(0, 0, 220, 10));
    scroll.setDocumentView(view);
    view->setCell(tallDay(13, 12));
    const double h = view->frame().height();
    ASSERT_GT(h, 85);
    EXPECT_EQ(scroll.documentVisibleRect(), QRectF(0, h - 85, 220, 85));
    // In the unflipped document the scroller's value 0 is the top, where the visible rect starts
    // at y = h - 85.
    EXPECT_DOUBLE_EQ(scroll.verticalScroller()->doubleValue(), 0.0);

    // Read down to the bottom, then hover another day: its top comes back.
    scroll.scrollWheel(kit::Event::scrollEvent(QPointF(), 0, -100));
    // Scrolling down by 100 reaches the bottom, which in unflipped coordinates is y 0.
    EXPECT_DOUBLE_EQ(scroll.documentVisibleRect().y(), 0);
    // The shorter next day must come back to its own top, h2 - 85, not stay at the old offset.
    view->setCell(tallDay(14, 9));
    const double h2 = view->frame().height();
    EXPECT_LT(h2, h);
    EXPECT_EQ(scroll.documentVisibleRect(), QRectF(0, h2 - 85, 220, 85));
}

TEST_F(InfoHoverFixture, MarksAreListedOnceTheCellHasBeenDrawn) {
    // The markers are loaded so that the marker entry below can be matched when the cell is drawn.
    delegate_->calendarSources->loadMarkers();
    auto cell = makeCell(2011, 9, 13);
    cell->addEventFromCalendar(makeAllDay(2011, 9, 13, QStringLiteral("Vacation"),
                                          QStringLiteral("Zolt:0123456789ABCDEF0123456789ABCDEF")),
                               makeCalendar(Calendar::kTypeMarker));
    InfoHoverView view(QRectF(0, 0, 220, 10));
    view.setCell(cell);
    // Before any drawing the mark is not yet listed.
    EXPECT_FALSE(view.showsMarks());
    // A small throwaway image, used only so the cell draws itself once.
    QImage page(60, 12, QImage::Format_ARGB32_Premultiplied);
    {
        kit::Graphics g(page);
        cell->drawWithFrame(g, QRectF(0, 0, 60, 12), nullptr);
    }
    // The cell is set again, so the view reads the marks that drawing the cell made known.
    view.setCell(cell);
    EXPECT_TRUE(view.showsMarks());
    EXPECT_NEAR(view.marksHeight(), lineHeight(), 1.0);
    saveForInspection(view.renderToImage(), QStringLiteral("hover-marks"));
}
