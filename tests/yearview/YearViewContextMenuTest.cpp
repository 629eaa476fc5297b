// The centre year page's context menu: the selection block inserted, refreshed
// and removed by tags, marker states and the commands they choose, the delete
// submenu carrying calendars by UID through the confirmation sheet, and the
// display toggles written to the year view's settings.

#include "YearViewPageWorld.h"

#include "platform/kit/Alert.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "shell/MainSplitView.h"
#include "yearview/YearViewScroller.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace yvpage;
using yvtest::makeAllDay;
using S = YearViewScroller;

namespace {

// Builds a window holding a split view, a year pane above a week view, and a scroller in the pane.
// It then takes the page at index 1 and the scroller's context menu, which every test opens
// through open().
class YearViewContextMenuFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // Animations are made instant for this fixture, and TearDown switches that back off.
        kit::Animation::setInstantForTesting(true);
        YearViewScroller::Services s;
        // Starting population does nothing, and populating runs the model's offscreen update
        // inside the call. Pages therefore fill without waiting for background work.
        s.startPopulatingView = [](YearView*) {};
        s.populateView = [](YearView* page) { page->model()->threadedUpdateViewOffscreen(); };
        YearViewScroller::changeServices([&](auto& installed) { installed = s; });
        window = std::make_unique<kit::Window>(QRectF(100, 100, 900, 700));
        auto* split = new MainSplitView(QRectF(0, 0, 900, 700));
        window->setContentView(split);
        auto* yearPane = new kit::View(QRectF(0, 0, 900, 400));
        auto* week = new kit::View(QRectF(0, 400, 900, 300));
        split->addSubview(yearPane);
        split->addSubview(week);
        // awakeFromNib runs only after both panes have been added to the split view.
        split->awakeFromNib();
        scroller = new YearViewScroller(yearPane->bounds());
        yearPane->addSubview(scroller);
        scroller->setWeekSubview(week);
        scroller->setSplitSuperview(split);
        // The year pages are set up once the week view and the split view are known to the
        // scroller.
        scroller->setYearSubviews();
        window->makeKeyAndOrderFront();
        page = scroller->yearView(1);
        ASSERT_TRUE(page);
        // The page is drawn once before the menu is fetched, so its cells exist when days are
        // highlighted.
        render(page);
        menu = scroller->contextMenu();
        ASSERT_TRUE(menu);
    }
    // The services are cleared before the window goes, so no later test sees this fixture's
    // populate hooks. The window is then destroyed before the base fixture tears down.
    void TearDown() override {
        YearViewScroller::changeServices([](auto& installed) { installed = {}; });
        kit::Animation::setInstantForTesting(false);
        window.reset();
        PageFixture::TearDown();
    }
    // Replaces the highlight with exactly the given (day, month) pairs. An empty list leaves
    // nothing selected.
    void select(std::initializer_list<std::pair<int, int>> days) {
        page->deHighlightAll();
        for (const auto& [day, month] : days)
            page->setHighlightStatusForDayMonthHighlight(day, month, 1);
    }
    // One opening and closing of the menu.
    void open() {
        menu->willOpen();
        menu->didClose();
    }
    // The tags of the top-level items, in menu order.
    std::vector<int> tags() const {
        std::vector<int> out;
        for (kit::MenuItem* item : menu->itemArray()) out.push_back(item->tag());
        return out;
    }
    // Finds the item in the submenu of the item with that tag, matched by title. Where titles
    // repeat, the UID-based lookups are used instead.
    kit::MenuItem* subItem(int tag, const QString& title) const {
        kit::Menu* sub = menu->itemWithTag(tag)->submenu();
        return sub->itemWithTitle(title);
    }
    // The location that ties an event to the marker with this UID.
    static QString mark(const QString& uid) { return QStringLiteral("Zolt:") + uid; }

    YearViewScroller* scroller = nullptr;
    YearView* page = nullptr;
    kit::Menu* menu = nullptr;
};

// Without a selection only the six display items appear. A single day adds six items for notes,
// marks and deletion.
TEST_F(YearViewContextMenuFixture, TheSelectionBlockFollowsTheSelection) {
    const std::vector<int> fixed{S::kTagShowEvents,    S::kTagColorizeEvents, S::kTagShowHolidays,
                                 S::kTagShowBirthdays, S::kTagShowNotes,      S::kTagCustomizeView};
    open();
    EXPECT_EQ(tags(), fixed);

    const int year = page->year();
    select({{4, 5}});
    open();
    std::vector<int> one = fixed;
    for (int t : {S::kTagEditNotes, S::kTagMarkAs, S::kTagRemoveMarks, S::kTagMarkSeparator,
                  S::kTagDeleteEvents, S::kTagDeleteSeparator})
        one.push_back(t);
    EXPECT_EQ(tags(), one);

    select({{4, 5}, {5, 5}, {6, 5}});
    open();
    std::vector<int> several = one;
    // Index 6 is the first added item, kTagEditNotes, which several selected days drop: notes are
    // edited for one day only.
    several.erase(several.begin() + 6);
    EXPECT_EQ(tags(), several);
    // The delete submenu holds the "all calendars" entry plus one item per calendar.
    EXPECT_EQ(menu->itemWithTag(S::kTagDeleteEvents)->submenu()->numberOfItems(),
              1 + int(delegate->calendarSources->allCalendars().size()));

    select({});
    open();
    EXPECT_EQ(tags(), fixed);
    // Changing the selection and reopening the menu does not move the page to another year.
    EXPECT_EQ(page->year(), year);
}

// Across the three selected days, a marker found on two of them shows Mixed, one found on all
// three shows On, and an unused one shows Off.
TEST_F(YearViewContextMenuFixture, MarkerItemsShowTheirStateAndChooseMarkOrRemove) {
    const int y = page->year();
    fillFromThread(page, {{makeAllDay(y, 5, 4, "V", mark(kMarkerShade)), markers},
                          {makeAllDay(y, 5, 5, "V", mark(kMarkerShade)), markers},
                          {makeAllDay(y, 5, 4, "G", mark(kMarkerDot)), markers},
                          {makeAllDay(y, 5, 5, "G", mark(kMarkerDot)), markers},
                          {makeAllDay(y, 5, 6, "G", mark(kMarkerDot)), markers}});
    select({{4, 5}, {5, 5}, {6, 5}});
    open();
    kit::MenuItem* vacation = subItem(S::kTagMarkAs, QStringLiteral("Vacation"));
    kit::MenuItem* gym = subItem(S::kTagMarkAs, QStringLiteral("Gym"));
    kit::MenuItem* travel = subItem(S::kTagMarkAs, QStringLiteral("Travel"));
    ASSERT_TRUE(vacation && gym && travel);
    EXPECT_EQ(vacation->state(), kit::MenuItem::Mixed);
    EXPECT_EQ(gym->state(), kit::MenuItem::On);
    EXPECT_EQ(travel->state(), kit::MenuItem::Off);
    EXPECT_TRUE(menu->itemWithTag(S::kTagMarkAs)->isEnabled());

    // Choosing a Mixed item marks the whole selection, and all three days are passed on.
    EXPECT_TRUE(vacation->performAction());
    EXPECT_EQ(log->count("startMarkingDays"), 1);
    EXPECT_EQ(log->lastDays.size(), 3u);
    // Choosing an On item removes that marker's marks instead of marking again.
    EXPECT_TRUE(gym->performAction());
    EXPECT_EQ(log->count("startRemovingMarksOfMarker"), 1);
    // Remove Marks clears every marker's marks from the selected days.
    EXPECT_TRUE(menu->itemWithTag(S::kTagRemoveMarks)->performAction());
    EXPECT_EQ(log->count("startRemovingAllMarksFromDays"), 1);
}

// Two markers titled alike: each item stands for its own marker by UID, with
// its own state, and marks or unmarks with it.
TEST_F(YearViewContextMenuFixture, MarkerItemsStandForTheirMarkerByUID) {
    // kMarkerBar now carries the same title as kMarkerDot, so the two items can only be told apart
    // by the UID each carries.
    delegate->calendarSources->markerWithUID(kMarkerBar)->setTitle(QStringLiteral("Gym"));
    const int y = page->year();
    fillFromThread(page, {{makeAllDay(y, 5, 4, "G", mark(kMarkerDot)), markers}});
    select({{4, 5}});
    open();
    kit::Menu* sub = menu->itemWithTag(S::kTagMarkAs)->submenu();
    kit::MenuItem* dot = sub->itemAtIndex(sub->indexOfItemWithRepresentedObject(kMarkerDot));
    kit::MenuItem* bar = sub->itemAtIndex(sub->indexOfItemWithRepresentedObject(kMarkerBar));
    ASSERT_TRUE(dot && bar);
    EXPECT_EQ(dot->title(), bar->title());
    EXPECT_EQ(dot->state(), kit::MenuItem::On);
    EXPECT_EQ(bar->state(), kit::MenuItem::Off);

    EXPECT_TRUE(bar->performAction());
    EXPECT_EQ(log->count("startMarkingDays"), 1);
    // The marker's UID, not its title, is what the command receives.
    EXPECT_EQ(log->lastText, kMarkerBar);
    EXPECT_TRUE(dot->performAction());
    EXPECT_EQ(log->count("startRemovingMarksOfMarker"), 1);
    EXPECT_EQ(log->lastText, kMarkerDot);
}

// Two calendars titled alike and one titled like the "all calendars" entry:
// each deletes from itself, named by UID.
TEST_F(YearViewContextMenuFixture, TheDeleteSubmenuCarriesCalendarsByUID) {
    // home is given work's title, and holidays the title of the "all calendars" entry. Only the
    // UID passed on keeps them apart; the sheet text quotes each title.
    home->setTitle(QStringLiteral("Work"));
    holidays->setTitle(QStringLiteral("From All Calendars"));
    select({{4, 5}, {9, 5}});
    open();
    kit::Menu* sub = menu->itemWithTag(S::kTagDeleteEvents)->submenu();
    struct Case {
        int index;
        QString expected;
        QString phrase;
    };
    const Case cases[] = {{sub->indexOfItemWithTag(S::kTagDeleteFromAll), QStringLiteral("(all)"),
                           QStringLiteral("from all calendars")},
                          {sub->indexOfItemWithRepresentedObject(QStringLiteral("work")),
                           QStringLiteral("work"), QStringLiteral("“Work”")},
                          {sub->indexOfItemWithRepresentedObject(QStringLiteral("home")),
                           QStringLiteral("home"), QStringLiteral("“Work”")},
                          {sub->indexOfItemWithRepresentedObject(QStringLiteral("holidays")),
                           QStringLiteral("holidays"), QStringLiteral("“From All Calendars”")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        ASSERT_GE(c.index, 0);
        // Each item is chosen twice. Cancel first must leave the deletion count unchanged, then OK
        // must raise it by one.
        const int before = log->count("startDeletingEventsFromDays");
        ASSERT_TRUE(sub->itemAtIndex(c.index)->performAction());
        ASSERT_TRUE(scroller->deleteEventsSheet());
        EXPECT_TRUE(scroller->deleteEventsText().contains(c.phrase));
        // Cancel deletes nothing.
        scroller->deleteEventsCancel(nullptr);
        EXPECT_FALSE(scroller->deleteEventsSheet());
        EXPECT_EQ(log->count("startDeletingEventsFromDays"), before);
        ASSERT_TRUE(sub->itemAtIndex(c.index)->performAction());
        scroller->deleteEventsOk(nullptr);
        // After OK, the confirmation sheet is gone from the window.
        EXPECT_FALSE(kit::Sheet::attachedSheet(window.get()));
        ASSERT_EQ(log->count("startDeletingEventsFromDays"), before + 1);
        EXPECT_EQ(log->lastText, c.expected);
        // Both selected days, 4 and 9 May, are passed to the deletion.
        EXPECT_EQ(log->lastDays.size(), 2u);
    }
}

// A hidden calendar's events are not what the user sees, and a read-only
// calendar's (a subscription, the birthdays) cannot be changed: its item in the
// delete submenu cannot be chosen, and nothing asks to delete from it.
TEST_F(YearViewContextMenuFixture, AHiddenOrReadOnlyCalendarCannotBeChosenForDeleting) {
    const calstore::CalendarPtr writable = home->calendar();
    // A copy of home's calendar typed as a subscription, used to make home read-only without
    // changing its UID.
    auto subscription = std::make_shared<calstore::Calendar>(*writable);
    subscription->setType(calstore::CalendarTypeSubscription);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"hidden", [&] { home->setSelected(false); }, [&] { home->setSelected(true); }},
        {"read-only", [&] { home->setCalendar(subscription); },
         [&] { home->setCalendar(writable); }},
    };
    select({{4, 5}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        open();
        kit::Menu* sub = menu->itemWithTag(S::kTagDeleteEvents)->submenu();
        // Enabled states are recomputed after the calendar changed, since the menu was built by
        // open().
        sub->validateItems();
        kit::MenuItem* homeItem =
            sub->itemAtIndex(sub->indexOfItemWithRepresentedObject(QStringLiteral("home")));
        kit::MenuItem* workItem =
            sub->itemAtIndex(sub->indexOfItemWithRepresentedObject(QStringLiteral("work")));
        ASSERT_TRUE(homeItem && workItem);
        EXPECT_FALSE(homeItem->isEnabled());
        EXPECT_TRUE(workItem->isEnabled());
        EXPECT_TRUE(sub->itemWithTag(S::kTagDeleteFromAll)->isEnabled());
        // The disabled item's action returns false and brings up no sheet.
        EXPECT_FALSE(homeItem->performAction());
        EXPECT_FALSE(scroller->deleteEventsSheet());

        bool deleted = false;
        // Asking for the deletion directly is refused in the same way: false, no sheet, and the
        // callback is never run.
        EXPECT_FALSE(scroller->askToDeleteEventsFrom(
            YearViewEventLoader::DeletionCalendars::calendarWithUID("home"),
            [&](const auto&) { deleted = true; }));
        EXPECT_FALSE(scroller->deleteEventsSheet());

        // Shown and writable again, it is offered and asked about like the others.
        c.undo();
        sub->validateItems();
        EXPECT_TRUE(homeItem->isEnabled());
        // Once home is restored, the question is asked and quotes its title. Cancel leaves the
        // callback unrun.
        ASSERT_TRUE(scroller->askToDeleteEventsFrom(
            YearViewEventLoader::DeletionCalendars::calendarWithUID("home"),
            [&](const auto&) { deleted = true; }));
        ASSERT_TRUE(scroller->deleteEventsSheet());
        EXPECT_TRUE(scroller->deleteEventsText().contains(QStringLiteral("“Home”")));
        scroller->deleteEventsCancel(nullptr);
        EXPECT_FALSE(deleted);
        // With ClickedDay the question speaks of "this day", and OK runs the callback.
        ASSERT_TRUE(scroller->askToDeleteEventsFrom(
            YearViewEventLoader::DeletionCalendars::calendarWithUID("home"),
            [&](const auto&) { deleted = true; }, S::DeletedDays::ClickedDay));
        EXPECT_TRUE(scroller->deleteEventsText().contains(QStringLiteral("this day")));
        scroller->deleteEventsOk(nullptr);
        EXPECT_TRUE(deleted);
    }
}

// The main window goes (closed, or torn down as at a test program's end)
// while the "delete the events of this day" question is still up: the question
// is answered as Cancel, nothing is deleted, and the question goes once.
TEST_F(YearViewContextMenuFixture, AWindowGoingWithTheDeleteQuestionUpAnswersItAsCancel) {
    // Closed comes before destroyed, because destroying the window leaves nothing for a later
    // round.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        select({{4, 5}});
        bool deleted = false;
        ASSERT_TRUE(scroller->askToDeleteEventsFrom(
            YearViewEventLoader::DeletionCalendars::allCalendars(),
            [&](const auto&) { deleted = true; }, S::DeletedDays::ClickedDay));
        // Both the alert and its sheet window are watched through QPointer so their deletion can
        // be seen.
        QPointer<kit::Alert> question = scroller->deleteEventsSheet();
        ASSERT_TRUE(question);
        QPointer<kit::Window> sheet = kit::Sheet::attachedSheet(window.get());
        ASSERT_TRUE(sheet);
        if (destroyed) {
            window.reset();
        } else {
            window->close();
            EXPECT_FALSE(scroller->deleteEventsSheet());
            EXPECT_FALSE(kit::Sheet::attachedSheet(window.get()));
        }
        EXPECT_FALSE(deleted);
        EXPECT_EQ(log->count("startDeletingEventsFromDays"), 0);
        EXPECT_FALSE(kit::Sheet::anyAttached());
        // Both objects are deleted through deferred deletion. Flushing those events must leave
        // both pointers null, which shows the question went once and was not leaked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(question);
        EXPECT_FALSE(sheet);
        // A closed window still exists and is shown again for the next round.
        if (!destroyed) window->makeKeyAndOrderFront();
    }
}

// Each toggle's state follows its key in the year-view settings group. Choosing it writes the
// flipped value back while keeping keys written into the group meanwhile.
TEST_F(YearViewContextMenuFixture, TogglesFlipTheirSettingAndKeepTheRestOfTheGroup) {
    auto& defaults = foundation::Defaults::standard();
    const QString group = QStringLiteral("AppPref YearView");
    const std::pair<int, const char*> toggles[] = {
        {S::kTagShowEvents, "Event Show Events"},
        {S::kTagColorizeEvents, "Event Use CalendarColor"},
        {S::kTagShowHolidays, "Show Holiday Text"},
        {S::kTagShowBirthdays, "Show Birthdays"},
        {S::kTagShowNotes, "Show Notes Hints"}};
    // The scroller reads the settings now, so the item states match the group read below.
    scroller->loadPreferences();
    for (const auto& [tag, key] : toggles) {
        SCOPED_TRACE(key);
        const QString k = QString::fromLatin1(key);
        QVariantMap prefs = defaults.dictionaryForKey(group);
        const bool before = prefs.value(k).toBool();
        kit::MenuItem* item = menu->itemWithTag(tag);
        EXPECT_EQ(item->state(), before ? kit::MenuItem::On : kit::MenuItem::Off);
        // Changed elsewhere meanwhile: kept.
        prefs.insert(QStringLiteral("Written Elsewhere"), k);
        defaults.setObject(group, prefs);
        ASSERT_TRUE(item->performAction());
        const QVariantMap after = defaults.dictionaryForKey(group);
        EXPECT_EQ(after.value(k).toBool(), !before);
        EXPECT_EQ(after.value(QStringLiteral("Written Elsewhere")).toString(), k);
        EXPECT_EQ(item->state(), before ? kit::MenuItem::Off : kit::MenuItem::On);
    }
}

}  // namespace
