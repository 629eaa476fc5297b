// The day popup's two lists drawn on their own: where the hour grid, the
// event boxes and their titles, the full-day rows, their glyphs and the more
// line go, and the colours of the boxes.

#include "events/DPEventsView.h"
#include "events/DPFulldayView.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "shell/SpringPanelView.h"
#include "support/TextContrast.h"
#include "yearview/YearViewTestSupport.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using yvtest::berlinAt;
using yvtest::makeAllDay;
using yvtest::makeCalendar;
using yvtest::makeEvent;

// Builds the day entry of an event for 11 March 2024, the fixture's day; 8 and 18 are passed
// through to eventDayForDay as they stand.
EventDayPtr record(const calstore::EventPtr& event, const CalendarPtr& calendar) {
    return EventDay::eventDayForDay(event, calendar, *MyDate::dateWithDayMonthYear(11, 3, 2024), 8,
                                    18);
}

// The view drawn over the panel's dark grey, as it shows in the popup.
QImage renderOn(kit::View* view, const QColor& ground) {
    // The view's own picture is see-through where nothing is drawn; painting it over a filled
    // ground makes those pixels show the ground, which the tests compare against.
    const QImage drawn = view->renderToImage();
    QImage image(drawn.size(), QImage::Format_ARGB32);
    image.fill(ground);
    QPainter p(&image);
    p.drawImage(0, 0, drawn);
    return image;
}

QImage renderOnPanel(kit::View* view) {
    // The ground 40, 40, 40 is the reference colour: a sampled pixel near it means nothing was
    // drawn there.
    return renderOn(view, QColor(40, 40, 40));
}

// A pixel of the view at (x, y) in its own coordinates (y upwards).
QColor at(const QImage& image, const kit::View* view, double x, double y) {
    // Flips y, because the view counts upwards from its bottom while the image counts rows down
    // from its top: view y maps to image row height − y.
    return testsupport::pixel(image, int(x), int(view->bounds().height() - y));
}

// Pixels of a view's rectangle (its coordinates) brighter than `level` grey.
int brightPixels(const QImage& image, const kit::View* view, const QRectF& r, int level = 230) {
    int n = 0;
    const double H = view->bounds().height();
    // Image rows run from the rectangle's top (H − y − height, clamped at 0) down to its bottom
    // row H − y, exclusive; columns are used unchanged.
    for (int y = std::max(0, int(H - r.y() - r.height())); y < int(H - r.y()); ++y)
        for (int x = int(r.x()); x < int(r.x() + r.width()); ++x) {
            const QColor c = testsupport::pixel(image, x, y);
            if (c.red() > level && c.green() > level && c.blue() > level) ++n;
        }
    return n;
}

// blue is a shown calendar and hidden an unshown one; every view the helpers create is kept in
// views_, so it is destroyed with the fixture.
class DPViewsFixture : public yvtest::CellFixture {
protected:
    CalendarPtr blue = makeCalendar(1, true, QColor(40, 90, 220), QStringLiteral("Work"));
    CalendarPtr hidden = makeCalendar(1, false, QColor(220, 40, 40), QStringLiteral("Hidden"));
    MyDatePtr day = MyDate::dateWithDayMonthYear(11, 3, 2024);

    DPEventsView* eventsView(const std::vector<DayEventLayout::TimedEvent>& events,
                             bool colors = true) {
        // Each events view is 222 points wide and as tall as the whole day grid, and uses the
        // fixture's day, so a test that changes day must do so before calling this.
        auto* view = new DPEventsView(QRectF(0, 0, 222, DPEventsView::kViewHeight));
        views_.emplace_back(view);
        view->setDate(day);
        view->setUseCalendarColors(colors);
        view->setEvents(events);
        return view;
    }
    DayEventLayout::TimedEvent timed(int h1, int m1, int h2, int m2,
                                     const QString& title = QStringLiteral("Meeting"),
                                     int together = 1, int index = 0, int indent = 0) {
        // Brace order is entry, indent, index, together; the defaults give a lone event with no
        // indent.
        return {
            record(makeEvent(berlinAt(2024, 3, 11, h1, m1), berlinAt(2024, 3, 11, h2, m2), title),
                   blue),
            indent, index, together};
    }

    std::vector<std::unique_ptr<kit::View>> views_;
};

TEST_F(DPViewsFixture, TheHourGridHasItsLinesAndLabelsWhereTheDayPutsThem) {
    DPEventsView* view = eventsView({});
    const QImage image = renderOnPanel(view);
    testsupport::saveForInspection(image, QStringLiteral("dp-events-grid"));
    const double L = view->labelColumnWidth();
    for (int i : {0, 1, 12, 23}) {
        // Hour lines at 1208.5 - 50 i, grey 0.4; the dotted half hour 24 lower.
        const double y = 1208.5 - 50 * i;
        // Sampled 20 points right of L, clear of the dots, to read the solid hour line.
        EXPECT_TRUE(testsupport::colorNear(at(image, view, L + 20, y), kit::Color::white(0.4), 12))
            << i;
        int dots = 0;
        // The dots are counted over 12 points just right of L; one in three gives four, and the 3
        // to 6 range allows for where the pattern starts.
        for (int x = int(L) + 4; x < int(L) + 16; ++x)
            if (testsupport::colorNear(at(image, view, x, y - 24), kit::Color::white(0.3), 12))
                ++dots;
        EXPECT_GE(dots, 3) << i;
        EXPECT_LE(dots, 6) << i;  // one point in three
        // Between the lines the panel shows through.
        EXPECT_TRUE(testsupport::colorNear(at(image, view, L + 20, y - 12), QColor(40, 40, 40), 4));
    }
    // The labels end at L, left of the lines, readable on the popup's box in
    // either colour scheme.
    for (const bool dark : {false, true}) {
        // The colour scheme is global state; it is switched inside the loop and set back to light
        // afterwards, so later tests start in light.
        kit::ColorScheme::setDark(dark);
        const QImage onBox = renderOn(view, SpringPanelView::boxColor());
        const double H = view->bounds().height();
        for (int i : {0, 1, 12, 23}) {
            const double y = 1208.5 - 50 * i;
            // A 14-point band whose top is 8 points above the hour line, turned into image rows:
            // for i = 0 the line is at 1208.5 and the band starts at row H − 1216.5.
            const QRect label(0, int(H - (y + 8)), int(L), 14);
            EXPECT_GE(testsupport::textContrast(onBox, label), 4.5)
                << i << (dark ? " dark" : " light");
        }
    }
    // Restores the light scheme even after the dark pass.
    kit::ColorScheme::setDark(false);
}

TEST_F(DPViewsFixture, ABoxLiesOnTheGridLinesOfItsStartAndEnd) {
    DPEventsView* view = eventsView({timed(10, 0, 11, 0)});
    const QRectF box = view->boxForEvent(view->events().front());
    // With 50 points per hour and y growing upwards, the 10:00 line is at 1208.5 − 500 = 708.5 and
    // the 11:00 line at 658.5; the box's y is its lower edge on 11:00, and its height of 50
    // reaches up to 10:00.
    EXPECT_DOUBLE_EQ(box.y(), 658.5);
    EXPECT_DOUBLE_EQ(box.height(), 50);
    // x is a whole number plus 0.5, so one-point edges line up with whole pixels; the width is
    // rounded down to fit right of the labels and a 2-point gap.
    EXPECT_DOUBLE_EQ(box.x(), std::floor(view->labelColumnWidth() + 2) + 0.5);
    EXPECT_DOUBLE_EQ(box.width(), std::floor(222 - view->labelColumnWidth() - 2));

    // Coloured: the body takes the calendar's hue; grey without colours.
    const QImage colored = renderOnPanel(view);
    testsupport::saveForInspection(colored, QStringLiteral("dp-events-box"));
    // Sampled 20 points left of the right edge and 8 above the bottom: inside the body, away from
    // the rim and the title.
    const QColor body = at(colored, view, box.x() + box.width() - 20, box.y() + 8);
    EXPECT_GT(body.blue(), body.red() + 40);
    view->setUseCalendarColors(false);
    const QColor grey = at(renderOnPanel(view), view, box.x() + box.width() - 20, box.y() + 8);
    // Red and blue within 3 of each other means the body is grey; red above 45 means it is still
    // lighter than the 40-grey ground.
    EXPECT_LE(std::abs(grey.red() - grey.blue()), 3);
    EXPECT_GT(grey.red(), 45);
}

TEST_F(DPViewsFixture, SmallBoxesAreLeftOutAndTitlesNeedSixteenPoints) {
    struct Case {
        int endMinute;
        double height;  // 0: not drawn
        bool title;
    };
    for (const Case& c :
         {Case{13, 0, false}, Case{14, 11, false}, Case{19, 15, false}, Case{20, 16, true}}) {
        DPEventsView* view = eventsView({timed(10, 0, 10, c.endMinute, QStringLiteral("WWWW"))});
        const QRectF box = view->boxForEvent(view->events().front());
        EXPECT_DOUBLE_EQ(box.height(), c.height) << c.endMinute;
        const QImage image = renderOnPanel(view);
        if (c.endMinute == 20) testsupport::saveForInspection(image, QStringLiteral("dp-box-16"));
        // White title pixels inside the 10:00 hour, left of the rounded right edge.
        const QRectF inside(view->labelColumnWidth() + 6, 708.5 - 20, 60, 18);
        EXPECT_EQ(brightPixels(image, view, inside) > 0, c.title) << c.endMinute;
        // Anything drawn at all where the box would be.
        const QColor mid = at(image, view, view->labelColumnWidth() + 100, 708.5 - 5);
        EXPECT_EQ(!testsupport::colorNear(mid, QColor(40, 40, 40), 6), c.height > 0) << c.endMinute;
    }
}

TEST_F(DPViewsFixture, OverlappingEventsShareTheWidthAndIndentedGroupsStepRight) {
    DPEventsView* view = eventsView({});
    const double L = view->labelColumnWidth(), W = 222;
    for (int indent : {0, 1}) {
        // free is the width right of the labels and the 2-point gap, less 8 per indent step; two
        // members of a group each get half of it, rounded down. With indent 1 both boxes shift
        // right by 8.
        const double free = W - L - 2 - 8 * indent;
        const QRectF a = view->boxForEvent(timed(10, 0, 11, 0, QString(), 2, 0, indent));
        const QRectF b = view->boxForEvent(timed(10, 5, 11, 0, QString(), 2, 1, indent));
        EXPECT_DOUBLE_EQ(a.width(), std::floor(free / 2)) << indent;
        EXPECT_DOUBLE_EQ(b.width(), std::floor(free / 2)) << indent;
        EXPECT_DOUBLE_EQ(a.x(), std::floor(L + 2 + 8 * indent) + 0.5) << indent;
        // The second member starts where the first member's half ends: floor(L + 2 + 8·indent +
        // free/2) + 0.5.
        EXPECT_DOUBLE_EQ(b.x(), std::floor(L + 2 + 8 * indent + free / 2) + 0.5) << indent;
    }
    // A group of no members is drawn at full width, never divided by.
    const QRectF whole = view->boxForEvent(timed(10, 0, 11, 0, QString(), 0));
    EXPECT_DOUBLE_EQ(whole.width(), std::floor(W - L - 2));

    // Nested and indented groups are drawn only for inspection; nothing here is asserted.
    view->setEvents({timed(9, 0, 12, 0, QStringLiteral("Workshop"), 2, 0),
                     timed(9, 10, 10, 0, QStringLiteral("Call"), 2, 1),
                     timed(10, 30, 11, 30, QStringLiteral("Review"), 1, 0, 1)});
    testsupport::saveForInspection(renderOnPanel(view), QStringLiteral("dp-events-overlap"));
}

TEST_F(DPViewsFixture, EventsBeyondTheDayRunToItsEdgesAndHiddenOrFulldayOnesAreNotDrawn) {
    DPEventsView* view = eventsView({});
    const auto box = [&](const QDateTime& s, const QDateTime& e) {
        // Each event here is alone in its group with no indent, so only its times shape the box.
        return view->boxForEvent({record(makeEvent(s, e), blue), 0, 0, 1});
    };
    // From the day before: from the top; into the next day: to the bottom.
    EXPECT_DOUBLE_EQ(box(berlinAt(2024, 3, 10, 22, 0), berlinAt(2024, 3, 11, 2, 0)).height(), 100);
    EXPECT_DOUBLE_EQ(box(berlinAt(2024, 3, 10, 22, 0), berlinAt(2024, 3, 11, 2, 0)).y(), 1108.5);
    // 23:00 to 01:00 the next day runs down to the grid's bottom line, 1208.5 − 24 × 50 = 8.5.
    EXPECT_DOUBLE_EQ(box(berlinAt(2024, 3, 11, 23, 0), berlinAt(2024, 3, 12, 1, 0)).y(), 8.5);
    // An event spanning the whole day fills all 24 hours: 1200 points from 8.5 up to 1208.5.
    const QRectF all = box(berlinAt(2024, 3, 10, 20, 0), berlinAt(2024, 3, 12, 1, 0));
    EXPECT_DOUBLE_EQ(all.y(), 8.5);
    EXPECT_DOUBLE_EQ(all.height(), 1200);
    // An event of an unshown calendar gets an empty rectangle, so it is neither drawn nor hit.
    EXPECT_TRUE(view->boxForEvent({record(makeEvent(berlinAt(2024, 3, 11, 10, 0),
                                                    berlinAt(2024, 3, 11, 11, 0)),
                                          hidden),
                                   0, 0, 1})
                    .isEmpty());
    // An all-day event has no box in the hour list; it belongs to the full-day rows.
    EXPECT_TRUE(view->boxForEvent({record(makeAllDay(2024, 3, 11), blue), 0, 0, 1}).isEmpty());
}

TEST_F(DPViewsFixture, OnClockChangeDaysTheDayEndsAtTheNextMidnight) {
    // 27 October 2024 has 25 hours in Berlin: a box after 23:00 ends where its
    // event ends, and only one reaching midnight runs to the bottom.
    day = MyDate::dateWithDayMonthYear(27, 10, 2024);
    DPEventsView* view = eventsView({});
    const auto box = [&](const QDateTime& s, const QDateTime& e) {
        return view->boxForEvent(
            {EventDay::eventDayForDay(makeEvent(s, e), blue, *day, 8, 18), 0, 0, 1});
    };
    const QRectF late = box(berlinAt(2024, 10, 27, 23, 0), berlinAt(2024, 10, 27, 23, 30));
    EXPECT_DOUBLE_EQ(late.y(), std::floor(0.5 * 50 + 8.5) + 0.5);
    EXPECT_DOUBLE_EQ(late.height(), 25);
    EXPECT_DOUBLE_EQ(box(berlinAt(2024, 10, 27, 23, 0), berlinAt(2024, 10, 28, 0, 0)).y(), 8.5);
}

// -- Full-day rows --------------------------------------------------------------------

class DPFulldayRowsFixture : public DPViewsFixture {
protected:
    DPFulldayView* fulldayView(const std::vector<EventDayPtr>& events, int rows, int total) {
        // Rows are 18 points each plus 2, so 9 rows give a view 164 high; setMaxEntriesTotal gets
        // 9 and the entry total, whatever the row count passed.
        auto* view = new DPFulldayView(QRectF(0, 0, 242, rows * 18 + 2));
        views_.emplace_back(view);
        view->setMaxEntriesTotal(9, total);
        view->setUseCalendarColors(true);
        view->setEvents(events);
        return view;
    }
    std::vector<EventDayPtr> entries(int n) {
        std::vector<EventDayPtr> list;
        for (int i = 0; i < n; ++i)
            list.push_back(
                record(makeAllDay(2024, 3, 11, QStringLiteral("Entry %1").arg(i)), blue));
        return list;
    }
};

TEST_F(DPFulldayRowsFixture, MoreEntriesThanRowsGiveTheLastRowToTheMoreLine) {
    struct Case {
        int total, rows, additional;
    };
    // With 9 entries all fit in 9 rows; with 10 or 12 entries the ninth row becomes the more line,
    // leaving 8 entries shown and 10 − 8 = 2 or 12 − 8 = 4 counted as more.
    for (const Case& c : {Case{9, 9, 0}, Case{10, 8, 2}, Case{12, 8, 4}}) {
        DPFulldayView* view = fulldayView(entries(c.total), 9, c.total);
        EXPECT_EQ(view->maxNumberOfEntries(), c.rows) << c.total;
        EXPECT_EQ(view->additionalEntries(), c.additional) << c.total;
        const auto rows = view->rows();
        ASSERT_EQ(int(rows.size()), c.rows + (c.additional ? 1 : 0)) << c.total;
        EXPECT_EQ(rows.front().text, QStringLiteral("Entry 0"));
        // Rows fill from the top in y-up coordinates: the first at 164 − 18 = 146, the last at 2.
        EXPECT_DOUBLE_EQ(rows.front().rect.y(), 9 * 18 + 2 - 18);
        EXPECT_DOUBLE_EQ(rows.back().rect.y(), 2);
        if (c.additional) {
            EXPECT_EQ(rows.back().text, QStringLiteral("and %1 more...").arg(c.additional));
            // The row before the more line is Entry 7, the eighth entry.
            EXPECT_EQ(rows[rows.size() - 2].text, QStringLiteral("Entry 7"));
        }
    }
    testsupport::saveForInspection(renderOnPanel(fulldayView(entries(12), 9, 12)),
                                   QStringLiteral("dp-fullday-more"));
}

TEST_F(DPFulldayRowsFixture, OnlyShownFulldayEntriesOtherThanTheNotesGetRows) {
    std::vector<EventDayPtr> list = {
        record(makeEvent(berlinAt(2024, 3, 11, 9, 0), berlinAt(2024, 3, 11, 10, 0),
                         QStringLiteral("Timed")),
               blue),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes")),
               blue),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Hidden")), hidden),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Trip")), blue)};
    // Only Trip qualifies: Timed is not full-day, Notes carries the notes UID, and Hidden's
    // calendar is not shown; the one row drawn below confirms this.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), &DPFulldayView::listsRecord), 1);
    const auto rows = fulldayView(list, 1, 1)->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, QStringLiteral("Trip"));
}

TEST_F(DPFulldayRowsFixture, MarksHolidaysAndBirthdaysShowTheirGlyphsAndMarksTheirMarkersColour) {
    const QString markerUID = QStringLiteral("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD");
    // The marker is stored in the preferences under its UID, so loadMarkers can read it and
    // markerWithUID can find it.
    foundation::Defaults::standard().setObject(
        CalendarSources::kMarkersPrefs,
        QVariantMap{
            {markerUID, QVariantMap{{QStringLiteral("Name"), QStringLiteral("Gym")},
                                    {QStringLiteral("Selected"), true},
                                    {QStringLiteral("Color"), QStringLiteral("250 160 30 1.0")},
                                    {QStringLiteral("Type"), 8},
                                    {QStringLiteral("Calendar"), QStringLiteral("markers")},
                                    {QStringLiteral("Sequence"), 0}}}});
    delegate_->calendarSources->loadMarkers();
    const EMarkerPtr marker = delegate_->calendarSources->markerWithUID(markerUID);
    ASSERT_TRUE(marker);
    CalendarPtr markers = makeCalendar(4, true, QColor(120, 120, 120), QStringLiteral("Markers"));
    CalendarPtr holidays = makeCalendar(2, true, QColor(200, 50, 50), QStringLiteral("Holidays"));
    CalendarPtr birthdays = makeCalendar(3, true, QColor(200, 60, 200), QStringLiteral("Bdays"));
    // A marker row's UID is the prefix followed by a marker's UID; the second row's UID names no
    // stored marker.
    std::vector<EventDayPtr> list = {
        record(makeAllDay(2024, 3, 11, QStringLiteral("Gym"), QStringLiteral("Zolt:") + markerUID),
               markers),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Gone"),
                          QStringLiteral("Zolt:EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE")),
               markers),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Spring Day")), holidays),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Anna")), birthdays),
        record(makeAllDay(2024, 3, 11, QStringLiteral("Trip")), blue)};
    DPFulldayView* view = fulldayView(list, 5, 5);
    const auto rows = view->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].eventType, DPFulldayView::Mark);
    // A row of a known marker takes the marker's own colour, not the markers calendar's grey.
    EXPECT_EQ(*rows[0].color, marker->color());
    EXPECT_EQ(rows[1].eventType, DPFulldayView::Mark);
    EXPECT_EQ(*rows[1].color, markers->color());  // its marker is gone
    EXPECT_EQ(rows[2].eventType, DPFulldayView::Holiday);
    EXPECT_EQ(rows[3].eventType, DPFulldayView::Birthday);
    EXPECT_EQ(rows[4].eventType, DPFulldayView::Plain);

    // The glyph rectangle (x + 5, y + 3, 13 by 12) of a glyph row differs from
    // the same place of the plain row, which has only its box there.
    const QImage image = renderOnPanel(view);
    testsupport::saveForInspection(image, QStringLiteral("dp-fullday-glyphs"));
    view->setUseCalendarColors(false);
    const QImage grey = renderOnPanel(view);
    testsupport::saveForInspection(grey, QStringLiteral("dp-fullday-grey"));
    // Counts pixels in a row's 13 by 12 glyph area (dx 5 to 17, dy 3 to 14) that differ by more
    // than 30 from the same place in the plain row 4.
    const auto glyphDiff = [&](const QImage& img, int row) {
        int differing = 0;
        for (int dy = 3; dy < 15; ++dy)
            for (int dx = 5; dx < 18; ++dx) {
                const QColor a = at(img, view, dx, rows[row].rect.y() + dy);
                const QColor b = at(img, view, dx, rows[4].rect.y() + dy);
                if (!testsupport::colorNear(a, b, 30)) ++differing;
            }
        return differing;
    };
    for (int row : {0, 2, 3}) {
        EXPECT_GT(glyphDiff(grey, row), 10) << row;  // glyphs stay without colours
    }
    // With colours off every box is grey.
    const QColor body = at(grey, view, 200, rows[2].rect.y() + 6);
    EXPECT_LE(std::abs(body.red() - body.blue()), 3);
}

TEST(DPListViewColors, BoxColoursFollowTheBaseColourAndTheListsRules) {
    const DPListView::BoxStyle timed{0.1, 0.4, true}, fullday{0.0, 0.2, false};
    using kit::Color;
    // Each channel, alpha included, must lie within 0.02, since the colours come from
    // floating-point hue, saturation and brightness.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.redF() - b.redF()) < 0.02 && std::abs(a.greenF() - b.greenF()) < 0.02 &&
               std::abs(a.blueF() - b.blueF()) < 0.02 && std::abs(a.alphaF() - b.alphaF()) < 0.02;
    };
    // No colour: the four greys.
    const auto none = DPListView::boxColors(std::nullopt, timed);
    EXPECT_TRUE(near(none.edge, Color::white(0.1, 1.0)));
    EXPECT_TRUE(near(none.rim, Color::white(0.5, 1.0)));
    EXPECT_TRUE(near(none.top, Color::white(0.5, 0.7)));
    EXPECT_TRUE(near(none.body, Color::white(0.3, 0.7)));
    // A nearly grey colour is grey for the timed boxes, coloured for the rows.
    const QColor greyish = Color::hsb(0.6, 0.05, 0.4);
    // Saturation 0.05 counts as grey for timed boxes, which get a white rim, but not for full-day
    // rows, whose rim keeps hue 0.6 at saturation 0.5 and brightness 0.9.
    EXPECT_TRUE(near(DPListView::boxColors(greyish, timed).rim, Color::white(0.9, 1.0)));
    EXPECT_TRUE(near(DPListView::boxColors(greyish, timed).edge, Color::white(0.1, 1.0)));
    EXPECT_TRUE(near(DPListView::boxColors(greyish, fullday).rim, Color::hsb(0.6, 0.5, 0.9)));
    // A saturated colour: the rims of the two lists.
    const QColor deep = Color::hsb(0.6, 0.8, 0.6);
    // For a base of saturation 0.8 and brightness 0.6, the timed rim has half the saturation at
    // full brightness, and the edges keep the saturation with brightness 0.4 for timed boxes and
    // 0.2 for full-day rows.
    EXPECT_TRUE(near(DPListView::boxColors(deep, timed).rim, Color::hsb(0.6, 0.4, 1.0)));
    EXPECT_TRUE(near(DPListView::boxColors(deep, timed).edge, Color::hsb(0.6, 0.8, 0.4)));
    EXPECT_TRUE(near(DPListView::boxColors(deep, fullday).edge, Color::hsb(0.6, 0.8, 0.2)));
    EXPECT_TRUE(near(DPListView::boxColors(deep, fullday).body, Color::hsb(0.6, 0.8, 0.6, 0.7)));
    EXPECT_TRUE(near(DPListView::boxColors(deep, fullday).top, Color::hsb(0.6, 0.4, 0.8, 0.7)));
    // A very light colour tops out at full brightness, less see-through.
    EXPECT_TRUE(near(DPListView::boxColors(Color::hsb(0.1, 0.3, 0.9), timed).top,
                     Color::hsb(0.1, 0.0, 1.0, 0.85)));
}

}  // namespace
