// The week view's event menu and its commands: the edit and delete items that
// come and go with the selection, the show toggles, the display-mode commands
// that replace the view, and the Info and Edit commands.

#include "weekview/WeekViewTestSupport.h"

#include "weekview/WeekViewPrint.h"

#include "data/CalendarSources.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"

#include <QCoreApplication>

using namespace wvtest;

namespace {

// Extends the week view fixture with the Work calendar and helpers that put an event into a
// column, read the week view's settings group and list a menu's item tags.
class WeekViewMenusFixture : public WeekViewFixture {
protected:
    // A timed event of Wednesday 15 June 2011 in the view's column of that day.
    EventDayPtr eventOnWednesday(WeekView& view) {
        // The event goes into the year area's cell for the date, not into the view. The matching
        // column then has to be told to reread its list before it can hand the event back.
        yearArea->cellForDate(day(2011, 6, 15))
            ->addEventFromCalendar(
                yvtest::makeEvent(yvtest::berlinAt(2011, 6, 15, 10, 0),
                                  yvtest::berlinAt(2011, 6, 15, 11, 0), QStringLiteral("Review")),
                work);
        // Only the column showing 15 June is refreshed. The result is null when the view shows no
        // such column or the column holds no event after rereading.
        for (WeekdayView* column : view.viewSet()) {
            if (dateOf(column->date()) != QDate(2011, 6, 15)) continue;
            column->eventlistChanged();
            return column->events().empty() ? nullptr : column->events().front();
        }
        return nullptr;
    }
    // Reads one key of the "AppPref WeekView" dictionary in the standard defaults. An absent key
    // gives an invalid QVariant, which reads as false through toBool.
    static QVariant weekPref(const QString& key) {
        return foundation::Defaults::standard()
            .dictionaryForKey(QStringLiteral("AppPref WeekView"))
            .value(key);
    }
    // Tags in menu order, so a comparison checks both which items are present and where they
    // stand.
    static std::vector<int> tags(kit::Menu* menu) {
        std::vector<int> all;
        for (kit::MenuItem* item : menu->itemArray()) all.push_back(item->tag());
        return all;
    }

    CalendarPtr work =
        yvtest::makeCalendar(Calendar::kTypeNormal, true, Qt::blue, QStringLiteral("Work"));
};

}  // namespace

// Opening and closing twice with the same selection must insert the event items once, not once per
// opening.
TEST_F(WeekViewMenusFixture, EventItemsComeOnceWithASelectionAndGoWithTheirSeparator) {
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    kit::Menu* menu = view->contextMenu();
    ASSERT_TRUE(menu);
    const std::vector<int> plain = tags(menu);
    const EventDayPtr event = eventOnWednesday(*view);
    ASSERT_TRUE(event);

    view->selectEvent(event);
    menu->willOpen();
    menu->didClose();
    menu->willOpen();
    menu->didClose();
    // Expected layout: the plain tags with Edit, Delete and their separator inserted at
    // kEventItemsIndex. The separator therefore sits at kEventItemsIndex + 2.
    std::vector<int> expected = plain;
    expected.insert(
        expected.begin() + WeekView::kEventItemsIndex,
        {WeekView::kTagEditEvent, WeekView::kTagDeleteEvent, WeekView::kTagEventItemsSeparator});
    EXPECT_EQ(tags(menu), expected);
    EXPECT_TRUE(menu->itemAtIndex(WeekView::kEventItemsIndex + 2)->isSeparatorItem());
    EXPECT_TRUE(menu->itemWithTag(WeekView::kTagEditEvent)->validate());

    // With the selection cleared, one opening removes all three items, separator included, leaving
    // the menu as it was before any selection.
    view->selectEvent(nullptr);
    menu->willOpen();
    menu->didClose();
    EXPECT_EQ(tags(menu), plain);
}

TEST_F(WeekViewMenusFixture, ShowTogglesWriteTheGroupAndReachTheColumns) {
    // columnsRead is a plain function pointer, so each column setting is read through a static
    // accessor of WeekdayView rather than from one column.
    struct Case {
        int tag;
        const char* key;
        bool (*columnsRead)();
    };
    const Case cases[] = {
        {WeekView::kTagShowColors, "Event Use CalendarColor", &WeekdayView::useCalendarColors},
        {WeekView::kTagShowHolidays, "Show Holidays", &WeekdayView::showHolidays},
        {WeekView::kTagShowBirthdays, "Show Birthdays", &WeekdayView::showBirthdays},
    };
    // An unrelated key is written into the group before the view exists. The final check then
    // shows that a toggle rewrites its own key without dropping the others.
    setWeekPref(QStringLiteral("Accelerate Scroll"), 2.5);
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        kit::MenuItem* item = view->showToggleItem(c.tag);
        ASSERT_TRUE(item);
        const bool before = weekPref(key).toBool();
        EXPECT_EQ(item->state() == kit::MenuItem::On, before);
        // Two clicks per toggle: the first flips the stored value, the second restores it, so the
        // next case starts from the defaults as they were.
        for (const bool expected : {!before, before}) {
            ASSERT_TRUE(item->performAction());
            EXPECT_EQ(weekPref(key).toBool(), expected);
            EXPECT_EQ(item->state() == kit::MenuItem::On, expected);
            EXPECT_EQ(c.columnsRead(), expected);
        }
    }
    // The rest of the group is kept.
    EXPECT_EQ(weekPref(QStringLiteral("Accelerate Scroll")).toDouble(), 2.5);
}

TEST_F(WeekViewMenusFixture, ShowTogglesFollowSettingsReadAgain) {
    const char* keys[] = {"Event Use CalendarColor", "Show RelativeInYear", "Show Holidays",
                          "Show Birthdays"};
    // Parallel to keys: entry i of each array belongs to the same toggle, and the loop bound of 4
    // matches both.
    const int tags[] = {WeekView::kTagShowColors, WeekView::kTagShowRelativeWeeks,
                        WeekView::kTagShowHolidays, WeekView::kTagShowBirthdays};
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        const QString key = QString::fromLatin1(keys[i]);
        kit::MenuItem* item = view->showToggleItem(tags[i]);
        ASSERT_TRUE(item);
        const bool before = weekPref(key).toBool();
        // The settings change elsewhere (the preferences, a synced file) and
        // are read again: the item shows the new value, and the first click
        // writes the opposite of it.
        setWeekPref(key, !before);
        // updatePreferences rereads the group, so the item's state follows the value written
        // behind the view's back.
        view->updatePreferences();
        EXPECT_EQ(item->state() == kit::MenuItem::On, !before);
        ASSERT_TRUE(item->performAction());
        EXPECT_EQ(weekPref(key).toBool(), before);
    }
}

TEST_F(WeekViewMenusFixture, WeeksOfTheYearBarGivesItsPointsBackAtOnce) {
    setWeekPref(QStringLiteral("Show RelativeInYear"), true);
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    kit::MenuItem* item = view->showToggleItem(WeekView::kTagShowRelativeWeeks);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->state(), kit::MenuItem::On);
    // The first column's height with the bar shown. Hiding the bar must give that column exactly
    // kRelativeBarRoom more, and showing it again must take exactly that back.
    const double withBar = view->viewSet().front()->frame().height();
    const QImage barShown = view->renderToImage();

    ASSERT_TRUE(item->performAction());
    EXPECT_FALSE(weekPref(QStringLiteral("Show RelativeInYear")).toBool());
    EXPECT_FALSE(view->showRelativeInYear());
    EXPECT_EQ(view->viewSet().front()->frame().height(), withBar + WeekView::kRelativeBarRoom);
    const QImage barGone = view->renderToImage();
    // Both renderings are saved before the comparison, so they can be looked at even when the
    // check fails.
    testsupport::saveForInspection(barShown, QStringLiteral("week-menus-bar-shown"));
    testsupport::saveForInspection(barGone, QStringLiteral("week-menus-bar-gone"));
    EXPECT_NE(barShown, barGone);

    ASSERT_TRUE(item->performAction());
    EXPECT_TRUE(view->showRelativeInYear());
    EXPECT_EQ(view->viewSet().front()->frame().height(), withBar);
}

TEST_F(WeekViewMenusFixture, ModeCommandWritesTheModeAndHandsOverADeafView) {
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    kit::MenuItem mainItems[4];
    for (int mode = 1; mode <= 4; ++mode) view->setMainMenuModeItem(mode, &mainItems[mode - 1]);
    // Loading the preferences sets the states of the main menu items that were just attached.
    view->quickLoadPreferences();
    const EventDayPtr event = eventOnWednesday(*view);
    view->selectEvent(event);

    // The shown mode changes nothing.
    ASSERT_TRUE(view->gui_miItem(1)->performAction());
    // exchanged stays null when no replacement view has been handed to the year area.
    EXPECT_EQ(yearArea->exchanged, nullptr);
    EXPECT_EQ(view->selection(), event);

    ASSERT_TRUE(view->gui_miItem(4)->performAction());
    EXPECT_EQ(weekPref(QStringLiteral("Display Mode")).toInt(), 4);
    EXPECT_EQ(view->selection(), nullptr);
    auto* fresh = qobject_cast<WeekView*>(yearArea->exchanged.data());
    ASSERT_TRUE(fresh);
    // The test takes ownership of the replacement view, so it is deleted when the test ends.
    std::unique_ptr<WeekView> owned(fresh);
    EXPECT_EQ(fresh->displayMode(), 4);
    // Mode 4 builds a view of five columns.
    EXPECT_EQ(fresh->viewSet().size(), 5u);
    for (int mode = 1; mode <= 4; ++mode) {
        // Only mode 4's items are On, both in the registered main menu items and in the fresh
        // view's own items.
        const int on = mode == 4 ? kit::MenuItem::On : kit::MenuItem::Off;
        EXPECT_EQ(mainItems[mode - 1].state(), on) << mode;
        EXPECT_EQ(fresh->gui_miItem(mode)->state(), on) << mode;
    }
    // The new view's menus act on it, not on the one it replaced.
    ASSERT_TRUE(fresh->contextMenu());
    EXPECT_EQ(fresh->gui_miItem(1)->target(), fresh);

    // Only the new view follows the notifications: a change of the shown
    // calendars clears a selection in it and leaves the old one alone.
    view->selectAndKeepEvent(event);
    const EventDayPtr freshEvent = eventOnWednesday(*fresh);
    ASSERT_TRUE(freshEvent);
    fresh->selectAndKeepEvent(freshEvent);
    foundation::NotificationCenter::defaultCenter().post(
        CalendarSources::calendarSelectionChangedNotification);
    // Runs the queued notification handlers so their effect can be checked synchronously.
    EXPECT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(view->selection(), event);
    EXPECT_EQ(fresh->selection(), nullptr);
}

TEST_F(WeekViewMenusFixture, NextModeCyclesThroughTheFourModes) {
    // Pairs of starting mode and expected next mode: 1 goes to 2 and 3 to 4, 4 wraps to 1, and 5,
    // outside the four modes, also gives 1.
    const std::pair<int, int> cases[] = {{1, 2}, {3, 4}, {4, 1}, {5, 1}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from);
        // Reset before each case, so a view handed over in an earlier case is not read as this
        // case's result.
        yearArea->exchanged = nullptr;
        auto view = makeView(1000, 700, from, day(2011, 6, 15));
        view->nextDisplayMode();
        EXPECT_EQ(weekPref(QStringLiteral("Display Mode")).toInt(), to);
        auto* fresh = qobject_cast<WeekView*>(yearArea->exchanged.data());
        ASSERT_TRUE(fresh);
        std::unique_ptr<WeekView> owned(fresh);
        EXPECT_EQ(fresh->displayMode(), to);
    }
}

TEST_F(WeekViewMenusFixture, EditOpensTheEditorOfTheSelectedEventButNotOfAMark) {
    // An editor that counts what it was asked to open.
    struct CountedEditor final : EventEditorHooks {
        int shown = 0;
        calstore::EventPtr asked;
        void showWindowForEvent(const calstore::EventPtr& e, QObject*) override {
            asked = e;
            ++shown;
        }
        bool showWindowForNewEvent(const calstore::EventPtr&, QObject*) override { return false; }
    };
    auto editor = std::make_shared<CountedEditor>();
    EventEditorHooks::setShared(editor);
    // The destructor unregisters the editor when the test's scope ends, including when an ASSERT
    // returns early.
    struct Unregister {
        ~Unregister() { EventEditorHooks::setShared(nullptr); }
    } unregister;
    // References into the shared editor, so every check reads its live counters.
    const int& shown = editor->shown;
    const calstore::EventPtr& asked = editor->asked;
    auto view = makeView(1000, 700, 1, day(2011, 6, 15));
    // Without a selection, the edit command opens nothing.
    view->cmiEditEvent(nullptr);
    EXPECT_EQ(shown, 0);

    const EventDayPtr event = eventOnWednesday(*view);
    view->selectEvent(event);
    view->menuCommandEdit(QVariant());
    EXPECT_EQ(shown, 1);
    // The editor receives the calendar event behind the selected day entry.
    EXPECT_EQ(asked, event->event());

    // A view too low for the details opens nothing.
    view->setFrame(QRectF(0, 0, 1000, 200));
    view->menuCommandEdit(QVariant());
    EXPECT_EQ(shown, 1);

    view->setFrame(QRectF(0, 0, 1000, 700));
    // A mark is not editable even in a view of full height, so the count stays at 1.
    event->setIsMark(true);
    view->cmiEditEvent(nullptr);
    EXPECT_EQ(shown, 1);
}

// -- The printed week

TEST_F(WeekViewMenusFixture, PrintViewShowsTheLiveDaysFromSixAndHasNoMenus) {
    setWeekPref(QStringLiteral("Show RelativeInYear"), false);
    // A live view in mode 2 with one main menu item registered, scrolled to hour 15, against which
    // the print view is compared.
    auto live = makeView(1000, 700, 2, day(2011, 6, 15));
    kit::MenuItem mainItem;
    live->setMainMenuModeItem(2, &mainItem);
    live->quickLoadPreferences();
    ASSERT_EQ(mainItem.state(), kit::MenuItem::On);
    eventOnWednesday(*live);
    // Scrolls without animation; liveY records the position the print view must leave untouched.
    live->scrollToHourAnimate(15, false);
    const double liveY = live->viewSet().front()->eventsView()->frame().y();

    std::unique_ptr<WeekViewPrint> print(
        WeekViewPrint::printViewForWeekView(live.get(), QSizeF(2400, 1700)));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->frame(), QRectF(0, 0, 2400, 1700));
    EXPECT_EQ(print->contextMenu(), nullptr);
    EXPECT_EQ(print->gui_mainmiItem(2), nullptr);
    ASSERT_EQ(print->viewSet().size(), live->viewSet().size());
    // Each printed column shares its data cell with the live column at the same index.
    for (size_t i = 0; i < print->viewSet().size(); ++i)
        EXPECT_EQ(print->viewSet()[i]->dataCell(), live->viewSet()[i]->dataCell());
    // Its preferences touch no item of the live view's menus.
    mainItem.setState(kit::MenuItem::Mixed);
    print->quickLoadPreferences();
    EXPECT_EQ(mainItem.state(), kit::MenuItem::Mixed);
    kit::Event click = kit::Event::mouseEvent(kit::EventType::RightMouseDown, QPointF(500, 300));
    EXPECT_EQ(print->menuForEvent(click), nullptr);

    // The offscreen window is where the print view lays itself out. Its shown hour starts at
    // kFirstHour.
    print->openCacheWin();
    ASSERT_TRUE(print->offscreenWindow());
    EXPECT_EQ(print->shownHour(), WeekViewPrint::kFirstHour);
    WeekdayView* first = print->viewSet().front();
    // The page is high enough for the whole day: hour 6 shows as far down as
    // the hours can go.
    EXPECT_TRUE(first->hourIsVisible(6.0));
    // The events view is placed at the position scrolling to hour 6 would give.
    EXPECT_EQ(first->eventsView()->frame().y(),
              first->yPosForScrollPercent(first->scrollPercentForHour(6.0)));
    // No picture is taken: the columns stay to print themselves.
    print->loadCacheImage();
    EXPECT_TRUE(print->cachedView().isNull());
    EXPECT_FALSE(first->isHidden());
    // The printed part of the paper described upright still gives a page
    // across it, at its own size, and the whole day fits on it in lower hours.
    print->adjustSizeTo(QSizeF(523, 770));
    EXPECT_EQ(print->frame().size(), QSizeF(770, 523));
    // In the lower page the hour height shrinks below the default but not under
    // kLeastPrintedHourHeight, and hours 0.5 through 23 all show.
    EXPECT_LT(first->hourHeight(), WeekdayView::kDefaultHourHeight);
    EXPECT_GE(first->hourHeight(), WeekViewPrint::kLeastPrintedHourHeight);
    EXPECT_TRUE(first->hourIsVisible(0.5));
    EXPECT_TRUE(first->hourIsVisible(23.0));
    // Exactly one page, numbered 1, covering the whole frame.
    int firstPage = 0, count = 0;
    ASSERT_TRUE(print->knowsPageRange(firstPage, count));
    EXPECT_EQ(std::make_pair(firstPage, count), std::make_pair(1, 1));
    EXPECT_EQ(print->rectForPage(1), print->frame());
    testsupport::saveForInspection(print->renderToImage(), QStringLiteral("week-print-page-view"));
    print->purgeCacheImage();

    // The live view keeps its hours.
    EXPECT_EQ(live->viewSet().front()->eventsView()->frame().y(), liveY);
}
