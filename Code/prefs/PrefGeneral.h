#pragma once

#include "prefs/LxPrefPaneProtocol.h"

#include <QPointer>
#include <QTime>

#include <memory>
#include <vector>

namespace kit {
class Button;
class ColorWell;
class DatePicker;
class PopUpButton;
}  // namespace kit

// The "General" pane: date format, first weekday, workday hours, highlight
// colours, text rendering and launching the calendar application, kept in the
// group "AppPref General".
class PrefGeneral final : public LxPrefPaneProtocol {
    Q_OBJECT
public:
    PrefGeneral();
    static std::vector<std::shared_ptr<LxPrefPaneProtocol>> preferencePanes();

    // A stored number of hours as the time a picker shows (minutes rounded, 60
    // counting as the next hour), and back.
    static QTime timeFromHours(double hours);
    static double hoursFromTime(const QTime& time);

    QPointer<kit::PopUpButton> gui_dateFormat;
    QPointer<kit::PopUpButton> gui_colorScheme;
    QPointer<kit::PopUpButton> gui_weekStart;
    QPointer<kit::DatePicker> gui_dayStartTime;
    QPointer<kit::DatePicker> gui_dayEndTime;
    QPointer<kit::ColorWell> gui_todayColorTop;
    QPointer<kit::ColorWell> gui_todayColorBot;
    QPointer<kit::ColorWell> gui_selectionColor;
    QPointer<kit::Button> gui_textDoubleStrike;
    QPointer<kit::Button> gui_launchIcal;
    // The alarm new events get: "None", or one of the editor's usual lengths.
    QPointer<kit::PopUpButton> gui_defaultAlarmTimed;
    QPointer<kit::PopUpButton> gui_defaultAlarmFullday;
    // How long a reminder's "Snooze" puts it off (the items' tags: minutes).
    QPointer<kit::PopUpButton> gui_snoozeLength;

protected:
    kit::View* makePaneView() override;
    void fillControls() override;
    void writeBack() override;

private:
    void showHours(kit::DatePicker* picker, double hours, QTime* shown);
    double hoursOf(const kit::DatePicker* picker, const QTime& shown, double stored) const;
    // The default-alarm pop-ups: filled with the lengths, showing the setting,
    // and the setting they give (a setting they do not offer stays as it is).
    static void fillDefaultAlarm(kit::PopUpButton* popUp, bool allDay);
    static void showDefaultAlarm(kit::PopUpButton* popUp, bool allDay, const QString& stored);
    static QString defaultAlarmOf(const kit::PopUpButton* popUp, bool allDay,
                                  const QString& stored);
    QString storedAlarmTimed_, storedAlarmFullday_;

    // What the pickers were filled with, so that an untouched picker keeps the
    // stored number exactly.
    QTime shownStart_, shownEnd_;
    double storedStart_ = 0, storedEnd_ = 0;
    int snoozeShown_ = 0;
};
