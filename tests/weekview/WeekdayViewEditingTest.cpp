// Editing with the mouse in the columns of a real week view over a temporary
// store: the press decision, hit tests, full-day list clicks, double clicks,
// edge drags, drawing a new event, adding a full-day event and the New Event
// command. Presses are scripted through the window's modal loop: the moves,
// the release or the Escape key are queued in the window before the press.
// Every write is checked in the store.

#include "weekview/WeekViewStoreFixture.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "data/YearViewEventLoaderTestSupport.h"
#include "platform/kit/Event.h"
#include "platform/kit/Perform.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/MainWindowCtrl.h"
#include "support/TestSupport.h"
#include "yearview/YearView.h"
#include "yearview/YearViewModel.h"

#include <QDir>
#include <QTimeZone>

#include <set>

using namespace wvtest;

namespace {

// Adds nothing to WeekViewStoreFixture; it only gives this file's tests their own fixture name.
class WeekdayViewEditingFixture : public WeekViewStoreFixture {};

// 15 June 2011 is a Wednesday, so its week starts on Monday 13 June, and the other days are
// reached with addDays.
const QDate kWednesday(2011, 6, 15);

}  // namespace

// The cases show the decision rules. One point of sideways movement decides at once: on an event
// it is an edge drag, and on empty space it is the week's drag. Vertical movement on empty space
// needs three points to start drawing. Two points, or equal sideways and vertical movement, leave
// the press undecided until the release. A negative y offset is downward, toward later hours.
TEST_F(WeekdayViewEditingFixture, ThePressDecidesBetweenClickDragsAndTheWeekDrag) {
    // "other" sits on Thursday, so the selection made before each press differs from both meet and
    // the no-selection result.
    writeTimed(QStringLiteral("meet"), kWednesday, "10:00", "11:00");
    writeTimed(QStringLiteral("other"), kWednesday.addDays(1), "14:00", "15:00");
    open();
    // Sel sorts view->selection() after the press into three outcomes. Any selection that is
    // neither other nor nullptr counts as Meet, including a newly drawn event.
    enum class Sel { Other, Meet, None };
    struct Case {
        const char* what;
        bool onEvent;
        std::vector<QPointF> moves;  // from the press point
        bool cancel;
        Sel selection;
        bool endMoved;  // the event's end dragged an hour later
        int created;
        bool weekDrag;  // the week view's drag takes the press over
    };
    // clang-format off
    const Case cases[] = {
        {"released at once on the event: a click", true, {}, false, Sel::Meet, false, 0, false},
        {"released on empty space: a click on nothing", false, {}, false, Sel::None, false, 0, false},
        // The drag selects the event for its handles and afterwards returns
        // to the selection it replaced.
        {"1 point sideways on the event drags it", true, {{1, 0}}, false, Sel::Other, true, 0, false},
        {"1 point sideways on empty space is the week's drag", false, {{1, 0}}, false, Sel::None, false, 0, true},
        {"2 points down wait", false, {{0, -2}}, false, Sel::None, false, 0, false},
        {"3 points down draw a new event", false, {{0, -3}}, false, Sel::Meet, false, 1, false},
        {"equal movement waits", false, {{3, -3}}, false, Sel::None, false, 0, false},
        {"Escape cancels", false, {{0, -2}}, true, Sel::Other, false, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case starts from the same week with "other" selected. It also records the store's
        // uids and meet's span so that changes can be measured.
        SCOPED_TRACE(c.what);
        showWeek(kWednesday);
        WeekdayView* wed = column(kWednesday);
        const EventDayPtr meet = recordOf(wed, QStringLiteral("meet"));
        const EventDayPtr other = recordOf(column(kWednesday.addDays(1)), QStringLiteral("other"));
        ASSERT_TRUE(meet && other);
        view->selectEvent(other);
        const std::set<QString> before = uids();
        const QString meetBefore = span(eventsWithUID(QStringLiteral("meet")).value(0));

        // On the event: its end handle; on empty space: 16:10.
        const QPointF p = c.onEvent ? inWindow(wed, meet->hitX() + 20, meet->hitY() + 2)
                                    : atHour(wed, 16 + 1 / 6.0);
        // The queued events are the listed moves and, for an edge drag, a further move one hour
        // lower than the press point. The list ends with Escape or a release at the press point,
        // so the release never adds movement of its own.
        std::vector<kit::Event> then;
        for (const QPointF& m : c.moves) then.push_back(drag(p + m));
        if (c.endMoved) then.push_back(drag(p - QPointF(0, wed->hourHeight())));
        then.push_back(c.cancel ? escape() : up(p));
        // The press runs the window's modal loop and consumes the queued events, so all effects
        // are visible once it returns.
        press(wed, p, then);

        const Sel now = view->selection() == other     ? Sel::Other
                        : view->selection() == nullptr ? Sel::None
                                                       : Sel::Meet;
        const EventDayPtr selected = view->selection();
        // Only the 3-point case creates an event. Its press at 16:10 falls in the 16:00 half hour,
        // and the release stays above the end line, so the event keeps one hour: 16:00 to 17:00.
        // For this case the selection is checked by uid, not by Sel.
        if (c.created) {
            const auto created = newEvents(before);
            ASSERT_EQ(created.size(), c.created);
            EXPECT_EQ(span(created[0]), QStringLiteral("15. 16:00-15. 17:00"));
            EXPECT_EQ(selected && selected->event() ? selected->event()->uid() : QString(),
                      created[0]->uid());
        } else {
            EXPECT_TRUE(newEvents(before).isEmpty());
            EXPECT_EQ(now, c.selection);
        }
        const QString meetAfter = span(eventsWithUID(QStringLiteral("meet")).value(0));
        // Meet's stored span must change exactly in the edge-drag case; the stream output shows
        // the span when this fails.
        EXPECT_EQ(meetAfter != meetBefore, c.endMoved) << meetAfter.toStdString();
        if (c.endMoved) {
            EXPECT_EQ(meetAfter, QStringLiteral("15. 10:00-15. 12:00"));
        }
        // Whoever took the press read its release; the week view's drag moved
        // no day for a point.
        EXPECT_FALSE(window->nextEventMatchingMask(kit::EventMasks::LeftMouseUp, 0).has_value());
        // A one-point week drag leaves the reference date on Monday 13 June, two days before
        // Wednesday, and leaves no partial dot offset.
        if (c.weekDrag) {
            EXPECT_EQ(dateOf(view->referenceDate()), kWednesday.addDays(-2));
            EXPECT_EQ(view->dotOffset(), 0.0);
        }
        // Restore the store for the next case.
        for (const calstore::EventPtr& e : newEvents(before)) {
            QFile::remove(dir.file(QStringLiteral("store/work/%1.ics").arg(e->uid())));
        }
        if (c.endMoved) writeTimed(QStringLiteral("meet"), kWednesday, "10:00", "11:00");
        store->rescan();
    }
}

// Long runs from 9:00 to 12:00 and inner from 10:00 to 11:00, so inner's indented box overlaps
// long's box.
TEST_F(WeekdayViewEditingFixture, TheHitTestTakesTheBoxDrawnLastBordersIncluded) {
    writeTimed(QStringLiteral("long"), kWednesday, "09:00", "12:00");
    writeTimed(QStringLiteral("inner"), kWednesday, "10:00", "11:00");
    open();
    showWeek(kWednesday);
    WeekdayView* wed = column(kWednesday);
    const EventDayPtr longer = recordOf(wed, QStringLiteral("long"));
    const EventDayPtr inner = recordOf(wed, QStringLiteral("inner"));
    ASSERT_TRUE(longer && inner);
    // Hit boxes are in the events view's coordinates, and eventAtLocation takes column
    // coordinates. y0 is the offset between the two.
    const double y0 = wed->eventsView()->frame().y();
    auto pt = [&](double x, double y) { return QPointF(x, y0 + y); };
    // The indented box lies over the longer one.
    EXPECT_EQ(wed->eventAtLocation(pt(inner->hitX() + 1, inner->hitY() + 5)), inner);
    // Both the lower-left corner and the opposite corner of inner's box count as hits, so the
    // border is inclusive on every side.
    EXPECT_EQ(wed->eventAtLocation(pt(inner->hitX(), inner->hitY())), inner);  // corner
    EXPECT_EQ(
        wed->eventAtLocation(pt(inner->hitX() + inner->hitW(), inner->hitY() + inner->hitH())),
        inner);
    EXPECT_EQ(wed->eventAtLocation(pt(longer->hitX() + 1, longer->hitY() + 2)), longer);
    // One point left of long's box, or one point past its height, finds no event, because inner
    // lies inside long.
    EXPECT_EQ(wed->eventAtLocation(pt(longer->hitX() - 1, longer->hitY() + 2)), nullptr);
    EXPECT_EQ(wed->eventAtLocation(pt(longer->hitX() + 1, longer->hitY() + longer->hitH() + 1)),
              nullptr);
}

// Thursday's column is empty, so every double click lands on empty space. The new event starts in
// the half-hour slot of the click and lasts an hour, cut at 23:59. For example, 10.25 gives 10:00
// and 10.75 gives 10:30. At 23:10 the span is 23:00 to 23:59, and at 23:40 it is 23:30 to 23:59.
TEST_F(WeekdayViewEditingFixture, DoubleClicksOpenEditOrCreateInTheHalfHourSlot) {
    writeTimed(QStringLiteral("meet"), kWednesday, "08:00", "09:00");
    open();
    struct Case {
        double hour;
        const char* created;
    };
    const Case cases[] = {{10.25, "16. 10:00-16. 11:00"},
                          {10.75, "16. 10:30-16. 11:30"},
                          {23 + 10 / 60.0, "16. 23:00-16. 23:59"},
                          {23 + 40 / 60.0, "16. 23:30-16. 23:59"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        showWeek(kWednesday);
        WeekdayView* thu = column(kWednesday.addDays(1));
        const std::set<QString> before = uids();
        // No queued events, no modifier flags and a click count of 2 make a double click that ends
        // with the press.
        press(thu, atHour(thu, c.hour), {}, 0, 2);
        const auto created = newEvents(before);
        ASSERT_EQ(created.size(), 1);
        EXPECT_EQ(span(created[0]), QString::fromLatin1(c.created));
        EXPECT_EQ(created[0]->title(), QStringLiteral("New Event"));
        // Stored, selected and no longer new: the creation is over.
        const EventDayPtr selected = view->selection();
        ASSERT_TRUE(selected);
        EXPECT_EQ(selected->event()->uid(), created[0]->uid());
        EXPECT_FALSE(selected->isNew());
        // No editor to finish the creation: it ends with the store write.
        EXPECT_FALSE(controller->isCurrentlyInCreation(created[0]->uid()));
        // The created file is removed and the store rescanned, so each case starts with only meet
        // in the store.
        QFile::remove(dir.file(QStringLiteral("store/work/%1.ics").arg(created[0]->uid())));
        store->rescan();
    }

    // On an event a double click opens its details; with Command, or Alt and
    // Shift, it only selects it for the editor.
    showWeek(kWednesday);
    WeekdayView* wed = column(kWednesday);
    const EventDayPtr meet = recordOf(wed, QStringLiteral("meet"));
    const std::set<QString> before = uids();
    // 8:30 lies inside meet (8:00 to 9:00). The fixture's shown field records the event whose
    // details were opened.
    press(wed, atHour(wed, 8.5), {}, 0, 2);
    EXPECT_EQ(shown, meet);
    // Each modifier set starts from no selection and nothing shown. The double click must then
    // select meet without opening it.
    for (unsigned flags :
         {kit::ModifierFlags::Command, kit::ModifierFlags::Option | kit::ModifierFlags::Shift}) {
        shown = nullptr;
        view->selectEvent(nullptr);
        press(wed, atHour(wed, 8.5), {}, flags, 2);
        EXPECT_EQ(shown, nullptr);
        EXPECT_EQ(view->selection(), meet);
    }
    // None of the double clicks on meet may write a new event.
    EXPECT_TRUE(newEvents(before).isEmpty());
}

// Expected values show the rules. An edge stops half an hour from the other edge: 10:00 to 11:00
// dragged at the start goes no further than 10:30. An edge stays within the column's day: 23:59 at
// the bottom, 00:00 at the top, and a start no lower than 23:30 when the end runs past midnight.
// Results snap to quarter hours: 11:10 becomes 11:15. Jitter of 0.1 h (6 minutes) snaps back to
// 10:00 with no write, but 10:16 is written as 10:15.
TEST_F(WeekdayViewEditingFixture, EdgeDragsSnapToQuarterHoursAndWriteOnlyChanges) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool start;
        double hours;
        const char* expected;
        bool written;
    };
    const Case cases[] = {
        {"start of 10-11 two hours down", "10:00", "11:00", true, 2, "10:30-11:00", true},
        {"end of 10-11 two hours up", "10:00", "11:00", false, -2, "10:00-10:30", true},
        {"start of 10:10-13:10 an hour down snaps as shown", "10:10", "13:10", true, 1,
         "11:15-13:10", true},
        {"start of 10:10-11:10 as far down as it goes", "10:10", "11:10", true, 5, "10:45-11:10",
         true},
        {"end of 22-23 three hours down", "22:00", "23:00", false, 3, "22:00-23:59", true},
        {"start above the top of the day", "01:00", "03:00", true, -2, "00:00-03:00", true},
        {"start dragged to 23:45", "19:00", "26:00", true, 4.75, "23:30-02:00", true},
        {"jitter on an on-grid edge", "10:00", "11:00", true, 0.1, "10:00-11:00", false},
        {"jitter on an off-grid edge writes the shown quarter", "10:10", "11:10", true, 0.1,
         "10:15-11:10", true},
        {"end at midnight an hour up", "22:00", "24:00", false, -1, "22:00-23:00", true},
        {"end at midnight dragged down stays", "22:00", "24:00", false, 1, "22:00-00:00", false},
    };
    // One case a week, from the week of 13 June on.
    for (size_t i = 0; i < std::size(cases); ++i)
        writeTimed(QStringLiteral("case%1").arg(i), kWednesday.addDays(7 * int(i)), cases[i].from,
                   cases[i].to);
    // All the case events are written before the view opens, each in its own week, so no drag
    // affects another case's column.
    open();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QString uid = QStringLiteral("case%1").arg(i);
        const QDate d = kWednesday.addDays(7 * int(i));
        showWeek(d);
        WeekdayView* col = column(d);
        const EventDayPtr r = recordOf(col, uid);
        ASSERT_TRUE(r);
        // The raw file bytes tell whether the drag wrote anything, including writes that leave the
        // same span.
        const QByteArray before = file(uid);
        dragEdge(col, r, c.start, c.hours);
        const calstore::EventPtr e = eventsWithUID(uid).value(0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->startDate().toTimeZone(berlin()).toString(QStringLiteral("HH:mm")) +
                      QStringLiteral("-") +
                      e->endDate().toTimeZone(berlin()).toString(QStringLiteral("HH:mm")),
                  QString::fromLatin1(c.expected));
        // Even when the end lands on 00:00 or past it, the start must stay on the column's day.
        EXPECT_EQ(e->startDate().toTimeZone(berlin()).date(), d);
        EXPECT_EQ(file(uid) != before, c.written);
        // After the release no event remains marked as dragged. The dragged record remains the
        // selection.
        EXPECT_EQ(col->currentlyDraggedEvent(), nullptr);
        EXPECT_EQ(view->selection(), r);
    }
}

// Moving the start from 21:00 to 22:00 leaves an event whose end is exactly midnight, shown as
// 00:00 on the 16th.
TEST_F(WeekdayViewEditingFixture, AnEventEndingAtMidnightKeepsItsHandlesAfterADrag) {
    writeTimed(QStringLiteral("late"), kWednesday, "21:00", "24:00");
    open();
    showWeek(kWednesday);
    WeekdayView* wed = column(kWednesday);
    const EventDayPtr r = recordOf(wed, QStringLiteral("late"));
    ASSERT_TRUE(r);
    dragEdge(wed, r, true, 1);  // the start to 22:00
    EXPECT_EQ(span(eventsWithUID(QStringLiteral("late")).value(0)),
              QStringLiteral("15. 22:00-16. 00:00"));
    // The frame runs from the bottom of the day up two hours, with both handles.
    const QRectF frame = wed->eventsView()->selectionRect();
    const double hh = wed->hourHeight();
    // The y axis grows upward, so the bottom of the day is y 0. The selection frame starts half a
    // point above it and is two hours tall, from 22:00 to midnight.
    EXPECT_EQ(frame.y(), 0.5);
    EXPECT_EQ(frame.height(), 2 * hh);
    // Near the frame's bottom the drag operation is DragEnd; one point below its top it is
    // DragStart. Both handles survive the end at midnight.
    EXPECT_EQ(wed->eventsView()->operationForDragAtPoint(QPointF(frame.x() + 5, 2)),
              WDEventsView::DragEnd);
    EXPECT_EQ(wed->eventsView()->operationForDragAtPoint(QPointF(frame.x() + 5, 2 * hh - 1)),
              WDEventsView::DragStart);
}

// The rule makes three weekly occurrences: 15, 22 and 29 June. The middle one is dragged from its
// own column.
TEST_F(WeekdayViewEditingFixture, EscapeAndARepeatingEventsOccurrence) {
    writeTimed(QStringLiteral("weekly"), kWednesday, "10:00", "11:00",
               {QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3")});
    open();
    showWeek(kWednesday.addDays(7));
    WeekdayView* col = column(kWednesday.addDays(7));
    EventDayPtr r = recordOf(col, QStringLiteral("weekly"));
    ASSERT_TRUE(r);
    const QByteArray before = file(QStringLiteral("weekly"));
    // With Escape the drag ends without a write: the file bytes are unchanged.
    dragEdge(col, r, false, 1, /*cancel=*/true);
    EXPECT_EQ(file(QStringLiteral("weekly")), before);

    // Here eventsWithUID returns one entry per occurrence. Only the dragged occurrence on the 22nd
    // may gain the extra hour.
    dragEdge(col, r, false, 1);
    QStringList spans;
    for (const calstore::EventPtr& e : eventsWithUID(QStringLiteral("weekly"))) spans << span(e);
    spans.sort();
    EXPECT_EQ(spans, (QStringList{QStringLiteral("15. 10:00-15. 11:00"),
                                  QStringLiteral("22. 10:00-22. 12:00"),
                                  QStringLiteral("29. 10:00-29. 11:00")}));
}

// The week of 1 January 2012 starts on Monday 26 December 2011. The write must therefore update
// the year page of the column's day, not the page of the week's start.
TEST_F(WeekdayViewEditingFixture, WritesGoToTheYearPageOfTheColumnsDay) {
    const QDate newYear(2012, 1, 1);  // Sunday of a week that begins in 2011
    writeTimed(QStringLiteral("party"), newYear, "10:00", "11:00");
    open();
    showWeek(newYear);
    WeekdayView* sunday = column(newYear);
    const EventDayPtr r = recordOf(sunday, QStringLiteral("party"));
    ASSERT_TRUE(r);
    dragEdge(sunday, r, false, 1);
    auto* pages = qobject_cast<PagesScroller*>(controller->calYearScroller());
    ASSERT_TRUE(pages);
    // The page named future lists the event on 1 January with its new span. The current page has
    // nothing for that day.
    const auto listed = pages->future->model()->eventsForDayAndMonth(1, 1);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(span(listed->front()->event()), QStringLiteral("01. 10:00-01. 12:00"));
    EXPECT_TRUE(pages->current->model()->eventsForDayAndMonth(1, 1)->empty());
}

// Each press is at 14:10. The first queued move, three points down, decides on drawing; the listed
// hours follow.
TEST_F(WeekdayViewEditingFixture, DrawingANewEventFollowsFromItsEndLine) {
    open();
    struct Case {
        const char* what;
        std::vector<double> hours;  // where the pointer goes after the decision
        bool cancel;
        const char* stored;  // none when nothing is stored
    };
    const Case cases[] = {
        {"released above the end line keeps an hour", {14.7}, false, "15. 14:00-15. 15:00"},
        {"dragged below the end line follows from it", {14.7, 16}, false, "15. 14:00-15. 16:00"},
        {"Escape leaves nothing", {16}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showWeek(kWednesday);
        WeekdayView* wed = column(kWednesday);
        const std::set<QString> before = uids();
        const QPointF p = atHour(wed, 14 + 1 / 6.0);
        // The three-point downward move is what makes the press draw instead of waiting.
        std::vector<kit::Event> then{drag(p - QPointF(0, 3))};
        for (double h : c.hours) then.push_back(drag(atHour(wed, h)));
        // The release happens at the last drag position, so in the second case it happens at
        // 16:00.
        then.push_back(c.cancel ? escape() : up(then.back().locationInWindow()));
        press(wed, p, then);
        const auto created = newEvents(before);
        // After Escape there is no file, no selection and no record in the column, not even an
        // unsaved new one.
        if (!c.stored) {
            EXPECT_TRUE(created.isEmpty());
            EXPECT_EQ(view->selection(), nullptr);
            EXPECT_TRUE(wed->events().empty());
            EXPECT_EQ(QDir(dir.file(QStringLiteral("store/work"))).entryList({"*.ics"}).size(), 0);
            continue;
        }
        ASSERT_EQ(created.size(), 1);
        EXPECT_EQ(span(created[0]), QString::fromLatin1(c.stored));
        EXPECT_FALSE(controller->isCurrentlyInCreation(created[0]->uid()));
        // Once stored the drawn event is an ordinary one: Delete removes its file.
        const EventDayPtr selected = view->selection();
        ASSERT_TRUE(selected);
        EXPECT_FALSE(selected->isNew());
        // Delete on the selected event removes its file, leaving store/work without any .ics file.
        view->keyDown(
            kit::Event::keyEvent(kit::EventType::KeyDown, kit::KeyCodes::Delete, QString()));
        EXPECT_TRUE(newEvents(before).isEmpty());
        EXPECT_EQ(QDir(dir.file(QStringLiteral("store/work"))).entryList({"*.ics"}).size(), 0);
    }
}

// The full-day event goes on Friday 17 June. In Berlin time its start and end dates are both that
// day.
TEST_F(WeekdayViewEditingFixture, AFullDayEventIsAddedStoredAndSelected) {
    open();
    showWeek(kWednesday);
    WeekdayView* fri = column(kWednesday.addDays(2));
    const std::set<QString> before = uids();
    fri->addFulldayEvent();
    const auto created = newEvents(before);
    ASSERT_EQ(created.size(), 1);
    EXPECT_TRUE(created[0]->isAllDay());
    EXPECT_EQ(created[0]->startDate().toTimeZone(berlin()).date(), kWednesday.addDays(2));
    EXPECT_EQ(created[0]->endDate().toTimeZone(berlin()).date(), kWednesday.addDays(2));
    const EventDayPtr selected = view->selection();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->event()->uid(), created[0]->uid());
    EXPECT_TRUE(selected->fulldayEvent());
    EXPECT_FALSE(selected->isNew());
}

// Each case applies one calendar setting and then tries every way of creating an event: the
// command, a full-day add, a double click at 15:00 and drawing to 17:00. After each case the
// calendar is selected again and set back to the normal type.
TEST_F(WeekdayViewEditingFixture, AHiddenOrUnusualCalendarCreatesNothing) {
    open();
    struct Case {
        const char* what;
        std::function<void(Calendar&)> make;
    };
    const Case cases[] = {
        {"hidden", [](Calendar& c) { c.setSelected(false); }},
        {"birthdays", [](Calendar& c) { c.setCalendarType(3); }},
        {"holidays", [](Calendar& c) { c.setCalendarType(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(*work);
        showWeek(kWednesday);
        WeekdayView* wed = column(kWednesday);
        EXPECT_FALSE(view->canCreateNewEvent());
        view->createNewEvent();
        wed->addFulldayEvent();
        press(wed, atHour(wed, 15), {}, 0, 2);
        // A three-point move down, then a release at 17:00, would draw 15:00 to 17:00 in a usable
        // calendar.
        press(wed, atHour(wed, 15), {drag(atHour(wed, 15) - QPointF(0, 3)), up(atHour(wed, 17))});
        EXPECT_TRUE(allEvents().isEmpty());
        EXPECT_EQ(view->selection(), nullptr);
        work->setSelected(true);
        work->setCalendarType(Calendar::kTypeNormal);
    }
    EXPECT_TRUE(view->canCreateNewEvent());
}

TEST_F(WeekdayViewEditingFixture, NewEventPutsAnHourAtNoonInTodaysColumnOrTheFirst) {
    open();
    // Today is read from the program's own clock. For the week of 15 June 2011 the test expects
    // the first column, since today's column is not shown there.
    const QDate today = dateOf(MyDate::date());
    for (const QDate& shownDay : {today, QDate(2011, 6, 15)}) {
        SCOPED_TRACE(shownDay.toString().toStdString());
        showWeek(shownDay);
        // The event goes in today's column when today is shown, otherwise in the first column of
        // viewSet.
        const QDate expected = shownDay == today ? today : dateOf(view->viewSet().front()->date());
        const std::set<QString> before = uids();
        // The shell asks by name.
        ASSERT_TRUE(kit::performReturning<bool>(view, "canCreateNewEvent").value_or(false));
        ASSERT_TRUE(kit::perform(view, "createNewEvent"));
        const auto created = newEvents(before);
        ASSERT_EQ(created.size(), 1);
        // The created event is the hour from 12:00 to 13:00, Berlin time, on the expected day.
        EXPECT_EQ(created[0]->startDate(), QDateTime(expected, QTime(12, 0), berlin()));
        EXPECT_EQ(created[0]->endDate(), QDateTime(expected, QTime(13, 0), berlin()));
    }
}

TEST_F(WeekdayViewEditingFixture, FullDayRowsSelectOpenAndCloseTheOverflow) {
    // The preference is set before the update and before opening, so that the mark on Sunday is
    // shown as a full-day row.
    setWeekPref(QStringLiteral("Show Marks As Fullday Events"), true);
    WeekdayView::updatePreferences();
    const QDate sat = kWednesday.addDays(3), sun = kWednesday.addDays(4);
    for (int i = 0; i < 20; ++i) writeAllDay(QStringLiteral("fd%1").arg(i, 2, 10, QChar('0')), sat);
    writeAllDay(QStringLiteral("mark"), sun,
                QStringLiteral("Zolt:0123456789abcdef0123456789abcdef"));
    writeAllDay(QStringLiteral("trip"), sun);
    open();
    showWeek(kWednesday);
    WeekdayView* full = column(sat);
    ASSERT_EQ(full->fdevents().size(), 20u);
    WDHeaderView* header = full->headerView();
    // Saturday's header is forced open with 14 rows for 20 entries. Row 0 is the overflow row;
    // rows 1 to 13 show entries 12 down to 0.
    header->setCanDisplay(14);
    header->setHasMoreThanCanDisplay(true);
    header->setIsCollapsed(false);
    auto row = [&](WeekdayView* c, int r, int clicks, unsigned flags = 0) {
        // Rows are 18 points tall above a 7-point margin. Row r's centre is at 7 + 18r + 9,
        // counted upward from the header's bottom, so row 13 is at 250.
        const QPointF p = c->headerView()->convertPointToView(QPointF(30, 7 + r * 18 + 9), nullptr);
        c->mouseDownInFulldayList(mouse(kit::EventType::LeftMouseDown, p, flags, clicks));
    };
    // A press on the header's rows reaches the column; one on its title does
    // nothing.
    const auto pressHeader = [&](double y) {
        header->mouseDown(mouse(kit::EventType::LeftMouseDown,
                                header->convertPointToView(QPointF(30, y), nullptr)));
    };
    // 7 + 13 × 18 + 9 = 250 is the centre of the highest row, which shows entry 0.
    pressHeader(7 + 13 * 18 + 9);  // the highest row: the first entry
    EXPECT_EQ(view->selection(), full->fdevents()[0]);
    // Ten points below the header's top is the title. The press leaves entry 0 selected.
    pressHeader(header->frame().height() - 10);
    EXPECT_EQ(view->selection(), full->fdevents()[0]);
    row(full, 13, 1);
    EXPECT_EQ(view->selection(), full->fdevents()[0]);
    // Row 1 shows entry 13 − 1 = 12.
    row(full, 1, 1);  // above the overflow row: entry 12 of 20
    EXPECT_EQ(view->selection(), full->fdevents()[12]);
    // Clicking the overflow row collapses the header and keeps entry 12 selected.
    row(full, 0, 1);  // the overflow row only closes the flap
    EXPECT_TRUE(header->isCollapsed());
    EXPECT_EQ(view->selection(), full->fdevents()[12]);

    WeekdayView* two = column(sun);
    ASSERT_EQ(two->fdevents().size(), 2u);
    const EventDayPtr highest = two->fdevents()[0], lowest = two->fdevents()[1];
    // Entry order is not assumed here. The mark is found by isMark, and its row is worked out from
    // its index: the highest entry is row 1, the lowest row 0.
    const EventDayPtr mark = highest->isMark() ? highest : lowest;
    const EventDayPtr trip = mark == highest ? lowest : highest;
    const int markRow = mark == highest ? 1 : 0, tripRow = 1 - markRow;
    row(two, markRow, 2);  // a mark opens nothing
    EXPECT_EQ(shown, nullptr);
    row(two, markRow, 1);  // but a click selects it
    EXPECT_EQ(view->selection(), mark);
    row(two, tripRow, 2);
    EXPECT_EQ(shown, trip);
    shown = nullptr;
    // Row 5 lies above Sunday's two rows, so it holds no entry.
    row(two, 5, 2);  // a double click on an empty row opens nothing
    EXPECT_EQ(shown, nullptr);
    row(two, tripRow, 2, kit::ModifierFlags::Option | kit::ModifierFlags::Shift);
    EXPECT_EQ(shown, nullptr);  // Option edits: the event is selected for the editor
    EXPECT_EQ(view->selection(), trip);
    row(two, 5, 1);  // a click on an empty row deselects
    EXPECT_EQ(view->selection(), nullptr);
}

// The percentages give a new record's place within the workday. With a workday from 8 to 18, hour
// 10 gives (10 − 8) / 10 = 0.2 and its hour end gives 0.3. Hours before the workday clamp to 0 and
// hours after it to 1.
TEST_F(WeekdayViewEditingFixture, NewRecordsKeepTheirPositionsWithinTheDay) {
    open();
    struct Case {
        const char* what;
        double workdayStart, workdayEnd, hour;
        float startPercent, endPercent;
    };
    const Case cases[] = {
        {"inside the workday", 8, 18, 10, 0.2f, 0.3f},
        {"before the workday", 8, 18, 6, 0.0f, 0.0f},
        {"after the workday", 8, 18, 20, 1.0f, 1.0f},
        {"a workday without length is the whole day", 8, 8, 6, 0.25f, 7 / 24.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setGeneralPref(QStringLiteral("Workday Starts At"), c.workdayStart);
        setGeneralPref(QStringLiteral("Workday Ends At"), c.workdayEnd);
        WeekdayView::updatePreferences();
        showWeek(kWednesday);
        const EventDayPtr r = column(kWednesday)->createNewEventDataAtTimeInCalendar(c.hour, work);
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->startPercent(), c.startPercent);
        EXPECT_FLOAT_EQ(r->endPercent(), c.endPercent);
        // The record is made but not stored, so it stays new.
        EXPECT_TRUE(r->isNew());
    }
}

TEST_F(WeekdayViewEditingFixture, TheBoxOfANightEventRunsFromTheTopOfTheDay) {
    // The event runs from 22:00 on Tuesday to 02:00 on Wednesday, so Wednesday's column shows only
    // its last two hours.
    writeTimed(QStringLiteral("night"), kWednesday.addDays(-1), "22:00", "26:00");
    open();
    showWeek(kWednesday);
    WeekdayView* wed = column(kWednesday);
    const EventDayPtr r = recordOf(wed, QStringLiteral("night"));
    ASSERT_TRUE(r);
    // The hit box is cleared so that the values checked below come only from
    // recalcCursorRectForEvent.
    r->setHitY(0);
    r->setHitH(0);
    wed->recalcCursorRectForEvent(r);
    const double hh = wed->hourHeight();
    // The y axis grows upward, so 02:00 lies 22 hours above the day's bottom, rounded to a whole
    // point plus a half. The box rises from there two hours to the top of the day.
    EXPECT_EQ(r->hitY(), std::floor(22 * hh + 0.5) + 0.5);  // 02:00
    EXPECT_EQ(r->hitH(), std::floor(2 * hh));               // up to the top
}

TEST_F(WeekdayViewEditingFixture, AnEventMovedAcrossTheColumnsIsShownAndForgotten) {
    writeTimed(QStringLiteral("meet"), kWednesday, "10:00", "11:00");
    open();
    showWeek(kWednesday);
    WeekdayView* wed = column(kWednesday);
    WeekdayView* thu = column(kWednesday.addDays(1));
    const EventDayPtr meet = recordOf(wed, QStringLiteral("meet"));
    // Setting the dragged event shows Wednesday's record in Thursday's column while the drag
    // passes over it.
    thu->setDraggedEvent(meet);
    EXPECT_TRUE(thu->containsEvent(meet));
    EXPECT_EQ(thu->currentlyDraggedEvent(), meet);
    // The record's day is Wednesday, so the reset removes it from Thursday's column.
    thu->resetDraggedEvent();  // not Thursday's: dropped
    EXPECT_FALSE(thu->containsEvent(meet));
    EXPECT_EQ(thu->currentlyDraggedEvent(), nullptr);
    wed->setDraggedEvent(meet);
    // Here the record belongs to the column's own day, so the reset keeps it.
    wed->resetDraggedEvent();  // Wednesday's own: kept
    EXPECT_TRUE(wed->containsEvent(meet));
}

TEST_F(WeekdayViewEditingFixture, TheDayOfTheClockChangeEndsAtItsMidnight) {
    // 27 March 2011 has 23 hours in Berlin: 86,400 seconds from its start
    // reach 1:00 of the next day.
    const QDate shortDay(2011, 3, 27);
    // The event lies from 00:30 to 01:30 on Monday 28 March. A day 86,400 seconds long from
    // Sunday's start would reach 01:00 and overlap it.
    writeTimed(QStringLiteral("early"), shortDay.addDays(1), "00:30", "01:30");
    open();
    showWeek(shortDay);
    // Monday 28 March lies in the next week: the record is made as a column
    // would make it.
    auto early = std::make_shared<EventDay>();
    early->setEvent(eventsWithUID(QStringLiteral("early")).value(0));
    early->setCalendar(work);
    ASSERT_TRUE(early->event());
    WeekdayView* sunday = column(shortDay);
    sunday->setDraggedEvent(early);
    // The reset drops the record, because Sunday's column ends at its own midnight, not 24 hours
    // after its start.
    sunday->resetDraggedEvent();
    EXPECT_FALSE(sunday->containsEvent(early));
}
