/*
 * Keeps one lazily made hover panel that shows a day's birthday text below a rectangle of a header
 * view and sizes itself to that text. The lower layers reach it only through hooks(): its reach
 * object makes the controller on the first show request and closes it only if it already exists,
 * so a close before any show does nothing. showWindowForRectInViewWithString remembers the
 * originating view and rectangle, fills and sizes the panel when it is closed, and otherwise just
 * moves it. windowIsOpen_ is the shared state that decides between filling and moving, and
 * closeWindow and windowWillClose both reset it.
 */
#include "events/BirthdayHoverController.h"

#include "events/HoverPanelBuilder.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextAttributes.h"
#include "platform/kit/TextView.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "weekview/WeekView.h"
#include "yearview/YearViewScroller.h"

#include <cmath>

namespace {

// Set by awakeFromNib, not by the constructor, so it stays null until that call has run.
BirthdayHoverController* BHC_sharedWinController = nullptr;

}  // namespace

BirthdayHoverController* BirthdayHoverController::sharedWinController() {
    if (!BHC_sharedWinController) {
        // Lives as long as the application.
        auto* controller = new BirthdayHoverController;
        // Without this call the global stays null, sharedWinController returns null, and the next
        // call makes another controller.
        controller->awakeFromNib();
    }
    return BHC_sharedWinController;
}

BirthdayHoverController* BirthdayHoverController::existingWinController() {
    return BHC_sharedWinController;
}

namespace {

// The hover as the lower layers reach it: the one controller, made on the
// first request to show it.
class BirthdayHoverReach final : public BirthdayHoverHooks {
public:
    // Every show request goes to the single controller, which is made here if it does not exist
    // yet.
    void showWindowForRectInViewWithString(const QRectF& rect, kit::View* header,
                                           const QString& text) override {
        BirthdayHoverController::sharedWinController()->showWindowForRectInViewWithString(
            rect, header, text);
    }
    // Closing never makes the controller; before the first show there is nothing to close.
    void closeWindow(QObject* sender) override {
        if (BirthdayHoverController* c = BirthdayHoverController::existingWinController())
            c->closeWindow(sender);
    }
};

}  // namespace

// Each call returns a new reach object, but all of them act on the same global controller.
std::shared_ptr<BirthdayHoverHooks> BirthdayHoverController::hooks() {
    return std::make_shared<BirthdayHoverReach>();
}

// The 200 by 100 panel and the 150 by 40 text box at (25, 30) are only initial sizes; setupEntries
// replaces both for each new text.
BirthdayHoverController::BirthdayHoverController() {
    gui_bdPopupWindow = HoverPanelBuilder::makePanel(QSizeF(200, 100), this);
    setWindow(gui_bdPopupWindow);
    gui_birthdays =
        HoverPanelBuilder::addTextBox(gui_bdPopupWindow->contentView(), QRectF(25, 30, 150, 40))
            .textView;
}

void BirthdayHoverController::awakeFromNib() {
    BHC_sharedWinController = this;
    windowIsOpen_ = false;
    setWindowFrameAutosaveName(kAutosaveName);
}

QRectF BirthdayHoverController::referenceRect() const {
    return HoverPanelBuilder::referenceRectOnScreen(originatingView, origRect);
}

void BirthdayHoverController::showWindowForRectInViewWithString(const QRectF& rect, kit::View* view,
                                                                const QString& text) {
    originatingView = view;
    origRect = rect;
    gui_bdPopupWindow->setReferenceRectOnScreen(referenceRect());
    gui_bdPopupWindow->setOpeningDirection(SpringPanel::Down);
    gui_bdPopupWindow->setCanBecomeKeyWindow(false);
    // When the panel is closed, it is filled and sized before positionPanel, so the placement uses
    // the size of the new text; when it is open, only the anchor moves.
    if (!windowIsOpen_) {
        setupEntries(text);
        gui_bdPopupWindow->positionPanel();
        gui_bdPopupWindow->springOpenWithFadeIn(false);
        windowIsOpen_ = true;
    } else {
        gui_bdPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
    }
}

void BirthdayHoverController::showWindow(QObject*) {
    // Reopened without a text source, the panel is emptied; a panel that is already open keeps its
    // text.
    if (!windowIsOpen_) setupEntries(QString());
    gui_bdPopupWindow->orderFront();
    windowIsOpen_ = true;
}

void BirthdayHoverController::originatingViewMoved() {
    // The QPointer turns null once the originating view is destroyed, so a move after that is
    // ignored.
    if (!windowIsOpen_ || !originatingView) return;
    gui_bdPopupWindow->setReferenceRectOnScreen(referenceRect());
    gui_bdPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

QSizeF BirthdayHoverController::textBoxForMeasuredSize(const QSizeF& measured) {
    // For example, a measured size of 100 × 14.3 gives a box of 110 × 15, and panelSizeForTextBox
    // turns that into a panel of 160 × 75.
    return QSizeF(std::floor(measured.width() * 1.1), std::floor(measured.height()) + 1);
}

QSizeF BirthdayHoverController::panelSizeForTextBox(const QSizeF& box) {
    return QSizeF(box.width() + 50, box.height() + 60);
}

void BirthdayHoverController::setupEntries(const QString& text) {
    gui_birthdays->setEditable(false);
    gui_birthdays->setTextColor(SpringPanelView::textColor());
    gui_birthdays->setString(text);
    const kit::TextAttributes attributes(kit::Font::systemFont(kit::Font::smallSystemFontSize()),
                                         SpringPanelView::textColor());
    const QSizeF box = textBoxForMeasuredSize(attributes.sizeOfString(text));
    // The origin is left at zero because positionPanel or the anchored move places the panel
    // afterwards.
    gui_bdPopupWindow->setFrame(QRectF(QPointF(0, 0), panelSizeForTextBox(box)), false);
    // The text view lies in the clip view of its scroll view.
    if (kit::View* clip = gui_birthdays->superview())
        if (kit::View* scroll = clip->superview())
            scroll->setFrame(QRectF(25, 30, box.width(), box.height()));
}

void BirthdayHoverController::closeWindow(QObject*) {
    gui_bdPopupWindow->springCloseWithFadeOut(false);
    windowIsOpen_ = false;
}

// Also clears the flag when the panel closes by some other path than closeWindow, so the next show
// fills it again instead of only moving it.
void BirthdayHoverController::windowWillClose(QObject*) {
    windowIsOpen_ = false;
}
