/*
 * Routes a stored settings change to the objects that cache those settings. Each entry point finds
 * its reader by one of four routes: a shared singleton, a class-wide static update, the main
 * window's current view, or a callback kept in the Services store. When the lookup gives null or
 * the callback is empty, the entry point does nothing. The Services store is a function-local
 * static made on first use, and it is changed only through changeServices, which gives the caller
 * a mutable reference.
 */
#include "prefs/PrefsRefresh.h"

#include "shell/DayPopupHooks.h"
#include "shell/EventHoverHooks.h"
#include "shell/MainWindowCtrl.h"
#include "sources/FindPanelController.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

namespace {
// A function-local static is built once, on the first call, and it lives until the program ends;
// services and changeServices always see the same object.
PrefsRefresh::Services& servicesStore() {
    static PrefsRefresh::Services services;
    return services;
}
}  // namespace

void PrefsRefresh::changeServices(const std::function<void(Services&)>& change) {
    change(servicesStore());
}

const PrefsRefresh::Services& PrefsRefresh::services() {
    return servicesStore();
}

YearView* PrefsRefresh::currentYearView() {
    MainWindowCtrl* window = MainWindowCtrl::existingWinController();
    // qobject_cast gives null when the window's current view is missing or is not a YearView.
    // Callers therefore get null both without a main window and with a view of another type.
    return window ? qobject_cast<YearView*>(window->currentYearView()) : nullptr;
}

WeekView* PrefsRefresh::currentWeekView() {
    MainWindowCtrl* window = MainWindowCtrl::existingWinController();
    return window ? qobject_cast<WeekView*>(window->currentWeekView()) : nullptr;
}

void PrefsRefresh::eventEditorUpdatePreferences() {
    // An empty std::function converts to false; calling it would throw std::bad_function_call, so
    // the update is called only once something has been registered through changeServices.
    if (const auto& update = services().eventEditorUpdatePreferences) update();
}

void PrefsRefresh::dayPopupUpdatePreferences() {
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->updatePreferences();
}

void PrefsRefresh::eventHoverUpdatePreferences() {
    if (EventHoverHooks* hover = EventHoverHooks::shared()) hover->updatePreferences();
}

void PrefsRefresh::weekdayViewUpdatePreferences() {
    WeekdayView::updatePreferences();
}

void PrefsRefresh::yearViewCellUpdatePreferences() {
    YearViewCell::updatePreferences();
}

void PrefsRefresh::updateAndRedrawWeekView() {
    if (WeekView* week = currentWeekView()) week->updatePreferences();
    // A change of display mode puts a new view in the old one's place.
    if (WeekView* week = currentWeekView()) week->forcedRedraw();
}

void PrefsRefresh::redisplayYearView(bool update) {
    if (YearView* year = currentYearView()) {
        if (update) year->updatePreferences();
        year->setNeedsDisplay(true);
    }
}

void PrefsRefresh::findPanelUpdatePreferences() {
    if (FindPanelController* find = FindPanelController::existingWinController())
        find->updatePreferences();
}

void PrefsRefresh::mainWindowTitle() {
    if (MainWindowCtrl* main = MainWindowCtrl::existingWinController()) main->currentDateChange();
}
