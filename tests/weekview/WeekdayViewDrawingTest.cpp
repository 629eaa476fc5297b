// The day column's drawing: event boxes where the hours put them, their
// colours, the grid, the grey-out of the past, the title row, the full-day
// panel, and the pictures used off screen and while the column moves.

#include "WeekdayViewTestSupport.h"

#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Image.h"
#include "platform/kit/TrackingArea.h"
#include "platform/store/Calendar.h"
#include "platform/store/Store.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"

#ifdef ZOLT_HAS_SAMPLE_STORE
#include "SampleStore.h"
#endif

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>

#include <map>

using namespace wdvtest;

namespace {

// The pixel of a view's picture at (x, y) of the view's unflipped coordinates.
QColor px(const QImage& image, double x, double y) {
    return image.pixelColor(int(std::floor(x)), image.height() - 1 - int(std::floor(y)));
}
bool blank(const QColor& c) {
    return c.alpha() == 0;
}
bool bluish(const QColor& c) {
    return c.alpha() > 0 && c.blue() > c.red() + 40;
}
bool greyish(const QColor& c) {
    return c.alpha() > 0 && std::abs(c.red() - c.green()) < 10 &&
           std::abs(c.green() - c.blue()) < 10;
}
// Whether some pixel of the rectangle (view coordinates) is darker than `level`.
bool hasDarkPixel(const QImage& image, const QRectF& r, int level) {
    for (int x = int(r.left()); x < int(r.right()); ++x)
        for (int y = int(r.top()); y < int(r.bottom()); ++y) {
            const QColor c = px(image, x, y);
            if (c.alpha() > 100 && c.value() < level) return true;
        }
    return false;
}

class WeekdayViewDrawingFixture : public ColumnFixture {
protected:
    void SetUp() override {
        ColumnFixture::SetUp();
        // Long before the days drawn: nothing is greyed out.
        WeekdayView::setFixedNow(MyDate::dateWithNSDate(yvtest::berlinAt(2011, 6, 15, 12)));
        WeekdayView::setSelection(false);
    }
    void TearDown() override {
        WeekdayView::setFixedNow(nullptr);
        WeekdayView::setSelection(false);
        ColumnFixture::TearDown();
    }

    EventDayPtr add(const QDateTime& from, const QDateTime& to, const QString& title,
                    const CalendarPtr& calendar, const YearViewCellPtr& day) {
        auto event = yvtest::makeEvent(from, to, title);
        day->addEventFromCalendar(event, calendar);
        for (const EventDayPtr& r : *day->events())
            if (r->event() == event) return r;
        return nullptr;
    }
    EventDayPtr add(const char* from, const char* to, const QString& title = QStringLiteral("E")) {
        return add(at(from), at(to), title, work, cell);
    }

    // A column 1225 points high: hours of 50 points, all of them in sight.
    std::unique_ptr<WeekdayView> dayColumn(const YearViewCellPtr& day, double width = 120.0) {
        auto col = column(1225, width);
        col->setYVCell(day);
        return col;
    }
    static QImage hours(WeekdayView& col) {
        col.eventsView()->setUseCache(false);
        return col.eventsView()->renderToImage();
    }
};

// -- Boxes where the hours put them -------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, BoxesStandWhereTheirHoursAreAndRecordHitBoxes) {
    struct Case {
        const char* what;
        QDateTime from, to;
        bool drawn;
        float y, h, earliest, latest;
    };
    const Case cases[] = {
        {"9:00 to 10:30", at("09:00"), at("10:30"), true, 675.5f, 75, 9, 10.5f},
        {"22:00 to midnight", at("22:00"), at("00:00", 1), true, 0.5f, 100, 22, 24},
        {"from the day before", at("20:00", -1), at("10:00"), true, 700.5f, 500, 0, 10},
        {"ending as the day begins", at("20:00", -1), at("00:00"), false, 0, 0, 24, 0},
        {"ten minutes", at("10:00"), at("10:10"), true, 692.5f, 8, 10, 10 + 10 / 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto day = yvtest::makeCell(kYear, kMonth, kDay);
        const EventDayPtr e = add(c.from, c.to, QStringLiteral("Box"), work, day);
        auto col = dayColumn(day);
        const QImage img = hours(*col);
        EXPECT_EQ(col->earliestEvent(), c.earliest);
        EXPECT_FLOAT_EQ(col->latestEvent(), c.latest);
        if (!c.drawn) {
            EXPECT_TRUE(col->hitRects().empty());
            EXPECT_TRUE(blank(px(img, 60, 1190)));
            continue;
        }
        ASSERT_EQ(col->hitRects(), std::vector<EventDayPtr>{e});
        EXPECT_EQ(QRectF(e->hitX(), e->hitY(), e->hitW(), e->hitH()), QRectF(2.5, c.y, 110, c.h));
        EXPECT_FLOAT_EQ(col->earliestEventBottomBorder(), c.y);
        EXPECT_FLOAT_EQ(col->latestEventTopBorder(), std::min(1200.0f, c.y + c.h));
        EXPECT_TRUE(bluish(px(img, 60, c.y + c.h / 2))) << "inside";
        // The lower left corner: square in a box lower than 12 points, else rounded.
        EXPECT_EQ(bluish(px(img, 4.5, c.y + 1)), c.h < 12) << "corner";
        if (c.y + c.h + 3 < 1200) {
            EXPECT_TRUE(blank(px(img, 60, c.y + c.h + 3))) << "above";
        }
    }
}

TEST_F(WeekdayViewDrawingFixture, OnClockChangeDaysTheDayEndsAtTheNextMidnight) {
    // 31 March 2024 has 23 hours, 27 October 2024 has 25.
    for (const bool spring : {true, false}) {
        const int month = spring ? 3 : 10, dayNum = spring ? 31 : 27;
        SCOPED_TRACE(month);
        auto day = yvtest::makeCell(kYear, month, dayNum);
        const auto moment = [&](int h, int m) {
            return yvtest::berlinAt(kYear, month, dayNum, h, m);
        };
        const EventDayPtr late =
            add(moment(23, 0), moment(0, 0).addDays(1), QStringLiteral("Late"), work, day);
        const EventDayPtr later =
            add(moment(23, 30), moment(23, 50), QStringLiteral("Later"), home, day);
        auto col = dayColumn(day);
        hours(*col);
        ASSERT_EQ(col->hitRects().size(), 2u);
        EXPECT_EQ(late->hitY(), 0.5f);
        EXPECT_EQ(late->hitH(), 50.0f);
        EXPECT_EQ(col->latestEvent(), 24.0f);
        EXPECT_EQ(later->hitY(), std::floor(10 / 60.0 * 50 + 0.5) + 0.5);
    }
}

TEST_F(WeekdayViewDrawingFixture, ADraggedEdgeMovesTheBoxButNotTheHitBoxes) {
    const EventDayPtr e = add("10:00", "11:00");
    auto col = dayColumn(cell);
    hours(*col);
    col->setCurrentlyDraggedEvent(e);
    col->setTempHourOffsets(0.5f, -0.25f);  // start half an hour later, end a quarter earlier
    const QImage img = hours(*col);
    EXPECT_EQ(QRectF(e->hitX(), e->hitY(), e->hitW(), e->hitH()), QRectF(2.5, 650.5, 110, 50));
    EXPECT_TRUE(blank(px(img, 60, 695))) << "the start moved down";
    EXPECT_TRUE(bluish(px(img, 60, 670)));
    EXPECT_FALSE(bluish(px(img, 60, 655))) << "the end moved up";
}

TEST_F(WeekdayViewDrawingFixture, DragStepsOverTheKeptPictureDrawAsTheWholeColumnWould) {
    add("08:00", "10:00", QStringLiteral("Under"));
    const EventDayPtr dragged = add("08:30", "09:30", QStringLiteral("Dragged"));
    add("09:00", "11:00", QStringLiteral("Over"));
    WeekdayView::setFixedNow(MyDate::dateWithNSDate(at("09:15")));
    auto col = dayColumn(cell);
    col->setPositionInView(3);
    hours(*col);
    col->setCurrentlyDraggedEvent(dragged);
    col->setTempHourOffsets(0.25f, 0.25f);
    hours(*col);
    ASSERT_TRUE(col->eventsView()->dragBackdrop());
    const qint64 kept = col->eventsView()->dragBackdrop()->cacheKey();
    // The next step draws over the same picture: the event drawn after the
    // dragged one still lies above it, and the past is greyed over both.
    col->setTempHourOffsets(1.0f, 1.0f);
    const QImage step = hours(*col);
    ASSERT_TRUE(col->eventsView()->dragBackdrop());
    EXPECT_EQ(col->eventsView()->dragBackdrop()->cacheKey(), kept);
    col->eventsView()->setUseCache(true);
    col->eventsView()->redrawCache();
    const QImage whole = col->eventsView()->renderToImage();
    ASSERT_EQ(step.size(), whole.size());
    int differing = 0;
    for (int y = 0; y < step.height(); ++y)
        for (int x = 0; x < step.width(); ++x)
            differing += !testsupport::colorNear(step.pixelColor(x, y), whole.pixelColor(x, y), 40);
    EXPECT_LT(differing, step.width() * step.height() / 200);
    // A day that changes during the drag is drawn anew, not from the picture.
    add("12:00", "13:00", QStringLiteral("Late"));
    col->setYVCell(cell);
    EXPECT_FALSE(col->eventsView()->dragBackdrop());
    EXPECT_TRUE(bluish(px(hours(*col), 60, 575)));
    col->setCurrentlyDraggedEvent(nullptr);
    EXPECT_FALSE(col->eventsView()->dragBackdrop());
}

// -- Overlapping and short events -----------------------------------------------------

// Events that overlap lie side by side, each box (and so its title) in sight
// where they overlap: the column's picture shows each event's own colour in
// the middle of its hit box at the hour they share, and the hit boxes do not
// reach into each other.
TEST_F(WeekdayViewDrawingFixture, OverlappingEventsLieSideBySide) {
    const CalendarPtr red =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, QColor(220, 0, 0), QStringLiteral("R"));
    const CalendarPtr green =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, QColor(0, 170, 0), QStringLiteral("G"));
    auto day = yvtest::makeCell(kYear, kMonth, kDay);
    // More than 20 minutes apart, each begun while the others run.
    const EventDayPtr a = add(at("09:00"), at("12:00"), QStringLiteral("Alpha"), work, day);
    const EventDayPtr b = add(at("09:30"), at("12:00"), QStringLiteral("Bravo"), red, day);
    const EventDayPtr c = add(at("10:00"), at("12:00"), QStringLiteral("Charlie"), green, day);
    auto col = dayColumn(day, 150);
    const QImage img = hours(*col);
    testsupport::saveForInspection(img, QStringLiteral("weekday-side-by-side"));
    // 11:00 lies at y 650.5.
    const auto hueAt = [&](const EventDayPtr& e) {
        return px(img, e->hitX() + e->hitW() / 2, 640).hsvHue();
    };
    EXPECT_NEAR(hueAt(a), QColor(Qt::blue).hsvHue(), 20);
    EXPECT_TRUE(hueAt(b) < 15 || hueAt(b) > 345) << hueAt(b);
    EXPECT_NEAR(hueAt(c), 120, 20);
    const EventDayPtr boxes[] = {a, b, c};
    for (const EventDayPtr& one : boxes)
        for (const EventDayPtr& other : boxes)
            if (one != other) {
                EXPECT_TRUE(one->hitX() + one->hitW() <= other->hitX() ||
                            other->hitX() + other->hitW() <= one->hitX())
                    << one->event()->title().toStdString() << " over "
                    << other->event()->title().toStdString();
            }
}

// A box lower than a line of the title font shows its title all the same, on
// one line in a smaller font: text stands out from the box's colour.
TEST_F(WeekdayViewDrawingFixture, AShortEventShowsItsTitleOnOneLine) {
    auto day = yvtest::makeCell(kYear, kMonth, kDay);
    const EventDayPtr e = add(at("10:00"), at("10:15"), QStringLiteral("Standup"), work, day);
    auto col = dayColumn(day);
    const QImage img = hours(*col);
    ASSERT_LT(e->hitH(), 16.0f);
    testsupport::saveForInspection(img, QStringLiteral("weekday-short-event"));
    // Inside the box, where the title begins: its letters (light on the
    // blue) against the box's fill.
    const double scale = img.devicePixelRatio();
    const QRect title(int((e->hitX() + 3) * scale),
                      int((img.height() / scale - e->hitY() - e->hitH()) * scale), int(40 * scale),
                      int(e->hitH() * scale));
    QImage seen(img.size(), QImage::Format_RGB32);
    seen.fill(WeekdayView::weekdayBGColor());
    QPainter(&seen).drawImage(0, 0, img);
    EXPECT_GE(testsupport::textContrast(seen, title), 3.0);
    // The box runs across the column below its title.
    EXPECT_TRUE(bluish(px(img, 100, e->hitY() + e->hitH() / 2)));
}

// -- Colours ---------------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, SchemesSelectionAndFading) {
    const EventDayPtr a = add("09:00", "10:00", QStringLiteral("A"));
    add("12:00", "13:00", QStringLiteral("B"));
    // Low in the bodies, below the shading of the top.
    const double ay = 700.5 + 8, by = 550.5 + 8;
    struct Case {
        const char* what;
        bool calendarColors, selectA;
        bool aBlue, bBlue;
    };
    const Case cases[] = {
        {"calendar colours", true, false, true, true},
        {"grey", false, false, false, false},
        {"grey, A selected", false, true, true, false},
        {"calendar colours, A selected", true, true, true, true},
    };
    double plainSaturation = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWeekPref(QStringLiteral("Event Use CalendarColor"), c.calendarColors);
        a->setIsSelected(c.selectA);
        a->setBlinkingFactor(c.selectA ? 1.0f : 0.0f);
        WeekdayView::setSelection(c.selectA);
        auto col = dayColumn(cell);
        const QImage img = hours(*col);
        const QColor pa = px(img, 60, ay), pb = px(img, 60, by);
        EXPECT_EQ(bluish(pa), c.aBlue);
        EXPECT_EQ(bluish(pb), c.bBlue);
        if (!c.aBlue) {
            EXPECT_TRUE(greyish(pa));
        }
        if (!c.bBlue) {
            EXPECT_TRUE(greyish(pb));
        }
        if (c.calendarColors && !c.selectA) plainSaturation = pb.hsvSaturationF();
        if (c.calendarColors && c.selectA) {
            // The others step back to half their saturation.
            EXPECT_NEAR(pb.hsvSaturationF(), plainSaturation / 2, 0.12);
        }
    }
}

// Titles read on every calendar colour, light ones included: dark text on
// light boxes, light text on dark ones, at 4.5:1 and better, measured on the
// column's picture laid over its ground, in the light and in the dark colour
// scheme. The halo drawn with a title does not count: the title itself must
// read. So do the titles of a day gone by, whose boxes lie under the grey of
// the past.
TEST_F(WeekdayViewDrawingFixture, TitlesReadOnLightAndDarkCalendarColours) {
    struct Case {
        const char* what;
        QColor color;
        bool past = false;
    };
    const Case cases[] = {
        {"light blue", QColor(0x66, 0xAA, 0xFF)},
        {"sky", QColor(0x33, 0x99, 0xFF)},
        {"yellow", QColor(0xFF, 0xD7, 0x00)},
        {"light green", QColor(0x66, 0xCC, 0x66)},
        {"calendar blue", QColor(0x33, 0x66, 0xCC)},
        {"dark red", QColor(0x99, 0x00, 0x00)},
        {"navy", QColor(0x00, 0x00, 0x80)},
        {"past navy", QColor(0x00, 0x00, 0x80), true},
        {"past black", QColor(0, 0, 0), true},
        {"past purple", QColor(0x80, 0x00, 0x80), true},
        {"past yellow", QColor(0xFF, 0xD7, 0x00), true},
        // The colours new calendars and events get.
        {"holidays", QColor::fromRgbF(1, 1, 0)},
        {"birthdays", QColor::fromRgbF(1, 0.5, 0)},
        {"marks", QColor::fromRgbF(0.5, 0, 0.5)},
        {"events", QColor::fromRgbF(0, 1, 0)},
        {"past events", QColor::fromRgbF(0, 1, 0), true},
        {"default event colour", QColor(70, 110, 200)},
    };
    for (const bool dark : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(dark ? "dark" : "light");
            kit::ColorScheme::setDark(dark);
            WeekdayView::setFixedNow(
                MyDate::dateWithNSDate(c.past ? at("08:00", 1) : at("08:00", -1)));
            const CalendarPtr calendar =
                yvtest::makeCalendar(Calendar::kTypeNormal, true, c.color, QStringLiteral("C"));
            auto day = yvtest::makeCell(kYear, kMonth, kDay);
            add(at("09:00"), at("11:00"), QStringLiteral("MMMMMMMM"), calendar, day);
            auto col = dayColumn(day);
            const QImage drawn = hours(*col);
            QImage seen(drawn.size(), QImage::Format_RGB32);
            seen.setDevicePixelRatio(drawn.devicePixelRatio());
            seen.fill(WeekdayView::weekdayBGColor());
            QPainter(&seen).drawImage(0, 0, drawn);
            // The box runs from 9:00 (y 650.5) up to 11:00 (y 750.5); its first
            // line of text lies under its top edge, clear of the rounded corners.
            const double scale = drawn.devicePixelRatio();
            const double fromTop = drawn.height() / scale - 750.5;
            const QRect firstLine(int(12 * scale), int((fromTop + 3) * scale), int(90 * scale),
                                  int(14 * scale));
            testsupport::saveForInspection(
                seen.copy(firstLine.adjusted(-20, -10, 20, 20)),
                QStringLiteral("week-title-contrast-%1-%2").arg(dark ? "dark" : "light", c.what));
            // The title's own colour, not its halo.
            EXPECT_GE(testsupport::frontTextContrast(seen, firstLine), 4.5);
        }
    kit::ColorScheme::setDark(false);
}

// -- Grid, holiday, grey-out ------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, TheGridHasSolidHoursDashedHalfHoursAndTheHolidayAtNoon) {
    auto col = dayColumn(cell);
    QImage img = hours(*col);
    int solid = 0, dashed = 0;
    for (int x = 1; x < 31; ++x) {
        solid += !blank(px(img, x, 50));   // the line of 23:00
        dashed += !blank(px(img, x, 25));  // 23:30
    }
    EXPECT_EQ(solid, 30);
    EXPECT_GE(dashed, 8);
    EXPECT_LE(dashed, 12);
    const QRectF aboveNoon(40, 603, 40, 10);
    EXPECT_FALSE(hasDarkPixel(img, aboveNoon, 250));

    cell->addEventFromCalendar(yvtest::makeAllDay(kYear, kMonth, kDay, QStringLiteral("Feast")),
                               yvtest::makeCalendar(Calendar::kTypeHoliday));
    ASSERT_FALSE(cell->holidayText().isEmpty());
    col->setYVCell(cell);
    img = hours(*col);
    EXPECT_TRUE(hasDarkPixel(img, aboveNoon, 250));
    setWeekPref(QStringLiteral("Show Holidays"), false);
    img = hours(*col);
    EXPECT_FALSE(hasDarkPixel(img, aboveNoon, 250));
}

TEST_F(WeekdayViewDrawingFixture, ThePastIsGreyedOutAndTodayHasItsNowLine) {
    auto col = dayColumn(cell);
    const QColor now = WeekdayView::nowColor();
    struct Case {
        const char* what;
        QDateTime moment;
        bool greyAt310, greyAt810, lineAt450;
    };
    const Case cases[] = {
        {"today at 15:00", at("15:00"), false, true, true},
        {"the day after", at("09:00", 1), true, true, false},
        {"the day before", at("23:00", -1), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeekdayView::setFixedNow(MyDate::dateWithNSDate(c.moment));
        const QImage img = hours(*col);
        EXPECT_EQ(!blank(px(img, 60, 310)), c.greyAt310);
        EXPECT_EQ(!blank(px(img, 60, 810)), c.greyAt810);
        EXPECT_EQ(testsupport::colorNear(px(img, 60, 450), now, 12), c.lineAt450);
    }
}

// -- Cached and direct drawing ------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, TheCachedImageMatchesTheDirectDrawing) {
    add("08:00", "09:30", QStringLiteral("Standup with a long title that wraps"));
    add("08:10", "10:00", QStringLiteral("Review"));
    add("13:00", "13:10", QStringLiteral("Call"));
    add("13:00", "13:20", QStringLiteral("Tea"));
    add(at("22:00"), at("02:00", 1), QStringLiteral("Night"), home, cell);
    WeekdayView::setFixedNow(MyDate::dateWithNSDate(at("11:20")));
    auto col = dayColumn(cell);
    col->setPositionInView(3);
    const QImage direct = hours(*col);
    col->eventsView()->setUseCache(true);
    col->eventsView()->redrawCache();
    EXPECT_EQ(kit::Image::sizeInPoints(col->eventsView()->cachedView()), QSizeF(120, 1200));
    const QImage cached = col->eventsView()->renderToImage();
    ASSERT_EQ(direct.size(), cached.size());
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            differing +=
                !testsupport::colorNear(direct.pixelColor(x, y), cached.pixelColor(x, y), 40);
    EXPECT_LT(differing, direct.width() * direct.height() / 200);
    testsupport::saveForInspection(direct, QStringLiteral("weekday-hours-direct"));
    testsupport::saveForInspection(cached, QStringLiteral("weekday-hours-cached"));
    // The cache drawing leaves the same hit boxes behind.
    EXPECT_EQ(col->hitRects().size(), 5u);
    EXPECT_EQ(col->earliestEvent(), 8.0f);
    EXPECT_EQ(col->latestEvent(), 24.0f);
}

TEST_F(WeekdayViewDrawingFixture, ABackgroundDrawingShowsWhenDoneUnlessTheColumnWasDrawnSince) {
    add("08:00", "09:30", QStringLiteral("Standup"));
    add("13:00", "15:00", QStringLiteral("Review"));
    auto col = dayColumn(cell);
    col->setPositionInView(3);
    col->forceRedraw();
    const QImage drawnHere = col->eventsView()->cachedView();
    const std::vector<QRectF> boxes = [&] {
        std::vector<QRectF> r;
        for (const EventDayPtr& e : col->hitRects())
            r.emplace_back(e->hitX(), e->hitY(), e->hitW(), e->hitH());
        return r;
    }();
    ASSERT_EQ(boxes.size(), 2u);

    // Handed to a painter: the column keeps its drawing until the new one
    // arrives, and then shows the same pixels and finds the same boxes.
    col->eventsView()->adoptCache(QImage());
    for (const EventDayPtr& e : col->events()) e->setHitH(0);
    WeekdayView::redrawInBackground({col.get()});
    EXPECT_TRUE(col->eventsView()->cachedView().isNull());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !col->eventsView()->cachedView().isNull(); }));
    EXPECT_EQ(col->eventsView()->cachedView(), drawnHere);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const EventDayPtr& e = col->hitRects()[i];
        EXPECT_EQ(QRectF(e->hitX(), e->hitY(), e->hitW(), e->hitH()), boxes[i]);
    }

    // A drawing made meanwhile wins over one asked for before it.
    col->eventsView()->adoptCache(QImage());
    bool handedIn = false;
    WeekdayView::redrawInBackground({col.get()}, [&] { handedIn = true; });
    const QImage marker = kit::Image::withSize(QSizeF(4, 4), 1.0);
    col->eventsView()->adoptCache(marker);
    ASSERT_TRUE(testsupport::waitUntil([&] { return handedIn; }));
    EXPECT_EQ(col->eventsView()->cachedView(), marker);
    // And a later request wins over an earlier one still on its way.
    const int first = col->eventsView()->requestCacheDrawing();
    const int second = col->eventsView()->requestCacheDrawing();
    EXPECT_FALSE(col->eventsView()->adoptCacheDrawing(first, drawnHere));
    EXPECT_TRUE(col->eventsView()->adoptCacheDrawing(second, drawnHere));
    EXPECT_EQ(col->eventsView()->cachedView(), drawnHere);
}

// -- Texts ----------------------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, TruncateStringKeepsShortTextsAndCutsBeforeTheEllipsis) {
    const kit::TextAttributes a = WeekdayView::titleSmallTextAttribs();
    const QString ellipsis(QChar(0x2026));
    const auto width = [&](const QString& s) { return a.sizeOfString(s).width(); };
    EXPECT_EQ(WeekdayView::truncateString(QStringLiteral("ab"), 0, a), QStringLiteral("ab"));
    EXPECT_EQ(WeekdayView::truncateString(QStringLiteral("Hello"), width("Hello"), a),
              QStringLiteral("Hello"));
    // Room for "Hello " and the ellipsis: the space goes, the ellipsis follows the o.
    const QString cut = WeekdayView::truncateString(
        QStringLiteral("Hello world"), width(QStringLiteral("Hello ")) + width(ellipsis) + 0.5, a);
    EXPECT_EQ(cut, QStringLiteral("Hello") + ellipsis);
    const QString tiny = WeekdayView::truncateString(QStringLiteral("Hello world"), 1, a);
    EXPECT_EQ(tiny, ellipsis);
}

// -- The title row -----------------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, TitleTextsFollowTheDayTheOrderAndTheWidth) {
    struct Case {
        bool hasDay, us;
        double width;
        const char *name, *date;
    };
    const Case cases[] = {
        {false, false, 200, "No Day", "--.--.----"}, {false, true, 30, "No Day", "--.--"},
        {true, true, 200, "Tuesday", "3/5/2024"},    {true, true, 30, "Tu", "3/5."},
        {true, false, 200, "Tuesday", "5.3.2024"},   {true, false, 30, "Tu", "5.3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.date);
        setPref(QStringLiteral("AppPref General"), QStringLiteral("Use US Date Format"), c.us);
        WeekdayView::updatePreferences();
        auto col = column(300, c.width);
        col->setFrame(QRectF(0, 0, c.width, 300));
        col->setYVCell(c.hasDay ? cell : nullptr);
        const WeekdayView::TitleTexts t = col->titleTexts();
        EXPECT_EQ(t.dayName, QString::fromUtf8(c.name));
        EXPECT_EQ(t.dateText, QString::fromLatin1(c.date));
    }
}

TEST_F(WeekdayViewDrawingFixture, TitleRowSeparatorMarksAndHoverAreas) {
    fullday(yvtest::makeCalendar(Calendar::kTypeBirthday), QStringLiteral("Ada"));
    fullday(work, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes"));
    auto col = column(300, 120);
    col->setYVCell(cell);
    WDHeaderView* header = col->headerView();
    ASSERT_EQ(header->frame().height(), 26);
    const QRectF candle(100, 4, 18, 18), notes(4, 4, 18, 18);
    for (const int position : {2, 3, 4, 5}) {
        SCOPED_TRACE(position);
        col->setPositionInView(position);
        const QImage img = header->renderToImage();
        const bool tick = position == 3 || position == 4;
        EXPECT_EQ(testsupport::colorNear(px(img, 0, 6), kit::Color::lightGray(), 10), tick);
        EXPECT_TRUE(testsupport::colorNear(px(img, 0, 18), kit::Color::whiteColor(), 10));
        EXPECT_TRUE(hasDarkPixel(img, QRectF(30, 14, 60, 12), 100)) << "the day name";
        EXPECT_TRUE(hasDarkPixel(img, QRectF(30, 0, 60, 12), 200)) << "the date";
        EXPECT_TRUE(hasDarkPixel(img, candle, 230));
        EXPECT_TRUE(hasDarkPixel(img, notes, 230));
    }
    testsupport::saveForInspection(header->renderToImage(), QStringLiteral("weekday-title"));
    ASSERT_TRUE(header->birthdayTrackingArea() && header->notesTrackingArea());
    EXPECT_EQ(header->birthdayTrackingArea()->rect(), candle);
    EXPECT_EQ(header->notesTrackingArea()->rect(), notes);
    EXPECT_EQ(header->birthdayTrackingArea()->options(), 0x21u);
    EXPECT_EQ(header->fdeventsTrackingArea(), nullptr) << "no full-day rows";

    col->forceRedraw();
    EXPECT_EQ(header->birthdayTrackingArea(), nullptr);
    EXPECT_EQ(header->notesTrackingArea(), nullptr);
    EXPECT_TRUE(header->trackingAreas().empty());
    setWeekPref(QStringLiteral("Show Birthdays"), false);
    const QImage img = header->renderToImage();
    EXPECT_FALSE(hasDarkPixel(img, candle, 230));
    EXPECT_EQ(header->birthdayTrackingArea(), nullptr);
}

// -- The full-day panel --------------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, FulldayPanelOpenWithItsMoreRowAndClosedWithItsFirstEntry) {
    const auto rowProbe = [](double rowY) { return rowY + 8; };
    struct Case {
        const char* what;
        int entries;
        bool open;
        double headerHeight;
        std::vector<std::pair<double, bool>> rows;  // rowY, box drawn
        QRectF countText;                           // where the count of the others is, or none
    };
    const Case cases[] = {
        // 20 entries, 14 rows fit: 13 boxes, then the "more" row at y 10.
        {"open, overflowing",
         20,
         true,
         288,
         {{244, true}, {28, true}, {10, false}},
         QRectF(12, 13, 40, 12)},
        {"closed, one entry", 1, false, 54, {{10, true}}, QRectF()},
        // Closed over eight entries: the first one in its box, the count of
        // the seven others at the row's right end.
        {"closed, eight entries", 8, false, 54, {{10, false}}, QRectF(80, 13, 25, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto day = yvtest::makeCell(kYear, kMonth, kDay);
        for (int i = 0; i < c.entries; ++i) {
            auto event = yvtest::makeAllDay(kYear, kMonth, kDay, QStringLiteral("Entry %1").arg(i));
            day->addEventFromCalendar(event, work);
        }
        auto col = column(300, 120);
        col->setYVCell(day);
        WDHeaderView* header = col->headerView();
        header->setIsCollapsed(!c.open);
        ASSERT_EQ(header->frame().height(), c.headerHeight);
        const QImage img = header->renderToImage();
        for (const auto& [rowY, box] : c.rows) {
            SCOPED_TRACE(rowY);
            // Right of the texts.
            const QColor p = px(img, 104, rowProbe(rowY));
            EXPECT_EQ(bluish(p), box);
            if (!box) {
                EXPECT_TRUE(greyish(p)) << "the panel";
            }
        }
        if (!c.countText.isNull()) {
            EXPECT_TRUE(hasDarkPixel(img, c.countText, 160));
        }
        // The first entry's box begins every closed row.
        if (!c.open) {
            EXPECT_TRUE(bluish(px(img, 20, rowProbe(10))));
        }
        testsupport::saveForInspection(
            img, QStringLiteral("weekday-fullday-%1")
                     .arg(QString::fromLatin1(c.what).replace(QRegularExpression("\\W+"), "-")));
        // Hovering over the rows opens a closed panel.
        EXPECT_EQ(header->fdeventsTrackingArea() != nullptr, !c.open);
    }
    EXPECT_EQ(WeekdayView::moreEntriesText(7), QStringLiteral("+7 more"));
}

// -- Off screen and while moving ------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, AZeroSizeColumnIsPreparedOffScreenAt200By500) {
    auto col = column(0, 0);
    col->setYVCell(cell);
    col->drawOffscreen();
    EXPECT_EQ(kit::Image::sizeInPoints(col->cachedView()), QSizeF(200, 500));
    EXPECT_FALSE(col->eventsView()->cachedView().isNull());
    // A weekday's background fills the picture.
    EXPECT_TRUE(testsupport::colorNear(col->cachedView().pixelColor(100, 250),
                                       WeekdayView::weekdayBGColor(), 4));
}

TEST_F(WeekdayViewDrawingFixture, ALiveMoveCapturesOnceAndShowsTheSubviewsAgain) {
    add("09:00", "10:00");
    auto col = dayColumn(cell);
    col->forceRedraw();
    col->didEndLiveMove();  // without a start: nothing
    EXPECT_FALSE(col->inLiveMove());
    const QImage before = col->renderToImage();

    col->willStartLiveMove();
    const qint64 captured = col->cachedView().cacheKey();
    EXPECT_TRUE(col->headerView()->isHidden());
    EXPECT_TRUE(col->eventsView()->isHidden());
    col->willStartLiveMove();
    EXPECT_EQ(col->cachedView().cacheKey(), captured);
    // The picture stands in for the subviews.
    EXPECT_EQ(col->renderToImage(), before);

    col->didEndLiveMove();
    EXPECT_FALSE(col->inLiveMove());
    EXPECT_FALSE(col->headerView()->isHidden());
    EXPECT_FALSE(col->eventsView()->isHidden());
}

// -- A busy week
// -------------------------------------------------------------------------------------

TEST_F(WeekdayViewDrawingFixture, ABusyWeekOfTheSampleStoreDrawsEveryEventInsideItsColumn) {
#ifndef ZOLT_HAS_SAMPLE_STORE
    GTEST_SKIP() << "built without the sample store";
#else
    BusySampleWeek week;
    ASSERT_TRUE(week.open());
    ASSERT_GT(week.events.size(), 20);

    const int width = 130, height = 700;
    QImage strip(7 * width, height, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    WeekdayView::setFixedNow(MyDate::dateWithNSDate(yvtest::berlinAt(kYear, kMonth, 6, 14, 40)));
    for (int d = 0; d < 7; ++d) {
        const int dayNum = 4 + d;
        SCOPED_TRACE(dayNum);
        auto day = yvtest::makeCell(kYear, kMonth, dayNum);
        week.fillDay(day, d);
        auto col = column(height, width);
        col->setYVCell(day);
        col->setPositionInView(d == 0 ? 2 : d == 6 ? 4 : 3);
        col->setEventsViewYpos(col->yPosForScrollPercent(col->scrollPercentForHour(7)));
        col->forceRedraw();
        painter.drawImage(d * width, 0, col->renderToImage());
        // Every timed event of the day has a box inside the hours.
        EXPECT_EQ(col->hitRects().size(), col->events().size());
        for (const EventDayPtr& e : col->hitRects()) {
            if (e->hitW() < 4) continue;  // too narrow to be drawn
            EXPECT_GE(e->hitX(), 2);
            EXPECT_LE(e->hitX() + e->hitW(), width);
            EXPECT_GE(e->hitY(), 0);
            EXPECT_LE(e->hitY() + e->hitH(), 1200.5);
        }
    }
    painter.end();
    testsupport::saveForInspection(strip, QStringLiteral("weekday-busy-week"));
#endif
}

TEST_F(WeekdayViewDrawingFixture, ColumnsDrawnTogetherDrawWhatEachDrawsAlone) {
#ifndef ZOLT_HAS_SAMPLE_STORE
    GTEST_SKIP() << "built without the sample store";
#else
    BusySampleWeek week;
    ASSERT_TRUE(week.open());
    const int width = 130, height = 700;
    WeekdayView::setFixedNow(MyDate::dateWithNSDate(yvtest::berlinAt(kYear, kMonth, 6, 14, 40)));
    std::vector<std::unique_ptr<WeekdayView>> owned;
    std::vector<WeekdayView*> columns;
    for (int d = 0; d < 7; ++d) {
        auto day = yvtest::makeCell(kYear, kMonth, 4 + d);
        week.fillDay(day, d);
        auto col = column(height, width);
        col->setYVCell(day);
        col->setPositionInView(d == 0 ? 2 : d == 6 ? 4 : 3);
        col->setEventsViewYpos(col->yPosForScrollPercent(col->scrollPercentForHour(7)));
        columns.push_back(col.get());
        owned.push_back(std::move(col));
    }
    // One event selected: the others step back, as after a press on it.
    const std::vector<EventDayPtr>& wednesday = columns[2]->events();
    ASSERT_FALSE(wednesday.empty());
    const EventDayPtr selected = wednesday[wednesday.size() / 2];
    selected->setIsSelected(true);
    selected->setBlinkingFactor(1.0f);
    WeekdayView::setSelection(true);

    struct Drawn {
        QImage hours;
        std::vector<QRectF> hitBoxes;
        float earliest, latest;
    };
    const auto drawn = [&] {
        std::vector<Drawn> all;
        for (WeekdayView* col : columns) {
            Drawn d{col->eventsView()->cachedView(), {}, col->earliestEvent(), col->latestEvent()};
            for (const EventDayPtr& e : col->hitRects())
                d.hitBoxes.emplace_back(e->hitX(), e->hitY(), e->hitW(), e->hitH());
            all.push_back(d);
        }
        return all;
    };
    for (WeekdayView* col : columns) col->forceRedraw();
    const std::vector<Drawn> alone = drawn();
    // The hit boxes are found anew: clear them first.
    for (WeekdayView* col : columns)
        for (const EventDayPtr& e : col->events()) e->setHitH(0);
    WeekdayView::forceRedrawTogether(columns);
    const std::vector<Drawn> together = drawn();

    QImage strip(7 * width, height, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (size_t d = 0; d < columns.size(); ++d) {
        SCOPED_TRACE(d);
        EXPECT_FALSE(together[d].hours.isNull());
        EXPECT_EQ(together[d].hours, alone[d].hours);
        EXPECT_EQ(together[d].hitBoxes, alone[d].hitBoxes);
        EXPECT_EQ(together[d].earliest, alone[d].earliest);
        EXPECT_EQ(together[d].latest, alone[d].latest);
        painter.drawImage(int(d) * width, 0, columns[d]->renderToImage());
    }
    painter.end();
    testsupport::saveForInspection(strip, QStringLiteral("weekday-busy-week-selected"));
#endif
}

}  // namespace
