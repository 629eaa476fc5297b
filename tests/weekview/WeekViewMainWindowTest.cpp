// The week view in the real main window, started as the program starts over a
// temporary store: the toolbar's New Event item, a click that selects an
// event and enables Info and Edit, and events created and changed with the
// mouse, each checked in the store; weeks moved to, dragged or swiped to
// beyond the year pages the year area holds; the earliest events' titles
// below headers with full-day entries.

#include "weekview/WeekViewWindowWorld.h"

#include "data/ReminderClock.h"
#include "platform/foundation/UserCalendar.h"
#include "support/EnvValue.h"
#include "yearview/YearViewCell.h"

#include "platform/kit/Application.h"
#include "platform/kit/Event.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "shell/MainWindowViews.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"
#include "weekview/WeekViewPrint.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimeZone>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

class WeekViewMainWindowFixture : public wvwindow::WindowWorldFixture {
protected:
    void SetUp() override {
        wvwindow::WindowWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        // Hour 11 at the top, the scroller and its labels along.
        week->scrollWheelProgress(week->viewSet().front()->scrollPercentForHour(11));
    }

    calstore::StorePtr store() const { return calstore::Store::defaultStore(); }
    QList<calstore::EventPtr> weekEvents() const {
        const QDateTime from(QDate::currentDate().addDays(-8), QTime(0, 0));
        return store()->eventsWithPredicate(
            calstore::Store::eventPredicateWithStartDateEndDateCalendars(from, from.addDays(16),
                                                                         store()->calendars()));
    }
    // The events whose UIDs are not in `before`, as "HH:mm-HH:mm".
    QStringList newSpans(const std::set<QString>& before) const {
        QStringList spans;
        for (const calstore::EventPtr& e : weekEvents())
            if (!before.count(e->uid()))
                spans << e->startDate().toLocalTime().toString(QStringLiteral("HH:mm-")) +
                             e->endDate().toLocalTime().toString(QStringLiteral("HH:mm"));
        spans.sort();
        return spans;
    }
    std::set<QString> uids() const {
        std::set<QString> all;
        for (const calstore::EventPtr& e : weekEvents()) all.insert(e->uid());
        return all;
    }
    // A point at an hour of a column, in window coordinates.
    static QPointF atHour(WeekdayView* c, double hour, double x = 40) {
        return c->convertPointToView(
            QPointF(x, c->eventsView()->frame().y() + (24 - hour) * c->hourHeight()), nullptr);
    }
    kit::Event mouse(kit::EventType type, const QPointF& p, int clicks = 1) {
        return kit::Event::mouseEvent(type, p, 0, clicks, window);
    }
    // A press, the moves and the release, as the window takes them from the
    // user: the press's modal loop takes what follows it. The second press of
    // a double click decides at once, and its release comes after it.
    void gesture(const std::vector<QPointF>& points, int clicks = 1) {
        const kit::Event release = mouse(kit::EventType::LeftMouseUp, points.back(), clicks);
        if (clicks > 1) {
            window->sendEvent(mouse(kit::EventType::LeftMouseDown, points.front(), clicks));
            window->sendEvent(release);
            return;
        }
        for (size_t i = 1; i < points.size(); ++i)
            window->postEvent(mouse(kit::EventType::LeftMouseDragged, points[i]));
        window->postEvent(release);
        window->sendEvent(mouse(kit::EventType::LeftMouseDown, points.front(), clicks));
    }

    // The year of the year area's shown page, 0 without one.
    int shownYear() const {
        auto* page = qobject_cast<YearView*>(controller->currentYearView());
        return page ? page->year() : 0;
    }
    // Every column has its day (none shows "No Day"), and each holds the day
    // cell the year area now has for it.
    void expectEveryColumnHasItsDay() {
        ASSERT_EQ(week->viewSet().size(), 7u);
        auto* year = qobject_cast<YearViewScroller*>(controller->calYearScroller());
        ASSERT_TRUE(year);
        for (WeekdayView* c : week->viewSet()) {
            ASSERT_TRUE(c->date());
            EXPECT_TRUE(c->dataCell() == year->cellForDate(c->date()))
                << c->date()->yearNum() << "-" << c->date()->monthNum() << "-"
                << c->date()->dayNum();
        }
    }
    // The main window's New Event: an hour at noon on the first shown day
    // (today is not shown), written to the store's folder.
    void expectNewEventIsStored() {
        ASSERT_FALSE(week->viewSet().empty());
        const MyDatePtr first = week->viewSet().front()->date();
        ASSERT_TRUE(first);
        const QDate day(first->yearNum(), first->monthNum(), first->dayNum());
        ASSERT_FALSE(day <= QDate::currentDate() && QDate::currentDate() < day.addDays(7));
        kit::ToolbarItem* newEvent =
            window->toolbar()->itemWithIdentifier(QStringLiteral("TBNewEvent"));
        ASSERT_TRUE(newEvent);
        window->toolbar()->validateVisibleItems();
        ASSERT_TRUE(newEvent->isEnabled());
        ASSERT_TRUE(newEvent->performAction());
        // The store's files, read by a store opened anew.
        const auto files = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(files);
        const QDateTime from(day, QTime(0, 0));
        QStringList starts;
        for (const calstore::EventPtr& e : files->eventsWithPredicate(
                 calstore::Store::eventPredicateWithStartDateEndDateCalendars(from, from.addDays(1),
                                                                              files->calendars())))
            starts << e->startDate().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        EXPECT_EQ(starts, QStringList{day.toString(QStringLiteral("yyyy-MM-dd 12:00"))});
    }
    // Empty space in the middle of a column, in the window.
    static QPointF emptySpot(WeekdayView* c) {
        return c->convertPointToView(QPointF(c->bounds().width() / 2, c->bounds().height() / 3),
                                     nullptr);
    }
    // The week dragged sideways by `dx` from the middle of its fourth column,
    // in ten steps, and let go.
    void dragWeek(double dx) {
        const QPointF from = emptySpot(week->viewSet()[3]);
        std::vector<QPointF> points{from};
        for (int i = 1; i <= 10; ++i) points.push_back(from + QPointF(dx * i / 10, 0));
        gesture(points);
        settle();
    }
    // A two-finger swipe as a touchpad sends it: fingers moving left by
    // `dx` (negative) pull the next week in.
    void swipeWeek(double dx) {
        auto wheel = [this](double x, Qt::ScrollPhase phase) {
            WeekdayView* column = week->viewSet().front();
            const QPointF pos(column->width() / 2.0, 200);
            QWheelEvent event(pos, column->mapToGlobal(pos), QPoint(int(x), 0),
                              QPoint(int(x * 2), 0), Qt::NoButton, Qt::NoModifier, phase, false,
                              Qt::MouseEventSynthesizedBySystem);
            QCoreApplication::sendEvent(column, &event);
        };
        wheel(dx / 4, Qt::ScrollBegin);
        wheel(dx, Qt::ScrollUpdate);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return !week->touchRedrawActive() && week->touchLastSwipeDeltaX() != 0;
        }));
        wheel(0, Qt::ScrollEnd);
        settle();
    }
};

}  // namespace

TEST_F(WeekViewMainWindowFixture, EventsAreCreatedSelectedAndResizedInTheWindow) {
    kit::Toolbar* toolbar = window->toolbar();
    ASSERT_TRUE(toolbar);
    kit::ToolbarItem* newEvent = toolbar->itemWithIdentifier(QStringLiteral("TBNewEvent"));
    kit::ToolbarItem* info = toolbar->itemWithIdentifier(QStringLiteral("TBInfo"));
    kit::ToolbarItem* edit = toolbar->itemWithIdentifier(QStringLiteral("TBEdit"));
    ASSERT_TRUE(newEvent && info && edit);
    WeekdayView* today = todaysColumn();
    ASSERT_TRUE(today);

    // New Event: an hour at noon today, stored and selected.
    std::set<QString> before = uids();
    toolbar->validateVisibleItems();
    ASSERT_TRUE(newEvent->isEnabled());
    ASSERT_TRUE(newEvent->performAction());
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("12:00-13:00")});
    ASSERT_TRUE(week->selection());

    // The hours from 11 to about 15:45 are in sight. A click on empty space
    // clears the selection, one on the event selects
    // it and enables Info and Edit.
    // The views take the stored event.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return week->firstViewContainingEvent(week->selection()); }));
    settle();
    for (WeekdayView* c : week->viewSet()) c->forceRedraw();
    gesture({atHour(today, 14.7)});
    toolbar->validateVisibleItems();
    EXPECT_EQ(week->selection(), nullptr);
    EXPECT_FALSE(info->isEnabled());
    gesture({atHour(today, 12.5)});
    ASSERT_TRUE(week->selection());
    toolbar->validateVisibleItems();
    EXPECT_TRUE(info->isEnabled());
    EXPECT_TRUE(edit->isEnabled());

    // The event's bottom edge an hour down.
    const EventDayPtr noon = week->selection();
    const QPointF bottom = atHour(today, 13 - 2 / today->hourHeight());
    gesture({bottom, bottom + QPointF(1, 0), bottom - QPointF(0, today->hourHeight())});
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("12:00-14:00")});

    // A double click on empty space and a drag down on empty space.
    before = uids();
    gesture({atHour(today, 15.2)}, 2);
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("15:00-16:00")});
    before = uids();
    gesture({atHour(today, 14.2), atHour(today, 14.3), atHour(today, 16)});
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("14:00-16:00")});

    // The refreshed columns keep the drawn event selected.
    testsupport::waitUntil([&] { return week->firstViewContainingEvent(week->selection()); });
    ASSERT_TRUE(week->selection());
    EXPECT_TRUE(week->selection()->isSelected());
    EXPECT_TRUE(today->containsEvent(week->selection()));

    // The window with the drawn event selected.
    settle();
    week->forcedRedraw();
    testsupport::saveForInspection(window->contentView()->renderToImage(),
                                   QStringLiteral("week-main-window-edited"));
}

TEST_F(WeekViewMainWindowFixture, TheWeekSlidesToOtherWeeksAndEventsMoveToOtherDays) {
    std::vector<double> slides;
    WeekView::setAnimationObserver([&](const kit::Animation& a) {
        if (qobject_cast<const WeekViewAnimation*>(&a)) slides.push_back(a.duration());
    });
    const MyDatePtr thisWeek = week->newReferenceDateForDay(MyDate::date());
    ASSERT_TRUE(week->referenceDate()->isSameDateAs(thisWeek));
    auto shownFirst = [&] { return week->viewSet().front()->date(); };

    // Next and previous week, then back to today at the short slide.
    controller->menuCommandNextWeek(nullptr);
    controller->menuCommandNextWeek(nullptr);
    controller->menuCommandPrevWeek(nullptr);
    EXPECT_TRUE(
        week->referenceDate()->isSameDateAs(thisWeek->dateByAddingYearsMonthsDays(0, 0, 7)));
    EXPECT_TRUE(shownFirst()->isSameDateAs(week->referenceDate()));
    controller->menuCommandGotoToday(nullptr);
    EXPECT_TRUE(week->referenceDate()->isSameDateAs(thisWeek));
    EXPECT_EQ(slides, (std::vector<double>{0.5, 0.5, 0.5, 0.1}));

    // A Command double click on a day of the shown year.
    auto* page = qobject_cast<YearView*>(controller->currentYearView());
    ASSERT_TRUE(page);
    const int month = MyDate::date()->monthNum() > 6 ? 3 : 9;
    const YearViewModel::Layout l = page->model()->layout();
    const QPointF day =
        page->convertPointToView(QPointF(l.dayCellStartX + (month - 0.5) * l.cellWidth,
                                         l.dayCellStartY - 14.5 * l.cellHeight),
                                 nullptr);
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, day,
                                             kit::ModifierFlags::Command, 2, window));
    window->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, day,
                                             kit::ModifierFlags::Command, 2, window));
    const MyDatePtr target = MyDate::dateWithDayMonthYear(15, month, page->year());
    EXPECT_TRUE(week->referenceDate()->isSameDateAs(week->newReferenceDateForDay(target)));
    EXPECT_TRUE(shownFirst()->isSameDateAs(week->referenceDate()));
    EXPECT_EQ(slides.back(), 0.1);
    controller->menuCommandGotoToday(nullptr);
    WeekView::setAnimationObserver(nullptr);

    // An event dragged an hour down and to the neighbouring day.
    WeekdayView* today = todaysColumn();
    ASSERT_TRUE(today);
    std::set<QString> before = uids();
    kit::ToolbarItem* newEvent =
        window->toolbar()->itemWithIdentifier(QStringLiteral("TBNewEvent"));
    ASSERT_TRUE(newEvent && newEvent->performAction());
    ASSERT_EQ(newSpans(before), QStringList{QStringLiteral("12:00-13:00")});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return week->firstViewContainingEvent(week->selection()); }));
    settle();
    for (WeekdayView* c : week->viewSet()) c->forceRedraw();
    const auto& columns = week->viewSet();
    const size_t index = size_t(std::find(columns.begin(), columns.end(), today) - columns.begin());
    WeekdayView* other = columns[index + 1 < columns.size() ? index + 1 : index - 1];
    gesture({atHour(today, 12.5), atHour(today, 12.52), atHour(other, 13.5)});
    const MyDatePtr otherDay = other->date();
    const QList<calstore::EventPtr> moved = [&] {
        QList<calstore::EventPtr> found;
        for (const calstore::EventPtr& e : weekEvents())
            if (!before.count(e->uid())) found << e;
        return found;
    }();
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(MyDate::dateWithNSDate(moved.first()->startDate())->isSameDateAs(otherDay));
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("13:00-14:00")});

    // The window after the move, and the row halfway through a slide to the
    // next week.
    testsupport::waitUntil(
        [&] { return other->containsEvent(week->eventDayForCalEvent(moved.first())); });
    week->forcedRedraw();
    testsupport::saveForInspection(window->contentView()->renderToImage(),
                                   QStringLiteral("week-main-window-moved"));
    const int off = 7;
    const std::vector<WeekdayView*> set = week->createSlideSetForRefDate(
        week->referenceDate()->dateByAddingYearsMonthsDays(0, 0, off), off);
    WeekViewAnimation halfway;
    halfway.setConfiguration(week->prepareAnimationConfigFor(set, off));
    for (WeekdayView* c : set) c->willStartLiveMove();
    halfway.setCurrentProgress(0.4);
    testsupport::saveForInspection(window->contentView()->renderToImage(),
                                   QStringLiteral("week-main-window-sliding"));
    for (WeekdayView* c : set) {
        c->didEndLiveMove();
        if (std::find(columns.begin(), columns.end(), c) == columns.end()) {
            c->removeFromSuperview();
            c->deleteLater();
        }
    }
    week->repositionViewsDuringResize();
}

TEST_F(WeekViewMainWindowFixture, PrintingFromATallWindowLeavesTheColumnsTheirHours) {
    window->setContentSize(QSizeF(1400, 3200));
    testsupport::waitUntil([&] {
        WeekdayView* column = todaysColumn();
        return column && column->frame().height() > 1237;
    });
    settle();
    WeekdayView* today = todaysColumn();
    ASSERT_TRUE(today);
    const double height = today->frame().height();
    ASSERT_GT(height, 1237) << "the window gives the week too little room";
    const double hh = std::floor((height - 25) / 24 + 0.5);
    ASSERT_EQ(today->hourHeight(), hh);

    // The print view lays its own columns out for the paper.
    MainWindowViews* views = MainWindowViews::shared();
    ASSERT_TRUE(views);
    std::unique_ptr<WeekViewPrint> print(
        dynamic_cast<WeekViewPrint*>(views->printViewForWeekView(week, QSizeF(2400, 1700))));
    ASSERT_TRUE(print);
    print->adjustSizeTo(QSizeF(800, 560));
    EXPECT_EQ(today->hourHeight(), hh);
    EXPECT_EQ(today->eventsView()->frame().height(), 24 * hh);

    // A double click at 15:10 of the window's column makes an event at 15:00.
    week->scrollWheelProgress(today->scrollPercentForHour(11));
    const std::set<QString> before = uids();
    const QPointF at = today->convertPointToView(
        QPointF(40, today->eventsView()->frame().y() + (24 - 15.2) * hh), nullptr);
    gesture({at}, 2);
    EXPECT_EQ(newSpans(before), QStringList{QStringLiteral("15:00-16:00")});
}

TEST_F(WeekViewMainWindowFixture, AWeekBeyondTheLoadedYearsBringsItsYearIntoTheYearArea) {
    const int thisYear = MyDate::date()->yearNum();
    auto expectDays = [this](const QString& how) {
        SCOPED_TRACE(how.toStdString());
        expectEveryColumnHasItsDay();
    };

    // The year area two years on, then the week a week on; New Event there
    // writes its event.
    controller->menuCommandNextYear(nullptr);
    controller->menuCommandNextYear(nullptr);
    ASSERT_EQ(shownYear(), thisYear + 2);
    const MyDatePtr reference = week->referenceDate();
    controller->menuCommandNextWeek(nullptr);
    ASSERT_FALSE(week->referenceDate()->isSameDateAs(reference));
    expectDays(QStringLiteral("next week"));
    EXPECT_EQ(shownYear(), week->referenceDate()->yearNum());
    expectNewEventIsStored();

    // Show Week of a day two years back (a hit of the find panel).
    const MyDatePtr past = MyDate::dateWithDayMonthYear(10, 3, thisYear - 2);
    controller->showWeekOfDay(past);
    expectDays(QStringLiteral("show week"));
    EXPECT_EQ(shownYear(), thisYear - 2);
    EXPECT_TRUE(week->viewSet().front()->date()->isSameDateAs(week->newReferenceDateForDay(past)));

    // A week running into a year three years on.
    week->moveToWeekOf(MyDate::dateWithDayMonthYear(30, 12, thisYear + 2));
    expectDays(QStringLiteral("into the next year"));
}

TEST_F(WeekViewMainWindowFixture, DraggedAndSwipedWeeksBeyondTheLoadedYearsShowEveryDay) {
    const int thisYear = MyDate::date()->yearNum();
    auto* yearArea = qobject_cast<YearViewScroller*>(controller->calYearScroller());
    ASSERT_TRUE(yearArea);
    // The last week of the last loaded year that lies wholly in it.
    auto toLateDecemberOfLastLoadedYear = [&] {
        auto* last = qobject_cast<YearView*>(controller->futureYearView());
        ASSERT_TRUE(last);
        const int year = last->year();
        const int centre = shownYear();
        week->moveToWeekOf(MyDate::dateWithDayMonthYear(25, 12, year));
        settle();
        ASSERT_EQ(shownYear(), centre) << "the move itself turned the year area";
        ASSERT_EQ(week->viewSet().back()->date()->yearNum(), year);
        ASSERT_FALSE(
            yearArea->cellForDate(week->referenceDate()->dateByAddingYearsMonthsDays(0, 0, 14)));
    };
    struct Case {
        const char* name;
        std::function<void()> move;
        int days;  // the week moved by
    };
    const Case cases[] = {
        {"a drag", [&] { dragWeek(-200); }, 7},
        {"a swipe", [&] { swipeWeek(-120); }, 7},
        // Let go short of a fifth of a column: the week stays, its columns
        // follow the pages the year area turned to.
        {"a drag let go early", [&] { dragWeek(-4); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toLateDecemberOfLastLoadedYear();
        if (HasFatalFailure()) return;
        const MyDatePtr before = week->referenceDate();
        window->makeFirstResponder(week);
        c.move();
        ASSERT_FALSE(week->inModalGesture());
        // The week keeps the keys while the year area turns.
        EXPECT_EQ(window->firstResponder(), static_cast<kit::Responder*>(week));
        EXPECT_EQ(WeekView::dateOffsetFromTo(before, week->referenceDate()), c.days);
        // The next year's days brought their year into the year area.
        EXPECT_EQ(shownYear(), before->yearNum() + 1);
        ASSERT_TRUE(
            testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }));
        settle();
        expectEveryColumnHasItsDay();
        expectNewEventIsStored();
    }
    EXPECT_GE(shownYear(), thisYear + 4);
    week->forcedRedraw();
    testsupport::saveForInspection(window->contentView()->renderToImage(),
                                   QStringLiteral("week-main-window-beyond-loaded-years"));
}

TEST_F(WeekViewMainWindowFixture, BothHandlesOfTheBarDragThePanes) {
    kit::ImageView* right = controller->rightSplitButton();
    ASSERT_TRUE(right);
    struct Case {
        const char* name;
        double x;  // from the year area's left or right edge
        bool fromRight;
    };
    for (const Case& c : {Case{"left handle", 20, false}, Case{"right handle", 20, true}}) {
        SCOPED_TRACE(c.name);
        kit::View* year = controller->calYearScroller();
        ASSERT_TRUE(year);
        const double x = c.fromRight ? year->bounds().width() - c.x : c.x;
        const QPointF start = year->convertPointToView(QPointF(x, 10), nullptr);
        if (c.fromRight) {
            ASSERT_EQ(window->contentView()->hitTest(start), year);
        }
        const double weekBefore = week->frame().height();
        // The bar 60 points up: the week pane grows by as much.
        auto& app = kit::Application::shared();
        for (double step : {30.0, 60.0})
            app.postEvent(mouse(kit::EventType::LeftMouseDragged, start + QPointF(0, step)));
        app.postEvent(mouse(kit::EventType::LeftMouseUp, start + QPointF(0, 60)));
        window->sendEvent(mouse(kit::EventType::LeftMouseDown, start));
        settle();
        EXPECT_NEAR(week->frame().height(), weekBefore + 60, 1);
    }
}

TEST_F(WeekViewMainWindowFixture, PanesRegainTheirSizesAfterTheWindowWasAtItsSmallest) {
    const QRectF normal = window->frame();
    const QSizeF smallest = window->minSize();
    ASSERT_GT(smallest.width(), 0);
    ASSERT_LT(smallest.height(), normal.height());
    kit::View* year = controller->calYearScroller();
    kit::View* sources = controller->calSourceView();
    ASSERT_TRUE(year && sources);
    auto sizes = [&] {
        return std::vector<QSizeF>{year->frame().size(), week->frame().size(),
                                   sources->frame().size()};
    };
    const std::vector<QSizeF> before = sizes();
    ASSERT_GT(before[1].height(), 0) << "the week pane is not shown";

    window->setFrame(QRectF(normal.topLeft(), smallest));
    testsupport::waitUntil(
        [&] { return std::abs(window->frame().width() - smallest.width()) <= 1; });
    settle();
    EXPECT_NEAR(window->frame().width(), smallest.width(), 1);
    window->setFrame(normal);
    testsupport::waitUntil([&] { return std::abs(window->frame().width() - normal.width()) <= 1; });
    settle();

    const std::vector<QSizeF> after = sizes();
    const char* names[] = {"year pane", "week pane", "source column"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NEAR(after[i].width(), before[i].width(), 1);
        EXPECT_NEAR(after[i].height(), before[i].height(), 1);
    }
    EXPECT_TRUE(qobject_cast<YearViewScroller*>(year)->weekViewVisible());
}

namespace {

// Events at midnight on the days around today, and a full-day entry today.
class WeekViewFulldayHeaderFixture : public WeekViewMainWindowFixture {
protected:
    // How long the events loaded in the background may take to reach the
    // columns on a machine loaded many times over; they come much sooner.
    static constexpr double kArrivalSeconds = 60;
    void prepareStore() override {
        WeekViewMainWindowFixture::prepareStore();
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        const QDate today = QDate::currentDate();
        auto save = [&](const QString& title, const QDate& day, const QTime& to, bool allDay) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setIsAllDay(allDay);
            event->setStartDate(QDateTime(day, QTime(0, 0)));
            event->setEndDate(QDateTime(day, to));
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        for (int d = -7; d <= 14; ++d)
            save(QStringLiteral("Early"), today.addDays(d), {1, 30}, false);
        save(QStringLiteral("Holiday"), today, {23, 59, 59}, true);
    }

    // With the hours scrolled to the top, every column's midnight event
    // begins below the closed headers, so that its title shows, and hour 0
    // stands right below the tallest header: a header without entries leaves
    // no room unused. All columns show the same hours.
    void expectTitlesBelowTheHeaders(const QString& name) {
        SCOPED_TRACE(name.toStdString());
        // Each column's early event has reached it. The year's loaders and the
        // week's refresh after them share the machine with whatever else runs:
        // the wait gives them a loaded machine's time, and says what came.
        const auto arrived = [&] {
            QString counts;
            for (WeekdayView* c : week->viewSet())
                counts += QStringLiteral(" %1").arg(c->events().size());
            return QStringLiteral("events per column:%1, week refreshes run: %2")
                .arg(counts)
                .arg(week->refreshesRun());
        };
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return std::all_of(week->viewSet().begin(), week->viewSet().end(),
                                   [](WeekdayView* c) { return c->events().size() == 1; });
            },
            kArrivalSeconds))
            << arrived().toStdString();
        week->scrollWheelProgress(0);
        settle();
        week->forcedRedraw();
        const QImage shown = window->contentView()->renderToImage();
        testsupport::saveForInspection(shown, QStringLiteral("week-main-window-") + name);
        ASSERT_FALSE(week->viewSet().empty());
        const double hoursTop = kit::maxY(week->viewSet().front()->eventsView()->frame());
        double lowestHeader = kit::height(week->viewSet().front()->frame());
        for (WeekdayView* c : week->viewSet()) {
            SCOPED_TRACE(c->day());
            const QRectF header = c->headerView()->frame();
            ASSERT_TRUE(c->headerView()->isCollapsed());
            lowestHeader = std::min(lowestHeader, kit::minY(header));
            EXPECT_EQ(kit::maxY(c->eventsView()->frame()), hoursTop);
            ASSERT_EQ(c->events().size(), 1u);
            const EventDayPtr& early = c->events().front();
            // The box's top edge may meet the header's lower line.
            const double boxTop =
                kit::minY(c->eventsView()->frame()) + early->hitY() + early->hitH();
            EXPECT_LE(boxTop, kit::minY(header) + 2) << "the title is under the header";
        }
        EXPECT_EQ(hoursTop, lowestHeader + 1);
    }
};

}  // namespace

TEST_F(WeekViewFulldayHeaderFixture, TheEarliestTitlesShowBelowAHeaderWithEntries) {
    expectTitlesBelowTheHeaders(QStringLiteral("header-entries"));
    // A week without entries, then one of its days given one.
    controller->menuCommandNextWeek(nullptr);
    expectTitlesBelowTheHeaders(QStringLiteral("header-no-entries"));
    week->viewSet()[2]->addFulldayEvent();
    ASSERT_EQ(week->viewSet()[2]->fdevents().size(), 1u);
    expectTitlesBelowTheHeaders(QStringLiteral("header-entry-added"));
}

namespace {

// The window of a user in Berlin with an event at a fixed instant, 23:30 UTC
// of the day that is today in Berlin: 00:30 of the next day there, 18:30 of
// the day itself in New York.
class WeekViewNewTimeZoneFixture : public wvwindow::WindowWorldFixture {
protected:
    void SetUp() override {
        foundation::UserCalendar::setCurrent(
            foundation::UserCalendar(QTimeZone("Europe/Berlin"), 2, 4));
        day = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).date();
        wvwindow::WindowWorldFixture::SetUp();
    }
    void TearDown() override {
        wvwindow::WindowWorldFixture::TearDown();
        foundation::UserCalendar::setCurrent(saved);
    }
    void prepareStore() override {
        wvwindow::WindowWorldFixture::prepareStore();
        const QString at = day.toString(QStringLiteral("yyyyMMdd"));
        storeFiles.addEvent(QStringLiteral("work"), QStringLiteral("late"),
                            testsupport::eventFile(QStringLiteral("late"),
                                                   {QStringLiteral("DTSTART:%1T233000Z").arg(at),
                                                    QStringLiteral("DTEND:%1T234500Z").arg(at),
                                                    QStringLiteral("SUMMARY:Late")}));
    }

    // The event on the day in the week, or in the year page's cell of the day.
    EventDayPtr inWeek() const {
        for (WeekdayView* c : week->viewSet())
            if (c->date() && c->date()->isSameDateAs(*dayDate()))
                for (const EventDayPtr& e : c->events())
                    if (e->event() && e->event()->uid() == QStringLiteral("late")) return e;
        return nullptr;
    }
    bool inYearPage() const {
        auto* year = qobject_cast<YearViewScroller*>(controller->calYearScroller());
        const YearViewCellPtr cell = year ? year->cellForDate(dayDate()) : nullptr;
        const auto events = cell ? cell->events() : nullptr;
        if (!events) return false;
        return std::any_of(events->begin(), events->end(), [](const EventDayPtr& e) {
            return e->event() && e->event()->uid() == QStringLiteral("late");
        });
    }
    MyDatePtr dayDate() const {
        return MyDate::dateWithDayMonthYear(day.day(), day.month(), day.year());
    }

    const foundation::UserCalendar saved = foundation::UserCalendar::current();
    QDate day;
};

// A new time zone of the system, heard by the reminders' clock of the
// window's process, moves the event on the year page and in the week to its
// local time there at once.
TEST_F(WeekViewNewTimeZoneFixture, ANewSystemTimeZoneMovesEventsOfFixedZonesInTheWindow) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return !week->viewSet().empty(); }));
    // In Berlin the event lies on the next day.
    EXPECT_EQ(inWeek(), nullptr);
    EXPECT_FALSE(inYearPage());

    testsupport::TempDir zones;
    const QString zoneFile = zones.file(QStringLiteral("localtime"));
    const QString zoneinfo = QStringLiteral("/usr/share/zoneinfo/");
    ASSERT_TRUE(QFile::link(zoneinfo + QStringLiteral("Europe/Berlin"), zoneFile));
    const testsupport::EnvValue tz("TZ", QStringLiteral("Europe/Berlin"));
    const std::unique_ptr<ReminderClock> clock = ReminderClock::system(zoneFile);

    // The system's tools move the user to New York: the link is replaced.
    qputenv("TZ", "America/New_York");
    const QString fresh = zones.file(QStringLiteral("localtime.new"));
    ASSERT_TRUE(QFile::link(zoneinfo + QStringLiteral("America/New_York"), fresh));
    ASSERT_EQ(
        ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(zoneFile).constData()), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const EventDayPtr e = inWeek();
        return e && inYearPage();
    }));
    EXPECT_EQ(foundation::UserCalendar::current().timeZone().id(), "America/New_York");
    // At 18:30 of its day there.
    EXPECT_NEAR(inWeek()->sortPercent(), 18.5 / 24, 1e-3);
    settle();
    testsupport::saveForInspection(window->contentView()->renderToImage(),
                                   QStringLiteral("week-main-window-new-time-zone"));
}

}  // namespace
