// The day popup filled from a year page that its loader filled through the
// threaded interface: the panel's heights, the full-day rows, the overlap
// layout of the timed events, the first event in sight, the wheel and key
// hand-offs, the day and month steps and the colour switch.

#include "events/DPEventsView.h"
#include "events/DPFulldayView.h"
#include "events/DayPopupController.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Button.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "shell/HoverPanels.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "yearview/YearViewPageWorld.h"

#include <array>
#include <map>

namespace {

using yvpage::Placed;
using yvtest::berlinAt;
using yvtest::makeAllDay;
using yvtest::makeEvent;

// Each test gets a freshly laid-out 2024 year page, instant animations and the popup controller
// wired in as the shared hand-off target for wheel turns and keys.
class DayPopupFixture : public yvpage::PageFixture {
protected:
    // The page is built and rendered only after the hooks are shared, so every test below opens
    // the popup on a grid whose cells already have rectangles.
    void SetUp() override {
        PageFixture::SetUp();
        // With animations instant, frames read right after an open or a `settle()` are the final
        // ones and not a step of a transition.
        kit::Animation::setInstantForTesting(true);
        // Later tests reach the popup through `DayPopupHooks::shared()`, the same way the page
        // does, so it must point at the controller's hooks before any wheel or key is handed over.
        DayPopupHooks::setShared(DayPopupController::hooks());
        page = makePage(2024);
        render(page);  // lays the grid out: the cells' rectangles anchor the popup
    }
    void TearDown() override {
        // The controller is a shared instance; resetting it here keeps an open popup or a moved
        // day from leaking into the next test.
        DayPopupController::resetSharedWinController();
        kit::Animation::setInstantForTesting(false);
        PageFixture::TearDown();
    }

    DayPopupController* popup() { return DayPopupController::sharedWinController(); }
    // The event lies on one day of 2024 in Berlin time. For example, `timed(3, 11, 9, 0, 10, 0,
    // "Standup")` spans 11 March 09:00–10:00. Without a calendar it goes on `work`.
    Placed timed(int month, int day, int h1, int m1, int h2, int m2, const QString& title,
                 const CalendarPtr& calendar = nullptr) {
        return {makeEvent(berlinAt(2024, month, day, h1, m1), berlinAt(2024, month, day, h2, m2),
                          title),
                calendar ? calendar : work};
    }
    // The all-day entry sits on the `markers` calendar. The popup shows it as the day's notes, not
    // as a full-day row, as the full-day count test shows by counting 12 and not 13.
    Placed notes(int month, int day, const QString& text) {
        return {makeAllDay(2024, month, day, QStringLiteral("Notes"), QStringLiteral("Zolt:Notes"),
                           text),
                markers};
    }
    // `ASSERT` in a void helper only returns from the helper, so a failed open is reported but the
    // calling test goes on with its next lines.
    void open(int day, int month) {
        ASSERT_TRUE(page->showDayPopupForDayMonth(day, month));
        ASSERT_TRUE(popup()->windowOpen());
    }
    // Returns null when the popup has no current cell, so callers must first make sure a day is
    // open.
    MyDatePtr shownDay() {
        const YearViewCellPtr cell = popup()->currentCell();
        return cell ? cell->cellDate() : nullptr;
    }
    // The list's document has its origin at the bottom, so y plus height is the top edge of what
    // is in sight. Time runs down from midnight, 50 per hour, above a bottom margin of 15. So
    // 08:00 gives (24 − 8) × 50 + 15 = 815.
    double visibleTop() {
        const QRectF r = popup()->eventsScrollView()->documentVisibleRect();
        return r.y() + r.height();
    }
    // The key-down carries no characters or modifiers and is aimed at the fixture's window, as the
    // main window would forward it.
    kit::Event keyDown(int code) {
        return kit::Event::keyEvent(kit::EventType::KeyDown, code, QString(), 0, false, QString(),
                                    window.get());
    }

    // Set in `SetUp`; every test reads and fills this page.
    YearView* page = nullptr;
};

TEST_F(DayPopupFixture, ADoubleClickOpensThePopupBesideTheDayWithItsTitleAndLists) {
    fillFromThread(page, {timed(3, 11, 9, 0, 10, 0, QStringLiteral("Standup"))});
    click(page, 11, 3, 0, 2);
    DayPopupController* p = popup();
    ASSERT_TRUE(p->windowOpen());
    EXPECT_TRUE(p->panel()->isVisible());
    EXPECT_EQ(p->dayTitle()->stringValue(),
              QStringLiteral("%1, 11. Mar. 2024").arg(p->currentCell()->dayName()));
    EXPECT_EQ(p->panel()->frame().height(), DayPopupController::kPanelHeight);
    EXPECT_TRUE(p->notesScrollView()->isHidden());
    // The list's document is 24 hours of 50 plus a margin of 15: 24 × 50 + 15 = 1215 high.
    EXPECT_EQ(p->eventsView()->frame(), QRectF(0, 0, 222, 1215));
    ASSERT_EQ(p->eventsView()->events().size(), 1u);
    // Opened on the side the settings ask for.
    EXPECT_EQ(p->panel()->desiredOpeningDirection(),
              DayPopupController::defaultOpensToRight() ? SpringPanel::Right : SpringPanel::Left);
    testsupport::saveForInspection(p->panel()->contentView()->renderToImage(),
                                   QStringLiteral("day-popup-open"));
    // Each side is written into the year-view settings and the popup closed and reopened. The
    // direction is then checked against a fresh opening, not the one made before the settings
    // changed.
    for (bool right : {false, true}) {
        QVariantMap prefs = foundation::Defaults::standard().dictionaryForKey(PrefGroups::yearView);
        prefs.insert(QStringLiteral("Popup Opens Right"), right);
        foundation::Defaults::standard().setObject(PrefGroups::yearView, prefs);
        page->updatePreferences();  // re-reads the popup's settings too
        p->cancelPopup();
        open(12, 3);
        EXPECT_EQ(p->panel()->desiredOpeningDirection(),
                  right ? SpringPanel::Right : SpringPanel::Left);
    }
}

TEST_F(DayPopupFixture, NotesGrowThePanelDownwardsAndTheirEndShrinksItBackWithTheTopInPlace) {
    fillFromThread(page, {timed(3, 11, 9, 0, 10, 0, QStringLiteral("Standup"))});
    open(11, 3);
    SpringPanel* panel = popup()->panel();
    // In bottom-up coordinates y plus height is the panel's top edge. Growing or shrinking must
    // change y by the same amount so this stays put.
    const double top = panel->frame().y() + panel->frame().height();

    // The loader brings notes to the open day: the popup refills in place.
    const Placed dayNotes = notes(3, 11, QStringLiteral("Bring the slides"));
    fillFromThread(page, {dayNotes}, false);
    settle();
    // The notes add 35 to the base height of 540.
    EXPECT_EQ(panel->frame().height(), 575);
    EXPECT_DOUBLE_EQ(popup()->dayTitle()->frame().y(), 575 - 46);  // still along the top
    EXPECT_DOUBLE_EQ(panel->frame().y() + panel->frame().height(), top);
    EXPECT_FALSE(popup()->notesScrollView()->isHidden());
    EXPECT_EQ(popup()->notesView()->string(), QStringLiteral("Bring the slides"));
    // Notes take 70 at the bottom of the content. The events list starts 70 higher (62 + 70 = 132)
    // and is 35 shorter (425 − 35 = 390). The other 35 comes from the panel's growth.
    EXPECT_EQ(popup()->notesScrollView()->frame(), QRectF(30, 53, 242, 70));
    EXPECT_EQ(popup()->eventsScrollView()->frame(), QRectF(30, 132, 242, 390 - 2));
    testsupport::saveForInspection(panel->contentView()->renderToImage(),
                                   QStringLiteral("day-popup-notes"));

    // The removal and the view update go through the threaded interface from a second thread, as
    // the loader does. The model pointer and uid are captured by value for that thread.
    std::thread job([model = page->model(), uid = dayNotes.event->uid()] {
        model->threadedRemoveEventUIDFromDayInMonth(uid, 11, 3);
        model->threadedUpdateView();
    });
    // Joined before `settle()` so both threaded calls have finished before the popup is checked.
    job.join();
    settle();
    EXPECT_EQ(panel->frame().height(), 540);
    EXPECT_DOUBLE_EQ(popup()->dayTitle()->frame().y(), 540 - 46);
    EXPECT_DOUBLE_EQ(panel->frame().y() + panel->frame().height(), top);
    EXPECT_TRUE(popup()->notesScrollView()->isHidden());
    EXPECT_EQ(popup()->eventsScrollView()->frame(), QRectF(30, 62, 242, 425 - 2));
}

// Twelve visible entries give 8 named rows plus one summary row for the other 4. The notes entry
// and the entry of the deselected `home` calendar appear in neither count.
TEST_F(DayPopupFixture, TwelveFulldayEntriesFillNineRowsAndTheNotesAndHiddenOnesAreNotCounted) {
    std::vector<Placed> events;
    for (int i = 0; i < 12; ++i)
        events.push_back({makeAllDay(2024, 3, 11, QStringLiteral("Entry %1").arg(i)), work});
    events.push_back(notes(3, 11, QStringLiteral("Note")));
    home->setSelected(false);
    events.push_back({makeAllDay(2024, 3, 11, QStringLiteral("Hidden")), home});
    fillFromThread(page, events);
    open(11, 3);
    EXPECT_EQ(popup()->numberOfFulldayEvents(), 12);
    DPFulldayView* fullday = popup()->fulldayView();
    // The full-day block takes the top 164 of the events area, which runs from 132 to 522. The
    // block sits at 522 − 164 = 358, and the scroll view keeps the remaining 226.
    EXPECT_EQ(fullday->frame(), QRectF(30, 132 + 390 - 164, 242, 164));
    EXPECT_DOUBLE_EQ(popup()->eventsScrollViewHeight(), 390 - 164);
    const auto rows = fullday->rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.back().text, QStringLiteral("and 4 more..."));
    testsupport::saveForInspection(popup()->panel()->contentView()->renderToImage(),
                                   QStringLiteral("day-popup-fullday"));
}

TEST_F(DayPopupFixture, OverlappingEventsAreLaidOutInThePopupsOwnListBesideAFulldayFollower) {
    // A full-day entry starts at 00:00 like the first event: it takes no
    // place in that event's group.
    fillFromThread(page, {{makeAllDay(2024, 3, 11, QStringLiteral("Trip")), work},
                          timed(3, 11, 0, 0, 1, 0, QStringLiteral("Night shift")),
                          timed(3, 11, 10, 0, 12, 0, QStringLiteral("Workshop")),
                          timed(3, 11, 10, 10, 11, 0, QStringLiteral("Call")),
                          timed(3, 11, 10, 40, 11, 30, QStringLiteral("Review")),
                          timed(3, 11, 13, 0, 14, 0, QStringLiteral("Lunch"))});
    // What the shared records hold before the popup lays the day out.
    std::map<EventDay*, std::array<int, 3>> before;
    // The counters are copied from the page's own records before opening. The popup's layout can
    // then be compared against them afterwards.
    for (const EventDayPtr& r : *page->model()->cellForDayAndMonth(11, 3)->events())
        before[r.get()] = {r->eventsAtSameTime(), r->indexAtSameTime(), r->indentLevel()};
    open(11, 3);
    const auto& laid = popup()->eventsView()->events();
    // Six entries were given, but the full-day "Trip" is not laid out in the timed list.
    ASSERT_EQ(laid.size(), 5u);
    struct Expect {
        const char* title;
        int together, index, indent;
    };
    // "Workshop" (10:00–12:00) and "Call" (10:10–11:00) share a group of 2. "Review" (10:40–11:30)
    // is expected as its own group of 1 with indent 1, beside them rather than a third column.
    // "Night shift" and "Lunch" overlap nothing.
    const Expect expected[] = {{"Night shift", 1, 0, 0},
                               {"Workshop", 2, 0, 0},
                               {"Call", 2, 1, 0},
                               {"Review", 1, 0, 1},
                               {"Lunch", 1, 0, 0}};
    for (size_t i = 0; i < laid.size(); ++i) {
        EXPECT_EQ(laid[i].record->event()->title(), QString::fromLatin1(expected[i].title));
        EXPECT_EQ(laid[i].eventsAtSameTime, expected[i].together) << i;
        EXPECT_EQ(laid[i].indexAtSameTime, expected[i].index) << i;
        EXPECT_EQ(laid[i].indentLevel, expected[i].indent) << i;
    }
    // The shared records keep what they had: the layout is the popup's own.
    for (const auto& entry : laid) {
        const std::array<int, 3> now = {entry.record->eventsAtSameTime(),
                                        entry.record->indexAtSameTime(),
                                        entry.record->indentLevel()};
        EXPECT_EQ(now, before[entry.record.get()]);
    }
    // Both members of the group get equal widths, with "Call" to the right of "Workshop". A
    // tolerance of 1 allows their edges to touch.
    const QRectF workshop = popup()->eventsView()->boxForEvent(laid[1]);
    const QRectF call = popup()->eventsView()->boxForEvent(laid[2]);
    EXPECT_DOUBLE_EQ(workshop.width(), call.width());
    EXPECT_GT(call.x(), workshop.x() + workshop.width() - 1);
    // The indented box starts 10 past the label column, floored and set on the half pixel.
    EXPECT_DOUBLE_EQ(popup()->eventsView()->boxForEvent(laid[3]).x(),
                     std::floor(popup()->eventsView()->labelColumnWidth() + 2 + 8) + 0.5);
    // Calendar colours and the scroll position only change the saved picture; nothing after them
    // is checked.
    popup()->eventsView()->setUseCalendarColors(true);
    popup()->scroll(0.4);
    testsupport::saveForInspection(popup()->panel()->contentView()->renderToImage(),
                                   QStringLiteral("day-popup-overlap"));
}

TEST_F(DayPopupFixture, TheListOpensAtTheFirstEventOfTheDayOrAtEight) {
    fillFromThread(page, {timed(3, 11, 14, 30, 15, 30, QStringLiteral("Dentist")),
                          {makeEvent(berlinAt(2024, 3, 12, 22, 0), berlinAt(2024, 3, 13, 2, 0),
                                     QStringLiteral("Late")),
                           work}});
    open(11, 3);
    // 14:30 is the top line of the list: 9.5 hours of 50 and 15 above the bottom.
    EXPECT_DOUBLE_EQ(visibleTop(), 490);
    // A day whose only event began the day before opens at 8:00.
    open(13, 3);
    // The "Late" event began on the 12th and runs into the 13th. It does not count as a first
    // event of the 13th, so that day falls back to 8:00.
    EXPECT_DOUBLE_EQ(visibleTop(), 16 * 50 + 15);
    // A day without events as well.
    open(14, 3);
    EXPECT_DOUBLE_EQ(visibleTop(), 16 * 50 + 15);
}

TEST_F(DayPopupFixture, WheelTurnsScrollThePopupOnlyWhileItIsOpen) {
    fillFromThread(page, {});
    const auto wheel = [&](double dy) { return kit::Event::scrollEvent(QPointF(10, 10), 0, dy); };
    open(11, 3);
    DayPopupController* p = popup();
    // A negative wheel delta moves the value toward 1 and a positive one toward 0. Both ends
    // clamp: −5 from 0.98 stops at 1.0, and 60 from 0.8 stops at 0.0.
    p->scroll(0.98);
    EXPECT_TRUE(p->scrollNotify(wheel(-5)));
    EXPECT_NEAR(p->scrollValue(), 1.0, 1e-6);
    EXPECT_TRUE(p->scrollNotify(wheel(10)));
    EXPECT_NEAR(p->scrollValue(), 0.8, 1e-3);
    // A turn over the list itself goes the same way.
    p->eventsView()->scrollWheel(wheel(60));
    EXPECT_NEAR(p->scrollValue(), 0.0, 1e-6);
    // The page hands its wheel turns over first.
    EXPECT_TRUE(DayPopupHooks::shared()->scrollNotify(wheel(-10)));
    p->cancelPopup();
    EXPECT_FALSE(p->scrollNotify(wheel(-5)));
    EXPECT_FALSE(DayPopupHooks::shared()->scrollNotify(wheel(-5)));
}

TEST_F(DayPopupFixture, KeysOfTheMainWindowAreHandedToTheOpenPopup) {
    fillFromThread(page, {});
    namespace K = kit::KeyCodes;
    struct Case {
        int code;
        bool taken;
        bool closes;
        int day, month;      // the day shown afterwards
        double scrollAfter;  // -1: not checked
    };
    // Left and right step a month; up and down step a day. From a scroll value of 0.2, Page Up
    // goes to 0.0 and Page Down to 0.5. Letters and Return are not taken.
    const Case cases[] = {
        {K::Space, true, true, 15, 5, -1},       {K::Escape, true, true, 15, 5, -1},
        {K::RightArrow, true, false, 15, 6, -1}, {K::LeftArrow, true, false, 15, 4, -1},
        {K::UpArrow, true, false, 14, 5, -1},    {K::DownArrow, true, false, 16, 5, -1},
        {K::PageUp, true, false, 15, 5, 0.0},    {K::PageDown, true, false, 15, 5, 0.5},
        {K::A, false, false, 15, 5, -1},         {K::Return, false, false, 15, 5, -1},
    };
    DayPopupHooks* handOff = DayPopupHooks::shared();
    ASSERT_TRUE(handOff);
    for (const Case& c : cases) {
        // Each case reopens 15 May and sets the scroll to 0.2, so a close, a step or a scroll of
        // one case cannot affect the next.
        open(15, 5);
        popup()->scroll(0.2);
        // The hand-off returns no event when the popup took the key, and the event itself when the
        // page should handle it.
        const std::optional<kit::Event> back = handOff->keyPressed(keyDown(c.code));
        EXPECT_EQ(!back.has_value(), c.taken) << c.code;
        EXPECT_EQ(!popup()->windowOpen(), c.closes) << c.code;
        EXPECT_EQ(popup()->panel()->isVisible(), !c.closes) << c.code;
        if (!c.closes) {
            EXPECT_EQ(shownDay()->dayNum(), c.day) << c.code;
            EXPECT_EQ(shownDay()->monthNum(), c.month) << c.code;
        }
        if (c.scrollAfter >= 0) {
            EXPECT_NEAR(popup()->scrollValue(), c.scrollAfter, 1e-3) << c.code;
        }
    }
    // Closed, the popup lets every key pass.
    popup()->cancelPopup();
    EXPECT_TRUE(handOff->keyPressed(keyDown(K::Space)).has_value());
}

TEST_F(DayPopupFixture, DayAndMonthStepsCrossMonthEndsAndStayInThePagesYear) {
    fillFromThread(page, {});
    struct Case {
        int day, month;
        const char* action;
        int toDay, toMonth;
    };
    // Month steps clamp to the target month's length: 31 March goes to 30 April. The day before 1
    // March is 29 February because 2024 is a leap year.
    const Case cases[] = {
        {31, 1, "gotoNextDay", 1, 2},
        {1, 3, "gotoPreviousDay", 29, 2},
        {31, 3, "gotoNextMonth", 30, 4},
        {31, 5, "gotoPreviousMonth", 30, 4},
        // The page shows 2024 only: steps out of it leave the popup where it is.
        {31, 12, "gotoNextDay", 31, 12},
        {1, 1, "gotoPreviousDay", 1, 1},
        {15, 12, "gotoNextMonth", 15, 12},
        {15, 1, "gotoPreviousMonth", 15, 1},
    };
    for (const Case& c : cases) {
        open(c.day, c.month);
        kit::Button* button = popup()->buttonForAction(c.action);
        ASSERT_TRUE(button) << c.action;
        button->performClick();
        EXPECT_TRUE(popup()->windowOpen());
        EXPECT_EQ(shownDay()->dayNum(), c.toDay) << c.action << " " << c.day << "." << c.month;
        EXPECT_EQ(shownDay()->monthNum(), c.toMonth) << c.action;
        EXPECT_EQ(shownDay()->yearNum(), 2024);
    }
}

// The popup's colour switch is checked to land in the year-view settings group and nowhere else.
TEST_F(DayPopupFixture, TheColourSwitchIsWrittenIntoTheYearViewSettingsAlone) {
    fillFromThread(page, {timed(3, 11, 10, 0, 11, 0, QStringLiteral("Standup"))});
    auto& defaults = foundation::Defaults::standard();
    QVariantMap before = defaults.dictionaryForKey(PrefGroups::yearView);
    // A foreign key is planted in the group. After the colour key is dropped from both maps,
    // equality shows the click rewrote nothing else.
    before.insert(QStringLiteral("Some Other Key"), 7);
    defaults.setObject(PrefGroups::yearView, before);
    open(11, 3);
    kit::Button* colors = popup()->colorsCheckbox();
    // The state before the click is read from the checkbox, so the test holds whichever value the
    // settings start with.
    const bool was = colors->state() == kit::Button::On;
    colors->performClick();
    // The class-wide setting and both views follow the click at once, without reopening.
    EXPECT_EQ(DayPopupController::useCalendarColors(), !was);
    EXPECT_EQ(popup()->eventsView()->useCalendarColors(), !was);
    EXPECT_EQ(popup()->fulldayView()->useCalendarColors(), !was);
    QVariantMap after = defaults.dictionaryForKey(PrefGroups::yearView);
    EXPECT_EQ(after.value(QStringLiteral("Popup Use CalendarColors")).toBool(), !was);
    after.remove(QStringLiteral("Popup Use CalendarColors"));
    before.remove(QStringLiteral("Popup Use CalendarColors"));
    EXPECT_EQ(after, before);
    // The next opening reads it back.
    DayPopupController::updatePreferences();
    EXPECT_EQ(DayPopupController::useCalendarColors(), !was);
}

TEST_F(DayPopupFixture, OtherOpenersCloseThePopupButItsOwnShowingLeavesItOpen) {
    fillFromThread(page, {});
    open(11, 3);
    // Showing an already open popup again must not toggle it closed.
    popup()->showWindow();
    EXPECT_TRUE(popup()->windowOpen());
    // Another day while open: moved and refilled, no closing.
    open(12, 3);
    EXPECT_EQ(shownDay()->dayNum(), 12);
    int other = 0;
    // The notification's sender is a local int, not the popup, so the popup treats it as another
    // panel opening and closes. `settle()` runs before the check.
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, &other);
    settle();
    EXPECT_FALSE(popup()->windowOpen());
    // The week button closes it and shows the day's week.
    open(12, 3);
    // The week button closes the popup as well.
    popup()->buttonForAction("gotoWeek")->performClick();
    EXPECT_FALSE(popup()->windowOpen());
}

}  // namespace
