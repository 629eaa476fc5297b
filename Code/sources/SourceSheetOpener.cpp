/*
 * Sends each command of the source list to the shared controller of its sheet, opened on the main
 * window with the application's calendar sources. A calendar that a subscription fills goes to the
 * subscription sheet instead, both for its settings and for its removal; the two are matched by
 * the calendar's uid and the subscription's folder. The birthday and holiday sheets are also
 * handed the main window's three year pages.
 */
#include "sources/SourceSheetOpener.h"

#include "data/CalendarSources.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "sources/BirthdaySheetController.h"
#include "sources/CalendarSheetController.h"
#include "sources/HolidaySheetController.h"
#include "sources/MarkerSheetController.h"
#include "sources/PurgeSheetController.h"
#include "sources/SubscriptionSheetController.h"
#include "yearview/YearView.h"

#include <memory>

namespace {

kit::Window* mainWindow() {
    return MainWindowCtrl::sharedWinController()->window();
}

// Null when there is no application object, and the sheets then get no sources.
std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->calendarSources : nullptr;
}

// The pages the list sheets keep up to date: the shown year and its neighbours.
YearPages mainYearPages() {
    // The order is current, future, past; a view that is not a YearView leaves a null page in its
    // place.
    MainWindowCtrl* main = MainWindowCtrl::sharedWinController();
    return {SourceSheetOpener::yearPageOf(main->currentYearView()),
            SourceSheetOpener::yearPageOf(main->futureYearView()),
            SourceSheetOpener::yearPageOf(main->pastYearView())};
}

}  // namespace

YearViewTargetPtr SourceSheetOpener::yearPageOf(kit::View* view) {
    // qobject_cast gives null for a view of another class, so the result is null too.
    auto* page = qobject_cast<YearView*>(view);
    return page ? page->model() : nullptr;
}

// A null calendar gives an empty uid, which subscriptionOfCalendar turns down at once, so the
// calendar sheet opens with the null calendar.
void SourceSheetOpener::openCalendarSheet(const CalendarPtr& calendar) {
    // A subscription's settings are those of the subscription.
    if (const auto subscription = SubscriptionSheetController::subscriptionOfCalendar(
            calendar ? calendar->uid() : QString())) {
        SubscriptionSheetController::sharedWinController()->editOnWindow(subscription->id,
                                                                         mainWindow());
        return;
    }
    CalendarSheetController::sharedWinController()->openSheetForCalendarOnWindowFrom(
        calendar, mainWindow(), calendarSources());
}

void SourceSheetOpener::openMarkerSheet(const EMarkerPtr& marker) {
    MarkerSheetController::sharedWinController()->openSheetForMarkerOnWindowFrom(
        marker, mainWindow(), calendarSources());
}

void SourceSheetOpener::openBirthdaySheet(const CalendarPtr& calendar) {
    BirthdaySheetController::sharedWinController()
        ->openSheetForCalendarOnWindowFromWithCurrentYView(calendar, mainWindow(),
                                                           calendarSources(), mainYearPages());
}

void SourceSheetOpener::openHolidaySheet(const CalendarPtr& calendar) {
    HolidaySheetController::sharedWinController()->openSheetForCalendarOnWindowFromWithCurrentYView(
        calendar, mainWindow(), calendarSources(), mainYearPages());
}

void SourceSheetOpener::openPurgeSheet(const CalendarPtr& calendar) {
    PurgeSheetController::sharedWinController()->openSheetForCalendarOnWindowFrom(
        calendar, mainWindow(), calendarSources());
}

// Same routing as openCalendarSheet: the subscription's id goes to its removal question, and every
// other calendar, null included, goes to the calendar delete sheet.
void SourceSheetOpener::openCalendarDeleteSheet(const CalendarPtr& calendar) {
    // Removing a subscription asks first, then takes out its calendar.
    if (const auto subscription = SubscriptionSheetController::subscriptionOfCalendar(
            calendar ? calendar->uid() : QString())) {
        SubscriptionSheetController::sharedWinController()->askToRemoveOnWindow(subscription->id,
                                                                                mainWindow());
        return;
    }
    CalendarSheetController::sharedWinController()->openDeleteSheetForCalendarOnWindowFrom(
        calendar, mainWindow(), calendarSources());
}

void SourceSheetOpener::openMarkerDeleteSheet(const EMarkerPtr& marker) {
    MarkerSheetController::sharedWinController()->openDeleteSheetForMarkerOnWindowFrom(
        marker, mainWindow(), calendarSources());
}
