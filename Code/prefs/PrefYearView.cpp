/*
 * Builds the year view's preferences pane by passing PrefViewPane a fixed description. The
 * description holds the pane's identifiers and localization keys with fallback texts, the
 * PrefGroups::yearView group, the popup-side key, seven checkbox settings and nine colour
 * settings. Each entry ties a YearViewPrefs key to a "prefYView…" localization key and an English
 * fallback label. The shape matches the week view's pane; only the keys, labels and refresh steps
 * differ.
 */
#include "prefs/PrefYearView.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "prefs/PrefsRefresh.h"

// The colour list pairs top and bottom entries for the weekday and weekend backgrounds. Each one
// is a separate setting with its own key and label, so adding or removing one touches only its own
// line.
PrefYearView::PrefYearView()
    : PrefViewPane(
          {QStringLiteral("YView"), QStringLiteral("PrefYearView"),
           QStringLiteral("prefPaneYViewName"), QStringLiteral("Year View"),
           QStringLiteral("prefPaneYViewDescription"), QStringLiteral("Year View"),
           QStringLiteral("prefPaneYViewTooltip"), QStringLiteral("Year View"), false, false},
          PrefGroups::yearView, YearViewPrefs::popupOpensRight,
          {
              {YearViewPrefs::rightclickPerformsSelect, QStringLiteral("prefYViewRightClick"),
               QStringLiteral("Right click selects the day")},
              {YearViewPrefs::grayoutUntilToday, QStringLiteral("prefYViewGrayOut"),
               QStringLiteral("Grey out the days before today")},
              {YearViewPrefs::notesHintsUseCalendarColor, QStringLiteral("prefYViewNotesCalColor"),
               QStringLiteral("Notes hints in the calendar's colour")},
              {YearViewPrefs::hoverInfo, QStringLiteral("prefYViewHoverInfo"),
               QStringLiteral("Show a day's events on hover")},
              {YearViewPrefs::hoverCalendarWeek, QStringLiteral("prefYViewHoverWeek"),
               QStringLiteral("Show the calendar week on hover")},
              {YearViewPrefs::hoverShowsNotes, QStringLiteral("prefYViewHoverNotes"),
               QStringLiteral("Hover includes the notes")},
              {YearViewPrefs::hoverShowsMarks, QStringLiteral("prefYViewHoverMarks"),
               QStringLiteral("Hover includes the marks")},
          },
          {
              {YearViewPrefs::standardDayTextColor, QStringLiteral("prefYViewDayText"),
               QStringLiteral("Day text:")},
              {YearViewPrefs::currentDayTextColor, QStringLiteral("prefYViewTodayText"),
               QStringLiteral("Today's text:")},
              {YearViewPrefs::weekdayBackgroundColorTop, QStringLiteral("prefYViewWeekdayTop"),
               QStringLiteral("Weekday, top:")},
              {YearViewPrefs::weekdayBackgroundColorBot, QStringLiteral("prefYViewWeekdayBottom"),
               QStringLiteral("Weekday, bottom:")},
              {YearViewPrefs::weekendBackgroundColorTop, QStringLiteral("prefYViewWeekendTop"),
               QStringLiteral("Weekend, top:")},
              {YearViewPrefs::weekendBackgroundColorBot, QStringLiteral("prefYViewWeekendBottom"),
               QStringLiteral("Weekend, bottom:")},
              {YearViewPrefs::eventDefaultEventColor, QStringLiteral("prefYViewEventColor"),
               QStringLiteral("Default event colour:")},
              {YearViewPrefs::grayoutColor, QStringLiteral("prefYViewGrayColor"),
               QStringLiteral("Grey-out colour:")},
              {YearViewPrefs::notesHintsColor, QStringLiteral("prefYViewNotesColor"),
               QStringLiteral("Notes hints colour:")},
          }) {}

std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefYearView::preferencePanes() {
    // Returns a one-element list holding a freshly made pane; nothing is cached between calls.
    return {std::make_shared<PrefYearView>()};
}

void PrefYearView::refresh() {
    // The day popup and the year view cells are updated before the page. redisplayYearView(true)
    // then makes the current year page re-read its own settings and mark itself for display; with
    // false it would only redraw using what it already cached.
    PrefsRefresh::dayPopupUpdatePreferences();
    PrefsRefresh::yearViewCellUpdatePreferences();
    PrefsRefresh::redisplayYearView(true);
}
