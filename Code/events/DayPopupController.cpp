/*
 * Runs the one day popup. A lazily built controller behind a weak global pointer owns a spring
 * panel with a title, a close button, notes, a scrolling timed-events list, the full-day list,
 * step buttons and a colour checkbox. Lower layers reach it through DayPopupReach, which creates
 * the controller only to show it. showWindowForCellInView records the year view and cell, and
 * setupEntries then fills the title, the notes and both lists from that cell and sizes the panel.
 * Scrolling maps a value from 0 to 1 onto the events list's offset.
 */
#include "events/DayPopupController.h"

#include "data/CalendarSources.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "events/DPEventsView.h"
#include "events/DPFulldayView.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Animation.h"
#include "platform/kit/Button.h"
#include "platform/kit/Color.h"
#include "platform/kit/Font.h"
#include "platform/kit/Geometry.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/Scroller.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "shell/HoverPanels.h"
#include "shell/MainWindowCtrl.h"
#include "shell/SpringPanel.h"
#include "shell/SpringPanelView.h"
#include "yearview/YearView.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {

// Weak pointer: it reads null once the controller is deleted, and the next sharedWinController
// call builds a new one.
QPointer<DayPopupController> DPC_sharedWinController;
// The year view preference group, kept for setShowColors to write back.
QVariantMap DPC_prefs;
bool DPC_defaultOpensToRight = false;
// Loaded by loadPreferences and read by every filling, whichever controller is current.
bool DPC_useCalendarColors = false;

constexpr double kPanelWidth = 302.0;
constexpr double kListX = 30.0;
constexpr double kListWidth = 242.0;
constexpr double kEventsViewWidth = 222.0;
// Lists and notes start above the button row, which reaches from y 24 to 46.
constexpr double kListBottom = 62.0;
constexpr double kNotesY = 53.0;
constexpr double kFulldayRowHeight = 18.0;
constexpr double kScrollAnimationSeconds = 0.5;

// Never creates a controller, so hooks that only close, reload or scroll do nothing before the
// first show.
DayPopupController* existing() {
    return DPC_sharedWinController.data();
}

}  // namespace

// -- The one controller --------------------------------------------------------

DayPopupController* DayPopupController::sharedWinController() {
    foundation::requireMainThread("DayPopupController::sharedWinController");
    if (!DPC_sharedWinController) {
        DPC_sharedWinController = new DayPopupController();
        DPC_sharedWinController->window();
    }
    return DPC_sharedWinController;
}

// The delegate is cleared first so the closing panel calls nothing on the controller about to be
// deleted; the panel is deleted later, the controller at once, which nulls the shared pointer.
void DayPopupController::resetSharedWinController() {
    if (DayPopupController* popup = existing()) {
        if (SpringPanel* p = popup->gui_dayPopupWindow) {
            p->setDelegate(nullptr);
            p->orderOut();
            p->deleteLater();
        }
        delete popup;
    }
}

DayPopupController::DayPopupController() {
    loadPreferences();
}

// Drops the observers, so no notification reaches a deleted controller.
DayPopupController::~DayPopupController() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

namespace {

// The day popup as the lower layers reach it: the one controller, made on the
// first request to show it.
class DayPopupReach final : public DayPopupHooks {
public:
    bool windowOpen() const override { return existing() && existing()->windowOpen(); }
    void showWindowForCellInView(const YearViewCellPtr& cell, YearView* page) override {
        DayPopupController::sharedWinController()->showWindowForCellInView(cell, page);
    }
    void closeWindow(YearView* page) override {
        if (DayPopupController* popup = existing()) popup->closeWindow(page);
    }
    void reloadData() override {
        if (DayPopupController* popup = existing()) popup->reloadData();
    }
    bool scrollNotify(const kit::Event& event) override {
        DayPopupController* popup = existing();
        return popup && popup->scrollNotify(event);
    }
    void originatingViewMoved() override {
        if (DayPopupController* popup = existing()) popup->originatingViewMoved();
    }
    void loadPreferences() override { DayPopupController::loadPreferences(); }
    void updatePreferences() override { DayPopupController::updatePreferences(); }
    std::optional<kit::Event> keyPressed(const kit::Event& event) override {
        DayPopupController* popup = existing();
        // Without a controller the key is handed back unhandled.
        return popup ? popup->keyPressed(event) : std::optional<kit::Event>(event);
    }
};

}  // namespace

std::shared_ptr<DayPopupHooks> DayPopupController::hooks() {
    return std::make_shared<DayPopupReach>();
}

// -- Preferences -----------------------------------------------------------------

void DayPopupController::loadPreferences() {
    // updatePreferences does nothing more than this reload of both flags from the year view group.
    DPC_prefs = foundation::Defaults::standard().dictionaryForKey(PrefGroups::yearView);
    appPref prefs = appPref::fromMap(DPC_prefs);
    DPC_defaultOpensToRight = prefs.boolForKey(YearViewPrefs::popupOpensRight);
    DPC_useCalendarColors = prefs.boolForKey(YearViewPrefs::popupUseCalendarColors);
}

void DayPopupController::updatePreferences() {
    loadPreferences();
}

bool DayPopupController::defaultOpensToRight() {
    return DPC_defaultOpensToRight;
}

bool DayPopupController::useCalendarColors() {
    return DPC_useCalendarColors;
}

// -- The panel -------------------------------------------------------------------

SpringPanel* DayPopupController::panel() {
    return qobject_cast<SpringPanel*>(window());
}

kit::Window* DayPopupController::loadWindow() {
    auto* p = new SpringPanel(QRectF(0, 0, kPanelWidth, kPanelHeight));
    gui_dayPopupWindow = p;
    kit::View* content = p->contentView();
    // Each button targets this controller and goes into gui_buttons, where buttonForAction looks
    // for it.
    const auto button = [&](const QRectF& frame, const QString& title, const QByteArray& action,
                            kit::Button::Type type = kit::Button::Type::Push) {
        auto* b = new kit::Button(frame, type);
        b->setTitle(title);
        b->setTarget(this);
        b->setAction(action);
        content->addSubview(b);
        gui_buttons.push_back(b);
        return b;
    };

    // Title and close button along the top; each filling puts them there, as
    // the panel's height changes with the notes and its springing.
    gui_dayTitle = kit::TextField::labelWithString(
        QString(), QRectF(kListX + 18, kPanelHeight - 46, kListWidth - 36, 18));
    gui_dayTitle->setAlignment(kit::TextAlignment::Center);
    gui_dayTitle->setTextFont(kit::Font::boldSystemFont(kit::Font::systemFontSize()));
    content->addSubview(gui_dayTitle);
    // Placed for the panel's full height; setupEntries moves the title and this button when the
    // height changes.
    kit::Button* close = button(QRectF(kListX - 4, kPanelHeight - 46, 20, 18),
                                QString(QChar(0x00D7)), "cancelPopup");
    gui_closeButton = close;

    gui_notesScrollView = new kit::ScrollView(QRectF(kListX, kNotesY, kListWidth, kNotesHeight));
    gui_notesScrollView->setDrawsBackground(false);
    gui_notes = new kit::TextView(QRectF(0, 0, kListWidth, kNotesHeight));
    gui_notes->setEditable(false);
    gui_notes->setDrawsBackground(false);
    gui_notes->setTextColor(SpringPanelView::textColor());
    gui_notes->setVerticallyResizable(true);
    gui_notesScrollView->setDocumentView(gui_notes);
    gui_notesScrollView->setHidden(true);
    content->addSubview(gui_notesScrollView);

    gui_eventsScrollView =
        new kit::ScrollView(QRectF(kListX, kListBottom, kListWidth, kListHeight));
    gui_eventsScrollView->setDrawsBackground(false);
    gui_eventsScrollView->setAutohidesScrollers(false);
    gui_eventsView = new DPEventsView(QRectF(0, 0, kEventsViewWidth, DPEventsView::kViewHeight));
    gui_eventsScrollView->setDocumentView(gui_eventsView);
    content->addSubview(gui_eventsScrollView);
    // Starts 2 points high on top of the events list; setupEntries gives it its real height.
    gui_fulldayView = new DPFulldayView(QRectF(kListX, kListBottom + kListHeight, kListWidth, 2));
    content->addSubview(gui_fulldayView);

    // The steps, the week and the colour switch along the bottom, a little
    // wider than the lists.
    const double x = kListX - 10, y = 24, h = 22;
    button(QRectF(x, y, 22, h), QStringLiteral("\u00AB"), "gotoPreviousMonth");
    button(QRectF(x + 23, y, 22, h), QStringLiteral("\u2039"), "gotoPreviousDay");
    button(QRectF(x + 46, y, 44, h), foundation::localized(QStringLiteral("tbWeek"), "Week"),
           "gotoWeek");
    button(QRectF(x + 91, y, 22, h), QStringLiteral("\u203A"), "gotoNextDay");
    button(QRectF(x + 114, y, 22, h), QStringLiteral("\u00BB"), "gotoNextMonth");
    // The checkbox reaches from x + 140 to 18 points short of the panel's right edge: 160 to 284,
    // so 124 wide.
    gui_useCalendarColors =
        button(QRectF(x + 140, y, kPanelWidth - 18 - (x + 140), h),
               foundation::localized(QStringLiteral("wvcmShowColors"), "Colors"), "setShowColors",
               kit::Button::Type::Checkbox);
    // Its label is read on the panel's box.
    if (QWidget* box = gui_useCalendarColors->hostedWidget()) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, SpringPanelView::textColor());
        palette.setColor(QPalette::ButtonText, SpringPanelView::textColor());
        box->setPalette(palette);
    }
    // Called once every view exists, since it hooks up the panel's delegate and the observers.
    awakeFromNib();
    return p;
}

void DayPopupController::awakeFromNib() {
    windowIsOpen_ = false;
    gui_dayPopupWindow->setDelegate(this);
    gui_dayPopupWindow->setFrameAutosaveName(QStringLiteral("(Day Info Popup)"));
    // Any sender but this controller closes the popup, because closeWindow ignores a sender equal
    // to itself.
    foundation::MainThreadObserver::observe(this, closeHoverPanelsNotification, nullptr,
                                            [this](const foundation::Notification& n) {
                                                // The object is the opener; the popup's own opening
                                                // is no reason to close.
                                                closeWindow(n.object == this ? this : nullptr);
                                            });
    foundation::MainThreadObserver::observe(
        this, CalendarSources::calendarSelectionChangedNotification, nullptr,
        [this](const foundation::Notification& n) { calendarSelectionChange(n); });
}

kit::Button* DayPopupController::buttonForAction(const QByteArray& action) const {
    for (const auto& b : gui_buttons)
        if (b && b->action() == action) return b;
    return nullptr;
}

// -- Opening and closing -----------------------------------------------------------

QRectF DayPopupController::referenceRectOnScreen() const {
    // Empty without a cell or a year view to measure from.
    if (!currentYVCell || !currentYearView_) return QRectF();
    return currentYearView_->convertRectToScreen(currentYVCell->inset());
}

void DayPopupController::showWindowForCellInView(const YearViewCellPtr& cell, YearView* view) {
    SpringPanel* p = panel();
    if (!p) return;
    currentYearView_ = view;
    currentYVCell = cell;
    p->setReferenceRectOnScreen(referenceRectOnScreen());
    p->setCanBecomeKeyWindow(false);
    p->setOpeningDirection(DPC_defaultOpensToRight ? SpringPanel::Right : SpringPanel::Left);
    // On first opening, other hover panels close and the panel is reset to full size, filled,
    // placed and sprung open; when already open, it is refilled and slid to the new cell's anchor.
    if (!windowIsOpen_) {
        foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
        // A closed panel may be left at the size it shrank to; it opens at its own.
        QRectF frame = p->frame();
        frame.setSize(QSizeF(kPanelWidth, kPanelHeight));
        p->setFrame(frame, false);
        setupEntries();
        p->positionPanel();
        windowIsOpen_ = true;
        p->springOpenWithFadeIn(false);
    } else {
        setupEntries();
        p->positionPanelKeepingAnchorAnimateMove(true, true);
    }
    // The panel never becomes key: the main window keeps the keys, which its
    // key monitor hands here first.
    p->orderFront();
}

void DayPopupController::showWindow(QObject*) {
    SpringPanel* p = panel();
    if (!p) return;
    const bool wasOpen = windowIsOpen_;
    // Only a closed popup is refilled; an open one keeps its entries.
    if (!wasOpen) setupEntries();
    p->orderFront();
    // Sent by the popup itself, the notice closes every other popup but not
    // this one, so a popup already open stays open.
    foundation::NotificationCenter::defaultCenter().post(closeHoverPanelsNotification, this);
    windowIsOpen_ = true;
}

void DayPopupController::reloadData(QObject*) {
    if (windowIsOpen_) setupEntries();
}

void DayPopupController::calendarSelectionChange(const foundation::Notification&) {
    if (windowIsOpen_) setupEntries();
}

// A request from the popup itself is ignored, and a closed popup is left alone.
void DayPopupController::closeWindow(QObject* sender) {
    if (sender == this || !windowIsOpen_) return;
    if (SpringPanel* p = gui_dayPopupWindow) p->springCloseWithFadeOut(false);
    windowIsOpen_ = false;
}

// The panel's delegate callback, so the flag also follows a close started elsewhere.
void DayPopupController::windowWillClose(QObject*) {
    windowIsOpen_ = false;
}

void DayPopupController::originatingViewMoved() {
    if (!windowIsOpen_ || !gui_dayPopupWindow) return;
    gui_dayPopupWindow->setReferenceRectOnScreen(referenceRectOnScreen());
    gui_dayPopupWindow->positionPanelKeepingAnchorAnimateMove(true, true);
}

// -- Filling -----------------------------------------------------------------------

int DayPopupController::numberOfFulldayEvents() const {
    // Uses the same rule the full-day view uses to pick its rows, so the reserved height matches
    // what it draws.
    if (!currentYVCell) return 0;
    const YearViewCell::EventListPtr list = currentYVCell->events();
    return int(std::count_if(list->begin(), list->end(), &DPFulldayView::listsRecord));
}

std::vector<DayEventLayout::TimedEvent> DayPopupController::sortEvents(
    const YearViewCell::EventList& list) {
    return DayEventLayout::layoutDay(list);
}

void DayPopupController::setupEntries() {
    SpringPanel* p = gui_dayPopupWindow;
    if (!p || !currentYVCell) return;
    const YearViewCellPtr cell = currentYVCell;
    // Month names come from keys numbered by month, with an empty fallback.
    if (const MyDatePtr date = cell->cellDate()) {
        const QString month = foundation::localized(
            QStringLiteral("shortMonthText%1").arg(date->monthNum()), QString());
        gui_dayTitle->setStringValue(QStringLiteral("%1, %2. %3. %4")
                                         .arg(cell->dayName())
                                         .arg(date->dayNum())
                                         .arg(month)
                                         .arg(date->yearNum()));
    }

    // With notes the panel grows by half the notes box, downwards: its top
    // edge stays where it is.
    QRectF frame = p->frame();
    const double notesGrowth = std::floor(kNotesHeight / 2);
    double listY = kListBottom, listHeight = kListHeight;
    // With notes, the panel gains floor(kNotesHeight / 2) in height; y drops by the same amount,
    // so y + height stays put.
    if (cell->hasNotes()) {
        gui_notes->setString(cell->notesText());
        gui_notesScrollView->setHidden(false);
        const double height = kPanelHeight + notesGrowth;
        if (frame.height() != height) {
            frame.setY(frame.y() - (height - frame.height()));
            frame.setHeight(height);
            p->setFrame(frame, true);
        }
        gui_notesScrollView->setFrame(QRectF(kListX, kNotesY, kListWidth, kNotesHeight));
        listY = kListBottom + kNotesHeight;
        // The lists move up by the whole notes box, but the panel grew by only half of it, so they
        // lose the other half of their height.
        listHeight = kListHeight - notesGrowth;
    } else {
        gui_notesScrollView->setHidden(true);
        // Shrinking back keeps y + height unchanged as well.
        if (frame.height() > kPanelHeight) {
            frame.setY(frame.y() + (frame.height() - kPanelHeight));
            frame.setHeight(kPanelHeight);
            p->setFrame(frame, true);
        }
    }

    // The title and close button sit 46 points below the panel's current top.
    const double top = p->frame().height() - 46;
    gui_dayTitle->setFrame(QRectF(kListX + 18, top, kListWidth - 36, 18));
    if (gui_closeButton) gui_closeButton->setFrame(QRectF(kListX - 4, top, 20, 18));

    const int n = numberOfFulldayEvents();
    // Example: 0 entries give a 2-point strip, and 3 entries within the limit give 3 × 18 + 2 =
    // 56; the events list gets the rest.
    const double fulldayHeight = std::min(n, kMaxFulldayRows) * kFulldayRowHeight + 2;
    eventsScrollViewHeight_ = listHeight - fulldayHeight;
    gui_eventsScrollView->setFrame(QRectF(kListX, listY, kListWidth, eventsScrollViewHeight_));
    gui_fulldayView->setFrame(
        QRectF(kListX, listY + eventsScrollViewHeight_, kListWidth, fulldayHeight));
    // Gets the full count, so the view shows the more line when n exceeds the limit.
    gui_fulldayView->setMaxEntriesTotal(kMaxFulldayRows, n);

    // 24 hours of 50 points and 15 more.
    gui_eventsView->initWithFrame(QRectF(0, 0, kEventsViewWidth, DPEventsView::kViewHeight));
    const bool doubleStrike =
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::general))
            .boolForKey(GeneralPrefs::antialiaseTextDoublestrike);
    // Both lists take the double-strike preference and the colour flag on every filling.
    for (DPListView* view : {static_cast<DPListView*>(gui_eventsView.data()),
                             static_cast<DPListView*>(gui_fulldayView.data())}) {
        view->setDoubleStrike(doubleStrike);
        view->setUseCalendarColors(DPC_useCalendarColors);
    }
    const YearViewCell::EventListPtr list = cell->events();
    gui_eventsView->setDate(cell->cellDate());
    gui_eventsView->setEvents(sortEvents(*list));
    // The full-day view gets the whole list and filters it itself.
    gui_fulldayView->setEvents(*list);

    // Runs after the list height is known, since the scroll target subtracts it.
    scrollToFirstEvent();
    gui_eventsView->setNeedsDisplay(true);
    gui_fulldayView->setNeedsDisplay(true);
    gui_useCalendarColors->setState(DPC_useCalendarColors ? kit::Button::On : kit::Button::Off);
}

void DayPopupController::scrollToFirstEvent() {
    if (!gui_eventsView) return;
    // 8:00 at the top when no event starts later in the day.
    double hours = 16;
    const MyDatePtr day = currentYVCell ? currentYVCell->cellDate() : nullptr;
    // Takes the first timed event in layout order that starts after the day's own date; events
    // begun on earlier days and full-day ones are passed over.
    for (const DayEventLayout::TimedEvent& entry : gui_eventsView->events()) {
        const EventDayPtr& record = entry.record;
        if (!record || !record->event() || record->fulldayEvent()) continue;
        const QDateTime start = record->event()->startDate();
        if (day && start <= day->nsDate()) continue;
        const MyDate local(start);
        // Hours counted up from the document's bottom, where the day ends: 9:30 gives 24 − 9 − 0.5
        // = 14.5, and the default 16 stands for 8:00.
        hours = 24 - local.hourNum() - local.minuteNum() / 60.0;
        break;
    }
    const double y = hours * DPEventsView::kHourHeight + 15;
    // Puts that point at the top of the visible area, never scrolling below offset 0.
    gui_eventsView->scrollPoint(QPointF(0, std::max(0.0, y - eventsScrollViewHeight_)));
}

// -- Scrolling ---------------------------------------------------------------------

void DayPopupController::scroll(double value) {
    if (!gui_eventsView) return;
    gui_eventsView->scrollPoint(
        QPointF(0, (1 - value) * (DPEventsView::kViewHeight - eventsScrollViewHeight_)));
}

// Blocks while the view moves from its present offset to the target on an ease-in-out curve over
// half a second. The weak view pointer skips frames once the view is gone, and the last call lands
// exactly on the target.
void DayPopupController::animatedScroll(double value) {
    if (!gui_eventsView || !gui_eventsScrollView) return;
    const double range = DPEventsView::kViewHeight - eventsScrollViewHeight_;
    const double from = gui_eventsScrollView->documentVisibleRect().y();
    const double to = (1 - value) * range;
    kit::Animation animation(kScrollAnimationSeconds, kit::Animation::Curve::EaseInOut);
    animation.setAnimationBlockingMode(kit::Animation::BlockingMode::Blocking);
    QPointer<DPEventsView> view = gui_eventsView;
    animation.progressHook = [view, from, to](kit::Animation& a, double) {
        if (view) view->scrollPoint(QPointF(0, from + (to - from) * a.currentValue()));
    };
    animation.startAnimation();
    if (view) view->scrollPoint(QPointF(0, to));
}

// Uses the scroller's value when there is one, else the inverse of scroll(); a list as tall as its
// document reads 0.
double DayPopupController::scrollValue() const {
    if (!gui_eventsScrollView) return 0;
    if (kit::Scroller* scroller = gui_eventsScrollView->verticalScroller())
        return scroller->doubleValue();
    const double range = DPEventsView::kViewHeight - eventsScrollViewHeight_;
    return range > 0 ? 1 - gui_eventsScrollView->documentVisibleRect().y() / range : 0;
}

// Each point of wheel delta moves the value by 1/50, clamped to 0..1: at 0.5, a deltaY of 10 gives
// 0.3. While the popup is open, every wheel event is taken.
bool DayPopupController::scrollNotify(const kit::Event& event) {
    if (!windowIsOpen_) return false;
    const double d = -event.deltaY();
    double v = scrollValue();
    if (d < 0) v = std::max(0.0, v + d / 50);
    if (d > 0) v = std::min(1.0, v + d / 50);
    scroll(v);
    return true;
}

// Returns nothing for a handled key and the event itself otherwise, including every key while
// closed.
std::optional<kit::Event> DayPopupController::keyPressed(const kit::Event& event) {
    if (!windowIsOpen_) return event;
    namespace K = kit::KeyCodes;
    switch (event.keyCode()) {
        case K::Space:
        case K::Escape:
            closeWindow(nullptr);
            break;
        case K::RightArrow:
            gotoNextMonth();
            break;
        case K::LeftArrow:
            gotoPreviousMonth();
            break;
        case K::UpArrow:
            gotoPreviousDay();
            break;
        case K::DownArrow:
            gotoNextDay();
            break;
        // Page keys move the value by 0.3, clamped like the wheel, and animate the move.
        case K::PageUp:
            animatedScroll(std::max(0.0, scrollValue() - 0.3));
            break;
        case K::PageDown:
            animatedScroll(std::min(1.0, scrollValue() + 0.3));
            break;
        default:
            return event;
    }
    return std::nullopt;
}

// -- Actions -----------------------------------------------------------------------

void DayPopupController::setShowColors(QObject*) {
    // The flag follows the checkbox; a missing checkbox turns colours off.
    DPC_useCalendarColors =
        gui_useCalendarColors && gui_useCalendarColors->state() == kit::Button::On;
    // The group is read afresh, so that only this key changes.
    auto& defaults = foundation::Defaults::standard();
    // Reading the group again before inserting keeps any other keys written since loading.
    DPC_prefs = defaults.dictionaryForKey(PrefGroups::yearView);
    DPC_prefs.insert(YearViewPrefs::popupUseCalendarColors, DPC_useCalendarColors);
    defaults.setObject(PrefGroups::yearView, DPC_prefs);
    for (DPListView* view : {static_cast<DPListView*>(gui_eventsView.data()),
                             static_cast<DPListView*>(gui_fulldayView.data())}) {
        if (!view) continue;
        view->setUseCalendarColors(DPC_useCalendarColors);
        view->setNeedsDisplay(true);
    }
}

// The year view does the stepping; without it or a date nothing happens.
void DayPopupController::stepTo(const MyDatePtr& date) {
    if (currentYearView_ && date) currentYearView_->advancePopupToDate(date);
}

void DayPopupController::gotoPreviousDay(QObject*) {
    if (currentYVCell && currentYVCell->cellDate()) stepTo(currentYVCell->cellDate()->prevDay());
}

void DayPopupController::gotoNextDay(QObject*) {
    if (currentYVCell && currentYVCell->cellDate()) stepTo(currentYVCell->cellDate()->nextDay());
}

void DayPopupController::gotoPreviousMonth(QObject*) {
    if (currentYVCell && currentYVCell->cellDate()) stepTo(currentYVCell->cellDate()->prevMonth());
}

void DayPopupController::gotoNextMonth(QObject*) {
    if (currentYVCell && currentYVCell->cellDate()) stepTo(currentYVCell->cellDate()->nextMonth());
}

void DayPopupController::gotoWeek(QObject*) {
    // Closes the popup before the year view switches to the week.
    closeWindow(nullptr);
    if (currentYearView_ && currentYVCell && currentYVCell->cellDate())
        currentYearView_->popupGotoWeek(currentYVCell->cellDate());
}

void DayPopupController::cancelPopup(QObject*) {
    closeWindow(nullptr);
}
