// Zolt's entry point: makes the application object, connects the modules
// (app/Wiring), builds the main window and runs start-up, the event loop and
// shutdown.
#include "app/CommandLine.h"
#include "app/ProgramStart.h"
#include "app/Wiring.h"
#include "data/MyEventStore.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/RuntimeDirectory.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/kit/Action.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/StartupPreparation.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopIntegration.h"
#include "shell/LocaleSettings.h"
#include "shell/MainWindowCtrl.h"
#include "shell/ReminderAutostart.h"
#include "shell/ReminderService.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <memory>
#include <optional>

namespace {

// Shows the event a reminder's "Open" asked for, once the store has read its
// files and the window has its calendars (a week shown before it has them
// would stay empty of the event).
void showReminderRequest(const AppDelegate& delegate, const QString& request) {
    QString uid;
    QDateTime occurrence;
    if (!ReminderService::parseRequest(request, &uid, &occurrence)) return;
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    if (!store || (store->isLoaded() && delegate.launchFinished())) {
        wiring::showEventOfReminder(uid, occurrence);
        return;
    }
    // The delegate finishes launching on the notification that the store
    // knows its calendars, observed before these: they run after it. Once more
    // after the calls queued now, for notifications already on their way.
    auto* observer = new QObject(qApp);
    auto shown = std::make_shared<bool>(false);
    const QPointer<QObject> alive(observer);
    const auto tryShow = [alive, shown, &delegate, store, uid, occurrence] {
        if (!alive || *shown || !store->isLoaded() || !delegate.launchFinished()) return;
        *shown = true;
        alive->deleteLater();  // its observers with it
        wiring::showEventOfReminder(uid, occurrence);
    };
    for (const QString& name :
         {calstore::Store::storeLoadedNotification, calstore::Store::calendarsKnownNotification})
        foundation::MainThreadObserver::observe(
            observer, name, store.get(), [tryShow](const foundation::Notification&) { tryShow(); });
    foundation::onMain(tryShow);
}

// The program a later start runs (the reminder service's autostart entry):
// the launcher that started this one, which names itself in the environment,
// else this program. The variable is taken out, so that the programs this
// one starts do not inherit it.
QString programForLaterStarts() {
    const QString launcher = qEnvironmentVariable(ProgramStart::kLauncherVariable);
    qunsetenv(ProgramStart::kLauncherVariable);
    const QFileInfo info(launcher);
    if (info.isAbsolute() && info.isFile() && info.isExecutable()) return launcher;
    return QCoreApplication::applicationFilePath();
}

}  // namespace

int main(int argc, char** argv) {
    foundation::returnLargeBlocksWhenFreed();
    // --help and --version are answered without a window system.
    if (const std::optional<int> exitCode = CommandLine::answer(argc, argv)) return *exitCode;
    const CommandLine::Start start = CommandLine::start(argc, argv);
    // Started outside a desktop session (cron, runuser): the session folder
    // is named before Qt looks for it and warns on the terminal.
    foundation::RuntimeDirectory::ensure();
    QApplication app(argc, argv);
    ReminderAutostart::setProgram(programForLaterStarts());
    if (start.remindersOnly) {
        DesktopIntegration::apply();
        return wiring::runReminderService(start.remindersFromPreference);
    }
    // The window's start builds the store's index and the shown year on all
    // cores: their threads' heaps are taken in large pages.
    foundation::takeThreadHeapsInLargePages();
    // One program per store and settings file: a second start on them brings
    // the running window to the front (on the event a reminder's "Open" asks
    // for) and ends.
    foundation::SingleInstance instance(calstore::Store::defaultRootPath(),
                                        foundation::Defaults::defaultPath());
    switch (instance.claim(10.0, start.showEvent)) {
        case foundation::SingleInstance::Claim::Activated:
            return 0;
        case foundation::SingleInstance::Claim::NoAnswer:
            foundation::log(
                QStringLiteral("ERROR: Zolt runs on this store and settings file "
                               "already, but its window does not answer"));
            return 1;
        case foundation::SingleInstance::Claim::Refused: {
            // Without the lock a second start could write the same store: the
            // start ends, and says which path is wrong.
            DesktopIntegration::apply();
            kit::Alert alert;
            alert.setAlertStyle(kit::Alert::Style::Critical);
            alert.setMessageText(foundation::localized(QStringLiteral("startRefusedTitle")));
            alert.setInformativeText(foundation::formatLocalizedWith(
                foundation::localized(QStringLiteral("startRefused")), instance.problem()));
            alert.runModal();
            return 1;
        }
        case foundation::SingleInstance::Claim::First:
            break;
    }
    // What building the window would wait for (fonts, images, the
    // accessibility bus) is made ready on other threads meanwhile.
    kit::prepareStartupInBackground(MainWindowCtrl::windowImageNames());
    // Names, desktop entry, window icon and the light palette.
    DesktopIntegration::apply();
    // The week's first day and the date format follow the system's locale
    // until the user sets them.
    LocaleSettings::storeMissing(QLocale::system());

    // Settings reach their file a moment after each change, not only at a quit.
    foundation::Defaults::standard().setAutosaveDelay(1000);

    // The store reads its files on all cores while the window is built and shown.
    calstore::Store::openDefaultStoreInBackground();

    AppDelegate delegate;
    kit::Action::setApplicationDelegate(&delegate);
    // Every module above the shell reaches its entries and interfaces.
    wiring::wireZolt(delegate);
    // The main window, with the views the wiring makes for it.
    MainWindowCtrl::sharedWinController();
    QObject::connect(&instance, &foundation::SingleInstance::activationRequested, &app,
                     [&delegate](const QString& request) {
                         if (kit::Window* window = MainWindowCtrl::sharedWinController()->window())
                             window->makeKeyAndOrderFront();
                         showReminderRequest(delegate, request);
                     });

    delegate.awakeFromNib();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    // The reminders of the store, unless the reminder service gives them;
    // then this process takes over when the service ends.
    const std::unique_ptr<ReminderService> reminders = wiring::startReminders();
    // Published calendars refresh at start and at their intervals.
    wiring::startSubscriptions();
    wiring::startAccountSyncs();
    // Started by a reminder's "Open": the event, once the store has read it.
    if (!start.showEvent.isEmpty()) showReminderRequest(delegate, start.showEvent);

    // Closing the main window ends the application, once the editors have asked.
    QApplication::setQuitOnLastWindowClosed(
        delegate.applicationShouldTerminateAfterLastWindowClosed());
    if (delegate.applicationShouldTerminateAfterLastWindowClosed())
        delegate.quitWhenWindowCloses(MainWindowCtrl::sharedWinController()->window());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    const int result = app.exec();
    wiring::endBackgroundWork();
    return result;
}
