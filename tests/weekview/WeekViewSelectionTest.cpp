// The week view's selection, driven through the view and its columns: the
// marks in every column, the hover it closes, the focus object it gives the
// main window, keeping and reverting, deselecting by UID, opening the
// details, and a press in a column.

#include "weekview/WeekViewTestSupport.h"

#include "platform/kit/Event.h"
#include "platform/kit/Window.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekdayView.h"

#include <QMetaObject>

using namespace wvtest;

namespace {

// Fixture for the selection tests: each test gets its own main-window controller as the shared
// one, plus hover callbacks that count closes and record the last event, rectangle and anchor the
// details were shown for.
class WeekViewSelectionFixture : public WeekViewFixture {
protected:
    // The order matters: the shared controller is reset before the new one is made, and its window
    // is loaded before the hover is watched, so focus queries in the tests reach this controller
    // and not one left by an earlier test.
    void SetUp() override {
        WeekViewFixture::SetUp();
        MainWindowCtrl::resetSharedWinController();
        controller = std::make_unique<MainWindowCtrl>();
        controller->window();  // loading its window makes it the shared one
        WatchedEventHover& hover = watchEventHover();
        hover.closed = [this](QObject*) { ++hoverCloses; };
        hover.shown = [this](const EventDayPtr& e, const QRectF& r, kit::View* anchor) {
            shown = e;
            shownRect = r;
            shownAnchor = anchor;
        };
    }
    // Undoes SetUp in reverse: the controller goes first, then the shared reference, then the base
    // fixture's state.
    void TearDown() override {
        controller.reset();
        MainWindowCtrl::resetSharedWinController();
        WeekViewFixture::TearDown();
    }

    // Adds a store event to the cells of the days it touches in June 2011
    // and answers the records, one per day.
    std::vector<EventDayPtr> addEvent(int firstDay, int lastDay, int fromHour, int toHour,
                                      const QString& title, bool allDay = false,
                                      const QString& location = QString()) {
        // A full-day event runs from midnight of firstDay to 23:59:59 of lastDay and ignores the
        // hours; a timed one runs from fromHour on firstDay to toHour on lastDay. For example,
        // addEvent(14, 16, 10, 12) spans 14 June 10:00 to 16 June 12:00.
        calstore::EventPtr event =
            allDay ? yvtest::makeEvent(yvtest::berlinAt(2011, 6, firstDay),
                                       yvtest::berlinAt(2011, 6, lastDay, 23, 59, 59), title,
                                       location, true)
                   : yvtest::makeEvent(yvtest::berlinAt(2011, 6, firstDay, fromHour),
                                       yvtest::berlinAt(2011, 6, lastDay, toHour), title, location);
        std::vector<EventDayPtr> records;
        // Every touched day's cell gets the same event object, and records are picked by pointer
        // equality. So three days give three records, as long as each cell holds the event once.
        for (int d = firstDay; d <= lastDay; ++d) {
            YearViewCellPtr cell = yearArea->cellForDate(day(2011, 6, d));
            cell->addEventFromCalendar(event, calendar);
            for (const EventDayPtr& r : *cell->events())
                if (r->event() == event) records.push_back(r);
        }
        return records;
    }

    // The week of 13 to 19 June 2011.
    std::unique_ptr<WeekView> week() { return drawnWeek(day(2011, 6, 15)); }

    // A selected record must also have a blinking factor of exactly 1.0, that is shown in full and
    // not left mid-blink. An empty list passes for either value.
    static bool allSelected(const std::vector<EventDayPtr>& records, bool selected) {
        for (const EventDayPtr& r : records)
            if (r->isSelected() != selected || (selected && r->blinkingFactor() != 1.0f))
                return false;
        return true;
    }

    // A shown, normal calendar that every addEvent record belongs to.
    CalendarPtr calendar =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, Qt::blue, QStringLiteral("Work"));
    std::unique_ptr<MainWindowCtrl> controller;
    int hoverCloses = 0;
    EventDayPtr shown;
    QRectF shownRect;
    kit::View* shownAnchor = nullptr;
};

}  // namespace

TEST_F(WeekViewSelectionFixture, AnEventOfThreeDaysIsHighlightedInEachColumn) {
    for (bool allDay : {false, true}) {
        SCOPED_TRACE(allDay ? "full-day" : "timed");
        const auto trip = addEvent(14, 16, 10, 12, QStringLiteral("Trip"), allDay);
        const auto other = addEvent(15, 15, 8, 9, QStringLiteral("Other"));
        ASSERT_EQ(trip.size(), 3u);
        auto view = week();
        // Selecting only the middle day's record must mark all three records, which live in
        // different columns.
        view->selectEvent(trip[1]);
        EXPECT_TRUE(allSelected(trip, true));
        EXPECT_FALSE(other[0]->isSelected());
        EXPECT_TRUE(WeekdayView::eventSelected());
        EXPECT_EQ(view->selection(), trip[1]);
        EXPECT_EQ(view->numberOfSelectedEvents(), 1);
        // The focus object is the event, answered by the week view.
        EXPECT_EQ(controller->currentGlobalObjectController(), view.get());
        EXPECT_EQ(controller->currentGlobalObject().value<EventDayPtr>(), trip[1]);

        view->selectEvent(other[0]);
        EXPECT_TRUE(allSelected(trip, false));
        EXPECT_TRUE(other[0]->isSelected());

        // A null selection clears the marks and the static flag, and leaves the controller without
        // a focus object.
        view->selectEvent(nullptr);
        EXPECT_FALSE(other[0]->isSelected());
        EXPECT_FALSE(WeekdayView::eventSelected());
        EXPECT_EQ(view->numberOfSelectedEvents(), 0);
        EXPECT_FALSE(controller->hasFocus());
        yearArea->cells.clear();
    }
}

TEST_F(WeekViewSelectionFixture, ASelectionRedrawsEveryColumnAndNoneToClearNoSelection) {
    // Selecting steps every other event back, so each column's hours are
    // drawn anew, also those without the event; clearing brings them back.
    // Clearing where nothing is selected (a press on empty space) draws
    // nothing.
    const auto a = addEvent(15, 15, 9, 10, QStringLiteral("A"));
    addEvent(17, 17, 11, 12, QStringLiteral("B"));
    auto view = week();
    // Each column first gets a cached picture, so the snapshot below has a key for every column to
    // compare against.
    for (WeekdayView* column : view->viewSet()) column->forceRedraw();
    // Collects each column's cached picture key in column order. A changed key means that column
    // was drawn anew.
    const auto pictures = [&] {
        std::vector<qint64> keys;
        for (WeekdayView* column : view->viewSet())
            keys.push_back(column->eventsView()->cachedView().cacheKey());
        return keys;
    };
    // True only if every column changed. x and y must be the same length, which holds because both
    // come from the same view's columns.
    const auto allDiffer = [](const std::vector<qint64>& x, const std::vector<qint64>& y) {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] == y[i]) return false;
        return true;
    };
    const std::vector<qint64> unselected = pictures();
    view->selectEvent(nullptr);
    // A clear with nothing selected must leave every key as it was.
    EXPECT_EQ(pictures(), unselected);
    view->selectEvent(a[0]);
    const std::vector<qint64> selected = pictures();
    EXPECT_TRUE(allDiffer(selected, unselected));
    view->selectEvent(nullptr);
    EXPECT_TRUE(allDiffer(pictures(), selected));
    const std::vector<qint64> cleared = pictures();
    view->selectEvent(nullptr);
    EXPECT_EQ(pictures(), cleared);
}

TEST_F(WeekViewSelectionFixture, TheHoverClosesOnlyWhenTheSelectionChanges) {
    const auto a = addEvent(15, 15, 9, 10, QStringLiteral("A"));
    const auto b = addEvent(15, 15, 11, 12, QStringLiteral("B"));
    auto view = week();
    struct Step {
        const char* what;
        EventDayPtr select;
        int closes;  // closes so far
    };
    // The counts are cumulative. The first null call already closes the hover once; selecting the
    // same event again adds none; each change after that adds one, giving 1, 1, 1, 2, 3.
    const Step steps[] = {
        {"none while nothing is selected", nullptr, 1},
        {"the first event", a[0], 1},
        {"the same event again", a[0], 1},
        {"another event", b[0], 2},
        {"none", nullptr, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        view->selectEvent(s.select);
        EXPECT_EQ(hoverCloses, s.closes);
    }
}

TEST_F(WeekViewSelectionFixture, AMarkIsSelectedWithoutAFocusObject) {
    // The preference is read through the static update before the view is built, so the full-day
    // record counts as a mark.
    setWeekPref(QStringLiteral("Show Marks As Fullday Events"), true);
    WeekdayView::updatePreferences();
    const auto mark =
        addEvent(15, 15, 0, 0, QStringLiteral("Mark"), true, QStringLiteral("Zolt:mark1"));
    auto view = week();
    ASSERT_TRUE(mark[0]->isMark());
    view->selectEvent(mark[0]);
    EXPECT_EQ(view->selection(), mark[0]);
    EXPECT_TRUE(mark[0]->isSelected());
    EXPECT_FALSE(controller->hasFocus());
}

// The record is added directly to a marker calendar, outside addEvent, because addEvent always
// uses the normal calendar.
TEST_F(WeekViewSelectionFixture, MarksMoveBetweenTheTimedAndFullDayListsWithTheSetting) {
    setWeekPref(QStringLiteral("Show Marks As Fullday Events"), false);
    WeekdayView::updatePreferences();
    // A mark of a marker calendar (the setting concerns only those).
    const CalendarPtr markers =
        yvtest::makeCalendar(Calendar::kTypeMarker, true, Qt::red, QStringLiteral("Marks"));
    const calstore::EventPtr event =
        yvtest::makeEvent(yvtest::berlinAt(2011, 6, 15), yvtest::berlinAt(2011, 6, 15, 23, 59, 59),
                          QStringLiteral("Mark"), QStringLiteral("Zolt:mark1"), true);
    const YearViewCellPtr cell = yearArea->cellForDate(day(2011, 6, 15));
    cell->addEventFromCalendar(event, markers);
    EventDayPtr mark;
    for (const EventDayPtr& r : *cell->events())
        if (r->event() == event) mark = r;
    ASSERT_TRUE(mark);
    auto view = week();
    // The column is found by its data cell, not by its index, so the check does not depend on
    // where the week begins.
    WeekdayView* column = nullptr;
    for (WeekdayView* c : view->viewSet())
        if (c->dataCell() == cell) column = c;
    ASSERT_NE(column, nullptr);
    // True when the record appears in the column's full-day list.
    const auto listsAsFullday = [&] {
        const auto& fd = column->fdevents();
        return std::find(fd.begin(), fd.end(), mark) != fd.end();
    };
    EXPECT_FALSE(listsAsFullday());
    // The day's list is the same; only the setting changed.
    setWeekPref(QStringLiteral("Show Marks As Fullday Events"), true);
    // Here the view instance refreshes its columns from the changed preference, without rebuilding
    // the day's records.
    view->updatePreferences();
    EXPECT_TRUE(listsAsFullday());
    setWeekPref(QStringLiteral("Show Marks As Fullday Events"), false);
    view->updatePreferences();
    EXPECT_FALSE(listsAsFullday());
}

TEST_F(WeekViewSelectionFixture, AKeptSelectionIsRevertedToOnce) {
    const auto n = addEvent(15, 15, 9, 10, QStringLiteral("New"));
    const auto x = addEvent(16, 16, 9, 10, QStringLiteral("X"));
    auto view = week();

    // A reload clears the selection between the write and the revert.
    view->selectAndKeepEvent(n[0]);
    view->selectEvent(nullptr);
    // The first revert restores the kept record. The second finds nothing kept any more and clears
    // the selection, so a kept selection is reverted to once.
    view->revertSelection();
    EXPECT_EQ(view->selection(), n[0]);
    EXPECT_TRUE(n[0]->isSelected());
    view->revertSelection();
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_FALSE(n[0]->isSelected());

    // selectEvent records the selection it replaces.
    view->selectEvent(n[0]);
    view->selectEvent(x[0]);
    // Reverting after two plain selections returns to the first and unmarks the second.
    view->revertSelection();
    EXPECT_EQ(view->selection(), n[0]);
    EXPECT_FALSE(x[0]->isSelected());
}

TEST_F(WeekViewSelectionFixture, DeselectingByUIDClearsOnlyThatEvent) {
    const auto a = addEvent(15, 15, 9, 10, QStringLiteral("A"));
    const auto b = addEvent(15, 15, 11, 12, QStringLiteral("B"));
    auto view = week();
    view->selectEvent(a[0]);
    // Deselecting a UID that is not the current selection's changes nothing.
    view->deselectEventWithUID(b[0]->event()->uid());
    EXPECT_EQ(view->selection(), a[0]);
    view->deselectEventWithUID(a[0]->event()->uid());
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_FALSE(a[0]->isSelected());
}

TEST_F(WeekViewSelectionFixture, TheDetailsOpenAtTheBoxOrTheHeader) {
    const auto timed = addEvent(16, 16, 9, 10, QStringLiteral("Timed"));
    const auto fullday = addEvent(16, 17, 0, 0, QStringLiteral("Trip"), true);
    auto view = week();
    // Index 3 is Thursday 16 June, since the week's columns start on Monday 13.
    WeekdayView* thursday = view->viewSet().at(3);

    // A timed event is anchored at the column's hours view, at the rectangle the column reports as
    // visible for it.
    view->openInfosForEvent(timed[0]);
    EXPECT_EQ(shown, timed[0]);
    EXPECT_EQ(shownAnchor, thursday->eventsView());
    EXPECT_EQ(shownRect, thursday->visibleRectForEvent(timed[0]));

    // The full-day event's first shown day is also Thursday, but its details anchor at the header
    // instead.
    view->openInfosForEvent(fullday[0]);
    EXPECT_EQ(shownAnchor, thursday->headerView());

    // Info acts on the selection as it is now: none after a reload.
    shown = nullptr;
    // With nothing selected, the command shows nothing; it does not reuse the last event shown.
    view->menuCommandInformation(QVariant());
    EXPECT_EQ(shown, nullptr);
    view->selectEvent(timed[0]);
    view->menuCommandInformation(QVariant());
    EXPECT_EQ(shown, timed[0]);

    // An event no column shows opens nothing.
    shown = nullptr;
    // 1 June lies outside 13 to 19 June, so no column holds the record and no details open.
    view->openInfosForEvent(addEvent(1, 1, 9, 10, QStringLiteral("Elsewhere"))[0]);
    EXPECT_EQ(shown, nullptr);
}

TEST_F(WeekViewSelectionFixture, APressInAColumnSelectsWhatLiesUnderIt) {
    const auto a = addEvent(15, 15, 9, 10, QStringLiteral("A"));
    auto view = week();
    // Index 2 is Wednesday 15 June, the day of event A.
    WeekdayView* wednesday = view->viewSet().at(2);
    ASSERT_EQ(wednesday->hitRects().size(), 1u);
    const EventDayPtr e = a[0];
    // The middle of the box, in window coordinates of the column.
    const QPointF inBox(e->hitX() + e->hitW() / 2,
                        wednesday->eventsView()->frame().y() + e->hitY() + e->hitH() / 2);
    auto press = [&](const QPointF& p, int clicks) {
        // The point is converted with a null target view, then wrapped in a left mouse-down
        // carrying the given click count.
        wednesday->mouseDown(kit::Event::mouseEvent(
            kit::EventType::LeftMouseDown, wednesday->convertPointToView(p, nullptr), 0, clicks));
    };
    // Checked before the press so that a miss in hit-testing is told apart from a failure in
    // selecting.
    EXPECT_EQ(wednesday->eventAtLocation(inBox), e);
    press(inBox, 1);
    EXPECT_EQ(view->selection(), e);
    EXPECT_TRUE(wednesday->eventsView()->selectionActive());

    press(inBox, 2);  // a double click opens the details
    EXPECT_EQ(shown, e);

    // Two hundred points below the 9-to-10 box lands where the column holds no event.
    press(QPointF(inBox.x(), inBox.y() + 200), 1);  // empty space deselects
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_FALSE(wednesday->eventsView()->selectionActive());
}

TEST_F(WeekViewSelectionFixture, ChangingTheShownCalendarsClearsTheSelection) {
    const auto a = addEvent(15, 15, 9, 10, QStringLiteral("A"));
    auto view = week();
    view->selectEvent(a[0]);
    // Changing the shown calendars drops both the view's selection and the record's mark.
    view->calendarSelectionChange();
    EXPECT_EQ(view->selection(), nullptr);
    EXPECT_FALSE(a[0]->isSelected());
}
