/*
 * The main window's controller, normally the shared one held in MWC_sharedWinController. Loading
 * the window (awakeFromNib) places and links the source column, year area and week pane. When
 * launching finishes, it feeds them the calendar sources and preferences and installs key, date,
 * store and settings observers. From then on it relays store callbacks, window-delegate events and
 * menu key validation to those views. It registers itself as the MainWindowHooks implementation
 * without ownership; those callbacks are moved to the main thread through onMainThread. The UIDs
 * of events being created are kept under a lock.
 */
#include "shell/MainWindowCtrl.h"

#include "data/CalendarSources.h"
#include "data/DateTexts.h"
#include "data/MyEventStore.h"
#include "data/YearViewEventLoader.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/MenuBar.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/Toolbar.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/DayPopupHooks.h"
#include "shell/EventHoverHooks.h"
#include "shell/NotesHoverHooks.h"
#include "shell/NotesPopupHooks.h"
#include "shell/SourceColumn.h"
#include "shell/SourceOutline.h"
#include "shell/WeekPane.h"
#include "shell/YearArea.h"
#include "shell/YearPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

#include <utility>

using foundation::localized;
using foundation::log;

namespace {

// A function-local static, so the services exist on first use whoever asks first. changeServices
// edits this same object in place.
MainWindowCtrl::Services& installedServices() {
    static MainWindowCtrl::Services services;
    return services;
}

// Today as the app delegate last stored it, or a freshly made date when there is no delegate or it
// holds none yet.
MyDatePtr today() {
    AppDelegate* app = AppDelegate::obj();
    MyDatePtr date = app ? app->today.load() : nullptr;
    return date ? date : MyDate::date();
}

// Validates the main menu's items of a key equivalent as the key is pressed,
// before the key equivalent is looked up: what a menu's items were found to be
// able to do when it was last opened may have changed since (Edit and
// Information stay dead after their menu was opened with nothing selected).
class KeyEquivalentValidator final : public QObject {
public:
    KeyEquivalentValidator(kit::Menu* mainMenu, QObject* owner)
        : QObject(owner), mainMenu_(mainMenu) {}

    // As an application-wide filter this sees every object's events. ShortcutOverride comes before
    // the shortcut is matched, so items are validated in time. It always returns false, so the key
    // goes on as usual. The keypad flag is dropped so that a keypad digit matches the same
    // shortcut as a main-row digit.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && mainMenu_) {
            const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
            validate(mainMenu_, QKeySequence(QKeyCombination(
                                    key.keyboardModifiers() & ~Qt::KeypadModifier, key.key())));
        }
        return false;
    }

private:
    // Validates a menu at most once, at its first item whose shortcut equals the key. Every
    // submenu is walked whatever was found, since the same key may sit in a nested menu.
    static void validate(kit::Menu* menu, const QKeySequence& key) {
        bool validated = false;
        for (kit::MenuItem* item : menu->itemArray()) {
            if (!validated && !item->shortcut().isEmpty() && item->shortcut() == key) {
                menu->validateItems();
                validated = true;
            }
            if (kit::Menu* submenu = item->submenu()) validate(submenu, key);
        }
    }

    QPointer<kit::Menu> mainMenu_;
};

}  // namespace

void MainWindowCtrl::changeServices(const std::function<void(Services&)>& change) {
    change(installedServices());
}

const MainWindowCtrl::Services& MainWindowCtrl::services() {
    return installedServices();
}

MainWindowCtrl::MainWindowCtrl() {
    // The writers and the store-change merging report to the controller; it is
    // not owned through this pointer.
    MainWindowHooks::setShared(std::shared_ptr<MainWindowHooks>(this, [](MainWindowHooks*) {}));
}

// Unregisters only while it is still the registered hooks, so a newer controller's registration
// survives.
MainWindowCtrl::~MainWindowCtrl() {
    if (MainWindowHooks::shared().get() == this) MainWindowHooks::setShared(nullptr);
    // The frame is kept as the user left it, not as the window's bars go away
    // while it is taken apart.
    if (isWindowLoaded()) window()->setFrameAutosaveName(QString());
    if (keyMonitor_) kit::Application::shared().removeMonitor(keyMonitor_);
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // Only the shared controller clears shared state. It clears the loader's progress sink, and
    // the main menu only if that is still this controller's.
    if (MWC_sharedWinController == this) {
        MWC_sharedWinController = nullptr;
        YearViewEventLoader::setProgressIndicatorAndTextField(nullptr);
        if (kit::MenuBar::mainMenu() == mainMenu_.get()) kit::MenuBar::setMainMenu(nullptr);
    }
    if (progressIndAnimation) progressIndAnimation->stopAnimation();
}

// window() is called on every call, so the controller comes back with its window loaded.
MainWindowCtrl* MainWindowCtrl::sharedWinController() {
    if (!MWC_sharedWinController) {
        // Plain initialisation; loading the window stores it (awakeFromNib).
        auto* controller = new MainWindowCtrl;
        MWC_sharedWinController = controller;
    }
    MWC_sharedWinController->window();
    return MWC_sharedWinController;
}

// Deleting null does nothing, so this is a no-op when no controller exists. The destructor sets
// MWC_sharedWinController back to null.
void MainWindowCtrl::resetSharedWinController() {
    delete MWC_sharedWinController;  // its destructor forgets it
}

MainWindow* MainWindowCtrl::mainWindow() {
    return static_cast<MainWindow*>(window());
}

// -- Wiring

void MainWindowCtrl::awakeFromNib() {
    needToShowErrorPanelExternalConfig = false;
    // The first controller to load becomes the shared one. Only that one installs the main menu
    // and the loader's progress sink.
    if (!MWC_sharedWinController) MWC_sharedWinController = this;
    const bool shared = MWC_sharedWinController == this;
    if (shared) kit::MenuBar::setMainMenu(mainMenu_.get());

    // The first start centres the window; later starts take the saved frame.
    kit::Window* w = window();
    // The saved frame is looked up before the autosave name is set, so an empty entry marks a
    // first start.
    const bool hasSavedFrame =
        !foundation::Defaults::standard()
             .stringForKey(kit::Window::frameDefaultsKey(kWindowAutosaveName))
             .isEmpty();
    w->setFrameAutosaveName(kWindowAutosaveName);
    if (!hasSavedFrame) w->center();
    // Its size known, the window's memory is taken in while the start goes on.
    w->prepareFirstPaint();

    gui_yearWeekSplitView->setPositionAutosaveName(kYearWeekSplitterName);
    gui_mainWindowSplitView->setPositionAutosaveName(kMainSplitterName);

    // Both embedded views fill their containers and follow them as they resize.
    const unsigned fill = kit::View::WidthSizable | kit::View::HeightSizable;
    kit::View* sourceView = gui_calSourceView.view();
    sourceView->setFrame(gui_mainWindowLeftViewContainer->bounds());
    sourceView->setAutoresizingMask(fill);
    gui_mainWindowLeftViewContainer->addSubview(sourceView);
    kit::View* scroller = gui_calYearScroller.view();
    scroller->setFrame(gui_mainWindowTopRightViewContainer->bounds());
    scroller->setAutoresizingMask(fill);
    gui_mainWindowTopRightViewContainer->addSubview(scroller);
    // Above the year area, on its bar.
    gui_mainWindowTopRightViewContainer->addSubview(gui_rightSplitButton);
    gui_mainWindowTopRightViewContainer->addSubview(gui_yearButton);
    gui_mainWindowTopRightViewContainer->addSubview(gui_weekButton);

    if (SourceColumn* column = gui_calSourceView.get())
        column->setSiblingView(gui_yearWeekSplitView);

    if (YearArea* area = gui_calYearScroller.get()) {
        area->setWeekSubview(gui_calWeekView.view());
        area->setRightSplitButton(gui_rightSplitButton);
        area->setYearButton(gui_yearButton);
        area->setWeekButton(gui_weekButton);
        area->setSplitSuperview(gui_yearWeekSplitView);
    }
    // The week view asks the year area for its days; the main menu's mode
    // items show its mode.
    if (WeekPane* week = gui_calWeekView.get()) {
        week->setYearViewScroller(scroller);
        // Week display modes 1 to 4 map to the menu items tagged for 7-day, 5-day, next-7 and
        // next-5 weeks.
        const std::pair<int, int> modeItems[] = {
            {1, kTagWeek7Day}, {2, kTagWeek5Day}, {3, kTagWeekNext7}, {4, kTagWeekNext5}};
        for (const auto& [mode, tag] : modeItems)
            week->setMainMenuModeItem(mode, menuItemWithTag(tag));
    }

    progressSink_ = makeProgressSink();
    if (shared) YearViewEventLoader::setProgressIndicatorAndTextField(progressSink_);

    // Resets the per-window state. The creations list is cleared under its lock, as it is only
    // read and written under that lock.
    progressIndAnimation = nullptr;
    progressViewMoving_ = 0;
    currentObject = QVariant();
    currentController = nullptr;
    {
        std::lock_guard guard(creationsLock_);
        currentCreations.reset();
    }
    gui_mainMenuInformation->setEnabled(false);
    // Installed once per controller on the whole application, so shortcuts pressed in any window
    // are validated.
    if (!keyEquivalentValidator_) {
        keyEquivalentValidator_ = new KeyEquivalentValidator(mainMenu_.get(), this);
        qApp->installEventFilter(keyEquivalentValidator_);
    }
}

void MainWindowCtrl::applicationFinishedLaunching() {
    kit::Window* w = window();
    // Each view shown in a shown window asks the X server where the pointer is
    // (for its enter event), and the year pages and the week's columns are
    // many: in a window already up they are added while the panes' split view
    // is hidden, and showing it again asks once.
    QPointer<kit::View> panes;
    if (w && w->isVisible() && gui_yearWeekSplitView && !gui_yearWeekSplitView->isHidden()) {
        panes = gui_yearWeekSplitView.data();
        panes->setHidden(true);
    }
    if (YearArea* area = gui_calYearScroller.get()) area->setYearSubviews();

    // The model root behind the source list.
    AppDelegate* app = AppDelegate::obj();
    // Without an app delegate or calendar sources, the source column and outline are given no
    // sources.
    if (std::shared_ptr<CalendarSources> sources = app ? app->calendarSources : nullptr) {
        if (SourceColumn* column = gui_calSourceView.get()) column->setCalendarSources(sources);
        if (SourceOutline* outline = gui_calOLView.get()) {
            outline->setCalendarSources(sources);
            sources->setOutlineView(outline);
            outline->setAutosaveName(kOutlineAutosaveName);
            outline->setAutosaveExpandedItems(true);
        }
    }

    if (YearArea* area = gui_calYearScroller.get()) area->loadPreferences();
    if (kit::View* scroller = gui_calYearScroller.view()) scroller->setNeedsDisplay(true);
    if (kit::View* weekView = gui_calWeekView.view()) {
        if (WeekPane* week = gui_calWeekView.get()) {
            week->loadPreferences();
            week->applicationFinishedLaunching();
        }
        weekView->setNeedsDisplay(true);
    }

    // Installed once. The monitor holds a QPointer, so once the controller is gone it hands each
    // key back unchanged.
    if (!keyMonitor_) {
        QPointer<MainWindowCtrl> self(this);
        keyMonitor_ = kit::Application::shared().addLocalMonitorForEventsMatchingMask(
            kit::EventMasks::KeyDown, [self](const kit::Event& event) -> std::optional<kit::Event> {
                return self ? self->appKeyPress(event) : std::optional<kit::Event>(event);
            });
    }

    // The title is set now, then again on each current-date notification.
    currentDateChange(nullptr);
    if (!dateObserver_) {
        dateObserver_ = foundation::MainThreadObserver::observe(
            this, AppDelegate::kCurrentDateChanged, nullptr,
            [this](const foundation::Notification& n) { currentDateChange(&n); });
    }

    updateAddMenuWithCalendarGroups();

    // The store's problems that hide events reach the window once it has read
    // them, and again when other programs change the files.
    if (!storeObserver_) {
        // The four store notifications share one child QObject as observer. With no default store,
        // storeObserver_ stays empty, so a later call tries again.
        if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore()) {
            auto* observer = new QObject(this);
            storeObserver_ = observer;
            for (const QString& name : {calstore::Store::storeLoadedNotification,
                                        calstore::Store::calendarsChangedExternallyNotification,
                                        calstore::Store::eventsChangedExternallyNotification,
                                        calstore::Store::problemsChangedNotification})
                foundation::MainThreadObserver::observe(
                    observer, name, store.get(),
                    [this](const foundation::Notification&) { showStoreNotices(); });
            // After the sheets that launching opens (the setup assistant).
            QPointer<MainWindowCtrl> self(this);
            // A store that has already loaded has sent its loaded notification before anyone
            // listened, so the notices are shown from the event loop instead.
            if (store->isLoaded())
                QTimer::singleShot(0, this, [self] {
                    if (self) self->showStoreNotices();
                });
        }
    }

    // Settings that could not be saved: a failure before the window was up is
    // told now, later ones as they come (once until a save works again).
    if (!settingsObserver_) {
        auto* observer = new QObject(this);
        settingsObserver_ = observer;
        foundation::MainThreadObserver::observe(
            observer, foundation::Defaults::saveFailedNotification, nullptr,
            [this](const foundation::Notification& n) {
                // Only failures of the standard settings are shown; other Defaults objects posting
                // the notification are ignored.
                if (n.object == &foundation::Defaults::standard()) showSettingsNotSaved();
            });
        showSettingsNotSaved();
    }

    // Shown again only if it was hidden above.
    if (panes) panes->setHidden(false);

    if (kit::View* page = currentYearView()) {
        window()->makeFirstResponder(page);
        // Its events are on their way while the window draws for the first time.
        if (auto* yearPage = dynamic_cast<YearPage*>(page)) yearPage->startLoadingEvents();
    }

    // The sheet waits until the window is up.
    if (needToShowErrorPanelExternalConfig) {
        QPointer<MainWindowCtrl> self(this);
        foundation::onMain([self] {
            if (self) self->showErrorPanelExternalPrefs();
        });
    }
}

// Builds one page per event-loop turn. It schedules itself again while makeNextPageAhead reports
// that another page was made. It stops when the controller is gone, the area is gone, or there is
// no page left to make.
void MainWindowCtrl::makeYearPagesAhead() {
    QPointer<MainWindowCtrl> self(this);
    foundation::afterCurrentEvent([self] {
        if (!self) return;
        YearArea* area = self->gui_calYearScroller.get();
        if (area && area->makeNextPageAhead()) self->makeYearPagesAhead();
    });
}

void MainWindowCtrl::exchangeWeekSubviewTo(kit::View* weekView) {
    // Only the controller's guarded handle changes; the split view is not touched here. A view
    // that is not a WeekPane is held without an interface.
    gui_calWeekView = GuardedView<WeekPane>::of(weekView);
}

kit::View* MainWindowCtrl::currentYearView() const {
    YearArea* area = gui_calYearScroller.get();
    return area ? area->currentYearView() : nullptr;
}

kit::View* MainWindowCtrl::futureYearView() const {
    YearArea* area = gui_calYearScroller.get();
    return area ? area->futureYearView() : nullptr;
}

kit::View* MainWindowCtrl::pastYearView() const {
    YearArea* area = gui_calYearScroller.get();
    return area ? area->pastYearView() : nullptr;
}

// The year area's week view wins. The controller's own handle is the fallback when the area has
// none or is gone.
kit::View* MainWindowCtrl::currentWeekView() const {
    if (YearArea* area = gui_calYearScroller.get())
        if (kit::View* week = area->currentWeekView()) return week;
    return gui_calWeekView.view();
}

YearPage* MainWindowCtrl::currentYearPage() const {
    return dynamic_cast<YearPage*>(currentYearView());
}

WeekPane* MainWindowCtrl::currentWeekPane() const {
    return dynamic_cast<WeekPane*>(currentWeekView());
}

// Each store callback runs on the main thread, with its vectors and maps captured by value so they
// outlive the caller.
void MainWindowCtrl::calendarsAdded(const std::vector<CalendarPtr>& calendars) {
    onMainThread([this, calendars] {
        if (YearArea* area = gui_calYearScroller.get()) area->calendarsAdded(calendars);
    });
}

void MainWindowCtrl::calendarsRemoved(const std::vector<CalendarPtr>& calendars) {
    onMainThread([this, calendars] {
        if (YearArea* area = gui_calYearScroller.get()) area->calendarsRemoved(calendars);
    });
}

void MainWindowCtrl::eventsUpdated(const QVariantMap& updatedEvents) {
    onMainThread([this, updatedEvents] {
        if (YearArea* area = gui_calYearScroller.get()) area->eventsUpdated(updatedEvents);
    });
}

void MainWindowCtrl::writeRefused(const QString& reason) {
    onMainThread([this, reason] {
        // One message for all: reasons that come while it is up or waiting join it.
        const QString title = localized(QStringLiteral("storeWriteRefused"));
        // When addToMessage declines, a new sheet is shown.
        if (!addToMessage(title, reason)) showMessageSheet(title, reason);
    });
}

void MainWindowCtrl::showFailure(const QString& title, const QString& reason) {
    onMainThread([this, title, reason] {
        if (!addToMessage(title, reason)) showMessageSheet(title, reason);
    });
}

// The open message sheet counts as the refusal sheet only while its title is the localized
// write-refused title.
kit::Alert* MainWindowCtrl::refusalSheet() const {
    return messageSheet() &&
                   messageAlert_->messageText() == localized(QStringLiteral("storeWriteRefused"))
               ? messageAlert_.get()
               : nullptr;
}

void MainWindowCtrl::showWeekOfDay(const MyDatePtr& date) {
    if (YearArea* area = gui_calYearScroller.get()) area->showWeekOfDay(date);
}

void MainWindowCtrl::ensureYearIsShown(int year) {
    if (YearArea* area = gui_calYearScroller.get()) area->ensureYearIsShown(year);
}

bool MainWindowCtrl::yearViewVisible() const {
    if (YearArea* area = gui_calYearScroller.get()) return area->yearViewVisible();
    // Without a year area, the answer comes from the split view: the upper pane must exist and not
    // be collapsed.
    MainSplitView* split = gui_yearWeekSplitView;
    return split && split->upperSubview() && !split->isSubviewCollapsed(split->upperSubview());
}

bool MainWindowCtrl::weekViewVisible() const {
    if (YearArea* area = gui_calYearScroller.get()) return area->weekViewVisible();
    MainSplitView* split = gui_yearWeekSplitView;
    return split && split->lowerSubview() && !split->isSubviewCollapsed(split->lowerSubview());
}

// -- Selection focus

void MainWindowCtrl::setCurrentGlobalObjectWithController(const QVariant& object,
                                                          QObject* controller) {
    currentObject = object;
    currentController = controller;
    // The toolbar's visible items are revalidated after each change of focused object.
    if (kit::Toolbar* toolbar = window() ? window()->toolbar() : nullptr)
        toolbar->validateVisibleItems();
}

bool MainWindowCtrl::hasFocus() const {
    // Focus needs both a valid object and a controller still alive; the QPointer turns null once
    // the controller is destroyed.
    return currentObject.isValid() && !currentController.isNull();
}

// -- Events being created

void MainWindowCtrl::addCurrentCreationEventUID(const QString& uid) {
    std::lock_guard guard(creationsLock_);
    // Made on first use; until then isCurrentlyInCreation answers false.
    if (!currentCreations) currentCreations.emplace();
    currentCreations->append(uid);
}

void MainWindowCtrl::deselectEventInWeekView(const QString& uid) {
    if (WeekPane* week = currentWeekPane()) week->deselectEventWithUID(uid);
}

bool MainWindowCtrl::isCurrentlyInCreation(const QString& uid) const {
    std::lock_guard guard(creationsLock_);
    return currentCreations && currentCreations->contains(uid);
}

void MainWindowCtrl::endCurrentCreatedEventUID(const QString& uid) {
    std::lock_guard guard(creationsLock_);
    // removeOne drops a single occurrence, so a UID added twice stays in creation until it is
    // ended twice. An unknown UID is ignored.
    if (currentCreations) currentCreations->removeOne(uid);
}

// -- External configuration error sheet

void MainWindowCtrl::setNeedsToShowErrorPanelExternalPrefs() {
    needToShowErrorPanelExternalConfig = true;
}

kit::Window* MainWindowCtrl::errorPanelExternalConfig() const {
    return gui_errorPanelExternalConfig ? gui_errorPanelExternalConfig->window() : nullptr;
}

void MainWindowCtrl::showErrorPanelExternalPrefs() {
    // Clears the pending flag first, builds the panel on first use and shows it as a sheet on the
    // main window. Its end handler gets only a guarded pointer to the panel.
    needToShowErrorPanelExternalConfig = false;
    if (!gui_errorPanelExternalConfig) buildErrorPanel();
    kit::Window* panel = gui_errorPanelExternalConfig->window();
    gui_errorPanelExternalConfig->beginSheetModalForWindow(
        window(), [this, panel = QPointer<kit::Window>(panel)](int code) {
            errorPanelExternalPrefsDidEnd(panel, code, QVariant());
        });
}

void MainWindowCtrl::okErrorPanelExternalPrefs(QObject*) {
    // Acts as a click on the panel's first button; a panel with no buttons does nothing.
    if (gui_errorPanelExternalConfig && !gui_errorPanelExternalConfig->buttons().empty())
        gui_errorPanelExternalConfig->buttons().front()->performClick();
}

void MainWindowCtrl::errorPanelExternalPrefsDidEnd(QObject* sheet, int, const QVariant&) {
    // Anything that is not a window is ignored, including a panel already destroyed, which arrives
    // as null.
    if (auto* w = qobject_cast<kit::Window*>(sheet)) w->orderOut();
}

// -- Title and keys

QString MainWindowCtrl::windowTitleForDate(const MyDate& date) {
    // As every date with its month's name: in the order the user writes dates.
    return DateTexts::longDate(QDate(date.yearNum(), date.monthNum(), date.dayNum()));
}

QString MainWindowCtrl::windowTitleNamingProgram(const MyDate& date) {
    // Task bars and window switchers show the title alone: it names the
    // program beside the date.
    return foundation::formatLocalizedWith(
        localized(QStringLiteral("mainWindowTitle"), QStringLiteral("Zolt — %@")),
        windowTitleForDate(date));
}

void MainWindowCtrl::currentDateChange(const foundation::Notification*) {
    // The title follows today's date as held by the app delegate.
    if (kit::Window* w = window()) w->setTitle(windowTitleNamingProgram(*today()));
}

std::optional<kit::Event> MainWindowCtrl::appKeyPress(const kit::Event& event) {
    // The day popup sees the key first, and a key it consumes goes no further. Otherwise the
    // installed source hover service gets the possibly changed event. Its answer is returned, so
    // an empty answer consumes the key.
    std::optional<kit::Event> answer = event;
    if (DayPopupHooks* popup = DayPopupHooks::shared()) {
        answer = popup->keyPressed(*answer);
        if (!answer) return std::nullopt;
    }
    if (const auto& hover = services().calSourceHoverKeyPressed) answer = hover(*answer);
    return answer;
}

void MainWindowCtrl::toolbarToggledWithoutWindowResize() {
    // A toolbar shown or hidden without a window resize gets the same treatment as a resize: the
    // year area lays out again, and the week pane repositions and redraws.
    if (YearArea* area = gui_calYearScroller.get()) area->windowDidResize();
    if (WeekPane* week = currentWeekPane()) {
        week->repositionViewsDuringResize();
        week->forcedRedraw();
    }
}

void MainWindowCtrl::toggleToolbarShown(QObject* sender) {
    if (MainWindow* w = mainWindow()) w->toggleToolbarShown(sender);
}

// -- Window delegate

void MainWindowCtrl::windowDidResignMain(QObject*) {
    if (gui_progressView) gui_progressView->setWindowKeyStatus(false);
    if (SourceColumn* column = gui_calSourceView.get()) column->setWindowKeyStatus(false);
}

void MainWindowCtrl::windowDidBecomeMain(QObject*) {
    if (gui_progressView) gui_progressView->setWindowKeyStatus(true);
    if (SourceColumn* column = gui_calSourceView.get()) column->setWindowKeyStatus(true);
}

void MainWindowCtrl::windowDidResize(QObject*) {
    if (YearArea* area = gui_calYearScroller.get()) area->windowDidResize();
}

void MainWindowCtrl::windowDidMove(QObject*) {
    // Every popup and hover anchored to the window re-anchors; each one that is not registered is
    // skipped.
    if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->originatingViewMoved();
    const Services& s = services();
    if (NotesPopupHooks* popup = NotesPopupHooks::shared()) popup->originatingViewMoved();
    if (NotesHoverHooks* hover = NotesHoverHooks::shared()) hover->originatingViewMoved();
    if (EventHoverHooks* hover = EventHoverHooks::shared()) hover->originatingViewMoved();
    if (s.calSourceHoverOriginatingViewMoved) s.calSourceHoverOriginatingViewMoved();
}

void MainWindowCtrl::onMainThread(std::function<void()> fn) {
    // On the main thread the function runs at once, before this returns. Otherwise it is queued
    // and dropped if the controller is gone by the time it would run.
    if (foundation::isMainThread()) {
        fn();
        return;
    }
    QPointer<MainWindowCtrl> self(this);
    foundation::onMain([self, fn = std::move(fn)] {
        if (self) fn();
    });
}
