// The editor's dates pane: the range of days, the full-day switch with the time
// block it shows or hides, and the pane's collapsed summary.
#include "events/EventConfigController.h"

#include "data/MyDate.h"
#include "events/MyDatePicker.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "shell/CollapsablePanel.h"
#include "shell/CollapsablePanelHead.h"

// Needs both an event and a window. It hides the warning and clears secondSaveTry, so the next
// save starts from scratch.
void EventConfigController::setupStartEndDate() {
    if (!_event || !window()) return;
    gui_warningIcon->setHidden(true);
    gui_warningLabel->setHidden(true);
    // A repeating event is edited as a whole series, and the editor says so.
    gui_seriesLabel->setHidden(eventIsNew || !_event->isRecurring());
    fitHeaderToWarning();
    secondSaveTry = false;

    const QDateTime start = _event->startDate(), end = _event->endDate();
    gui_datePane->setDataForCollapsedState(
        summaryText(determineDatesTextForStartAndEnd(start, end)));
    gui_dpDates->setDateValue(start);
    // A full-day event ends at the next midnight, so one second is taken off to keep the range on
    // its last day. For example, one day gives 86400 - 1 = 86399 seconds, which stays on the same
    // day.
    gui_dpDates->setTimeInterval(double(start.secsTo(end)) - (eventIsFullday ? 1.0 : 0.0));
    gui_dpTimes->setDateValue(start);
    gui_dpStartTime->setDateValue(start);
    gui_dpEndTime->setDateValue(end);
    gui_dpStartTime->setController(this);
    gui_dpEndTime->setController(this);
    gui_dpDates->setDatePickerMode(kit::DatePicker::Mode::Range);
}

// While collapsed, the open height is computed as titlebar plus content plus 1.
double EventConfigController::datePaneDisclosedHeight() const {
    if (!gui_datePane) return 0.0;
    if (!gui_datePane->isCollapsed()) return gui_datePane->frame().height();
    const kit::View* content = gui_datePane->contentView();
    return gui_datePane->titlebarHeight() + (content ? content->frame().height() : 0.0) + 1.0;
}

void EventConfigController::setTimeBlockHidden(bool hidden) {
    for (kit::View* view : timeBlock())
        if (view) view->setHidden(hidden);
}

// The pane shrinks when the time block is shown and the switch is on. It grows when the block is
// hidden and the switch is off.
void EventConfigController::dpClickFullday(QObject*) {
    if (!gui_dpFullday || !gui_datePane) return;
    const bool on = gui_dpFullday->state() == kit::Button::On;
    // Whether the time block is shown is read from the pane's height, so that
    // the same state twice resizes once.
    const double h = datePaneDisclosedHeight();
    // kTimeBlockPaneEdge lies between the two heights. A second click with the same state
    // therefore finds the pane already on the right side and does nothing.
    if (h > kTimeBlockPaneEdge && on) {
        changePaneContentBy(gui_datePane, -kTimeBlockHeight);
        setTimeBlockHidden(true);
    } else if (h < kTimeBlockPaneEdge && !on) {
        changePaneContentBy(gui_datePane, kTimeBlockHeight);
        setTimeBlockHidden(false);
    }
    // A full-day event words its alarms by the day and the time on it.
    if (on != eventIsFullday) {
        eventIsFullday = on;
        alpLayout();
    }
}

// Reads the full-day state back from the switch. The last day is the range start plus its
// interval. A full-day event runs to noon of that day, and a timed one takes the start and end
// pickers' hours and minutes.
void EventConfigController::dpUpdatePaneText() {
    if (!window()) return;
    eventIsFullday = gui_dpFullday->state() == kit::Button::On;
    const MyDatePtr start = MyDate::dateWithNSDate(gui_dpDates->dateValue());
    const MyDatePtr last = MyDate::dateWithNSDate(
        gui_dpDates->dateValue().addMSecs(qint64(gui_dpDates->timeInterval() * 1000)));
    MyDatePtr from = start, to;
    if (eventIsFullday) {
        to = last->changeTimeToHourMinute(12, 0);
    } else {
        const MyDate startTime(gui_dpStartTime->dateValue()), endTime(gui_dpEndTime->dateValue());
        from = start->changeTimeToHourMinute(startTime.hourNum(), startTime.minuteNum());
        to = last->changeTimeToHourMinute(endTime.hourNum(), endTime.minuteNum());
    }
    gui_datePane->setDataForCollapsedState(
        summaryText(determineDatesTextForStartAndEnd(from->nsDate(), to->nsDate())));
}

// gui_dpTimes is shared by both time fields: it shows the time of whichever field has focus.
// setStartTime and setEndTime write it back into the matching field.
void EventConfigController::timePickerGotFocus(QObject* picker) {
    if (!gui_dpTimes || !picker) return;
    if (picker == gui_dpStartTime)
        gui_dpTimes->setDateValue(gui_dpStartTime->dateValue());
    else if (picker == gui_dpEndTime)
        gui_dpTimes->setDateValue(gui_dpEndTime->dateValue());
}

void EventConfigController::timeFieldChanged(QObject* sender) {
    timePickerGotFocus(sender);
}

void EventConfigController::setStartTime(QObject*) {
    if (gui_dpStartTime && gui_dpTimes) gui_dpStartTime->setDateValue(gui_dpTimes->dateValue());
}

void EventConfigController::setEndTime(QObject*) {
    if (gui_dpEndTime && gui_dpTimes) gui_dpEndTime->setDateValue(gui_dpTimes->dateValue());
}
