// Zolt's entry point: makes the application object, connects the modules
// (app/Wiring), builds the main window and runs start-up, the event loop and
// shutdown.
#include "app/CommandLine.h"
#include "app/Wiring.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RuntimeDirectory.h"
#include "platform/foundation/SingleInstance.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Action.h"
#include "platform/kit/Application.h"
#include "platform/kit/StartupPreparation.h"
#include "platform/kit/Window.h"
#include "platform/store/Store.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopIntegration.h"
#include "shell/LocaleSettings.h"
#include "shell/MainWindowCtrl.h"

#include <QApplication>
#include <QLocale>

#include <optional>

int main(int argc, char** argv) {
    // --help and --version are answered without a window system.
    if (const std::optional<int> exitCode = CommandLine::answer(argc, argv)) return *exitCode;
    // Started outside a desktop session (cron, runuser): the session folder
    // is named before Qt looks for it and warns on the terminal.
    foundation::RuntimeDirectory::ensure();
    QApplication app(argc, argv);
    // One program per store and settings file: a second start on them brings
    // the running window to the front and ends.
    foundation::SingleInstance instance(calstore::Store::defaultRootPath(),
                                        foundation::Defaults::defaultPath());
    switch (instance.claim()) {
        case foundation::SingleInstance::Claim::Activated:
            return 0;
        case foundation::SingleInstance::Claim::NoAnswer:
            foundation::log(
                QStringLiteral("ERROR: Zolt runs on this store and settings file "
                               "already, but its window does not answer"));
            return 1;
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
    QObject::connect(&instance, &foundation::SingleInstance::activationRequested, &app, [] {
        if (kit::Window* window = MainWindowCtrl::sharedWinController()->window())
            window->makeKeyAndOrderFront();
    });

    delegate.awakeFromNib();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    // Closing the main window ends the application, once the editors have asked.
    QApplication::setQuitOnLastWindowClosed(
        delegate.applicationShouldTerminateAfterLastWindowClosed());
    if (delegate.applicationShouldTerminateAfterLastWindowClosed())
        delegate.quitWhenWindowCloses(MainWindowCtrl::sharedWinController()->window());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    const int result = app.exec();
    // Jobs still drawing or writing finish before the application object goes.
    if (!foundation::waitForThreads(10.0))
        foundation::log(QStringLiteral("WARNING: background jobs still running at exit"));
    // A reading or rescan of the store, however long, ends before exit takes
    // the data it reads.
    calstore::Store::stopJobs();
    return result;
}
