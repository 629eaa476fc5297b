// The main window's commands: the enabling of the toolbar and menu items, the
// toolbar actions and menu commands forwarded to the views, the Add menu built
// from the calendar groups, and printing the week.

#include "shell/MainWindowCtrl.h"

#include "data/CalendarSources.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/kit/PageLayout.h"
#include "platform/kit/Perform.h"
#include "platform/kit/PrintInfo.h"
#include "platform/kit/PrintOperation.h"
#include "platform/kit/Toolbar.h"
#include "platform/kit/ToolbarItem.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowViews.h"
#include "shell/SourceColumn.h"
#include "shell/WeekPane.h"
#include "shell/WeekPrintout.h"
#include "shell/YearArea.h"
#include "shell/YearPage.h"

using foundation::localized;
using foundation::log;

namespace {

QString localGroupName() {
    return localized(QStringLiteral("csCalendarGroupNameLocal"), QStringLiteral("Local"));
}

}  // namespace

// -- Enabling

// New Event stays enabled while there is a week view: where no calendar takes
// the event, choosing it says why and what to do.
bool MainWindowCtrl::weekViewCanCreateNewEvent() const {
    return currentWeekPane() != nullptr;
}

// Toolbar items are told apart by their string identifier, the same identifiers buildToolbar takes
// from its entry table, so a new button needs a case here as well. The Year button is enabled
// while the week view is visible, and the Week button while the year view is visible.
bool MainWindowCtrl::validateToolbarItem(QObject* object) {
    // A sender that is not a toolbar item is disabled.
    auto* item = qobject_cast<kit::ToolbarItem*>(object);
    if (!item) return false;
    const QString id = item->itemIdentifier();
    if (id == QLatin1String("TBToday")) return true;
    if (id == QLatin1String("TBYear")) return weekViewVisible();
    if (id == QLatin1String("TBWeek")) return yearViewVisible();
    // Edit and Info act on the focused object, so they are enabled only while the window has a
    // focus.
    if (id == QLatin1String("TBEdit") || id == QLatin1String("TBInfo")) return hasFocus();
    if (id == QLatin1String("TBNewEvent")) return weekViewCanCreateNewEvent();
    // The remaining listed buttons are enabled unconditionally; any other identifier gets false.
    return id == QLatin1String("TBNewCal") || id == QLatin1String("TBPrefs") ||
           id == QLatin1String("TBFind") || id == QLatin1String("TBPrint");
}

// Menu items are told apart by tag rather than by title, so localized titles do not affect
// enabling. Any tag not listed here is enabled, and that includes the Add menu's group items.
bool MainWindowCtrl::validateMenuItem(QObject* object) {
    auto* item = qobject_cast<kit::MenuItem*>(object);
    if (!item) return false;
    switch (item->tag()) {
        case kTagInformation:
        case kTagEdit:
            return hasFocus();
        case kTagNextYear:
        case kTagPrevYear:
            return yearViewVisible();
        case kTagNextWeek:
        case kTagPrevWeek:
            return weekViewVisible();
        case kTagNewEvent:
            return weekViewCanCreateNewEvent();
        case kTagUndo:
        case kTagRedo:
            return validateUndoItem(item);
        // The item is re-titled on every validation, so its title follows the toolbar's current
        // visibility. With no window or no toolbar it reads Show Toolbar and is disabled.
        case kTagToggleToolbar: {
            kit::Toolbar* toolbar = window() ? window()->toolbar() : nullptr;
            const bool shown = toolbar && toolbar->isVisible();
            item->setTitle(
                shown ? localized(QStringLiteral("mmHideToolbar"), QStringLiteral("Hide Toolbar"))
                      : localized(QStringLiteral("mmShowToolbar"), QStringLiteral("Show Toolbar")));
            return toolbar != nullptr;
        }
        default:
            return true;
    }
}

// This is a depth-first search of the main menu and every submenu, in menu order, and it returns
// the first item whose tag matches. It returns null when no menu has been built or no item carries
// the tag. The lambda is held in a std::function so that it can call itself for submenus.
kit::MenuItem* MainWindowCtrl::menuItemWithTag(int tag) const {
    std::function<kit::MenuItem*(const kit::Menu*)> search = [&](const kit::Menu* menu) {
        for (kit::MenuItem* item : menu->itemArray()) {
            if (item->tag() == tag) return item;
            if (const kit::Menu* sub = item->submenu())
                if (kit::MenuItem* found = search(sub)) return found;
        }
        // The cast gives the lambda a single return type for both of its return statements.
        return static_cast<kit::MenuItem*>(nullptr);
    };
    return mainMenu_ ? search(mainMenu_.get()) : nullptr;
}

// -- Toolbar actions

void MainWindowCtrl::toolbarNewCalendar(QObject*) {
    // The toolbar passes the controller itself as the sender. menuCommandNewCalendar passes the
    // Add menu item instead.
    if (SourceColumn* column = gui_calSourceView.get()) column->cmiNewCalendar(this);
}

void MainWindowCtrl::toolbarNewEvent(QObject*) {
    newEventOrExplain();
}

void MainWindowCtrl::toolbarShowToday(QObject*) {
    // The year is made available first. Then the year view scrolls to it, if that view is visible,
    // and the week moves to today's week, if the week view is visible. When both views are
    // visible, both move.
    const MyDatePtr now = MyDate::date();
    ensureYearIsShown(now->yearNum());
    YearArea* area = gui_calYearScroller.get();
    if (area && yearViewVisible()) area->moveViewsToYear(now->yearNum());
    if (weekViewVisible()) showWeekOfDay(now);
}

void MainWindowCtrl::toolbarGotoWeek(QObject* sender) {
    if (YearArea* area = gui_calYearScroller.get()) area->showWeekView(sender);
}

void MainWindowCtrl::toolbarGotoYear(QObject* sender) {
    if (YearArea* area = gui_calYearScroller.get()) area->showYearView(sender);
}

void MainWindowCtrl::toolbarInfo(QObject* sender) {
    menuCommandInformation(sender);
}

void MainWindowCtrl::toolbarEdit(QObject* sender) {
    menuCommandEdit(sender);
}

void MainWindowCtrl::toolbarPreferences(QObject* sender) {
    if (AppDelegate* app = AppDelegate::obj()) app->menuPreferences(sender);
}

void MainWindowCtrl::toolbarFind(QObject*) {
    if (const auto& find = services().showFindPanel) find();
}

void MainWindowCtrl::toolbarPrint(QObject* sender) {
    menuCommandPrint(sender);
}

// -- Menu commands

void MainWindowCtrl::menuCommandNewEvent(QObject*) {
    newEventOrExplain();
}

// Add menu items only get this action for groups that accept a new calendar, but the group is
// checked again here before the source column is asked. The metaObject comparison admits only
// exact MenuItem instances, not subclasses.
void MainWindowCtrl::menuCommandNewCalendar(QObject* sender) {
    // Only a plain menu item of the Add menu names a group.
    if (!sender || sender->metaObject() != &kit::MenuItem::staticMetaObject) return;
    const QString group = calendarGroupNameForMenuItem(static_cast<kit::MenuItem*>(sender));
    // An empty name means the item lacked the Add group tag or carried no group.
    if (group.isEmpty()) return;
    AppDelegate* app = AppDelegate::obj();
    // Without a delegate or calendar sources, only the local group passes the test below.
    const CalendarSources* sources = app ? app->calendarSources.get() : nullptr;
    // The local group and the groups of calendar accounts take new calendars.
    if (group == localGroupName() || (sources && !sources->accountGroupNamed(group).isEmpty())) {
        if (SourceColumn* column = gui_calSourceView.get()) column->cmiNewCalendar(sender);
    } else {
        // Other groups are only logged, and no calendar is made.
        log(QStringLiteral("not yet supported: add calendar via CalDAV"));
    }
}

void MainWindowCtrl::menuCommandNewMarker(QObject* sender) {
    if (SourceColumn* column = gui_calSourceView.get()) column->cmiNewMarker(sender);
}

void MainWindowCtrl::menuCommandReloadData(QObject*) {
    // Only the shown year page is reloaded here. Unlike reloadEventsOfAllPages, the neighbouring
    // pages are left as they are.
    kit::View* page = currentYearView();
    if (!page) return;
    if (auto* yearPage = dynamic_cast<YearPage*>(page)) yearPage->invalidateEvents();
    showProgressView();
    // setViewsToRedraw is given the number of pages about to be populated, which is one here,
    // matching the single populate call.
    if (const auto& redraw = services().setViewsToRedraw) redraw(1);
    if (const auto& populate = services().startPopulatingView) populate(page);
    hideProgressView();
}

// The current, past and future year pages are reloaded, skipping any that are missing or are not
// YearPage. The redraw count equals the number of populate calls; for example, with only the
// current and future pages present it is 2.
void MainWindowCtrl::reloadEventsOfAllPages() {
    // The shown page first: the week follows it.
    std::vector<kit::View*> pages;
    for (kit::View* page : {currentYearView(), pastYearView(), futureYearView()}) {
        auto* yearPage = dynamic_cast<YearPage*>(page);
        if (!yearPage) continue;
        yearPage->invalidateEvents();
        pages.push_back(page);
    }
    // With no year page, no redraw count is set and nothing is populated.
    if (pages.empty()) return;
    if (const auto& redraw = services().setViewsToRedraw) redraw(int(pages.size()));
    if (const auto& populate = services().startPopulatingView)
        for (kit::View* page : pages) populate(page);
}

void MainWindowCtrl::menuCommandCheckConsistency(QObject*) {
    // The check is forwarded to the service when one is set; otherwise the command does nothing.
    if (const auto& check = services().removeOrphanedMarks) check();
}

void MainWindowCtrl::menuCommandPageSetup(QObject*) {
    log(QStringLiteral("page setup!"));
    // The page layout edits the shared print info, whose paper size menuCommandPrint logs.
    kit::PageLayout::runModalWithSharedPrintInfo();
}

// The week is printed from a print view of its own, laid out for one
// landscape page and drawn onto it as shapes and text.
void MainWindowCtrl::menuCommandPrint(QObject*) {
    // The shared paper size is only logged. The print settings used below come from the
    // operation's own print info.
    const QSizeF paper = kit::PrintInfo::shared().paperSize();
    log(foundation::format("print! %.1f x %.1f", paper.width(), paper.height()));
    MainWindowViews* views = MainWindowViews::shared();
    kit::View* week = currentWeekView();
    GuardedView<WeekPrintout> print(
        views && week ? views->printViewForWeekView(week, QSizeF(2400, 1700)) : nullptr);
    WeekPrintout* printout = print.get();
    if (!printout) {
        log(QStringLiteral("oops, no week view to print"));
        return;
    }
    // The cache image is loaded before the operation runs and purged after it.
    printout->openCacheWin();
    printout->loadCacheImage();

    kit::PrintOperation operation(print.view());
    kit::PrintInfo info = operation.printInfo();
    // Fit pagination in both directions keeps the whole week on one page, and centering places it
    // in the middle.
    info.setHorizontalPagination(kit::PrintInfo::Pagination::Fit);
    info.setVerticalPagination(kit::PrintInfo::Pagination::Fit);
    info.setHorizontallyCentered(true);
    info.setVerticallyCentered(true);
    info.setOrientation(kit::PrintInfo::Orientation::Landscape);
    // The week fills the printed part of the page, drawn at its own size.
    printout->adjustSizeTo(info.imageableRect().size());
    operation.setPrintInfo(info);
    operation.runOperation();

    // The guard is read again after the operation. The printout's image is purged and its view
    // scheduled for deletion only if the printout still exists.
    if (WeekPrintout* done = print.get()) {
        done->purgeCacheImage();
        print.view()->deleteLater();
    }
}

// The focus controller answers for its focus object. A controller whose
// operation does not take the object as it is stored is given none.
void MainWindowCtrl::performOnFocus(const char* name) {
    // Without a focus there is no controller to ask, so nothing is sent.
    if (!hasFocus()) return;
    // The QPointer goes null if the controller is destroyed during the first call, and that skips
    // the retry.
    QPointer<QObject> controller = currentController;
    // The operation is tried first with currentObject. If that fails and the controller still
    // exists, it is tried once more with an empty QVariant.
    if (!kit::perform(controller, name, currentObject) && controller)
        kit::perform(controller, name, QVariant());
}

void MainWindowCtrl::menuCommandEdit(QObject*) {
    performOnFocus("menuCommandEdit");
}

void MainWindowCtrl::menuCommandInformation(QObject*) {
    performOnFocus("menuCommandInformation");
}

void MainWindowCtrl::menuCommandFind(QObject*) {
    if (const auto& find = services().showFindPanel) find();
}

void MainWindowCtrl::menuCommandShowWeek(QObject* sender) {
    if (YearArea* area = gui_calYearScroller.get()) area->showWeekView(sender);
}

void MainWindowCtrl::menuCommandShowYear(QObject* sender) {
    if (YearArea* area = gui_calYearScroller.get()) area->showYearView(sender);
}

// The week pane opens first, then shows the days of the mode.
void MainWindowCtrl::showWeekMode(void (WeekPane::*command)(QObject*), QObject* sender) {
    // The week view is made visible before the pane is looked up and given the command. With no
    // year area, an existing pane still receives the command.
    if (YearArea* area = gui_calYearScroller.get()) area->ensureWeekViewVisibility();
    if (WeekPane* week = currentWeekPane()) (week->*command)(sender);
}

void MainWindowCtrl::menuCommandWeek5Day(QObject* sender) {
    showWeekMode(&WeekPane::cmiShow5dayWeek, sender);
}

void MainWindowCtrl::menuCommandWeek7Day(QObject* sender) {
    showWeekMode(&WeekPane::cmiShow7dayWeek, sender);
}

void MainWindowCtrl::menuCommandWeekNext5(QObject* sender) {
    showWeekMode(&WeekPane::cmiShowNext5Days, sender);
}

void MainWindowCtrl::menuCommandWeekNext7(QObject* sender) {
    showWeekMode(&WeekPane::cmiShowNext7Days, sender);
}

// Unlike toolbarShowToday, this moves the year views whether or not they are visible and does not
// call ensureYearIsShown. It moves the week with fastMoveToWeekOf.
void MainWindowCtrl::menuCommandGotoToday(QObject*) {
    const MyDatePtr now = MyDate::date();
    if (YearArea* area = gui_calYearScroller.get()) area->moveViewsToYear(now->yearNum());
    if (WeekPane* week = currentWeekPane()) week->fastMoveToWeekOf(now);
}

// This returns the year of the current year page, or today's year when no page is shown. Next and
// Previous Year step from it; for example, a page for 2023 makes Next Year move to 2024.
int MainWindowCtrl::shownYear() const {
    if (YearPage* page = currentYearPage()) return page->year();
    return MyDate::date()->yearNum();
}

void MainWindowCtrl::menuCommandNextYear(QObject*) {
    // The first responder's class name is only logged and does not affect the move.
    kit::Responder* first = window() ? window()->firstResponder() : nullptr;
    QObject* object = first ? first->responderObject() : nullptr;
    log(QStringLiteral("first responder: %1")
            .arg(object ? QString::fromLatin1(object->metaObject()->className())
                        : QStringLiteral("(null)")));
    if (YearArea* area = gui_calYearScroller.get()) area->moveViewsToYear(shownYear() + 1);
}

void MainWindowCtrl::menuCommandPrevYear(QObject*) {
    if (YearArea* area = gui_calYearScroller.get()) area->moveViewsToYear(shownYear() - 1);
}

// The week moves by a number of days counted from the pane's reference date. Nothing happens when
// there is no pane or no reference date. A reference date on the 10th with days 7 moves to the
// week that holds the 17th.
void MainWindowCtrl::moveWeekBy(int days) {
    WeekPane* week = currentWeekPane();
    if (const MyDatePtr reference = week ? week->referenceDate() : nullptr)
        week->moveToWeekOf(reference->dateByAddingYearsMonthsDays(0, 0, days));
}

void MainWindowCtrl::menuCommandNextWeek(QObject*) {
    moveWeekBy(7);
}

void MainWindowCtrl::menuCommandPrevWeek(QObject*) {
    moveWeekBy(-7);
}

void MainWindowCtrl::menuCommandCustYearView(QObject* sender) {
    if (YearArea* area = gui_calYearScroller.get()) area->cmiCustomizeView(sender);
}

void MainWindowCtrl::menuCommandCustWeekView(QObject* sender) {
    if (WeekPane* week = currentWeekPane()) week->cmiCustomizeView(sender);
}

// -- Add menu

// One item per known calendar group, standing for its group by its
// represented object; the local group and the groups of calendar accounts
// can take a new calendar here.
void MainWindowCtrl::updateAddMenuWithCalendarGroups() {
    // This is the Add submenu created by buildMainMenu; until it exists, nothing is done.
    kit::Menu* menu = gui_mainMenuAddMenu;
    if (!menu) return;
    // The menu is rebuilt from scratch on each call, so groups added or removed since the last
    // call show up and no item is duplicated.
    menu->removeAllItems();
    AppDelegate* app = AppDelegate::obj();
    // With no delegate the sources are null, and the menu is left empty.
    addCalendarGroupItemsToMenu(menu, app ? app->calendarSources.get() : nullptr, this,
                                "menuCommandNewCalendar");
}

// Each group gets an item titled with the prefix, the group name and an ellipsis. The item carries
// kTagAddCalendarGroup and holds the group name as its represented object, which
// calendarGroupNameForMenuItem reads back. Only the local group and account groups get a target
// and an action; the other groups are listed without them.
void MainWindowCtrl::addCalendarGroupItemsToMenu(kit::Menu* menu, const CalendarSources* sources,
                                                 QObject* target, const QByteArray& action) {
    if (!menu || !sources) return;
    const QString local = localGroupName();
    const QString prefix = localized(QStringLiteral("csMainMenuAddCalendarPrefixGroup"), QString());
    for (const QString& group : sources->knownCalendarGroupNames()) {
        auto* item = new kit::MenuItem(QStringLiteral("%1 %2...").arg(prefix, group));
        item->setTag(kTagAddCalendarGroup);
        item->setRepresentedObject(group);
        if (group == local || !sources->accountGroupNamed(group).isEmpty()) {
            item->setTarget(target);
            item->setAction(action);
        }
        menu->addItem(item);
    }
}

// The group name is returned only for items carrying the Add group tag. A null item or another tag
// yields an empty string, which menuCommandNewCalendar treats as no group.
QString MainWindowCtrl::calendarGroupNameForMenuItem(const kit::MenuItem* item) {
    if (!item || item->tag() != kTagAddCalendarGroup) return QString();
    return item->representedObject().toString();
}
