#pragma once

#include "data/Calendar.h"
#include "data/MyDate.h"
#include "data/SharedHooks.h"
#include "data/YearViewEventLoader.h"
#include "platform/store/Event.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <vector>

class EMarker;
class YearView;

// The loader jobs of a year page: what the pages, the year area, the week
// view's day menu and the main window start on the year event loaders. The
// program's wiring registers the one implementation (YearPageLoaderJobs);
// tests register fakes. Without one, nothing starts. Main thread only.
class YearPageJobHooks : public SharedHooks<YearPageJobHooks> {
public:
    virtual ~YearPageJobHooks() = default;

    // -- Populations of the page by the cached loader of its year.
    virtual void startPopulatingView(YearView* page) = 0;
    virtual void startPopulatingOffscreen(YearView* page) = 0;

    // -- One-off jobs, each on a new loader of the page's year.
    virtual void startPopulatingFromCals(const std::vector<CalendarPtr>& calendars,
                                         YearView* page) = 0;
    virtual void startRemovingCals(const std::vector<CalendarPtr>& calendars, YearView* page) = 0;
    // Event identifier to change code (1 new, 2 changed, 3 deleted).
    virtual void startUpdatingEvents(const QVariantMap& changes, YearView* page) = 0;
    virtual void startMarkingDays(const std::vector<MyDatePtr>& days,
                                  const std::shared_ptr<EMarker>& marker, YearView* page) = 0;
    virtual void startRemovingMarksOfMarker(const std::shared_ptr<EMarker>& marker,
                                            const std::vector<MyDatePtr>& days, YearView* page) = 0;
    virtual void startRemovingAllMarksFromDays(const std::vector<MyDatePtr>& days,
                                               YearView* page) = 0;
    // The calendars are named by identity (a UID or all of them), never by a
    // title, which two calendars may share.
    virtual void startDeletingEventsFromDays(
        const std::vector<MyDatePtr>& days, const YearViewEventLoader::DeletionCalendars& calendars,
        YearView* page) = 0;
    // Moves (copy false) or copies the marks to another day of the page.
    virtual void startMovingEventsFromDayToDay(const QList<calstore::EventPtr>& events,
                                               const MyDatePtr& sourceDay,
                                               const MyDatePtr& destinationDay, bool copy,
                                               YearView* page) = 0;
};
