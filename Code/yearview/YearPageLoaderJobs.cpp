// The year page's loader jobs: which loader runs which job for a page.
#include "yearview/YearPageLoaderJobs.h"

#include "data/YearViewEventLoader.h"
#include "yearview/YearView.h"
#include "yearview/YearViewModel.h"

// Every job dereferences page, so it must be non-null. The loader always gets the page's model,
// never the page itself. Both populations use the loader that eventLoaderForYear looks up for the
// page's year.
void YearPageLoaderJobs::startPopulatingView(YearView* page) {
    YearViewEventLoader::eventLoaderForYear(page->year())->startPopulatingView(page->model());
}

// Same looked-up loader as startPopulatingView, started on its offscreen population.
void YearPageLoaderJobs::startPopulatingOffscreen(YearView* page) {
    YearViewEventLoader::eventLoaderForYear(page->year())->startPopulatingOffscreen(page->model());
}

void YearPageLoaderJobs::startPopulatingFromCals(const std::vector<CalendarPtr>& calendars,
                                                 YearView* page) {
    // Each one-off job gets its own loader from newEventLoaderForYear instead of the looked-up
    // one.
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startPopulatingFromCalsToView(calendars, page->model());
}

void YearPageLoaderJobs::startRemovingCals(const std::vector<CalendarPtr>& calendars,
                                           YearView* page) {
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startRemovingCalsFromView(calendars, page->model());
}

// The change map is passed on as it is; its codes are listed in YearPageJobHooks.
void YearPageLoaderJobs::startUpdatingEvents(const QVariantMap& changes, YearView* page) {
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startUpdatingEventsFromView(changes, page->model());
}

// Jobs on marks and days run on a loader of their own.
void YearPageLoaderJobs::startMarkingDays(const std::vector<MyDatePtr>& days,
                                          const std::shared_ptr<EMarker>& marker, YearView* page) {
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startMarkingDaysWithMarkerFromView(days, marker, page->model());
}

void YearPageLoaderJobs::startRemovingMarksOfMarker(const std::shared_ptr<EMarker>& marker,
                                                    const std::vector<MyDatePtr>& days,
                                                    YearView* page) {
    // The marker comes before the days here, and the loader call takes them in that same order.
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startRemovingMarksOfMarkerFromDaysFromView(marker, days, page->model());
}

void YearPageLoaderJobs::startRemovingAllMarksFromDays(const std::vector<MyDatePtr>& days,
                                                       YearView* page) {
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startRemovingAllMarksFromDaysFromView(days, page->model());
}

// The calendar is named by identity (its UID or all of them): a UID that names
// no calendar starts no job, so a title can never delete from the wrong
// calendar.
void YearPageLoaderJobs::startDeletingEventsFromDays(
    const std::vector<MyDatePtr>& days, const YearViewEventLoader::DeletionCalendars& calendars,
    YearView* page) {
    // The deletion calendars are handed on unchanged to the loader.
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startDeletingEventsFromDaysFromCalendarFromView(days, calendars, page->model());
}

void YearPageLoaderJobs::startMovingEventsFromDayToDay(const QList<calstore::EventPtr>& events,
                                                       const MyDatePtr& sourceDay,
                                                       const MyDatePtr& destinationDay, bool copy,
                                                       YearView* page) {
    // copy is passed through: false moves the events from sourceDay, true copies them to
    // destinationDay.
    YearViewEventLoader::newEventLoaderForYear(page->year())
        ->startMovingEventsFromDayToDayCopyFromView(events, sourceDay, destinationDay, copy,
                                                    page->model());
}
