/*
 * Shows the purge sheet on the main window and runs the purge it sets up. Opening the sheet resets
 * every control and begins the sheet on the host. Pressing Purge reads the controls on the main
 * thread, disables them and starts a thread that runs PurgeJob. The job's found, removing and
 * removed counts come back through the main thread into the label and progress bar. At the end the
 * change map goes to the main window's hooks and the sheet ends. While running_ is set, opening,
 * cancelling and pressing Purge again all do nothing.
 */
#include "sources/PurgeSheetController.h"

#include "data/CalendarSources.h"
#include "data/MainWindowHooks.h"
#include "data/MyDate.h"
#include "data/UndoHistory.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Font.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "shell/HoverPanels.h"
#include "sources/SourceSheetBuilder.h"

#include <optional>

namespace {

// The one registered controller; it is set by the first constructor and cleared by the destructor.
PurgeSheetController* PSC_sharedWinController = nullptr;

constexpr double kWidth = 480;
constexpr double kHeight = 292;

QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// The picker shows hours and minutes: the moment it holds is taken to the
// minute, never with seconds the user cannot see.
QDateTime toTheMinute(const QDateTime& moment) {
    if (!moment.isValid()) return moment;
    const QTime t = moment.time();
    // Example: 10:42:37.250 loses 37 250 ms and becomes 10:42:00.000, so the job compares
    // occurrences against the minute the picker shows.
    return moment.addMSecs(-qint64(t.second()) * 1000 - t.msec());
}

kit::Button* checkbox(kit::View* content, const char* key, double y) {
    return sourcesheets::checkbox(content, text(key), QRectF(100, y, kWidth - 120, 22));
}

}  // namespace

PurgeSheetController* PurgeSheetController::sharedWinController() {
    // The constructor registers the new object, so the pointer is set again after this line.
    if (!PSC_sharedWinController) new PurgeSheetController();
    return PSC_sharedWinController;
}

void PurgeSheetController::resetSharedWinController() {
    // The destructor clears the pointer, so the next sharedWinController builds a fresh
    // controller.
    delete PSC_sharedWinController;
}

PurgeSheetController::PurgeSheetController() {
    // Only the first instance becomes the shared one; a later instance leaves the pointer alone.
    if (!PSC_sharedWinController) PSC_sharedWinController = this;
}

PurgeSheetController::~PurgeSheetController() {
    if (PSC_sharedWinController == this) PSC_sharedWinController = nullptr;
    // A controller that goes away while its sheet is attached ends the sheet first.
    sourcesheets::endIfUp(gui_theSheet);
}

kit::Window* PurgeSheetController::loadWindow() {
    using sourcesheets::kPictureSize;
    auto* made = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    kit::View* content = made->contentView();
    gui_evtDeleteImage =
        new kit::ImageView(QRectF(20, kHeight - 20 - kPictureSize, kPictureSize, kPictureSize));
    content->addSubview(gui_evtDeleteImage);
    auto* headline = kit::TextField::labelWithString(text("purgeEventsSheetHeadline"),
                                                     QRectF(100, kHeight - 44, kWidth - 120, 22));
    headline->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(headline);

    // The checkboxes step 26 points down from the headline. They have no target and are read only
    // when Purge is pressed.
    gui_delMarks = checkbox(content, "purgeEventsSheetMarks", kHeight - 76);
    gui_delNotes = checkbox(content, "purgeEventsSheetNotes", kHeight - 102);
    gui_delEvents = checkbox(content, "purgeEventsSheetEvents", kHeight - 128);

    gui_delTimeType = new kit::PopUpButton(QRectF(100, kHeight - 166, 150, 26));
    // Items are added in the order of PurgeJob::TimeType, so each item's index equals its tag.
    // timeTypeChanged and choiceFromControls rely on this when they read indexOfSelectedItem.
    const char* timeTypes[] = {"purgeEventsSheetUpToDate", "purgeEventsSheetFromDate",
                               "purgeEventsSheetAllYears"};
    for (int tag = 0; tag < 3; ++tag)
        gui_delTimeType->addItemWithTitle(text(timeTypes[tag]))->setTag(tag);
    gui_delTimeType->setTarget(this);
    gui_delTimeType->setAction("timeTypeChanged");
    content->addSubview(gui_delTimeType);
    gui_delTime =
        new kit::DatePicker(QRectF(262, kHeight - 166, 198, 26), kit::DatePicker::Style::TextField,
                            kit::DatePicker::Elements::DateAndTime);
    content->addSubview(gui_delTime);

    gui_progress = new kit::ProgressIndicator(QRectF(100, 80, kWidth - 120, 16));
    content->addSubview(gui_progress);
    gui_progLabel = kit::TextField::labelWithString(QString(), QRectF(100, 56, kWidth - 120, 20));
    content->addSubview(gui_progLabel);

    gui_purgeButton =
        sourcesheets::button(content, text("purgeEventsSheetPurge"), QStringLiteral("\r"),
                             QRectF(kWidth - 120, 14, 100, 28), this, "okPressed");
    gui_cancelButton =
        sourcesheets::button(content, text("csvSheetCancel"), QStringLiteral("\x1b"),
                             QRectF(kWidth - 228, 14, 100, 28), this, "cancelPressed");
    gui_theSheet = made;
    return made;
}

kit::Window* PurgeSheetController::sheet() {
    return window();
}

bool PurgeSheetController::isSheetUp() const {
    return sourcesheets::isUp(gui_theSheet);
}

void PurgeSheetController::openSheetForCalendarOnWindowFrom(
    const CalendarPtr& calendar, kit::Window* host, const std::shared_ptr<CalendarSources>& from) {
    // Does nothing without a calendar or host, when no window is obtained, or while the sheet is
    // up or a purge is still running.
    if (!calendar || !host || !sheet() || isSheetUp() || running_) return;
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    editedCalendar_ = calendar;
    caller = from;
    gui_evtDeleteImage->setImage(eventDeleteImageWithColor(calendar->color()));
    gui_delMarks->setState(kit::Button::On);
    gui_delNotes->setState(kit::Button::On);
    gui_delEvents->setState(kit::Button::Off);
    // Controls are re-enabled because a finished purge leaves them disabled.
    setControlsEnabled(true);
    gui_delTimeType->selectItemWithTag(PurgeJob::kAllYears);
    gui_delTime->setDateValue(toTheMinute(QDateTime::currentDateTime()));
    // The picker is hidden because the sheet opens on all years, which ignores the date.
    gui_delTime->setHidden(true);
    gui_progress->stopAnimation();
    gui_progress->setHidden(true);
    gui_progLabel->setHidden(true);
    gui_theSheet->makeFirstResponder(gui_purgeButton);
    if (!kit::Sheet::beginSheet(gui_theSheet, host))
        foundation::log(QStringLiteral("oops, the purge sheet could not be shown"));
}

void PurgeSheetController::setControlsEnabled(bool enabled) {
    // Cancel and Purge are included as well, so nothing on the sheet can be pressed while the job
    // runs.
    for (kit::Control* control : std::initializer_list<kit::Control*>{
             gui_delMarks, gui_delNotes, gui_delEvents, gui_delTimeType, gui_delTime,
             gui_cancelButton, gui_purgeButton})
        control->setEnabled(enabled);
}

void PurgeSheetController::timeTypeChanged(QObject*) {
    // For all years the date is not used, so the picker is shown only for up to and from the date.
    gui_delTime->setHidden(gui_delTimeType->indexOfSelectedItem() == PurgeJob::kAllYears);
}

void PurgeSheetController::cancelPressed(QObject*) {
    // A running job cannot be cancelled; the sheet ends through finish() instead.
    if (running_) return;
    sourcesheets::endIfUp(gui_theSheet);
}

PurgeJob::Choice PurgeSheetController::choiceFromControls() const {
    PurgeJob::Choice choice;
    choice.timeType = gui_delTimeType->indexOfSelectedItem();
    choice.date = toTheMinute(gui_delTime->dateValue());
    choice.marks = gui_delMarks->state() == kit::Button::On;
    choice.notes = gui_delNotes->state() == kit::Button::On;
    choice.events = gui_delEvents->state() == kit::Button::On;
    return choice;
}

void PurgeSheetController::okPressed(QObject*) {
    // Pressing again while a job runs, or after the sheet is gone, does nothing.
    if (running_ || !isSheetUp() || !editedCalendar_) return;
    const PurgeJob::Choice choice = choiceFromControls();
    const calstore::CalendarPtr calendar = editedCalendar_->calendar();
    // The calendar, the choice and the year are all taken here on the main thread, so the job
    // never reads the controls.
    const int currentYear = MyDate::date()->yearNum();
    running_ = true;
    showFound(0);
    setControlsEnabled(false);
    gui_progress->setIndeterminate(true);
    gui_progress->startAnimation();
    gui_progress->setHidden(false);
    gui_progLabel->setHidden(false);

    // Every step reaches the main thread in the order the job made it.
    QPointer<PurgeSheetController> self(this);
    auto onMain = [self](std::function<void(PurgeSheetController&)> step) {
        // The step is dropped if the controller was destroyed meanwhile, so a late step never
        // reaches a deleted object.
        foundation::onMain([self, step = std::move(step)] {
            if (self) step(*self);
        });
    };
    const void* sender = this;
    foundation::startThread([onMain, calendar, choice, currentYear, sender] {
        // The whole purge is one step of the history, undone as one.
        std::optional<UndoHistory::Scope> undoable(UndoHistory::Verb::Purge);
        PurgeJob::Progress progress;
        // These lambdas capture by reference the thread lambda's copy of onMain, which lives until
        // run returns.
        progress.found = [&](int n) { onMain([n](auto& c) { c.showFound(n); }); };
        progress.removing = [&](int total) { onMain([total](auto& c) { c.showRemoving(total); }); };
        progress.removed = [&](int done, int total) {
            onMain([done, total](auto& c) { c.showRemoved(done, total); });
        };
        const QVariantMap changes = PurgeJob::run(calendar, choice, currentYear, progress, sender);
        // The history scope is closed before the views are told, so the whole purge is already one
        // finished step.
        undoable.reset();
        // The views re-read what changed even when the sheet is gone.
        foundation::onMain([changes] {
            if (const auto hooks = MainWindowHooks::shared()) hooks->eventsUpdated(changes);
        });
        // This is queued after the change map, so the sheet ends only once the views were told.
        onMain([](auto& c) { c.finish(); });
    });
}

void PurgeSheetController::showFound(int found) {
    gui_progLabel->setStringValue(
        foundation::formatLocalizedWith(text("purgeEventsSheetFindingEvents"), found));
}

void PurgeSheetController::showRemoving(int total) {
    gui_progress->stopAnimation();
    // The bar switches from the indeterminate search animation to a bar running from 0 to total.
    gui_progress->setIndeterminate(false);
    gui_progress->setMinValue(0);
    gui_progress->setMaxValue(total);
    gui_progress->setDoubleValue(0);
}

void PurgeSheetController::showRemoved(int done, int total) {
    gui_progLabel->setStringValue(
        foundation::formatLocalizedWith(text("purgeEventsSheetDeletingEvents"), done - 1, total));
    gui_progress->setDoubleValue(done);
}

void PurgeSheetController::finish() {
    // Clearing running_ lets the sheet be opened again and its controls be used.
    running_ = false;
    sourcesheets::endIfUp(gui_theSheet);
}

QImage PurgeSheetController::eventDeleteImageWithColor(const QColor& color) {
    // The event mask is tinted in the calendar's colour without the brightness cap. The delete
    // overlay has no colour and is drawn as it is, over the mask.
    return sourcesheets::picture(QStringLiteral("Event"),
                                 {{QStringLiteral("EventMask"), color, /*capBrightness=*/false},
                                  {QStringLiteral("DeleteCalOverlay"), {}}});
}
