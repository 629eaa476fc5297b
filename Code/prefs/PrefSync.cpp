/*
 * Provides the Sync pane. Its checkboxes choose whether the configuration is shared through the
 * cloud folder or through an external file, and its field shows that file's path; fillControls and
 * writeBack move these between the controls and Defaults. The Choose button opens a file panel
 * whose New File button names a fresh file in the panel's folder instead. A chosen file is taken
 * only if it is an absolute, readable file with the right suffix, holding a dictionary whose
 * version matches the application. After a short delay the user is either asked whether to load it
 * or told it cannot be used. Loading reloads the preferences, refreshes the views and posts
 * kConfigurationReloaded. externalConfigChanged asks the same question over the main window, and
 * retries on a timer while another sheet is up.
 */
#include "prefs/PrefSync.h"

#include "platform/foundation/Defaults.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Timer.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ModalSession.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Sheet.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "prefs/PrefPaneBuilder.h"
#include "prefs/PrefsRefresh.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

using foundation::Defaults;
using foundation::localized;

namespace {
// Lives to the end of the process: its views must not outlive the application
// object in a destructor run at exit.
std::shared_ptr<PrefSync>* PSY_sharedPrefSync = nullptr;

// The clock on which busy-retry timers are made. It stays null until setBusyRetryClock sets one.
foundation::ManualClock*& busyRetryClock() {
    static foundation::ManualClock* clock = nullptr;
    return clock;
}
}  // namespace

void PrefSync::setBusyRetryClock(foundation::ManualClock* clock) {
    // Setting the same clock again changes nothing.
    if (clock == busyRetryClock()) return;
    busyRetryClock() = clock;
    // A retry waiting on the clock before goes with it, while that clock still
    // lives; a later clock may be made at the same address.
    if (PSY_sharedPrefSync && *PSY_sharedPrefSync) {
        PrefSync& sync = **PSY_sharedPrefSync;
        sync.busyRetry_.reset();
        sync.busyRetryClock_ = nullptr;
        // Clearing the pending flag lets the next externalConfigChanged ask again, and it builds a
        // new timer on the new clock.
        sync.externalAskPending_ = false;
    }
}

PrefSync::PrefSync()
    : LxPrefPaneProtocol({QStringLiteral("Sync"), QStringLiteral("PrefSync"),
                          QStringLiteral("prefPaneSyncName"), QStringLiteral("Pref Sync"),
                          QStringLiteral("prefPaneSyncDescription"), QStringLiteral("Pref Sync"),
                          QStringLiteral("prefPaneSyncTooltip"), QStringLiteral("PrefSync"), false,
                          false}) {}

PrefSync::~PrefSync() {
    // Deletes alerts that are still held. A QPointer reads null once its alert is gone, and
    // deleting null does nothing.
    delete gui_askToLoadPanel.data();
    delete gui_cantReadPanel.data();
}

std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefSync::preferencePanes() {
    // The shared instance is made on the first call and never freed, so every call returns that
    // same pane.
    if (!PSY_sharedPrefSync)
        PSY_sharedPrefSync = new std::shared_ptr<PrefSync>(std::make_shared<PrefSync>());
    return {*PSY_sharedPrefSync};
}

PrefSync* PrefSync::shared() {
    // The list's only entry is the PrefSync made in preferencePanes.
    return static_cast<PrefSync*>(preferencePanes().front().get());
}

// -- Names and the validity test

QString PrefSync::findUniqueFilenameAtURL(const QString& folder) {
    // Tries the base name first, then adds -1, -2 and so on until a name does not exist. For
    // example, when base.ext and base-1.ext exist, it gives base-2.ext. The file is not created
    // here.
    const QDir dir(folder);
    QString candidate = dir.filePath(kBaseName + QLatin1Char('.') + kExtension);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1-%2.%3").arg(kBaseName).arg(n).arg(kExtension));
    return QDir::cleanPath(candidate);
}

QString PrefSync::configPathForChosenFile(const QString& path) {
    // Adds the extension unless the suffix already matches it. For example, "/a/conf.old" becomes
    // "/a/conf.old.ext". An empty path stays empty, and checkAndTryToRead then rejects it.
    if (path.isEmpty()) return path;
    return QFileInfo(path).suffix() == kExtension ? path : path + QLatin1Char('.') + kExtension;
}

bool PrefSync::checkAndTryToRead(const QString& path) {
    // The tests run in order, and only the final format and version test writes a log line.
    // Without an application object the file is refused.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    if (!info.isReadable()) return false;
    if (info.suffix() != kExtension) return false;
    const QVariant config = foundation::PropertyList::readFile(path);
    AppDelegate* app = AppDelegate::obj();
    const bool matches = config.typeId() == QMetaType::QVariantMap && app &&
                         app->versionMatchesApplication(
                             config.toMap().value(AppDelegate::kApplicationVersion).toString());
    if (!matches)
        foundation::log(
            QStringLiteral("ERROR: external config file not in correct format or does "
                           "not match current Zolt version!"));
    return matches;
}

// -- The pane

kit::View* PrefSync::makePaneView() {
    // The controls are placed in the order they are made, at a width of 480.
    PrefPaneBuilder b(480);
    gui_synciCloud = b.checkbox(QStringLiteral("prefSyncCloud"),
                                QStringLiteral("Share the configuration through the cloud folder"));
    gui_synciCloud->setActionHandler([this](QObject* s) { changediCloud(s); });
    b.gap(8);
    gui_syncExternally = b.checkbox(QStringLiteral("prefSyncExternally"),
                                    QStringLiteral("Keep calendars and markers in a shared file"));
    gui_allConf = b.checkbox(QStringLiteral("prefSyncAll"),
                             QStringLiteral("Share all settings, not only calendars and markers"));
    gui_detectFileChanges = b.checkbox(QStringLiteral("prefSyncLive"),
                                       QStringLiteral("Load the file again when it changes"));
    b.gap(4);
    b.text(QStringLiteral("prefSyncFileLabel"), QStringLiteral("Configuration file:"), 20);
    gui_filePath = b.field(440);
    gui_filePath->setEditable(false);
    gui_browse = b.button(QStringLiteral("prefSyncBrowse"), QStringLiteral("Choose…"), 110);
    gui_browse->setActionHandler([this](QObject* s) { browsePressed(s); });
    gui_createNotice =
        b.text(QStringLiteral("prefSyncCreateNotice"),
               QStringLiteral("The new file is written when Zolt next saves its settings."), 36);
    return b.finish();
}

void PrefSync::enableFileControls() {
    // Ticking the cloud option turns off the external file controls. The share-all checkbox stays
    // enabled either way.
    const bool fileAllowed = !isChecked(gui_synciCloud);
    for (kit::Control* control : {static_cast<kit::Control*>(gui_syncExternally.data()),
                                  static_cast<kit::Control*>(gui_filePath.data()),
                                  static_cast<kit::Control*>(gui_browse.data()),
                                  static_cast<kit::Control*>(gui_detectFileChanges.data())})
        control->setEnabled(fileAllowed);
}

void PrefSync::fillControls() {
    Defaults& defaults = Defaults::standard();
    // The notice about a file not yet written belongs only to a New File choice made since the
    // pane was last filled.
    gui_createNotice->setHidden(true);
    showState(gui_synciCloud, defaults.boolForKey(AppDelegate::kUseICloudConfig));
    showState(gui_syncExternally, defaults.boolForKey(AppDelegate::kUseExternalMarkerConfig));
    showState(gui_allConf, defaults.boolForKey(AppDelegate::kUseExternalConfig));
    showState(gui_detectFileChanges, defaults.boolForKey(AppDelegate::kLiveUpdate));
    gui_filePath->setStringValue(defaults.stringForKey(AppDelegate::kExternalConfigurationFile));
    enableFileControls();
}

void PrefSync::writeBack() {
    Defaults& defaults = Defaults::standard();
    defaults.setBool(AppDelegate::kUseICloudConfig, isChecked(gui_synciCloud));
    defaults.setBool(AppDelegate::kUseExternalMarkerConfig, isChecked(gui_syncExternally));
    defaults.setBool(AppDelegate::kUseExternalConfig, isChecked(gui_allConf));
    // The path is written as the field shows it, which may be a New File name that does not exist
    // yet.
    defaults.setObject(AppDelegate::kExternalConfigurationFile, gui_filePath->stringValue());
    defaults.setBool(AppDelegate::kLiveUpdate, isChecked(gui_detectFileChanges));
}

void PrefSync::changediCloud(QObject*) {
    enableFileControls();
}

kit::Window* PrefSync::prefsWindow() const {
    return prefView() ? prefView()->window() : nullptr;
}

// -- Choosing the file

void PrefSync::browsePressed(QObject*) {
    const QString current = gui_filePath->stringValue();
    const QFileInfo info(current);
    // Cleared on every Choose, so Apply takes the chosen file unless New File is pressed during
    // this panel.
    createNewFileMode = false;

    auto* open = new kit::OpenPanel;
    open->setCanCreateDirectories(true);
    open->setCanChooseDirectories(false);
    open->setShowsHiddenFiles(false);
    open->setAllowsMultipleSelection(false);
    open->setAllowedFileTypes({kExtension});
    auto* accessory = new kit::View(QRectF(0, 0, 400, 40));
    auto* newFile = new kit::Button(QRectF(10, 6, 160, 28), kit::Button::Type::Push);
    newFile->setTitle(localized(QStringLiteral("prefSyncNewFile"), QStringLiteral("New File")));
    newFile->setActionHandler([this](QObject* s) { createNewFile(s); });
    accessory->addSubview(newFile);
    open->setAccessoryView(accessory);
    open->setNameFieldLabel(
        localized(QStringLiteral("prefPaneSyncNameFieldLabel"), QStringLiteral("Target:")));
    open->setMessage(localized(QStringLiteral("prefPaneSyncMessage"),
                               QStringLiteral("Set secondary configuration file")));
    open->setPrompt(localized(QStringLiteral("prefPaneSyncPrompt"), QStringLiteral("Apply")));
    // The panel opens in the current file's folder, with the current name filled in.
    if (!current.isEmpty()) {
        open->setDirectory(info.absolutePath());
        if (!info.fileName().isEmpty()) open->setNameFieldStringValue(info.fileName());
    }
    // Kept so that createNewFile and apply can reach this panel.
    panel = open;
    const bool begun = open->beginSheetModalForWindow(prefsWindow(), [this, open](int response) {
        if (response == kit::ModalSession::OK) apply();
        open->deleteLater();
    });
    // A panel that never began is released here, because its completion will not run.
    if (!begun) open->deleteLater();
}

void PrefSync::createNewFile(QObject*) {
    createNewFileMode = true;
    // Ends the panel through ok(). If the panel then answers OK, apply names a new file instead of
    // taking the selected one.
    if (panel) panel->ok();
}

void PrefSync::apply() {
    if (!panel) return;
    Defaults& defaults = Defaults::standard();
    // A new file is stored at once, without the read test and without the load question, because
    // it does not exist yet.
    if (createNewFileMode) {
        const QString path = findUniqueFilenameAtURL(panel->directory());
        gui_filePath->setStringValue(path);
        gui_createNotice->setHidden(false);
        defaults.setObject(AppDelegate::kExternalConfigurationFile, path);
        return;
    }
    const QString path = configPathForChosenFile(panel->path());
    // The extension is added before the test, so a name typed without it is looked for with it.
    const bool readable = checkAndTryToRead(path);
    // A file that cannot serve keeps the file in use as it was.
    if (readable) {
        gui_filePath->setStringValue(path);
        defaults.setObject(AppDelegate::kExternalConfigurationFile, path);
    }
    // After the file panel's sheet has gone, so that the two never overlap.
    QTimer::singleShot(kSheetDelayMs, this, [this, readable] {
        // The readable result is captured when the timer is set. A readable file is offered for
        // loading; any other gets the cannot-use notice.
        if (readable)
            askRead();
        else
            cantRead();
    });
}

// -- The sheets

void PrefSync::showAskSheet(const QString& text, kit::Window* window) {
    auto* alert = new kit::Alert;
    alert->setMessageText(localized(QStringLiteral("prefSyncAskTitle"),
                                    QStringLiteral("Load the configuration file?")));
    alert->setInformativeText(text);
    alert->addButtonWithTitle(localized(QStringLiteral("prefSyncLoad"), QStringLiteral("Load")));
    alert->addButtonWithTitle(
        localized(QStringLiteral("prefSyncCancel"), QStringLiteral("Cancel")));
    // Held so that externalConfigChanged does not ask twice and cancelRead can end the alert.
    // Deleting an alert that never began also nulls this QPointer.
    gui_askToLoadPanel = alert;
    const bool begun = alert->beginSheetModalForWindow(window, [this, alert](int answer) {
        alert->deleteLater();
        // Cleared only if it still holds this alert, because a newer question may have replaced
        // it.
        if (gui_askToLoadPanel == alert) gui_askToLoadPanel = nullptr;
        if (answer == kit::Alert::FirstButtonReturn) okRead(nullptr);
    });
    if (!begun) delete alert;
}

void PrefSync::endAlert(QPointer<kit::Alert>& alert) {
    if (!alert) return;
    // An alert still attached as a sheet is ended with the second answer, so its completion does
    // not load.
    if (kit::Panel* sheet = alert->window(); kit::Sheet::sheetParent(sheet))
        kit::Sheet::endSheet(sheet, kit::Alert::SecondButtonReturn);
    alert = nullptr;
}

void PrefSync::askRead() {
    // Uses only a localisation key, with no default text.
    showAskSheet(localized(QStringLiteral("prefPaneSyncAskToLoadUser")), prefsWindow());
}

void PrefSync::cantRead() {
    auto* alert = new kit::Alert;
    alert->setMessageText(localized(QStringLiteral("prefSyncCantReadTitle"),
                                    QStringLiteral("The file cannot be used")));
    alert->setInformativeText(localized(QStringLiteral("prefSyncCantReadText")));
    alert->addButtonWithTitle(
        localized(QStringLiteral("prefSyncUnderstood"), QStringLiteral("OK")));
    // Held so that understoodCantRead can end this alert.
    gui_cantReadPanel = alert;
    const bool begun = alert->beginSheetModalForWindow(prefsWindow(), [this, alert](int) {
        alert->deleteLater();
        if (gui_cantReadPanel == alert) gui_cantReadPanel = nullptr;
    });
    if (!begun) delete alert;
}

void PrefSync::understoodCantRead(QObject*) {
    endAlert(gui_cantReadPanel);
}

void PrefSync::cancelRead(QObject*) {
    endAlert(gui_askToLoadPanel);
}

void PrefSync::okRead(QObject*) {
    // The sync choices on screen go first; a pane not shown holds old values.
    if (kit::Window* window = prefsWindow(); window && window->isVisible()) willClose();
    // Reloads the preferences through the application and then refreshes each view that reads
    // them.
    if (AppDelegate* app = AppDelegate::obj()) app->loadPreferences();
    PrefsRefresh::eventEditorUpdatePreferences();
    PrefsRefresh::weekdayViewUpdatePreferences();
    PrefsRefresh::yearViewCellUpdatePreferences();
    PrefsRefresh::dayPopupUpdatePreferences();
    PrefsRefresh::updateAndRedrawWeekView();
    PrefsRefresh::redisplayYearView(true);
    // What was just read must not be overwritten by a pane filled before.
    foundation::NotificationCenter::defaultCenter().post(kConfigurationReloaded, this);
    // The controls are refilled only if the pane's view was made.
    if (hasView()) fillControls();
    // When okRead runs from the ask sheet's completion, that completion has already cleared
    // gui_askToLoadPanel, so this does nothing. When it runs as an action, it ends the sheet with
    // the second answer, and that completion does not load a second time.
    endAlert(gui_askToLoadPanel);
}

void PrefSync::externalConfigChanged() {
    paneView();
    MainWindowCtrl* main = MainWindowCtrl::existingWinController();
    kit::Window* window = main ? main->window() : nullptr;
    // Without a main window nothing is asked, and no retry is set up.
    if (!window) return;
    if (gui_askToLoadPanel || externalAskPending_) return;  // one question at a time
    if (kit::Sheet::attachedSheet(window)) {
        // Another sheet is up: ask once it has gone.
        externalAskPending_ = true;
        // Made again only for another clock, never from within its own action.
        if (!busyRetry_ || busyRetryClock_ != busyRetryClock()) {
            // The timer is kept across retries and is rebuilt only when the clock it was made on
            // is no longer the current one.
            busyRetryClock_ = busyRetryClock();
            busyRetry_ = std::make_unique<foundation::Timer>(busyRetryClock_);
        }
        // The delay is given in seconds, so a kBusyRetryMs of 1500 gives 1.5. When it fires it
        // asks again, and if a sheet is still up the same timer is started once more.
        busyRetry_->start(kBusyRetryMs / 1000.0, false, [this] {
            externalAskPending_ = false;
            externalConfigChanged();
        });
        return;
    }
    // Asked over the main window, with the text for a file that changed by itself.
    showAskSheet(localized(QStringLiteral("prefPaneSyncAskToLoadAuto")), window);
}
