// The year page's loader jobs: which loader runs which job for a page.
#include "data/YearViewEventLoader.h"
#include "yearview/YearView.h"
#include "yearview/YearViewModel.h"

// Sets each page-job entry of the shared services through changeServices. Every entry takes the
// page as its last argument and reads the page's year when it is called, not when it is installed.
// It then gets a loader for that year and hands the loader the page's model rather than the
// widget, so the view passed in must not be null.
void YearView::installEntries() {
    changeServices([](Services& s) {
        // Filling the shown page and filling a side page get their loader from eventLoaderForYear,
        // while every entry after these two asks newEventLoaderForYear.
        s.startPopulatingView = [](YearView* view) {
            YearViewEventLoader::eventLoaderForYear(view->year())
                ->startPopulatingView(view->model());
        };
        s.startPopulatingOffscreen = [](YearView* view) {
            YearViewEventLoader::eventLoaderForYear(view->year())
                ->startPopulatingOffscreen(view->model());
        };
        // The calendar list is passed on unchanged with the model, so an empty list still starts a
        // job.
        s.startPopulatingFromCals = [](const std::vector<CalendarPtr>& calendars, YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startPopulatingFromCalsToView(calendars, view->model());
        };
        s.startRemovingCals = [](const std::vector<CalendarPtr>& calendars, YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startRemovingCalsFromView(calendars, view->model());
        };
        // The change map goes to the loader as received; this entry neither reads nor filters it.
        s.startUpdatingEvents = [](const QVariantMap& changes, YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startUpdatingEventsFromView(changes, view->model());
        };
        // Jobs on marks and days run on a loader of their own.
        s.startMarkingDays = [](const std::vector<MyDatePtr>& days,
                                const std::shared_ptr<EMarker>& marker, YearView* view) {
            // Marking takes days before marker, removing a marker's marks takes marker before
            // days, and each loader call keeps its own entry's order.
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startMarkingDaysWithMarkerFromView(days, marker, view->model());
        };
        s.startRemovingMarksOfMarker = [](const std::shared_ptr<EMarker>& marker,
                                          const std::vector<MyDatePtr>& days, YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startRemovingMarksOfMarkerFromDaysFromView(marker, days, view->model());
        };
        // Clearing every mark needs only the days, so no marker is looked up.
        s.startRemovingAllMarksFromDays = [](const std::vector<MyDatePtr>& days, YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startRemovingAllMarksFromDaysFromView(days, view->model());
        };
        // The calendar is named by identity (its UID or all of them): a UID that
        // names no calendar starts no job, so a title can never delete from the
        // wrong calendar.
        s.startDeletingEventsFromDays = [](const std::vector<MyDatePtr>& days,
                                           const YearViewEventLoader::DeletionCalendars& calendars,
                                           YearView* view) {
            YearViewEventLoader::newEventLoaderForYear(view->year())
                ->startDeletingEventsFromDaysFromCalendarFromView(days, calendars, view->model());
        };
        // The copy flag rides through untouched: the loader gets the events, then the source day,
        // the destination day, the flag and the model.
        s.startMovingEventsFromDayToDay =
            [](const QList<calstore::EventPtr>& events, const MyDatePtr& sourceDay,
               const MyDatePtr& destinationDay, bool copy, YearView* view) {
                YearViewEventLoader::newEventLoaderForYear(view->year())
                    ->startMovingEventsFromDayToDayCopyFromView(events, sourceDay, destinationDay,
                                                                copy, view->model());
            };
    });
}
