/*
 * Runs the edit and delete sheets for calendars of the source list through one shared controller.
 * The edit sheet is the controller's window; loadWindow builds it lazily and builds the delete
 * sheet with it. Opening either sheet stores the calendar and a weak reference to the
 * CalendarSources that asked, and the OK handlers send the result back to those sources. Only one
 * of the two sheets may be up at a time. Edits carry the stored calendar's read version, so the
 * sources can report a change made elsewhere; the sheet is then refilled and warns.
 */
#include "sources/CalendarSheetController.h"

#include "data/AccountCenter.h"
#include "data/CalendarGroup.h"
#include "data/CalendarSources.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/ColorPanel.h"
#include "platform/kit/Font.h"
#include "platform/kit/Image.h"
#include "platform/kit/Sheet.h"
#include "platform/store/Calendar.h"
#include "shell/HoverPanels.h"
#include "sources/SourceSheetBuilder.h"

namespace {

// The one controller: set by the first constructor and cleared by its destructor.
CalendarSheetController* CSC_sharedWinController = nullptr;

constexpr double kWidth = 480;
constexpr double kHeight = 262;
constexpr double kDeleteHeight = 128;

QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

}  // namespace

CalendarSheetController* CalendarSheetController::sharedWinController() {
    // The constructor registers the new object, so the pointer is set after this line.
    if (!CSC_sharedWinController) new CalendarSheetController();
    return CSC_sharedWinController;
}

void CalendarSheetController::resetSharedWinController() {
    delete CSC_sharedWinController;
}

CalendarSheetController::CalendarSheetController() {
    if (!CSC_sharedWinController) CSC_sharedWinController = this;
}

CalendarSheetController::~CalendarSheetController() {
    if (CSC_sharedWinController == this) CSC_sharedWinController = nullptr;
    // Both sheets are ended if still up, so no host window keeps a sheet whose controller is gone.
    sourcesheets::endIfUp(gui_calSheet);
    sourcesheets::endIfUp(gui_calDeleteSheet);
    delete gui_calDeleteSheet;  // the window controller deletes the edit sheet
}

kit::Window* CalendarSheetController::loadWindow() {
    using namespace sourcesheets;
    const EditSheet made = sourcesheets::editSheet(kWidth, kHeight, this);
    kit::Window* sheet = made.window;
    kit::View* content = sheet->contentView();
    gui_calImage = made.image;
    gui_headline = made.headline;
    gui_calName = made.name;
    gui_calDescription = made.description;
    gui_calColor = made.color;
    gui_helpButton = made.buttons.help;
    gui_okButton = made.buttons.ok;
    gui_cancelButton = made.buttons.cancel;
    // The label of row 3 is widened 40 points to the left to fit the longer type labels.
    gui_calTypeLabel =
        label(content, QString(), rowFrame(kHeight, 3, kLabelX - 40, kLabelWidth + 40));
    gui_calType = new kit::PopUpButton(rowFrame(kHeight, 3, kFieldX, 180));
    // Item order matches calendarType minus one: fillEditSheet subtracts 1 and okPressed adds 1,
    // so type 2 is index 1.
    gui_calType->addItemsWithTitles({text("csvEditCalTypeNormal"), text("csvEditCalTypeHoliday"),
                                     text("csvEditCalTypeBirthday"), text("csvEditCalTypeMarker")});
    gui_calType->setTarget(this);
    gui_calType->setAction("calTypeChanged");
    content->addSubview(gui_calType);

    gui_warningIcon = new kit::ImageView(QRectF(kLabelX, 58, 20, 20));
    gui_warningIcon->setImage(kit::Image::named(QStringLiteral("EventWarning"), QSizeF(20, 20)));
    content->addSubview(gui_warningIcon);
    gui_warningLabel =
        kit::TextField::labelWithString(QString(), QRectF(kLabelX + 26, 58, kWidth - 142, 20));
    gui_warningLabel->setTextColor(QColor(0xb0, 0x1c, 0x1c));
    content->addSubview(gui_warningLabel);

    gui_calSheet = sheet;
    // Built together with the edit sheet, so deleteSheet() gets it through window().
    loadDeleteSheet();
    return sheet;
}

void CalendarSheetController::loadDeleteSheet() {
    const sourcesheets::DeleteSheet made = sourcesheets::deleteSheet(kWidth, kDeleteHeight, this);
    gui_calDeleteSheet = made.window;
    gui_calDeleteImage = made.image;
    gui_calDeleteText = made.text;
    gui_calDeleteButton = made.ok;
    gui_calDeleteCancel = made.cancel;
}

kit::Window* CalendarSheetController::editSheet() {
    return window();
}

kit::Window* CalendarSheetController::deleteSheet() {
    window();
    return gui_calDeleteSheet;
}

bool CalendarSheetController::isEditSheetUp() const {
    return sourcesheets::isUp(gui_calSheet);
}

bool CalendarSheetController::isDeleteSheetUp() const {
    return sourcesheets::isUp(gui_calDeleteSheet);
}

void CalendarSheetController::openSheetForCalendarOnWindowFrom(
    const CalendarPtr& calendar, kit::Window* host, const std::shared_ptr<CalendarSources>& from) {
    // editSheet() loads both sheets; a null argument or a failed load leaves the controller
    // unchanged.
    if (!calendar || !host || !from || !editSheet()) return;
    if (isEditSheetUp() || isDeleteSheetUp()) return;  // one sheet at a time
    // Open hovers close before the sheet appears.
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);

    const calstore::CalendarPtr stored = calendar->calendar();
    const bool birthdays = stored && stored->type() == calstore::CalendarTypeBirthday;
    const CalendarGroupPtr group = from->groupOfCalendar(calendar);
    const bool subscription = group && group->type() == CalendarGroup::kTypeSubscriptions;
    // Birthday calendars and subscription-group calendars cannot be renamed or retyped; their
    // colour stays editable.
    const bool locked = birthdays || subscription;
    // A calendar with no group is headed as local.
    const QString groupName = group ? sourcesheets::capitalizedWords(group->shortName())
                                    : text("csCalendarGroupNameLocal");

    editedCalendar_ = calendar;
    caller = from;
    gui_headline->setStringValue(
        foundation::formatLocalizedWith(text("calendarEditSheetHeadline"), groupName));
    fillEditSheet(calendar);
    // Hides a warning left over from an earlier attempt.
    gui_warningIcon->setHidden(true);
    gui_warningLabel->setHidden(true);

    gui_calType->setHidden(locked);
    gui_helpButton->setHidden(locked);
    gui_calName->setEnabled(!locked);
    gui_calDescription->setEnabled(!locked);
    // Birthdays are checked first, so a birthday calendar in a subscription group gets the
    // birthday label.
    gui_calTypeLabel->setStringValue(birthdays      ? text("csvEditCalTypeLabelBirthday")
                                     : subscription ? text("csvEditCalTypeLabelSubscription")
                                                    : text("csvEditCalTypeLabelNormal"));

    gui_calSheet->makeFirstResponder(gui_calName);
    kit::ColorPanel::shared()->setShowsAlpha(false);
    if (!kit::Sheet::beginSheet(gui_calSheet, host))
        foundation::log(QStringLiteral("oops, the calendar sheet could not be shown"));
}

void CalendarSheetController::fillEditSheet(const CalendarPtr& calendar) {
    const calstore::CalendarPtr stored = calendar->calendar();
    // Empty when there is no stored calendar; okPressed then sends no version.
    filledVersion_ = stored ? stored->readVersion() : QByteArray();
    // OK is enabled only for a non-empty title.
    gui_okButton->setEnabled(!calendar->title().isEmpty());
    gui_calImage->setImage(calendarImageWithColor(calendar->color()));
    gui_calName->setStringValue(calendar->title());
    gui_calDescription->setStringValue(calendar->notes());
    gui_calColor->setColor(calendar->color());
    gui_calType->selectItemAtIndex(calendar->calendarType() - 1);
}

void CalendarSheetController::colorChanged(QObject*) {
    gui_calImage->setImage(calendarImageWithColor(gui_calColor->color()));
}

void CalendarSheetController::controlTextDidChange(QObject*) {
    // A name of only spaces, such as "   ", disables OK; any edit hides the warning.
    gui_okButton->setEnabled(!gui_calName->stringValue().trimmed().isEmpty());
    gui_warningIcon->setHidden(true);
    gui_warningLabel->setHidden(true);
}

void CalendarSheetController::okPressed(QObject*) {
    const auto sources = caller.lock();
    // Nothing happens once the sources that opened the sheet are gone.
    if (!sources || !isEditSheetUp()) return;
    // A name of only spaces is no name; one emptied without the field telling
    // (set from outside) stays refused.
    const QString title = gui_calName->stringValue().trimmed();
    if (title.isEmpty()) return;
    // The title is sent trimmed, the notes as typed, and the type as index plus one.
    calParameters_ = QVariantMap{{QStringLiteral("title"), title},
                                 {QStringLiteral("notes"), gui_calDescription->stringValue()},
                                 {QStringLiteral("color"), gui_calColor->color()},
                                 {QStringLiteral("type"), gui_calType->indexOfSelectedItem() + 1}};
    if (!filledVersion_.isEmpty()) calParameters_.insert(QStringLiteral("version"), filledVersion_);
    // Only a successful update ends the sheet; otherwise it stays up with a warning.
    if (sources->calendarUpdatedWithData(calParameters_)) {
        sourcesheets::endIfUp(gui_calSheet);
        return;
    }
    if (sources->calendarChangedElsewhere() && editedCalendar_) {
        // What the other program left is shown; a second OK saves over it.
        fillEditSheet(editedCalendar_);
        gui_warningLabel->setStringValue(text("csvEditCalChangedElsewhere"));
    } else {
        // Any other refusal is reported as a duplicate name.
        gui_warningLabel->setStringValue(text("csvEditCalNameDuplicate"));
    }
    gui_warningIcon->setHidden(false);
    gui_warningLabel->setHidden(false);
}

void CalendarSheetController::cancelPressed(QObject*) {
    // A new calendar is dropped through removeEditedCalendar; an existing one is left as it was.
    if (const auto sources = caller.lock(); sources && editedCalendar_ && editedCalendar_->isNew())
        sources->removeEditedCalendar();
    sourcesheets::endIfUp(gui_calSheet);
}

void CalendarSheetController::helpPressed(QObject*) {
    sourcesheets::showHelp(QStringLiteral("storage"));
}

void CalendarSheetController::openDeleteSheetForCalendarOnWindowFrom(
    const CalendarPtr& calendar, kit::Window* host, const std::shared_ptr<CalendarSources>& from) {
    // deleteSheet() loads both sheets; the same one-sheet-at-a-time rule as editing applies.
    if (!calendar || !host || !from || !deleteSheet()) return;
    if (isEditSheetUp() || isDeleteSheetUp()) return;
    caller = from;
    editedCalendar_ = calendar;
    // A calendar of an account goes from its server too: the question says so.
    const QString account = from->accountOfCalendar(calendar);
    // An empty account name skips the lookup; an account that is not found gives the plain text.
    const std::optional<calsync::Account> found =
        account.isEmpty() ? std::nullopt : AccountCenter::shared()->account(account);
    gui_calDeleteText->setStringValue(
        found
            ? foundation::formatLocalizedWith(text("calendarDeleteSheetTextAccount"),
                                              calendar->title(), found->description)
            : foundation::formatLocalizedWith(text("calendarDeleteSheetText"), calendar->title()));
    gui_calDeleteImage->setImage(calendarDeleteImageWithColor(calendar->color()));
    // The delete button starts as the first responder.
    gui_calDeleteSheet->makeFirstResponder(gui_calDeleteButton);
    if (!kit::Sheet::beginSheet(gui_calDeleteSheet, host))
        foundation::log(QStringLiteral("oops, the calendar delete sheet could not be shown"));
}

void CalendarSheetController::okDeletePressed(QObject*) {
    if (!isDeleteSheetUp()) return;
    // The sheet ends even when the sources are gone; the delete happens only if they still exist.
    if (const auto sources = caller.lock()) sources->deleteCalendar();
    sourcesheets::endIfUp(gui_calDeleteSheet);
}

void CalendarSheetController::cancelDeletePressed(QObject*) {
    sourcesheets::endIfUp(gui_calDeleteSheet);
}

QImage CalendarSheetController::calendarImageWithColor(const QColor& color) {
    // The calendar picture with its mask layer in the given colour.
    return sourcesheets::picture(QStringLiteral("Calendar"),
                                 {{QStringLiteral("CalendarMask"), color}});
}

QImage CalendarSheetController::calendarDeleteImageWithColor(const QColor& color) {
    // The same picture with the delete overlay added, given no colour.
    return sourcesheets::picture(
        QStringLiteral("Calendar"),
        {{QStringLiteral("CalendarMask"), color}, {QStringLiteral("DeleteCalOverlay"), {}}});
}
