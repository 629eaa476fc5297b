// The context menu of the centre year page: the display toggles, the view's
// preferences, and while days are selected the commands on them, with the
// confirmation before the events of days are deleted.

#include "yearview/YearViewScroller.h"

#include "data/Calendar.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "data/EMarker.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"
#include "yearview/YearView.h"

#include <utility>

namespace {

// The year view's preference group key; the display toggles read and write the whole dictionary
// stored under it.
const QString& kYearViewPrefs = PrefGroups::yearView;

// Looks up the localized text with an empty fallback, unlike the add helper in makeContextMenu,
// which falls back to an English title.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key), QString());
}

// Fills a localized format with one argument, such as a calendar title or the phrase naming the
// calendars.
QString formatted(const char* key, const QString& argument) {
    return foundation::formatLocalized(text(key), {argument});
}

// Returns null when there is no app delegate, so every caller checks the result before using it.
std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->calendarSources : nullptr;
}

}  // namespace

// Builds only the display toggles and the Customize item; menuWillOpen inserts the items that
// depend on the selection each time the menu opens, which is why this view is set as the menu's
// delegate.
kit::Menu* YearViewScroller::makeContextMenu() {
    auto* menu = new kit::Menu();
    menu->setParent(this, menu->windowFlags());
    menu->setDelegate(this);
    // Each item targets this view, so its action name resolves to one of the cmi methods below,
    // and its tag lets menuWillOpen and validateMenuItem find it again.
    const auto add = [&](const char* key, const char* fallback, const QByteArray& action, int tag) {
        kit::MenuItem* item = menu->addItemWithTitle(
            foundation::localized(QString::fromLatin1(key), QString::fromUtf8(fallback)), action);
        item->setTarget(this);
        item->setTag(tag);
        return item;
    };
    // The toggle items are kept so toggleDisplaySetting can set their check state to the stored
    // value.
    gui_miShowEvents = add("yvcmShowEvents", "Show Events", "cmiShowEvents", kTagShowEvents);
    gui_miColorizeEvents =
        add("yvcmColorizeEvents", "Calendar Colors", "cmiColorizeEvents", kTagColorizeEvents);
    gui_miShowHolidays =
        add("yvcmShowHolidays", "Show Holidays", "cmiShowHolidays", kTagShowHolidays);
    gui_miShowBirthdays =
        add("yvcmShowBirthdays", "Show Birthdays", "cmiShowBirthdays", kTagShowBirthdays);
    gui_miShowNotes = add("yvcmShowNotes", "Show Notes", "cmiShowNotes", kTagShowNotes);
    // The Customize item has no state to update, so no pointer to it is kept.
    add("yvcmCustomizeView", "Customize Year View…", "cmiCustomizeView", kTagCustomizeView);
    return menu;
}

kit::Menu* YearViewScroller::contextMenu() const {
    // The cast yields null if the stored menu is gone or is not a kit::Menu, and menuWillOpen then
    // ignores the opening.
    return qobject_cast<kit::Menu*>(gui_contextMenu.data());
}

bool YearViewScroller::validateMenuItem(QObject* object) {
    auto* item = qobject_cast<kit::MenuItem*>(object);
    // Anything that is not a menu item is disabled; every item not handled below, including the
    // toggles, stays enabled.
    if (!item) return false;
    if (item->tag() == kTagEditNotes)
        return gui_yearView1 && gui_yearView1->canEditNotesForSelection();
    // Items of the delete submenu are matched by action; the entry for all calendars carries
    // kTagDeleteFromAll and is always enabled.
    if (item->action() == "cmiDeleteEventsFrom")
        return canChooseDeleteItem(item, kTagDeleteFromAll);
    return true;
}

// -- Display toggles

// The group is read afresh, so changes made to it elsewhere are kept.
void YearViewScroller::toggleDisplaySetting(kit::MenuItem* item, const QString& key) {
    // The new value is the opposite of the shown check, so both Off and Mixed turn the setting on.
    if (!item) return;
    const bool value = item->state() != kit::MenuItem::On;
    auto& defaults = foundation::Defaults::standard();
    prefs_ = defaults.dictionaryForKey(kYearViewPrefs);
    prefs_.insert(key, value);
    defaults.setObject(kYearViewPrefs, prefs_);
    // The check is set from the value read back from the defaults, not from the value just
    // written.
    const bool stored = defaults.dictionaryForKey(kYearViewPrefs).value(key).toBool();
    item->setState(stored ? kit::MenuItem::On : kit::MenuItem::Off);
    // All three page slots take the new setting, not only the visible centre page, and then the
    // scroller redraws.
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->updatePreferences();
    redisplay();
}

void YearViewScroller::cmiShowEvents(QObject*) {
    toggleDisplaySetting(gui_miShowEvents, YearViewPrefs::eventShowEvents);
}
void YearViewScroller::cmiColorizeEvents(QObject*) {
    toggleDisplaySetting(gui_miColorizeEvents, YearViewPrefs::eventUseCalendarColor);
}
void YearViewScroller::cmiShowHolidays(QObject*) {
    toggleDisplaySetting(gui_miShowHolidays, YearViewPrefs::showHolidayText);
}
void YearViewScroller::cmiShowBirthdays(QObject*) {
    toggleDisplaySetting(gui_miShowBirthdays, YearViewPrefs::showBirthdays);
}
void YearViewScroller::cmiShowNotes(QObject*) {
    toggleDisplaySetting(gui_miShowNotes, YearViewPrefs::showNotesHints);
}

void YearViewScroller::cmiCustomizeView(QObject*) {
    // Nothing happens when the services hook is empty.
    if (const auto& show = services().showYearViewPreferences) show();
}

// -- Commands on the selected days

void YearViewScroller::cmiRemoveAllMarks(QObject*) {
    // Acts only on the centre page, the one whose selection the menu reflects.
    if (gui_yearView1) gui_yearView1->removeAllMarks();
}

// The item stands for its marker by the marker's UID.
void YearViewScroller::cmiMarkDaysAs(QObject* sender) {
    auto* item = qobject_cast<kit::MenuItem*>(sender);
    if (!item || !gui_yearView1) return;
    const QString uid = item->representedObject().toString();
    if (uid.isEmpty()) return;
    // On means every selected day already carries this marker, so choosing it again removes that
    // marker; Off or Mixed marks every selected day.
    if (item->state() == kit::MenuItem::On)
        gui_yearView1->removeMarksOf(uid);
    else
        gui_yearView1->markSelectionAs(uid);
}

void YearViewScroller::cmiEditNotes(QObject*) {
    if (gui_yearView1) gui_yearView1->editNotesForSelection();
}

// -- Opening the menu

void YearViewScroller::fillMarkMenu(kit::Menu* submenu, const QVariantMap& states, QObject* target,
                                    const QByteArray& action) {
    // The submenu is rebuilt on each opening so it follows the current markers; it stays empty
    // without sources or a markers group.
    submenu->removeAllItems();
    const auto sources = calendarSources();
    if (!sources) return;
    const CalendarGroupPtr group = sources->markersGroup();
    if (!group) return;
    for (const EMarkerPtr& marker : group->markers()) {
        if (!marker) continue;
        kit::MenuItem* item = submenu->addItemWithTitle(marker->title(), action);
        item->setTarget(target);
        item->setImage(marker->miniIcon());
        item->setRepresentedObject(marker->uID());
        // States are keyed by marker UID, and a missing UID reads as 0 and shows Off. For example,
        // with three days selected and two of them marked, the state is -1 and the item shows
        // Mixed.
        const int state = states.value(marker->uID()).toInt();
        item->setState(state == 1    ? kit::MenuItem::On
                       : state == -1 ? kit::MenuItem::Mixed
                                     : kit::MenuItem::Off);
    }
}

// Each calendar is offered by its UID: two calendars may share a title, and a
// calendar may be titled like the "all calendars" entry.
void YearViewScroller::fillDeleteMenu(kit::Menu* submenu, QObject* target, const QByteArray& action,
                                      int allTag) {
    submenu->removeAllItems();
    // The entry for all calendars comes first and carries no represented object; it is added even
    // without sources, so the submenu is never empty.
    kit::MenuItem* all = submenu->addItemWithTitle(text("yvcmDeleteEventsFromAll"), action);
    all->setTarget(target);
    all->setTag(allTag);
    const auto sources = calendarSources();
    if (!sources) return;
    for (const CalendarPtr& calendar : sources->allCalendars()) {
        if (!calendar) continue;
        kit::MenuItem* item = submenu->addItemWithTitle(calendar->title(), action);
        item->setTarget(target);
        item->setRepresentedObject(calendar->uid());
        item->setImage(calendar->miniIcon());
    }
}

bool YearViewScroller::canChooseDeleteItem(const kit::MenuItem* item, int allTag) {
    if (!item) return false;
    // A calendar entry is enabled only while its UID still resolves to a calendar that allows
    // deleting events.
    if (item->tag() == allTag) return true;
    const auto sources = calendarSources();
    const CalendarPtr calendar =
        sources ? sources->calendarWithUID(item->representedObject().toString()) : nullptr;
    return calendar && calendar->canDeleteEvents();
}

void YearViewScroller::menuWillOpen(QObject* object) {
    auto* menu = qobject_cast<kit::Menu*>(object);
    if (!menu || menu != contextMenu()) return;
    // With no centre page, the menu behaves as if no day were selected.
    const int n = gui_yearView1 ? gui_yearView1->numberOfSelectedDays() : 0;
    if (n == 0) {
        // The separators go with the item in front of them.
        if (kit::MenuItem* item = menu->itemWithTag(kTagEditNotes)) menu->removeItem(item);
        // Mark As, Remove Marks and their separator sit in that order from p, because each was
        // inserted at the same index, so three removals at p take all of them.
        if (const int p = menu->indexOfItemWithTag(kTagMarkAs); p >= 0)
            for (int i = 0; i < 3; ++i) menu->removeItemAtIndex(p);
        // The Delete Events item sits just in front of its separator, so two removals at p take
        // both.
        if (const int p = menu->indexOfItemWithTag(kTagDeleteEvents); p >= 0)
            for (int i = 0; i < 2; ++i) menu->removeItemAtIndex(p);
        return;
    }

    const QVariantMap states = gui_yearView1->markStateOfSelection();
    const auto sources = calendarSources();
    // Mark As is still filled when no marker is configured, but it is disabled.
    const bool anyMarker = sources && !sources->configuredMarkerNames().isEmpty();
    const auto newItem = [this](const char* key, const QByteArray& action, int tag) {
        auto* item = new kit::MenuItem(text(key), action);
        // Items that only hold a submenu have no action and get no target.
        if (!action.isEmpty()) item->setTarget(this);
        item->setTag(tag);
        return item;
    };

    kit::MenuItem* markAs = menu->itemWithTag(kTagMarkAs);
    // The mark block is inserted only on the first opening that has a selection; later openings
    // reuse it and only refill the submenu.
    if (!markAs) {
        kit::MenuItem* separator = kit::MenuItem::separatorItem();
        separator->setTag(kTagMarkSeparator);
        menu->insertItemAtIndex(separator, kSelectionBlockIndex);
        menu->insertItemAtIndex(newItem("yvcmRemoveMarks", "cmiRemoveAllMarks", kTagRemoveMarks),
                                kSelectionBlockIndex);
        markAs = newItem("yvcmMarkAs", QByteArray(), kTagMarkAs);
        menu->insertItemAtIndex(markAs, kSelectionBlockIndex);
    }
    if (!markAs->submenu()) markAs->setSubmenu(new kit::Menu(text("yvcmMarkAs")));
    fillMarkMenu(markAs->submenu(), states, this, "cmiMarkDaysAs");
    markAs->setEnabled(anyMarker);

    kit::MenuItem* editNotes = menu->itemWithTag(kTagEditNotes);
    // Edit Notes is offered only for exactly one selected day, and it is inserted ahead of Mark
    // As.
    if (n == 1 && !editNotes)
        menu->insertItemAtIndex(newItem("yvcmEditNotes", "cmiEditNotes", kTagEditNotes),
                                kSelectionBlockIndex);
    else if (n > 1 && editNotes)
        menu->removeItem(editNotes);

    kit::MenuItem* deleteItem = menu->itemWithTag(kTagDeleteEvents);
    if (!deleteItem) {
        // Right after the mark items and their separator.
        const int at = menu->indexOfItemWithTag(kTagRemoveMarks) + 2;
        kit::MenuItem* separator = kit::MenuItem::separatorItem();
        separator->setTag(kTagDeleteSeparator);
        menu->insertItemAtIndex(separator, at);
        deleteItem = newItem("yvcmDeleteEvents", QByteArray(), kTagDeleteEvents);
        menu->insertItemAtIndex(deleteItem, at);
    }
    if (!deleteItem->submenu()) deleteItem->setSubmenu(new kit::Menu(text("yvcmDeleteEvents")));
    fillDeleteMenu(deleteItem->submenu(), this, "cmiDeleteEventsFrom", kTagDeleteFromAll);
    // Each calendar entry in the submenu is enabled or disabled separately by validateMenuItem.
    deleteItem->setEnabled(true);
}

// -- Deleting the events of the selected days

void YearViewScroller::cmiDeleteEventsFrom(QObject* sender) {
    auto* item = qobject_cast<kit::MenuItem*>(sender);
    // While a delete sheet is showing, further choices are ignored.
    if (!item || gui_deleteEventsSheet) return;
    // The day popup is closed before the sheet covers the window.
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->closeWindow(gui_yearView1);
    const auto calendars = item->tag() == kTagDeleteFromAll
                               ? YearViewEventLoader::DeletionCalendars::allCalendars()
                               : YearViewEventLoader::DeletionCalendars::calendarWithUID(
                                     item->representedObject().toString());
    // Deletes from the days selected when the user answers.
    askToDeleteEventsFrom(calendars, [this](const YearViewEventLoader::DeletionCalendars& chosen) {
        if (gui_yearView1) gui_yearView1->deleteEventsFromCalendar(chosen);
    });
}

// Returns false without showing a sheet when one is already open, when the named calendar is gone
// or cannot delete events, or when there is no window; otherwise the deletion waits for the user's
// answer in deleteEventsDidEnd.
bool YearViewScroller::askToDeleteEventsFrom(
    const YearViewEventLoader::DeletionCalendars& calendars, EventsDeletion deletion,
    DeletedDays days) {
    if (gui_deleteEventsSheet) return false;
    QString phrase;
    if (calendars.all) {
        phrase = text("eventsDeleteSheetAllCalendars");
    } else {
        const auto sources = calendarSources();
        const CalendarPtr calendar =
            sources && !calendars.uid.isEmpty() ? sources->calendarWithUID(calendars.uid) : nullptr;
        if (!calendar || !calendar->canDeleteEvents()) return false;
        phrase = formatted("eventsDeleteSheetCalendar", calendar->title());
    }
    kit::Window* host = window();
    if (!host) return false;
    // The calendars and the action are stored before the sheet begins, because the sheet's
    // completion reads them.
    selectedCalendar = calendars;
    deleteEventsAction_ = std::move(deletion);
    deleteEventsText_ = formatted(
        days == DeletedDays::ClickedDay ? "eventsDeleteSheetDayText" : "eventsDeleteSheetText",
        phrase);
    // Delete is added first, so FirstButtonReturn means the user confirmed.
    gui_deleteEventsSheet = std::make_unique<kit::Alert>();
    gui_deleteEventsSheet->setMessageText(deleteEventsText_);
    gui_deleteEventsSheet->addButtonWithTitle(text("eventsDeleteSheetDelete"));
    gui_deleteEventsSheet->addButtonWithTitle(text("eventsDeleteSheetCancel"));
    const bool begun = gui_deleteEventsSheet->beginSheetModalForWindow(
        host, [this](int code) { deleteEventsDidEnd(code); });
    // If the sheet did not begin, the stored sheet and action are cleared, so later requests are
    // not refused as if a sheet were still open.
    if (!begun) {
        gui_deleteEventsSheet.reset();
        deleteEventsAction_ = nullptr;
    }
    return begun;
}

void YearViewScroller::deleteEventsOk(QObject*) {
    // Ends the sheet as if Delete had been pressed; the result reaches deleteEventsDidEnd through
    // the sheet's completion.
    if (gui_deleteEventsSheet)
        kit::Sheet::endSheet(gui_deleteEventsSheet->window(), kit::Alert::FirstButtonReturn);
}

void YearViewScroller::deleteEventsCancel(QObject*) {
    if (gui_deleteEventsSheet)
        kit::Sheet::endSheet(gui_deleteEventsSheet->window(), kit::Alert::SecondButtonReturn);
}

// Deletes from the calendars the sheet named.
void YearViewScroller::deleteEventsDidEnd(int returnCode) {
    // The stored action is cleared before it runs, so each sheet runs it at most once.
    const EventsDeletion deletion = std::exchange(deleteEventsAction_, nullptr);
    // The alert may still be on the stack that ended it.
    if (gui_deleteEventsSheet) gui_deleteEventsSheet.release()->deleteLater();
    // Cancel or any other code drops the action; selectedCalendar still holds the calendars stored
    // when the sheet was asked for.
    if (returnCode == kit::Alert::FirstButtonReturn && deletion) deletion(selectedCalendar);
}
