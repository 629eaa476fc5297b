/*
 * Builds the week view's preferences pane by passing PrefViewPane a fixed description. The
 * description holds the pane's identifiers, its localization keys for name, description and
 * tooltip with fallback texts, the settings group, the key for the popup side, seven checkbox
 * settings and four colour settings. Each entry pairs a WeekViewPrefs key with a localization key
 * and an English fallback label. preferencePanes hands out the pane, and refresh pushes the stored
 * values to the objects that read them.
 */
#include "prefs/PrefWeekView.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "prefs/PrefsRefresh.h"

PrefWeekView::PrefWeekView()
    : PrefViewPane(
          {QStringLiteral("WView"), QStringLiteral("PrefWeekView"),
           QStringLiteral("prefPaneWViewName"), QStringLiteral("Week View"),
           QStringLiteral("prefPaneWViewDescription"), QStringLiteral("Week View"),
           QStringLiteral("prefPaneWViewTooltip"), QStringLiteral("Week View"), false, false},
          PrefGroups::weekView, WeekViewPrefs::popupOpensRight,
          {
              {WeekViewPrefs::rightclickPerformsSelect, QStringLiteral("prefWViewRightClick"),
               QStringLiteral("Right click selects the event")},
              {WeekViewPrefs::grayoutUntilNow, QStringLiteral("prefWViewGrayOut"),
               QStringLiteral("Grey out the hours before now")},
              {WeekViewPrefs::showMarksAsFulldayEvents, QStringLiteral("prefWViewMarks"),
               QStringLiteral("Show marks as full-day events")},
              {WeekViewPrefs::eventInfoShowsUID, QStringLiteral("prefWViewInfoUID"),
               QStringLiteral("Event info shows the UID")},
              {WeekViewPrefs::eventInfoShowsCalendar, QStringLiteral("prefWViewInfoCalendar"),
               QStringLiteral("Event info shows the calendar")},
              {WeekViewPrefs::eventInfoShowsTimeStamp, QStringLiteral("prefWViewInfoTimestamp"),
               QStringLiteral("Event info shows the time stamp")},
              {WeekViewPrefs::weekendUseColor, QStringLiteral("prefWViewColorWeekends"),
               QStringLiteral("Colour the weekend")},
          },
          {
              {WeekViewPrefs::weekdayBackgroundColor, QStringLiteral("prefWViewWeekday"),
               QStringLiteral("Weekday background:")},
              {WeekViewPrefs::weekendBackgroundColor, QStringLiteral("prefWViewWeekend"),
               QStringLiteral("Weekend background:")},
              {WeekViewPrefs::eventDefaultEventColor, QStringLiteral("prefWViewEventColor"),
               QStringLiteral("Default event colour:")},
              {WeekViewPrefs::grayoutColor, QStringLiteral("prefWViewGrayColor"),
               QStringLiteral("Grey-out colour:")},
          }) {}

std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefWeekView::preferencePanes() {
    // Each call builds a new pane, so every caller gets its own instance in a one-element list.
    return {std::make_shared<PrefWeekView>()};
}

void PrefWeekView::refresh() {
    // The class-wide readers (hover and weekday columns) are updated first and the week view's own
    // update and redraw come last, so the columns it redraws can pick up the new class-wide
    // values.
    PrefsRefresh::eventHoverUpdatePreferences();
    PrefsRefresh::weekdayViewUpdatePreferences();
    PrefsRefresh::updateAndRedrawWeekView();
}
