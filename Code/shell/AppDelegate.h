#pragma once

#include "data/MyDate.h"
#include "data/PrefGroups.h"
#include "data/PrefKeys.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Updater.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class CalendarSources;

namespace kit {
class Window;
}

// The one application object: runs start-up and shutdown, owns the model root,
// loads the settings with their factory values, keeps the synced preference
// groups in step with an external configuration file or the cloud store, and runs
// the minute timer that announces five-minute ticks and the change of the day.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // What the delegate asks of the preferences, about and help windows,
    // which belong to the modules above the shell; the program's wiring sets
    // these entries at start-up. (The setup assistant is reached through
    // SetupAssistantHooks.)
    struct Services {
        std::function<void()> showAbout;
        std::function<void()> showHelp;
        // Pane order, then the pane to show.
        std::function<void(const QStringList&, const QString&)> showPreferences;
        // Hands a changed external configuration file to the sync pane; false when
        // there is no pane.
        std::function<bool()> externalConfigChanged;
        // Before a quit: the open event editors that hold edits ask about
        // them in turn; the answer is true when the quit may go on.
        std::function<void(std::function<void(bool)>)> reviewUnsavedEdits;
    };

    // Top-level settings (declared in data/PrefKeys.h) and the preference groups.
    static inline const QString& kUseICloudConfig = TopLevelPrefs::useICloudConfig.name();
    static inline const QString& kUseExternalMarkerConfig =
        TopLevelPrefs::useExternalMarkerConfig.name();
    static inline const QString& kUseExternalConfig = TopLevelPrefs::useExternalConfig.name();
    static inline const QString& kExternalConfigurationFile =
        TopLevelPrefs::externalConfigurationFile.name();
    static inline const QString& kLiveUpdate = TopLevelPrefs::liveUpdateFromExternalConfig.name();
    static inline const QString& kCheckConfigAtStartup = TopLevelPrefs::checkConfigAtStartup.name();
    static inline const QString& kCalendarApplication = TopLevelPrefs::calendarApplication.name();
    static inline const QString kApplicationVersion = QStringLiteral("Application Version");
    static inline const QString& kGeneral = PrefGroups::general;
    static inline const QString& kCalendars = PrefGroups::calendars;
    static inline const QString& kMarkers = PrefGroups::markers;
    static inline const QString& kYearView = PrefGroups::yearView;
    static inline const QString& kWeekView = PrefGroups::weekView;
    static inline const QString& kSearchOptions = PrefGroups::searchOptions;

    static inline const QString kFiveMinuteTick = QStringLiteral("Application 5Minute Tick");
    static inline const QString kCurrentDateChanged =
        QStringLiteral("Application CurrentDate Changed");

    AppDelegate();  // init: becomes the one delegate
    ~AppDelegate() override;

    static AppDelegate* obj();
    static QString appVersion();
    static MyDatePtr appBuildDate();
    static int currentOS();

    void awakeFromNib();
    MyDatePtr dateFromString(const QString& text) const;
    void minuteTick();
    void checkForSetupAssistance();
    void loadPreferences();
    bool versionMatchesApplication(const QString& version) const;
    void updatePreferencesWithFactoryDefaults(const QVariantMap& factory);
    void menuAbout(QObject* sender);
    void menuAssistant(QObject* sender);
    void menuPreferences(QObject* sender);
    void menuHelp(QObject* sender);
    void detectExternalConfigUpdates();
    void updateFromiCloud();
    void applicationWillFinishLaunching();
    // Shows the main window. When the store is still reading its files, the
    // window shows at once and the calendars, markers and pages follow once it
    // has read them (see launchFinished).
    void applicationDidFinishLaunching();
    // Whether the start-up is complete: the calendars are loaded and the
    // window is wired to them.
    bool launchFinished() const { return launchFinished_; }
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // A quit the user asks for (the Quit item, Ctrl+Q, closing the main
    // window): editors holding edits ask first, and a Cancel in one of them
    // keeps the application running (`ifCancelled` is called then). A quit
    // asked for while the editors are asking waits for their answers, and a
    // Cancel calls the `ifCancelled` of every request.
    void requestQuit(std::function<void()> ifCancelled = {});
    // Closing `window` (the main window, which only hides when closed) asks
    // for a quit; a cancelled quit shows the window again.
    void quitWhenWindowCloses(kit::Window* window);
    bool quitPending() const { return quitPending_; }
    // What ends the application once a quit may go on: kit::Application's
    // terminate unless set (tests watch the quit without ending their loop).
    void setTerminator(std::function<void()> terminate) { terminator_ = std::move(terminate); }
    void applicationWillTerminate();

    // Each module above sets only its own entries; the others stay as they
    // are. The program's wiring (app/Wiring) sets them all.
    void changeServices(const std::function<void(Services&)>& change) { change(services_); }
    // The modules that open these windows (the source list's Edit Sources)
    // call through here.
    const Services& services() const { return services_; }
    // The clock the minute step reads; tests replace it.
    void setClock(std::function<MyDatePtr()> clock) { clock_ = std::move(clock); }
    // For tests: the version this application claims to be.
    static void setAppVersionForTesting(const QString& version);

    // Fields the rest of the system reads directly.
    foundation::Timer minuteTimer;
    int minuteTicks = 0;
    QString externalConfigModTime;  // null until start-up looked, "" when no file
    AtomicDatePtr today;            // replaced at midnight, read from any thread
    std::shared_ptr<CalendarSources> calendarSources;
    foundation::Updater* sparkleUpdater = nullptr;

private:
    static QString modificationText(const QString& path);
    // Sets the user's groups from a configuration read elsewhere; groups and
    // calendar or marker records of the wrong kind are reported and never
    // replace the user's own. `missingRemoves`: a group the source lacks is
    // removed, so that the factory one applies.
    void takeGroups(const QVariantMap& source, const QString& sourceName, const QStringList& groups,
                    bool missingRemoves);
    void launchCalendarApplication();
    void loadSources();
    // CalendarSources::ensureCalendarForEvents, once the store has read its files.
    void ensureCalendarForEventsOnceRead();
    void finishLaunching();

    Services services_;
    bool quitPending_ = false;
    // What the quit requests waiting for the editors' answers do on a Cancel.
    std::vector<std::function<void()>> quitCancelled_;
    std::function<void()> terminator_;
    std::function<MyDatePtr()> clock_;
    bool observingCloud_ = false;
    // The external file could not be read at start-up: it is not written this run.
    bool externalConfigSuspended_ = false;
    bool sourcesLoaded_ = false;
    bool launchFinished_ = false;
};
