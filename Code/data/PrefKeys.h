#pragma once

#include "data/PrefGroups.h"

#include <QString>

#include <vector>

// Every setting that has a factory value, each declared once: the group that
// holds it and its key there. The factory values are in
// Resources/UserDefaults.plist; a test checks that each setting declared here
// has one there and each one there is declared here. A new setting gets its
// line here and its factory value there, and its pane and readers name it
// from here. The key texts are what stored settings files hold: never change
// one.
//
// A PrefKey stands for its key where a group (an appPref or a settings
// dictionary) is asked, so `prefs.boolForKey(WeekViewPrefs::grayoutUntilNow)`
// reads the week view's "Grayout Until Now".
class PrefKey final {
public:
    // Only the declarations below make settings; each one is listed in all().
    PrefKey(const QString& group, const QString& name) : group_(group), name_(name) {
        declared().push_back(this);
    }
    PrefKey(const PrefKey&) = delete;
    PrefKey& operator=(const PrefKey&) = delete;

    // The group's name; empty for a setting at the top level.
    const QString& group() const { return group_; }
    const QString& name() const { return name_; }
    operator const QString&() const { return name_; }

    // Every setting declared below.
    static const std::vector<const PrefKey*>& all() { return declared(); }

private:
    static std::vector<const PrefKey*>& declared() {
        static std::vector<const PrefKey*> keys;
        return keys;
    }

    QString group_;
    QString name_;
};

// The settings at the top level, outside every group: sharing the
// configuration through the external file or the cloud store, the setup
// check at start-up, and the calendar application to launch.
struct TopLevelPrefs final {
    static inline const PrefKey useExternalMarkerConfig{
        QString(), QStringLiteral("Use External MarkerConfig")};
    static inline const PrefKey useExternalConfig{QString(), QStringLiteral("Use External Config")};
    static inline const PrefKey useICloudConfig{QString(), QStringLiteral("Use iCloud Config")};
    static inline const PrefKey externalConfigurationFile{
        QString(), QStringLiteral("External Configuration File")};
    static inline const PrefKey liveUpdateFromExternalConfig{
        QString(), QStringLiteral("Live Update From External Config")};
    static inline const PrefKey checkConfigAtStartup{QString(),
                                                     QStringLiteral("Check Config at Startup")};
    static inline const PrefKey calendarApplication{QString(),
                                                    QStringLiteral("Calendar Application")};
};

// The "AppPref General" group: date format, week start, the working day,
// today's and the selection's colours, and the update checks.
struct GeneralPrefs final {
    static inline const PrefKey useUSDateFormat{PrefGroups::general,
                                                QStringLiteral("Use US Date Format")};
    // The colour scheme: 0 as the desktop asks, 1 light, 2 dark.
    static inline const PrefKey colorScheme{PrefGroups::general, QStringLiteral("Color Scheme")};
    static inline const PrefKey weekBeginsOnSunday{PrefGroups::general,
                                                   QStringLiteral("Week Begins on Sunday")};
    static inline const PrefKey workdayStartsAt{PrefGroups::general,
                                                QStringLiteral("Workday Starts At")};
    static inline const PrefKey workdayEndsAt{PrefGroups::general,
                                              QStringLiteral("Workday Ends At")};
    static inline const PrefKey currentDayBackgroundColorTop{
        PrefGroups::general, QStringLiteral("Current Day BackgroundColorTop")};
    static inline const PrefKey currentDayBackgroundColorBot{
        PrefGroups::general, QStringLiteral("Current Day BackgroundColorBot")};
    static inline const PrefKey selectionColor{PrefGroups::general,
                                               QStringLiteral("Selection Color")};
    static inline const PrefKey antialiaseTextDoublestrike{
        PrefGroups::general, QStringLiteral("Antialiase Text Doublestrike")};
    static inline const PrefKey launchICal{PrefGroups::general, QStringLiteral("Launch iCal")};
    // The alarm new events get: "none", or a length from the start as
    // iCalendar writes it ("-PT15M"; for full-day events from the day's start).
    static inline const PrefKey defaultAlarmTimed{PrefGroups::general,
                                                  QStringLiteral("Default Alarm Timed")};
    static inline const PrefKey defaultAlarmFullday{PrefGroups::general,
                                                    QStringLiteral("Default Alarm Fullday")};
    // Minutes a reminder's "Snooze" puts it off.
    static inline const PrefKey reminderSnoozeMinutes{PrefGroups::general,
                                                      QStringLiteral("Reminder Snooze Minutes")};
    static inline const PrefKey showReminders{PrefGroups::general,
                                              QStringLiteral("Show Reminders")};
    static inline const PrefKey autoCheckUpdates{PrefGroups::general,
                                                 QStringLiteral("Auto Check Updates")};
    static inline const PrefKey autoDownloadUpdates{PrefGroups::general,
                                                    QStringLiteral("Auto Download Updates")};
    static inline const PrefKey autoCheckInterval{PrefGroups::general,
                                                  QStringLiteral("Auto Check Interval")};
};

// The "AppPref YearView" group: what the year page's day cells show, in which
// colours, and what its hovers and popups show.
struct YearViewPrefs final {
    static inline const PrefKey popupOpensRight{PrefGroups::yearView,
                                                QStringLiteral("Popup Opens Right")};
    static inline const PrefKey popupUseCalendarColors{PrefGroups::yearView,
                                                       QStringLiteral("Popup Use CalendarColors")};
    static inline const PrefKey rightclickPerformsSelect{
        PrefGroups::yearView, QStringLiteral("Rightclick Performs Select")};
    static inline const PrefKey eventShowEvents{PrefGroups::yearView,
                                                QStringLiteral("Event Show Events")};
    static inline const PrefKey eventUseCalendarColor{PrefGroups::yearView,
                                                      QStringLiteral("Event Use CalendarColor")};
    static inline const PrefKey eventDefaultEventColor{PrefGroups::yearView,
                                                       QStringLiteral("Event Default EventColor")};
    static inline const PrefKey showHolidayText{PrefGroups::yearView,
                                                QStringLiteral("Show Holiday Text")};
    static inline const PrefKey showBirthdays{PrefGroups::yearView,
                                              QStringLiteral("Show Birthdays")};
    static inline const PrefKey showNotesHints{PrefGroups::yearView,
                                               QStringLiteral("Show Notes Hints")};
    static inline const PrefKey notesHintsUseCalendarColor{
        PrefGroups::yearView, QStringLiteral("Notes Hints Use CalendarColor")};
    static inline const PrefKey notesHintsColor{PrefGroups::yearView,
                                                QStringLiteral("Notes Hints Color")};
    static inline const PrefKey grayoutUntilToday{PrefGroups::yearView,
                                                  QStringLiteral("Grayout Until Today")};
    static inline const PrefKey grayoutColor{PrefGroups::yearView, QStringLiteral("Grayout Color")};
    static inline const PrefKey hoverInfo{PrefGroups::yearView, QStringLiteral("Hover Info")};
    static inline const PrefKey hoverCalendarWeek{PrefGroups::yearView,
                                                  QStringLiteral("Hover CalendarWeek")};
    static inline const PrefKey hoverShowsNotes{PrefGroups::yearView,
                                                QStringLiteral("Hover Shows Notes")};
    static inline const PrefKey hoverShowsMarks{PrefGroups::yearView,
                                                QStringLiteral("Hover Shows Marks")};
    static inline const PrefKey standardDayTextColor{PrefGroups::yearView,
                                                     QStringLiteral("Standard Day TextColor")};
    static inline const PrefKey currentDayTextColor{PrefGroups::yearView,
                                                    QStringLiteral("Current Day TextColor")};
    static inline const PrefKey weekdayBackgroundColorTop{
        PrefGroups::yearView, QStringLiteral("Weekday BackgroundColorTop")};
    static inline const PrefKey weekdayBackgroundColorBot{
        PrefGroups::yearView, QStringLiteral("Weekday BackgroundColorBot")};
    static inline const PrefKey weekendBackgroundColorTop{
        PrefGroups::yearView, QStringLiteral("Weekend BackgroundColorTop")};
    static inline const PrefKey weekendBackgroundColorBot{
        PrefGroups::yearView, QStringLiteral("Weekend BackgroundColorBot")};
};

// The "AppPref WeekView" group: the week's mode, its colours, what its
// columns show, and what its hovers and popups show.
struct WeekViewPrefs final {
    static inline const PrefKey displayMode{PrefGroups::weekView, QStringLiteral("Display Mode")};
    static inline const PrefKey showRelativeInYear{PrefGroups::weekView,
                                                   QStringLiteral("Show RelativeInYear")};
    static inline const PrefKey accelerateScroll{PrefGroups::weekView,
                                                 QStringLiteral("Accelerate Scroll")};
    static inline const PrefKey grayoutUntilNow{PrefGroups::weekView,
                                                QStringLiteral("Grayout Until Now")};
    static inline const PrefKey grayoutColor{PrefGroups::weekView, QStringLiteral("Grayout Color")};
    static inline const PrefKey eventUseCalendarColor{PrefGroups::weekView,
                                                      QStringLiteral("Event Use CalendarColor")};
    static inline const PrefKey eventDefaultEventColor{PrefGroups::weekView,
                                                       QStringLiteral("Event Default EventColor")};
    static inline const PrefKey useBoldLayout{PrefGroups::weekView,
                                              QStringLiteral("Use Bold Layout")};
    static inline const PrefKey showHolidays{PrefGroups::weekView, QStringLiteral("Show Holidays")};
    static inline const PrefKey showBirthdays{PrefGroups::weekView,
                                              QStringLiteral("Show Birthdays")};
    static inline const PrefKey showMarksAsFulldayEvents{
        PrefGroups::weekView, QStringLiteral("Show Marks As Fullday Events")};
    static inline const PrefKey weekendUseColor{PrefGroups::weekView,
                                                QStringLiteral("Weekend Use Color")};
    static inline const PrefKey weekdayBackgroundColor{PrefGroups::weekView,
                                                       QStringLiteral("Weekday BackgroundColor")};
    static inline const PrefKey weekendBackgroundColor{PrefGroups::weekView,
                                                       QStringLiteral("Weekend BackgroundColor")};
    static inline const PrefKey popupOpensRight{PrefGroups::weekView,
                                                QStringLiteral("Popup Opens Right")};
    static inline const PrefKey rightclickPerformsSelect{
        PrefGroups::weekView, QStringLiteral("Rightclick Performs Select")};
    static inline const PrefKey eventInfoShowsUID{PrefGroups::weekView,
                                                  QStringLiteral("EventInfo Shows UID")};
    static inline const PrefKey eventInfoShowsCalendar{PrefGroups::weekView,
                                                       QStringLiteral("EventInfo Shows Calendar")};
    static inline const PrefKey eventInfoShowsTimeStamp{
        PrefGroups::weekView, QStringLiteral("EventInfo Shows TimeStamp")};
};
