#pragma once

#include "data/Calendar.h"
#include "data/MainWindowHooks.h"
#include "data/MyDate.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Event.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowController.h"
#include "shell/BottomButton.h"
#include "shell/CSUProgressView.h"
#include "shell/EmptyContainerView.h"
#include "shell/GuardedView.h"
#include "shell/LxViewAnimation.h"
#include "shell/MainSourceSplitView.h"
#include "shell/MainSplitView.h"
#include "shell/MainWindow.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class CalendarSources;
class LoaderProgressSink;
class SourceColumn;
class SourceOutline;
class WeekPane;
class YearArea;
class YearPage;

// Controls the main window: it builds the window with its split views, toolbar,
// menus and progress strip, wires the views of the source column, the year area
// and the week area, finishes their set-up when launching ends, decides the
// enabling of its toolbar and menu items and forwards their commands to the
// views, prints the week, raises and lowers the progress strip for the
// background jobs, keeps the window title on today's date and hands key presses
// to open popups first. It is the one access point of the whole system to the
// shown year pages, the week view, the current selection focus and the events
// being created (sharedWinController).
//
// The views of the year area, the week area and the source column, and the
// popups and panels, belong to modules above the shell. The controller makes the views through
// MainWindowViews and calls them through the interfaces they implement (YearArea, YearPage,
// WeekPane, WeekPrintout, SourceColumn, SourceOutline). It reaches the day popup, notes popup,
// notes hover and event hover through their interfaces (DayPopupHooks, NotesPopupHooks,
// NotesHoverHooks, EventHoverHooks), the calendar hover and the search window through the
// Services' functions. Without them: empty areas, and commands that do nothing.
//
// Main thread only, except the operations that say otherwise.
class MainWindowCtrl final : public kit::WindowController, public MainWindowHooks {
    Q_OBJECT

public:
    // What the controller asks of the modules above the shell. Installed once
    // at start-up, before the window is built; unset entries are skipped.
    struct Services {
        // -- Popups and panels (the day popup through DayPopupHooks, which
        // has the first look): a key press offered to the calendar hover;
        // none back means it was consumed.
        std::function<std::optional<kit::Event>(const kit::Event&)> calSourceHoverKeyPressed;
        // Open popups re-anchor themselves after the window moved (the day
        // popup, the notes popup and hover and the event hover through their
        // hooks).
        std::function<void()> calSourceHoverOriginatingViewMoved;
        // The search window.
        std::function<void()> showFindPanel;

        // -- Year pages (class-wide operations of the year view)
        std::function<void(int count)> setViewsToRedraw;
        // The loader of the page's year fills the page (its startPopulatingView).
        std::function<void(kit::View* page)> startPopulatingView;

        // -- Model commands of the calendar list
        std::function<void()> removeOrphanedMarks;

        // -- Import of .ics files: File › Import… asks for the files on the
        // window; files dropped on the window's year pages are imported.
        std::function<void(kit::Window* window)> importIcsFiles;
        std::function<void(kit::Window* window, const QStringList& paths)> importDroppedIcsFiles;

        // -- Export of .ics files: File › Export… asks on the window what to
        // export and where.
        std::function<void(kit::Window* window)> exportIcsFiles;

        // -- Subscriptions: File › Subscribe to Calendar… asks on the window
        // for the address of a published calendar.
        std::function<void(kit::Window* window)> subscribeToCalendar;
    };
    // Each module above sets only its own entries; the others stay as they
    // are. The program's wiring (app/Wiring) sets them all.
    static void changeServices(const std::function<void(Services&)>& change);
    static const Services& services();

    // Identity of the menu items whose enabling or action depends on what they
    // are (their tags).
    enum MenuTag : int {
        kTagNewEvent = 1001,
        kTagAddMenu,
        kTagNewMarker,
        kTagReloadData,
        kTagCheckConsistency,
        kTagPageSetup,
        kTagPrint,
        kTagEdit,
        kTagInformation,
        kTagFind,
        kTagShowYear,
        kTagShowWeek,
        kTagWeek5Day,
        kTagWeek7Day,
        kTagWeekNext5,
        kTagWeekNext7,
        kTagCustYearView,
        kTagCustWeekView,
        kTagToggleToolbar,
        kTagGotoToday,
        kTagNextYear,
        kTagPrevYear,
        kTagNextWeek,
        kTagPrevWeek,
        kTagAbout,
        kTagPreferences,
        kTagAssistant,
        kTagQuit,
        kTagCloseWindow,
        kTagHelp,
        kTagAddCalendarGroup,  // every item of the Add menu
        kTagImport,
        kTagExport,
        kTagUndo,
        kTagRedo,
        kTagSubscribe,
    };

    // The window as first built, and the parts of its layout.
    static constexpr double kWindowWidth = 1100.0;
    static constexpr double kWindowHeight = 760.0;
    static constexpr double kSourceColumnWidth = 200.0;
    static constexpr double kYearAreaHeight = 440.0;
    static constexpr double kProgressStripHeight = 24.0;
    static constexpr double kProgressSlideSeconds = 0.3;

    // The window's autosave names.
    static inline const QString kWindowAutosaveName = QStringLiteral("MainWindow");
    static inline const QString kYearWeekSplitterName = QStringLiteral("YearWeekSplitter");
    static inline const QString kMainSplitterName = QStringLiteral("MainWindowMainSplitter");
    static inline const QString kOutlineAutosaveName =
        QStringLiteral("CalendarSources OutlineView");

    // A controller made directly becomes the shared one when none is stored
    // yet (and stops being it when it goes).
    MainWindowCtrl();
    ~MainWindowCtrl() override;

    // The one controller, made on first call; its window is loaded.
    static MainWindowCtrl* sharedWinController();
    // The one controller when there is one, without making it or its window.
    static MainWindowCtrl* existingWinController() { return MWC_sharedWinController; }
    // Drops the shared controller with its window (tests start afresh with it);
    // the next sharedWinController makes a new one.
    static void resetSharedWinController();
    // The named images the window's own buttons show (toolbar and the bar of
    // the year area), for drawing them ahead of the window.
    static QStringList windowImageNames();

    // -- Wiring
    // Runs once the window is built: autosave names, placing the views,
    // handing the parts to the year area and the progress strip to the loaders.
    void awakeFromNib();
    // The end of launching (from the application delegate): the year pages,
    // the model root connected to the source list, the views' preferences, the
    // key monitor, the title, the Add menu, the first responder, and the error
    // sheet when start-up flagged one.
    void applicationFinishedLaunching();
    // While the store reads its calendars: makes the year pages ahead of the
    // launch's end, one a turn of the event loop, so that the window answers
    // in between.
    void makeYearPagesAhead();
    // The week view was replaced by one of another display mode.
    void exchangeWeekSubviewTo(kit::View* weekView);
    // Asked of the year area: the shown page, the next and previous year's.
    Q_INVOKABLE kit::View* currentYearView() const;
    Q_INVOKABLE kit::View* futureYearView() const;
    Q_INVOKABLE kit::View* pastYearView() const;
    Q_INVOKABLE kit::View* currentWeekView() const override;
    // Forwarded to the year area; from another thread they go to the main
    // thread first.
    void calendarsAdded(const std::vector<CalendarPtr>& calendars);
    void calendarsRemoved(const std::vector<CalendarPtr>& calendars) override;
    // Event UID to event change code (1 new, 2 changed, 3 deleted).
    Q_INVOKABLE void eventsUpdated(const QVariantMap& updatedEvents) override;
    // A refused change: a sheet on the window names the reason; reasons that
    // come while it is up are added to it.
    void writeRefused(const QString& reason) override;
    void showFailure(const QString& title, const QString& reason) override;
    kit::Alert* refusalSheet() const;
    Q_INVOKABLE void showWeekOfDay(const MyDatePtr& date);
    Q_INVOKABLE void ensureYearIsShown(int year);

    // -- Selection focus: what Info and Edit act on, and who answers them.
    void setCurrentGlobalObjectWithController(const QVariant& object, QObject* controller);
    QVariant currentGlobalObject() const { return currentObject; }
    QObject* currentGlobalObjectController() const { return currentController; }
    // Both a focus object and its controller are set.
    bool hasFocus() const;

    // -- Events being created (any thread)
    Q_INVOKABLE void addCurrentCreationEventUID(const QString& uid);
    Q_INVOKABLE bool isCurrentlyInCreation(const QString& uid) const override;
    void deselectEventInWeekView(const QString& uid) override;
    Q_INVOKABLE void endCurrentCreatedEventUID(const QString& uid);

    // -- Progress strip. Raising and lowering run on the main thread; the
    // FromThread operations may be called anywhere and return at once.
    Q_INVOKABLE void showProgressView();
    Q_INVOKABLE void hideProgressView();
    void showProgressViewFromThread();
    void hideProgressViewFromThread();
    // 0 at start, 1 after the strip was raised, -1 after it was lowered.
    int progressViewMoving() const { return progressViewMoving_; }
    LxViewAnimation* progressAnimation() const { return progressIndAnimation; }
    // What the loader jobs drive (held by the loader class).
    std::shared_ptr<LoaderProgressSink> progressSink() const { return progressSink_; }

    // -- External configuration error sheet
    void setNeedsToShowErrorPanelExternalPrefs();
    bool needsToShowErrorPanelExternalPrefs() const { return needToShowErrorPanelExternalConfig; }
    Q_INVOKABLE void showErrorPanelExternalPrefs();
    Q_INVOKABLE void okErrorPanelExternalPrefs(QObject* sender = nullptr);
    Q_INVOKABLE void errorPanelExternalPrefsDidEnd(QObject* sheet, int returnCode,
                                                   const QVariant& contextInfo);
    kit::Window* errorPanelExternalConfig() const;

    // -- Messages in the window: one alert sheet at a time; a message that
    // comes while another sheet is up waits for it to go.
    // Shows the message as an alert sheet with an OK button; answers whether
    // it is up now (else it waits).
    bool showMessageSheet(const QString& title, const QString& text);
    // The alert sheet shown now (null when none).
    kit::Window* messageSheet() const;
    // Adds a line to the message of this title that is up or waiting (once);
    // answers whether there was one.
    bool addToMessage(const QString& title, const QString& line);
    // New Event: a new event in the week view when a calendar takes it; else
    // the message that says why none can be made and what to do.
    void newEventOrExplain();
    // That message, when no calendar takes a new event now (the week's
    // gestures that make events ask for it too); answers whether it was due.
    bool explainWhyNoNewEvent();
    // Why no event can be made now, as the title and the text of the message;
    // empty when one can.
    static std::pair<QString, QString> whyNoNewEvent(const CalendarSources* sources);
    // The store's problems that hide events (Store::notices, and the files it
    // could not read) that the window has not shown yet, in one message;
    // nothing when there are none. A problem that went and came back is new.
    void showStoreNotices();
    // The message that ends a consistency check (see MainWindowHooks).
    void consistencyChecked(const ConsistencyReport& report) override;
    // The settings could not be saved: a message says why, once until a save
    // works again (see foundation::Defaults::saveFailedNotification).
    void showSettingsNotSaved();
    // The alert of the message sheet shown now (null when none).
    kit::Alert* shownMessage() const { return messageSheet() ? messageAlert_.get() : nullptr; }

    // -- Add menu and title
    // Rebuilds the Add menu from the model root's calendar groups.
    Q_INVOKABLE void updateAddMenuWithCalendarGroups();
    // The one builder of the Add menu's group items, for the File menu and the
    // source list: one item per known group of `sources`, carrying the group's
    // name as represented object; only the local group's item sends `action`
    // to `target`.
    static void addCalendarGroupItemsToMenu(kit::Menu* menu, const CalendarSources* sources,
                                            QObject* target, const QByteArray& action);
    // The calendar group an Add menu item stands for; "" when none.
    static QString calendarGroupNameForMenuItem(const kit::MenuItem* item);
    // Titles the window with today's date.
    void currentDateChange(const foundation::Notification* notification = nullptr);
    static QString windowTitleForDate(const MyDate& date);
    // The window's title: the program's name beside the date.
    static QString windowTitleNamingProgram(const MyDate& date);

    // -- Keys: every key-down of the application is offered to the day popup,
    // then to the calendar hover; none back swallows it.
    std::optional<kit::Event> appKeyPress(const kit::Event& event);

    // The toolbar was shown or hidden and the window kept its height.
    Q_INVOKABLE void toolbarToggledWithoutWindowResize();
    // The View menu's toolbar item: shows or hides the toolbar.
    Q_INVOKABLE void toggleToolbarShown(QObject* sender);

    // -- Window delegate (the window performs them by name)
    Q_INVOKABLE void windowDidResignMain(QObject* window);
    Q_INVOKABLE void windowDidBecomeMain(QObject* window);
    Q_INVOKABLE void windowDidResize(QObject* window);
    Q_INVOKABLE void windowDidMove(QObject* window);
    Q_INVOKABLE void windowDidBecomeKey(QObject* window) {}
    Q_INVOKABLE void windowDidResignKey(QObject* window) {}
    Q_INVOKABLE void windowWillClose(QObject* window) {}

    // -- Toolbar
    Q_INVOKABLE bool validateToolbarItem(QObject* item);
    Q_INVOKABLE void toolbarNewCalendar(QObject* sender);
    Q_INVOKABLE void toolbarNewEvent(QObject* sender);
    Q_INVOKABLE void toolbarShowToday(QObject* sender);
    Q_INVOKABLE void toolbarGotoWeek(QObject* sender);
    Q_INVOKABLE void toolbarGotoYear(QObject* sender);
    Q_INVOKABLE void toolbarInfo(QObject* sender);
    Q_INVOKABLE void toolbarEdit(QObject* sender);
    Q_INVOKABLE void toolbarPreferences(QObject* sender);
    Q_INVOKABLE void toolbarFind(QObject* sender);
    Q_INVOKABLE void toolbarPrint(QObject* sender);

    // -- Menus
    Q_INVOKABLE bool validateMenuItem(QObject* item);
    // Names Edit › Undo (Redo) after the step it takes back; answers whether
    // there is one, or a text with the focus.
    bool validateUndoItem(kit::MenuItem* item) const;
    Q_INVOKABLE void menuCommandNewEvent(QObject* sender);
    // Edit › Undo and Redo: the focused text's own undo while a text has the
    // focus, else the newest step of the history (UndoHistory). A step that
    // can only be taken back in part asks first, saying which parts and why;
    // what was refused is said in the window.
    Q_INVOKABLE void menuCommandUndo(QObject* sender);
    Q_INVOKABLE void menuCommandRedo(QObject* sender);
    // The question before an undo or redo done in part, while it is up.
    kit::Alert* partialUndoQuestion() const { return partialUndoAlert_.get(); }
    Q_INVOKABLE void menuCommandNewCalendar(QObject* sender);
    Q_INVOKABLE void menuCommandNewMarker(QObject* sender);
    Q_INVOKABLE void menuCommandReloadData(QObject* sender);
    // The three year pages take their events anew from the store, as Reload
    // Year does for the shown one, and the week with the shown page (a new
    // time zone moves the events of fixed zones to other local times).
    void reloadEventsOfAllPages();
    Q_INVOKABLE void menuCommandCheckConsistency(QObject* sender);
    Q_INVOKABLE void menuCommandPageSetup(QObject* sender);
    Q_INVOKABLE void menuCommandPrint(QObject* sender);
    Q_INVOKABLE void menuCommandEdit(QObject* sender);
    Q_INVOKABLE void menuCommandInformation(QObject* sender);
    Q_INVOKABLE void menuCommandFind(QObject* sender);
    Q_INVOKABLE void menuCommandShowWeek(QObject* sender);
    Q_INVOKABLE void menuCommandShowYear(QObject* sender);
    Q_INVOKABLE void menuCommandWeek5Day(QObject* sender);
    Q_INVOKABLE void menuCommandWeek7Day(QObject* sender);
    Q_INVOKABLE void menuCommandWeekNext5(QObject* sender);
    Q_INVOKABLE void menuCommandWeekNext7(QObject* sender);
    Q_INVOKABLE void menuCommandGotoToday(QObject* sender);
    Q_INVOKABLE void menuCommandNextYear(QObject* sender);
    Q_INVOKABLE void menuCommandPrevYear(QObject* sender);
    Q_INVOKABLE void menuCommandNextWeek(QObject* sender);
    Q_INVOKABLE void menuCommandPrevWeek(QObject* sender);
    Q_INVOKABLE void menuCommandCustYearView(QObject* sender);
    Q_INVOKABLE void menuCommandCustWeekView(QObject* sender);

    // -- The window's parts
    MainWindow* mainWindow();
    MainSourceSplitView* mainWindowSplitView() const { return gui_mainWindowSplitView; }
    MainSplitView* yearWeekSplitView() const { return gui_yearWeekSplitView; }
    kit::View* calYearScroller() const { return gui_calYearScroller.view(); }
    EmptyContainerView* leftViewContainer() const { return gui_mainWindowLeftViewContainer; }
    EmptyContainerView* topRightViewContainer() const {
        return gui_mainWindowTopRightViewContainer;
    }
    kit::View* calSourceView() const { return gui_calSourceView.view(); }
    kit::View* calSourceListView() const { return gui_calSourceListView; }
    kit::View* calOLView() const { return gui_calOLView.view(); }
    CSUProgressView* progressView() const { return gui_progressView; }
    kit::ProgressIndicator* progressIndicator() const { return gui_progressInd; }
    kit::ImageView* rightSplitButton() const { return gui_rightSplitButton; }
    BottomButton* yearButton() const { return gui_yearButton; }
    BottomButton* weekButton() const { return gui_weekButton; }
    // The application menu this controller built, and its Add submenu.
    kit::Menu* mainMenu() const { return mainMenu_.get(); }
    kit::Menu* addMenu() const { return gui_mainMenuAddMenu; }
    // The first item of the application menu with that tag (submenus searched).
    kit::MenuItem* menuItemWithTag(int tag) const;

    // Whether the year pane and the week pane are open (asked of the year
    // area; without it, read from the year/week split view).
    bool yearViewVisible() const;
    bool weekViewVisible() const;

protected:
    kit::Window* loadWindow() override;
    void windowDidLoad() override;

private:
    void buildContent(MainWindow* window);
    void buildProgressStrip(kit::View* sourceView);
    void buildToolbar(MainWindow* window);
    void buildMainMenu();
    void buildErrorPanel();
    kit::MenuItem* addMenuItem(kit::Menu* menu, int tag, const QString& key, const QString& english,
                               const QByteArray& action, const QString& keyEquivalent = QString());
    void slideProgressStrip(bool raise);
    std::shared_ptr<LoaderProgressSink> makeProgressSink();
    // Performs `name` with the focus object on the focus controller.
    void performOnFocus(const char* name);
    bool weekViewCanCreateNewEvent() const;
    int shownYear() const;
    // The shown year page and week view through their interfaces; null when
    // there is none or it has no interface.
    YearPage* currentYearPage() const;
    WeekPane* currentWeekPane() const;
    // Opens the week pane and runs the display-mode command on the week view.
    void showWeekMode(void (WeekPane::*command)(QObject*), QObject* sender);
    // Moves the week view's first day by that many days.
    void moveWeekBy(int days);
    // Runs `fn` now on the main thread, else queues it there.
    void onMainThread(std::function<void()> fn);

    static inline MainWindowCtrl* MWC_sharedWinController = nullptr;

    // Outlets
    QPointer<MainSourceSplitView> gui_mainWindowSplitView;
    QPointer<MainSplitView> gui_yearWeekSplitView;
    GuardedView<YearArea> gui_calYearScroller;
    QPointer<EmptyContainerView> gui_mainWindowLeftViewContainer;
    QPointer<EmptyContainerView> gui_mainWindowTopRightViewContainer;
    GuardedView<SourceColumn> gui_calSourceView;
    QPointer<kit::View> gui_calSourceListView;
    GuardedView<WeekPane> gui_calWeekView;
    GuardedView<SourceOutline> gui_calOLView;
    QPointer<CSUProgressView> gui_progressView;
    QPointer<kit::ImageView> gui_rightSplitButton;
    QPointer<BottomButton> gui_yearButton;
    QPointer<BottomButton> gui_weekButton;
    QPointer<kit::ProgressIndicator> gui_progressInd;
    QPointer<kit::TextField> gui_progressTxt;
    QPointer<kit::MenuItem> gui_mainMenuNewEvent;
    QPointer<kit::MenuItem> gui_mainMenuEdit;
    QPointer<kit::MenuItem> gui_mainMenuInformation;
    QPointer<kit::MenuItem> gui_mainMenuNextYear;
    QPointer<kit::MenuItem> gui_mainMenuPrevYear;
    QPointer<kit::MenuItem> gui_mainMenuNextWeek;
    QPointer<kit::MenuItem> gui_mainMenuPrevWeek;
    QPointer<kit::Menu> gui_mainMenuAddMenu;
    std::unique_ptr<kit::Alert> gui_errorPanelExternalConfig;
    std::unique_ptr<kit::Menu> mainMenu_;

    // State
    QPointer<LxViewAnimation> progressIndAnimation;
    int progressViewMoving_ = 0;
    // Where the list's bottom edge rests while the strip is down: above the
    // source view's own bottom bar, when it has one. Read before the strip
    // first moves.
    std::optional<double> listRestY_;
    QVariant currentObject;
    QPointer<QObject> currentController;
    mutable std::recursive_mutex creationsLock_;
    std::optional<QStringList> currentCreations;  // made on first use
    bool needToShowErrorPanelExternalConfig = false;
    std::shared_ptr<LoaderProgressSink> progressSink_;
    quint64 keyMonitor_ = 0;
    // Validates the main menu's key equivalents as they are pressed.
    QPointer<QObject> keyEquivalentValidator_;
    QPointer<foundation::MainThreadObserver> dateObserver_;
    QPointer<QObject> storeObserver_;
    QPointer<QObject> settingsObserver_;
    std::unique_ptr<kit::Alert> messageAlert_;
    std::unique_ptr<kit::Alert> partialUndoAlert_;
    // Undo (or redo) of the history's step, once the user agreed to a part.
    void takeStepBack(bool undo);
    // Messages waiting for the sheet before them to go (title, text).
    QList<std::pair<QString, QString>> pendingMessages_;
    bool messageRetryQueued_ = false;
    // The store notices shown in this run.
    QSet<QString> shownNotices_;
};
