// Saving the edited event: the check of the attendee and URL entries, the
// dates from the pickers, and the write of the edited copy over the event.
#include "events/EventConfigController.h"

#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "events/MyDatePicker.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/DatePicker.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/MainWindowCtrl.h"

#include <QFontMetricsF>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <utility>

namespace {

// The warning's height when it takes one line.
constexpr double kWarningLineHeight = 16;

// The URL of the URL field's text; an invalid one when the text makes none.
QUrl urlFromText(const QString& text) {
    if (text.isEmpty()) return QUrl();
    return QUrl(text, QUrl::StrictMode);
}

}  // namespace

EventConfigController::StartEnd EventConfigController::startEndFromRange(const QDateTime& day,
                                                                         double interval,
                                                                         bool fullday,
                                                                         const QDateTime& startTime,
                                                                         const QDateTime& endTime) {
    QDateTime first = day, last = day.addMSecs(qint64(interval * 1000.0));
    if (last < first) std::swap(first, last);
    const MyDatePtr firstDay = MyDate::dateWithNSDate(first);
    const MyDatePtr lastDay = MyDate::dateWithNSDate(last);
    if (fullday)
        return {firstDay->startOfDay()->nsDate(), lastDay->nextDay()->startOfDay()->nsDate()};
    const MyDate from(startTime), to(endTime);
    return {firstDay->changeTimeToHourMinute(from.hourNum(), from.minuteNum())->nsDate(),
            lastDay->changeTimeToHourMinute(to.hourNum(), to.minuteNum())->nsDate()};
}

void EventConfigController::showWarning(const QString& message) {
    gui_warningLabel->setStringValue(message);
    gui_warningLabel->setToolTip(message);
    gui_warningIcon->setHidden(false);
    gui_warningLabel->setHidden(false);
    gui_seriesLabel->setHidden(true);
    fitHeaderToWarning();
}

void EventConfigController::fitHeaderToWarning() {
    kit::View* header = gui_warningLabel ? gui_warningLabel->superview() : nullptr;
    if (!header || !gui_sheet) return;
    // The warning takes as many lines as its words need at the label's width;
    // the header grows upwards by the lines added, and the sheet with it.
    const QRectF label = gui_warningLabel->frame();
    const QString message =
        gui_warningLabel->isHidden() ? QString() : gui_warningLabel->stringValue();
    const QFontMetricsF metrics(kit::Font::systemFont(kit::Font::smallSystemFontSize()).qfont(),
                                kit::Font::measuringDevice());
    // Measured a little narrower than the label, so that the label's own
    // breaking never needs a line more.
    const QRectF room(0, 0, label.width() - 6, 1e6);
    const double needed =
        std::max(kWarningLineHeight,
                 std::ceil(metrics.boundingRect(room, Qt::TextWordWrap, message).height()) + 2);
    const double delta = needed - label.height();
    if (std::abs(delta) < 0.5) return;
    // What lies above the warning moves up with the header's top; the warning
    // keeps its bottom and grows upwards, its icon beside its first line.
    for (kit::View* v : header->subviews()) {
        if (v == gui_warningLabel || v == gui_warningIcon) continue;
        if (v->frame().y() >= kit::maxY(label) - 0.5) v->setFrame(v->frame().translated(0, delta));
    }
    gui_warningLabel->setFrame(QRectF(label.x(), label.y(), label.width(), needed));
    const QRectF icon = gui_warningIcon->frame();
    gui_warningIcon->setFrame(icon.translated(0, kit::maxY(label) + delta - kit::maxY(icon)));
    const bool headerAutoresizes = header->autoresizesSubviews();
    header->setAutoresizesSubviews(false);
    const QRectF h = header->frame();
    header->setFrame(QRectF(h.x(), h.y(), h.width(), h.height() + delta));
    header->setAutoresizesSubviews(headerAutoresizes);
    // The panes keep their places below the header; the sheet's top rises.
    const bool sheetAutoresizes = gui_sheet->autoresizesSubviews();
    gui_sheet->setAutoresizesSubviews(false);
    const QRectF sheet = gui_sheet->frame();
    gui_sheet->setFrame(QRectF(sheet.x(), sheet.y(), sheet.width(), sheet.height() + delta));
    gui_sheet->setAutoresizesSubviews(sheetAutoresizes);
}

bool EventConfigController::dataIntegrityOk() {
    bool ok = true;
    QString message;
    if (!gui_apAttendees->stringValue().isEmpty() && !YearViewEventLoader::canHandleAttendees()) {
        ok = false;
        message = foundation::localized(QStringLiteral("wveipWarningAttendeesLimitation"));
    }
    const QString url = gui_upUrl->stringValue();
    if (urlChangedByUser() && !url.isEmpty() && !urlFromText(url).isValid()) {
        ok = false;
        message = foundation::localized(QStringLiteral("wveipWarningUrlMalformed"));
    }
    if (!ok) {
        secondSaveTry = true;
        showWarning(message);
    }
    return ok;
}

QStringList EventConfigController::textsEntered() const {
    if (!gui_title) return {};
    return {gui_title->stringValue(), gui_lpLocation->stringValue(), gui_apAttendees->stringValue(),
            gui_upUrl->stringValue(), gui_npNotes->string()};
}

QList<QDateTime> EventConfigController::datesEntered() const {
    if (!gui_dpDates) return {};
    const StartEnd dates =
        startEndFromRange(gui_dpDates->dateValue(), gui_dpDates->timeInterval(), eventIsFullday,
                          gui_dpStartTime->dateValue(), gui_dpEndTime->dateValue());
    return {dates.start, dates.end};
}

bool EventConfigController::hasUnsavedEdits() {
    if (readOnly_) return false;
    if (textsEntered() != shownTexts_ || datesEntered() != shownDates_) return true;
    if (alarmsChangedByUser()) return true;
    return recurrenceShown_ && !(readRecurrenceControls(modifiedRecRule) == shownRecRule_);
}

void EventConfigController::tellEditsNotSaved(bool deleted, bool byAnotherProgram) {
    const char* key = deleted ? (byAnotherProgram ? "wveipWarningEditsNotSavedDeletedElsewhere"
                                                  : "wveipWarningEditsNotSavedDeleted")
                              : (byAnotherProgram ? "wveipWarningEditsNotSaved"
                                                  : "wveipWarningEditsNotSavedChanged");
    // The event as the week shows it; the title typed is one of the edits lost.
    QString title = _event ? _event->title().trimmed() : QString();
    if (title.isEmpty() && gui_title) title = gui_title->stringValue().trimmed();
    notice_ =
        foundation::formatLocalizedWith(foundation::localized(QString::fromLatin1(key)), title);
    // The main window's message sheet: the editor's own window is about to
    // close, and a sheet already up there (the delete question) is waited for.
    if (MainWindowCtrl* main = MainWindowCtrl::existingWinController())
        main->showMessageSheet(foundation::localized(QStringLiteral("wveipEditsNotSavedTitle")),
                               notice_);
}

bool EventConfigController::urlChangedByUser() const {
    return gui_upUrl && gui_upUrl->stringValue() != shownUrl_;
}

calstore::EventPtr EventConfigController::editedEvent() const {
    if (!_event) return nullptr;
    auto edited = std::make_shared<calstore::Event>(*_event);
    const StartEnd dates =
        startEndFromRange(gui_dpDates->dateValue(), gui_dpDates->timeInterval(), eventIsFullday,
                          gui_dpStartTime->dateValue(), gui_dpEndTime->dateValue());
    edited->setTitle(gui_title->stringValue());
    edited->setStartDate(dates.start);
    edited->setEndDate(dates.end);
    edited->setIsAllDay(eventIsFullday);
    edited->setLocation(gui_lpLocation->stringValue());
    edited->setNotes(gui_npNotes->string());
    // An untouched link stays as stored.
    if (urlChangedByUser()) {
        const QUrl url = urlFromText(gui_upUrl->stringValue());
        edited->setUrl(url.isValid() ? url : QUrl());
    }
    // A rule the pane cannot show in full (several ordinal weekdays, ...) is
    // written back only when the user changed the repetition.
    if (recurrenceChangedByUser()) edited->setRecurrenceRule(modifiedRecRule.toStoreRule());
    // Untouched alarms stay as read, and so stay in the file as written.
    if (alarmsChangedByUser()) edited->setAlarms(alarms_);
    // Attendees the store cannot take, and an untouched attendee field, leave
    // them as they were.
    if (YearViewEventLoader::canHandleAttendees() && attendeesChangedByUser())
        edited->setAttendees(attendeesList());
    return edited;
}

void EventConfigController::saveButton(QObject*) {
    // A second press while the first save is being written, or after it
    // closed the window (a double click under load), would write the event
    // as it was opened over the saved one: it does nothing.
    if (!_event || !window() || !_windowIsOpen || saving_) return;
    updateAllPaneTexts();
    // An end typed before the start is refused with its reason, every time:
    // saving would have to move a time the user did not touch.
    if (const QList<QDateTime> dates = datesEntered(); dates.size() == 2 && dates[1] < dates[0]) {
        showWarning(foundation::localized(QStringLiteral("wveipWarningEndBeforeStart")));
        return;
    }
    if (!secondSaveTry && !dataIntegrityOk()) return;

    const calstore::EventPtr opened = _event;
    const calstore::EventPtr edited = editedEvent();
    if (eventIsNew) endCreation();
    clearWeekSelection();
    // The writer announces the change, and this editor follows the
    // announcement (it may close and leave the registry, but lives on until
    // this call has returned).
    const QList<calstore::AttendeePtr> attendees =
        attendeesChangedByUser() ? attendeesList() : QList<calstore::AttendeePtr>();
    writeEdits(opened, edited, attendees, calstore::Span::AllEvents);
}

void EventConfigController::writeEdits(const calstore::EventPtr& opened,
                                       const calstore::EventPtr& edited,
                                       const QList<calstore::AttendeePtr>& attendees,
                                       calstore::Span span) {
    saving_ = true;
    QString refusal;
    calstore::SaveRefusal kind = calstore::SaveRefusal::None;
    const bool saved = YearViewEventLoader::updateEventWithEventAndAttendees(
        opened, edited, attendees, &refusal, span, &kind);
    saving_ = false;
    if (!saved && kind == calstore::SaveRefusal::RepetitionCannotMove &&
        span == calstore::Span::AllEvents) {
        askToMoveAlone(opened, edited, attendees, refusal);
        return;
    }
    if (!saved) {
        // Nothing was written: the window stays, and an unsaved new event is
        // still removed when it closes. The warning gives the store's reason;
        // a file changed by another program since the editor read it is named
        // as the cause.
        const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
        if (store && store->eventChangedSinceRead(opened))
            showWarning(foundation::localized(QStringLiteral("wveipWarningChangedElsewhere")));
        else if (!refusal.isEmpty())
            showWarning(refusal);  // the store's own sentence, naming the event
        else
            showWarning(foundation::localized(QStringLiteral("wveipWarningNotSaved")));
        return;
    }
    eventIsNew = false;
    closeWindow(this);
}

void EventConfigController::askToMoveAlone(const calstore::EventPtr& opened,
                                           const calstore::EventPtr& edited,
                                           const QList<calstore::AttendeePtr>& attendees,
                                           const QString& reason) {
    kit::Window* w = window();
    // Nothing was written; without a sheet the reason stays in the window.
    showWarning(reason);
    if (!w || !_windowIsOpen || moveQuestion_) return;
    const QString title = edited->title().trimmed();
    auto* question = new kit::Alert;
    question->setMessageText(
        title.isEmpty()
            ? foundation::localized(QStringLiteral("eceMoveAloneQuestionUntitled"))
            : foundation::formatLocalizedWith(
                  foundation::localized(QStringLiteral("eceMoveAloneQuestion")), title));
    question->setInformativeText(reason);
    question->addButtonWithTitle(foundation::localized(QStringLiteral("eceMoveAloneThisEvent")));
    question->addButtonWithTitle(foundation::localized(QStringLiteral("eceCloseCancel")));
    moveQuestion_ = question;
    QPointer<EventConfigController> self(this);
    const bool shown = question->beginSheetModalForWindow(
        w, [self, question, opened, edited, attendees](int answer) {
            question->deleteLater();
            if (!self || self->moveQuestion_ != question) return;
            self->moveQuestion_ = nullptr;
            // The editor may have been closed meanwhile (its event deleted).
            if (answer == kit::Alert::FirstButtonReturn && self->windowOpen())
                self->writeEdits(opened, edited, attendees, calstore::Span::ThisEvent);
        });
    if (!shown) {
        moveQuestion_ = nullptr;
        question->deleteLater();
    }
}
