/*
 * Runs the one confirmation sheet for deleting a week-view event. loadWindow builds the sheet: an
 * icon, a wrapping text field, and Cancel and Delete buttons whose actions call back into this
 * controller. openDeleteSheetForEventOnWindowFrom fills the text and icon from the record, keeps
 * the record and the calling week view, and begins the sheet on the host window. Delete ends the
 * sheet, deletes through YearViewEventLoader, and then either has the week view deselect the event
 * or shows a warning alert on the same window. Both buttons end the sheet, and its completion
 * handler, deleteDidEndSheet, clears the held record.
 */
#include "events/EventSheetController.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Font.h"
#include "platform/kit/Image.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "platform/store/Calendar.h"
#include "platform/store/Store.h"
#include "shell/HoverPanels.h"
#include "weekview/WeekView.h"

#include <QPainter>

namespace {

// Set by the first controller constructed and cleared only by that controller's destructor, so
// sharedWinController and existingWinController both answer it.
EventSheetController* ESC_sharedWinController = nullptr;

// Sheet size in points; controls are placed from these, e.g. the icon's y is 128 - 20 - 64 = 44,
// ending 20 points short of the sheet height.
constexpr double kSheetWidth = 440;
constexpr double kSheetHeight = 128;

// Looks up a localized text by a Latin-1 key; used for the button titles and the message formats.
QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

}  // namespace

EventSheetController* EventSheetController::sharedWinController() {
    // The constructor stores itself in the shared pointer, so the new object is not kept here.
    if (!ESC_sharedWinController) new EventSheetController();
    return ESC_sharedWinController;
}

EventSheetController* EventSheetController::existingWinController() {
    return ESC_sharedWinController;
}

void EventSheetController::resetSharedWinController() {
    // Deleting null is a no-op; a live controller clears the pointer in its destructor, so the
    // next sharedWinController call constructs a fresh one.
    delete ESC_sharedWinController;  // its destructor forgets it
}

EventSheetController::EventSheetController() {
    // Only the first controller registers; another constructed while one exists stays unshared.
    if (!ESC_sharedWinController) ESC_sharedWinController = this;
}

EventSheetController::~EventSheetController() {
    if (ESC_sharedWinController == this) ESC_sharedWinController = nullptr;
    // The window controller deletes the sheet; one still up is ended first.
    if (isSheetUp()) kit::Sheet::endSheet(gui_evtDeleteSheet);
}

// Every button is 100 by 28 points on the row at y 14 and sends its named action to this
// controller.
kit::Button* EventSheetController::button(const QString& title, const QString& key, double x,
                                          const char* action) {
    auto* made = new kit::Button(QRectF(x, 14, 100, 28));
    made->setTitle(title);
    made->setKeyEquivalent(key);
    made->setTarget(this);
    made->setAction(action);
    return made;
}

// Cancel sits at 440 - 20 - 208 = 212 and Delete at 320, leaving 8 points between Cancel's right
// edge (312) and Delete.
kit::Window* EventSheetController::loadWindow() {
    auto* sheet = new kit::Window(QRectF(0, 0, kSheetWidth, kSheetHeight), kit::Window::Titled);
    kit::View* content = sheet->contentView();
    gui_evtDeleteImage =
        new kit::ImageView(QRectF(20, kSheetHeight - 20 - kIconSize, kIconSize, kIconSize));
    content->addSubview(gui_evtDeleteImage);
    gui_evtDeleteText = kit::TextField::labelWithString(
        QString(), QRectF(100, kSheetHeight - 20 - 56, kSheetWidth - 120, 56));
    gui_evtDeleteText->setWraps(true);
    gui_evtDeleteText->setTextFont(kit::Font::systemFont(kit::Font::systemFontSize()));
    content->addSubview(gui_evtDeleteText);
    // Return ("\r") triggers Delete and Escape ("\x1b") triggers Cancel.
    gui_evtDeleteButton = button(text("eventsDeleteSheetDelete"), QStringLiteral("\r"),
                                 kSheetWidth - 20 - 100, "okDeletePressed");
    gui_evtDeleteCancel = button(text("eventsDeleteSheetCancel"), QStringLiteral("\x1b"),
                                 kSheetWidth - 20 - 208, "cancelDeletePressed");
    content->addSubview(gui_evtDeleteButton);
    content->addSubview(gui_evtDeleteCancel);
    gui_evtDeleteSheet = sheet;
    return sheet;
}

kit::Window* EventSheetController::sheet() {
    return window();
}

// The sheet counts as up only while it is attached to a parent window; once the window is
// destroyed, the guarded pointer reads null.
bool EventSheetController::isSheetUp() const {
    return gui_evtDeleteSheet && kit::Sheet::sheetParent(gui_evtDeleteSheet);
}

void EventSheetController::openDeleteSheetForEventOnWindowFrom(const EventDayPtr& record,
                                                               kit::Window* host, WeekView* view) {
    // A record without a store event, a missing host or a missing sheet window shows nothing.
    if (!record || !record->event() || !host || !sheet()) return;
    if (isSheetUp()) return;  // one question at a time
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    wvCaller = view;
    eventNamed_ = record;
    // Read before the message is formatted so the sentence names the calendar's current title, not
    // the one cached in the record.
    const QString calendarTitle = currentCalendarTitle(record);
    // The deletion takes a repeating event's every occurrence: the sheet says so.
    gui_evtDeleteText->setStringValue(
        record->event()->isRecurring()
            ? foundation::formatLocalizedWith(text("eventsDeleteSheetDelRepeatingEvent"),
                                              record->event()->title(), calendarTitle)
            : foundation::formatLocalizedWith(text("eventsDeleteSheetDelSingleEvent"),
                                              calendarTitle));
    // Records without a calendar get a gray icon.
    gui_evtDeleteImage->setImage(eventDeleteImageWithColor(
        record->calendar() ? record->calendar()->color() : QColor(Qt::gray)));
    // Keyboard focus starts on Delete, matching its Return key equivalent.
    gui_evtDeleteSheet->makeFirstResponder(gui_evtDeleteButton);
    // The completion handler clears eventNamed_. If the sheet cannot begin, no handler will run,
    // so the record is dropped here and eventNamed() reads null.
    if (!kit::Sheet::beginSheet(gui_evtDeleteSheet, host,
                                [this](kit::Window*, int code) { deleteDidEndSheet(code); })) {
        foundation::log(QStringLiteral("oops, the delete sheet could not be shown"));
        eventNamed_ = nullptr;
    }
}

// Deletes the event the sheet named, held since the sheet opened: the week's
// selection may have changed meanwhile (a store change reloads the columns),
// but the user answered the question about this event.
void EventSheetController::okDeletePressed(QObject*) {
    // Copied first because ending the sheet can run deleteDidEndSheet, which clears eventNamed_.
    const EventDayPtr named = eventNamed_;
    // Taken before ending the sheet; afterwards the sheet has no parent, and the failure alert
    // needs that window.
    kit::Window* host = isSheetUp() ? kit::Sheet::sheetParent(gui_evtDeleteSheet) : nullptr;
    if (isSheetUp()) kit::Sheet::endSheet(gui_evtDeleteSheet, 1);
    if (!named || !named->event()) return;
    const calstore::EventPtr event = named->event();
    // Answers whether the store deleted the event; the result picks between deselecting and
    // explaining.
    const bool deleted = YearViewEventLoader::deleteEvent(named);
    // Every occurrence went with a repeating event: no selection of it stays.
    if (deleted && wvCaller) wvCaller->deselectEventWithUID(event->uid());
    if (!deleted) tellWhyNotDeleted(event, host);
}

// Tries causes in a fixed order: the store no longer has the event's UID, the event changed since
// it was read, the event's current calendar is read-only, or else a general message. Without a
// store, only the general message is possible.
QString EventSheetController::whyNotDeleted(const calstore::EventPtr& event) {
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    const QString title = event ? event->title() : QString();
    if (store && event && !store->eventWithUIDOccurrence(event->uid(), QDateTime()))
        return foundation::formatLocalizedWith(text("eventsDeleteSheetFailedGone"), title);
    if (store && store->eventChangedSinceRead(event))
        return foundation::formatLocalizedWith(text("eventsDeleteSheetFailedChanged"), title);
    // The calendar is looked up again in the store by UID so the read-only flag is current, not
    // taken from the event's copy.
    const calstore::CalendarPtr calendar = store && event && event->calendar()
                                               ? store->calendarWithUID(event->calendar()->uid())
                                               : nullptr;
    if (calendar && calendar->isReadOnly())
        return foundation::formatLocalizedWith(text("eventsDeleteSheetFailedReadOnly"), title,
                                               calendar->title());
    return foundation::formatLocalizedWith(text("eventsDeleteSheetFailed"), title);
}

void EventSheetController::tellWhyNotDeleted(const calstore::EventPtr& event, kit::Window* host) {
    // Kept even when there is no host window, so lastFailure() still reports it.
    lastFailure_ = whyNotDeleted(event);
    foundation::log(QStringLiteral("the delete sheet deleted nothing: ") + lastFailure_);
    if (!host) return;
    // A sheet of its own on the window the question was asked on.
    auto* alert = new kit::Alert;
    alert->setAlertStyle(kit::Alert::Style::Warning);
    alert->setMessageText(lastFailure_);
    // The alert deletes itself when its sheet ends, or at once when it cannot be shown on the
    // host.
    if (!alert->beginSheetModalForWindow(host, [alert](int) { alert->deleteLater(); }))
        alert->deleteLater();
}

// The calendar is named as the calendar list names it now: the record's copy
// of the store calendar keeps the title it had when the week read the event.
QString EventSheetController::currentCalendarTitle(const EventDayPtr& record) {
    // Takes the UID from the event's store calendar, else from the record's calendar. It asks the
    // calendar sources first, then the store, and only with a non-empty UID. If neither lookup
    // finds it, the cached titles are used, and an empty string when there is no calendar at all.
    const calstore::CalendarPtr stored =
        record && record->event() ? record->event()->calendar() : nullptr;
    const QString uid = stored                         ? stored->uid()
                        : record && record->calendar() ? record->calendar()->uid()
                                                       : QString();
    if (const auto sources = YearViewEventLoader::calendarSources(); sources && !uid.isEmpty())
        if (const CalendarPtr calendar = sources->calendarWithUID(uid)) return calendar->title();
    if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
        store && !uid.isEmpty())
        if (const calstore::CalendarPtr current = store->calendarWithUID(uid))
            return current->title();
    return stored                         ? stored->title()
           : record && record->calendar() ? record->calendar()->title()
                                          : QString();
}

// Return code 0 only ends the sheet; the completion handler then drops the held record.
void EventSheetController::cancelDeletePressed(QObject*) {
    if (isSheetUp()) kit::Sheet::endSheet(gui_evtDeleteSheet, 0);
}

void EventSheetController::deleteDidEndSheet(int) {
    // The sheet orders itself out after this handler.
    eventNamed_ = nullptr;
}

// The tint comes from kit::Image::tinted with wide masks halved.
QImage EventSheetController::colorizeImageWithColor(const QImage& mask, const QColor& color) {
    kit::Image::TintOptions options;
    options.halveWideMasks = true;
    return kit::Image::tinted(mask, color, options);
}

QImage EventSheetController::eventDeleteImageWithColor(const QColor& color) {
    const QSizeF size(kIconSize, kIconSize);
    const QRectF all(QPointF(0, 0), size);
    QImage result = kit::Image::withSize(size, 2.0);
    // Starts fully transparent so pixels that no layer covers stay clear in the icon.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The icon, its frame tinted over it, and the delete mark on top.
    painter.drawImage(all, kit::Image::named(QStringLiteral("Event"), size));
    painter.drawImage(
        all, colorizeImageWithColor(kit::Image::named(QStringLiteral("EventMask"), size), color));
    painter.drawImage(all, kit::Image::named(QStringLiteral("DeleteCalOverlay"), size));
    return result;
}
