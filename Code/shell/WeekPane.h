#pragma once

#include "data/EventDay.h"
#include "data/MyDate.h"

class QObject;
namespace kit {
class View;
}

// What the main window and the year area ask of the week pane (the columns of
// the shown days below the year area), which lies in the week view module
// above them. Main thread only, except threadedUpdateView.
class WeekPane {
public:
    virtual ~WeekPane() = default;

    // -- Set-up by the main window
    // The year area, which the week asks for the cells of its days.
    virtual void setYearViewScroller(kit::View* yearViewScroller) = 0;
    // The main menu's item (a kit::MenuItem) of a display mode (1 to 4).
    virtual void setMainMenuModeItem(int mode, QObject* item) = 0;
    // Reads the week view's settings.
    virtual void loadPreferences() = 0;
    // The window is up: today's week in columns, the observers.
    virtual void applicationFinishedLaunching() = 0;

    // -- Layout and drawing
    // Lays the columns out for the pane's size.
    virtual void repositionViewsDuringResize() = 0;
    // Redraws the pane and every column now.
    virtual void forcedRedraw() = 0;
    // The loaders changed the days (any thread): the columns re-read them.
    virtual void threadedUpdateView() = 0;

    // -- Days and selection
    // The first shown day.
    virtual MyDatePtr referenceDate() const = 0;
    // Slides to the week of the day.
    virtual void moveToWeekOf(const MyDatePtr& day) = 0;
    // Slides quickly to the week of the day.
    virtual void fastMoveToWeekOf(const MyDatePtr& day) = 0;
    // Selects the event (none clears the selection).
    virtual void selectEvent(const EventDayPtr& event) = 0;
    // Clears the selection when it is the event of that UID.
    virtual void deselectEventWithUID(const QString& uid) = 0;

    // -- Commands
    // Whether a new event can be created now (a usable calendar exists).
    virtual bool canCreateNewEvent() const = 0;
    // A new one-hour event in today's column (else the first one).
    virtual void createNewEvent() = 0;
    // The whole week.
    virtual void cmiShow7dayWeek(QObject* sender) = 0;
    // Monday to Friday.
    virtual void cmiShow5dayWeek(QObject* sender) = 0;
    // The next seven days.
    virtual void cmiShowNext7Days(QObject* sender) = 0;
    // The next five days.
    virtual void cmiShowNext5Days(QObject* sender) = 0;
    // The preferences with the week view's pane.
    virtual void cmiCustomizeView(QObject* sender) = 0;
};
