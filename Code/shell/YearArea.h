#pragma once

#include "data/Calendar.h"
#include "data/MyDate.h"

#include <QVariantMap>

#include <vector>

class QObject;
namespace kit {
class ImageView;
class View;
}  // namespace kit

// What the main window asks of its year area (the upper pane with the year
// pages and the bar above the week pane), which lies in the year view module
// above the shell. The window's views are made through MainWindowViews. Main
// thread only.
class YearArea {
public:
    virtual ~YearArea() = default;

    // -- The window's parts, handed over once it is built
    // The week pane below the year area.
    virtual void setWeekSubview(kit::View* weekView) = 0;
    // The split view holding the year area and the week pane.
    virtual void setSplitSuperview(kit::View* splitView) = 0;
    // The handle on the bar that drags the split between the panes.
    virtual void setRightSplitButton(kit::ImageView* imageView) = 0;
    // The bar's button that shows the year only.
    virtual void setYearButton(kit::View* button) = 0;
    // The bar's button that shows the week only.
    virtual void setWeekButton(kit::View* button) = 0;

    // -- The end of launching
    // Makes one more of the pages around the current year (or the page
    // indicator) ahead of the launch's end, while the store still reads its
    // calendars; setYearSubviews() then places what was made. Whether any is
    // left to make.
    virtual bool makeNextPageAhead() = 0;
    // Builds the pages around the current year.
    virtual void setYearSubviews() = 0;
    // Reads the year view's settings.
    virtual void loadPreferences() = 0;

    // -- Pages and panes
    // The shown year page; null before the pages are built.
    virtual kit::View* currentYearView() const = 0;
    // The page of the year after the shown one; null before the pages are built.
    virtual kit::View* futureYearView() const = 0;
    // The page of the year before the shown one; null before the pages are built.
    virtual kit::View* pastYearView() const = 0;
    // The week pane as the area holds it now (it follows changes of display mode).
    virtual kit::View* currentWeekView() const = 0;
    // Whether the year pane is open (not collapsed).
    virtual bool yearViewVisible() const = 0;
    // Whether the week pane is open (not collapsed).
    virtual bool weekViewVisible() const = 0;

    // -- Changes of the model, passed to the pages
    // Calendars added to the store: the pages show their events.
    virtual void calendarsAdded(const std::vector<CalendarPtr>& calendars) = 0;
    // Calendars removed from the store: the pages drop their events.
    virtual void calendarsRemoved(const std::vector<CalendarPtr>& calendars) = 0;
    // Event UID to change code (1 new, 2 changed, 3 deleted): the pages re-read them.
    virtual void eventsUpdated(const QVariantMap& changes) = 0;

    // -- Commands
    // Opens the week pane on the week of the day.
    virtual void showWeekOfDay(const MyDatePtr& date) = 0;
    // Shows the year's page, at once (rebuilt while the year pane is collapsed).
    virtual void ensureYearIsShown(int year) = 0;
    // Turns the pages to the year.
    virtual void moveViewsToYear(int year) = 0;
    // Shows the week pane only.
    virtual void showWeekView(QObject* sender) = 0;
    // Shows the year pane only.
    virtual void showYearView(QObject* sender) = 0;
    // Opens the week pane when it is collapsed.
    virtual void ensureWeekViewVisibility() = 0;
    // The window's size changed: the panes keep their rules.
    virtual void windowDidResize() = 0;
    // The preferences with the year view's pane.
    virtual void cmiCustomizeView(QObject* sender) = 0;
};
