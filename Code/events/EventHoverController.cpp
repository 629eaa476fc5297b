/*
 * Shows one event's details card in a spring panel beside the event's box, with Close, Edit and
 * Week buttons, and keeps a single hover for the whole program. The first controller built
 * registers itself as the shared one, and sharedWinController asks for its window so loadWindow
 * builds the panel, the scroll view, the EventHoverView card and the buttons. A show call stores
 * the record, view and rectangle, fills the card through setupEntries and places the panel at the
 * rectangle on screen. The panel closes on another panel's "Close Hover Panels" notification, on
 * its buttons, or when its opener lets go while the pointer is off the panel. Preference flags
 * live in file-level statics and are read only by loadPreferences.
 */
#include "events/EventHoverController.h"

#include "data/Calendar.h"
#include "data/MyDate.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "events/EventHoverView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Button.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "shell/HoverPanels.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "weekview/WeekView.h"
#include "yearview/YearViewScroller.h"

#include <algorithm>

namespace {

// Null until a controller is built; the constructor sets it and the destructor clears it.
EventHoverController* EHC_sharedWinController = nullptr;
QVariantMap EHC_prefs;
// These flags stay false until loadPreferences runs. Each card fill reads them again.
bool EHC_defaultOpensToRight = false;
bool EHC_showsUID = false;
bool EHC_showsTimestamp = false;
bool EHC_showsCalendar = false;

// A function-local static, so the services exist on first use whatever the start-up order is.
EventHoverController::Services& mutableServices() {
    static EventHoverController::Services services;
    return services;
}

// The buttons' bottom offset and height inside the panel view, in points.
constexpr double kButtonY = 22;
constexpr double kButtonHeight = 24;

QString text(const char* key) {
    return foundation::localized(QString::fromLatin1(key));
}

// Events whose location starts with EventDay::kZoltPrefix; a null record or event gives false.
bool isOwnKindOfEvent(const EventDayPtr& record) {
    return record && record->event() &&
           record->event()->location().startsWith(EventDay::kZoltPrefix);
}

// Gives 0 when there is no record or no calendar, so callers need no null checks.
int calendarTypeOf(const EventDayPtr& record) {
    return record && record->calendar() ? record->calendar()->calendarType() : 0;
}

// Marks, notes, holidays and marker-store events are not edited from the
// hover; ordinary events open the editor, birthdays their list.
bool canEdit(const EventDayPtr& record) {
    // A null record gives false even though the type falls back to 0.
    const int type = calendarTypeOf(record);
    return record && record->event() && !isOwnKindOfEvent(record) &&
           (type == Calendar::kTypeNormal || type == Calendar::kTypeBirthday);
}

// The action is a slot name; the controller declares these slots Q_INVOKABLE so they can be found
// by name.
kit::Button* pushButton(const QString& title, const QRectF& frame, EventHoverController* target,
                        const char* action) {
    auto* button = new kit::Button(frame);
    button->setTitle(title);
    button->setTarget(target);
    button->setAction(action);
    return button;
}

}  // namespace

void EventHoverController::changeServices(const std::function<void(Services&)>& change) {
    change(mutableServices());
}

const EventHoverController::Services& EventHoverController::services() {
    return mutableServices();
}

EventHoverController* EventHoverController::sharedWinController() {
    // The constructor stores the new controller in EHC_sharedWinController, so the result need not
    // be kept here.
    if (!EHC_sharedWinController) {
        auto* controller = new EventHoverController();
        // Asking for the window builds the panel now (loadWindow), so later calls find its views
        // in place.
        controller->window();
    }
    return EHC_sharedWinController;
}

EventHoverController* EventHoverController::existingWinController() {
    return EHC_sharedWinController;
}

void EventHoverController::resetSharedWinController() {
    // Deleting when no hover exists does nothing.
    delete EHC_sharedWinController;  // its destructor forgets it
}

// The map is copied into EHC_prefs and the four flags are snapshots. A preference changed later
// shows only after this runs again.
void EventHoverController::loadPreferences() {
    EHC_prefs = foundation::Defaults::standard().dictionaryForKey(PrefGroups::weekView);
    appPref prefs = appPref::fromMap(EHC_prefs);
    EHC_defaultOpensToRight = prefs.boolForKey(WeekViewPrefs::popupOpensRight);
    EHC_showsUID = prefs.boolForKey(WeekViewPrefs::eventInfoShowsUID);
    EHC_showsTimestamp = prefs.boolForKey(WeekViewPrefs::eventInfoShowsTimeStamp);
    EHC_showsCalendar = prefs.boolForKey(WeekViewPrefs::eventInfoShowsCalendar);
}

void EventHoverController::updatePreferences() {
    loadPreferences();
}

bool EventHoverController::defaultOpensToRight() {
    return EHC_defaultOpensToRight;
}
bool EventHoverController::showsUID() {
    return EHC_showsUID;
}
bool EventHoverController::showsTimestamp() {
    return EHC_showsTimestamp;
}
bool EventHoverController::showsCalendar() {
    return EHC_showsCalendar;
}

namespace {

// The hover as the lower layers reach it: the one hover, made on the first
// request to show it.
class EventHoverReach final : public EventHoverHooks {
public:
    bool windowOpen() const override {
        // Only existing hovers are asked, so checking, closing, scrolling or moving never creates
        // one; only showing does.
        EventHoverController* hover = EventHoverController::existingWinController();
        return hover && hover->windowOpen();
    }
    void showWindowForEventAtRectInView(const EventDayPtr& event, const QRectF& rect,
                                        kit::View* anchor) override {
        // The first show builds the hover and its panel.
        EventHoverController::sharedWinController()->showWindowForEventAtRectInView(event, rect,
                                                                                    anchor);
    }
    void closeWindow(QObject* sender) override {
        if (EventHoverController* hover = EventHoverController::existingWinController())
            hover->closeWindow(sender);
    }
    void closeWindowUnlessPointerOn(QObject* sender) override {
        if (EventHoverController* hover = EventHoverController::existingWinController())
            hover->closeWindowUnlessPointerOn(sender);
    }
    bool scrollNotify(const kit::Event& event) override {
        EventHoverController* hover = EventHoverController::existingWinController();
        return hover && hover->scrollNotify(event);
    }
    void originatingViewMoved() override {
        if (EventHoverController* hover = EventHoverController::existingWinController())
            hover->originatingViewMoved();
    }
    void loadPreferences() override { EventHoverController::loadPreferences(); }
    void updatePreferences() override { EventHoverController::updatePreferences(); }
};

}  // namespace

std::shared_ptr<EventHoverHooks> EventHoverController::hooks() {
    // Each call returns a new stateless adapter; all state stays in the shared controller.
    return std::make_shared<EventHoverReach>();
}

// awakeFromNib: the first hover made is the one hover.
EventHoverController::EventHoverController() {
    // Only the first controller built becomes the shared one; later ones are never registered.
    if (!EHC_sharedWinController) EHC_sharedWinController = this;
    foundation::MainThreadObserver::observe(this, closeHoverPanelsNotification, nullptr,
                                            [this](const foundation::Notification& n) {
                                                // The hover ignores its own posts (object == this).
                                                // It closes with a null sender so that closeWindow's
                                                // self-check does not block the close.
                                                if (n.object != this) closeWindow(nullptr);
                                            });
}

EventHoverController::~EventHoverController() {
    // A controller that never became shared leaves the shared pointer alone.
    if (EHC_sharedWinController == this) EHC_sharedWinController = nullptr;
}

SpringPanel* EventHoverController::panel() {
    // window() builds the panel on first use; until then gui_eventsPopupWindow is null.
    window();
    return gui_eventsPopupWindow;
}

kit::Window* EventHoverController::loadWindow() {
    const double visible = EventHoverView::kMinimumHeight;
    // The panel starts with room for a card of minimum height plus the chrome (81) above and below
    // it.
    auto* panel = new SpringPanel(QRectF(0, 0, kPanelWidth, visible + kChromeHeight));
    // The hover must never take keyboard focus from the view the pointer rests on.
    panel->setCanBecomeKeyWindow(false);
    panel->setFrameAutosaveName(QStringLiteral("(Event Details Popup)"));
    gui_eventsPopupWindow = panel;
    gui_springView = panel->panelView();
    // The pointer on the panel keeps it open after it left the event.
    gui_springView->addTrackingArea(kit::TrackingArea::create(
        QRectF(),
        kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveAlways |
            kit::TrackingArea::InVisibleRect,
        this));

    // The card scrolls inside a viewport at (kScrollX, kScrollY); setupEntries later resizes both
    // to the event.
    gui_scrollView =
        new kit::ScrollView(QRectF(kScrollX, kScrollY, EventHoverView::kCardWidth, visible));
    gui_scrollView->setDrawsBackground(false);
    gui_scrollView->setHasVerticalScroller(true);
    gui_scrollView->setAutohidesScrollers(true);
    gui_view = new EventHoverView(QRectF(0, 0, EventHoverView::kCardWidth, visible));
    gui_scrollView->setDocumentView(gui_view);
    gui_springView->addSubview(gui_scrollView);

    // Buttons are laid out from the card's right edge: Edit spans right-80 to right, Week spans
    // right-176 to right-84, leaving a 4-point gap between them.
    const double right = kScrollX + EventHoverView::kCardWidth;
    gui_closeButton =
        pushButton(text("ehcCloseButton"), QRectF(kScrollX, kButtonY, 80, kButtonHeight), this,
                   "cancelClicked");
    gui_editButton =
        pushButton(text("ehcEditButton"), QRectF(right - 80, kButtonY, 80, kButtonHeight), this,
                   "editClicked");
    gui_weekButton =
        pushButton(text("ehcWeekButton"), QRectF(right - 176, kButtonY, 92, kButtonHeight), this,
                   "showWeekClicked");
    // Week stays hidden until a caller asks for it through setShowWeekButton.
    gui_weekButton->setHidden(true);
    for (kit::Button* button :
         {gui_closeButton.data(), gui_editButton.data(), gui_weekButton.data()})
        gui_springView->addSubview(button);
    _windowIsOpen = false;
    panelDrawsAnchor = true;
    return panel;
}

QRectF EventHoverController::referenceRectOnScreen() const {
    // A view that is gone (the QPointer is null) leaves the stored rectangle as it is.
    if (!theView) return origRect;
    kit::Window* host = theView->window();
    // A null target converts to the window's coordinates; without a window those are returned
    // instead of screen ones.
    const QRectF inWindow = theView->convertRectToView(origRect, nullptr);
    return host ? host->convertRectToScreen(inWindow) : inWindow;
}

void EventHoverController::showWindowForEventAtRectInView(const EventDayPtr& record,
                                                          const QRectF& rect, kit::View* view) {
    SpringPanel* p = panel();
    // A null record or a missing panel leaves the current hover as it was.
    if (!record || !p) return;
    // The former record is kept so an open hover can tell a new occurrence from the same one.
    const EventDayPtr previous = theEvent;
    theEvent = record;
    theView = view;
    origRect = rect;
    // A new show cancels a pending close-on-leave from closeWindowUnlessPointerOn.
    closesWhenPointerLeaves_ = false;
    setDrawsAnchor(true);
    p->setReferenceRectOnScreen(referenceRectOnScreen());
    p->setOpeningDirection(EHC_defaultOpensToRight ? SpringPanel::Right : SpringPanel::Left);
    p->setCanBecomeKeyWindow(false);
    gui_editButton->setHidden(!canEdit(record));
    // Every show hides Week, so setShowWeekButton must be called after this method.
    gui_weekButton->setHidden(true);

    if (!_windowIsOpen) {
        // Other panels are told to close before this one opens; the hover's own observer ignores
        // this post.
        foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
        setupEntries();
        p->positionPanel();
        p->springOpenWithFadeIn(false);
        _windowIsOpen = true;
        return;
    }
    // The same record from another rectangle only moves the panel; another
    // occurrence of a series is refilled, as it has its own dates.
    if (!EventDay::sameOccurrence(previous, record)) setupEntries();
    p->positionPanelKeepingAnchorAnimateMove(true, true);
}

// Unlike a show for an event, this neither positions the panel nor changes its anchor. It fills
// the card before posting, and only when the hover was closed.
void EventHoverController::showWindow(QObject*) {
    SpringPanel* p = panel();
    if (!p) return;
    if (!_windowIsOpen) {
        setupEntries();
        foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    }
    p->orderFront();
    _windowIsOpen = true;
}

void EventHoverController::setupEntries() {
    SpringPanel* p = panel();
    if (!p) return;
    gui_view->setShowsUIDShowsTimestampShowsCalendar(EHC_showsUID, EHC_showsTimestamp,
                                                     EHC_showsCalendar);
    // setEvent gives the card's full height. The panel shows at most kMaxVisibleHeight of it, and
    // the rest scrolls. A card 40 points taller than the limit gives a panel of kMaxVisibleHeight
    // + 81 and 40 points of scrolling.
    const double h = gui_view->setEvent(theEvent);
    const double v = std::min(h, EventHoverView::kMaxVisibleHeight);
    const QRectF frame = p->frame();
    // The panel keeps its origin and takes the fixed width.
    p->setFrame(QRectF(frame.x(), frame.y(), kPanelWidth, v + kChromeHeight), false);
    const QRectF card(0, 0, EventHoverView::kCardWidth, h);
    gui_view->setFrame(card);
    // The text views are rebuilt for the new height, as their tops are measured from the card's
    // top edge.
    gui_view->setTextViewsForRect(card);
    gui_scrollView->setFrame(QRectF(kScrollX, kScrollY, EventHoverView::kCardWidth, v));
    gui_view->scrollToTop();
    gui_view->setNeedsDisplay(true);
}

void EventHoverController::reaim() {
    // A closed hover is not moved; it is placed again when it next opens.
    if (!_windowIsOpen || !gui_eventsPopupWindow) return;
    gui_eventsPopupWindow->setReferenceRectOnScreen(referenceRectOnScreen());
    gui_eventsPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

void EventHoverController::updateAnchorToRect(const QRectF& rect) {
    // While closed, the rectangle is dropped, not stored.
    if (!_windowIsOpen) return;
    origRect = rect;
    reaim();
}

void EventHoverController::originatingViewMoved() {
    reaim();
}

void EventHoverController::setDrawsAnchor(bool draws) {
    if (gui_springView) {
        gui_springView->setDrawsAnchor(draws);
        gui_springView->setNeedsDisplay(true);
    }
    // The flag is kept even before the panel exists.
    panelDrawsAnchor = draws;
}

void EventHoverController::setShowWeekButton(bool show) {
    // Builds the panel first, so the button exists to be shown.
    window();
    if (gui_weekButton) gui_weekButton->setHidden(!show);
}

void EventHoverController::closeWindow(QObject* sender) {
    // Calls from the hover itself, or while already closed, do nothing.
    if (sender == this || !_windowIsOpen) return;
    closesWhenPointerLeaves_ = false;
    if (gui_eventsPopupWindow) gui_eventsPopupWindow->springCloseWithFadeOut(false);
    _windowIsOpen = false;
}

void EventHoverController::closeWindowUnlessPointerOn(QObject* sender) {
    if (!_windowIsOpen) return;
    // With the pointer on the panel, the close waits for mouseExited.
    if (pointerOnPanel_)
        closesWhenPointerLeaves_ = true;
    else
        closeWindow(sender);
}

// Called through the tracking area added in loadWindow.
void EventHoverController::mouseEntered(const kit::Event&) {
    pointerOnPanel_ = true;
}

void EventHoverController::mouseExited(const kit::Event&) {
    pointerOnPanel_ = false;
    // Closes here only if an opener asked for the close while the pointer was on the panel.
    if (closesWhenPointerLeaves_) closeWindow(nullptr);
}

void EventHoverController::cancelClicked(QObject*) {
    closeWindow(nullptr);
}

void EventHoverController::editClicked(QObject*) {
    // The hover closes before the editor or sheet opens; theEvent stays set after closing, so the
    // record is still there.
    closeWindow(nullptr);
    const EventDayPtr record = theEvent;
    if (!canEdit(record)) return;
    if (calendarTypeOf(record) == Calendar::kTypeBirthday) {
        // With no birthday service set, Edit on a birthday does nothing.
        if (const auto& show = services().showBirthdayInSheet)
            show(record->calendar(), record->event()->title());
        return;
    }
    if (EventEditorHooks* editor = EventEditorHooks::shared())
        editor->showWindowForEvent(record->event(), this);
}

// The hover stays open; the main window jumps to the week of the event's start.
void EventHoverController::showWeekClicked(QObject*) {
    const EventDayPtr record = theEvent;
    MainWindowCtrl* ctrl = MainWindowCtrl::existingWinController();
    if (!record || !record->event() || !ctrl) return;
    ctrl->showWeekOfDay(MyDate::dateWithNSDate(record->event()->startDate()));
    // Only ordinary events of a normal calendar are highlighted. Birthdays, holidays and this
    // program's own events only change the week shown.
    if (isOwnKindOfEvent(record) || calendarTypeOf(record) != Calendar::kTypeNormal) return;
    if (auto* week = qobject_cast<WeekView*>(ctrl->currentWeekView()))
        week->highlightCalEvent(record->event());
}

bool EventHoverController::scrollNotify(const kit::Event& event) {
    // False lets the week view handle the wheel itself.
    if (!_windowIsOpen || !gui_scrollView) return false;
    gui_scrollView->scrollWheel(event);
    return true;
}
