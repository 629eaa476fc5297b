#include "shell/ReminderService.h"

#include "data/PrefGroups.h"
#include "data/ReminderCalendars.h"
#include "data/ReminderClock.h"
#include "data/ReminderState.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/ExclusiveRole.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Memory.h"
#include "shell/ReminderAutostart.h"
#include "shell/ReminderNotifier.h"

#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

ReminderService::ReminderService(calstore::StorePtr store, std::unique_ptr<ReminderClock> clock,
                                 QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      clock_(clock ? std::move(clock) : ReminderClock::system()),
      notifier_(new ReminderNotifier(this)) {
    notifier_->setSnoozeSeconds(&ReminderService::snoozeSeconds);
}

ReminderService::~ReminderService() {
    // The scheduler uses the state and the clock to its end.
    delete scheduler_;
    scheduler_ = nullptr;
}

QString ReminderService::lockPathFor(const QString& storeRoot) {
    return ReminderState::defaultPathFor(storeRoot) + QStringLiteral(".lock");
}

qint64 ReminderService::snoozeSeconds() {
    const QVariantMap general =
        foundation::Defaults::standard().dictionaryForKey(PrefGroups::general);
    const double minutes = general.value(QStringLiteral("Reminder Snooze Minutes"), 5).toDouble();
    return std::clamp<qint64>(qint64(minutes * 60), 60, 24 * 3600);
}

void ReminderService::setOpenHandler(std::function<void(const ReminderScheduler::Item&)> open) {
    notifier_->setOpenHandler(std::move(open));
}

void ReminderService::start() {
    if (!store_ || role_) return;
    role_ = new foundation::ExclusiveRole(lockPathFor(store_->rootPath()), this);
    role_->takeOrWait([this] { begin(); }, [this](const QString& why) { fail(why); });
}

void ReminderService::fail(const QString& why) {
    // Nobody might remind now: the user hears it, not only the log.
    foundation::log(QStringLiteral("ERROR: Zolt cannot remind of the alarms of %1: %2")
                        .arg(store_->rootPath(), why));
    notifier_->tellProblem(foundation::localized(QStringLiteral("remindersFailedTitle"),
                                                 QStringLiteral("Zolt cannot give reminders")),
                           why);
    emit remindingFailed(why);
}

void ReminderService::begin() {
    if (scheduler_) return;
    state_ = std::make_unique<ReminderState>(ReminderState::defaultPathFor(store_->rootPath()));
    state_->load(clock_->now());
    scheduler_ = new ReminderScheduler(store_, *clock_, *state_, *notifier_, this);
    scheduler_->setCalendarFilter(
        [](const calstore::Calendar& calendar) { return ReminderCalendars::reminds(calendar); });
    notifier_->setScheduler(scheduler_);
    scheduler_->start();
    emit remindingStarted();
}

QString ReminderService::requestFor(const QString& uid, const QDateTime& occurrence) {
    return uid + QLatin1Char('@') + QString::number(occurrence.toSecsSinceEpoch());
}

bool ReminderService::parseRequest(const QString& request, QString* uid, QDateTime* occurrence) {
    // The UID may hold "@" itself: the occurrence follows the last one.
    const qsizetype at = request.lastIndexOf(QLatin1Char('@'));
    bool ok = false;
    const qint64 secs = at > 0 ? request.mid(at + 1).toLongLong(&ok) : 0;
    if (!ok) return false;
    *uid = request.left(at);
    *occurrence = QDateTime::fromSecsSinceEpoch(secs);
    return true;
}

namespace {

bool backgroundPreference() {
    appPref general =
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::general));
    return general.boolForKey(GeneralPrefs::launchICal);
}

}  // namespace

int ReminderService::runWithoutWindow(bool fromPreference,
                                      const std::function<calstore::StorePtr()>& openStore,
                                      std::function<void(const ReminderScheduler::Item&)> open) {
    const QString root = calstore::Store::defaultRootPath();
    // One service per store: a second start ends at once.
    foundation::ExclusiveRole service(lockPathFor(root) + QStringLiteral(".service"));
    if (!service.tryTake()) {
        if (!service.problem().isEmpty()) {
            foundation::log(QStringLiteral("ERROR: Zolt's reminder service cannot start on %1: %2")
                                .arg(root, service.problem()));
            return 1;
        }
        foundation::log(QStringLiteral("Zolt's reminder service runs on %1 already").arg(root));
        return 0;
    }
    // Started by the preference: its autostart entry, which the window
    // writes before it starts the service and removes the moment the
    // preference is turned off, says whether the service is still wanted.
    // The settings file cannot: it is written a moment after a change, and
    // may never say "on" when the preference is turned off again at once.
    QFileSystemWatcher watcher;
    const QString entry = ReminderAutostart::entryPath();
    const auto entryGone = [&] { return fromPreference && !QFileInfo::exists(entry); };
    if (fromPreference) watcher.addPath(QFileInfo(entry).absolutePath());
    if (entryGone()) {
        foundation::log(QStringLiteral("The reminder service ends: it was turned off"));
        return 0;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    // The service idles for days: the store's reading on all cores leaves no
    // heap per thread behind.
    foundation::limitThreadHeaps(2);
    ReminderService reminders(openStore());
    reminders.setOpenHandler(std::move(open));

    // The settings are the window's: they are read again when its process
    // writes them (the calendars that remind, the snooze), and the service
    // ends when the preference that starts it is turned off.
    const QString settings = QFileInfo(foundation::Defaults::defaultPath()).absoluteFilePath();
    watcher.addPath(QFileInfo(settings).absolutePath());
    if (QFileInfo::exists(settings)) watcher.addPath(settings);
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(300);
    bool wasOn = backgroundPreference();
    QObject::connect(&settle, &QTimer::timeout, &settle, [&] {
        if (QFileInfo::exists(settings) && !watcher.files().contains(settings))
            watcher.addPath(settings);
        foundation::Defaults::resetStandard(settings);
        const bool on = backgroundPreference();
        if ((wasOn && !on) || entryGone()) {
            foundation::log(QStringLiteral("The reminder service ends: it was turned off"));
            QCoreApplication::quit();
            return;
        }
        wasOn = on;
        foundation::NotificationCenter::defaultCenter().post(
            ReminderScheduler::remindersChangedNotification);
    });
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle,
                     [&settle] { settle.start(); });
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &settle,
                     [&settle] { settle.start(); });

    // A role that cannot be had ends the service: it would never remind.
    QObject::connect(
        &reminders, &ReminderService::remindingFailed, &reminders,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    reminders.start();
    return QCoreApplication::exec();
}
