/*
 * Runs the setup assistant sheet through one controller, registered in a file-level pointer, which
 * builds its window in loadWindow. On each opening, prepareAssistant reads from the application's
 * CalendarSources which of the four phases are already done and starts at the first open one;
 * prepareForPhase then lays the controls out for that phase. Next performs the current phase
 * against the model, shows the outcome in that phase's bullet image and moves to the next phase
 * not found done. After phase 4, or on the closing page, the sheet ends. The control actions keep
 * Next enabled only while the current choice can be acted on.
 */
#include "prefs/SetupWinController.h"

#include "data/Calendar.h"
#include "data/CalendarSources.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Color.h"
#include "platform/kit/Image.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Sheet.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SetupAssistantHooks.h"
#include "sources/SourceSheetBuilder.h"

namespace {

// Set by the first constructor and cleared by that instance's destructor.
SetupWinController* SWC_sharedWinController = nullptr;

// The layout treats y as growing upward from the bottom edge: the step list starts near the top at
// kHeight - 44, and the buttons sit at y 14.
constexpr double kWidth = 640;
constexpr double kHeight = 380;
constexpr double kRight = 210;  // where the page right of the step list begins
// One radio row; the matrix is three rows tall, one for each Choice tag.
constexpr double kRowHeight = 32;

QString text(const QString& key) {
    return foundation::localized(key);
}

// The text of a store phase's key ("assistantP2intro" for phase 2, "intro").
QString phaseText(int phase, const char* part) {
    return text(QStringLiteral("assistantP%1%2").arg(phase).arg(QLatin1String(part)));
}

QColor titleColor(bool enabled) {
    return enabled ? kit::Color::black() : kit::Color::gray();
}

// The calendar type each store phase makes.
int storeTypeOfPhase(int phase) {
    // Phases 1 and 2 map to marker and holiday; every other value, including 3, gives birthday.
    switch (phase) {
        case 1:
            return Calendar::kTypeMarker;
        case 2:
            return Calendar::kTypeHoliday;
        default:
            return Calendar::kTypeBirthday;
    }
}

kit::TextField* addLabel(kit::View* content, const QString& title, const QRectF& frame) {
    auto* label = kit::TextField::labelWithString(title, frame);
    content->addSubview(label);
    return label;
}

}  // namespace

SetupWinController* SetupWinController::sharedWinController() {
    // The constructor stores itself in SWC_sharedWinController, which is why the result of new is
    // not kept here.
    if (!SWC_sharedWinController) new SetupWinController();
    SWC_sharedWinController->window();
    return SWC_sharedWinController;
}

SetupWinController* SetupWinController::existingWinController() {
    return SWC_sharedWinController;
}

void SetupWinController::resetSharedWinController() {
    // Deleting null does nothing. The destructor clears the pointer, so the next
    // sharedWinController call builds a fresh controller and window.
    delete SWC_sharedWinController;
}

namespace {

std::shared_ptr<CalendarSources> appSources() {
    AppDelegate* app = AppDelegate::obj();
    // Null without an application delegate; every caller treats null sources as nothing found and
    // nothing done.
    return app ? app->calendarSources : nullptr;
}

// Whether the sources hold a calendar of `type`.
bool sourcesHoldCalendarOfType(int type) {
    const auto model = appSources();
    if (!model) return false;
    // Null entries are skipped, and the first calendar of the type ends the scan.
    for (const CalendarPtr& calendar : model->allCalendars())
        if (calendar && calendar->calendarType() == type) return true;
    return false;
}

// The start-up check asks without building the assistant's window: a set-up
// store never opens it.
class SetupAssistantReach final : public SetupAssistantHooks {
public:
    bool markerStoreDefined() const override {
        return sourcesHoldCalendarOfType(Calendar::kTypeMarker);
    }
    bool holidayStoreDefined() const override {
        return sourcesHoldCalendarOfType(Calendar::kTypeHoliday);
    }
    bool birthdayStoreDefined() const override {
        return sourcesHoldCalendarOfType(Calendar::kTypeBirthday);
    }
    void openSetupSheetOnMainWindow() override {
        SetupWinController::sharedWinController()->openSetupSheetOnMainWindow();
    }
};

}  // namespace

std::shared_ptr<SetupAssistantHooks> SetupWinController::hooks() {
    // Each call gives a new object without state; every answer reads the sources again, and only
    // openSetupSheetOnMainWindow makes the controller.
    return std::make_shared<SetupAssistantReach>();
}

SetupWinController::SetupWinController() {
    // A second instance does not replace the first; its destructor then leaves the shared pointer
    // alone.
    if (!SWC_sharedWinController) SWC_sharedWinController = this;
}

SetupWinController::~SetupWinController() {
    if (SWC_sharedWinController == this) SWC_sharedWinController = nullptr;
    // endSheet acts only while the sheet is attached, so destroying an open assistant detaches its
    // sheet first.
    endSheet();
}

kit::Window* SetupWinController::loadWindow() {
    auto* made = new kit::Window(QRectF(0, 0, kWidth, kHeight), kit::Window::Titled);
    // Its name, for screen readers too.
    made->setTitle(text(QStringLiteral("assistantTitle")));
    kit::View* content = made->contentView();
    // Rows sit 30 apart with step 1 at the top; index i is phase i + 1, which matches the phase -
    // 1 indexing in setBullet and setPhaseTitleEnabled.
    for (int i = 0; i < 4; ++i) {
        const double y = kHeight - 44 - i * 30;
        gui_bullets[size_t(i)] = new kit::ImageView(QRectF(20, y, 16, 16));
        content->addSubview(gui_bullets[size_t(i)]);
        gui_phases[size_t(i)] =
            addLabel(content, text(QStringLiteral("assistantStep%1").arg(i + 1)),
                     QRectF(44, y - 2, 150, 20));
    }

    gui_introText =
        addLabel(content, QString(), QRectF(kRight, kHeight - 110, kWidth - kRight - 20, 90));
    gui_introText->setWraps(true);

    const double top = kHeight - 124;  // the radio cells' upper edge
    gui_selection = new kit::Matrix(QRectF(kRight, top - 3 * kRowHeight, 200, 3 * kRowHeight));
    // Cells are added with tags 1 to 3 in order; selectedTag and the cell-title lookups rely on
    // these tags.
    for (int tag = kCreate; tag <= kSkip; ++tag) gui_selection->addCell(QString(), tag);
    gui_selection->setTarget(this);
    gui_selection->setAction("selectionChanged");
    content->addSubview(gui_selection);
    // The checkbox shares the first radio row's spot. prepareAssistant hides it before phase 4,
    // and phase 4 hides the matrix, so the two never show together.
    gui_newMarker = sourcesheets::checkbox(content, text(QStringLiteral("assistantP4checkbox")),
                                           QRectF(kRight, top - kRowHeight + 4, 200, 22), this,
                                           "newMarkerToggled");
    const double fieldX = kRight + 210;
    // The field stands beside the Create row and the pop-up beside the Use-existing row, one
    // kRowHeight lower.
    gui_newName =
        new kit::TextField(QRectF(fieldX, top - kRowHeight + 4, kWidth - fieldX - 20, 24));
    gui_newName->setDelegate(this);
    content->addSubview(gui_newName);
    gui_selectedName =
        new kit::PopUpButton(QRectF(fieldX, top - 2 * kRowHeight + 3, kWidth - fieldX - 20, 26));
    content->addSubview(gui_selectedName);

    gui_warningIcon = new kit::ImageView(QRectF(kRight, top - 3 * kRowHeight - 34, 20, 20));
    gui_warningIcon->setImage(kit::Image::named(QStringLiteral("EventWarning"), QSizeF(20, 20)));
    content->addSubview(gui_warningIcon);
    gui_warningText =
        addLabel(content, QString(),
                 QRectF(kRight + 28, top - 3 * kRowHeight - 58, kWidth - kRight - 48, 44));
    gui_warningText->setWraps(true);

    gui_checkAtStartup =
        sourcesheets::checkbox(content, text(QStringLiteral("assistantCheckAtStartup")),
                               QRectF(20, 18, 330, 22), this, "checkStartupChanged");
    // "\r" makes Return press Next and "\x1b" makes Escape press Cancel. Next has no title until
    // prepareAssistant sets one.
    gui_next = sourcesheets::button(content, QString(), QStringLiteral("\r"),
                                    QRectF(kWidth - 120, 14, 100, 28), this, "nextClicked");
    gui_cancel = sourcesheets::button(content, text(QStringLiteral("assistantCancel")),
                                      QStringLiteral("\x1b"), QRectF(kWidth - 228, 14, 100, 28),
                                      this, "cancelClicked");
    // Kept so that beginning, ending and isSheetUp work on this window.
    gui_setupSheet = made;
    return made;
}

kit::Window* SetupWinController::sheet() {
    return window();
}

bool SetupWinController::isSheetUp() const {
    // Up means the window exists and is attached to a parent window.
    return gui_setupSheet && kit::Sheet::sheetParent(gui_setupSheet);
}

void SetupWinController::endSheet() {
    if (isSheetUp()) kit::Sheet::endSheet(gui_setupSheet, 0);
}

std::shared_ptr<CalendarSources> SetupWinController::sources() const {
    return appSources();
}

// --- Opening --------------------------------------------------------------------------------

void SetupWinController::openSetupSheetOnMainWindow() {
    openSetupSheetOnWindow(MainWindowCtrl::sharedWinController()->window());
}

void SetupWinController::openSetupSheetOnWindow(kit::Window* host) {
    // sheet() makes the window if needed. A host that already carries any sheet, this one
    // included, is refused, so a second open while the sheet is up is ignored. prepareAssistant
    // must run before prepareForPhase because it sets currentPhase_ and phaseOkay_.
    if (!host || !sheet() || kit::Sheet::attachedSheet(host)) return;
    prepareAssistant();
    prepareForPhase(currentPhase_);
    // A failure is only logged; the controls have already been prepared for the phase.
    if (!kit::Sheet::beginSheet(gui_setupSheet, host))
        foundation::log(QStringLiteral("oops, the setup assistant could not be shown"));
}

bool SetupWinController::storeOfTypeDefined(int type) const {
    return sourcesHoldCalendarOfType(type);
}

bool SetupWinController::markerStoreDefined() const {
    return storeOfTypeDefined(Calendar::kTypeMarker);
}

bool SetupWinController::holidayStoreDefined() const {
    return storeOfTypeDefined(Calendar::kTypeHoliday);
}

bool SetupWinController::birthdayStoreDefined() const {
    return storeOfTypeDefined(Calendar::kTypeBirthday);
}

bool SetupWinController::markerDefined() const {
    const auto model = sources();
    // The marker phase counts as done only when the sources report at least one configured marker
    // name; no sources counts as not done.
    return model && !model->configuredMarkerNames().isEmpty();
}

QString SetupWinController::nameOfMarkerCalendar() const {
    const auto model = sources();
    const CalendarPtr store = model ? model->firstMarkerCalendar() : nullptr;
    return store ? store->title() : QString();
}

void SetupWinController::setBullet(int phase, const QString& name) {
    // The phase is 1-based and must be 1 to 4; the name is also kept so tests can read it through
    // bulletName.
    bulletNames_[size_t(phase - 1)] = name;
    gui_bullets[size_t(phase - 1)]->setImage(kit::Image::named(name, QSizeF(16, 16)));
}

void SetupWinController::setPhaseTitleEnabled(int phase, bool enabled) {
    gui_phases[size_t(phase - 1)]->setTextColor(titleColor(enabled));
}

void SetupWinController::prepareAssistant() {
    gui_checkAtStartup->setState(
        foundation::Defaults::standard().boolForKey(AppDelegate::kCheckConfigAtStartup)
            ? kit::Button::On
            : kit::Button::Off);
    gui_next->setTitle(text(QStringLiteral("assistantNext")));
    // A snapshot of done phases taken at each opening. nextOpenPhase skips only what was done at
    // that moment, and nothing is rechecked while the sheet is up.
    phaseOkay_ = {markerStoreDefined(), holidayStoreDefined(), birthdayStoreDefined(),
                  markerDefined()};
    // Phase 1 shows blue when open because it is where an unfinished walk begins. Later open
    // phases stay grey until prepareStorePhase or phase 4 turns them blue.
    setBullet(1, phaseOkay_[0] ? kBulletOk : kBulletBlue);
    for (int phase = 2; phase <= 4; ++phase)
        setBullet(phase, phaseOkay_[size_t(phase - 1)] ? kBulletOk : kBulletGrey);
    // Done phases are stepped over only from the start on.
    currentPhase_ = 1;
    while (currentPhase_ <= 4 && phaseOkay_[size_t(currentPhase_ - 1)]) ++currentPhase_;
    // In the example above, titles 1 and 2 turn black and 3 and 4 gray.
    for (int phase = 1; phase <= 4; ++phase)
        setPhaseTitleEnabled(phase, phase == 1 || phase <= currentPhase_);

    gui_newMarker->setState(kit::Button::On);
    gui_newMarker->setHidden(currentPhase_ < 4);
    // From phase 4 on, Cancel, the radio cells and the pop-up are hidden, leaving the checkbox and
    // the name field.
    const bool storesDone = currentPhase_ >= 4;
    gui_cancel->setHidden(storesDone);
    gui_selection->setHidden(storesDone);
    gui_selectedName->setHidden(storesDone);
    gui_newName->setHidden(false);
}

// --- The phases -----------------------------------------------------------------------------

namespace {

// What assistive tools call a control whose label changes with the phase.
void nameFor(kit::Control* control, QString label) {
    if (!control || !control->hostedWidget()) return;
    label = label.trimmed();
    // Example: "New name:" becomes "New name".
    if (label.endsWith(u':')) label.chop(1);
    control->hostedWidget()->setAccessibleName(label);
}

}  // namespace

void SetupWinController::prepareForPhase(int phase) {
    // Phases 1 to 3 share one layout, 4 is the marker phase, and any other value gets the closing
    // page.
    if (phase >= 1 && phase <= 3) {
        prepareStorePhase(phase);
        return;
    }
    if (phase == 4) {
        setPhaseTitleEnabled(4, true);
        setBullet(4, kBulletBlue);
        gui_introText->setStringValue(text(QStringLiteral("assistantP4intro")));
        gui_selection->setHidden(true);
        gui_selectedName->setHidden(true);
        gui_newMarker->setHidden(false);
        gui_newMarker->setState(kit::Button::On);
        nameFor(gui_newName, gui_newMarker->title());
        gui_newName->setStringValue(QString());
        gui_newName->setEnabled(true);
        gui_newName->setHidden(false);
        // The marker store's title is filled into the localized comment; it is empty when there is
        // no marker store.
        gui_warningText->setStringValue(foundation::formatLocalizedWith(
            text(QStringLiteral("assistantP4comment")), nameOfMarkerCalendar()));
        gui_warningText->setHidden(false);
        gui_warningIcon->setHidden(true);
        gui_cancel->setHidden(true);
        // Next stays off until a name is typed, and updateNextButton turns it back on.
        gui_next->setEnabled(false);
        gui_next->setTitle(text(QStringLiteral("assistantFinished")));
        return;
    }
    gui_introText->setStringValue(text(QStringLiteral("assistantP5intro")));
    for (kit::View* view :
         std::initializer_list<kit::View*>{gui_newMarker, gui_selection, gui_newName,
                                           gui_selectedName, gui_warningIcon, gui_warningText})
        view->setHidden(true);
    gui_next->setTitle(text(QStringLiteral("assistantFinished")));
    // Nothing is left to choose: Next only closes the sheet.
    gui_next->setEnabled(true);
}

void SetupWinController::prepareStorePhase(int phase) {
    // For phase 1, prepareAssistant has already set the title colour and the blue bullet.
    if (phase > 1) {
        setPhaseTitleEnabled(phase, true);
        setBullet(phase, kBulletBlue);
    }
    gui_introText->setStringValue(phaseText(phase, "intro"));
    for (int tag = kCreate; tag <= kSkip; ++tag)
        gui_selection->setTitleOfCellWithTag(
            text(QStringLiteral("assistantP%1opt%2").arg(phase).arg(tag)), tag);
    gui_selection->selectCellWithTag(kCreate);
    // The field and the pop-up are heard by the choices they stand beside.
    nameFor(gui_newName, gui_selection->titleOfCellWithTag(kCreate));
    nameFor(gui_selectedName, gui_selection->titleOfCellWithTag(kUseExisting));
    gui_newName->setStringValue(QString());
    gui_newName->setEnabled(true);
    // This matches Create being selected with an empty name: the field is usable, the pop-up is
    // not, and Next is off until a name is typed.
    gui_selectedName->setEnabled(false);
    gui_next->setEnabled(false);
    fillCalendarPopUp(phase);
    gui_warningText->setStringValue(phaseText(phase, "comment2"));
    gui_warningText->setHidden(false);
    gui_warningIcon->setHidden(true);
}

void SetupWinController::fillCalendarPopUp(int phase) {
    gui_selectedName->removeAllItems();
    const auto model = sources();
    if (!model) return;
    // The stores made or kept in earlier phases are no choice here.
    int firstEnabled = -1;
    for (const CalendarPtr& calendar : model->allCalendars()) {
        if (!calendar) continue;
        const int type = calendar->calendarType();
        // Example: in phase 3, marker and holiday calendars are listed but disabled, while a
        // birthday calendar stays enabled. Every calendar is still shown, so the list reads the
        // same in each phase.
        const bool enabled = !(phase >= 2 && type == Calendar::kTypeMarker) &&
                             !(phase >= 3 && type == Calendar::kTypeHoliday);
        kit::MenuItem* item = gui_selectedName->addItemWithTitle(calendar->title());
        // The uid travels with the item; performStorePhase reads it back to name the calendar in
        // the model.
        item->setRepresentedObject(calendar->uid());
        item->setEnabled(enabled);
        // The index of the item just added. When no item is enabled, or there are no calendars, -1
        // is passed to selectItemAtIndex.
        if (enabled && firstEnabled < 0) firstEnabled = gui_selectedName->numberOfItems() - 1;
    }
    gui_selectedName->selectItemAtIndex(firstEnabled);
}

int SetupWinController::nextOpenPhase(int phase) const {
    int next = phase + 1;
    while (next <= 4 && phaseOkay_[size_t(next - 1)]) ++next;
    return next;
}

void SetupWinController::performStorePhase(int phase, int type) {
    const auto model = sources();
    bool done = false;
    // kSkip goes to default: done stays false, so the bullet turns blue and the phase counts as
    // not done.
    switch (gui_selection->selectedTag()) {
        case kCreate: {
            // A name of only spaces is no name: nothing is made.
            const QString name = gui_newName->stringValue().trimmed();
            // updateNextButton normally keeps Next off in this case; if it is reached anyway, the
            // bullet is left unchanged.
            if (name.isEmpty()) return;
            // done is false when there are no sources or when the model refuses the name.
            done = model && model->newLocalCalendarWithName(name, type);
            break;
        }
        case kUseExisting: {
            const kit::MenuItem* item = gui_selectedName->selectedItem();
            const QString uid = item ? item->representedObject().toString() : QString();
            // Without a usable choice nothing happens.
            if (uid.isEmpty()) return;
            done = model && model->setCalendarWithUID(uid, type);
            break;
        }
        default:
            break;
    }
    setBullet(phase, done ? kBulletOk : kBulletBlue);
}

void SetupWinController::performPhaseOne() {
    performStorePhase(1, storeTypeOfPhase(1));
}

void SetupWinController::performPhaseTwo() {
    performStorePhase(2, storeTypeOfPhase(2));
}

void SetupWinController::performPhaseThree() {
    performStorePhase(3, storeTypeOfPhase(3));
}

void SetupWinController::performPhaseFour() {
    const QString name = gui_newName->stringValue().trimmed();
    // A marker is made only when the checkbox is on and the trimmed name is not empty.
    if (gui_newMarker->state() == kit::Button::On && !name.isEmpty())
        if (const auto model = sources()) model->newMarkerWithName(name);
    // Done only when a marker now exists (there may be no store to hold one).
    setBullet(4, markerDefined() ? kBulletOk : kBulletBlue);
}

// --- Actions --------------------------------------------------------------------------------

void SetupWinController::nextClicked(QObject*) {
    // Clicks that arrive while the sheet is not attached are ignored.
    if (!isSheetUp()) return;
    switch (currentPhase_) {
        case 1:
            performPhaseOne();
            break;
        case 2:
            performPhaseTwo();
            break;
        case 3:
            performPhaseThree();
            break;
        case 4:
            performPhaseFour();
            // The phase is set to 5 before the sheet ends, so currentPhase reads as finished
            // afterwards.
            currentPhase_ = 5;
            endSheet();
            return;
        default:
            endSheet();
            return;
    }
    // After phases 1 to 3 this jumps over phases found done at the opening; it may land on 4 or on
    // the closing page.
    currentPhase_ = nextOpenPhase(currentPhase_);
    prepareForPhase(currentPhase_);
}

void SetupWinController::cancelClicked(QObject*) {
    // Cancelled, the assistant stays away at the next starts; the menu opens it.
    foundation::Defaults::standard().setBool(AppDelegate::kCheckConfigAtStartup, false);
    endSheet();
}

void SetupWinController::selectionChanged(QObject*) {
    // Only the store phases have radio cells to react to.
    if (currentPhase_ < 1 || currentPhase_ > 3) return;
    const int tag = gui_selection->selectedTag();
    // Create shows "comment2", Use existing shows "comment" and Skip shows "warning"; the warning
    // icon appears only for Skip.
    gui_warningText->setStringValue(phaseText(currentPhase_, tag == kCreate        ? "comment2"
                                                             : tag == kUseExisting ? "comment"
                                                                                   : "warning"));
    gui_warningText->setHidden(false);
    gui_warningIcon->setHidden(tag != kSkip);
    gui_newName->setEnabled(tag == kCreate);
    gui_selectedName->setEnabled(tag == kUseExisting);
    updateNextButton();
}

void SetupWinController::newMarkerToggled(QObject*) {
    const bool on = gui_newMarker->state() == kit::Button::On;
    gui_newName->setEnabled(on);
    // The explanatory text is shown only while the checkbox is on.
    gui_warningText->setHidden(!on);
    updateNextButton();
}

void SetupWinController::checkStartupChanged(QObject*) {
    foundation::Defaults::standard().setBool(AppDelegate::kCheckConfigAtStartup,
                                             gui_checkAtStartup->state() == kit::Button::On);
}

void SetupWinController::controlTextDidChange(QObject* sender) {
    // A null sender, the default, also updates Next; text changes from any other field are
    // ignored.
    if (sender && sender != gui_newName) return;
    updateNextButton();
}

void SetupWinController::updateNextButton() {
    // A name of only spaces is no name.
    const bool named = !gui_newName->stringValue().trimmed().isEmpty();
    // From phase 4 on, Next is enabled when the checkbox is off or a name has been typed.
    if (currentPhase_ >= 4) {
        gui_next->setEnabled(gui_newMarker->state() != kit::Button::On || named);
        return;
    }
    switch (gui_selection->selectedTag()) {
        case kCreate:
            gui_next->setEnabled(named);
            break;
        case kUseExisting:
            // Use existing needs a selected item in the pop-up.
            gui_next->setEnabled(gui_selectedName->selectedItem() != nullptr);
            break;
        default:
            // Skip can always go ahead.
            gui_next->setEnabled(true);
            break;
    }
}
