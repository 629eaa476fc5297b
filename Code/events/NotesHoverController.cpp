/*
 * Runs the single notes hover: a spring panel beside a year-page cell or week header that shows a
 * day's info or notes, lets the user edit the notes in a modal loop, and writes them back through
 * the event loader. Lower layers reach it only through NotesHoverHooks. The show calls create the
 * controller on first use; the other calls act only on one that already exists. Opening goes
 * aimAt, content setup, openPanel, then followPointer. The shared flags (panel open, edit mode,
 * pointer in the panel or the trigger rect, hover ended) decide whether a pointer exit or the
 * delayed timer shuts the panel or leaves it open.
 */
#include "events/NotesHoverController.h"

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "events/HoverPanelBuilder.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Event.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextView.h"
#include "platform/kit/TrackingArea.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "weekview/WeekView.h"
#include "weekview/WeekdayView.h"
#include "yearview/InfoHoverView.h"
#include "yearview/YearView.h"
#include "yearview/YearViewCell.h"

namespace {

// Set by awakeFromNib and cleared by the destructor of that same controller.
NotesHoverController* NHC_sharedWinController = nullptr;
// Handed to the dehover timer when the controller is constructed, so it must be set before the
// first show to take effect.
foundation::ManualClock* NHC_timerClock = nullptr;

// The panel's layout, in points of its content view (y upwards).
constexpr double kPanelWidth = 320;
constexpr double kPanelHeight = 250;
// Frames from the bottom up: buttons at 20, the warning strip from 50 to 82, and the notes area
// from 86 to 222, leaving 28 points at the top of the 250-point panel.
const QRectF kContentFrame(26, 86, 268, 136);
const QRectF kWarningFrame(26, 50, 268, 32);
const QRectF kCloseFrame(26, 20, 90, 26);
const QRectF kOkFrame(204, 20, 90, 26);
// The edit button shares the close button's origin and height, but is wider. It only shows while
// close and OK are hidden.
constexpr double kEditButtonWidth = 130;

kit::Button* addButton(kit::View* parent, const QRectF& frame, const QString& title,
                       QObject* target, const char* action) {
    auto* button = new kit::Button(frame, kit::Button::Type::Push);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(action);
    parent->addSubview(button);
    return button;
}

// Uses the app delegate's sources when it has them, else the loader's. The result may still be
// null, which okClicked treats as having no marker store.
std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app && app->calendarSources ? app->calendarSources
                                       : YearViewEventLoader::calendarSources();
}

}  // namespace

// -- The one controller -----------------------------------------------------------------

NotesHoverController* NotesHoverController::sharedWinController() {
    if (!NHC_sharedWinController) {
        // Lives as long as the application.
        auto* controller = new NotesHoverController;
        // The constructor does not register the controller; awakeFromNib does. Without this call,
        // every request would build another panel.
        controller->awakeFromNib();
    }
    return NHC_sharedWinController;
}

NotesHoverController* NotesHoverController::existingWinController() {
    return NHC_sharedWinController;
}

void NotesHoverController::setTimerClock(foundation::ManualClock* clock) {
    NHC_timerClock = clock;
}

namespace {

// The hover as the lower layers reach it: the one controller, made on the
// first request to show it.
class NotesHoverReach final : public NotesHoverHooks {
public:
    // Only asks a controller that already exists, so a mere query never builds the panel.
    bool windowOpen() const override {
        NotesHoverController* c = NotesHoverController::existingWinController();
        return c && c->windowOpen();
    }
    void showWindowForCellAtRectInView(const YearViewCellPtr& cell, const QRectF& rect,
                                       kit::View* page) override {
        NotesHoverController::sharedWinController()->showWindowForCellAtRectInView(cell, rect,
                                                                                   page);
    }
    void showWindowForCellAtRectInViewWithString(const YearViewCellPtr& cell, const QRectF& rect,
                                                 kit::View* header, const QString& text) override {
        NotesHoverController::sharedWinController()->showWindowForCellAtRectInViewWithString(
            cell, rect, header, text);
    }
    void showWindowInEditModeForCellAtRectInViewWithString(const YearViewCellPtr& cell,
                                                           const QRectF& rect, kit::View* header,
                                                           const QString& text) override {
        NotesHoverController::sharedWinController()
            ->showWindowInEditModeForCellAtRectInViewWithString(cell, rect, header, text);
    }
    // Close and pointer calls reach only an existing controller; when there is none, there is no
    // panel to act on.
    void closeWindow(QObject* sender) override {
        if (NotesHoverController* c = NotesHoverController::existingWinController())
            c->closeWindow(sender);
    }
    void closeWindowIfNoHover(QObject* sender) override {
        if (NotesHoverController* c = NotesHoverController::existingWinController())
            c->closeWindowIfNoHover(sender);
    }
    void triggerRectExited() override {
        if (NotesHoverController* c = NotesHoverController::existingWinController())
            c->triggerRectExited();
    }
    void originatingViewMoved() override {
        if (NotesHoverController* c = NotesHoverController::existingWinController())
            c->originatingViewMoved();
    }
};

}  // namespace

// Each call returns a new reach object, but all of them act on the same shared controller.
std::shared_ptr<NotesHoverHooks> NotesHoverController::hooks() {
    return std::make_shared<NotesHoverReach>();
}

// The timer keeps the clock set at this moment; a later setTimerClock does not reach it.
NotesHoverController::NotesHoverController()
    : dehoverTimer_(std::make_unique<foundation::Timer>(NHC_timerClock)) {
    buildPanel();
}

NotesHoverController::~NotesHoverController() {
    // Detaches the text view so that it no longer calls back into this controller.
    if (gui_notes) gui_notes->setDelegate(nullptr);
    // Clears the shared pointer only if it is this controller, so ending some other instance never
    // drops the live one.
    if (NHC_sharedWinController == this) NHC_sharedWinController = nullptr;
}

void NotesHoverController::awakeFromNib() {
    NHC_sharedWinController = this;
    windowIsOpen_ = false;
    setWindowFrameAutosaveName(kAutosaveName);
}

void NotesHoverController::buildPanel() {
    gui_notesPopupWindow = HoverPanelBuilder::makePanel(QSizeF(kPanelWidth, kPanelHeight), this);
    setWindow(gui_notesPopupWindow);
    gui_springView = gui_notesPopupWindow->panelView();
    kit::View* content = gui_notesPopupWindow->contentView();

    const HoverPanelBuilder::TextBox notes = HoverPanelBuilder::addTextBox(content, kContentFrame);
    gui_textScrollView = notes.scrollView;
    gui_notes = notes.textView;
    gui_notes->setDelegate(this);

    // The info view's scroll view takes the same frame as the notes text box; showTextContent
    // keeps exactly one of them visible.
    gui_viewScrollView = new kit::ScrollView(kContentFrame);
    gui_viewScrollView->setDrawsBackground(false);
    gui_viewScrollView->setHasVerticalScroller(true);
    gui_viewScrollView->setAutohidesScrollers(true);
    gui_nview = new InfoHoverView(
        QRectF(0, 0, InfoHoverView::kContentWidth, InfoHoverView::kMinimumHeight));
    gui_viewScrollView->setDocumentView(gui_nview);
    content->addSubview(gui_viewScrollView);

    const HoverPanelBuilder::TextBox warning =
        HoverPanelBuilder::addTextBox(content, kWarningFrame);
    gui_warning = warning.textView;
    gui_warningScrollView = warning.scrollView;
    // Stays hidden until showWarning reveals it; aimAt hides it again for each new day.
    gui_warningScrollView->setHidden(true);

    gui_closeButton =
        addButton(content, kCloseFrame,
                  foundation::localized(QStringLiteral("notesHoverPopupCancel"), QString()), this,
                  "cancelClicked");
    gui_okButton =
        addButton(content, kOkFrame, foundation::localized(QStringLiteral("okButton"), QString()),
                  this, "okClicked");
    gui_editButton = addButton(
        content, QRectF(kCloseFrame.topLeft(), QSizeF(kEditButtonWidth, kCloseFrame.height())),
        foundation::localized(QStringLiteral("notesHoverPopupEdit"), QString()), this,
        "editClicked");
}

// -- Where the panel points -------------------------------------------------------------

QRectF NotesHoverController::referenceRect() const {
    return HoverPanelBuilder::referenceRectOnScreen(originatingView, origRect);
}

void NotesHoverController::aimAt(const YearViewCellPtr& cell, const QRectF& rect, kit::View* view) {
    currentYVCell_ = cell;
    originatingView = view;
    origRect = rect;
    // The anchor is set before any opening, and key-window ability is withdrawn until editClicked
    // grants it.
    gui_notesPopupWindow->setReferenceRectOnScreen(referenceRect());
    gui_notesPopupWindow->setCanBecomeKeyWindow(false);
    // A message of an earlier editing does not belong to this day.
    gui_warningScrollView->setHidden(true);
}

void NotesHoverController::originatingViewMoved() {
    // When the panel is open and the view is known, the anchor is recomputed from the view's
    // current screen position and the panel slides to it.
    if (!windowIsOpen_ || !originatingView) return;
    gui_notesPopupWindow->setReferenceRectOnScreen(referenceRect());
    gui_notesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

void NotesHoverController::openPanel() {
    // Each opening starts from the panel's own size, whatever size the window
    // system last reported for it while it shrank away.
    const QRectF f = gui_notesPopupWindow->frame();
    gui_notesPopupWindow->setFrame(QRectF(f.topLeft(), QSizeF(kPanelWidth, kPanelHeight)), false);
    gui_notesPopupWindow->positionPanel();
    gui_notesPopupWindow->springOpenWithFadeIn(false);
    windowIsOpen_ = true;
}

void NotesHoverController::installPanelTracking() {
    // Removes any earlier area first, so only one area reports entry and exit for the panel.
    removePanelTracking();
    panelTrackingArea_ = kit::TrackingArea::create(
        gui_springView->frame(),
        kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInActiveApp, this);
    gui_springView->addTrackingArea(panelTrackingArea_);
}

void NotesHoverController::removePanelTracking() {
    if (panelTrackingArea_ && gui_springView)
        gui_springView->removeTrackingArea(panelTrackingArea_);
    panelTrackingArea_.reset();
}

// -- Opening ----------------------------------------------------------------------------

void NotesHoverController::showWindowForCellAtRectInView(const YearViewCellPtr& cell,
                                                         const QRectF& rect, kit::View* view) {
    // The year-view path always closes an open panel and reopens it upwards, with the cell's info
    // view as content.
    if (windowIsOpen_) closeWindow(this);
    aimAt(cell, rect, view);
    useInYearView_ = true;
    viewNeedsUpdate_ = false;
    gui_notesPopupWindow->setOpeningDirection(SpringPanel::Up);
    // A close pending for the cell before does not close this one.
    dehoverTimer_->stop();
    setupEntries();
    openPanel();
    followPointer();
}

void NotesHoverController::showWindowForCellAtRectInViewWithString(const YearViewCellPtr& cell,
                                                                   const QRectF& rect,
                                                                   kit::View* view,
                                                                   const QString& text) {
    aimAt(cell, rect, view);
    useInYearView_ = false;
    viewNeedsUpdate_ = false;
    gui_notesPopupWindow->setOpeningDirection(SpringPanel::Down);
    gui_closeButton->setHidden(true);
    gui_okButton->setHidden(true);
    // When the panel is already open it is only re-aimed and moved. It keeps the text of the
    // earlier call, and no new hover tracking starts.
    if (windowIsOpen_) {
        gui_notesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
        return;
    }
    dehoverTimer_->stop();
    setupEntries(text);
    openPanel();
    followPointer();
}

void NotesHoverController::showWindowInEditModeForCellAtRectInViewWithString(
    const YearViewCellPtr& cell, const QRectF& rect, kit::View* view, const QString& text) {
    // A hover showing notes (not editing them) makes way for the editing the
    // user asked for, rather than turning into buttons over text that cannot
    // be edited.
    if (windowIsOpen_ && !editMode_) springShut();
    aimAt(cell, rect, view);
    useInYearView_ = false;
    // Makes the later closeWindow redraw the originating view, which may show the changed notes.
    viewNeedsUpdate_ = true;
    gui_notesPopupWindow->setOpeningDirection(SpringPanel::Down);
    showControls(true);
    showTextContent(true);
    // If the panel is still open here, it was already editing: it is only moved, and the running
    // modal loop is kept.
    if (windowIsOpen_) {
        gui_notesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
        return;
    }
    dehoverTimer_->stop();
    gui_notesPopupWindow->setWorksWhenModal(true);
    gui_notes->setString(text);
    gui_notesPopupWindow->makeFirstResponder(gui_notes);
    openPanel();
    // There is no followPointer here: edit mode ignores pointer exits, and the panel gets no
    // tracking area. editClicked ends by entering the panel's modal loop, which closeWindow stops.
    editClicked(this);
}

void NotesHoverController::showWindow(QObject*) {
    // Opens without re-aiming; the content is reset to empty text only if the panel was closed.
    if (!windowIsOpen_) setupEntries(QString());
    gui_notesPopupWindow->orderFront();
    windowIsOpen_ = true;
}

// -- Content ----------------------------------------------------------------------------

void NotesHoverController::setupEntries() {
    showControls(false);
    showTextContent(false);
    gui_nview->setCell(currentYVCell_);
    // With no cell, the button offers to add notes over empty text.
    const bool hasNotes = currentYVCell_ && currentYVCell_->hasNotes();
    setupReading(hasNotes ? QStringLiteral("notesHoverPopupEditNotes")
                          : QStringLiteral("notesHoverPopupAddNotes"),
                 currentYVCell_ ? currentYVCell_->notesText() : QString());
}

void NotesHoverController::setupEntries(const QString& text) {
    showControls(false);
    showTextContent(true);
    // Week-header content: the given text in the text box, with buttons hidden and a plain edit
    // title.
    setupReading(QStringLiteral("notesHoverPopupEdit"), text);
}

void NotesHoverController::setupReading(const QString& editTitleKey, const QString& text) {
    gui_editButton->setFrameSize(QSizeF(kEditButtonWidth, kCloseFrame.height()));
    gui_editButton->setTitle(foundation::localized(editTitleKey, QString()));
    setParagraphStyle();
    gui_notesPopupWindow->setWorksWhenModal(true);
    // Read-only until editClicked makes it editable.
    gui_notes->setEditable(false);
    gui_notes->setTextColor(SpringPanelView::textColor());
    gui_notes->setString(text);
    gui_notesPopupWindow->makeFirstResponder(gui_notes);
}

void NotesHoverController::showControls(bool editing) {
    // Passing true shows OK and Cancel and hides Edit; passing false does the reverse.
    gui_okButton->setHidden(!editing);
    gui_closeButton->setHidden(!editing);
    gui_editButton->setHidden(editing);
}

void NotesHoverController::showTextContent(bool text) {
    // Passing true shows the notes text box, false the cell's info view.
    gui_textScrollView->setHidden(!text);
    gui_viewScrollView->setHidden(text);
}

void NotesHoverController::followPointer() {
    // Starts a hover: not editing, the pointer counted inside the trigger rect but not yet in the
    // panel, the hover not ended, and a fresh tracking area.
    editMode_ = false;
    mouseInTriggerRect_ = true;
    mouseInPanel_ = false;
    hoverEnded_ = false;
    installPanelTracking();
}

void NotesHoverController::setParagraphStyle() {
    gui_notes->setAlignment(kit::TextAlignment::Left);
}

// -- Closing ----------------------------------------------------------------------------

void NotesHoverController::springShut() {
    // Only shrinks the panel. Clearing temp notes, redrawing and ending the modal loop belong to
    // closeWindow.
    dehoverTimer_->stop();
    gui_notesPopupWindow->springCloseWithFadeOut(false);
    removePanelTracking();
    windowIsOpen_ = false;
}

void NotesHoverController::closeWindow(QObject*) {
    // Whatever closes the panel, a delayed close is no longer for it.
    dehoverTimer_->stop();
    if (!windowIsOpen_) return;
    // The cell's temp notes are dropped whether the text was saved or cancelled.
    if (currentYVCell_) currentYVCell_->clearTempNotes();
    if (viewNeedsUpdate_ && originatingView) originatingView->setNeedsDisplay();
    springShut();
    // Only the loop of this panel ends, never one of another window.
    if (editMode_ && kit::ModalSession::modalWindow() == gui_notesPopupWindow)
        kit::ModalSession::stopModal();
}

void NotesHoverController::closeWindowIfNoHover(QObject*) {
    // Example: the hover source ends with the pointer outside the panel and no editing, so the
    // panel closes after kDehoverDelay. If the pointer is in the panel, or editing is on, the
    // hover is only marked ended, and mouseExited later shuts the panel at once.
    if (!mouseInPanel_ && !editMode_)
        dehoverTimer_->start(kDehoverDelay, false, [this] { closeWindowAfterHover(); });
    else
        hoverEnded_ = true;
}

void NotesHoverController::closeWindowAfterHover() {
    dehoverTimer_->stop();
    // Checks again when the timer fires, since the pointer may have entered the panel or editing
    // may have begun during the delay.
    if (!mouseInPanel_ && !editMode_)
        springShut();
    else
        hoverEnded_ = true;
}

void NotesHoverController::triggerRectExited() {
    mouseInTriggerRect_ = false;
    // Leaving the trigger rect closes the panel at once unless the pointer has moved into the
    // panel or editing is on.
    if (!editMode_ && !mouseInPanel_) closeWindow(this);
}

void NotesHoverController::mouseEntered(const kit::Event&) {
    mouseInPanel_ = true;
}

void NotesHoverController::mouseExited(const kit::Event&) {
    mouseInPanel_ = false;
    // Ignored while editing. After the hover ended, the panel shuts at once; otherwise it closes
    // fully unless the pointer is back in the trigger rect, where triggerRectExited decides later.
    if (editMode_) return;
    if (hoverEnded_)
        springShut();
    else if (!mouseInTriggerRect_)
        closeWindow(this);
}

void NotesHoverController::windowWillClose(QObject*) {
    // The panel reports every closing here, however it was closed, so the open flag and tracking
    // follow the window.
    windowIsOpen_ = false;
    removePanelTracking();
}

// -- Editing ----------------------------------------------------------------------------

void NotesHoverController::editClicked(QObject*) {
    // The controls and editable text are set up first, then key ability and first responder. The
    // modal loop is entered last, since it runs the panel from then on.
    editMode_ = true;
    showControls(true);
    if (gui_textScrollView->isHidden()) showTextContent(true);
    gui_notes->setEditable(true);
    gui_notes->setTextColor(SpringPanelView::textColor());
    gui_notes->setAlignment(kit::TextAlignment::Left);
    gui_notesPopupWindow->setCanBecomeKeyWindow(true);
    gui_notesPopupWindow->setWorksWhenModal(true);
    gui_notesPopupWindow->makeFirstResponder(gui_notes);
    kit::ModalSession::runModalForWindow(gui_notesPopupWindow);
}

void NotesHoverController::showWarning(const QString& key) {
    // A warning's red, as the scheme shows it, readable on the panel's box.
    gui_warning->setTextColor(kit::ColorScheme::readableOn(
        kit::ColorScheme::shade(QColor(170, 30, 30)), SpringPanelView::boxColor()));
    gui_warning->setString(foundation::localized(key, QString()));
    gui_warningScrollView->setHidden(false);
}

void NotesHoverController::okClicked(QObject*) {
    const YearViewCellPtr cell = currentYVCell_;
    const MyDatePtr date = cell ? cell->cellDate() : nullptr;
    // With no cell, or a cell without a date, nothing can be written, so the panel just closes.
    if (!date) {
        foundation::log(QStringLiteral("oops, notes without a day"));
        closeWindow(this);
        return;
    }
    const QString text = gui_notes->string();
    const calstore::EventPtr notesEvent = cell->notesEvent();
    // The page of the day's year, which need not be the one shown.
    const YearViewTargetPtr page = WeekdayView::yearPageForDate(date);
    bool written = true;
    // An existing notes event is updated with the text even when it is empty. Without one, empty
    // text writes nothing: `written` stays true and the panel closes.
    if (notesEvent) {
        written = YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(text, notesEvent,
                                                                            nullptr, date, page);
    } else if (!text.isEmpty()) {
        const std::shared_ptr<CalendarSources> sources = calendarSources();
        const CalendarPtr markerStore = sources ? sources->firstMarkerCalendar() : nullptr;
        if (!markerStore) {
            // Closing would drop what the user typed.
            showWarning(QStringLiteral("notesNeedMarkerStore"));
            return;
        }
        written = YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(
            text, nullptr, markerStore, date, page);
    }
    // A failed write keeps the panel, the typed text and the modal loop, and shows a warning.
    if (!written) {
        showWarning(QStringLiteral("notesWriteFailed"));
        return;
    }
    closeWindow(this);
}

void NotesHoverController::cancelClicked(QObject*) {
    closeWindow(this);
}

bool NotesHoverController::textViewDoCommandBySelector(kit::TextView*, kit::TextCommand command,
                                                       const kit::Event& event) {
    // Escape or a cancel command closes without saving. Keypad Enter or Command-Return saves. Any
    // other key, plain Return included, returns false and is handled by the text view as usual.
    if (event.keyCode() == kit::KeyCodes::Escape || command == kit::TextCommand::CancelOperation) {
        closeWindow(this);
        return true;
    }
    if (event.keyCode() == kit::KeyCodes::KeypadEnter) {
        okClicked(this);
        return true;
    }
    if (event.keyCode() == kit::KeyCodes::Return &&
        event.hasModifier(kit::ModifierFlags::Command)) {
        okClicked(this);
        return true;
    }
    return false;
}
