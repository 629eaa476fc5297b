// Gestures in the week of the real main window always end in a settled week:
// drags of the week after display-mode changes with clicks made while the week
// still slides, a drag in the week-only view, the focus lost in the middle of a
// drag, refreshes announced during a column's own gestures, and columns that go
// while the week, a drag, a swipe, the pointer on their full-day rows, their
// day's title menu or a slide of the week holds them.

#include "weekview/WeekViewWindowWorld.h"

#include "platform/kit/ContextMenu.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Perform.h"
#include "platform/kit/TrackingArea.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

QDate dateOf(const MyDatePtr& d) {
    return d ? QDate(d->yearNum(), d->monthNum(), d->dayNum()) : QDate();
}

class WeekViewGestureWindowFixture : public wvwindow::WindowWorldFixture {
protected:
    void TearDown() override {
        kit::Animation::setInstantForTesting(true);
        wvwindow::WindowWorldFixture::TearDown();
    }
    WeekView* shownWeek() const { return qobject_cast<WeekView*>(controller->currentWeekView()); }
    kit::Event mouse(kit::EventType type, const QPointF& p, int clicks = 1) const {
        return kit::Event::mouseEvent(type, p, 0, clicks, window);
    }
    // Empty space in the middle of a column (the store has no events), in the window.
    static QPointF emptySpot(WeekdayView* c) {
        return c->convertPointToView(QPointF(c->bounds().width() / 2, c->bounds().height() / 3),
                                     nullptr);
    }
    // The drags of a press sideways by `dx` in ten steps, and the release.
    void postSidewaysDrag(const QPointF& from, double dx) {
        for (int i = 1; i <= 10; ++i)
            window->postEvent(
                mouse(kit::EventType::LeftMouseDragged, from + QPointF(dx * i / 10, 0)));
        window->postEvent(mouse(kit::EventType::LeftMouseUp, from + QPointF(dx, 0)));
    }
    void postClick(const QPointF& at) {
        window->postEvent(mouse(kit::EventType::LeftMouseDown, at));
        window->postEvent(mouse(kit::EventType::LeftMouseUp, at));
    }
    void press(const QPointF& at) { window->sendEvent(mouse(kit::EventType::LeftMouseDown, at)); }
    // The week rests: no gesture, a whole row of live columns in place from the
    // reference date on, each showing itself, and the indicator centred.
    void expectSettled(WeekView* w) {
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->inModalGesture());
        const int n = w->numberOfDaysInDisplay();
        ASSERT_EQ(int(w->viewSet().size()), n);
        int columns = 0;
        for (kit::View* sub : w->subviews())
            if (qobject_cast<WeekdayView*>(sub)) ++columns;
        EXPECT_EQ(columns, n);
        QDate day = dateOf(w->referenceDate());
        for (WeekdayView* c : w->viewSet()) {
            EXPECT_EQ(dateOf(c->date()), day);
            EXPECT_FALSE(c->inLiveMove());
            EXPECT_FALSE(c->eventsView()->isHidden());
            EXPECT_EQ(c->superview(), w);
            day = day.addDays(1);
        }
        EXPECT_NEAR(w->viewSet().front()->frame().x(), w->innerRectForDrawing().x(), 1);
        EXPECT_EQ(w->dotOffset(), 0.0);
    }
    // Next Week and Today move the shown week, and the columns with it.
    void expectNavigationWorks() {
        const QDate before = dateOf(shownWeek()->referenceDate());
        EXPECT_TRUE(
            kit::perform(controller, "menuCommandNextWeek", static_cast<QObject*>(nullptr)));
        settle();
        EXPECT_EQ(dateOf(shownWeek()->referenceDate()), before.addDays(7));
        expectSettled(shownWeek());
        EXPECT_TRUE(
            kit::perform(controller, "menuCommandGotoToday", static_cast<QObject*>(nullptr)));
        settle();
        const QDate today = QDate::currentDate();
        const QDate first = dateOf(shownWeek()->referenceDate());
        EXPECT_TRUE(first <= today && today < first.addDays(7));
        expectSettled(shownWeek());
    }
};

// Today holds more full-day entries than a closed header shows: resting the
// pointer on its rows opens the flap.
class WeekViewGestureWithEntriesFixture : public WeekViewGestureWindowFixture {
protected:
    static constexpr int kEntries = 4;

    void prepareStore() override {
        WeekViewGestureWindowFixture::prepareStore();
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        const QDate day = QDate::currentDate();
        for (int i = 0; i < kEntries; ++i) {
            auto event = calstore::Event::event();
            event->setTitle(QStringLiteral("Entry %1").arg(i));
            event->setIsAllDay(true);
            event->setStartDate(QDateTime(day, QTime(0, 0)));
            event->setEndDate(QDateTime(day, QTime(23, 59, 59)));
            event->setCalendar(store->calendarWithUID(QStringLiteral("work")));
            QString error;
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        }
    }
    void TearDown() override {
        kit::ContextMenu::setHandlerForTesting({});
        WeekView::setAnimationObserver(nullptr);
        WDHeaderView::setFlapObserver(nullptr);
        WeekViewGestureWindowFixture::TearDown();
    }

    // The events the store's files hold today, read by a store opened anew.
    int storedToday() const {
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        const QDateTime from(QDate::currentDate(), QTime(0, 0));
        return int(
            store
                ->eventsWithPredicate(calstore::Store::eventPredicateWithStartDateEndDateCalendars(
                    from, from.addDays(1), store->calendars()))
                .size());
    }
    WeekdayView* columnOfToday() const {
        for (WeekdayView* c : shownWeek()->viewSet())
            if (c->date() && c->date()->isSameDateAs(MyDate::date())) return c;
        return nullptr;
    }
    // The pointer rests on today's full-day rows: the flap's opening is pending.
    WDHeaderView* hoverTodaysRows() {
        // Today's entries reach the column once the week has loaded them (late
        // on a loaded machine); the drawing places the hover areas.
        WDHeaderView* header = nullptr;
        const bool entries = testsupport::waitUntil(
            [&] {
                WeekdayView* column = columnOfToday();
                header = column ? column->headerView() : nullptr;
                if (!header) return false;
                header->renderToImage();
                return header->expandedHeight() > header->collapsedHeight();
            },
            30);
        EXPECT_TRUE(entries);
        if (!header) return nullptr;
        if (!header->fdeventsTrackingArea()) return nullptr;
        window->makeKeyAndOrderFront();
        window->sendEvent(mouse(
            kit::EventType::MouseMoved,
            header->convertPointToView(header->fdeventsTrackingArea()->rect().center(), nullptr)));
        return header->hoverPending() ? header : nullptr;
    }
    // The week's own column `shown` and the first column of the week that
    // slides in beside them.
    static void deleteShownAndIncomingColumn(WeekView* w, size_t shown) {
        const auto& set = w->viewSet();
        for (kit::View* sub : w->subviews())
            if (auto* c = qobject_cast<WeekdayView*>(sub);
                c && std::find(set.begin(), set.end(), c) == set.end()) {
                delete c;
                break;
            }
        if (shown < set.size()) delete set[shown];
    }
};

}  // namespace

// After Monday to Friday and back to the whole week, a drag of the week and a
// click made while the week still slides, three times: the click waits for the
// slide, which reaches only columns that are still there.
TEST_F(WeekViewGestureWindowFixture, DragsAfterModeChangesWithClicksDuringTheSlideSettle) {
    ASSERT_TRUE(week->gui_mainmiItem(WeekView::kWeek5Day)->performAction());
    ASSERT_TRUE(shownWeek()->gui_mainmiItem(WeekView::kWeek7Day)->performAction());
    settle();
    ASSERT_EQ(shownWeek()->displayMode(), WeekView::kWeek7Day);
    // The slides run as the user sees them, with their own event loops.
    kit::Animation::setInstantForTesting(false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        WeekView* w = shownWeek();
        const QDate before = dateOf(w->referenceDate());
        const QPointF p = emptySpot(w->viewSet()[3]);
        postSidewaysDrag(p, -200);
        postClick(p);
        // A second drag right behind it, started while the first still slides.
        const QPointF q = emptySpot(w->viewSet()[4]);
        window->postEvent(mouse(kit::EventType::LeftMouseDown, q));
        postSidewaysDrag(q, -200);
        postClick(q);
        press(p);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return shownWeek() && dateOf(shownWeek()->referenceDate()) == before.addDays(14) &&
                   !shownWeek()->inModalGesture();
        }));
        settle();
        expectSettled(shownWeek());
    }
    kit::Animation::setInstantForTesting(true);
    expectNavigationWorks();
}

// With only the week shown, a long drag of empty space to the left turns one
// week and leaves everything working.
TEST_F(WeekViewGestureWindowFixture, AWeekOnlyDragEndsInASettledWeek) {
    EXPECT_TRUE(kit::perform(controller, "menuCommandShowWeek", static_cast<QObject*>(nullptr)));
    settle();
    WeekView* w = shownWeek();
    const QDate before = dateOf(w->referenceDate());
    const QPointF p = emptySpot(w->viewSet()[3]);
    postSidewaysDrag(p, -300);
    press(p);
    settle();
    EXPECT_EQ(dateOf(shownWeek()->referenceDate()), before.addDays(7));
    expectSettled(shownWeek());
    // A click afterwards is a click.
    postClick(p);
    settle();
    expectSettled(shownWeek());
    EXPECT_EQ(dateOf(shownWeek()->referenceDate()), before.addDays(7));
    expectNavigationWorks();
}

// The focus going to another window ends a drag of the week as Escape does.
TEST_F(WeekViewGestureWindowFixture, LosingTheFocusEndsADragWhereItBegan) {
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->isKeyWindow());
    WeekView* w = shownWeek();
    const QDate before = dateOf(w->referenceDate());
    const QPointF p = emptySpot(w->viewSet()[3]);
    for (int i = 1; i <= 5; ++i)
        window->postEvent(mouse(kit::EventType::LeftMouseDragged, p - QPointF(40 * i, 0)));
    kit::Window other(QRectF(50, 50, 200, 100));
    bool focusMoved = false, released = false;
    QTimer::singleShot(100, [&] {
        other.makeKeyAndOrderFront();
        focusMoved = !window->isKeyWindow();
    });
    // Only if the drag never noticed: the release it waits for (late enough
    // for a loaded machine; the timer goes with the test).
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&] {
        released = true;
        window->postEvent(mouse(kit::EventType::LeftMouseUp, p - QPointF(200, 0)));
    });
    fallback.start(15000);
    press(p);
    EXPECT_TRUE(focusMoved);
    EXPECT_FALSE(released);
    EXPECT_EQ(dateOf(shownWeek()->referenceDate()), before);
    expectSettled(shownWeek());
    other.orderOut();
    window->makeKeyAndOrderFront();
    settle();
}

// A loader job announcing new days while a column's press waits, and again
// while it draws a new event, refreshes the columns once, after the release.
TEST_F(WeekViewGestureWindowFixture, RefreshesWaitForTheEndOfAColumnsGestures) {
    WeekView* w = shownWeek();
    WeekdayView* column = w->viewSet()[2];
    const QPointF p = emptySpot(column);
    const int before = w->refreshesRun();
    int whilePressed = -1, whileDrawing = -1;
    QTimer::singleShot(0, [&] {
        w->threadedUpdateView();
        QTimer::singleShot(100, [&] {
            whilePressed = w->refreshesRun();
            // Downwards: a new event drawn from the press.
            window->postEvent(mouse(kit::EventType::LeftMouseDragged, p - QPointF(0, 30)));
            QTimer::singleShot(50, [&] {
                w->threadedUpdateView();
                QTimer::singleShot(100, [&] {
                    whileDrawing = w->refreshesRun();
                    window->postEvent(mouse(kit::EventType::LeftMouseUp, p - QPointF(0, 60)));
                });
            });
        });
    });
    press(p);
    EXPECT_EQ(whilePressed, before);
    EXPECT_EQ(whileDrawing, before);
    EXPECT_GE(w->refreshesRun(), before + 1);
    settle();
    expectSettled(w);
}

// A column deleted under the week leaves the week's set at once; clicks,
// pointer moves, selections and redraws reach only live columns, and the week
// is whole again once nothing holds it.
TEST_F(WeekViewGestureWindowFixture, ColumnsGoneUnderTheWeekAreNeverReached) {
    WeekView* w = shownWeek();
    WeekdayView* gone = w->viewSet()[2];
    delete gone;
    const auto& set = w->viewSet();
    EXPECT_EQ(std::count(set.begin(), set.end(), gone), 0);
    const QPointF p = emptySpot(w->viewSet()[3]);
    window->sendEvent(mouse(kit::EventType::MouseMoved, p));
    postClick(p);
    w->selectEvent(nullptr);
    w->forcedRedraw();
    w->animationRedraw();
    w->display();
    settle();
    expectSettled(w);
}

// Columns deleted while a drag of the week, and while a swipe, moves them.
TEST_F(WeekViewGestureWindowFixture, ColumnsGoneDuringADragOrSwipeLeaveASettledWeek) {
    WeekView* w = shownWeek();
    const QDate before = dateOf(w->referenceDate());
    const QPointF p = emptySpot(w->viewSet()[3]);
    for (int i = 1; i <= 5; ++i)
        window->postEvent(mouse(kit::EventType::LeftMouseDragged, p - QPointF(40 * i, 0)));
    QTimer::singleShot(50, [&] {
        // The week's own columns and the new ones pulled in beside them.
        delete w->viewSet()[1];
        for (kit::View* sub : w->subviews())
            if (auto* c = qobject_cast<WeekdayView*>(sub);
                c && std::find(w->viewSet().begin(), w->viewSet().end(), c) == w->viewSet().end()) {
                delete c;
                break;
            }
        window->postEvent(mouse(kit::EventType::LeftMouseUp, p - QPointF(200, 0)));
    });
    press(p);
    settle();
    expectSettled(w);
    EXPECT_EQ(dateOf(w->referenceDate()), before.addDays(7));

    // A swipe: scroll gestures with phases over the columns.
    const QDate swiped = dateOf(w->referenceDate());
    auto scroll = [&](double dx, unsigned phase) {
        window->sendEvent(
            kit::Event::scrollEvent(p, dx, 0, phase, kit::EventPhase::None, true, 0, window));
    };
    scroll(-20, kit::EventPhase::Began);
    scroll(-100, kit::EventPhase::Changed);
    ASSERT_TRUE(w->isTrackingTouches());
    delete w->viewSet()[4];
    scroll(0, kit::EventPhase::Ended);
    settle();
    expectSettled(w);
    EXPECT_EQ(dateOf(w->referenceDate()), swiped.addDays(7));
    expectNavigationWorks();
}

// A column deleted while something holds it without a gesture: the pointer
// resting on its full-day rows with the flap's opening pending, the flap
// moving open, its day's title menu open (whose items then find no day), and
// Next Week sliding it. Each ends in a settled week that moves on.
TEST_F(WeekViewGestureWithEntriesFixture, ColumnsGoneUnderHoversMenusAndSlidesLeaveASettledWeek) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"the flap's opening pending",
         [&] {
             WDHeaderView* header = hoverTodaysRows();
             ASSERT_TRUE(header);
             delete columnOfToday();
             // Past the hover's delay (a timer of that delay started now has
             // fired), then on through the window.
             bool past = false;
             QTimer::singleShot(int(WDHeaderView::kHoverDelay * 1000) + 1, Qt::PreciseTimer,
                                [&past] { past = true; });
             ASSERT_TRUE(testsupport::waitUntil([&] { return past; }));
             window->sendEvent(
                 mouse(kit::EventType::MouseMoved, emptySpot(shownWeek()->viewSet()[0])));
         }},
        {"the flap moving open",
         [&] {
             kit::Animation::setInstantForTesting(false);
             QPointer<WeekdayView> column = columnOfToday();
             bool moved = false;
             WDHeaderView::setFlapObserver([&](kit::Animation&) {
                 moved = true;
                 QTimer::singleShot(0, [column] { delete column.data(); });
             });
             ASSERT_TRUE(hoverTodaysRows());
             ASSERT_TRUE(testsupport::waitUntil([&] { return moved && !column; }));
             WDHeaderView::setFlapObserver(nullptr);
             kit::Animation::setInstantForTesting(true);
             window->sendEvent(
                 mouse(kit::EventType::MouseMoved, emptySpot(shownWeek()->viewSet()[0])));
         }},
        {"its day's title menu open",
         [&] {
             WeekView* w = shownWeek();
             WeekdayView* column = columnOfToday();
             ASSERT_TRUE(column);
             int chosen = 0;
             kit::ContextMenu::setHandlerForTesting(
                 [&](QMenu* shown, const kit::Event&, kit::View*) {
                     auto* menu = qobject_cast<kit::Menu*>(shown);
                     ASSERT_EQ(menu, w->contextMenuForTitle());
                     ASSERT_EQ(w->clickedDay(), column);
                     delete column;
                     EXPECT_EQ(w->clickedDay(), nullptr);
                     menu->willOpen();
                     for (kit::MenuItem* item : menu->itemArray()) {
                         if (item->isSeparatorItem()) continue;
                         if (kit::Menu* sub = item->submenu()) {
                             for (kit::MenuItem* subItem : sub->itemArray())
                                 chosen += subItem->performAction();
                         } else {
                             chosen += item->performAction();
                         }
                     }
                 });
             WDHeaderView* header = column->headerView();
             const QRectF b = header->bounds();
             window->sendEvent(kit::Event::mouseEvent(
                 kit::EventType::RightMouseDown,
                 header->convertPointToView(
                     QPointF(b.center().x(), b.bottom() - WeekdayView::kTitleHeight / 2), nullptr),
                 0, 1, window));
             kit::ContextMenu::setHandlerForTesting({});
             EXPECT_GT(chosen, 0);
             // No day was there for the items: nothing was added or deleted.
             settle();
             EXPECT_EQ(storedToday(), kEntries);
         }},
        {"Next Week sliding it",
         [&] {
             WeekView* w = shownWeek();
             const QDate before = dateOf(w->referenceDate());
             kit::Animation::setInstantForTesting(false);
             int slides = 0;
             WeekView::setAnimationObserver([&](const kit::Animation&) {
                 if (slides++ == 0)
                     QTimer::singleShot(0, [w] { deleteShownAndIncomingColumn(w, 1); });
             });
             EXPECT_TRUE(
                 kit::perform(controller, "menuCommandNextWeek", static_cast<QObject*>(nullptr)));
             WeekView::setAnimationObserver(nullptr);
             kit::Animation::setInstantForTesting(true);
             EXPECT_EQ(slides, 1);
             EXPECT_EQ(dateOf(shownWeek()->referenceDate()), before.addDays(7));
         }},
    };
    ASSERT_EQ(storedToday(), kEntries);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each begins on today's week, today's column whole.
        ASSERT_TRUE(
            kit::perform(controller, "menuCommandGotoToday", static_cast<QObject*>(nullptr)));
        settle();
        ASSERT_TRUE(columnOfToday());
        c.run();
        settle();
        expectSettled(shownWeek());
        expectNavigationWorks();
    }
}
