#pragma once

#include "yearview/YearPageJobHooks.h"

// The year page's loader jobs on the year event loaders: the cached loader of
// the page's year runs the populations, a new loader of that year each one-off
// job. The program's wiring registers it once.
class YearPageLoaderJobs final : public YearPageJobHooks {
public:
    void startPopulatingView(YearView* page) override;
    void startPopulatingOffscreen(YearView* page) override;
    void startPopulatingFromCals(const std::vector<CalendarPtr>& calendars,
                                 YearView* page) override;
    void startRemovingCals(const std::vector<CalendarPtr>& calendars, YearView* page) override;
    void startUpdatingEvents(const QVariantMap& changes, YearView* page) override;
    void startMarkingDays(const std::vector<MyDatePtr>& days,
                          const std::shared_ptr<EMarker>& marker, YearView* page) override;
    void startRemovingMarksOfMarker(const std::shared_ptr<EMarker>& marker,
                                    const std::vector<MyDatePtr>& days, YearView* page) override;
    void startRemovingAllMarksFromDays(const std::vector<MyDatePtr>& days, YearView* page) override;
    void startDeletingEventsFromDays(const std::vector<MyDatePtr>& days,
                                     const YearViewEventLoader::DeletionCalendars& calendars,
                                     YearView* page) override;
    void startMovingEventsFromDayToDay(const QList<calstore::EventPtr>& events,
                                       const MyDatePtr& sourceDay, const MyDatePtr& destinationDay,
                                       bool copy, YearView* page) override;
};
