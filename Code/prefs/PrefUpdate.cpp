/*
 * Shows and changes the updater's settings: the pane builds its controls once, fillControls copies
 * the updater's current state into them, and each control's handler writes its choice into the
 * "General" group and hands it to the updater at once. A Check Now press runs through
 * startUpdateCheck, which makes this pane the updater's delegate, and
 * updaterDidFinishLoadingAppcast, which passes the fetched feed to endUpdateCheck. Both static
 * helpers take their spinner, text line and delegate as arguments, so another window can run a
 * check the same way.
 */
#include "prefs/PrefUpdate.h"

#include "data/DateTexts.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/kit/Button.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "prefs/PrefPaneBuilder.h"
#include "shell/AppDelegate.h"

namespace {
// Interval steps in seconds. The month is 30.4375 days (30.4375 × 86400 = 2629800), and each value
// doubles as the tag of its popup item.
constexpr qint64 kDay = 86400;
constexpr qint64 kWeek = 604800;
constexpr qint64 kMonth = 2629800;
}  // namespace

PrefUpdate::PrefUpdate()
    : LxPrefPaneProtocol({QStringLiteral("Updates"), QStringLiteral("PrefUpdate"),
                          QStringLiteral("prefPaneUpdateName"), QStringLiteral("Updates"),
                          QStringLiteral("prefPaneUpdateDescription"), QStringLiteral("Updates"),
                          QStringLiteral("prefPaneUpdateTooltip"), QStringLiteral("Updates"), false,
                          false}) {}

// Lets go of the updater only while this pane is its delegate, so the updater never calls back
// into a destroyed pane, and a check that another window started keeps its own delegate.
PrefUpdate::~PrefUpdate() {
    if (foundation::Updater* u = updater(); u && u->delegate() == this) u->setDelegate(nullptr);
}

std::vector<std::shared_ptr<LxPrefPaneProtocol>> PrefUpdate::preferencePanes() {
    return {std::make_shared<PrefUpdate>()};
}

// Rounds up to the next step: 3600 gives a day, 86401 gives a week, and 700000 (over a week) gives
// a month.
qint64 PrefUpdate::normalizedInterval(qint64 seconds) {
    if (seconds <= kDay) return kDay;
    if (seconds <= kWeek) return kWeek;
    return kMonth;
}

QString PrefUpdate::stringFromDate(const MyDate& date) {
    return DateTexts::numericDate(QDate(date.yearNum(), date.monthNum(), date.dayNum()));
}

foundation::Updater* PrefUpdate::updater() {
    AppDelegate* app = AppDelegate::obj();
    return app ? app->sparkleUpdater : nullptr;
}

// The builder stacks the controls top to bottom. The spinner is not one of its control kinds, so
// it is made by hand and placed after finish() has laid out the button.
kit::View* PrefUpdate::makePaneView() {
    PrefPaneBuilder b(420);
    gui_autoCheck = b.checkbox(QStringLiteral("prefUpdateAutoCheck"),
                               QStringLiteral("Check for updates automatically"));
    gui_autoCheck->setActionHandler([this](QObject* s) { autoCheckChanged(s); });
    gui_frequency =
        b.popUp(QStringLiteral("prefUpdateFrequency"), QStringLiteral("Check:"),
                {{QStringLiteral("prefUpdateDaily"), QStringLiteral("Daily"), kDay},
                 {QStringLiteral("prefUpdateWeekly"), QStringLiteral("Weekly"), kWeek},
                 {QStringLiteral("prefUpdateMonthly"), QStringLiteral("Monthly"), kMonth}});
    gui_frequencyLabel = b.lastLabel();
    gui_frequency->setActionHandler([this](QObject* s) { frequencyChanged(s); });
    gui_autoDownload = b.checkbox(QStringLiteral("prefUpdateAutoDownload"),
                                  QStringLiteral("Download updates automatically"));
    gui_autoDownload->setActionHandler([this](QObject* s) { autoDownloadChanged(s); });
    b.gap(10);
    gui_checkNow = b.button(QStringLiteral("prefUpdateCheckNow"), QStringLiteral("Check Now"), 120);
    gui_checkNow->setActionHandler([this](QObject* s) { checkPressed(s); });
    gui_progress = new kit::ProgressIndicator;
    gui_progress->setIndeterminate(true);
    b.gap(4);
    gui_checkResult = b.text(QStringLiteral("prefUpdateCheckResult"), QString(), 40);
    gui_status = b.text(QStringLiteral("prefUpdateStatus"), QString());
    kit::View* view = b.finish();
    // The spinner sits beside the check button.
    const QRectF button = gui_checkNow->frame();
    // Puts the spinner 12 points right of the button and 5 down, 120 by 16 in size. It shares the
    // button's autoresizing mask, so the two move together when the pane resizes.
    gui_progress->setFrame(QRectF(button.x() + button.width() + 12, button.y() + 5, 120, 16));
    gui_progress->setAutoresizingMask(gui_checkNow->autoresizingMask());
    view->addSubview(gui_progress);
    return view;
}

void PrefUpdate::fillControls() {
    foundation::Updater* u = updater();
    const bool autoCheck = u && u->automaticallyChecksForUpdates();
    showState(gui_autoCheck, autoCheck);
    showState(gui_autoDownload, u && u->automaticallyDownloadsUpdates());
    // A build without an update feed is kept up to date by a package
    // manager: nothing could be checked or downloaded automatically, and
    // only Check Now stays, to say so.
    const bool fed = u && !u->feedUrl().isEmpty();
    gui_autoCheck->setHidden(!fed);
    gui_autoDownload->setHidden(!fed);
    showFrequency(fed && autoCheck);
    // The stored interval can be any number, so it is rounded to one of the three tags before it
    // is selected. Three days becomes the weekly item, and with no updater the daily item is
    // shown.
    const qint64 interval = normalizedInterval(u ? qint64(u->updateCheckInterval()) : kDay);
    gui_frequency->selectItemWithTag(int(interval));
    gui_progress->setHidden(true);
    const MyDatePtr built = AppDelegate::appBuildDate();
    gui_status->setStringValue(foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("prefPaneUpdateStatusLine"), QStringLiteral("%@, %@")),
        AppDelegate::appVersion(), built ? stringFromDate(*built) : QString()));
}

void PrefUpdate::storeAutoCheck() {
    // Reads the group fresh before writing one key, so the group's other keys, such as those
    // stored by the other handlers, are kept.
    appPref general = freshGroup(AppDelegate::kGeneral);
    general.setBoolForKey(isChecked(gui_autoCheck), GeneralPrefs::autoCheckUpdates);
    storeGroup(AppDelegate::kGeneral, general);
}

void PrefUpdate::showFrequency(bool shown) {
    gui_frequency->setHidden(!shown);
    if (gui_frequencyLabel) gui_frequencyLabel->setHidden(!shown);
}

void PrefUpdate::autoCheckChanged(QObject*) {
    storeAutoCheck();
    const bool on = isChecked(gui_autoCheck);
    if (foundation::Updater* u = updater()) u->setAutomaticallyChecksForUpdates(on);
    // Shows or hides the interval from the new checkbox state alone.
    showFrequency(on);
}

void PrefUpdate::autoDownloadChanged(QObject*) {
    appPref general = freshGroup(AppDelegate::kGeneral);
    const bool on = isChecked(gui_autoDownload);
    general.setBoolForKey(on, GeneralPrefs::autoDownloadUpdates);
    storeGroup(AppDelegate::kGeneral, general);
    if (foundation::Updater* u = updater()) u->setAutomaticallyDownloadsUpdates(on);
}

void PrefUpdate::frequencyChanged(QObject*) {
    // The selected tag is already one of the three steps; normalizing keeps a stray tag from
    // reaching the updater.
    const qint64 interval = normalizedInterval(gui_frequency->selectedTag());
    appPref general = freshGroup(AppDelegate::kGeneral);
    general.setIntForKey(int(interval), GeneralPrefs::autoCheckInterval);
    storeGroup(AppDelegate::kGeneral, general);
    if (foundation::Updater* u = updater()) u->setUpdateCheckInterval(double(interval));
}

QString PrefUpdate::checkResultText(const foundation::UpdateCheckResult& result) {
    using Outcome = foundation::UpdateCheckResult::Outcome;
    switch (result.outcome) {
        case Outcome::NoFeed:
            return foundation::localized(
                QStringLiteral("updateCheckNoFeed"),
                QStringLiteral("This build of Zolt has no update feed: your package manager "
                               "keeps it up to date."));
        case Outcome::UpToDate:
            return foundation::formatLocalizedWith(
                foundation::localized(QStringLiteral("updateCheckUpToDate"),
                                      QStringLiteral("Zolt is up to date (%@ is the newest "
                                                     "version).")),
                result.version);
        case Outcome::NewerVersion:
            return foundation::formatLocalizedWith(
                foundation::localized(QStringLiteral("updateCheckNewer"),
                                      QStringLiteral("Zolt %@ is available (this is %@).")),
                result.version, AppDelegate::appVersion());
        // A failed check leaves the switch and takes the failure text below, as does any outcome
        // the switch does not name.
        case Outcome::Failed:
            break;
    }
    return foundation::formatLocalizedWith(
        foundation::localized(QStringLiteral("updateCheckFailed"),
                              QStringLiteral("The update check failed: %@.")),
        result.reason);
}

void PrefUpdate::startUpdateCheck(kit::ProgressIndicator* spinner, kit::TextField* message,
                                  foundation::UpdaterDelegate* delegate) {
    foundation::Updater* u = updater();
    // With no updater there is nothing to check: the line gets the text of a default result, and
    // the spinner is never shown.
    if (!u) {
        if (message) message->setStringValue(checkResultText({}));
        return;
    }
    spinner->setHidden(false);
    spinner->startAnimation();
    if (message)
        message->setStringValue(foundation::localized(QStringLiteral("updateCheckRunning"),
                                                      QStringLiteral("Looking for updates\u2026")));
    // The delegate is set before the check starts, so its finishing callback reaches this
    // delegate.
    u->setDelegate(delegate);
    u->checkForUpdates();
}

void PrefUpdate::endUpdateCheck(kit::ProgressIndicator* spinner, kit::TextField* message,
                                foundation::Updater* u, foundation::UpdaterDelegate* delegate,
                                const QByteArray& feed) {
    if (spinner) {
        spinner->stopAnimation();
        spinner->setHidden(true);
    }
    if (message && u)
        message->setStringValue(checkResultText(
            foundation::UpdateCheckResult::ofCheck(*u, feed, AppDelegate::appVersion())));
    // Clears the delegate only if it is still the one given, so a check that another window has
    // started since keeps its callback.
    if (u && u->delegate() == delegate) u->setDelegate(nullptr);
}

void PrefUpdate::checkPressed(QObject*) {
    startUpdateCheck(gui_progress, gui_checkResult, this);
}

void PrefUpdate::updaterDidFinishLoadingAppcast(foundation::Updater* u, const QByteArray& feed) {
    endUpdateCheck(gui_progress, gui_checkResult, u, this, feed);
}

// Only the automatic-check choice is stored here; the download and interval choices were already
// stored when they changed.
void PrefUpdate::writeBack() {
    storeAutoCheck();
}
