// The find panel: the search decision, the option controls, re-searching after
// changes, the results list and the deletion of found events.

#include "data/EventFinder.h"
#include "data/MyDate.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/YearViewEventLoaderTestSupport.h"
#include "events/EventHoverController.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Event.h"
#include "platform/kit/Image.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "shell/ApplicationKeys.h"
#include "shell/CollapsablePanel.h"
#include "sources/FindPanelController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <thread>

using namespace loadertest;

namespace {

// Events are written to store files through the loader fixture; the finder reads its year pages
// from pages, which stays empty unless a test fills it, so searches find nothing unless a test
// adds pages.
class FindPanelFixture : public LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        EventFinder::setYearPagesProvider(
            [this] { return std::vector<YearViewTargetPtr>(pages.begin(), pages.end()); });
    }
    void TearDown() override {
        // The running search is cancelled and awaited before the controller is reset and the
        // provider cleared, so neither is removed while the engine is still at work.
        EventFinder::sharedEventFinder()->cancel();
        testsupport::waitUntil([] { return !EventFinder::sharedEventFinder()->isActive(); });
        FindPanelController::resetSharedWinController();
        EventFinder::setYearPagesProvider(nullptr);
        LoaderFixture::TearDown();
    }
    FindPanelController* panel() {
        auto* p = FindPanelController::sharedWinController();
        // An open panel is not shown again, since showWindow sets it back to quick mode and
        // empties it.
        if (!p->windowOpen()) p->showWindow();
        return p;
    }
    // Lets the engine finish and its reports arrive.
    void settle() {
        testsupport::waitUntil([] { return !EventFinder::sharedEventFinder()->isActive(); });
        // Reports from the search thread arrive as queued calls, so they are run once the engine
        // has stopped.
        testsupport::runQueuedCalls();
    }
    EventDayPtr recordOf(const QString& uid) {
        // Only the first stored event with the UID is used, and its calendar is taken from the
        // source list by the calendar's UID; with no such event it answers null.
        const auto events = eventsWithUID(uid);
        if (events.isEmpty()) return nullptr;
        EventDayPtr r = EventDay::eventDayFromCalEvent(events.first());
        r->setCalendar(sources->calendarWithUID(events.first()->calendar()->uid()));
        return r;
    }
    // The open panel listing one timed event of "work" per UID, in order.
    FindPanelController* panelListing(const QStringList& uids) {
        // Each UID becomes a one-hour event on 7 March 2011 in work, and the results are added in
        // the order given, so result i is uids[i].
        for (const QString& uid : uids)
            writeTimed(QStringLiteral("work"), uid, QStringLiteral("20110307T090000"),
                       QStringLiteral("20110307T100000"));
        open();
        FindPanelController* p = panel();
        for (const QString& uid : uids) p->searchFoundEvent(recordOf(uid));
        return p;
    }
    std::vector<std::shared_ptr<YearViewTarget>> pages;
};

TEST_F(FindPanelFixture, SearchDecisionTable) {
    open();
    enum class Outcome { Cancelled, Nothing, Narrowed, NewSearch };
    struct Case {
        const char* name;
        bool optionsChanged;
        bool confirm;  // through the search field instead of find
        QString text;
        Outcome outcome;
    };
    const Case cases[] = {
        {"empty", false, false, QString(), Outcome::Cancelled},
        {"same", false, false, QStringLiteral("abc"), Outcome::Nothing},
        {"extended", false, false, QStringLiteral("abcd"), Outcome::Narrowed},
        {"shortened", false, false, QStringLiteral("ab"), Outcome::NewSearch},
        {"case changed", false, false, QStringLiteral("ABCd"), Outcome::NewSearch},
        {"options changed", true, false, QStringLiteral("abcd"), Outcome::NewSearch},
        {"confirmed again", false, true, QStringLiteral("abc"), Outcome::NewSearch},
    };
    auto finder = EventFinder::sharedEventFinder();
    for (const Case& c : cases) {
        FindPanelController* p = panel();
        // The panel is shown afresh by panel() in each round, because the round before closed it
        // at its end.
        p->find(QStringLiteral("abc"));  // the first request after opening searches afresh
        settle();
        ASSERT_FALSE(p->searchOptionsChanged()) << c.name;
        // With no year pages the search finds nothing, so this placeholder is the only row; kept
        // tells whether the request left the list as it was, and a changed generation tells
        // whether the engine started again.
        const auto marker = std::make_shared<EventDay>();
        p->searchFoundEvent(marker);
        // Toggling the first filter checkbox marks the options as changed, which forces a new
        // search even for the narrowing text "abcd".
        if (c.optionsChanged) p->searchFilterChanged(p->filterCheckbox(0));
        const std::uint64_t before = finder->generation();
        if (c.confirm) {
            p->searchField()->setStringValue(c.text);
            // Confirming the same "abc" in the search field starts a new search, where find with
            // the same text does nothing.
            p->findEnterPressed();
        } else {
            p->find(c.text);
        }
        const bool kept = p->results().size() == 1;
        const bool restarted = finder->generation() != before;
        switch (c.outcome) {
            case Outcome::Cancelled:
                EXPECT_FALSE(kept) << c.name;
                // The empty text cancels: footer and progress are hidden and the search string is
                // cleared.
                EXPECT_TRUE(p->footer()->isHidden() && p->progress()->isHidden()) << c.name;
                EXPECT_EQ(p->searchString(), QString()) << c.name;
                break;
            case Outcome::Nothing:
                EXPECT_TRUE(kept && !restarted) << c.name;
                break;
            case Outcome::Narrowed:
                EXPECT_TRUE(kept && !restarted) << c.name;
                EXPECT_EQ(p->searchString(), c.text) << c.name;
                // A narrowing keeps the rows and sieves them without restarting the engine, with
                // the progress shown while it runs.
                EXPECT_FALSE(p->progress()->isHidden()) << c.name;
                break;
            case Outcome::NewSearch:
                EXPECT_TRUE(!kept && restarted) << c.name;
                EXPECT_EQ(p->searchString(), c.text) << c.name;
                break;
        }
        // The round ends settled and closed, so the next round starts from a freshly opened panel.
        settle();
        p->closeWindow();
    }
}

TEST_F(FindPanelFixture, AMissingGroupGetsTheDefaultsAndAPartialOneStaysAsItIs) {
    open();
    FindPanelController* p = panel();
    // Opening with no stored group writes the defaults: quick mode, title and UID searched, no
    // calendar filter, and a start date five years before today.
    const QVariantMap stored =
        foundation::Defaults::standard().dictionaryForKey(PrefGroups::searchOptions);
    EXPECT_EQ(stored.value(EventFinder::kQuickSearchMode).toBool(), true);
    for (const QString& key : {EventFinder::kSearchInTitle, EventFinder::kSearchInUid})
        EXPECT_TRUE(stored.value(key).toBool());
    EXPECT_FALSE(stored.value(EventFinder::kFilterForCalendar).toBool());
    // Today in the calendar's time zone, as the panel reads it.
    const MyDatePtr today = MyDate::date();
    EXPECT_EQ(stored.value(EventFinder::kSearchFrom).toString(),
              appPref::dateString(today->dayNum(), today->monthNum(), today->yearNum() - 5));
    EXPECT_EQ(p->textForOptions(),
              QStringLiteral("Search Options: quick search, all fields, no filters"));
    // The controller is rebuilt so the next panel() reads the partial group stored below.
    FindPanelController::resetSharedWinController();

    foundation::Defaults::standard().setObject(PrefGroups::searchOptions,
                                               QVariantMap{{EventFinder::kSearchInNotes, true}});
    p = panel();
    // Nothing but the calendar the pop-up shows is added to a partial group.
    QStringList keys =
        foundation::Defaults::standard().dictionaryForKey(PrefGroups::searchOptions).keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({EventFinder::kCalendar, EventFinder::kCalendarUID,
                                 EventFinder::kSearchInNotes}));
    EXPECT_EQ(p->fieldCheckbox(0)->state(), kit::Button::Off);
    EXPECT_EQ(p->fieldCheckbox(3)->state(), kit::Button::On);
}

// The calendar filter searches the calendar its pop-up shows: with nothing
// stored, or a stored title no calendar has any more, the calendar the pop-up
// selects in its place is stored as soon as the panel opens.
TEST_F(FindPanelFixture, TheCalendarThePopUpShowsIsTheOneStored) {
    open();
    // Case two stores a title no calendar has, with the filter on, to see that the title is
    // replaced while the filter flag is kept.
    const struct {
        const char* what;
        QVariantMap stored;
    } cases[] = {
        {"fresh settings", {}},
        {"a renamed calendar",
         {{EventFinder::kCalendar, QStringLiteral("Old title")},
          {EventFinder::kFilterForCalendar, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the controller, so the panel reads the group stored for that case.
        FindPanelController::resetSharedWinController();
        foundation::Defaults::standard().setObject(PrefGroups::searchOptions, c.stored);
        FindPanelController* p = panel();
        kit::PopUpButton* calendars = p->filterPopUp(2);
        ASSERT_GT(calendars->numberOfItems(), 0);
        const QVariantMap group =
            foundation::Defaults::standard().dictionaryForKey(PrefGroups::searchOptions);
        // Pop-up 2 is the calendar pop-up; the stored title and UID must be those of its selected
        // item, and the filter flag stays as stored, false when it was missing.
        EXPECT_EQ(group.value(EventFinder::kCalendar).toString(), calendars->titleOfSelectedItem());
        EXPECT_EQ(group.value(EventFinder::kCalendarUID).toString(),
                  calendars->selectedItem()->representedObject().toString());
        EXPECT_EQ(group.value(EventFinder::kFilterForCalendar).toBool(),
                  c.stored.value(EventFinder::kFilterForCalendar).toBool());
    }
    // A calendar that is found stays as it was stored.
    const CalendarPtr home = calendarNamed(QStringLiteral("Home"));
    ASSERT_TRUE(home);
    FindPanelController::resetSharedWinController();
    foundation::Defaults::standard().setObject(
        PrefGroups::searchOptions, QVariantMap{{EventFinder::kCalendar, QStringLiteral("Home")},
                                               {EventFinder::kCalendarUID, home->uid()}});
    // A stored title and UID that match a calendar select that calendar and are left unchanged.
    EXPECT_EQ(panel()->filterPopUp(2)->titleOfSelectedItem(), QStringLiteral("Home"));
    EXPECT_EQ(foundation::Defaults::standard()
                  .dictionaryForKey(PrefGroups::searchOptions)
                  .value(EventFinder::kCalendar)
                  .toString(),
              QStringLiteral("Home"));
}

// Every option of the open options pane, in both modes and at the panel's
// default size: inside the pane under its header, clear of the other options
// and of the list, and the control a click there reaches.
TEST_F(FindPanelFixture, EveryOptionCanBeReachedInBothModes) {
    open();
    FindPanelController* p = panel();
    kit::Window* w = p->window();
    kit::View* root = w->contentView();
    CollapsablePanel* pane = p->optionsPane();
    pane->setCollapsed(false);
    auto inWindow = [](kit::View* v) { return v->convertRectToView(v->bounds(), nullptr); };
    // Mode 2 shows the date pickers, mode 1 hides them; going 2, 1, 2 checks that the layout comes
    // back after a switch.
    for (int mode : {2, 1, 2}) {
        SCOPED_TRACE(mode);
        p->modeMatrix()->selectCellWithTag(mode);
        p->modeMatrix()->sendAction();
        std::vector<kit::View*> options = {p->modeMatrix()};
        if (mode == 2) options.insert(options.end(), {p->fromDate(), p->toDate()});
        // Five field checkboxes, three filter checkboxes and three pop-ups, besides the mode
        // matrix and, in mode 2, the two date pickers.
        for (int i = 0; i < 5; ++i) options.push_back(p->fieldCheckbox(i));
        for (int i = 0; i < 3; ++i) options.push_back(p->filterCheckbox(i));
        for (int i = 0; i < 3; ++i) options.push_back(p->filterPopUp(i));
        const QRectF content = inWindow(pane->contentView());
        const QRectF list = inWindow(p->resultsScrollView());
        for (size_t i = 0; i < options.size(); ++i) {
            kit::View* v = options[i];
            ASSERT_FALSE(v->isHidden()) << i;
            const QRectF r = inWindow(v);
            EXPECT_TRUE(content.contains(r)) << i;
            EXPECT_FALSE(r.intersects(list)) << i;
            EXPECT_TRUE(root->bounds().contains(r)) << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(r.intersects(inWindow(options[j]))) << i << " over " << j;
            // What a click at its middle reaches is the option itself.
            kit::View* hit = root->hitTest(r.center());
            while (hit && hit != v) hit = hit->superview();
            EXPECT_EQ(hit, v) << i;
        }
        testsupport::saveForInspection(w->widget()->grab().toImage(),
                                       QStringLiteral("find-options-mode-%1").arg(mode));
    }
    // A click into the From field leaves the pane open and gives the field the
    // keyboard; the wheel over it steps its date.
    const QPointF from = inWindow(p->fromDate()).center();
    // A full click at the From field's centre, then one wheel step over it; the date must change
    // and the pane must not collapse.
    w->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseDown, from, 0, 1, w));
    w->sendEvent(kit::Event::mouseEvent(kit::EventType::LeftMouseUp, from, 0, 1, w));
    EXPECT_FALSE(pane->isCollapsed());
    EXPECT_EQ(w->firstResponder(), p->fromDate());
    const QDateTime before = p->fromDate()->dateValue();
    w->sendEvent(kit::Event::scrollEvent(from, 0, 1, kit::EventPhase::None, kit::EventPhase::None,
                                         false, 0, w));
    EXPECT_NE(p->fromDate()->dateValue(), before);
    EXPECT_FALSE(pane->isCollapsed());
}

TEST_F(FindPanelFixture, OneFieldStaysOnAndTheDatesArePushedApart) {
    open();
    FindPanelController* p = panel();
    // The last four fields are switched off one by one, leaving title as the only field, which
    // stays on.
    for (int i = 1; i < 5; ++i) {
        p->fieldCheckbox(i)->setState(kit::Button::Off);
        p->searchFieldChanged(p->fieldCheckbox(i));
    }
    EXPECT_EQ(p->fieldCheckbox(0)->state(), kit::Button::On);
    p->fieldCheckbox(0)->setState(kit::Button::Off);
    // Switching off title as the last field turns notes on in its place, and the stored options
    // follow.
    p->searchFieldChanged(p->fieldCheckbox(0));
    EXPECT_EQ(p->fieldCheckbox(3)->state(), kit::Button::On);  // notes, when title was the last
    EXPECT_FALSE(p->prefs().boolForKey(EventFinder::kSearchInTitle));
    EXPECT_TRUE(p->prefs().boolForKey(EventFinder::kSearchInNotes));
    EXPECT_TRUE(p->searchOptionsChanged());

    const auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
    // The end date set before the start date pushes the start to the day before: 1 March 2012
    // gives 29 February 2012.
    p->fromDate()->setDateValue(day(2012, 5, 10));
    p->toDate()->setDateValue(day(2012, 3, 1));
    p->searchDatesChanged(p->toDate());
    EXPECT_EQ(p->fromDate()->dateValue().toLocalTime().date(), QDate(2012, 2, 29));
    // A start after the end pushes the end to the day after: 30 June gives 1 July, which is also
    // stored.
    p->fromDate()->setDateValue(day(2012, 6, 30));
    p->searchDatesChanged(p->fromDate());
    EXPECT_EQ(p->toDate()->dateValue().toLocalTime().date(), QDate(2012, 7, 1));
    EXPECT_EQ(p->prefs().object(EventFinder::kSearchTo).toString(),
              appPref::dateString(1, 7, 2012));
}

TEST_F(FindPanelFixture, EveryOpeningStartsInQuickMode) {
    open();
    FindPanelController* p = panel();
    // The quick mode's height is taken as the measure the panel must come back to.
    const double quickHeight = p->window()->frame().height();
    p->modeMatrix()->selectCellWithTag(2);
    p->searchModeChanged(p->modeMatrix());
    EXPECT_FALSE(p->prefs().boolForKey(EventFinder::kQuickSearchMode));
    EXPECT_FALSE(p->fromDate()->isHidden());
    // Showing the panel while it is open in full mode sets quick mode again, hides the dates,
    // stores the mode and restores the height.
    p->showWindow();  // Find while open in full mode
    EXPECT_EQ(p->modeMatrix()->selectedTag(), 1);
    EXPECT_TRUE(p->fromDate()->isHidden());
    EXPECT_TRUE(p->prefs().boolForKey(EventFinder::kQuickSearchMode));
    EXPECT_DOUBLE_EQ(p->window()->frame().height(), quickHeight);
    p->modeMatrix()->selectCellWithTag(2);
    p->searchModeChanged(p->modeMatrix());
    // Closing and opening again also starts in quick mode, with no results and an empty search
    // field.
    p->window()->close();
    p->showWindow();
    EXPECT_EQ(p->modeMatrix()->selectedTag(), 1);
    EXPECT_DOUBLE_EQ(p->window()->frame().height(), quickHeight);
    EXPECT_TRUE(p->results().empty());
    EXPECT_EQ(p->searchField()->stringValue(), QString());
}

TEST_F(FindPanelFixture, EachMainThreadChangeSearchesAgainAndBackgroundOnesDoNot) {
    open();
    FindPanelController* p = panel();
    foundation::ManualClock clock;
    // The re-search delay is measured on this manual clock, so nothing is searched until the clock
    // is advanced.
    p->setReSearchClock(&clock);
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(YearViewEventLoader::eventDataChangedNotification);
    center.post(CalendarSources::calendarSelectionChangedNotification);
    EXPECT_EQ(p->searchRequests(), 0);  // after the delay
    // Each of the two main-thread notices leads to its own request once the delay has passed.
    clock.advance(FindPanelController::kReSearchDelay);
    EXPECT_EQ(p->searchRequests(), 2);
    // A notice from another thread must not lead to a request, nor does a notice while the panel
    // is closed, even after twice the delay.
    std::thread([&center] {
        center.post(YearViewEventLoader::eventDataChangedNotification);
    }).join();
    p->closeWindow();
    center.post(YearViewEventLoader::eventDataChangedNotification);
    clock.advance(2 * FindPanelController::kReSearchDelay);
    EXPECT_EQ(p->searchRequests(), 2);
    // The clock is local to the test, so the panel is set back to its own before the clock goes
    // away.
    p->setReSearchClock(nullptr);
}

TEST_F(FindPanelFixture, TypeImagesByPrecedenceAndDatesByLocale) {
    writeEvent(
        QStringLiteral("home"), QStringLiteral("note"),
        {QStringLiteral("DTSTART;VALUE=DATE:20110307"), QStringLiteral("DTEND;VALUE=DATE:20110308"),
         QStringLiteral("LOCATION:Zolt:Notes")});
    writeEvent(QStringLiteral("home"), QStringLiteral("mark"),
               {QStringLiteral("DTSTART;VALUE=DATE:20110307"),
                QStringLiteral("DTEND;VALUE=DATE:20110308"), QStringLiteral("LOCATION:Zolt:m1")});
    writeAllDay(QStringLiteral("home"), QStringLiteral("holiday"), QStringLiteral("20110307"),
                QStringLiteral("20110308"));
    writeAllDay(QStringLiteral("work"), QStringLiteral("plain"), QStringLiteral("20110307"),
                QStringLiteral("20110308"));
    open();
    // Home becomes a holiday calendar only after the events are loaded; note and mark lie in it
    // too, yet their own images come before the star.
    calendarNamed(QStringLiteral("Home"))->setCalendarType(Calendar::kTypeHoliday);
    FindPanelController* p = panel();
    const QImage note = kit::Image::named(QStringLiteral("MiniNotes1"));
    EXPECT_EQ(p->typeImage(recordOf(QStringLiteral("note"))), note);
    EXPECT_EQ(p->typeImage(recordOf(QStringLiteral("mark"))),
              kit::Image::named(QStringLiteral("MiniMarker2")));
    EXPECT_EQ(p->typeImage(recordOf(QStringLiteral("holiday"))),
              kit::Image::named(QStringLiteral("MiniStar2")));
    EXPECT_EQ(p->typeImage(recordOf(QStringLiteral("plain"))),
              kit::Image::named(QStringLiteral("MiniEvent1")));
    EXPECT_FALSE(note.isNull());

    const QDateTime march7(QDate(2011, 3, 7), QTime(9, 0));
    // true means month first, false means day first with dots.
    EXPECT_EQ(FindPanelController::dateText(march7, true), QStringLiteral("3/7/2011"));
    EXPECT_EQ(FindPanelController::dateText(march7, false), QStringLiteral("7.3.2011"));
    p->searchFoundEvent(recordOf(QStringLiteral("plain")));
    kit::TableView* table = p->resultsTable();
    // The date column follows the date-order preference as it is now.
    for (const bool monthFirst : {true, false}) {
        // The date-order preference is changed after the row was listed; the cell text must follow
        // the preference as it stands when asked.
        foundation::Defaults::standard().setObject(
            PrefGroups::general, QVariantMap{{GeneralPrefs::useUSDateFormat.name(), monthFirst}});
        EXPECT_EQ(p->tableViewObjectValueForTableColumnRow(
                       table, table->tableColumnWithIdentifier(QStringLiteral("date")), 0)
                      .toString(),
                  monthFirst ? QStringLiteral("3/7/2011") : QStringLiteral("7.3.2011"));
    }
    EXPECT_EQ(p->tableViewObjectValueForTableColumnRow(
                   table, table->tableColumnWithIdentifier(QStringLiteral("text")), 0)
                  .toString(),
              QStringLiteral("plain"));
    // A row past the last result answers an invalid value.
    EXPECT_FALSE(p->tableViewObjectValueForTableColumnRow(
                      table, table->tableColumnWithIdentifier(QStringLiteral("text")), 1)
                     .isValid());
}

TEST_F(FindPanelFixture, TheHoverFollowsSelectionScrollingAndWindowMoves) {
    QStringList uids;
    for (int i = 0; i < 40; ++i) uids << QStringLiteral("row%1").arg(i);
    FindPanelController* p = panelListing(uids);
    kit::TableView* table = p->resultsTable();
    // Without a selected row a double click opens nothing, and a selection while the hover is
    // closed opens nothing either.
    p->doubleClick();  // no selection: nothing
    EventHoverController* existing = EventHoverController::existingWinController();
    EXPECT_TRUE(!existing || !existing->windowOpen());
    table->selectRow(1);  // the hover is closed: a selection opens nothing
    existing = EventHoverController::existingWinController();
    EXPECT_TRUE(!existing || !existing->windowOpen());

    p->doubleClick();
    EventHoverController* hover = EventHoverController::existingWinController();
    ASSERT_TRUE(hover && hover->windowOpen());
    // With the hover open, a new selection moves it to that row and keeps it open.
    table->selectRow(2);
    EXPECT_TRUE(hover->windowOpen());
    // Scrolled out of view the anchor hides, and shows again when back.
    table->scrollRowToVisible(39);
    p->viewFrameChanged();
    EXPECT_FALSE(hover->drawsAnchor());
    p->windowDidMove();
    EXPECT_TRUE(hover->windowOpen());
    table->scrollRowToVisible(0);
    p->viewFrameChanged();
    EXPECT_TRUE(hover->drawsAnchor());
    // With nothing selected a window move closes the hover.
    table->deselectAll();
    p->windowDidMove();
    EXPECT_FALSE(hover->windowOpen());
}

TEST_F(FindPanelFixture, AHoverOpenedFromAnotherViewIsNotTheListsToMoveOrClose) {
    writeTimed(QStringLiteral("work"), QStringLiteral("one"), QStringLiteral("20110307T090000"),
               QStringLiteral("20110307T100000"));
    open();
    kit::Window other(QRectF(100, 100, 300, 200), kit::Window::Titled);
    other.orderFront();
    EventHoverController* hover = EventHoverController::sharedWinController();
    // The hover is opened from the content view of another window, not from the panel's list.
    hover->showWindowForEventAtRectInView(recordOf(QStringLiteral("one")), QRectF(10, 10, 40, 20),
                                          other.contentView());
    ASSERT_TRUE(hover->windowOpen());
    // The panel's window is built (its list scrolls to the top) while that hover is up.
    FindPanelController* p = FindPanelController::sharedWinController();
    // The panel's frame and move handlers must leave that hover open and anchored where it was.
    p->viewFrameChanged();
    p->windowDidMove();
    EXPECT_TRUE(hover->windowOpen());
    EXPECT_EQ(hover->originatingView(), other.contentView());
    // The hover is closed before other goes out of scope, since its originating view belongs to
    // that window.
    hover->closeWindow();
}

TEST_F(FindPanelFixture, DeletingTheSecondAndFourthOfFiveWithOneFailure) {
    FindPanelController* p =
        panelListing({QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3"),
                      QStringLiteral("e4"), QStringLiteral("e5")});
    // The count line is written only when the search is reported complete.
    p->searchComplete();
    kit::TableView* table = p->resultsTable();
    testsupport::saveForInspection(p->window()->widget()->grab().toImage(),
                                   QStringLiteral("find-panel-results"));

    // Without failures: both go, from the store files too.
    table->selectRowIndexes({1, 3}, false);
    EXPECT_FALSE(p->deleteButton()->isHidden());
    p->deletePressed();
    ASSERT_TRUE(p->deleteSheetOpen());
    EXPECT_EQ(p->deleteText()->stringValue(),
              QStringLiteral("Delete the 2 selected events from their calendars?"));
    testsupport::saveForInspection(p->deleteSheet()->widget()->grab().toImage(),
                                   QStringLiteral("find-panel-delete-sheet"));
    p->okDeletePressed();
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleteSheetOpen(); }));
    EXPECT_EQ(p->results().size(), 3u);
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/e2.ics"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/e4.ics"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/e3.ics"))));
    EXPECT_EQ(p->footer()->stringValue(), QStringLiteral("3 events found"));

    // The first of two fails: it stays, selected, and the count line says so.
    table->selectRowIndexes({0, 2}, false);  // e1 and e5
    // The deleter refuses e1 without touching its file; for every other row it removes the event
    // from the store.
    p->setEventDeleter([](const EventDayPtr& entry) {
        return entry->event()->uid() != QLatin1String("e1") &&
               YearViewEventLoader::deleteEvent(entry);
    });
    p->deletePressed();
    p->okDeletePressed();
    // The sheet ends with the names of the events it left.
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleting(); }));
    ASSERT_TRUE(p->deleteSheetOpen());
    EXPECT_EQ(p->deleteText()->stringValue(),
              QStringLiteral("These events could not be deleted: “e1”."));
    EXPECT_FALSE(p->okDeleteButton()->isHidden());
    EXPECT_TRUE(p->cancelDeleteButton()->isHidden());
    testsupport::saveForInspection(p->deleteSheet()->widget()->grab().toImage(),
                                   QStringLiteral("find-panel-delete-failed"));
    p->okDeleteButton()->performClick();
    EXPECT_FALSE(p->deleteSheetOpen());
    // Of e1, e3 and e5 only e5 went; e1 stays at row 0 and is selected again.
    ASSERT_EQ(p->results().size(), 2u);
    EXPECT_EQ(p->results()[0]->event()->uid(), QStringLiteral("e1"));
    EXPECT_EQ(table->selectedRowIndexes(), std::vector<int>{0});
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/e1.ics"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/e5.ics"))));
    EXPECT_EQ(p->footer()->stringValue(), QStringLiteral("2 events found 1 could not be deleted."));
}

// An invitation has the same UID in each calendar that holds it: each row is
// its own calendar's event.
TEST_F(FindPanelFixture, TheSameUIDInTwoCalendarsIsTwoEvents) {
    // Both UIDs are written into both calendars, giving four rows in all.
    for (const QString& uid : {QStringLiteral("invite"), QStringLiteral("visit")})
        for (const QString& folder : {QStringLiteral("work"), QStringLiteral("home")})
            writeTimed(folder, uid, QStringLiteral("20110307T090000"),
                       QStringLiteral("20110307T100000"));
    open();
    FindPanelController* p = panel();
    for (const QString& uid : {QStringLiteral("invite"), QStringLiteral("visit")})
        for (const calstore::EventPtr& event : eventsWithUID(uid)) {
            EventDayPtr r = EventDay::eventDayFromCalEvent(event);
            r->setCalendar(sources->calendarWithUID(event->calendar()->uid()));
            p->searchFoundEvent(r);
        }
    p->searchComplete();
    ASSERT_EQ(p->results().size(), 4u);
    const auto rowsOf = [p](const QString& uid) {
        std::vector<int> rows;
        for (size_t i = 0; i < p->results().size(); ++i)
            if (p->results()[i]->event()->uid() == uid) rows.push_back(int(i));
        return rows;
    };
    const auto listed = [p] {
        QStringList rows;
        // The rows are named by calendar UID and event UID and sorted, so the checks do not depend
        // on the list's order.
        for (const EventDayPtr& r : p->results())
            rows << r->event()->calendar()->uid() + QLatin1Char('/') + r->event()->uid();
        rows.sort();
        return rows;
    };
    kit::TableView* table = p->resultsTable();
    int removals = 0;

    // Both copies of "visit": two removals, each from its own calendar.
    p->setEventDeleter([&removals](const EventDayPtr& entry) {
        ++removals;
        return YearViewEventLoader::deleteEvent(entry);
    });
    table->selectRowIndexes(rowsOf(QStringLiteral("visit")), false);
    p->deletePressed();
    p->okDeletePressed();
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleteSheetOpen(); }));
    EXPECT_EQ(removals, 2);
    EXPECT_EQ(p->failedDeletions(), 0);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/visit.ics"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/home/visit.ics"))));
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("home/invite"), QStringLiteral("work/invite")}));

    // The home copy of "invite" cannot be removed: the work one goes, the home
    // row stays listed and the sheet names it.
    p->setEventDeleter([](const EventDayPtr& entry) {
        return entry->event()->calendar()->uid() != QLatin1String("home") &&
               YearViewEventLoader::deleteEvent(entry);
    });
    table->selectRowIndexes(rowsOf(QStringLiteral("invite")), false);
    p->deletePressed();
    p->okDeletePressed();
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleting(); }));
    EXPECT_EQ(p->failedDeletions(), 1);
    EXPECT_EQ(p->deleteText()->stringValue(),
              QStringLiteral("These events could not be deleted: “invite”."));
    // OK closes the failure sheet; the home row of invite stays listed and its file stays in the
    // store.
    p->okDeletePressed();
    EXPECT_FALSE(p->deleteSheetOpen());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("home/invite")});
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/invite.ics"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/home/invite.ics"))));
}

// Hits withdrawn while the search narrows: the selection stays on its events.
TEST_F(FindPanelFixture, TheSelectionFollowsItsEventsWhenHitsAreWithdrawn) {
    FindPanelController* p = panelListing(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    kit::TableView* table = p->resultsTable();
    const auto selectedUIDs = [&] {
        QStringList uids;
        for (int row : table->selectedRowIndexes())
            uids << p->results()[size_t(row)]->event()->uid();
        return uids;
    };
    // Rows 2 and 3 are c and d.
    table->selectRowIndexes({2, 3}, false);  // c, d
    // A hit above the selection is withdrawn: c and d stay selected.
    p->invalidateFoundEvent(p->results()[0]);
    EXPECT_EQ(selectedUIDs(), (QStringList{QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(p->results()[size_t(table->selectedRow())]->event()->uid(), QStringLiteral("d"));
    // A selected hit is withdrawn: it is no longer selected, nothing else is.
    p->invalidateFoundEvent(p->results()[1]);  // c
    EXPECT_EQ(selectedUIDs(), QStringList{QStringLiteral("d")});
    // The delete that follows removes the event the user selected.
    p->deletePressed();
    p->okDeletePressed();
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleteSheetOpen(); }));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/d.ics"))));
    for (const char* kept : {"a", "b", "c"})
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/%1.ics").arg(kept))));
    // After the deletion nothing is selected, and withdrawing results[0], now b, leaves it so,
    // with the delete button hidden.
    p->invalidateFoundEvent(p->results()[0]);  // b, the last selected none
    EXPECT_TRUE(table->selectedRowIndexes().empty());
    EXPECT_TRUE(p->deleteButton()->isHidden());
}

// A narrowing's withdrawals come in slices; they leave the list together,
// and always before the count line is written.
TEST_F(FindPanelFixture, SlicesOfWithdrawnHitsLeaveTheListBeforeTheCount) {
    FindPanelController* p = panelListing(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    const EventDayPtr a = p->results()[0], c = p->results()[2];
    // Two slices of withdrawals are queued; searchComplete applies both before it writes the count
    // line, so the line counts the two rows left.
    p->invalidateFoundEvents({a});
    p->invalidateFoundEvents({c});
    p->searchComplete();  // queued behind the slices, and reached first here
    ASSERT_EQ(p->results().size(), 2u);
    EXPECT_EQ(p->results()[0]->event()->uid(), QStringLiteral("b"));
    EXPECT_EQ(p->results()[1]->event()->uid(), QStringLiteral("d"));
    EXPECT_EQ(p->footer()->stringValue(), QStringLiteral("2 events found"));
    // Without a count line to come, the next turn of the event loop takes
    // them out.
    p->invalidateFoundEvents({p->results()[0]});
    ASSERT_TRUE(testsupport::waitUntil([p] { return p->results().size() == 1; }));
    EXPECT_EQ(p->results()[0]->event()->uid(), QStringLiteral("d"));
    EXPECT_EQ(p->resultsTable()->numberOfRows(), 1);
}

TEST_F(FindPanelFixture, ADeletedSeriesLeavesTheListAtOnceAndClosesItsHover) {
    // Two series of three occurrences each in work, besides keep and other from panelListing.
    for (const auto& [uid, frequency] :
         {std::pair{"weekly", "WEEKLY"}, std::pair{"daily", "DAILY"}})
        writeEvent(
            QStringLiteral("work"), QString::fromLatin1(uid),
            {QStringLiteral("DTSTART:20110307T090000Z"), QStringLiteral("DTEND:20110307T100000Z"),
             QStringLiteral("RRULE:FREQ=%1;COUNT=3").arg(QLatin1String(frequency))});
    FindPanelController* p = panelListing({QStringLiteral("keep"), QStringLiteral("other")});
    const auto listOccurrences = [&](const QString& uid) {
        // Each stored occurrence of the UID is listed as its own row: three rows for weekly,
        // giving 5 rows with keep and other.
        for (const calstore::EventPtr& event : eventsWithUID(uid)) {
            EventDayPtr r = EventDay::eventDayFromCalEvent(event);
            r->setCalendar(sources->calendarWithUID(event->calendar()->uid()));
            p->searchFoundEvent(r);
        }
    };
    const auto listedUIDs = [p] {
        QStringList uids;
        for (const EventDayPtr& r : p->results()) uids << r->event()->uid();
        return uids;
    };
    listOccurrences(QStringLiteral("weekly"));
    p->searchComplete();
    kit::TableView* table = p->resultsTable();
    ASSERT_EQ(p->results().size(), 5u);

    // Deleted elsewhere while the hover shows it: every row of the series
    // leaves at once, the hover closes, the other selected row stays selected.
    table->selectRowIndexes({1, 3}, false);  // "other", then an occurrence of "weekly"
    p->doubleClick();
    EventHoverController* hover = EventHoverController::existingWinController();
    ASSERT_TRUE(hover && hover->windowOpen());
    ASSERT_EQ(hover->event()->event()->uid(), QStringLiteral("weekly"));
    ASSERT_TRUE(YearViewEventLoader::deleteEvent(p->results()[3]));
    EXPECT_EQ(listedUIDs(), (QStringList{QStringLiteral("keep"), QStringLiteral("other")}));
    EXPECT_FALSE(hover->windowOpen());
    EXPECT_EQ(table->selectedRowIndexes(), std::vector<int>{1});

    // Two rows of one series deleted from the panel: one store removal, and
    // the second row counts as deleted, not as a failure.
    listOccurrences(QStringLiteral("daily"));
    int removals = 0;
    p->setEventDeleter([&removals](const EventDayPtr& entry) {
        ++removals;
        return YearViewEventLoader::deleteEvent(entry);
    });
    table->selectRowIndexes({2, 4}, false);
    p->deletePressed();
    p->okDeletePressed();
    ASSERT_TRUE(testsupport::waitUntil([p] { return !p->deleteSheetOpen(); }));
    // Both selected rows are one stored event: it is removed once, the second row counts as
    // deleted, and the unselected daily row goes too.
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(p->failedDeletions(), 0);
    EXPECT_EQ(listedUIDs(), (QStringList{QStringLiteral("keep"), QStringLiteral("other")}));
    EXPECT_EQ(p->footer()->stringValue(), QStringLiteral("2 events found"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/daily.ics"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("store/work/weekly.ics"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/other.ics"))));
}

TEST_F(FindPanelFixture, TheListIsLaidOutAgainAfterTheUserResizesThePanel) {
    QStringList uids;
    for (int i = 0; i < 30; ++i) uids << QStringLiteral("row%1").arg(i);
    FindPanelController* p = panelListing(uids);
    kit::TableView* table = p->resultsTable();
    table->selectRow(2);
    p->doubleClick();
    EventHoverController* hover = EventHoverController::existingWinController();
    ASSERT_TRUE(hover && hover->windowOpen());
    // Column 2 is the text column; its width is measured before the resize.
    const double textWidth = table->rectOfColumn(2).width();

    // The user drags the window's corner: wider and higher.
    QWidget* widget = p->window()->widget();
    // The widget grows by 200 in width and 120 in height, as a drag of the window's corner would.
    widget->resize(widget->width() + 200, widget->height() + 120);
    // The resize begins a live resize at once; it ends a moment after the last
    // change, which a loaded machine may reach within the events handled next.
    ASSERT_TRUE(p->window()->inLiveResize());
    EXPECT_TRUE(testsupport::runQueuedCalls());
    const QRectF visible = p->resultsScrollView()->documentVisibleRect();
    // After the live resize the table fills the visible width, is at least as high as the visible
    // area, and the text column takes all 200 new points.
    EXPECT_DOUBLE_EQ(table->frame().width(), visible.width());
    EXPECT_GE(table->frame().height(), visible.height());
    EXPECT_DOUBLE_EQ(table->rectOfColumn(2).width(), textWidth + 200);
    // The hover follows its row to the row's new anchor rectangle.
    EXPECT_EQ(hover->originatingRect(), p->anchorRectOfRow(2));
    testsupport::saveForInspection(widget->grab().toImage(), QStringLiteral("find-panel-resized"));

    // With its row scrolled away the hover is parked at the top of the list;
    // it stays parked there, at the row's new width, as the panel narrows.
    table->scrollRowToVisible(29);
    p->viewFrameChanged();
    p->windowDidMove();
    ASSERT_FALSE(hover->drawsAnchor());
    widget->resize(widget->width() - 150, widget->height());
    EXPECT_TRUE(testsupport::runQueuedCalls());
    EXPECT_FALSE(hover->drawsAnchor());
    // After narrowing, the parked rectangle keeps the visible top-left corner and takes the row's
    // new size.
    EXPECT_EQ(hover->originatingRect(),
              QRectF(p->resultsScrollView()->documentVisibleRect().topLeft(),
                     p->anchorRectOfRow(2).size()));
}

TEST_F(FindPanelFixture, ASingleSelectedRowUsesTheSingleText) {
    writeTimed(QStringLiteral("work"), QStringLiteral("one"), QStringLiteral("20110307T090000"),
               QStringLiteral("20110307T100000"));
    open();
    FindPanelController* p = panel();
    p->searchFoundEvent(recordOf(QStringLiteral("one")));
    // With nothing selected Delete opens no sheet.
    p->deletePressed();  // nothing selected
    EXPECT_FALSE(p->deleteSheetOpen());
    p->resultsTable()->selectRow(0);
    // Forward Delete in the list opens the sheet through the responder chain.
    p->resultsTable()->keyDown(kit::Event::keyEvent(kit::EventType::KeyDown, 117, QString()));
    ASSERT_TRUE(p->deleteSheetOpen());
    EXPECT_EQ(p->deleteText()->stringValue(),
              QStringLiteral("Delete the selected event from its calendar?"));
    // Cancel closes the sheet and keeps the row.
    p->cancelDeletePressed();
    EXPECT_FALSE(p->deleteSheetOpen());
    EXPECT_EQ(p->results().size(), 1u);
}

// A row of a repeating event stands for one occurrence; the question says
// that the whole series goes.
TEST_F(FindPanelFixture, TheQuestionSaysThatRepeatingEventsGoWhole) {
    writeEvent(
        QStringLiteral("work"), QStringLiteral("weekly"),
        {QStringLiteral("DTSTART:20110307T090000Z"), QStringLiteral("DTEND:20110307T100000Z"),
         QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=3")});
    FindPanelController* p = panelListing({QStringLiteral("one")});
    p->searchFoundEvent(recordOf(QStringLiteral("weekly")));
    kit::TableView* table = p->resultsTable();
    struct Case {
        std::vector<int> rows;
        QString text;
    };
    // The sentence about repeating events appears when any selected row belongs to a series, in
    // the singular and the plural text alike.
    for (const Case& c :
         {Case{{0}, QStringLiteral("Delete the selected event from its calendar?")},
          Case{{1},
               QStringLiteral("Delete the selected event from its calendar? Repeating events "
                              "lose all their occurrences.")},
          Case{{0, 1},
               QStringLiteral("Delete the 2 selected events from their calendars? Repeating "
                              "events lose all their occurrences.")}}) {
        table->selectRowIndexes(c.rows, false);
        p->deletePressed();
        ASSERT_TRUE(p->deleteSheetOpen());
        EXPECT_EQ(p->deleteText()->stringValue(), c.text);
        p->cancelDeletePressed();
    }
    // Every case was cancelled, so the series file is still in the store.
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/weekly.ics"))));
}

// Typing searches once the user pauses: the rows of the new text come without
// Return, and until then the rows of the text before can be neither chosen
// nor deleted. Return searches at once.
TEST_F(FindPanelFixture, TypingSearchesAfterAPauseAndDeleteNeverActsOnTheRowsBefore) {
    const QStringList titles{QStringLiteral("Lunch with Ann"), QStringLiteral("Lunch alone"),
                             QStringLiteral("Meeting")};
    for (int i = 0; i < titles.size(); ++i)
        writeEvent(
            QStringLiteral("work"), QStringLiteral("e%1").arg(i),
            {QStringLiteral("SUMMARY:") + titles[i], QStringLiteral("DTSTART:20110307T090000Z"),
             QStringLiteral("DTEND:20110307T100000Z")});
    open();
    // Here the finder gets a year page, with each of the three events entered on 7 March, so typed
    // searches find real rows.
    auto page = std::make_shared<TestPage>(2011);
    pages = {page};
    for (int i = 0; i < titles.size(); ++i) {
        const EventDayPtr r = recordOf(QStringLiteral("e%1").arg(i));
        page->threadedAddEventFromCalendarForDayInMonthInFullLoading(r->event(), r->calendar(), 7,
                                                                     3, false);
    }
    foundation::ManualClock clock;
    FindPanelController* p = panel();
    // The typing pause is measured on this manual clock, so the search starts only when the clock
    // is advanced.
    p->setTypingClock(&clock);
    QLineEdit* field = p->searchField()->lineEdit();
    ASSERT_TRUE(field);
    kit::TableView* table = p->resultsTable();
    const auto shownTitles = [p] {
        QStringList shown;
        for (const EventDayPtr& r : p->results()) shown << r->event()->title();
        shown.sort();
        return shown;
    };

    // Typed, not confirmed: nothing is searched until the pause has passed.
    QTest::keyClicks(field, QStringLiteral("lunch"));
    EXPECT_TRUE(p->typingPauseRunning());
    // After 0.8 of the pause nothing is searched; another 0.3 brings it past the pause and "lunch"
    // is searched.
    clock.advance(FindPanelController::kTypingPause * 0.8);
    EXPECT_TRUE(p->results().empty());
    EXPECT_EQ(p->searchString(), QString());
    clock.advance(FindPanelController::kTypingPause * 0.3);
    EXPECT_EQ(p->searchString(), QStringLiteral("lunch"));
    settle();
    EXPECT_EQ(shownTitles(),
              (QStringList{QStringLiteral("Lunch alone"), QStringLiteral("Lunch with Ann")}));
    // A search started by the pause is not counted as a request, so the count stays 0 until
    // Return.
    EXPECT_EQ(p->searchRequests(), 0);  // no Return

    // Each key starts the pause anew.
    table->selectRowIndexes({0, 1}, false);
    ASSERT_EQ(table->numberOfSelectedRows(), 2);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("mee"));
    // "t" comes 0.6 of the pause after "mee" and starts the pause anew, so 0.6 later, 1.2 after
    // "mee", "lunch" is still the search.
    clock.advance(FindPanelController::kTypingPause * 0.6);
    QTest::keyClicks(field, QStringLiteral("t"));
    clock.advance(FindPanelController::kTypingPause * 0.6);
    EXPECT_EQ(p->searchString(), QStringLiteral("lunch"));
    // The lunches are still listed, but neither chosen nor deleted.
    EXPECT_TRUE(p->listIsStale());
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    table->selectRowIndexes({0}, false);
    EXPECT_EQ(table->numberOfSelectedRows(), 0);
    EXPECT_TRUE(p->deleteButton()->isHidden());
    EXPECT_FALSE(p->handleKeyDown(51));   // Delete
    EXPECT_FALSE(p->handleKeyDown(117));  // Forward Delete
    p->deletePressed();
    EXPECT_FALSE(p->deleteSheetOpen());
    // 0.5 more makes 1.1 of the pause since "t", so "meet" is searched.
    clock.advance(FindPanelController::kTypingPause * 0.5);
    EXPECT_EQ(p->searchString(), QStringLiteral("meet"));
    settle();
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("Meeting")});
    EXPECT_FALSE(p->listIsStale());
    // The new rows are the ones Delete acts on.
    table->selectRowIndexes({0}, false);
    // The new rows are no longer stale, so Delete is handled and opens the sheet.
    EXPECT_TRUE(p->handleKeyDown(51));
    EXPECT_TRUE(p->deleteSheetOpen());
    p->cancelDeletePressed();
    // Every deletion was cancelled or refused, so all three files remain.
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("store/work/e%1.ics").arg(i))));

    // Return does not wait for the pause.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("alone"));
    ASSERT_TRUE(p->typingPauseRunning());
    // Return stops the running pause and searches at once, counted as one request.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(p->typingPauseRunning());
    EXPECT_EQ(p->searchRequests(), 1);
    EXPECT_EQ(p->searchString(), QStringLiteral("alone"));
    settle();
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("Lunch alone")});
    p->setTypingClock(nullptr);
}

TEST_F(FindPanelFixture, EscapeFirstEmptiesTheSearchFieldThenClosesThePanel) {
    FindPanelController* p = panelListing({QStringLiteral("a1"), QStringLiteral("a2")});
    // The application's key handling is installed, which the Ctrl+W shortcut below goes through.
    ApplicationKeys::install();
    p->window()->makeKeyAndOrderFront();
    p->searchField()->setStringValue(QStringLiteral("meeting"));
    QLineEdit* field = p->searchField()->lineEdit();
    ASSERT_TRUE(field);
    p->window()->widget()->activateWindow();
    // Focus can be given to the field only once the window is active, so the test waits for that
    // first.
    ASSERT_TRUE(testsupport::waitUntilFocused(p->window()->widget()));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The first Escape empties the field and the results, the second closes the panel.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(p->searchField()->stringValue().isEmpty());
    EXPECT_TRUE(p->results().empty());  // the list of the search went with it
    EXPECT_TRUE(p->window()->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(p->window()->isVisible());
    EXPECT_FALSE(p->windowOpen());

    // Ctrl+W closes it whatever the field holds.
    p = panel();
    p->window()->makeKeyAndOrderFront();
    p->searchField()->setStringValue(QStringLiteral("meeting"));
    p->window()->widget()->activateWindow();
    ASSERT_TRUE(testsupport::waitUntilFocused(p->window()->widget()));
    p->searchField()->lineEdit()->setFocus();
    // Ctrl+W closes the panel without emptying the field.
    QTest::keyClick(p->searchField()->lineEdit(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(p->window()->isVisible());
    EXPECT_EQ(p->searchField()->stringValue(), QStringLiteral("meeting"));
}

}  // namespace
