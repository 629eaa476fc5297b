// The week view's two context menus (the event menu over the hours, the title
// menu over a day's title), the show toggles and display-mode commands, the
// commands on the selected event and the jobs on the clicked day.

#include "weekview/WeekView.h"

#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Event.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewScroller.h"

namespace {

// Returns null when there is no delegate. Callers check the result before reading markers or
// calendars.
std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->calendarSources : nullptr;
}

// Only a plain menu item (no subclass, no other sender) names a marker or a
// calendar.
kit::MenuItem* plainMenuItem(QObject* sender) {
    return sender && sender->metaObject() == &kit::MenuItem::staticMetaObject
               ? static_cast<kit::MenuItem*>(sender)
               : nullptr;
}

// One row per show-toggle item: tag finds the item through showToggleItem, action names the
// command, and setting is the preference key that checkShowToggles reads.
struct ShowToggle {
    int tag;
    const char* key;       // title
    const char* fallback;  // title when the table has none
    const char* action;
    const PrefKey* setting;
};

// The table's order is the items' order in the event menu.
const ShowToggle kShowToggles[] = {
    {WeekView::kTagShowColors, "wvcmShowColors", "Calendar Colors", "cmiShowColors",
     &WeekViewPrefs::eventUseCalendarColor},
    {WeekView::kTagShowRelativeWeeks, "wvcmShowRelativeWeeks", "Show Weeks of the Year",
     "cmiShowRelativeWeeks", &WeekViewPrefs::showRelativeInYear},
    {WeekView::kTagShowHolidays, "wvcmShowHolidays", "Show Holidays", "cmiShowHolidays",
     &WeekViewPrefs::showHolidays},
    {WeekView::kTagShowBirthdays, "wvcmShowBirthdays", "Show Birthdays", "cmiShowBirthdays",
     &WeekViewPrefs::showBirthdays},
};

struct ModeItem {
    int mode;
    const char* key;
    const char* fallback;
    const char* action;
};

// Each mode's item is kept in gui_mi_ at index mode − 1, and its tag is kTagMode7Day − 1 + mode.
const ModeItem kModeItems[] = {
    {WeekView::kWeek7Day, "wvcmShow7dayWeek", "Whole Week", "cmiShow7dayWeek"},
    {WeekView::kWeek5Day, "wvcmShow5dayWeek", "Monday to Friday", "cmiShow5dayWeek"},
    {WeekView::kNext7Days, "wvcmShowNext7Days", "Next Seven Days", "cmiShowNext7Days"},
    {WeekView::kNext5Days, "wvcmShowNext5Days", "Next Five Days", "cmiShowNext5Days"},
};

}  // namespace

// -- Building the menus

void WeekView::makeContextMenus() {
    // Titles come from the localized table, with the fallback text when it has none. Only an item
    // with an action gets this view as its target; the items that hold submenus have none.
    const auto addTo = [this](kit::Menu* menu, const char* key, const char* fallback,
                              const QByteArray& action, int tag) {
        kit::MenuItem* item = menu->addItemWithTitle(
            foundation::localized(QString::fromLatin1(key), QString::fromUtf8(fallback)), action);
        if (!action.isEmpty()) item->setTarget(this);
        item->setTag(tag);
        return item;
    };

    // Rebuilding first deletes any menus built before, so a second call leaves no stray menus
    // behind.
    delete gui_contextMenu_.data();
    auto* events = new kit::Menu();
    // Passing the menu's own window flags along with the parent keeps it a popup; the one-argument
    // setParent would reset the flags.
    events->setParent(this, events->windowFlags());
    // As delegate, this view gets menuWillOpen, which adds and removes the event items.
    events->setDelegate(this);
    for (const ShowToggle& toggle : kShowToggles)
        addTo(events, toggle.key, toggle.fallback, toggle.action, toggle.tag);
    addTo(events, "wvcmCustomizeView", "Customize Week View…", "cmiCustomizeView",
          kTagCustomizeView);
    events->addItem(kit::MenuItem::separatorItem());
    // The edit and delete items come in here while an event is selected.
    for (const ModeItem& mode : kModeItems)
        gui_mi_[mode.mode - 1] =
            addTo(events, mode.key, mode.fallback, mode.action, kTagMode7Day - 1 + mode.mode);
    gui_contextMenu_ = events;

    delete gui_contextMenuForTitle_.data();
    auto* title = new kit::Menu();
    title->setParent(this, title->windowFlags());
    gui_addNotes_ = addTo(title, "wvcmAddNotes", "Add Notes…", "cmiAddOrEditNote", kTagAddNotes);
    addTo(title, "wvcmAddFulldayEvent", "New All-Day Event", "cmiAddFulldayEvent", kTagAddFullday);
    title->addItem(kit::MenuItem::separatorItem());
    // Has no action of its own; titleMenuForEvent fills its submenu each time the title menu
    // opens.
    gui_markDays_ = addTo(title, "wvcmMarkAs", "Mark As", QByteArray(), kTagMarkDays);
    title->setSubmenuForItem(new kit::Menu(gui_markDays_->title()), gui_markDays_);
    addTo(title, "wvcmRemoveMarks", "Remove All Marks", "cmiRemoveAllMarks", kTagRemoveMarks);
    title->addItem(kit::MenuItem::separatorItem());
    // Like Mark As, this item only holds a submenu, which titleMenuForEvent refills.
    gui_remFromCals_ =
        addTo(title, "wvcmDeleteEvents", "Delete Events", QByteArray(), kTagRemFromCals);
    title->setSubmenuForItem(new kit::Menu(gui_remFromCals_->title()), gui_remFromCals_);
    gui_contextMenuForTitle_ = title;

    // The items show the stored settings (a view made for a mode change has
    // not read them yet).
    checkShowToggles(
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::weekView)));
    checkModeItems();
}

void WeekView::checkShowToggles(appPref settings) {
    // Tags with no item in the menu are skipped.
    for (const ShowToggle& toggle : kShowToggles)
        if (kit::MenuItem* item = showToggleItem(toggle.tag))
            item->setState(settings.boolForKey(*toggle.setting) ? kit::MenuItem::On
                                                                : kit::MenuItem::Off);
}

// The notes item needs the day column that was clicked.
bool WeekView::validateMenuItem(QObject* object) {
    auto* item = qobject_cast<kit::MenuItem*>(object);
    if (!item) return false;
    if (item->tag() == kTagAddNotes) return clickedDay() != nullptr;
    // Whether a delete item can be chosen is decided by the year area's rule; every other item
    // stays enabled.
    if (item->action() == "cmiDeleteAllEvents")
        return YearViewScroller::canChooseDeleteItem(item, kTagDeleteFromAll);
    return true;
}

kit::MenuItem* WeekView::showToggleItem(int tag) const {
    return gui_contextMenu_ ? gui_contextMenu_->itemWithTag(tag) : nullptr;
}

WeekdayView* WeekView::clickedDay() const {
    return qobject_cast<WeekdayView*>(clickedDay_.data());
}

// -- Opening the menus

QMenu* WeekView::menuForEvent(const kit::Event& event) {
    if (!gui_contextMenu_) return nullptr;
    // Remembers the column under the click for the commands that act on the clicked day.
    clickedDay_ = weekdayViewAtMouseX(convertPointFromView(event.locationInWindow(), nullptr).x());
    return gui_contextMenu_;
}

QMenu* WeekView::titleMenuForEvent(const kit::Event& event) {
    if (!gui_contextMenuForTitle_) return nullptr;
    WeekdayView* column =
        weekdayViewAtMouseX(convertPointFromView(event.locationInWindow(), nullptr).x());
    clickedDay_ = column;
    // The notes item reads Edit when the clicked column already has notes, and Add otherwise.
    if (gui_addNotes_)
        gui_addNotes_->setTitle(column && column->hasNotes2()
                                    ? foundation::localized(QStringLiteral("wvcmEditNotes"),
                                                            QStringLiteral("Edit Notes…"))
                                    : foundation::localized(QStringLiteral("wvcmAddNotes"),
                                                            QStringLiteral("Add Notes…")));
    const auto sources = calendarSources();
    if (gui_markDays_ && gui_markDays_->submenu()) {
        // The submenu is rebuilt at each opening from the day's current marks. It is disabled
        // while no marker names are configured.
        YearViewScroller::fillMarkMenu(gui_markDays_->submenu(), markStateOfDay(column), this,
                                       "cmiMarkDayAs");
        gui_markDays_->setEnabled(sources && !sources->configuredMarkerNames().isEmpty());
    }
    if (gui_remFromCals_ && gui_remFromCals_->submenu()) {
        // The delete submenu is likewise rebuilt at each opening and is always enabled.
        YearViewScroller::fillDeleteMenu(gui_remFromCals_->submenu(), this, "cmiDeleteAllEvents",
                                         kTagDeleteFromAll);
        gui_remFromCals_->setEnabled(true);
    }
    return gui_contextMenuForTitle_;
}

// Maps each marker UID found on the day's all-day mark entries to 1, so several entries of one
// marker give one key. Returns an empty map when there is no column, cell, sources or list, and
// unknown markers are skipped.
QVariantMap WeekView::markStateOfDay(WeekdayView* column) const {
    QVariantMap states;
    const auto sources = calendarSources();
    const YearViewCellPtr cell = column ? column->dataCell() : nullptr;
    if (!cell || !sources) return states;
    const YearViewCell::EventListPtr list = cell->events();
    if (!list) return states;
    for (const EventDayPtr& entry : *list) {
        if (!entry || !entry->fulldayEvent() || !entry->isMark()) continue;
        if (const EMarkerPtr marker = sources->markerWithUID(entry->markerID()))
            states.insert(marker->uID(), 1);
    }
    return states;
}

// The event menu offers Edit and Delete exactly while an event is selected.
void WeekView::menuWillOpen(QObject* object) {
    kit::Menu* menu = gui_contextMenu_;
    if (!menu || object != menu) return;
    // The Edit item's presence tells whether the event items are already in the menu.
    const int at = menu->indexOfItemWithTag(kTagEditEvent);
    if (selection_ && at < 0) {
        auto* separator = kit::MenuItem::separatorItem();
        separator->setTag(kTagEventItemsSeparator);
        // Each insertion goes to the same index, pushing earlier ones down, so the menu reads
        // Edit, Delete and then the separator. The removal of three items starting at Edit relies
        // on that order.
        menu->insertItemAtIndex(separator, kEventItemsIndex);
        const auto insert = [&](const char* key, const char* fallback, const QByteArray& action,
                                int tag) {
            auto* item = new kit::MenuItem(
                foundation::localized(QString::fromLatin1(key), QString::fromUtf8(fallback)),
                action);
            item->setTarget(this);
            item->setTag(tag);
            menu->insertItemAtIndex(item, kEventItemsIndex);
        };
        insert("wvcmDeleteEvent", "Delete Event", "cmiDeleteEvent", kTagDeleteEvent);
        insert("wvcmEditEvent", "Edit Event…", "cmiEditEvent", kTagEditEvent);
    } else if (!selection_ && at >= 0) {
        for (int i = 0; i < 3; ++i) menu->removeItemAtIndex(at);
    }
}

// -- Show toggles

// The group is read afresh and written back whole, so that the settings
// changed elsewhere are kept.
void WeekView::toggleShowSetting(int tag, const QString& key) {
    kit::MenuItem* item = showToggleItem(tag);
    // The new value is the opposite of the item's check mark. If the item is missing, it is the
    // opposite of the value in prefs_.
    const bool value = item ? item->state() != kit::MenuItem::On : !prefs_.boolForKey(key);
    auto& defaults = foundation::Defaults::standard();
    QVariantMap group = defaults.dictionaryForKey(PrefGroups::weekView);
    group.insert(key, value);
    defaults.setObject(PrefGroups::weekView, group);
    prefs_ = appPref::fromMap(group);
    // The check mark follows the value that was stored, not the one computed above.
    if (item) item->setState(prefs_.boolForKey(key) ? kit::MenuItem::On : kit::MenuItem::Off);
    WeekdayView::updatePreferences();
}

void WeekView::cmiShowColors(QObject*) {
    toggleShowSetting(kTagShowColors, WeekViewPrefs::eventUseCalendarColor);
    forcedRedraw();
}

void WeekView::cmiShowRelativeWeeks(QObject*) {
    const QString& key = WeekViewPrefs::showRelativeInYear;
    toggleShowSetting(kTagShowRelativeWeeks, key);
    // The flag must change before the relayout, since innerRectForDrawing takes kRelativeBarRoom
    // off the height only while it is on; afterwards the hover area is rebuilt for the new bar.
    showRelativeInYear_ = prefs_.boolForKey(key);
    repositionViewsDuringResize();
    forcedRedraw();
    activateCalWeekHover();
}

void WeekView::cmiShowHolidays(QObject*) {
    toggleShowSetting(kTagShowHolidays, WeekViewPrefs::showHolidays);
    forcedRedraw();
}

void WeekView::cmiShowBirthdays(QObject*) {
    toggleShowSetting(kTagShowBirthdays, WeekViewPrefs::showBirthdays);
    forcedRedraw();
}

// -- Display modes

void WeekView::checkModeItems() {
    // The main menu item and the context item of each mode get the same state, so only the current
    // mode shows On.
    for (int mode = kWeek7Day; mode <= kNext5Days; ++mode) {
        const int state = mode == displayMode_ ? kit::MenuItem::On : kit::MenuItem::Off;
        if (kit::MenuItem* item = gui_mainmiItem(mode)) item->setState(state);
        if (kit::MenuItem* item = gui_miItem(mode)) item->setState(state);
    }
}

void WeekView::writeDisplayMode() {
    auto& defaults = foundation::Defaults::standard();
    // This is the same read-and-write-back of the whole group as in toggleShowSetting.
    QVariantMap group = defaults.dictionaryForKey(PrefGroups::weekView);
    group.insert(WeekViewPrefs::displayMode, displayMode_);
    defaults.setObject(PrefGroups::weekView, group);
    prefs_ = appPref::fromMap(group);
}

// The new view takes this one's place; this one is dropped after the command
// that asked for the change has returned.
void WeekView::switchToDisplayMode(int mode) {
    const kit::MenuItem* item = gui_miItem(mode);
    // A mode that is already on does nothing. The item's state decides this when the item exists,
    // and displayMode_ decides it otherwise.
    if (item ? item->state() == kit::MenuItem::On : displayMode_ == mode) return;
    // The selection is cleared before the mode changes, and the new mode is stored before
    // changeDisplayMode builds the view that reads it.
    selectEvent(nullptr);
    displayMode_ = mode;
    checkModeItems();
    writeDisplayMode();
    changeDisplayMode();
    WeekdayView::updatePreferences();
}

void WeekView::cmiShow7dayWeek(QObject*) {
    switchToDisplayMode(kWeek7Day);
}
void WeekView::cmiShow5dayWeek(QObject*) {
    switchToDisplayMode(kWeek5Day);
}
void WeekView::cmiShowNext7Days(QObject*) {
    switchToDisplayMode(kNext7Days);
}
void WeekView::cmiShowNext5Days(QObject*) {
    switchToDisplayMode(kNext5Days);
}

void WeekView::nextDisplayMode() {
    selectEvent(nullptr);
    displayMode_ = displayMode_ + 1;
    // Steps to the next mode and wraps from kNext5Days back to kWeek7Day; any out-of-range value
    // is reset as well. Unlike switchToDisplayMode, it always switches.
    if (displayMode_ > kNext5Days || displayMode_ < kWeek7Day) displayMode_ = kWeek7Day;
    checkModeItems();
    writeDisplayMode();
    changeDisplayMode();
    WeekdayView::updatePreferences();
}

// -- The selected event

bool WeekView::canActOnSelection() const {
    // Marks, and a view lower than kMinFullHeight, offer no edit.
    return selection_ && !selection_->isMark() && frame().height() >= kMinFullHeight;
}

void WeekView::clearFocus() {
    if (MainWindowCtrl* ctrl = MainWindowCtrl::existingWinController())
        ctrl->setCurrentGlobalObjectWithController(QVariant(), nullptr);
}

void WeekView::cmiEditEvent(QObject*) {
    if (!selection_ || selection_->isMark() || !selection_->event()) return;
    if (EventEditorHooks* editor = EventEditorHooks::shared())
        editor->showWindowForEvent(selection_->event(), this);
}

void WeekView::cmiDeleteEvent(QObject*) {
    if (!selection_) return;
    // The sheet is an optional service; if it is empty, nothing happens.
    if (const auto& sheet = services().eventDeleteSheet) sheet(this, selection_);
}

void WeekView::menuCommandEdit(const QVariant&) {
    // If there is nothing to edit, the command clears the window's global object instead.
    if (canActOnSelection())
        cmiEditEvent(nullptr);
    else
        clearFocus();
}

// -- The clicked day

void WeekView::cmiAddOrEditNote(QObject*) {
    if (WeekdayView* column = clickedDay()) column->addOrEditNote();
}

void WeekView::cmiAddFulldayEvent(QObject*) {
    if (WeekdayView* column = clickedDay()) column->addFulldayEvent();
}

YearView* WeekView::yearPageShowingDay(const MyDatePtr& day) {
    MainWindowCtrl* ctrl = MainWindowCtrl::existingWinController();
    if (!ctrl || !day) return nullptr;
    YearView* found = nullptr;
    // Looks at the past, current and future pages; if more than one shows the year, the last of
    // them wins.
    for (kit::View* view : {ctrl->pastYearView(), ctrl->currentYearView(), ctrl->futureYearView()})
        if (auto* page = qobject_cast<YearView*>(view); page && page->year() == day->yearNum())
            found = page;
    if (found) return found;
    // As a side effect, the controller may switch to the day's year. The current page is accepted
    // only if it then shows that year.
    ctrl->ensureYearIsShown(day->yearNum());
    found = qobject_cast<YearView*>(ctrl->currentYearView());
    return found && found->year() == day->yearNum() ? found : nullptr;
}

// The item stands for its marker by the marker's UID.
void WeekView::cmiMarkDayAs(QObject* sender) {
    kit::MenuItem* item = plainMenuItem(sender);
    WeekdayView* column = clickedDay();
    const auto sources = calendarSources();
    if (!item || !column || !column->date() || !sources) return;
    const EMarkerPtr marker = sources->markerWithUID(item->representedObject().toString());
    if (!marker) return;
    const MyDatePtr day = column->date();
    YearView* page = yearPageShowingDay(day);
    if (!page) return;
    YearPageJobHooks* jobs = YearPageJobHooks::shared();
    if (!jobs) return;
    // An item in the On state removes the marker from the day; any other state adds it.
    if (item->state() == kit::MenuItem::On)
        jobs->startRemovingMarksOfMarker(marker, {day}, page);
    else
        jobs->startMarkingDays({day}, marker, page);
}

void WeekView::cmiRemoveAllMarks(QObject*) {
    WeekdayView* column = clickedDay();
    if (!column || !column->date()) return;
    YearView* page = yearPageShowingDay(column->date());
    YearPageJobHooks* jobs = YearPageJobHooks::shared();
    // Does nothing when no page shows the day or no job hooks exist.
    if (page && jobs) jobs->startRemovingAllMarksFromDays({column->date()}, page);
}

// The item stands for its calendar by the calendar's UID, the all-calendars
// item by its tag; a UID of no calendar deletes nothing. A whole day of events
// goes at one click with no undo: the year area's delete sheet asks first.
void WeekView::cmiDeleteAllEvents(QObject* sender) {
    kit::MenuItem* item = plainMenuItem(sender);
    WeekdayView* column = clickedDay();
    if (!item || !column || !column->date()) return;
    YearViewEventLoader::DeletionCalendars calendars;
    if (item->tag() == kTagDeleteFromAll) {
        calendars = YearViewEventLoader::DeletionCalendars::allCalendars();
    } else {
        const QString uid = item->representedObject().toString();
        const auto sources = calendarSources();
        // An empty UID, a missing sources object or an unknown calendar ends the command.
        if (uid.isEmpty() || !sources || !sources->calendarWithUID(uid)) return;
        calendars = YearViewEventLoader::DeletionCalendars::calendarWithUID(uid);
    }
    YearViewScroller* area = yearArea();
    if (!area) {
        // Without a year area there is no sheet to ask with, so nothing is deleted and the case is
        // logged.
        foundation::log(QStringLiteral("oops, no year area to ask before deleting a day's events"));
        return;
    }
    // The day is the one clicked now, whatever the week shows when the user answers.
    const MyDatePtr day = column->date()->copy();
    area->askToDeleteEventsFrom(
        calendars,
        [day](const YearViewEventLoader::DeletionCalendars& chosen) {
            // The page is looked up when the user answers, not when the menu was opened, so a year
            // change in between is followed.
            if (YearView* page = yearPageShowingDay(day)) page->deleteEventsFromDays({day}, chosen);
        },
        YearViewScroller::DeletedDays::ClickedDay);
}
