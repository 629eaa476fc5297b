#pragma once

// What the main window asks of a year page (one year of days in the year
// area), which lies in the year view module above the shell; the year area
// answers the pages (YearArea). Main thread only.
class YearPage {
public:
    virtual ~YearPage() = default;

    // The page's calendar year.
    virtual int year() const = 0;
    // Every day drops its events; the page counts as not loaded.
    virtual void invalidateEvents() = 0;
    // The page's loader starts filling it.
    virtual void startLoadingEvents() = 0;
};
