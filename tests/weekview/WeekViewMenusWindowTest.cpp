// The week view's menus and commands in the real main window over a temporary
// store with two calendars and two markers: right clicks on a day's title and
// on a selected event, the marks and bulk deletions of a day checked in the
// store's files, the day jobs on the year pages, the main menu's mode items
// and the printed week.

#include "weekview/WeekViewWindowWorld.h"
#include "yearview/YearViewPageWorld.h"

#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ContextMenu.h"
#include "platform/kit/Event.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Perform.h"
#include "platform/kit/PrintInfo.h"
#include "platform/kit/Sheet.h"
#include "weekview/WDEventsView.h"
#include "weekview/WDHeaderView.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Marker IDs used as keys of the markers preferences. A mark carries one of them after "Zolt:" in
// its location.
const QString kMarkerA = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kMarkerB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");

// Runs the real main window over a temporary store. Context menus are recorded instead of shown,
// and the fixture has helpers to click a day's title, answer the delete sheet and read the store's
// files back.
class WeekViewMenusWindowFixture : public wvwindow::WindowWorldFixture {
protected:
    void SetUp() override {
        // Installed before the base SetUp, so every menu popped from then on is only recorded in
        // shownMenu for the test to inspect.
        kit::ContextMenu::setHandlerForTesting(
            [this](QMenu* menu, const kit::Event&, kit::View*) { shownMenu = menu; });
        wvwindow::WindowWorldFixture::SetUp();
        // A fatal failure in the base SetUp leaves no window to settle, so setup stops there.
        if (HasFatalFailure()) return;
        settle();
        today = todaysColumn();
        ASSERT_TRUE(today);
        // Today's three timed events have reached its column.
        ASSERT_TRUE(testsupport::waitUntil([this] { return today->events().size() >= 3; }));
    }
    // The handler is cleared after the base TearDown, so it stays in place for as long as the
    // window can still pop a menu.
    void TearDown() override {
        wvwindow::WindowWorldFixture::TearDown();
        kit::ContextMenu::setHandlerForTesting({});
    }

    // Work and Home, a marker store with markers A and B; today two events in
    // Work, one in Home and two marks of A.
    void prepareStore() override {
        yvpage::writeCalendars(dir, {{"work", "Work", "#3366CC", 1},
                                     {"home", "Home", "#33AA44", 1},
                                     {"markers", "Markers", "#888888", 4}});
        // Markers A and B, keyed by their IDs, with the settings built by markerSettings.
        foundation::Defaults::standard().setObject(
            CalendarSources::kMarkersPrefs,
            QVariantMap{{kMarkerA, yvpage::markerSettings(QStringLiteral("Alpha"),
                                                          QStringLiteral("90 170 250 0.8"), 4, 0)},
                        {kMarkerB, yvpage::markerSettings(QStringLiteral("Beta"),
                                                          QStringLiteral("230 60 60 1.0"), 8, 1)}});

        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        ASSERT_TRUE(store);
        const QDate day = QDate::currentDate();
        // Timed events last one hour from the given hour. All-day events run from midnight to
        // 23:59:59 of today.
        const auto add = [&](const char* calendar, const QString& title, int hour, bool allDay,
                             const QString& location = QString()) {
            auto event = calstore::Event::event();
            event->setTitle(title);
            event->setLocation(location);
            event->setIsAllDay(allDay);
            const QDateTime start(day, QTime(allDay ? 0 : hour, 0));
            event->setStartDate(start);
            event->setEndDate(allDay ? QDateTime(day, QTime(23, 59, 59)) : start.addSecs(3600));
            event->setCalendar(store->calendarWithUID(QString::fromLatin1(calendar)));
            QString error;
            // A failed save stops the lambda and prints the store's error text.
            ASSERT_TRUE(store->saveEvent(event, calstore::Span::ThisEvent, &error))
                << error.toStdString();
        };
        add("work", QStringLiteral("Review"), 9, false);
        add("work", QStringLiteral("Lunch"), 12, false);
        add("home", QStringLiteral("Plumber"), 17, false);
        // The two marks of A are all-day events in the markers calendar whose location is "Zolt:"
        // followed by A's ID.
        add("markers", QStringLiteral("A1"), 0, true, QStringLiteral("Zolt:") + kMarkerA);
        add("markers", QStringLiteral("A2"), 0, true, QStringLiteral("Zolt:") + kMarkerA);
    }

    // The loaders have finished and their redraws have run.
    void settle() {
        // Waits first for the year view loader's queue to empty, then for background threads, then
        // for the base class's settling.
        ASSERT_TRUE(
            testsupport::waitUntil([] { return YearViewEventLoader::taskCounts().toDo == 0; }));
        foundation::waitForThreads(10.0);
        WindowWorldFixture::settle();
    }

    // What the store's files hold for a day: the calendar folder and, for a
    // mark, its marker, read by a store opened anew.
    QStringList storedOn(const QDate& day) const {
        const auto store = calstore::Store::openAt(dir.file(QStringLiteral("store")));
        const QDateTime from(day, QTime(0, 0));
        QStringList found;
        for (const calstore::EventPtr& e : store->eventsWithPredicate(
                 calstore::Store::eventPredicateWithStartDateEndDateCalendars(
                     from, from.addDays(1), store->calendars()))) {
            const QString location = e->location();
            // Each entry is the calendar's UID, plus ":" and the first character of the marker ID
            // for a mark. A mark of A gives "markers:A", and an event without a calendar gives an
            // empty UID. Sorting puts duplicates next to each other.
            found << (e->calendar() ? e->calendar()->uid() : QString()) +
                         (location.startsWith(QStringLiteral("Zolt:"))
                              ? QStringLiteral(":") + location.mid(5, 1)
                              : QString());
        }
        found.sort();
        return found;
    }

    kit::Event rightClick(const QPointF& inWindow) {
        return kit::Event::mouseEvent(kit::EventType::RightMouseDown, inWindow, 0, 1, window);
    }
    // A right click on a column's title; answers the menu shown.
    kit::Menu* titleMenuOf(WeekdayView* column) {
        // Cleared first, so a menu recorded by an earlier click is not mistaken for this one.
        shownMenu = nullptr;
        WDHeaderView* header = column->headerView();
        const QRectF b = header->bounds();
        // Clicks at the header's horizontal centre, half a title height from its bounds' bottom
        // edge, converted to window coordinates.
        window->sendEvent(rightClick(header->convertPointToView(
            QPointF(b.center().x(), b.bottom() - WeekdayView::kTitleHeight / 2), nullptr)));
        auto* menu = qobject_cast<kit::Menu*>(shownMenu.data());
        // willOpen brings the items up to date for the clicked day, as a real opening would.
        if (menu) menu->willOpen();
        return menu;
    }
    // The year area's delete sheet on the main window, when it is up.
    kit::Alert* deleteSheet() const {
        // The sheet counts only while it is attached to the main window. Otherwise, or without a
        // week view or year area, the result is null.
        YearViewScroller* area = week ? week->yearArea() : nullptr;
        kit::Alert* alert = area ? area->deleteEventsSheet() : nullptr;
        return alert && kit::Sheet::attachedSheet(window) ==
                            static_cast<kit::Window*>(alert->window())
                   ? alert
                   : nullptr;
    }
    // Clicks the sheet's Delete (FirstButtonReturn) or Cancel button; false
    // without the sheet.
    bool answerDeleteSheet(int answer) {
        kit::Alert* alert = deleteSheet();
        if (!alert) return false;
        // FirstButtonReturn maps to button 0 (Delete) and SecondButtonReturn to button 1 (Cancel).
        // An answer outside the buttons gives false.
        const size_t index = size_t(answer - kit::Alert::FirstButtonReturn);
        if (index >= alert->buttons().size()) return false;
        alert->buttons()[index]->performClick();
        // Reports success only once the sheet has gone away.
        return !deleteSheet();
    }
    static QStringList titlesOf(kit::Menu* menu) {
        QStringList titles;
        for (kit::MenuItem* item : menu->itemArray()) titles << item->title();
        return titles;
    }

    WeekdayView* today = nullptr;
    // A QPointer, so a menu deleted after being shown reads as null rather than dangling.
    QPointer<QMenu> shownMenu;
};

}  // namespace

TEST_F(WeekViewMenusWindowFixture, TitleMenuMarksUnmarksAndDeletesTheDayInTheStore) {
    const QDate day = QDate::currentDate();
    // Today starts with one Home event, two marks of A and two Work events.
    ASSERT_EQ(storedOn(day), (QStringList{"home", "markers:A", "markers:A", "work", "work"}));

    kit::Menu* menu = titleMenuOf(today);
    ASSERT_TRUE(menu);
    EXPECT_EQ(week->clickedDay(), today);
    kit::Menu* marks = week->gui_markDays()->submenu();
    ASSERT_EQ(marks->numberOfItems(), 2);
    EXPECT_TRUE(week->gui_markDays()->isEnabled());
    kit::MenuItem* alpha = marks->itemAtIndex(0);
    kit::MenuItem* beta = marks->itemAtIndex(1);
    EXPECT_EQ(alpha->representedObject().toString(), kMarkerA);
    // A is checked because today holds marks of A; B is not.
    EXPECT_EQ(alpha->state(), kit::MenuItem::On);
    EXPECT_EQ(beta->representedObject().toString(), kMarkerB);
    EXPECT_EQ(beta->state(), kit::MenuItem::Off);
    // The delete submenu: all calendars first, then each calendar by its UID.
    kit::Menu* remove = week->gui_remFromCals()->submenu();
    const QStringList configured = delegate->calendarSources->configuredCalendarNames();
    ASSERT_EQ(configured.size(), 3);
    EXPECT_EQ(titlesOf(remove), QStringList{QStringLiteral("From All Calendars")} + configured);
    EXPECT_EQ(remove->itemAtIndex(0)->tag(), WeekView::kTagDeleteFromAll);
    // Index 0 is From All Calendars, so a calendar's own item is always at an index above 0.
    const int workAt = remove->indexOfItemWithRepresentedObject(QStringLiteral("work"));
    ASSERT_GT(workAt, 0);
    EXPECT_EQ(remove->itemAtIndex(workAt)->title(), QStringLiteral("Work"));

    // A chosen with its check mark takes A's marks away; B adds a mark.
    ASSERT_TRUE(alpha->performAction());
    settle();
    EXPECT_EQ(storedOn(day), (QStringList{"home", "work", "work"}));
    // The menu is opened again so the mark items reflect the new store contents.
    menu = titleMenuOf(today);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(week->gui_markDays()->submenu()->itemAtIndex(1)->performAction());
    settle();
    EXPECT_EQ(storedOn(day), (QStringList{"home", "markers:B", "work", "work"}));
    menu = titleMenuOf(today);
    EXPECT_EQ(week->gui_markDays()->submenu()->itemAtIndex(1)->state(), kit::MenuItem::On);

    // Deleting the day's events of Work, then of every calendar, each
    // confirmed in the sheet.
    ASSERT_TRUE(week->gui_remFromCals()->submenu()->itemAtIndex(workAt)->performAction());
    ASSERT_TRUE(answerDeleteSheet(kit::Alert::FirstButtonReturn));
    settle();
    EXPECT_EQ(storedOn(day), (QStringList{"home", "markers:B"}));
    menu = titleMenuOf(today);
    // Index 0 deletes from every calendar, taking the mark of B along with Home's event.
    ASSERT_TRUE(week->gui_remFromCals()->submenu()->itemAtIndex(0)->performAction());
    ASSERT_TRUE(answerDeleteSheet(kit::Alert::FirstButtonReturn));
    settle();
    EXPECT_EQ(storedOn(day), QStringList());
}

// Home is hidden and holds, besides today's Plumber, an all-day event over
// the days around today and a daily repeating event.
class HiddenCalendarWindowFixture : public WeekViewMenusWindowFixture {
protected:
    // The base store is written first. The two extra Home events are then added as calendar files.
    void prepareStore() override {
        WeekViewMenusWindowFixture::prepareStore();
        const QDate day = QDate::currentDate();
        // DTEND of a date value is exclusive, so the event covers today - 2 through today + 2,
        // today included.
        storeFiles.addEvent(
            QStringLiteral("home"), QStringLiteral("holiday-week"),
            testsupport::eventFile(QStringLiteral("holiday-week"),
                                   {QStringLiteral("SUMMARY:Holiday week"),
                                    QStringLiteral("DTSTART;VALUE=DATE:") +
                                        day.addDays(-2).toString(QStringLiteral("yyyyMMdd")),
                                    QStringLiteral("DTEND;VALUE=DATE:") +
                                        day.addDays(3).toString(QStringLiteral("yyyyMMdd"))}));
        // 40 daily occurrences from ten days ago, from 07:00 to 07:30. Occurrence 11 falls on
        // today.
        storeFiles.addEvent(
            QStringLiteral("home"), QStringLiteral("walk"),
            testsupport::eventFile(
                QStringLiteral("walk"),
                {QStringLiteral("SUMMARY:Walk"),
                 QStringLiteral("DTSTART:") +
                     day.addDays(-10).toString(QStringLiteral("yyyyMMdd")) +
                     QStringLiteral("T070000"),
                 QStringLiteral("DTEND:") + day.addDays(-10).toString(QStringLiteral("yyyyMMdd")) +
                     QStringLiteral("T073000"),
                 QStringLiteral("RRULE:FREQ=DAILY;COUNT=40")}));
    }
    void SetUp() override {
        WeekViewMenusWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        const CalendarPtr home = delegate->calendarSources->calendarWithUID(QStringLiteral("home"));
        ASSERT_TRUE(home);
        // Home is hidden only after the base SetUp has seen today's events reach the column.
        home->setSelected(false);
    }
    // Every file of a calendar folder, by name.
    std::map<QString, QByteArray> filesOf(const QString& folder) const {
        // Maps each .ics file name to its bytes, so comparing two maps checks both the names and
        // the contents.
        std::map<QString, QByteArray> files;
        const QDir d(dir.file(QStringLiteral("store/") + folder));
        for (const QString& name : d.entryList({QStringLiteral("*.ics")}, QDir::Files))
            files[name] = dir.read(QStringLiteral("store/%1/%2").arg(folder, name));
        return files;
    }
};

TEST_F(HiddenCalendarWindowFixture, TheDayTitleAsksFirstAndTakesOnlyTheShownCalendars) {
    const QDate day = QDate::currentDate();
    const auto home = filesOf(QStringLiteral("home"));
    // Home holds three files: Plumber, the holiday week and the walk.
    ASSERT_EQ(home.size(), 3u);
    const auto work = filesOf(QStringLiteral("work"));
    // Today shows three Home entries: Plumber, the holiday week and today's walk.
    ASSERT_EQ(storedOn(day),
              (QStringList{"home", "home", "home", "markers:A", "markers:A", "work", "work"}));

    ASSERT_TRUE(titleMenuOf(today));
    kit::Menu* remove = week->gui_remFromCals()->submenu();
    // Validation disables the items of hidden calendars.
    remove->validateItems();
    // A hidden calendar is not offered.
    kit::MenuItem* homeItem =
        remove->itemAtIndex(remove->indexOfItemWithRepresentedObject(QStringLiteral("home")));
    ASSERT_TRUE(homeItem);
    EXPECT_FALSE(homeItem->isEnabled());
    // A disabled item performs nothing and raises no sheet.
    EXPECT_FALSE(homeItem->performAction());
    EXPECT_FALSE(deleteSheet());

    // From All Calendars asks with the sheet first; Cancel deletes nothing.
    ASSERT_TRUE(remove->itemAtIndex(0)->performAction());
    kit::Alert* sheet = deleteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->messageText(),
              QStringLiteral("Do you really want to delete the events of this day from all "
                             "calendars? Edit › Undo brings them back."));
    // Settling while the sheet is up shows that nothing is deleted before an answer.
    settle();
    EXPECT_EQ(filesOf(QStringLiteral("work")), work);
    ASSERT_TRUE(answerDeleteSheet(kit::Alert::SecondButtonReturn));
    settle();
    EXPECT_EQ(filesOf(QStringLiteral("work")), work);
    EXPECT_EQ(filesOf(QStringLiteral("home")), home);
    // Cancel leaves all seven of today's events.
    EXPECT_EQ(storedOn(day).size(), 7);

    // Delete takes what is shown: Work's events and the marks of the shown
    // marker; the hidden calendar keeps its files byte for byte.
    ASSERT_TRUE(titleMenuOf(today));
    ASSERT_TRUE(week->gui_remFromCals()->submenu()->itemAtIndex(0)->performAction());
    ASSERT_TRUE(answerDeleteSheet(kit::Alert::FirstButtonReturn));
    settle();
    // Home's three events are all that remain, and its files are unchanged.
    EXPECT_EQ(storedOn(day), (QStringList{"home", "home", "home"}));
    EXPECT_EQ(filesOf(QStringLiteral("home")), home);
    EXPECT_TRUE(filesOf(QStringLiteral("work")).empty());
}

TEST_F(WeekViewMenusWindowFixture, MarksItemIsDisabledWithoutMarkers) {
    foundation::Defaults::standard().setObject(CalendarSources::kMarkersPrefs, QVariantMap());
    delegate->calendarSources->loadMarkers();
    ASSERT_TRUE(delegate->calendarSources->configuredMarkerNames().isEmpty());
    ASSERT_TRUE(titleMenuOf(today));
    EXPECT_FALSE(week->gui_markDays()->isEnabled());
    EXPECT_EQ(week->gui_markDays()->submenu()->numberOfItems(), 0);
}

TEST_F(WeekViewMenusWindowFixture, DayJobsRunOnThePageOfTheDaysYear) {
    // The week across New Year: its last days are on the following year's page.
    const int year = QDate::currentDate().year();
    // The year of the page the controller currently shows.
    const auto shownYear = [&] {
        return qobject_cast<YearView*>(controller->currentYearView())->year();
    };
    ASSERT_EQ(shownYear(), year);
    // Moving the reference date to 31 December and rebuilding the columns gives a week that
    // reaches into the next year.
    week->setReferenceDate(
        week->newReferenceDateForDay(MyDate::dateWithDayMonthYear(31, 12, year)));
    week->initViews();
    WeekdayView* newYear = nullptr;
    // Keeps the last column dated in the following year.
    for (WeekdayView* c : week->viewSet())
        if (c->date() && c->date()->yearNum() == year + 1) newYear = c;
    ASSERT_TRUE(newYear);
    const QDate next(newYear->date()->yearNum(), newYear->date()->monthNum(),
                     newYear->date()->dayNum());
    ASSERT_TRUE(titleMenuOf(newYear));
    // Item 1 is marker B.
    ASSERT_TRUE(week->gui_markDays()->submenu()->itemAtIndex(1)->performAction());
    settle();
    EXPECT_EQ(storedOn(next), QStringList{QStringLiteral("markers:B")});
    // The mark lands on the next year's page while the shown page stays on the current year.
    EXPECT_EQ(shownYear(), year);
    EXPECT_EQ(week->markStateOfDay(newYear), (QVariantMap{{kMarkerB, 1}}));

    // A day of a year no page shows: the year area goes there first.
    YearView* page = WeekView::yearPageShowingDay(MyDate::dateWithDayMonthYear(2, 1, year + 5));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->year(), year + 5);
    EXPECT_EQ(shownYear(), year + 5);
}

TEST_F(WeekViewMenusWindowFixture, SelectedEventOffersEditAndDeleteOnARightClick) {
    const EventDayPtr review = today->events().empty() ? nullptr : today->events().front();
    ASSERT_TRUE(review);
    week->selectEvent(review);
    shownMenu = nullptr;
    // The centre of today's events view, in window coordinates.
    const QPointF at =
        today->eventsView()->convertPointToView(today->eventsView()->bounds().center(), nullptr);
    window->sendEvent(rightClick(at));
    auto* menu = qobject_cast<kit::Menu*>(shownMenu.data());
    ASSERT_EQ(menu, week->contextMenu());
    menu->willOpen();
    ASSERT_TRUE(menu->itemWithTag(WeekView::kTagEditEvent));
    ASSERT_TRUE(menu->itemWithTag(WeekView::kTagDeleteEvent));
    EXPECT_TRUE(menu->itemWithTag(WeekView::kTagEditEvent)->isEnabled());

    // Info and Edit in a view too low for them clear the focus.
    controller->setCurrentGlobalObjectWithController(QVariant::fromValue(review), week);
    week->setFrame(QRectF(week->frame().topLeft(), QSizeF(week->frame().width(), 200)));
    // The global object is set again before each command, because the previous command cleared it.
    for (const char* command : {"menuCommandInformation", "menuCommandEdit"}) {
        controller->setCurrentGlobalObjectWithController(QVariant::fromValue(review), week);
        // Sends the named command to the controller with a null sender; true means it was handled.
        ASSERT_TRUE(kit::perform(controller, command, static_cast<QObject*>(nullptr)));
        EXPECT_EQ(controller->currentGlobalObjectController(), nullptr) << command;
        EXPECT_FALSE(controller->currentGlobalObject().isValid()) << command;
    }
}

TEST_F(WeekViewMenusWindowFixture, MainMenuModeItemsReplaceTheWeekView) {
    struct Case {
        const char* command;
        int mode;
        size_t columns;
    };
    // Modes 2, 3 and 4 in turn, then back to 1. Modes 1 and 3 give seven columns, modes 2 and 4
    // give five.
    const Case cases[] = {{"menuCommandWeek5Day", 2, 5},
                          {"menuCommandWeekNext7", 3, 7},
                          {"menuCommandWeekNext5", 4, 5},
                          {"menuCommandWeek7Day", 1, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A QPointer, so the old view's deletion can be observed.
        QPointer<WeekView> old = qobject_cast<WeekView*>(controller->currentWeekView());
        ASSERT_TRUE(kit::perform(controller, c.command, static_cast<QObject*>(nullptr)));
        auto* fresh = qobject_cast<WeekView*>(controller->currentWeekView());
        ASSERT_TRUE(fresh);
        EXPECT_NE(fresh, old.data());
        EXPECT_EQ(fresh->displayMode(), c.mode);
        EXPECT_EQ(fresh->viewSet().size(), c.columns);
        // The old view may already be gone; if not, it must be out of the hierarchy.
        if (old) {
            EXPECT_EQ(old->superview(), nullptr);
        }
        EXPECT_TRUE(fresh->window() == window);
        // The replaced view goes once the command has returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(old.isNull());
    }
    // The shown mode again changes nothing.
    WeekView* shown = qobject_cast<WeekView*>(controller->currentWeekView());
    ASSERT_TRUE(kit::perform(controller, "menuCommandWeek7Day", static_cast<QObject*>(nullptr)));
    EXPECT_EQ(controller->currentWeekView(), shown);
}

TEST_F(WeekViewMenusWindowFixture, PrintGivesOneLandscapePageAndLeavesTheViewAsItWas) {
    const EventDayPtr review = today->events().empty() ? nullptr : today->events().front();
    ASSERT_TRUE(review);
    week->selectEvent(review);
    week->scrollWheelProgress(today->scrollPercentForHour(14));
    const double eventsY = today->eventsView()->frame().y();
    // -2 marks a missing item; the state is compared only when the item exists.
    const int stateBefore = week->gui_mainmiItem(1) ? week->gui_mainmiItem(1)->state() : -2;

    const QString pdf = dir.file(QStringLiteral("week.pdf"));
    // The shared print info is saved, and restored after printing, so the Save disposition does
    // not carry over to other tests.
    const kit::PrintInfo saved = kit::PrintInfo::shared();
    kit::PrintInfo info = saved;
    info.setJobDisposition(kit::PrintInfo::Disposition::Save);
    info.setSavePath(pdf);
    kit::PrintInfo::setShared(info);
    controller->menuCommandPrint(nullptr);
    kit::PrintInfo::setShared(saved);

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    const QString text = QString::fromLatin1(bytes);
    // A MediaBox wider than it is high means a landscape page.
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox\\s*\\[\\s*0 0 ([0-9.]+) ([0-9.]+)"))
            .match(text);
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble());
    int pages = 0;
    // "/Type /Page" not followed by "s", so the /Pages tree node is not counted as a page.
    for (auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(text);
         it.hasNext(); it.next())
        ++pages;
    EXPECT_EQ(pages, 1);
    // Kept beside the pictures of the other tests, to be looked at.
    const QDir output(QCoreApplication::applicationDirPath() + QStringLiteral("/test-output"));
    output.mkpath(QStringLiteral("."));
    const QString kept = output.filePath(QStringLiteral("week-print.pdf"));
    // QFile::copy does not overwrite an existing file, so a kept file from an earlier run is
    // removed first.
    QFile::remove(kept);
    QFile::copy(pdf, kept);

    // The live view is as it was.
    EXPECT_EQ(week->selection(), review);
    EXPECT_EQ(today->eventsView()->frame().y(), eventsY);
    EXPECT_FALSE(today->isHidden());
    if (week->gui_mainmiItem(1)) {
        EXPECT_EQ(week->gui_mainmiItem(1)->state(), stateBefore);
    }
}
