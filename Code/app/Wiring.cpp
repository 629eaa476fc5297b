// Every connection of Zolt's modules in one place: which implementation each
// entry and interface of a lower layer reaches. The layers, from the bottom:
// the model (data), the shell (application delegate and main window), the year
// view, the week view, and the modules above them (events, sources, prefs).
// A lower layer never names a class of a higher one; it calls up through a
// services table or an interface that this file fills. The reminders of both
// processes (the window's and the reminder service's) are wired here too, and
// so is the order in which either process ends its background work.
#include "app/Wiring.h"

#include "data/AccountCenter.h"
#include "data/CalSourceHoverHooks.h"
#include "data/CalendarSources.h"
#include "data/EventFinder.h"
#include "data/MyDate.h"
#include "data/MyEventStore.h"
#include "data/ReminderClock.h"
#include "data/ServerCheckHooks.h"
#include "data/SourceSheetHooks.h"
#include "data/YearViewEventLoader.h"
#include "events/BirthdayHoverController.h"
#include "events/DayPopupController.h"
#include "events/EventConfigController.h"
#include "events/EventHoverController.h"
#include "events/EventSheetController.h"
#include "events/NotesHoverController.h"
#include "events/NotesPopupController.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/KeyboardAreas.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "platform/sync/Subscription.h"
#include "platform/sync/SubscriptionScheduler.h"
#include "prefs/AboutWinController.h"
#include "prefs/CalDAVConnector.h"
#include "prefs/HelpWinController.h"
#include "prefs/LxPrefsController.h"
#include "prefs/PrefSources.h"
#include "prefs/PrefSync.h"
#include "prefs/PrefsRefresh.h"
#include "prefs/SetupWinController.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationKeys.h"
#include "shell/BirthdayHoverHooks.h"
#include "shell/DayPopupHooks.h"
#include "shell/EventHoverHooks.h"
#include "shell/MainWindowCtrl.h"
#include "shell/MainWindowViews.h"
#include "shell/NotesHoverHooks.h"
#include "shell/NotesPopupHooks.h"
#include "shell/ReminderService.h"
#include "shell/SetupAssistantHooks.h"
#include "sources/BirthdaySheetController.h"
#include "sources/CalSourceHoverController.h"
#include "sources/CalendarSourceOutlineView.h"
#include "sources/CalendarSourceView.h"
#include "sources/FindPanelController.h"
#include "sources/IcsExportSheetController.h"
#include "sources/IcsImportSheetController.h"
#include "sources/SourceSheetBuilder.h"
#include "sources/SourceSheetOpener.h"
#include "sources/SubscriptionSheetController.h"
#include "weekview/EventEditorHooks.h"
#include "weekview/WeekView.h"
#include "weekview/WeekViewPrint.h"
#include "weekview/WeekdayViewAccessibility.h"
#include "yearview/YearPageJobHooks.h"
#include "yearview/YearPageLoaderJobs.h"
#include "yearview/YearView.h"
#include "yearview/YearViewAccessibility.h"
#include "yearview/YearViewScroller.h"

#include <QApplication>
#include <QProcess>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace wiring {

namespace {

std::shared_ptr<CalendarSources> calendarSources() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->calendarSources : nullptr;
}

// The preferences window with a single pane.
void showPreferencePane(const QString& pane) {
    LxPrefsController::sharedWinController()->showPanes({pane}, pane);
}

// -- The main window's views: the year area is the year scroller with its
// three pages, the week pane the week view, the side column the calendar
// source list; the printed week is a print view of the shown week view.
class WindowViews final : public MainWindowViews {
public:
    YearArea* makeYearScroller(const QRectF& frame) override { return new YearViewScroller(frame); }
    WeekPane* makeWeekView(const QRectF& frame) override {
        auto* week = WeekView::initWithFrame(frame);
        week->awakeFromNib();
        return week;
    }
    SourceColumn* makeSourceView(const QRectF& frame) override {
        return new CalendarSourceView(frame);
    }
    kit::View* makeSourceListView(const QRectF& frame) override {
        return CalendarSourceView::makeSourceListView(frame);
    }
    SourceOutline* outlineViewOf(kit::View* sourceListView) override {
        return CalendarSourceView::outlineViewOf(sourceListView);
    }
    WeekPrintout* printViewForWeekView(kit::View* weekView, const QSizeF& size) override {
        return WeekViewPrint::printViewForWeekView(qobject_cast<WeekView*>(weekView), size);
    }
};

void wireMainWindowViews() {
    MainWindowViews::setShared(std::make_shared<WindowViews>());
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.setViewsToRedraw = [](int count) { YearView::setViewsToRedraw(count); };
        window.startPopulatingView = [](kit::View* view) {
            if (auto* yearPage = qobject_cast<YearView*>(view))
                if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
                    jobs->startPopulatingView(yearPage);
        };
        window.removeOrphanedMarks = [] {
            if (std::shared_ptr<CalendarSources> sources = calendarSources())
                sources->removeOrphanedMarks();
        };
    });
    // The year area fills its pages through the loaders of their years.
    YearViewScroller::changeServices([](YearViewScroller::Services& year) {
        year.startPopulatingView = [](YearView* page) {
            if (YearPageJobHooks* jobs = YearPageJobHooks::shared())
                jobs->startPopulatingView(page);
        };
        year.populateView = [](YearView* page) {
            YearViewEventLoader::eventLoaderForYear(page->year())->populateView(page->model());
        };
    });
}

// -- F6 moves the keyboard through the main window's areas: the calendar
// list, the year page, the week, and the find panel's results while it is
// open. The areas are asked for at each key, as the views change.
QList<kit::View*> keyboardAreas() {
    QList<kit::View*> areas;
    if (MainWindowCtrl* main = MainWindowCtrl::existingWinController())
        areas << main->calOLView() << main->currentYearView() << main->currentWeekView();
    if (FindPanelController* find = FindPanelController::existingWinController())
        areas << find->resultsTable();
    areas.removeAll(nullptr);
    return areas;
}

void wireKeyboardAreas() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    kit::KeyboardAreas::install(qApp, keyboardAreas);
}

// -- The popups, hovers, editors and sheets above the views.
void wirePopupsAndPanels() {
    // The year page's loader jobs.
    YearPageJobHooks::setShared(std::make_shared<YearPageLoaderJobs>());
    // The week view opens the event editor; changed preferences reach the editors.
    EventEditorHooks::setShared(EventConfigController::hooks());
    PrefsRefresh::changeServices([](PrefsRefresh::Services& s) {
        s.eventEditorUpdatePreferences = &EventConfigController::updatePreferences;
    });
    // The main window's Find commands open the find panel; its quick search
    // reads the main window's three year pages.
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.showFindPanel = [] { FindPanelController::sharedWinController()->showWindow(); };
    });
    EventFinder::setYearPagesProvider([] {
        std::vector<YearViewTargetPtr> pages;
        MainWindowCtrl* main = MainWindowCtrl::existingWinController();
        if (!main) return pages;
        for (kit::View* view :
             {main->pastYearView(), main->currentYearView(), main->futureYearView()})
            if (auto* page = qobject_cast<YearView*>(view)) pages.push_back(page->model());
        return pages;
    });
    // The birthday and notes hovers of the week headers and the year view.
    BirthdayHoverHooks::setShared(BirthdayHoverController::hooks());
    NotesHoverHooks::setShared(NotesHoverController::hooks());
    // The event hover opens from the week view, which also asks the delete
    // sheet before it deletes; the main window and the year area move and
    // close the hover.
    EventHoverHooks::setShared(EventHoverController::hooks());
    WeekView::changeServices([](WeekView::Services& week) {
        week.eventDeleteSheet = [](WeekView* view, const EventDayPtr& event) {
            if (view)
                EventSheetController::sharedWinController()->openDeleteSheetForEventOnWindowFrom(
                    event, view->window(), view);
        };
    });
    // A day of the year opens in the day popup; its notes in the notes popup.
    // The popup has the first look at the main window's key presses, and the
    // model's commands on a source row close it.
    DayPopupHooks::setShared(DayPopupController::hooks());
    CalendarSources::changeServices([](CalendarSources::Services& model) {
        model.closeDayPopup = [] {
            if (DayPopupHooks* popup = DayPopupHooks::shared()) popup->closeWindow(nullptr);
        };
    });
    NotesPopupHooks::setShared(NotesPopupController::hooks());
    // The source list's rows open the calendar and marker hover; the main
    // window offers it the key presses the day popup left, and moves it along.
    CalSourceHoverHooks::setShared(CalSourceHoverController::hooks());
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.calSourceHoverKeyPressed = &CalSourceHoverController::mainWindowKeyPressed;
        window.calSourceHoverOriginatingViewMoved = &CalSourceHoverController::mainWindowMoved;
    });
    // File › Import… reads .ics files into a calendar through the import sheet.
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.importIcsFiles = [](kit::Window* on) {
            IcsImportSheetController::sharedWinController()->chooseFilesOnWindow(on);
        };
        window.importDroppedIcsFiles = [](kit::Window* on, const QStringList& paths) {
            IcsImportSheetController::sharedWinController()->importFilesOnWindow(paths, QString(),
                                                                                 on);
        };
    });
    // File › Subscribe to Calendar… (and the source list's menu) subscribes to
    // a published calendar through the subscription sheet.
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.subscribeToCalendar = [](kit::Window* on) {
            SubscriptionSheetController::sharedWinController()->subscribeOnWindow(on);
        };
    });
    // File › Export… writes calendars or the selected days' events as .ics files.
    MainWindowCtrl::changeServices([](MainWindowCtrl::Services& window) {
        window.exportIcsFiles = [](kit::Window* on) {
            IcsExportSheetController::sharedWinController()->exportOnWindow(on);
        };
    });
}

// -- The preferences window: the Preferences command with every pane, the
// views' customise commands with their own pane alone, and the sync pane for a
// configuration file changed on disk; the about window; the help window of the
// Help menu and of the sheets' Help buttons; the setup assistant, which the
// start-up check asks which stores exist and the Setup Assistant command opens
// on the main window; the event editors asked about their edits before a quit.
void wireApplicationWindows(AppDelegate& delegate) {
    delegate.changeServices([](AppDelegate::Services& app) {
        app.showPreferences = [](const QStringList& panes, const QString& pane) {
            LxPrefsController::sharedWinController()->showPanes(panes, pane);
        };
        app.showAbout = [] { AboutWinController::sharedWinController()->showWindow(); };
        app.externalConfigChanged = [] {
            PrefSync::shared()->externalConfigChanged();
            return true;
        };
        app.showHelp = [] { HelpWinController::sharedWinController()->showWindow(); };
        app.reviewUnsavedEdits = &EventConfigController::reviewUnsavedEditors;
    });
    SetupAssistantHooks::setShared(SetupWinController::hooks());
    YearViewScroller::changeServices([](YearViewScroller::Services& year) {
        year.showYearViewPreferences = [] { showPreferencePane(QStringLiteral("YView")); };
    });
    WeekView::changeServices([](WeekView::Services& week) {
        week.showWeekViewPreferences = [] { showPreferencePane(QStringLiteral("WView")); };
    });
    sourcesheets::setHelpHandler([](const QString& page) {
        HelpWinController::sharedWinController()->showWindowWithFile(page);
    });
}

// -- The model's sheets: the calendar, marker, birthday, holiday and purge
// sheets of the source list's commands on the main window (the birthday sheet
// also from the event hover's edit button), the model's jobs on the shown year
// page, and the account sheet's server checks.
void wireModelSheets() {
    CalendarSources::changeServices([](CalendarSources::Services& model) {
        model.currentYearPage = []() -> std::shared_ptr<YearViewTarget> {
            return SourceSheetOpener::yearPageOf(
                MainWindowCtrl::sharedWinController()->currentYearView());
        };
    });
    SourceSheetHooks::setShared(std::make_shared<SourceSheetOpener>());
    ServerCheckHooks::setShared(CalDAVConnector::hooks());
    EventHoverController::changeServices([](EventHoverController::Services& hover) {
        hover.showBirthdayInSheet = [](const CalendarPtr& calendar, const QString& title) {
            SourceSheetOpener().openBirthdaySheet(calendar);
            BirthdaySheetController::sharedWinController()->selectLineWithTitle(title);
        };
    });
}

// -- The calendar accounts: a password the server refused is asked for again
// in the account sheet of the Sources pane, and a certificate the system does
// not trust is asked about there; events kept twice by a sync are told in the
// main window's message.
void wireAccounts() {
    AccountCenter::changeServices([](AccountCenter::Services& accounts) {
        accounts.askPassword = [](const calsync::Account& account, const QString& why) {
            LxPrefsController* prefs = LxPrefsController::sharedWinController();
            prefs->showPanes({QStringLiteral("Sources")}, QStringLiteral("Sources"));
            if (auto* pane =
                    dynamic_cast<PrefSources*>(prefs->paneWithID(QStringLiteral("Sources"))))
                pane->askPasswordForAccount(account.id, why);
        };
        accounts.askTrust = [](const calsync::Account& account, const QByteArray& sha256,
                               const QString& why) {
            LxPrefsController* prefs = LxPrefsController::sharedWinController();
            prefs->showPanes({QStringLiteral("Sources")}, QStringLiteral("Sources"));
            auto* pane = dynamic_cast<PrefSources*>(prefs->paneWithID(QStringLiteral("Sources")));
            return pane && pane->askTrustForAccount(account.id, sha256, why);
        };
        accounts.conflictCopiesMade = [](const calsync::Account& account,
                                         const QStringList& copies) {
            MainWindowCtrl* main = MainWindowCtrl::existingWinController();
            if (!main) return;
            const QString title =
                foundation::localized(QStringLiteral("accountConflictTitle"),
                                      QStringLiteral("Events changed both here and on the server"));
            for (const QString& uid : copies) {
                const calstore::EventPtr copy = MyEventStore::seriesEventWithUID(uid);
                main->addToMessage(title,
                                   foundation::localized(
                                       QStringLiteral("accountConflictLine"),
                                       QStringLiteral("%1: \"%2\" is your version, kept beside the "
                                                      "server's."))
                                       .arg(account.description, copy ? copy->title() : uid));
            }
        };
    });
}

// One entry's name and whether it is set.
struct Entry {
    const char* name;
    bool wired;
};
// clang-format off
// `entry` names a member, which no parentheses may enclose.
#define ZOLT_ENTRY(table, entry) Entry{#entry, static_cast<bool>(table.entry)}  // NOLINT(bugprone-macro-parentheses)
// clang-format on

// Every entry of a table is listed below: a table with an entry more or less
// than its list does not compile. (Each entry is a std::function, and all of
// them have the same size.)
template <class Services>
constexpr bool listsEvery(std::size_t listed) {
    return sizeof(Services) == listed * sizeof(std::function<void()>);
}

void addUnwired(QStringList& unwired, const char* owner, std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries)
        if (!entry.wired)
            unwired << QStringLiteral("%1::%2").arg(QLatin1String(owner),
                                                    QLatin1String(entry.name));
}

// -- A new system time zone, which the reminders' clock makes the calendar's,
// moves the events of fixed zones to other local times: the main window's
// pages and week load their events anew.
void wireTimeZoneReload() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    foundation::MainThreadObserver::observe(
        qApp, ReminderClock::timeZoneChangedNotification, nullptr,
        [](const foundation::Notification&) {
            if (MainWindowCtrl* main = MainWindowCtrl::existingWinController())
                main->reloadEventsOfAllPages();
        });
}

}  // namespace

void wireZolt(AppDelegate& delegate) {
    wireMainWindowViews();
    wirePopupsAndPanels();
    wireApplicationWindows(delegate);
    wireModelSheets();
    wireAccounts();
    // Quit, Preferences and Help from every window; Escape and Ctrl+W close
    // the secondary windows.
    ApplicationKeys::install();
    wireKeyboardAreas();
    // Assistive tools hear the year page's days and the week columns' events.
    YearViewAccessibility::install();
    WeekdayViewAccessibility::install();
    wireTimeZoneReload();
#ifndef ZOLT_RELEASE
    reportUnwiredEntries(delegate);
#endif
}

QStringList unwiredEntries(const AppDelegate& delegate) {
    QStringList unwired;

    const AppDelegate::Services& app = delegate.services();
    static_assert(listsEvery<AppDelegate::Services>(5));
    addUnwired(
        unwired, "AppDelegate",
        {ZOLT_ENTRY(app, showAbout), ZOLT_ENTRY(app, showHelp), ZOLT_ENTRY(app, showPreferences),
         ZOLT_ENTRY(app, externalConfigChanged), ZOLT_ENTRY(app, reviewUnsavedEdits)});

    const MainWindowCtrl::Services& window = MainWindowCtrl::services();
    static_assert(listsEvery<MainWindowCtrl::Services>(10));
    addUnwired(unwired, "MainWindowCtrl",
               {ZOLT_ENTRY(window, calSourceHoverKeyPressed),
                ZOLT_ENTRY(window, calSourceHoverOriginatingViewMoved),
                ZOLT_ENTRY(window, showFindPanel), ZOLT_ENTRY(window, setViewsToRedraw),
                ZOLT_ENTRY(window, startPopulatingView), ZOLT_ENTRY(window, removeOrphanedMarks),
                ZOLT_ENTRY(window, importIcsFiles), ZOLT_ENTRY(window, importDroppedIcsFiles),
                ZOLT_ENTRY(window, exportIcsFiles), ZOLT_ENTRY(window, subscribeToCalendar)});

    const YearViewScroller::Services& year = YearViewScroller::services();
    static_assert(listsEvery<YearViewScroller::Services>(3));
    addUnwired(unwired, "YearViewScroller",
               {ZOLT_ENTRY(year, startPopulatingView), ZOLT_ENTRY(year, populateView),
                ZOLT_ENTRY(year, showYearViewPreferences)});

    const WeekView::Services& week = WeekView::services();
    static_assert(listsEvery<WeekView::Services>(2));
    addUnwired(unwired, "WeekView",
               {ZOLT_ENTRY(week, eventDeleteSheet), ZOLT_ENTRY(week, showWeekViewPreferences)});

    const CalendarSources::Services& model = CalendarSources::services();
    static_assert(listsEvery<CalendarSources::Services>(2));
    addUnwired(unwired, "CalendarSources",
               {ZOLT_ENTRY(model, closeDayPopup), ZOLT_ENTRY(model, currentYearPage)});

    const EventHoverController::Services& hover = EventHoverController::services();
    static_assert(listsEvery<EventHoverController::Services>(1));
    addUnwired(unwired, "EventHoverController", {ZOLT_ENTRY(hover, showBirthdayInSheet)});

    const PrefsRefresh::Services& refresh = PrefsRefresh::services();
    static_assert(listsEvery<PrefsRefresh::Services>(1));
    addUnwired(unwired, "PrefsRefresh", {ZOLT_ENTRY(refresh, eventEditorUpdatePreferences)});

    // The entries set by a function of their own.
    addUnwired(unwired, "EventFinder",
               {Entry{"yearPagesProvider", EventFinder::hasYearPagesProvider()}});
    addUnwired(unwired, "sourcesheets", {Entry{"helpHandler", sourcesheets::hasHelpHandler()}});

    // The interfaces, each registered once.
    if (!MainWindowViews::shared()) unwired << QStringLiteral("MainWindowViews");
    if (!DayPopupHooks::shared()) unwired << QStringLiteral("DayPopupHooks");
    if (!EventHoverHooks::shared()) unwired << QStringLiteral("EventHoverHooks");
    if (!NotesHoverHooks::shared()) unwired << QStringLiteral("NotesHoverHooks");
    if (!NotesPopupHooks::shared()) unwired << QStringLiteral("NotesPopupHooks");
    if (!BirthdayHoverHooks::shared()) unwired << QStringLiteral("BirthdayHoverHooks");
    if (!CalSourceHoverHooks::shared()) unwired << QStringLiteral("CalSourceHoverHooks");
    if (!EventEditorHooks::shared()) unwired << QStringLiteral("EventEditorHooks");
    if (!ServerCheckHooks::shared()) unwired << QStringLiteral("ServerCheckHooks");
    if (!SourceSheetHooks::shared()) unwired << QStringLiteral("SourceSheetHooks");
    if (!SetupAssistantHooks::shared()) unwired << QStringLiteral("SetupAssistantHooks");
    if (!YearPageJobHooks::shared()) unwired << QStringLiteral("YearPageJobHooks");

    const AccountCenter::Services& accounts = AccountCenter::services();
    static_assert(listsEvery<AccountCenter::Services>(3));
    addUnwired(unwired, "AccountCenter",
               {ZOLT_ENTRY(accounts, askPassword), ZOLT_ENTRY(accounts, conflictCopiesMade),
                ZOLT_ENTRY(accounts, askTrust)});

    return unwired;
}

bool showEventOfReminder(const QString& uid, const QDateTime& occurrence) {
    MainWindowCtrl* main = MainWindowCtrl::existingWinController();
    if (!main) return false;
    if (kit::Window* window = main->window()) window->makeKeyAndOrderFront();
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    const calstore::EventPtr event =
        store ? store->eventWithUIDOccurrence(uid, occurrence) : nullptr;
    if (!event || event->uid() != uid) {
        foundation::log(
            QStringLiteral("WARNING: the event %1 of a reminder is no longer there").arg(uid));
        return false;
    }
    main->showWeekOfDay(MyDate::dateWithNSDate(event->startDate()));
    if (auto* week = qobject_cast<WeekView*>(main->currentWeekView()))
        week->highlightCalEvent(event);
    return true;
}

std::unique_ptr<ReminderService> startReminders() {
    auto reminders = std::make_unique<ReminderService>(MyEventStore::defaultCalendarStore());
    reminders->setOpenHandler([](const ReminderScheduler::Item& item) {
        showEventOfReminder(item.uid, item.occurrence);
    });
    // When the role's lock cannot be had, this process never reminds: the
    // window says so with the reason, and not only a notice that may never
    // show. The failure may come before start() returns.
    QObject::connect(reminders.get(), &ReminderService::remindingFailed, reminders.get(),
                     [](const QString& why) {
                         MainWindowCtrl* main = MainWindowCtrl::existingWinController();
                         if (!main) return;
                         main->showMessageSheet(
                             foundation::localized(QStringLiteral("remindersFailedTitle"),
                                                   QStringLiteral("Zolt cannot give reminders")),
                             why);
                     });
    reminders->start();
    return reminders;
}

namespace {
// The window's subscription refreshes, from startSubscriptions() to
// endBackgroundWork(); main thread only.
std::unique_ptr<calsync::SubscriptionScheduler>& subscriptionScheduler() {
    static std::unique_ptr<calsync::SubscriptionScheduler> scheduler;
    return scheduler;
}
}  // namespace

void startSubscriptions() {
    auto& scheduler = subscriptionScheduler();
    scheduler = std::make_unique<calsync::SubscriptionScheduler>(
        calsync::SubscriptionList::defaultPath(), calstore::Store::defaultRootPath());
    // The window's refreshes on demand go to the same scheduler.
    SubscriptionSheetController::setScheduler(scheduler.get());
    scheduler->start();
}

int runReminderService(bool fromPreference) {
    const int exitCode = ReminderService::runWithoutWindow(
        fromPreference,
        // The store keeps what reminding needs: the series with alarms, and
        // of the other files what notices that one gains an alarm.
        [] {
            return calstore::Store::openDefaultStoreInBackground(
                calstore::Keeping::SeriesWithAlarms);
        },
        // "Open" starts the window (or brings the running one to the front)
        // on the event.
        [](const ReminderScheduler::Item& item) {
            if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("--show-event"),
                                          ReminderService::requestFor(item.uid, item.occurrence)}))
                foundation::log(QStringLiteral("WARNING: cannot start Zolt's window"));
        });
    // A service that ends at once must not take the application away from
    // the icon still being drawn on another thread.
    endBackgroundWork();
    return exitCode;
}

void reportUnwiredEntries(const AppDelegate& delegate) {
    for (const QString& entry : unwiredEntries(delegate))
        foundation::log(QStringLiteral("oops, %1 not wired").arg(entry));
}

void startAccountSyncs() {
    AccountCenter::shared()->start();
}

bool endBackgroundWork(double seconds) {
    // No subscription starts another refresh; one under way ends with its job.
    subscriptionScheduler().reset();
    // A sync ends after the calendar it is at.
    AccountCenter::shared()->stop();
    // A reading of a large store may have seconds left, and a loader's write
    // waits for it: stopped first, the write fails at once and its job ends.
    calstore::Store::stopJobs();
    if (foundation::waitForThreads(seconds)) return true;
    foundation::log(QStringLiteral("WARNING: background jobs still running at exit"));
    return false;
}

}  // namespace wiring
