/*
 * Keeps one information hover for the source list and shows a calendar's or marker's statistics in
 * it, beside the list row that asked. The model and the list reach it through CalSourceHoverReach,
 * which makes the controller only when asked to show; closing, re-anchoring, main-window key
 * presses and moves go only to a hover already made. Showing stores the item, the originating view
 * and the row's rectangle, converts the row to screen coordinates and positions the spring panel.
 * On the first open it posts the close-hover-panels notice, which the hover's own observer
 * ignores. The _windowIsOpen flag gates re-targeting, re-anchoring, key handling and closing.
 */
#include "sources/CalSourceHoverController.h"

#include "data/CalendarSources.h"
#include "data/SourceListOutline.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"
#include "shell/HoverPanels.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "sources/CalHoverView.h"

namespace {

// The one hover: set by the first constructor and cleared again by that object's destructor.
CalSourceHoverController* CSHC_sharedWinController = nullptr;

constexpr double kButtonY = 22;
constexpr double kButtonHeight = 24;
constexpr double kButtonWidth = 80;

// The caller adds the returned button to a view; the title is the localized text for `key`.
kit::Button* pushButton(const char* key, const QRectF& frame, CalSourceHoverController* target,
                        const char* action) {
    auto* button = new kit::Button(frame);
    button->setTitle(foundation::localized(QString::fromLatin1(key)));
    button->setTarget(target);
    button->setAction(action);
    return button;
}

}  // namespace

// The constructor registers the new object as the shared one, so nothing is assigned here;
// window() runs loadWindow so the panel and its views exist before any show.
CalSourceHoverController* CalSourceHoverController::sharedWinController() {
    if (!CSHC_sharedWinController) {
        auto* controller = new CalSourceHoverController();
        controller->window();
    }
    return CSHC_sharedWinController;
}

CalSourceHoverController* CalSourceHoverController::existingWinController() {
    return CSHC_sharedWinController;
}

void CalSourceHoverController::resetSharedWinController() {
    // With no hover made this deletes null and does nothing.
    delete CSHC_sharedWinController;  // its destructor forgets it
}

namespace {

// The hover as the model and the source list reach it: the one hover, made on
// the first request to show it.
class CalSourceHoverReach final : public CalSourceHoverHooks {
public:
    // Reports closed when no hover exists, without making one.
    bool windowOpen() const override {
        CalSourceHoverController* hover = CalSourceHoverController::existingWinController();
        return hover && hover->windowOpen();
    }
    void closeWindow() override {
        // The selection went: the model's request, not the hover's own.
        if (CalSourceHoverController* hover = CalSourceHoverController::existingWinController())
            hover->closeWindow(nullptr);
    }
    // If the outline is not a kit::View the cast yields null, and screenRectOfRow then uses the
    // row rectangle unconverted.
    void showForCalendar(const CalendarPtr& calendar, const QRectF& rect,
                         SourceListOutline* outline) override {
        CalSourceHoverController::sharedWinController()->showWindowForCalendarAtRectInView(
            calendar, rect, dynamic_cast<kit::View*>(outline));
    }
    void showForMarker(const EMarkerPtr& marker, const QRectF& rect,
                       SourceListOutline* outline) override {
        CalSourceHoverController::sharedWinController()->showWindowForMarkerAtRectInView(
            marker, rect, dynamic_cast<kit::View*>(outline));
    }
    void updateAnchor(const QRectF& rect) override {
        if (CalSourceHoverController* hover = CalSourceHoverController::existingWinController())
            hover->updateAnchorToRect(rect);
    }
};

}  // namespace

// Each call makes a new, stateless reach object; all of them act on the same shared controller.
std::shared_ptr<CalSourceHoverHooks> CalSourceHoverController::hooks() {
    return std::make_shared<CalSourceHoverReach>();
}

// With no hover the event comes back unchanged, so the main window handles it itself.
std::optional<kit::Event> CalSourceHoverController::mainWindowKeyPressed(const kit::Event& event) {
    CalSourceHoverController* hover = existingWinController();
    return hover ? hover->keyPressed(event) : std::optional<kit::Event>(event);
}

void CalSourceHoverController::mainWindowMoved() {
    if (CalSourceHoverController* hover = existingWinController()) hover->originatingViewMoved();
}

// awakeFromNib: the first hover made is the one hover.
CalSourceHoverController::CalSourceHoverController() {
    if (!CSHC_sharedWinController) CSHC_sharedWinController = this;
    // Its own notice, posted while it opens, leaves it open.
    foundation::MainThreadObserver::observe(this, closeHoverPanelsNotification, nullptr,
                                            [this](const foundation::Notification& n) {
                                                // Any other sender, including a null object, closes
                                                // the hover; closeWindow returns early when it is
                                                // already closed.
                                                if (n.object != this) closeWindow(nullptr);
                                            });
}

CalSourceHoverController::~CalSourceHoverController() {
    if (CSHC_sharedWinController == this) CSHC_sharedWinController = nullptr;
}

// window() loads the panel on the first call; afterwards the QPointer is null only if the panel
// was destroyed.
SpringPanel* CalSourceHoverController::panel() {
    window();
    return gui_calSourcesPopupWindow;
}

kit::Window* CalSourceHoverController::loadWindow() {
    // With the view constants the panel is 29 × 2 + 280 = 338 wide and 54 + 396 + 27 = 477 high.
    auto* panel = new SpringPanel(QRectF(0, 0, kPanelWidth, kPanelHeight));
    panel->setCanBecomeKeyWindow(false);
    panel->setFrameAutosaveName(kAutosaveName);
    gui_calSourcesPopupWindow = panel;
    gui_springView = panel->panelView();

    gui_view = new CalHoverView(QRectF(kViewX, kViewY, kViewWidth, kViewHeight));
    gui_springView->addSubview(gui_view);
    gui_closeButton =
        pushButton("cshpCloseButton", QRectF(kViewX, kButtonY, kButtonWidth, kButtonHeight), this,
                   "cancelClicked");
    // Right-aligned to the view: x = 29 + 280 − 80 = 229.
    gui_editButton = pushButton(
        "cshpEditButton",
        QRectF(kViewX + kViewWidth - kButtonWidth, kButtonY, kButtonWidth, kButtonHeight), this,
        "editClicked");
    gui_springView->addSubview(gui_closeButton);
    gui_springView->addSubview(gui_editButton);
    // A freshly loaded panel starts closed and holds no item.
    _windowIsOpen = false;
    theCalendar.reset();
    theMarker.reset();
    return panel;
}

// theView is a QPointer, so a destroyed originating view also falls back to the stored rectangle.
QRectF CalSourceHoverController::screenRectOfRow() const {
    // The list is flipped: the kit's conversion gives the row's rectangle with
    // its bottom edge as origin, as the screen counts.
    if (!theView) return origRect;
    return theView->convertRectToScreen(origRect);
}

bool CalSourceHoverController::drawsAnchor() const {
    return gui_springView && gui_springView->drawsAnchor();
}

QString CalSourceHoverController::heldUID() const {
    if (theMarker) return theMarker->uID();
    if (theCalendar) return theCalendar->uid();
    // The empty string is what the first show compares against, so it always differs from a held
    // item's identifier.
    return QString(QLatin1String(""));
}

void CalSourceHoverController::showWindowForCalendarAtRectInView(const CalendarPtr& calendar,
                                                                 const QRectF& rect,
                                                                 kit::View* view) {
    // panel() loads the window. The previous identifier must be read before the held item is
    // replaced, since showForItem compares the two.
    if (!calendar || !panel()) return;
    const QString previous = heldUID();
    theCalendar = calendar;
    theMarker.reset();
    showForItem(previous, calendar->uid(), rect, view);
}

void CalSourceHoverController::showWindowForMarkerAtRectInView(const EMarkerPtr& marker,
                                                               const QRectF& rect,
                                                               kit::View* view) {
    if (!marker || !panel()) return;
    const QString previous = heldUID();
    theMarker = marker;
    theCalendar.reset();
    showForItem(previous, marker->uID(), rect, view);
}

// The view and rectangle are stored before screenRectOfRow, which reads them.
void CalSourceHoverController::showForItem(const QString& previousUID, const QString& uid,
                                           const QRectF& rect, kit::View* view) {
    SpringPanel* p = gui_calSourcesPopupWindow;
    theView = view;
    origRect = rect;
    const QRectF screenRect = screenRectOfRow();
    p->setReferenceRectOnScreen(screenRect);
    checkAnchorVisibilityForRect(screenRect);
    p->setOpeningDirection(SpringPanel::Right);
    p->setCanBecomeKeyWindow(false);
    gui_editButton->setHidden(false);

    // For example, showing the same calendar again after a scroll only moves the panel, with
    // animation and keeping its anchor, and keeps its counts.
    if (_windowIsOpen) {
        // The same item keeps the statistics it was opened with.
        if (uid != previousUID) setupEntries();
        p->positionPanelKeepingAnchorAnimateMove(true, true);
        return;
    }
    // Posted before the hover marks itself open; other hovers close on it.
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    setupEntries();
    p->positionPanel();
    p->springOpenWithFadeIn(false);
    _windowIsOpen = true;
}

// Example: a row at y 100 with height 20 has its middle at 110; a band from y 50 with height 300
// spans 50 to 350, so the anchor is drawn. Without a view or superview the band stays an empty
// rectangle at zero.
void CalSourceHoverController::checkAnchorVisibilityForRect(const QRectF& screenRect) {
    if (!gui_springView) return;
    // The list's visible band is its clip view's bounds on screen.
    QRectF band;
    if (theView && theView->superview()) {
        kit::View* clip = theView->superview();
        band = clip->convertRectToScreen(clip->bounds());
    }
    const double middle = screenRect.y() + screenRect.height() * 0.5;
    const bool shown = band.y() <= middle && middle <= band.y() + band.height();
    // Only a change of state triggers a redraw.
    if (gui_springView->drawsAnchor() != shown) {
        gui_springView->setDrawsAnchor(shown);
        gui_springView->setNeedsDisplay(true);
    }
}

void CalSourceHoverController::updateAnchorToRect(const QRectF& rect) {
    // Ignored while closed. Unlike originatingViewMoved it re-checks the anchor, because the row
    // moved within the list.
    if (!_windowIsOpen || !gui_calSourcesPopupWindow) return;
    origRect = rect;
    const QRectF screenRect = screenRectOfRow();
    checkAnchorVisibilityForRect(screenRect);
    gui_calSourcesPopupWindow->setReferenceRectOnScreen(screenRect);
    gui_calSourcesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

void CalSourceHoverController::originatingViewMoved() {
    // Row and clip view move together with the window, so the anchor's visibility is not
    // re-checked.
    if (!_windowIsOpen || !gui_calSourcesPopupWindow) return;
    gui_calSourcesPopupWindow->setReferenceRectOnScreen(screenRectOfRow());
    gui_calSourcesPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

void CalSourceHoverController::setupEntries() {
    if (!panel() || !gui_view) return;
    // Both are cleared first so the view drops the previous item; the show methods hold only one
    // of the two at a time.
    gui_view->setCalendar(nullptr);
    gui_view->setMarker(nullptr);
    if (theCalendar) gui_view->setCalendar(theCalendar);
    if (theMarker) gui_view->setMarker(theMarker);
    gui_view->setNeedsDisplay(true);
}

void CalSourceHoverController::showWindow(QObject*) {
    SpringPanel* p = panel();
    if (!p) return;
    // Fills and announces only when opening, not when already open; the panel is brought front
    // without being positioned.
    if (!_windowIsOpen) {
        setupEntries();
        foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    }
    p->makeKeyAndOrderFront();
    _windowIsOpen = true;
}

void CalSourceHoverController::closeWindow(QObject* sender) {
    // Closing calls pass null; a call made while already closed does not start a second fade-out.
    if (sender == this || !_windowIsOpen) return;
    if (gui_calSourcesPopupWindow) gui_calSourcesPopupWindow->springCloseWithFadeOut(false);
    _windowIsOpen = false;
}

void CalSourceHoverController::cancelClicked(QObject*) {
    closeWindow(nullptr);
}

void CalSourceHoverController::editClicked(QObject*) {
    // Opening the sheet closes the hover ("Close Hover Panels").
    AppDelegate* app = AppDelegate::obj();
    // With no app delegate or calendar sources nothing happens and the hover stays open.
    if (app && app->calendarSources) app->calendarSources->entryEdit();
}

std::optional<kit::Event> CalSourceHoverController::keyPressed(const kit::Event& event) {
    if (!_windowIsOpen) return event;
    // Key codes 49 and 53; returning none tells the main window the key was consumed.
    if (event.keyCode() == kSpaceKeyCode || event.keyCode() == kEscapeKeyCode) {
        closeWindow(nullptr);
        return std::nullopt;
    }
    return event;
}
