/*
 * Runs the single notes popup, a spring panel built in code with a title, a close button, a
 * scrolling editor, a message label and an OK button. showWindowForCellInViewWithString aims the
 * panel at a year view cell, fills the editor and then blocks in a modal session until closeWindow
 * stops it. okPressed writes the text through the loader's notes writer, onto the day's notes
 * event or as a new one on the first marker calendar, and closes only when that succeeded.
 * NotesPopupReach lets lower layers query or move the popup, and creates the controller only when
 * asked to show it.
 */
#include "events/NotesPopupController.h"

#include "data/CalendarSources.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/Event.h"
#include "platform/kit/Font.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "yearview/YearView.h"

namespace {

// A QPointer, so it turns null once the controller is deleted and the next sharedWinController
// builds a fresh one.
QPointer<NotesPopupController> NPC_sharedWinController;

// Inner area: x 30 plus width 242 ends at 272, leaving 30 on each side of the 302-wide panel.
constexpr double kPanelWidth = 302.0;
constexpr double kPanelHeight = 210.0;
constexpr double kInnerX = 30.0;
constexpr double kInnerWidth = 242.0;

NotesPopupController* existing() {
    return NPC_sharedWinController.data();
}

}  // namespace

NotesPopupController* NotesPopupController::sharedWinController() {
    foundation::requireMainThread("NotesPopupController::sharedWinController");
    if (!NPC_sharedWinController) {
        NPC_sharedWinController = new NotesPopupController();
        NPC_sharedWinController->window();
    }
    return NPC_sharedWinController;
}

void NotesPopupController::resetSharedWinController() {
    if (NotesPopupController* popup = existing()) {
        // The delegate is cleared because the panel lives on until the event loop deletes it,
        // while the controller is deleted at once.
        if (SpringPanel* p = popup->gui_notesPopupWindow) {
            p->setDelegate(nullptr);
            p->orderOut();
            p->deleteLater();
        }
        delete popup;
    }
}

NotesPopupController::~NotesPopupController() {
    // gui_notes is a QPointer, so this is skipped when the text view is already gone.
    if (gui_notes) gui_notes->setDelegate(nullptr);
}

namespace {

// The popup as the lower layers reach it: the one controller, made on the
// first request to show it.
class NotesPopupReach final : public NotesPopupHooks {
public:
    // Never creates the controller: false when none exists yet.
    bool windowOpen() const override { return existing() && existing()->windowOpen(); }
    void showWindowForCellInViewWithString(const YearViewCellPtr& cell, YearView* page,
                                           const QString& text) override {
        // The only path here that creates the controller.
        NotesPopupController::sharedWinController()->showWindowForCellInViewWithString(cell, page,
                                                                                       text);
    }
    void originatingViewMoved() override {
        if (NotesPopupController* popup = existing()) popup->originatingViewMoved();
    }
};

}  // namespace

std::shared_ptr<NotesPopupHooks> NotesPopupController::hooks() {
    // Each call gives a new stateless reach; every one of them works on the same shared
    // controller.
    return std::make_shared<NotesPopupReach>();
}

SpringPanel* NotesPopupController::panel() {
    return qobject_cast<SpringPanel*>(window());
}

kit::Window* NotesPopupController::loadWindow() {
    auto* p = new SpringPanel(QRectF(0, 0, kPanelWidth, kPanelHeight));
    gui_notesPopupWindow = p;
    kit::View* content = p->contentView();

    // Title at x 48 with width 206: 18 in from each side of the inner area, ending at 254, which
    // is 272 minus 18.
    auto* title = kit::TextField::labelWithString(
        foundation::localized(QStringLiteral("notesHeadline"), QStringLiteral("Notes")),
        QRectF(kInnerX + 18, kPanelHeight - 46, kInnerWidth - 36, 18));
    title->setAlignment(kit::TextAlignment::Center);
    title->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(title);
    // Close button at x 26, on the title's row, left of the title.
    auto* close = new kit::Button(QRectF(kInnerX - 4, kPanelHeight - 46, 20, 18));
    close->setTitle(QString(QChar(0x00D7)));
    close->setTarget(this);
    close->setAction("closeWindow");
    content->addSubview(close);

    // Height 92 (210 minus 118), starting at y 62, above the message and OK row.
    auto* scroll = new kit::ScrollView(QRectF(kInnerX, 62, kInnerWidth, kPanelHeight - 118));
    scroll->setDrawsBackground(false);
    gui_notes = new kit::TextView(QRectF(0, 0, kInnerWidth, kPanelHeight - 118));
    gui_notes->setDrawsBackground(false);
    gui_notes->setTextColor(SpringPanelView::textColor());
    gui_notes->setVerticallyResizable(true);
    gui_notes->setDelegate(this);
    scroll->setDocumentView(gui_notes);
    content->addSubview(scroll);

    // Why the notes could not be kept, beside the OK button.
    gui_message = kit::TextField::labelWithString(QString(), QRectF(kInnerX, 18, 170, 42));
    // A warning, as the editor gives its own.
    gui_message->setTextColor(QColor(170, 30, 30));
    gui_message->setTextFont(kit::Font::systemFont(kit::Font::labelFontSize()));
    gui_message->setWraps(true);
    content->addSubview(gui_message);
    // Right-aligned with the inner area: x 208 plus width 64 ends at 272.
    gui_ok = new kit::Button(QRectF(kInnerX + kInnerWidth - 64, 24, 64, 24));
    gui_ok->setTitle(foundation::localized(QStringLiteral("okButton"), QStringLiteral("OK")));
    gui_ok->setTarget(this);
    gui_ok->setAction("okPressed");
    content->addSubview(gui_ok);

    windowIsOpen_ = false;
    p->setDelegate(this);
    p->setFrameAutosaveName(QStringLiteral("(Day Notes Popup)"));
    return p;
}

QRectF NotesPopupController::referenceRectOnScreen() const {
    // Empty when there is no cell or the year view has been destroyed.
    if (!currentYVCell || !currentYearView_) return QRectF();
    return currentYearView_->convertRectToScreen(currentYVCell->inset());
}

void NotesPopupController::showWindowForCellInViewWithString(const YearViewCellPtr& cell,
                                                             YearView* view, const QString& text) {
    SpringPanel* p = panel();
    if (!p) return;
    currentYearView_ = view;
    currentYVCell = cell;
    // Set before the open check so that an open popup also moves to the new cell.
    p->setReferenceRectOnScreen(referenceRectOnScreen());
    p->setOpeningDirection(SpringPanel::Up);
    p->setCanBecomeKeyWindow(true);
    // Already open: repositions only, keeps what is typed, and returns without a second modal
    // session; the outer call still waiting in its loop clears windowIsOpen_ later.
    if (windowIsOpen_) {
        p->positionPanelKeepingAnchorAnimateMove(true, true);
        return;
    }
    // A closed panel may be left at the size it shrank to; it opens at its own.
    QRectF frame = p->frame();
    // Keeps the origin and restores the full size before positionPanel places it.
    frame.setSize(QSizeF(kPanelWidth, kPanelHeight));
    p->setFrame(frame, false);
    p->positionPanel();
    setupEntries(text);
    p->springOpenWithFadeIn(false);
    windowIsOpen_ = true;
    // The editor was hidden while the panel sprang open.
    p->makeFirstResponder(gui_notes);
    // Until closeWindow: jobs go on meanwhile, their redraws reach the main
    // thread through this loop.
    kit::ModalSession::runModalForWindow(p);
    // Reached once closeWindow has stopped the modal session.
    windowIsOpen_ = false;
}

void NotesPopupController::showWindow(QObject*) {
    SpringPanel* p = panel();
    if (!p) return;
    // Unlike the cell path, this neither aims the panel nor runs a modal loop; an open panel keeps
    // its text.
    if (!windowIsOpen_) setupEntries(QString());
    p->makeKeyAndOrderFront();
    windowIsOpen_ = true;
}

void NotesPopupController::setupEntries(const QString& text) {
    // Lets the panel take input while a modal session runs.
    if (gui_notesPopupWindow) gui_notesPopupWindow->setWorksWhenModal(true);
    // Cached from the cell; null when there is no cell.
    notesEvent = currentYVCell ? currentYVCell->notesEvent() : nullptr;
    gui_message->setStringValue(QString());
    // Existing notes win over the text passed in: passing "draft" for a day whose notes are
    // "Dentist" shows "Dentist".
    const QString shown = notesEvent ? notesEvent->notes() : text;
    gui_notes->setString(shown);
    // Typing goes on after what is there.
    gui_notes->setSelectedRange({int(shown.size()), 0});
    gui_notes->setTextColor(SpringPanelView::textColor());
    gui_notesPopupWindow->makeFirstResponder(gui_notes);
}

void NotesPopupController::originatingViewMoved() {
    // Ignored while the popup is closed.
    if (!windowIsOpen_ || !gui_notesPopupWindow) return;
    gui_notesPopupWindow->setReferenceRectOnScreen(referenceRectOnScreen());
    gui_notesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

void NotesPopupController::showMessage(const QString& key, const QString& fallback) {
    // The fallback is shown when the key has no localized text.
    if (gui_message) gui_message->setStringValue(foundation::localized(key, fallback));
}

void NotesPopupController::okPressed(QObject*) {
    const QString text = gui_notes ? gui_notes->string() : QString();
    const MyDatePtr date = currentYVCell ? currentYVCell->cellDate() : nullptr;
    // The day's notes event as the day holds it now: a sync may have replaced
    // the one seen at opening.
    const calstore::EventPtr event = currentYVCell ? currentYVCell->notesEvent() : nullptr;
    const YearViewTargetPtr page = currentYearView_ ? currentYearView_->model() : nullptr;
    bool kept = true;
    // Existing event: updated even with empty text. No event and empty text: nothing is written,
    // kept stays true and the popup closes. No event with text: a new event on the first marker
    // calendar.
    if (event) {
        kept = YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(text, event, nullptr, date,
                                                                         page);
    } else if (!text.isEmpty()) {
        AppDelegate* app = AppDelegate::obj();
        const CalendarPtr calendar =
            app && app->calendarSources ? app->calendarSources->firstMarkerCalendar() : nullptr;
        if (!calendar) {
            // Nowhere to keep them: the text stays for the user to copy or
            // to keep once the setup assistant has made a marker store.
            showMessage(QStringLiteral("notesNeedMarkerStore"),
                        QStringLiteral("A marker store is needed to keep notes."));
            return;
        }
        kept = YearViewEventLoader::updateNotesForEventOnCalOnDateOnView(text, nullptr, calendar,
                                                                         date, page);
    }
    // The popup stays open and modal, with the typed text intact.
    if (!kept) {
        showMessage(QStringLiteral("notesWriteFailed"),
                    QStringLiteral("The notes could not be saved."));
        return;
    }
    closeWindow(nullptr);
}

void NotesPopupController::closeWindow(QObject*) {
    if (gui_notesPopupWindow) gui_notesPopupWindow->springCloseWithFadeOut(false);
    // Ends the runModalForWindow call in showWindowForCellInViewWithString; OK reaches this too
    // after a successful write.
    kit::ModalSession::stopModal();
    windowIsOpen_ = false;
}

void NotesPopupController::windowWillClose(QObject*) {
    // A panel closed by other means is also marked closed.
    windowIsOpen_ = false;
}

bool NotesPopupController::textViewDoCommandBySelector(kit::TextView*, kit::TextCommand,
                                                       const kit::Event& event) {
    namespace K = kit::KeyCodes;
    // Returning true marks the key as handled; false lets the text view act as usual.
    switch (event.keyCode()) {
        case K::Escape:
            closeWindow(nullptr);
            return true;
        case K::KeypadEnter:
            okPressed(nullptr);
            return true;
        case K::Return:
            // Plain Return falls through to the text view, which breaks the line.
            if (!event.hasModifier(kit::ModifierFlags::Command)) return false;
            okPressed(nullptr);
            return true;
        default:
            return false;
    }
}
