/*
 * Builds the "General" pane's controls, fills them from the general preference group and writes
 * them back into it. fillControls reads the group and keeps, beside the controls, what was stored
 * and what each picker or pop-up was set to show. writeBack compares the controls against those
 * records, so a control the user left alone keeps a stored value it could not show exactly;
 * fillControls must therefore run before writeBack on the same view. After storing, writeBack
 * makes the reminder autostart follow a changed checkbox, applies the colour scheme and asks the
 * other views to refresh.
 */
#include "prefs/PrefGeneral.h"

#include "data/AlarmText.h"
#include "data/CalendarSources.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/UserCalendar.h"
#include "platform/kit/Button.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/ColorWell.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "prefs/AboutWinController.h"
#include "prefs/PrefPaneBuilder.h"
#include "prefs/PrefsRefresh.h"
#include "shell/AppDelegate.h"
#include "shell/ReminderAutostart.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

PrefGeneral::PrefGeneral()
    : LxPrefPaneProtocol({QStringLiteral("General"), QStringLiteral("PrefGeneral"),
                          QStringLiteral("prefPaneGeneralName"), QStringLiteral("General"),
                          QStringLiteral("prefPaneGeneralDescription"), QStringLiteral("General"),
                          QStringLiteral("prefPaneGeneralTooltip"), QStringLiteral("General"),
                          false, false}) {}

// Each call makes a new pane object; nothing is shared between calls.
std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefGeneral::preferencePanes() {
    return {std::make_shared<PrefGeneral>()};
}

// Examples: 8.5 gives 8:30; 9.995 rounds to 9:60 and so 10:00; 24 and 23.999 both reach hour 24
// and show 23:59; NaN or a negative number shows 0:00.
QTime PrefGeneral::timeFromHours(double hours) {
    if (!std::isfinite(hours) || hours < 0) hours = 0;
    int hour = int(std::floor(hours));
    int minute = int(std::lround((hours - hour) * 60.0));
    if (minute >= 60) {
        hour += 1;
        minute = 0;
    }
    // The picker has no 24:00: the end of the day shows as its last minute.
    if (hour >= 24) return QTime(23, 59);
    return QTime(hour, minute);
}

// Seconds are ignored, so 8:30:45 gives 8.5, and 23:59 gives about 23.983 rather than the 24 it
// may stand for.
double PrefGeneral::hoursFromTime(const QTime& time) {
    return time.hour() + time.minute() / 60.0;
}

// The builder lays the pane out 440 wide; each item is a localisation key, its fallback text and
// its tag.
kit::View* PrefGeneral::makePaneView() {
    PrefPaneBuilder b(440);
    gui_dateFormat = b.popUp(
        QStringLiteral("prefGeneralDateFormat"), QStringLiteral("Date format:"),
        {{QStringLiteral("prefGeneralDateFormatUS"), QStringLiteral("US (month/day)"), 0},
         {QStringLiteral("prefGeneralDateFormatEU"), QStringLiteral("European (day.month)"), 1}});
    gui_weekStart =
        b.popUp(QStringLiteral("prefGeneralWeekStart"), QStringLiteral("Week begins on:"),
                {{QStringLiteral("dayText0"), QStringLiteral("Sunday"), 0},
                 {QStringLiteral("dayText1"), QStringLiteral("Monday"), 1}});
    gui_colorScheme =
        b.popUp(QStringLiteral("prefGeneralColorScheme"), QStringLiteral("Appearance:"),
                {{QStringLiteral("prefGeneralColorSchemeDesktop"), QStringLiteral("As the desktop"),
                  int(kit::ColorScheme::Choice::AsDesktop)},
                 {QStringLiteral("prefGeneralColorSchemeLight"), QStringLiteral("Light"),
                  int(kit::ColorScheme::Choice::Light)},
                 {QStringLiteral("prefGeneralColorSchemeDark"), QStringLiteral("Dark"),
                  int(kit::ColorScheme::Choice::Dark)}});
    b.gap(6);
    gui_dayStartTime =
        b.timePicker(QStringLiteral("prefGeneralDayStart"), QStringLiteral("Workday starts at:"));
    gui_dayEndTime =
        b.timePicker(QStringLiteral("prefGeneralDayEnd"), QStringLiteral("Workday ends at:"));
    b.gap(6);
    gui_todayColorTop =
        b.colorWell(QStringLiteral("prefGeneralTodayTop"), QStringLiteral("Today, top colour:"));
    gui_todayColorBot = b.colorWell(QStringLiteral("prefGeneralTodayBottom"),
                                    QStringLiteral("Today, bottom colour:"));
    gui_selectionColor =
        b.colorWell(QStringLiteral("prefGeneralSelection"), QStringLiteral("Selection colour:"));
    b.gap(6);
    gui_textDoubleStrike = b.checkbox(QStringLiteral("prefGeneralDoubleStrike"),
                                      QStringLiteral("Draw text with a double strike"));
    // The fallback title is empty because fillControls sets the title by the system version each
    // time it runs.
    gui_launchIcal = b.checkbox(QStringLiteral("prefPaneGeneralStartACal"), QString());
    b.gap(6);
    // Both alarm pop-ups begin with "None" tagged -1; fillDefaultAlarm then appends the presets
    // tagged 0, 1, 2 and so on by their index.
    const QList<PrefPaneBuilder::Item> none{
        {QStringLiteral("prefGeneralAlarmNone"), QStringLiteral("None"), -1}};
    gui_defaultAlarmTimed = b.popUp(QStringLiteral("prefGeneralAlarmTimed"),
                                    QStringLiteral("Alarm for new events:"), none);
    fillDefaultAlarm(gui_defaultAlarmTimed, false);
    gui_defaultAlarmFullday = b.popUp(QStringLiteral("prefGeneralAlarmFullday"),
                                      QStringLiteral("Alarm for new full-day events:"), none);
    fillDefaultAlarm(gui_defaultAlarmFullday, true);
    // The tags are minutes and are written unchanged to the snooze setting.
    gui_snoozeLength =
        b.popUp(QStringLiteral("prefGeneralSnooze"), QStringLiteral("Snooze reminders for:"),
                {{QStringLiteral("prefGeneralSnooze1"), QStringLiteral("1 minute"), 1},
                 {QStringLiteral("prefGeneralSnooze5"), QStringLiteral("5 minutes"), 5},
                 {QStringLiteral("prefGeneralSnooze10"), QStringLiteral("10 minutes"), 10},
                 {QStringLiteral("prefGeneralSnooze15"), QStringLiteral("15 minutes"), 15},
                 {QStringLiteral("prefGeneralSnooze30"), QStringLiteral("30 minutes"), 30},
                 {QStringLiteral("prefGeneralSnooze60"), QStringLiteral("1 hour"), 60}});
    // finish fits the label column to the labels before the view is made.
    return b.finish();
}

// The picker needs a full date and time: today in the user's calendar time zone is paired with the
// rounded time, and *shown keeps that time for hoursOf to compare with later.
void PrefGeneral::showHours(kit::DatePicker* picker, double hours, QTime* shown) {
    *shown = timeFromHours(hours);
    const QTimeZone zone = foundation::UserCalendar::current().timeZone();
    picker->setDateValue(
        QDateTime(QDateTime::currentDateTimeUtc().toTimeZone(zone).date(), *shown, zone));
}

// The picked value is read in the same time zone showHours used and cut to whole minutes, so
// seconds the picker may carry cannot make an untouched picker look changed. Example: a stored 24
// shows 23:59 and, untouched, writes 24 back, while picking 23:30 writes 23.5.
double PrefGeneral::hoursOf(const kit::DatePicker* picker, const QTime& shown,
                            double stored) const {
    const QTimeZone zone = foundation::UserCalendar::current().timeZone();
    const QTime picked = picker->dateValue().toTimeZone(zone).time();
    const QTime minute(picked.hour(), picked.minute());
    // An untouched picker leaves the number as it was (24 hours, odd fractions).
    return minute == shown ? stored : hoursFromTime(minute);
}

// A preset's tag is its index in presetOffsets(allDay), so showDefaultAlarm and defaultAlarmOf
// must read the same list for the same allDay value.
void PrefGeneral::fillDefaultAlarm(kit::PopUpButton* popUp, bool allDay) {
    const QList<qint64> offsets = AlarmText::presetOffsets(allDay);
    for (int i = 0; i < offsets.size(); ++i)
        popUp
            ->addItemWithTitle(
                AlarmText::words(calstore::Alarm::relativeToStart(offsets[i]), allDay))
            ->setTag(i);
}

// The stored setting is a text compared with each preset's text; the first equal one is selected,
// and anything else, an empty text included, selects "None".
void PrefGeneral::showDefaultAlarm(kit::PopUpButton* popUp, bool allDay, const QString& stored) {
    const QList<qint64> offsets = AlarmText::presetOffsets(allDay);
    for (int i = 0; i < offsets.size(); ++i)
        if (AlarmText::defaultAlarmText(offsets[i]) == stored) {
            popUp->selectItemWithTag(i);
            return;
        }
    popUp->selectItemWithTag(-1);
}

// A tag outside the preset list, such as -1 for "None", gives the text for no alarm. An empty
// stored text counts as no alarm, and a stored text counts as offered when it equals the no-alarm
// text or any preset's text.
QString PrefGeneral::defaultAlarmOf(const kit::PopUpButton* popUp, bool allDay,
                                    const QString& stored) {
    const QList<qint64> offsets = AlarmText::presetOffsets(allDay);
    const int tag = popUp->selectedTag();
    QString chosen = AlarmText::defaultAlarmText(std::nullopt);
    if (tag >= 0 && tag < offsets.size()) chosen = AlarmText::defaultAlarmText(offsets[tag]);
    // A length written by hand that the pop-up shows as "None" stays unless
    // the user chose another entry.
    QString shown = stored;
    if (shown.isEmpty()) shown = AlarmText::defaultAlarmText(std::nullopt);
    bool offered = shown == AlarmText::defaultAlarmText(std::nullopt);
    for (qint64 o : offsets) offered = offered || AlarmText::defaultAlarmText(o) == shown;
    if (!offered && tag == -1) return stored;
    return chosen;
}

// freshGroup reads the general group; the stored workday numbers, the alarm texts and the snooze
// tag shown are kept in fields for writeBack.
void PrefGeneral::fillControls() {
    appPref general = freshGroup(AppDelegate::kGeneral);
    // Index 0 is the US format and Sunday, in the order makePaneView listed them; writeBack reads
    // the same indexes.
    gui_dateFormat->selectItemAtIndex(general.boolForKey(GeneralPrefs::useUSDateFormat) ? 0 : 1);
    gui_weekStart->selectItemAtIndex(general.boolForKey(GeneralPrefs::weekBeginsOnSunday) ? 0 : 1);
    // choiceFromValue maps the stored integer onto a scheme choice, whose numeric value is the tag
    // makePaneView gave that item.
    gui_colorScheme->selectItemWithTag(
        int(kit::ColorScheme::choiceFromValue(general.intForKey(GeneralPrefs::colorScheme))));
    storedStart_ = general.floatForKey(GeneralPrefs::workdayStartsAt);
    storedEnd_ = general.floatForKey(GeneralPrefs::workdayEndsAt);
    showHours(gui_dayStartTime, storedStart_, &shownStart_);
    showHours(gui_dayEndTime, storedEnd_, &shownEnd_);
    gui_todayColorTop->setColor(general.colorForKey(GeneralPrefs::currentDayBackgroundColorTop));
    gui_todayColorBot->setColor(general.colorForKey(GeneralPrefs::currentDayBackgroundColorBot));
    gui_selectionColor->setColor(general.colorForKey(GeneralPrefs::selectionColor));
    showState(gui_textDoubleStrike, general.boolForKey(GeneralPrefs::antialiaseTextDoublestrike));
    showState(gui_launchIcal, general.boolForKey(GeneralPrefs::launchICal));
    gui_launchIcal->setTitle(
        AppDelegate::currentOS() < 4
            ? foundation::localized(QStringLiteral("prefPaneGeneralStartICal"))
            : foundation::localized(QStringLiteral("prefPaneGeneralStartACal")));
    gui_launchIcal->setEnabled(true);
    storedAlarmTimed_ = general.object(GeneralPrefs::defaultAlarmTimed).toString();
    storedAlarmFullday_ = general.object(GeneralPrefs::defaultAlarmFullday).toString();
    showDefaultAlarm(gui_defaultAlarmTimed, false, storedAlarmTimed_);
    showDefaultAlarm(gui_defaultAlarmFullday, true, storedAlarmFullday_);
    // A length not offered (set by hand) shows as the nearest one offered below.
    const int snooze = general.intForKey(GeneralPrefs::reminderSnoozeMinutes);
    // Examples: 20 shows 15, 3 shows 1 and 120 shows 60; a stored 0 or less shows 5.
    int shownSnooze = 1;
    for (const int minutes : {1, 5, 10, 15, 30, 60})
        if (minutes <= snooze) shownSnooze = minutes;
    gui_snoozeLength->selectItemWithTag(snooze > 0 ? shownSnooze : 5);
    // The tag actually selected is remembered, so writeBack writes the snooze only when the user
    // picks another item; a stored 20 shown as 15 stays 20.
    snoozeShown_ = gui_snoozeLength->selectedTag();
    showAlphaInColorPanel();
}

// freshGroup reads the group anew; only the keys set below change in it before storeGroup writes
// it back.
void PrefGeneral::writeBack() {
    appPref general = freshGroup(AppDelegate::kGeneral);
    general.setBoolForKey(gui_dateFormat->indexOfSelectedItem() == 0,
                          GeneralPrefs::useUSDateFormat);
    general.setBoolForKey(gui_weekStart->indexOfSelectedItem() == 0,
                          GeneralPrefs::weekBeginsOnSunday);
    // The tag goes through choiceFromValue again, so the stored number and the scheme applied
    // below are the same choice.
    const auto scheme = kit::ColorScheme::choiceFromValue(gui_colorScheme->selectedTag());
    general.setIntForKey(int(scheme), GeneralPrefs::colorScheme);
    general.setFloatForKey(hoursOf(gui_dayStartTime, shownStart_, storedStart_),
                           GeneralPrefs::workdayStartsAt);
    general.setFloatForKey(hoursOf(gui_dayEndTime, shownEnd_, storedEnd_),
                           GeneralPrefs::workdayEndsAt);
    general.setColorForKey(gui_todayColorTop->color(), GeneralPrefs::currentDayBackgroundColorTop);
    general.setColorForKey(gui_todayColorBot->color(), GeneralPrefs::currentDayBackgroundColorBot);
    general.setColorForKey(gui_selectionColor->color(), GeneralPrefs::selectionColor);
    general.setBoolForKey(isChecked(gui_textDoubleStrike),
                          GeneralPrefs::antialiaseTextDoublestrike);
    // The reminder service follows the preference at once: its autostart
    // entry installed and the service started, or the entry removed (a
    // running service then ends by itself).
    const bool background = isChecked(gui_launchIcal);
    // Read before the new value is set, so ReminderAutostart::follow runs only when the box
    // changed the setting: unchecking a checked box calls follow(false) once, and saving again
    // without a change calls nothing.
    const bool backgroundBefore = general.boolForKey(GeneralPrefs::launchICal);
    general.setBoolForKey(background, GeneralPrefs::launchICal);
    // An untouched pop-up leaves the stored length as it was.
    if (gui_snoozeLength->selectedTag() != snoozeShown_)
        general.setIntForKey(gui_snoozeLength->selectedTag(), GeneralPrefs::reminderSnoozeMinutes);
    general.setBoolForKey(false, GeneralPrefs::showReminders);
    general.setObject(GeneralPrefs::defaultAlarmTimed,
                      defaultAlarmOf(gui_defaultAlarmTimed, false, storedAlarmTimed_));
    general.setObject(GeneralPrefs::defaultAlarmFullday,
                      defaultAlarmOf(gui_defaultAlarmFullday, true, storedAlarmFullday_));
    storeGroup(AppDelegate::kGeneral, general);
    if (background != backgroundBefore) ReminderAutostart::follow(background);
    // Every window takes the scheme at once.
    kit::ColorScheme::setChoice(scheme);

    // checkShowReminders runs only when the application object and its calendar sources both
    // exist.
    if (AppDelegate* app = AppDelegate::obj())
        if (app->calendarSources) app->calendarSources->checkShowReminders();
    PrefsRefresh::eventEditorUpdatePreferences();
    PrefsRefresh::weekdayViewUpdatePreferences();
    PrefsRefresh::yearViewCellUpdatePreferences();
    PrefsRefresh::updateAndRedrawWeekView();
    PrefsRefresh::redisplayYearView(false);
    PrefsRefresh::findPanelUpdatePreferences();
    PrefsRefresh::mainWindowTitle();
    AboutWinController::updatePreferences();
}
