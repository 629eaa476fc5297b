// The column header's hover areas and its full-day flap in a week view in a
// key window: the pointer moves through the window, the hover delays run on a
// manual clock, and the hovers are recorded through the week view's services.

#include "weekview/WeekViewTestSupport.h"

#include "platform/foundation/Timer.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Color.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/Window.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace wvtest;

namespace {

// Wednesday carries the birthday, the notes and five full-day entries, and Thursday a single
// entry, which leaves its two header heights equal.
const QDate kWednesday(2011, 6, 15), kThursday(2011, 6, 16);

// Builds a week view in a key window. It routes the header timers through a manual clock and makes
// animations instant. It swaps the shared birthday and notes hovers for loggers that append to
// `log` and keep the last cell, rect and view they were given. TearDown undoes each of these in
// turn, so no hook or clock is left set after a test.
class WDHeaderViewFixture : public WeekViewFixture {
protected:
    // A birthday hover that notes in the test's log what the headers ask of it.
    struct LoggedBirthdayHover final : BirthdayHoverHooks {
        // Keeps a reference to the fixture, so it is only usable while the fixture lives; TearDown
        // clears the shared hook before the fixture ends.
        explicit LoggedBirthdayHover(WDHeaderViewFixture& test) : t(test) {}
        // Logs "birthdays" with the text and keeps the rect and view; no cell is passed here, so
        // `lastCell` is left as it was.
        void showWindowForRectInViewWithString(const QRectF& rect, kit::View* view,
                                               const QString& text) override {
            t.log << QStringLiteral("birthdays %1").arg(text);
            t.lastRect = rect;
            t.lastView = view;
        }
        // Closing is only logged; the leave test relies on this line appearing at once, with no
        // clock advance.
        void closeWindow(QObject*) override { t.log << QStringLiteral("close birthdays"); }
        WDHeaderViewFixture& t;
    };
    // A notes hover that notes in the test's log what the headers ask of it.
    struct LoggedNotesHover final : NotesHoverHooks {
        explicit LoggedNotesHover(WDHeaderViewFixture& test) : t(test) {}
        // Always answers false, whatever was shown.
        bool windowOpen() const override { return false; }
        void showWindowForCellAtRectInView(const YearViewCellPtr&, const QRectF&,
                                           kit::View*) override {}
        // The plain and the editing variants log with different prefixes, "notes" and "edit
        // notes", and both record through `shown`, so a test can tell a hover from an edit by the
        // log alone.
        void showWindowForCellAtRectInViewWithString(const YearViewCellPtr& cell,
                                                     const QRectF& rect, kit::View* view,
                                                     const QString& text) override {
            t.log << QStringLiteral("notes %1").arg(text);
            shown(cell, rect, view);
        }
        void showWindowInEditModeForCellAtRectInViewWithString(const YearViewCellPtr& cell,
                                                               const QRectF& rect, kit::View* view,
                                                               const QString& text) override {
            t.log << QStringLiteral("edit notes %1").arg(text);
            shown(cell, rect, view);
        }
        void closeWindow(QObject*) override {}
        void closeWindowIfNoHover(QObject*) override {}
        // Leaving the notes mark is logged only here; the leave test expects it half a second
        // after the pointer goes.
        void triggerRectExited() override { t.log << QStringLiteral("left notes mark"); }
        void originatingViewMoved() override {}
        void shown(const YearViewCellPtr& cell, const QRectF& rect, kit::View* view) {
            t.lastCell = cell;
            t.lastRect = rect;
            t.lastView = view;
        }
        WDHeaderViewFixture& t;
    };

    void SetUp() override {
        WeekViewFixture::SetUp();
        // Set before any pointer event, so each hover and flap delay runs only when a test
        // advances `clock`.
        WDHeaderView::setTimerClock(&clock);
        kit::Animation::setInstantForTesting(true);
        BirthdayHoverHooks::setShared(std::make_shared<LoggedBirthdayHover>(*this));
        NotesHoverHooks::setShared(std::make_shared<LoggedNotesHover>(*this));
        // Wednesday: a birthday, notes and five full-day entries; Thursday one.
        const YearViewCellPtr wed = yearArea->cellForDate(day(2011, 6, 15));
        // Only the five "Entry" events become full-day rows (the click test checks five); the
        // birthday and the notes entry feed the two marks instead.
        wed->addEventFromCalendar(yvtest::makeAllDay(2011, 6, 15, QStringLiteral("Ada")),
                                  yvtest::makeCalendar(Calendar::kTypeBirthday));
        auto notes =
            yvtest::makeAllDay(2011, 6, 15, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes"));
        notes->setNotes(QStringLiteral("Buy flowers"));
        wed->addEventFromCalendar(notes, work);
        for (int i = 0; i < 5; ++i)
            wed->addEventFromCalendar(
                yvtest::makeAllDay(2011, 6, 15, QStringLiteral("Entry %1").arg(i)), work);
        yearArea->cellForDate(day(2011, 6, 16))
            ->addEventFromCalendar(yvtest::makeAllDay(2011, 6, 16, QStringLiteral("Trip")), work);

        window = std::make_unique<kit::Window>(QRectF(0, 0, 1000, 700));
        view = makeView(1000, 700, 1, day(2011, 6, 15)).release();
        window->contentView()->addSubview(view);
        // The window is made key before any pointer event is sent to it.
        window->makeKeyAndOrderFront();
        // The drawing places the hover areas.
        for (WeekdayView* c : view->viewSet()) c->headerView()->renderToImage();
        header = column(kWednesday)->headerView();
        ASSERT_TRUE(header->birthdayTrackingArea() && header->notesTrackingArea() &&
                    header->fdeventsTrackingArea());
        // The tracking-area checks later subtract 33 from these heights: 21 points of rows while
        // closed, 93 while open.
        ASSERT_EQ(header->collapsedHeight(), 54);
        ASSERT_EQ(header->expandedHeight(), 126);
        // Each test starts with the pointer over the hours, outside every header area.
        away();
    }
    void TearDown() override {
        // Cleared before the window goes, so an observer that captured a test's locals is not left
        // installed.
        WDHeaderView::setFlapObserver(nullptr);
        window.reset();
        WDHeaderView::setTimerClock(nullptr);
        kit::Animation::setInstantForTesting(false);
        BirthdayHoverHooks::setShared(nullptr);
        NotesHoverHooks::setShared(nullptr);
        WeekViewFixture::TearDown();
    }

    // Returns nullptr for a day outside the shown week; callers dereference the result, so only
    // Wednesday and Thursday are asked for.
    WeekdayView* column(const QDate& d) const {
        for (WeekdayView* c : view->viewSet())
            if (c->date() && dateOf(c->date()) == d) return c;
        return nullptr;
    }
    // The pointer to a point of a header, or into the hours far below.
    void moveTo(WDHeaderView* h, const QPointF& p) {
        // The point is turned from header coordinates into window coordinates (a null target
        // view), since the window receives moves in its own coordinates.
        window->sendEvent(kit::Event::mouseEvent(
            kit::EventType::MouseMoved, h->convertPointToView(p, nullptr), 0, 0, window.get()));
    }
    void away() {
        // A window point over the hours, far below every header.
        window->sendEvent(kit::Event::mouseEvent(kit::EventType::MouseMoved, QPointF(500, 100), 0,
                                                 0, window.get()));
    }
    static QPointF centerOf(const std::shared_ptr<kit::TrackingArea>& area) {
        return area->rect().center();
    }
    // A point on row `row` (0 the lowest) of the full-day rows.
    static QPointF onRow(int row) { return QPointF(40, 7 + row * 18 + 9); }
    void clickAt(WDHeaderView* h, const QPointF& p) {
        // Delivered straight to the header rather than through the window, so the header alone
        // decides whether the click counts.
        h->mouseDown(kit::Event::mouseEvent(kit::EventType::LeftMouseDown,
                                            h->convertPointToView(p, nullptr), 0, 1, window.get()));
    }

    foundation::ManualClock clock;
    CalendarPtr work =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, Qt::blue, QStringLiteral("Work"));
    std::unique_ptr<kit::Window> window;
    WeekView* view = nullptr;  // owned by the window
    WDHeaderView* header = nullptr;
    // Each logger appends one line per request, so tests compare whole lists to check both what
    // happened and how often.
    QStringList log;
    YearViewCellPtr lastCell;
    QRectF lastRect;
    kit::View* lastView = nullptr;
};

}  // namespace

// Each case rests 0.59 s and leaves, then rests again and crosses 0.6 s with a last 0.01 s step.
// The marks then log their hover, while the rows open the flap to 126 points and log nothing.
TEST_F(WDHeaderViewFixture, ARestOfSixTenthsOpensEachAreaAndAShorterPassShowsNothing) {
    struct Case {
        const char* what;
        std::function<QPointF()> where;
        QString shown;
    };
    const Case cases[] = {
        {"birthday mark", [&] { return centerOf(header->birthdayTrackingArea()); },
         QStringLiteral("birthdays Ada")},
        {"notes mark", [&] { return centerOf(header->notesTrackingArea()); },
         QStringLiteral("notes Buy flowers")},
        {"full-day rows", [] { return onRow(0); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, since the previous case's leaving may already have logged a close.
        log.clear();
        const QPointF p = c.where();
        moveTo(header, p);
        clock.advance(0.59);
        away();
        clock.advance(2);
        EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
        EXPECT_TRUE(header->isCollapsed());

        moveTo(header, p);
        clock.advance(0.59);
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(header->isCollapsed());
        clock.advance(0.01);
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(header->isCollapsed());
            EXPECT_EQ(header->frame().height(), 126);
            EXPECT_TRUE(log.isEmpty());
        } else {
            EXPECT_EQ(log, QStringList{c.shown});
            EXPECT_EQ(lastView, header);
            EXPECT_TRUE(lastRect.contains(p));
        }
        // Leaving and waiting a second closes the flap again, which is half a second more than the
        // closing needs.
        away();
        clock.advance(1);
        EXPECT_TRUE(header->isCollapsed());
    }
    // Only the notes case records a cell, so this checks the notes hover was given Wednesday's
    // cell.
    EXPECT_EQ(lastCell, column(kWednesday)->dataCell());
}

TEST_F(WDHeaderViewFixture, LeavingClosesTheBirthdaysAtOnceAndTheNotesHalfASecondLater) {
    const QPointF candle = centerOf(header->birthdayTrackingArea());
    moveTo(header, candle);
    clock.advance(0.6);
    log.clear();
    away();
    // The birthday hover closes synchronously on leaving, before the clock moves.
    EXPECT_EQ(log, QStringList{QStringLiteral("close birthdays")});

    const QPointF notes = centerOf(header->notesTrackingArea());
    moveTo(header, notes);
    clock.advance(0.6);
    log.clear();
    away();
    // Notes: 0.49 s after leaving nothing yet, and the exit is logged only when the next 0.01 s
    // step reaches half a second.
    clock.advance(0.49);
    EXPECT_TRUE(log.isEmpty());
    clock.advance(0.01);
    EXPECT_EQ(log, QStringList{QStringLiteral("left notes mark")});

    // Back on the mark before the half second: the hover stays as it is.
    moveTo(header, notes);
    clock.advance(0.6);
    log.clear();
    away();
    clock.advance(0.3);
    moveTo(header, notes);
    clock.advance(2);
    // Returning within 0.3 s drops the pending exit, and the hover is not asked to show again
    // either, even after two more seconds.
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

// The closed flap shows the day's first full-day entry in its box, not only
// how many there are.
TEST_F(WDHeaderViewFixture, TheClosedFlapShowsTheFirstEntry) {
    ASSERT_TRUE(header->isCollapsed());
    ASSERT_GE(column(kWednesday)->fdevents().size(), 2u);
    const QImage image = header->renderToImage();
    testsupport::saveForInspection(image, QStringLiteral("header-closed-flap"));
    // The row below the title: 16 points high, from 10 to 26 points above the
    // header's bottom edge, inset 10 points on both sides.
    const QColor panel = kit::Color::white(0.85, 1.0);
    // Image pixels per point, taken from the widths, so the row can be given in points.
    const double scale = image.width() / header->bounds().width();
    // In image rows, which count from the top, the band starts 25 points above the bottom edge and
    // is 12 high, 12 points in from each side, 2 points inside the band the comment names. At
    // scale 2 and a 120-point header that is x 24, width 192 pixels.
    const QRect row(int(12 * scale), int((image.height() / scale - 25) * scale),
                    int((header->bounds().width() - 24) * scale), int(12 * scale));
    int boxed = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison is a bool added to the count: a pixel counts when its three channel
            // differences from the panel colour sum above 40.
            boxed += std::abs(c.red() - panel.red()) + std::abs(c.green() - panel.green()) +
                         std::abs(c.blue() - panel.blue()) >
                     40;
        }
    EXPECT_GT(boxed, row.width() * row.height() / 2) << "no entry's box in the closed flap";
}

TEST_F(WDHeaderViewFixture, TheFlapOpensDownwardsClosesAgainAndNeverForEqualHeights) {
    const QRectF collapsed = header->frame();
    moveTo(header, onRow(0));
    // Scheduled as soon as the pointer enters the rows, and no longer scheduled once the flap is
    // open.
    EXPECT_TRUE(header->expansionScheduled());
    clock.advance(0.6);
    ASSERT_FALSE(header->isCollapsed());
    const QRectF open = header->frame();
    // The top edge is the larger y here, so keeping `maxY` means the flap grew downward.
    EXPECT_EQ(kit::maxY(open), kit::maxY(collapsed)) << "the top edge stays";
    EXPECT_EQ(open.height(), 126);
    EXPECT_FALSE(header->expansionScheduled());
    ASSERT_TRUE(header->fdeventsTrackingArea());
    // Inset 5 points on both sides and 7 from the bottom, 93 points high; the option bits differ
    // from the closed area's and are compared as raw values.
    EXPECT_EQ(header->fdeventsTrackingArea()->rect(), QRectF(5, 7, open.width() - 10, 126 - 33));
    EXPECT_EQ(header->fdeventsTrackingArea()->options(), 0x121u);

    // Moving within the enlarged rows keeps it open; leaving closes it 0.5 s later.
    moveTo(header, onRow(4));
    // Row 4 sits at y 7 + 4·18 + 9 = 88, inside the open area (7 to 100) but above the closed one
    // (7 to 28), so this proves the enlarged area is in place.
    clock.advance(1);
    EXPECT_FALSE(header->isCollapsed());
    away();
    clock.advance(0.49);
    EXPECT_FALSE(header->isCollapsed());
    clock.advance(0.01);
    EXPECT_TRUE(header->isCollapsed());
    EXPECT_EQ(header->frame(), collapsed);
    ASSERT_TRUE(header->fdeventsTrackingArea());
    EXPECT_EQ(header->fdeventsTrackingArea()->rect(),
              QRectF(5, 7, collapsed.width() - 10, 54 - 33));
    EXPECT_EQ(header->fdeventsTrackingArea()->options(), 0x21u);

    // The recreated area opens it again.
    moveTo(header, onRow(0));
    // The area recreated on closing must open the flap again, in the same 0.6 s.
    clock.advance(0.6);
    EXPECT_FALSE(header->isCollapsed());
    away();
    clock.advance(0.5);
    EXPECT_TRUE(header->isCollapsed());

    // One entry: both heights are 54; resting on it opens nothing.
    WDHeaderView* thursday = column(kThursday)->headerView();
    // With equal heights nothing is even scheduled, so the flap stays 54 high.
    ASSERT_EQ(thursday->expandedHeight(), thursday->collapsedHeight());
    ASSERT_TRUE(thursday->fdeventsTrackingArea());
    moveTo(thursday, onRow(0));
    EXPECT_FALSE(thursday->expansionScheduled());
    clock.advance(1);
    EXPECT_TRUE(thursday->isCollapsed());
    EXPECT_EQ(thursday->frame().height(), 54);
}

TEST_F(WDHeaderViewFixture, ClicksReachTheRowsOnlyWhileTheFlapRests) {
    const std::vector<EventDayPtr> entries = column(kWednesday)->fdevents();
    ASSERT_EQ(entries.size(), 5u);
    // Clicks while the flap moves are ignored.
    int movements = 0;
    // Called for each flap animation; a click made during it must change nothing.
    WDHeaderView::setFlapObserver([&](kit::Animation&) {
        ++movements;
        EXPECT_TRUE(header->inAnimation());
        clickAt(header, onRow(1));
    });
    moveTo(header, onRow(0));
    // A click while the opening is still pending is ignored too.
    clickAt(header, onRow(0));  // the opening is pending
    clock.advance(0.6);
    ASSERT_EQ(movements, 1);
    EXPECT_EQ(view->selection(), nullptr);
    WDHeaderView::setFlapObserver(nullptr);

    // Resting open: a row selects its entry (row 0 is the last entry); the
    // title strip and the bottom 7 points do not reach the list, where they
    // would select nothing.
    clickAt(header, onRow(4));
    // Rows count from the bottom and entries the other way: row 4 (y 88) picks `entries[0]`, row 0
    // (y 16) picks `entries[4]`.
    EXPECT_EQ(view->selection(), entries[0]);
    clickAt(header, onRow(0));
    EXPECT_EQ(view->selection(), entries[4]);
    // 3 and 6.9 lie below the rows' 7-point start; 106 and 124 lie in the title strip at the top
    // of the 126-point flap. None of them changes the selection.
    for (const double y : {3.0, 6.9, 126.0 - 20, 126.0 - 2}) {
        SCOPED_TRACE(y);
        clickAt(header, QPointF(40, y));
        EXPECT_EQ(view->selection(), entries[4]);
    }
    // Selecting redraws the week; the open flap still closes once the
    // pointer has left it, and clicks wait meanwhile.
    ASSERT_FALSE(header->isCollapsed());
    away();
    // Leaving the open flap schedules its closing, and the click made meanwhile is ignored.
    EXPECT_TRUE(header->expansionScheduled());
    clickAt(header, onRow(2));
    EXPECT_EQ(view->selection(), entries[4]);
    clock.advance(0.5);
    ASSERT_TRUE(header->isCollapsed());

    // Passing over the rows for less than 0.6 s, or going from them to a
    // mark, leaves the rows taking clicks.
    const auto deselect = [&] {
        view->selectEvent(nullptr);
        // Selecting redraws the header, so it is drawn again to put the hover areas back before
        // the next pass.
        header->renderToImage();  // the redraw places the hover areas
    };
    deselect();
    moveTo(header, onRow(0));
    clock.advance(0.3);
    away();
    // A pass of 0.3 s cancels the scheduled opening, and the rows of the closed flap take the
    // click at once.
    EXPECT_FALSE(header->expansionScheduled());
    clickAt(header, onRow(0));
    EXPECT_EQ(view->selection(), entries[4]);
    deselect();
    moveTo(header, onRow(0));
    // Moving on to the notes mark likewise cancels the opening that the rows scheduled.
    moveTo(header, centerOf(header->notesTrackingArea()));
    EXPECT_FALSE(header->expansionScheduled());
    clickAt(header, onRow(0));
    EXPECT_EQ(view->selection(), entries[4]);
}

TEST_F(WDHeaderViewFixture, AColumnGivenAnotherDayDropsWhatWasPending) {
    WeekdayView* wed = column(kWednesday);
    moveTo(header, onRow(0));
    ASSERT_TRUE(header->expansionScheduled() && header->hoverPending());
    // Giving the column the following week's Wednesday drops both the pending flap opening and the
    // pending hover.
    wed->setYVCell(yearArea->cellForDate(day(2011, 6, 22)));
    EXPECT_FALSE(header->expansionScheduled());
    EXPECT_FALSE(header->hoverPending());
    clock.advance(1);
    EXPECT_TRUE(header->isCollapsed());
}

TEST_F(WDHeaderViewFixture, TheHeaderTimersEndWithTheHeader) {
    // A column outside the window, entered directly with `mouseEntered`, so its hover timer is the
    // only one pending.
    auto alone = std::unique_ptr<WeekdayView>(WeekdayView::initWithFrame(QRectF(0, 0, 120, 500)));
    alone->setYVCell(column(kWednesday)->dataCell());
    WDHeaderView* h = alone->headerView();
    h->renderToImage();
    ASSERT_TRUE(h->notesTrackingArea());
    h->mouseEntered(kit::Event::enterExitEvent(
        kit::EventType::MouseEntered, centerOf(h->notesTrackingArea()), h->notesTrackingArea()));
    ASSERT_TRUE(h->hoverPending());
    // Destroying the column before the delay ends; two more seconds log nothing, so its pending
    // timer did not fire.
    alone.reset();
    clock.advance(2);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(WDHeaderViewFixture, AddingANoteOpensTheNotesHoverForEditingBelowTheTitle) {
    WeekdayView* thu = column(kThursday);
    ASSERT_FALSE(thu->hasNotes2());
    // Thursday has no notes, so the editing hover opens with empty text and the mark shows at
    // once.
    thu->addOrEditNote();
    EXPECT_TRUE(thu->hasNotes2()) << "the mark shows while the note is typed";
    EXPECT_EQ(log, QStringList{QStringLiteral("edit notes ")});
    EXPECT_EQ(lastCell, thu->dataCell());
    EXPECT_EQ(lastView, thu->headerView());
    // An 18-point square 4 points in from the left; 54 − 26 + 4 = 32 points up in the 54-high
    // header, so its top is 4 points below the header's top edge.
    EXPECT_EQ(lastRect, QRectF(4, 54 - 26 + 4, 18, 18));
    log.clear();
    column(kWednesday)->addOrEditNote();
    // A day with notes opens the editor with its present text.
    EXPECT_EQ(log, QStringList{QStringLiteral("edit notes Buy flowers")});
}
