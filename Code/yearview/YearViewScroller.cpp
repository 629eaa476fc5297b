/*
 * Runs the year area's three-page carousel: the year before, the shown year and the year after sit
 * in slots 0, 1 and 2, and only slot 1 is visible and carries the context menu. makeNextPageAhead
 * can build the pages and indicator one at a time before setYearSubviews places them and
 * subscribes to selection, colour and date notifications. A year change either slides and rotates
 * the pages (moveViewsToYearThreaded) or, while the year pane is collapsed, rebuilds all three;
 * loadFirstUnloadedPage then fills the first page still lacking events, centre first. Filling a
 * page goes through the replaceable Services table, then the job hooks, then the year's event
 * loader. Preference, calendar, event and redraw requests are passed on to whichever of the three
 * pages exist.
 */
#include "yearview/YearViewScroller.h"

#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Color.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/Graphics.h"
#include "platform/kit/Image.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"
#include "shell/AppDelegate.h"
#include "shell/MainSplitView.h"
#include "shell/MainWindowCtrl.h"
#include "shell/WsSplitView.h"
#include "yearview/YVPageIndicator.h"
#include "yearview/YearView.h"

#include <QMenu>

namespace {

// A function-local static, so the table exists on first use whatever the static initialisation
// order; changeServices edits this same object in place and services() reads it.
YearViewScroller::Services& servicesStore() {
    static YearViewScroller::Services s;
    return s;
}

// Takes the first route available: a set Services entry, then the shared job hooks, then the
// loader for the page's year. Each `return fn(page)` returns void and ends the function, so only
// one route runs.
void startPopulatingView(YearView* page) {
    if (const auto& fn = YearViewScroller::services().startPopulatingView) return fn(page);
    if (YearPageJobHooks* jobs = YearPageJobHooks::shared()) return jobs->startPopulatingView(page);
    YearViewEventLoader::eventLoaderForYear(page->year())->startPopulatingView(page->model());
}

// Like startPopulatingView but with no job-hook step: a set entry, otherwise the year's loader
// fills the page's model on the calling thread.
void populateView(YearView* page) {
    if (const auto& fn = YearViewScroller::services().populateView) return fn(page);
    YearViewEventLoader::eventLoaderForYear(page->year())->populateView(page->model());
}

}  // namespace

// The callback gets the shared table itself, so it can set its own entries and leave the rest
// unchanged.
void YearViewScroller::changeServices(const std::function<void(Services&)>& change) {
    change(servicesStore());
}
const YearViewScroller::Services& YearViewScroller::services() {
    return servicesStore();
}

YearViewScroller::YearViewScroller(const QRectF& frame) : kit::View(frame) {
    // Resets the splitter and drag flags and loads the handle images before anything else uses
    // them.
    awakeFromNib();
    // No page exists yet, so setContextMenu only stores the menu; applyMenusAndVisibility hands it
    // to the centre page once pages are placed.
    setContextMenu(makeContextMenu());
    // The pages and their kept pictures are drawn anew in the other scheme.
    kit::ColorScheme::observe(this, [this] {
        // Before setYearSubviews every slot is null, so only the redisplay runs.
        for (int slot = 0; slot < 3; ++slot)
            if (YearView* page = yearView(slot)) page->updatePreferences();
        redisplay();
    });
}

YearViewScroller::~YearViewScroller() {
    // Removes the date-change observer that setYearSubviews registered and kept in tokens_.
    for (auto token : tokens_)
        foundation::NotificationCenter::defaultCenter().removeObserver(token);
    // Made ahead and never placed: nothing else owns them.
    for (QPointer<YearView>& page : aheadPages_) delete page.data();
    delete aheadIndicator_.data();
}

// -- Wiring

void YearViewScroller::awakeFromNib() {
    splitterIsUp = splitterIsDown = false;
    lastSplitterDragDirection = 0;
    lastViewDragDirection_ = 0;
    inLiveResize_ = false;
    isTrackingTouches_ = false;
    cache_splitterHandle = kit::Image::named(QStringLiteral("VerticalSplitButton"));
    cache_noHandle = kit::Image::named(QStringLiteral("VerticalSplitButton_disabled"));
}

void YearViewScroller::setWeekSubview(kit::View* weekView) {
    // Later calls reach the week view through get() or view(), which can be null, so each one
    // checks.
    gui_weekView = GuardedView<WeekPane>::of(weekView);
}

void YearViewScroller::setSplitSuperview(kit::View* splitView) {
    // qobject_cast gives null when the view is not a WsSplitView, leaving gui_splitView empty.
    gui_splitView = qobject_cast<WsSplitView*>(splitView);
}

void YearViewScroller::setRightSplitButton(kit::ImageView* imageView) {
    gui_rightScrollHandle = imageView;
}

void YearViewScroller::setYearButton(kit::View* button) {
    gui_yearButton = button;
    if (button) button->setEnabled(true);
}

void YearViewScroller::setWeekButton(kit::View* button) {
    gui_weekButton = button;
    if (button) button->setEnabled(true);
}

void YearViewScroller::setContextMenu(QMenu* menu) {
    gui_contextMenu = menu;
    // Only the centre page carries the menu; the side pages get null from applyMenusAndVisibility.
    if (gui_yearView1) gui_yearView1->setMenu(menu);
}

void YearViewScroller::exchangeWeekSubviewTo(kit::View* weekView) {
    // The stored pointer is replaced first so the forcedRedraw at the end reaches the new week
    // view; the split view and window controller are told only if present.
    gui_weekView = GuardedView<WeekPane>::of(weekView);
    if (auto* split = qobject_cast<MainSplitView*>(gui_splitView.data()))
        split->exchangeWeekSubviewTo(weekView);
    if (MainWindowCtrl* controller = MainWindowCtrl::sharedWinController())
        controller->exchangeWeekSubviewTo(weekView);
    if (WeekPane* week = gui_weekView.get()) week->forcedRedraw();
}

// -- Pages

QRectF YearViewScroller::slotFrame(int slot) const {
    const float w = float(frame().width());
    const float h = float(frame().height());
    // Slots sit one frame width apart with slot 1 at x = 0. For a 600 x 400 area, slot 0 starts at
    // x = -600 and slot 2 at x = 600, each 600 wide and 400 - 23 = 377 high from y = kBarHeight.
    return QRectF(double(w) * (slot - 1), kBarHeight, w, double(h) - kBarHeight);
}

QRectF YearViewScroller::indicatorFrame() const {
    // Full width and 22 high, at the same y as the pages.
    return QRectF(0, kBarHeight, float(frame().width()), 22);
}

// Any slot outside 0..2 gives null; slots can also be empty, so callers check the result.
YearView* YearViewScroller::yearView(int slot) const {
    switch (slot) {
        case 0:
            return gui_yearView0;
        case 1:
            return gui_yearView1;
        case 2:
            return gui_yearView2;
        default:
            return nullptr;
    }
}

kit::View* YearViewScroller::currentYearView() const {
    return gui_yearView1;
}
kit::View* YearViewScroller::pastYearView() const {
    return gui_yearView0;
}
kit::View* YearViewScroller::futureYearView() const {
    return gui_yearView2;
}

// Makes at most one page per call and returns true while one was made, so a caller can repeat
// until false. Slot order 1, 0, 2 gives year offsets 0, -1, +1. Once all three exist it makes the
// indicator and returns false; once pages are placed it returns false at once.
bool YearViewScroller::makeNextPageAhead() {
    if (gui_yearView1) return false;
    // The shown page first: a launch's end that comes sooner finds it made.
    for (int slot : {1, 0, 2}) {
        if (aheadPages_[slot]) continue;
        aheadPages_[slot] = YearView::initWithYearOffset(slot - 1);
        return true;
    }
    if (!aheadIndicator_) aheadIndicator_ = YVPageIndicator::initWithFrame(indicatorFrame());
    return false;
}

void YearViewScroller::setYearSubviews() {
    // Runs once: after the first call the centre page exists.
    if (gui_yearView1) return;
    // A page made ahead is taken while it still has its slot's year (the day
    // may have turned since).
    const int thisYear = YearView::todaysDate()->yearNum();
    // The ahead page always leaves its slot. It is kept only if its year is thisYear + slot - 1
    // (in 2025, slot 0 needs 2024); otherwise it is deleted and a fresh page is made.
    const auto pageFor = [this, thisYear](int slot) {
        YearView* page = aheadPages_[slot];
        aheadPages_[slot] = nullptr;
        if (page && page->year() == thisYear + slot - 1) return page;
        delete page;
        return YearView::initWithYearOffset(slot - 1);
    };
    gui_yearView0 = pageFor(0);
    gui_yearView1 = pageFor(1);
    gui_yearView2 = pageFor(2);
    // pageFor always returns a page, so all three slots are non-null here.
    for (int slot = 0; slot < 3; ++slot) yearView(slot)->setFrame(slotFrame(slot));
    gui_pageIndicator =
        aheadIndicator_ ? aheadIndicator_.data() : YVPageIndicator::initWithFrame(indicatorFrame());
    // Cleared so the destructor does not delete the indicator now placed in the view.
    aheadIndicator_ = nullptr;
    gui_pageIndicator->setFrame(indicatorFrame());
    addSubview(gui_yearView1);
    addSubview(gui_yearView0);
    addSubview(gui_yearView2);
    // The indicator is added last, above the pages; preparePage later inserts pages below it to
    // keep that order.
    addSubview(gui_pageIndicator);
    applyMenusAndVisibility();

    auto& center = foundation::NotificationCenter::defaultCenter();
    // The date-change callback checks this guard and does nothing if the scroller is gone.
    QPointer<YearViewScroller> self(this);
    // Selection changes may be posted by background saves.
    const auto observeOnMain = [this](const QString& name, void (YearViewScroller::*handler)(
                                                               const foundation::Notification&)) {
        foundation::MainThreadObserver::observe(
            this, name, nullptr,
            [this, handler](const foundation::Notification& n) { (this->*handler)(n); });
    };
    observeOnMain(QStringLiteral("Calendar Selection Changed"),
                  &YearViewScroller::calendarSelectionChange);
    observeOnMain(QStringLiteral("Marker Selection Changed"),
                  &YearViewScroller::calendarSelectionChange);
    observeOnMain(QStringLiteral("Calendar TypeOrColor Changed"),
                  &YearViewScroller::calendarTypeOrColorChange);
    // This observer may run on the posting thread; currentDateChange moves its work to the main
    // thread itself. The token is kept for removal in the destructor.
    tokens_.push_back(center.addObserver(this, AppDelegate::kCurrentDateChanged, nullptr,
                                         [self](const foundation::Notification& n) {
                                             if (self) self->currentDateChange(n);
                                         }));
}

YearView* YearViewScroller::preparePage(int year, int slot, const QPointF& innerOrigin) {
    YearView* page = YearView::initWithYear(year);
    // Callers pass the centre page's inner origin, so the new page starts at the same inner
    // position as the page it joins.
    page->presetInnerFrame(innerOrigin);
    page->setFrame(slotFrame(slot));
    page->quickLoadPreferences();
    // Inserted below the indicator so the indicator stays on top.
    if (gui_pageIndicator)
        addSubview(page, Ordering::Below, gui_pageIndicator);
    else
        addSubview(page);
    return page;
}

void YearViewScroller::dropPage(YearView* page) {
    if (!page) return;
    // The menu is detached before removal so the page, which lives on until deleteLater runs, no
    // longer holds it.
    page->setMenu(nullptr);
    page->removeFromSuperview();
    // Events and main-thread hand-offs for the page may still be queued.
    page->deleteLater();
}

void YearViewScroller::applyMenusAndVisibility() {
    for (int slot = 0; slot < 3; ++slot) {
        YearView* page = yearView(slot);
        if (!page) continue;
        // Only slot 1 is visible and gets the menu; the side pages get null and stay hidden.
        page->setMenu(slot == 1 ? gui_contextMenu.data() : nullptr);
        page->setIsVisible(slot == 1);
    }
}

void YearViewScroller::focusCentrePage() {
    // Without a window nothing happens, including the mouse-moved setting.
    if (kit::Window* w = window()) {
        if (gui_yearView1) w->makeFirstResponder(gui_yearView1);
        w->setAcceptsMouseMovedEvents(true);
    }
}

void YearViewScroller::clearSelectionOfCentre(bool closeDayPopup) {
    // The popup is closed for the centre page, before its highlights and the cell selection are
    // cleared.
    if (closeDayPopup)
        if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->closeWindow(gui_yearView1);
    if (gui_yearView1) gui_yearView1->deHighlightAll();
    YearViewCell::deselectAll();
}

YearViewCellPtr YearViewScroller::cellForDate(const MyDatePtr& date) const {
    if (!date) return nullptr;
    // Checks centre, right, then left and uses the first page whose year matches; a date two years
    // from the centre finds no page and gives null.
    for (int slot : {1, 2, 0}) {
        YearView* page = yearView(slot);
        if (page && page->year() == date->yearNum())
            return page->cellForDayAndMonth(date->dayNum(), date->monthNum());
    }
    return nullptr;
}

// -- Preferences

void YearViewScroller::loadPreferences() {
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->loadPreferences();
    checkSplitterPosition();
    // splitterIsUp means the year pane is collapsed: the centre is drawn offscreen, the redraw
    // count is set to 3 for the three pages whose filling starts next, and the progress view is
    // hidden.
    if (splitterIsUp && gui_yearView1) {
        gui_yearView1->drawOffscreen(this);
        YearView::setViewsToRedraw(3);
        for (int slot = 0; slot < 3; ++slot)
            if (YearView* page = yearView(slot)) startPopulatingView(page);
        if (MainWindowCtrl* ctrl = MainWindowCtrl::sharedWinController()) ctrl->hideProgressView();
    }
    prefs_ = foundation::Defaults::standard().dictionaryForKey(PrefGroups::yearView);
    const std::pair<kit::MenuItem*, const PrefKey*> toggles[] = {
        {gui_miShowEvents, &YearViewPrefs::eventShowEvents},
        {gui_miColorizeEvents, &YearViewPrefs::eventUseCalendarColor},
        {gui_miShowHolidays, &YearViewPrefs::showHolidayText},
        {gui_miShowBirthdays, &YearViewPrefs::showBirthdays},
        {gui_miShowNotes, &YearViewPrefs::showNotesHints}};
    // A key missing from the dictionary reads as false, so its item shows Off; items not yet set
    // are skipped.
    for (const auto& [item, key] : toggles)
        if (item)
            item->setState(prefs_.value(key->name()).toBool() ? kit::MenuItem::On
                                                              : kit::MenuItem::Off);
}

// -- Year change

void YearViewScroller::moveViewsToYear(int year) {
    // While the year pane is collapsed there is nothing to slide, so the pages are rebuilt;
    // otherwise they slide and fill with background loading.
    if (splitterIsUp)
        moveViewsWhileInvisibleToYear(year);
    else
        moveViewsToYearThreaded(year, true);
}

void YearViewScroller::moveViewsToYearWithObject(const QVariant& year) {
    // A QVariant that holds no int gives 0 from toInt.
    moveViewsToYear(year.toInt());
}

void YearViewScroller::ensureYearIsShown(int year) {
    if (splitterIsUp)
        moveViewsWhileInvisibleToYear(year);
    else
        moveViewsToYearThreaded(year, false);
}

void YearViewScroller::currentDateChange(const foundation::Notification&) {
    QPointer<YearViewScroller> self(this);
    // The step checks the guard again, since it may run later on the main thread. A new year moves
    // the pages (e.g. centre 2024, today 2025); the same year or no today only redisplays.
    const auto step = [self] {
        if (!self || !self->gui_yearView1) return;
        AppDelegate* app = AppDelegate::obj();
        const MyDatePtr today = app ? app->today.load() : nullptr;
        if (today && self->gui_yearView1->year() != today->yearNum())
            self->moveViewsToYearWithObject(today->yearNum());
        else
            self->redisplay();
    };
    // The day roll-over comes from the minute timer; only another thread waits.
    if (foundation::isMainThread())
        step();
    else
        foundation::onMainAndWait(step);
}

void YearViewScroller::startLoadingCenterViewAfterMove() {
    if (gui_yearView1) startPopulatingView(gui_yearView1);
}

void YearViewScroller::loadFirstUnloadedPage(bool threaded) {
    // Handles only the first page in order 1, 0, 2 that lacks events, then returns; nothing is
    // done when all three are loaded. Unthreaded it fills at once; threaded, the centre is
    // deferred past the current event and a side page starts on a loader thread.
    for (int slot : {1, 0, 2}) {
        YearView* page = yearView(slot);
        if (!page || page->eventsLoaded()) continue;
        if (!threaded) {
            populateView(page);
        } else if (slot == 1) {
            // After the event being handled, so the slide's end draws first.
            foundation::afterCurrentEvent([self = QPointer<YearViewScroller>(this)] {
                if (self) self->startLoadingCenterViewAfterMove();
            });
        } else {
            startPopulatingView(page);
        }
        return;
    }
}

// Trace from centre 2024. To 2025 (d = 1): the left page is dropped, centre becomes left, right
// becomes centre, and a new right for 2026 is made. To 2027 (d = 3): the right page is first
// replaced by a 2027 page drawn offscreen so the slide shows the target; afterwards the old centre
// is dropped too and a 2026 page becomes left.
void YearViewScroller::moveViewsToYearThreaded(int year, bool threaded) {
    if (!gui_yearView1) return;
    const int c = gui_yearView1->year();
    if (year == c) {
        focusCentrePage();
        return;
    }
    // Clears the selection and day popup of the old centre while it is still the centre.
    clearSelectionOfCentre(true);
    const QPointF inner = gui_yearView1->innerFrame();
    if (year > c) {
        const int d = year - c;
        if (d > 1) {
            dropPage(gui_yearView2);
            gui_yearView2 = preparePage(year, 2, inner);
            gui_yearView2->drawOffscreen(this);
        }
        // Direction -1 makes viewDidEndLiveMove treat the right page as the arriving one. The
        // bracketing calls run before the rotation, while that page is still in slot 2.
        lastViewDragDirection_ = -1;
        viewWillStartLiveMove();
        finishDraggingYearView();
        viewDidEndLiveMove();
        dropPage(gui_yearView0);
        YearView* formerCentre = gui_yearView1;
        gui_yearView0 = formerCentre;
        gui_yearView1 = gui_yearView2;
        if (d == 1) {
            // With d = 1 the former centre is kept as the left page and only redrawn offscreen in
            // the background.
            gui_yearView0->drawOffscreenInBackground();
        } else {
            dropPage(formerCentre);
            gui_yearView0 = preparePage(year - 1, 0, inner);
        }
        gui_yearView2 = preparePage(year + 1, 2, inner);
    } else {
        const int d = c - year;
        if (d > 1) {
            dropPage(gui_yearView0);
            gui_yearView0 = preparePage(year, 0, inner);
            gui_yearView0->drawOffscreen(this);
        }
        lastViewDragDirection_ = 1;
        viewWillStartLiveMove();
        finishDraggingYearView();
        viewDidEndLiveMove();
        dropPage(gui_yearView2);
        YearView* formerCentre = gui_yearView1;
        gui_yearView2 = formerCentre;
        gui_yearView1 = gui_yearView0;
        if (d == 1) {
            gui_yearView2->drawOffscreenInBackground();
        } else {
            dropPage(formerCentre);
            gui_yearView2 = preparePage(year + 1, 2, inner);
        }
        gui_yearView0 = preparePage(year - 1, 0, inner);
    }
    // Reset so later live-move ends see no arriving page.
    lastViewDragDirection_ = 0;
    // The slide left the pages one slot over; the rotation puts the frames back.
    for (int slot = 0; slot < 3; ++slot) yearView(slot)->setFrame(slotFrame(slot));
    applyMenusAndVisibility();
    focusCentrePage();
    loadFirstUnloadedPage(threaded);
}

void YearViewScroller::moveViewsWhileInvisibleToYear(int year) {
    // Nothing happens without a centre page or when the year is already shown.
    if (!gui_yearView1 || year == gui_yearView1->year()) return;
    clearSelectionOfCentre(true);
    const QPointF inner = gui_yearView1->innerFrame();
    dropPage(gui_yearView0);
    dropPage(gui_yearView1);
    dropPage(gui_yearView2);
    gui_yearView0 = preparePage(year - 1, 0, inner);
    gui_yearView1 = preparePage(year, 1, inner);
    gui_yearView2 = preparePage(year + 1, 2, inner);
    applyMenusAndVisibility();
    focusCentrePage();
    // Only the centre is filled, on this thread; the side pages are not filled here.
    populateView(gui_yearView1);
}

void YearViewScroller::showWeekOfDay(const MyDatePtr& day) {
    // The week view is made visible even when day is null.
    ensureWeekViewVisibility();
    if (!day) return;
    if (WeekPane* week = gui_weekView.get()) week->fastMoveToWeekOf(day);
    // The slide runs its own event loop: the week view is looked up again after it.
    if (WeekPane* week = gui_weekView.get()) week->selectEvent(nullptr);
}

// -- Redisplay and forwarding

void YearViewScroller::redisplay() {
    // The centre redraws on screen; the hidden side pages redraw offscreen in the background.
    if (gui_yearView1) gui_yearView1->setNeedsDisplay(true);
    redisplaySiblings();
}

void YearViewScroller::redisplaySiblings() {
    if (gui_yearView0) gui_yearView0->drawOffscreenInBackground();
    if (gui_yearView2) gui_yearView2->drawOffscreenInBackground();
}

void YearViewScroller::drawRect(kit::Graphics& g, const QRectF& dirtyRect) {
    // The area's background is filled with the neutral colour before the subviews draw.
    g.setColor(kit::ColorScheme::neutral(1.0));
    g.fillRect(dirtyRect);
    kit::View::drawRect(g, dirtyRect);
}

void YearViewScroller::calendarsAdded(const std::vector<CalendarPtr>& calendars) {
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->calendarsAdded(calendars);
}

void YearViewScroller::calendarsRemoved(const std::vector<CalendarPtr>& calendars) {
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->calendarsRemoved(calendars);
}

void YearViewScroller::eventsUpdated(const QVariantMap& changes) {
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->eventsUpdated(changes);
}

void YearViewScroller::updateWeekView() {
    if (WeekPane* week = gui_weekView.get()) week->threadedUpdateView();
}

void YearViewScroller::keyDown(const kit::Event& event) {
    // Keys go to the centre page while the year pane shows, otherwise to the week view.
    if (yearViewVisible()) {
        if (gui_yearView1) gui_yearView1->keyDown(event);
    } else if (kit::View* week = gui_weekView.view()) {
        week->keyDown(event);
    }
}

void YearViewScroller::calendarSelectionChange(const foundation::Notification&) {
    redisplay();
}

void YearViewScroller::calendarTypeOrColorChange(const foundation::Notification&) {
    redisplay();
}

// -- Layout, live move and live resize

void YearViewScroller::setFrame(const QRectF& newFrame) {
    const QRectF old = frame();
    kit::View::setFrame(newFrame);
    (void)old;
    // Each existing page and the indicator are laid out again from the new size.
    for (int slot = 0; slot < 3; ++slot)
        if (YearView* page = yearView(slot)) page->setFrame(slotFrame(slot));
    if (gui_pageIndicator) gui_pageIndicator->setFrame(indicatorFrame());
}

void YearViewScroller::viewWillStartLiveMove() {
    // inLiveResize_ ignores a second start; an end without a start does nothing. The centre gets a
    // live-resize start and the side pages get live-move starts.
    if (inLiveResize_) return;
    inLiveResize_ = true;
    if (gui_yearView0) gui_yearView0->viewWillStartLiveMove();
    if (gui_yearView2) gui_yearView2->viewWillStartLiveMove();
    if (gui_yearView1) gui_yearView1->viewWillStartLiveResize();
}

void YearViewScroller::viewDidEndLiveMove() {
    if (!inLiveResize_) return;
    inLiveResize_ = false;
    // Direction above 0 means the left page arrives, below 0 the right, 0 none; the arriving page
    // ends a live resize like the centre, and the others end a live move.
    YearView* arriving = lastViewDragDirection_ > 0   ? gui_yearView0.data()
                         : lastViewDragDirection_ < 0 ? gui_yearView2.data()
                                                      : nullptr;
    for (int slot = 0; slot < 3; ++slot) {
        YearView* page = yearView(slot);
        if (!page) continue;
        if (page == arriving)
            page->viewDidEndLiveResize();
        else
            page->viewDidEndLiveMove();
    }
}

void YearViewScroller::viewWillStartLiveResize() {
    // Shares inLiveResize_ with the live move, so a resize start during a live move is ignored.
    if (inLiveResize_) return;
    inLiveResize_ = true;
    if (gui_yearView1) gui_yearView1->viewWillStartLiveResize();
    if (kit::View* week = gui_weekView.view()) week->viewWillStartLiveResize();
}

void YearViewScroller::viewDidEndLiveResize() {
    if (!inLiveResize_) return;
    inLiveResize_ = false;
    if (gui_yearView1) gui_yearView1->viewDidEndLiveResize();
    if (kit::View* week = gui_weekView.view()) week->viewDidEndLiveResize();
    // Only the centre and the week view were told of the resize, so the side pages are redrawn
    // offscreen here.
    redisplaySiblings();
}
