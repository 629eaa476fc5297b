/*
 * Runs the syncs of the calendar accounts, and the calendars made or deleted on their servers, on
 * worker threads, at most one at a time per account, and reports how each account stands.
 * `running_` (under `lock_`) marks an account with a sync or job in flight: a sync asked for
 * meanwhile sets its `again` flag, a job queues in `waiting_`, and the main-thread end of the run
 * (`finished` or `jobEnded`) starts the next job or one more sync. start() must come first: it
 * makes the interval timers and reacts to the store's saves and to other programs' changes by
 * comparing folder times recorded after each sync. stop() raises the shared cancel flag and drops
 * every timer and observer with the context object. Answers reach the rest of the program through
 * the Services callbacks, the main-window hooks and the status notification.
 */
#include "data/AccountCenter.h"

#include "data/MainWindowHooks.h"
#include "data/MyEventStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThreadObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/Group.h"
#include "platform/store/Store.h"
#include "platform/sync/SecretStore.h"
#include "platform/sync/SyncState.h"
#include "platform/sync/VdirsyncerConfig.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

using foundation::localized;

namespace {

// A function-local static: the process's one table of callbacks, each entry empty until
// changeServices fills it, so every caller tests an entry before calling it.
AccountCenter::Services& installedServices() {
    static AccountCenter::Services services;
    return services;
}

// Holds the center that shared() makes on first use; resetShared() stops and drops it, and the
// next shared() makes a new one.
std::shared_ptr<AccountCenter>& sharedCenter() {
    static std::shared_ptr<AccountCenter> center;
    return center;
}

// The folder the syncs write into: the open default store's root, else the default root when no
// store is open.
QString storeRoot() {
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    return store ? store->rootPath() : calstore::Store::defaultRootPath();
}

// Runs `done` on the main thread while `context` lives.
template <typename Fn>
void answerOnMain(QObject* context, Fn done) {
    // The QPointer turns null when `context` is destroyed, and it is tested on the main thread
    // when the call runs, so `done` is skipped once its receiver is gone.
    QPointer<QObject> alive(context);
    foundation::onMain([alive, done = std::move(done)]() mutable {
        if (alive) done();
    });
}

}  // namespace

// The change is made in place on the process-wide table, with no lock.
void AccountCenter::changeServices(const std::function<void(Services&)>& change) {
    change(installedServices());
}

const AccountCenter::Services& AccountCenter::services() {
    return installedServices();
}

std::shared_ptr<AccountCenter> AccountCenter::shared() {
    auto& center = sharedCenter();
    // Owned by a shared_ptr because the methods hand weak_from_this() to threads, timers and
    // observers, which needs such an owner.
    if (!center) center = std::make_shared<AccountCenter>();
    return center;
}

void AccountCenter::resetShared() {
    auto& center = sharedCenter();
    // stop() comes before the reset so that syncs in flight see the cancel flag and the timers go,
    // even while other holders keep the object alive.
    if (center) center->stop();
    center.reset();
}

// A parentless QObject that owns the timers and observers; deleting it disconnects them all at
// once.
AccountCenter::AccountCenter() : context_(new QObject) {}

AccountCenter::~AccountCenter() {
    // Threads hold their own copy of the shared flag, so it outlives the center; their main-thread
    // answers then find the weak pointer expired.
    cancel_->store(true);
    delete context_;
}

QString AccountCenter::listPath() const {
    return calsync::AccountList::defaultPath();
}

QString AccountCenter::stateFolder() const {
    return calsync::SyncState::defaultFolder();
}

QList<calsync::Account> AccountCenter::accounts() const {
    return calsync::AccountList::load(listPath());
}

std::optional<calsync::Account> AccountCenter::account(const QString& id) const {
    for (const calsync::Account& a : accounts())
        if (a.id == id) return a;
    return std::nullopt;
}

calsync::AccountStatus AccountCenter::status(const QString& id) const {
    // The stored status cannot know of a run in this process, so Syncing is laid over it from
    // `running_`, which also counts a job making or deleting a calendar.
    calsync::AccountStatus s = calsync::AccountList::status(stateFolder(), id);
    if (isSyncing(id)) s.state = calsync::AccountStatus::State::Syncing;
    return s;
}

bool AccountCenter::isSyncing(const QString& id) const {
    // `lock_` guards `running_`, `waiting_`, `folderTimes_` and `leftToVdirsyncer_`; the asked
    // sets and the timers are kept outside it.
    foundation::Guard guard(lock_);
    return running_.contains(id);
}

QStringList AccountCenter::leftToVdirsyncer(const QString& id) const {
    foundation::Guard guard(lock_);
    // An account with no finished sync gives an empty list.
    return leftToVdirsyncer_.value(id);
}

QString AccountCenter::statusText(const QString& id) const {
    using State = calsync::AccountStatus::State;
    const calsync::AccountStatus s = status(id);
    QString text;
    // The text is built in parts: the state word, then "; last synced <time>" when a time is
    // known, then ": <error>" unless syncing, then a second line naming the calendars vdirsyncer
    // keeps.
    switch (s.state) {
        case State::Never:
            text = localized(QStringLiteral("accountStateNever"), QStringLiteral("Not synced yet"));
            break;
        case State::Syncing:
            text =
                localized(QStringLiteral("accountStateSyncing"), QStringLiteral("Syncing\u2026"));
            break;
        case State::Synced:
            text = localized(QStringLiteral("accountStateSynced"), QStringLiteral("Synced"));
            break;
        case State::Offline:
            text = localized(QStringLiteral("accountStateOffline"), QStringLiteral("Offline"));
            break;
        case State::Failed:
            text = localized(QStringLiteral("accountStateFailed"), QStringLiteral("Sync failed"));
            break;
    }
    if (s.lastSynced.isValid())
        text += QStringLiteral("; ") +
                localized(QStringLiteral("accountLastSynced"), QStringLiteral("last synced %1"))
                    .arg(QLocale().toString(s.lastSynced.toLocalTime(), QLocale::ShortFormat));
    // A sync that went through may still have something to say.
    if (!s.error.isEmpty() && s.state != State::Syncing) text += QStringLiteral(": ") + s.error;
    // Recorded by each finished sync; lists the calendars the sync left to vdirsyncer.
    const QStringList left = leftToVdirsyncer(id);
    if (!left.isEmpty())
        text += QStringLiteral("\n") +
                localized(QStringLiteral("accountLeftToVdirsyncer"),
                          QStringLiteral("Synced by vdirsyncer already, not a second time: %1"))
                    .arg(left.join(QStringLiteral(", ")));
    return text;
}

// -- Syncing

void AccountCenter::start() {
    // A second start does nothing until stop() clears the flag.
    if (started_) return;
    started_ = true;
    // stop() raised the flag; a start after it must clear it, or every follow-up sync would be
    // skipped.
    cancel_->store(false);
    // Single-shot and restarted by each notification, so a burst of saves gives one look at the
    // folders kAfterChangeMilliseconds after the last one.
    changeTimer_ = new QTimer(context_);
    changeTimer_->setSingleShot(true);
    changeTimer_->setInterval(kAfterChangeMilliseconds);
    // Weak, so that timers and observers neither keep the center alive nor touch it once it is
    // gone.
    std::weak_ptr<AccountCenter> weak = weak_from_this();
    QObject::connect(changeTimer_, &QTimer::timeout, context_, [weak] {
        if (auto self = weak.lock()) self->checkChangedFolders();
    });
    // Zolt's own saves (told on the writing thread) and what other programs
    // wrote both start the wait before a look at the accounts' folders. A
    // save made while an account syncs may be in the folder times that sync
    // keeps: a syncing account syncs once more. (Other programs' changes
    // cannot be told from the sync's own files; the interval finds them.)
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    foundation::MainThreadObserver::observe(context_, calstore::Store::writtenNotification,
                                            store.get(), [weak](const foundation::Notification&) {
                                                auto self = weak.lock();
                                                if (!self) return;
                                                {
                                                    foundation::Guard guard(self->lock_);
                                                    // Set under the lock because finished() reads the
                                                    // same flag when the sync ends.
                                                    for (Running& r : self->running_)
                                                        r.again = true;
                                                }
                                                if (self->changeTimer_) self->changeTimer_->start();
                                            });
    foundation::MainThreadObserver::observe(context_,
                                            calstore::Store::eventsChangedExternallyNotification,
                                            store.get(), [weak](const foundation::Notification&) {
                                                if (auto self = weak.lock())
                                                    if (self->changeTimer_)
                                                        self->changeTimer_->start();
                                            });
    // Must follow setting `started_`, since reload() returns at once before it.
    reload();
    // Every account syncs once at start, those without a timer too.
    for (const calsync::Account& a : accounts()) syncNow(a.id);
}

void AccountCenter::stop() {
    cancel_->store(true);
    started_ = false;
    // Deleting the context deletes the change timer, the interval timers and the observers; a
    // fresh one lets start() run again. Entries in `running_` stay until their runs end, and those
    // ends start no further sync while the flag is up.
    delete context_;
    context_ = new QObject;
    changeTimer_ = nullptr;
    timers_.clear();
}

// One timer per account at its interval.
void AccountCenter::reload() {
    if (!started_) return;
    // Timers already gone with an older context read as null, and deleting null does nothing.
    for (const QPointer<QTimer>& t : std::as_const(timers_)) delete t.data();
    timers_.clear();
    std::weak_ptr<AccountCenter> weak = weak_from_this();
    for (const calsync::Account& a : accounts()) {
        // An interval of zero or less, or of kManualMinutes or more, gets no timer: such an
        // account syncs at start, after changes and when asked.
        if (a.intervalMinutes <= 0 || a.intervalMinutes >= kManualMinutes) continue;
        auto* timer = new QTimer(context_);
        // Minutes to milliseconds: 15 gives 900000. The timer repeats.
        timer->setInterval(a.intervalMinutes * 60 * 1000);
        const QString id = a.id;
        QObject::connect(timer, &QTimer::timeout, context_, [weak, id] {
            if (auto self = weak.lock()) self->syncNow(id);
        });
        timer->start();
        timers_.insert(id, timer);
    }
}

void AccountCenter::syncNow(const QString& id) {
    // Looked up afresh in the list file, so an account removed in the meantime is not synced.
    const std::optional<calsync::Account> found = account(id);
    if (!found) return;
    {
        foundation::Guard guard(lock_);
        // A request during a run becomes one follow-up sync: three requests while syncing still
        // give a single sync after it.
        if (running_.contains(id)) {
            running_[id].again = true;
            return;
        }
        running_.insert(id, Running{});
    }
    // Posted after the insert, so that listeners read Syncing.
    postStatus(id);
    const calsync::Account& account = *found;
    const QString root = storeRoot();
    const QString state = stateFolder();
    // Copied into the thread, which reads the flag during the sync even if the center has gone.
    const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    std::weak_ptr<AccountCenter> weak = weak_from_this();
    foundation::startThread([account, root, state, cancel, weak] {
        const calsync::AccountSync::Result result =
            calsync::AccountSync::syncAccount(account, root, state, cancel.get());
        // The store takes in the files now, and the views redraw.
        if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
            store && store->rootPath() == root)
            store->rescan();
        // Taken after the sync and the rescan, so that the sync's own writes are not later seen as
        // changes; these become the baseline checkChangedFolders() compares with.
        const QHash<QString, qint64> times = folderTimesOf(root, result.folders);
        foundation::onMain([weak, account, result, times] {
            if (auto self = weak.lock()) self->finished(account, result, times);
        });
    });
}

void AccountCenter::finished(const calsync::Account& account,
                             const calsync::AccountSync::Result& result,
                             const QHash<QString, qint64>& folderTimes) {
    bool again = false;
    Job next;
    {
        foundation::Guard guard(lock_);
        // Read before the entry may be removed below.
        again = running_.value(account.id).again;
        // A change of its calendars that waited for the sync goes next.
        if (auto w = waiting_.find(account.id); w != waiting_.end() && !w->isEmpty())
            next = w->takeFirst();
        else
            running_.remove(account.id);
        // A sync that named no folders keeps the previous baseline.
        if (!folderTimes.isEmpty()) folderTimes_.insert(account.id, folderTimes);
        leftToVdirsyncer_.insert(account.id, result.leftToVdirsyncer);
    }
    // A queued job keeps the account's `running_` entry, its `again` flag included; jobEnded()
    // acts on that flag when the chain ends.
    const bool handedOn = static_cast<bool>(next);
    if (handedOn) startJob(account.id, std::move(next));
    if (!result.ok)
        foundation::log(QStringLiteral("WARNING: the account %1 did not sync: %2")
                            .arg(account.description, result.error));
    postStatus(account.id);
    // Each callback is called only when the wiring installed it.
    if (!result.conflictCopies.isEmpty() && services().conflictCopiesMade)
        services().conflictCopiesMade(account, result.conflictCopies);
    // Each refused change is shown on its own when the main window's hooks exist.
    if (!result.refused.isEmpty())
        if (const auto window = MainWindowHooks::shared())
            for (const QString& line : result.refused)
                window->showFailure(
                    localized(QStringLiteral("accountChangeRefusedTitle"),
                              QStringLiteral("The server of \"%1\" refused a change"))
                        .arg(account.description),
                    line);
    // Returning here also skips the follow-up sync, so a wrong password does not sync again and
    // again.
    if (result.failure == calsync::DavResponse::Failure::AuthenticationFailed) {
        // Asked once; a new password (saveAccount) lets it be asked again.
        if (!askedPassword_.contains(account.id) && services().askPassword) {
            // Recorded before asking; saveAccount() with a new password removes the record.
            askedPassword_.insert(account.id);
            services().askPassword(account, result.error);
        }
        return;
    }
    // The fingerprint is recorded only when askTrust answers true; the same fingerprint is then
    // not put to it again, a different one is.
    if (result.failure == calsync::DavResponse::Failure::Tls &&
        !result.certificateSha256.isEmpty()) {
        // Asked once per certificate: a question declined stays declined
        // until the server shows another one.
        if (askedCertificate_.value(account.id) != result.certificateSha256 &&
            services().askTrust &&
            services().askTrust(account, result.certificateSha256, result.error))
            askedCertificate_.insert(account.id, result.certificateSha256);
        return;
    }
    // One more sync only when asked for during this one, when no job took over, and when stop()
    // has not been called.
    if (again && !handedOn && !cancel_->load()) syncNow(account.id);
}

// -- Calendars made and deleted on the server

void AccountCenter::runBetweenSyncs(const QString& id, Job job) {
    {
        // Jobs queue behind a running sync or job and run in the order they came.
        foundation::Guard guard(lock_);
        if (running_.contains(id)) {
            waiting_[id].append(std::move(job));
            return;
        }
        // An idle account: the job starts now and holds the account's slot.
        running_.insert(id, Running{});
    }
    postStatus(id);
    startJob(id, std::move(job));
}

void AccountCenter::startJob(const QString& id, Job job) {
    std::weak_ptr<AccountCenter> weak = weak_from_this();
    // The job runs on the worker; its answer and the bookkeeping run on the main thread.
    foundation::startThread([id, job = std::move(job), weak] {
        const JobEnd end = job();
        foundation::onMain([weak, id, end] {
            // The caller's answer runs even when the center is gone.
            if (end.answer) end.answer();
            if (auto self = weak.lock()) self->jobEnded(id, end.syncAfter);
        });
    });
}

void AccountCenter::jobEnded(const QString& id, bool syncAfter) {
    Job next;
    bool again = syncAfter;
    {
        foundation::Guard guard(lock_);
        if (auto w = waiting_.find(id); w != waiting_.end() && !w->isEmpty()) {
            next = w->takeFirst();
            // The flag adds up along a chain of jobs: a calendar made (sync after) followed by a
            // deletion that went through (none) still ends with one sync.
            running_[id].again = running_.value(id).again || syncAfter;
        } else {
            again = again || running_.value(id).again;
            running_.remove(id);
        }
    }
    if (next) {
        startJob(id, std::move(next));
        return;
    }
    postStatus(id);
    // Only the last job of a chain starts the sync, and not after stop().
    if (again && !cancel_->load()) syncNow(id);
}

void AccountCenter::makeCalendar(const QString& accountId, const QString& title,
                                 const QColor& color, const QString& notes,
                                 std::function<void(const QString&, const QString&)> done) {
    const std::optional<calsync::Account> found = account(accountId);
    if (!found) {
        // An empty uid together with a reason means failure.
        done({}, localized(QStringLiteral("accountGone"), QStringLiteral("The account is gone.")));
        return;
    }
    const QString root = storeRoot();
    const QString state = stateFolder();
    // As the store spells a colour.
    const QString colorText = color.name(QColor::HexRgb).toUpper();
    runBetweenSyncs(
        accountId, [account = *found, root, state, title, colorText, notes, done]() -> JobEnd {
            QString why;
            const auto settings = calsync::AccountSync::settingsFor(account, root, state, &why);
            // A failed job asks for no sync after it.
            if (!settings) return {[done, why] { done({}, why); }, false};
            const calsync::AccountSync::Change made =
                calsync::AccountSync(*settings).makeCalendar(title, colorText, notes);
            if (!made.ok) return {[done, why = made.error] { done({}, why); }, false};
            // The store takes in the new folder at once; the sync after fills it.
            if (const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
                store && store->rootPath() == root)
                store->rescan();
            // The caller gets the new folder as the calendar's uid; the sync after fills it.
            return {[done, uid = made.folder] { done(uid, {}); }, true};
        });
}

void AccountCenter::deleteCalendar(const QString& accountId, const QString& uid,
                                   std::function<void(const QString&)> done) {
    const std::optional<calsync::Account> found = account(accountId);
    if (!found) {
        done(localized(QStringLiteral("accountGone"), QStringLiteral("The account is gone.")));
        return;
    }
    const QString root = storeRoot();
    const QString state = stateFolder();
    runBetweenSyncs(accountId, [account = *found, root, state, uid, done]() -> JobEnd {
        QString why;
        const auto settings = calsync::AccountSync::settingsFor(account, root, state, &why);
        if (!settings) return {[done, why] { done(why); }, false};
        const calsync::AccountSync::Change deleted =
            calsync::AccountSync(*settings).deleteCalendar(uid);
        // Kept: the sync after brings what changed there.
        return {[done, why = deleted.ok ? QString() : deleted.error] { done(why); }, !deleted.ok};
    });
}

QHash<QString, qint64> AccountCenter::folderTimesOf(const QString& root,
                                                    const QStringList& folders) {
    QHash<QString, qint64> times;
    for (const QString& folder : folders) {
        // A missing folder reads -1, so one that appears or vanishes also differs from the
        // baseline.
        const QFileInfo info(root + QLatin1Char('/') + folder);
        times.insert(folder, info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
    }
    return times;
}

// An account whose folders changed since its last sync left them syncs again.
void AccountCenter::checkChangedFolders() {
    const QString root = storeRoot();
    QHash<QString, QHash<QString, qint64>> known;
    {
        foundation::Guard guard(lock_);
        // Copied under the lock, then compared without it: syncNow() takes the lock itself.
        known = folderTimes_;
    }
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (folderTimesOf(root, it.value().keys()) != it.value()) syncNow(it.key());
}

void AccountCenter::postStatus(const QString& id) {
    // Listeners find the account's id under accountKey.
    foundation::NotificationCenter::defaultCenter().post(statusChangedNotification, this,
                                                         {{accountKey, id}});
}

// -- Adding, changing and removing

void AccountCenter::findCalendars(const QUrl& url, const QString& user,
                                  const std::optional<QString>& password, const QString& accountId,
                                  const QByteArray& trustedCertificateSha256, QObject* context,
                                  std::function<void(const Found&)> done) {
    QPointer<QObject> alive(context);
    foundation::startThread([=, done = std::move(done)] {
        Found found;
        QString why;
        // A given password, empty included, is used as it is; without one the stored secret of
        // `accountId` is used, or an empty one when none is found.
        const QString used =
            password ? *password
                     : calsync::SecretStore::lookup(accountId, &why).value_or(QString());
        calsync::DavClient client({url, user, used, trustedCertificateSha256, 30});
        found.discovery = calsync::Discovery::run(client, url);
        const calsync::VdirsyncerConfig vdirsyncer =
            calsync::VdirsyncerConfig::load(calsync::VdirsyncerConfig::defaultPath());
        for (const calsync::RemoteCalendar& c : found.discovery.calendars)
            found.leftToVdirsyncer << vdirsyncer.syncs(c.url);
        answerOnMain(alive, [done, found] { done(found); });
    });
}

void AccountCenter::saveAccount(const calsync::Account& account,
                                const std::optional<QString>& password, QObject* context,
                                std::function<void(const QString&)> done) {
    const QString list = listPath();
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    std::weak_ptr<AccountCenter> weak = weak_from_this();
    QPointer<QObject> alive(context);
    foundation::startThread([=, done = std::move(done)] {
        QString why;
        // A list that cannot be read sets `why`, and nothing is saved.
        QList<calsync::Account> accounts = calsync::AccountList::load(list, &why);
        bool ok = why.isEmpty();
        // A description must differ from every other account's; the account's own entry, with the
        // same id, is passed over.
        for (const calsync::Account& a : accounts)
            if (ok && a.id != account.id && a.description == account.description) {
                why = localized(QStringLiteral("accountDescriptionTaken"),
                                QStringLiteral("There is an account \"%1\" already."))
                          .arg(a.description);
                ok = false;
            }
        // The secret is stored before the list; when saving the list of a new account fails, the
        // secret goes again, while an existing account keeps the new one.
        if (ok && password)
            ok = calsync::SecretStore::store(
                account.id, QStringLiteral("Zolt: %1").arg(account.description), *password, &why);
        if (ok) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < accounts.size(); ++i)
                if (accounts[i].id == account.id) at = i;
            // Replaced by id, the last match winning, else appended.
            if (at >= 0)
                accounts[at] = account;
            else
                accounts << account;
            ok = calsync::AccountList::save(list, accounts, &why);
            if (!ok && at < 0) calsync::SecretStore::remove(account.id, nullptr);
        }
        // The group its calendars will name, titled as the account.
        if (ok && store) {
            // The group's uid is the account's id; removeAccount() finds the account's calendars
            // through it.
            auto group =
                std::make_shared<calstore::Group>(account.id, calstore::GroupTypeCalendarServer);
            group->setTitle(account.description);
            group->setServerURL(account.url);
            group->setFullName(account.user);
            QString groupWhy;
            // A group that cannot be saved is logged only; the answer stays a success.
            if (!store->saveGroup(group, &groupWhy))
                foundation::log(QStringLiteral("WARNING: %1").arg(groupWhy));
        }
        const QString answer = ok ? QString() : why;
        foundation::onMain(
            [weak, alive, done, answer, id = account.id, hasPassword = bool(password)] {
                // Done whether or not the caller's context lives; only the answer needs it.
                if (auto self = weak.lock(); self && answer.isEmpty()) {
                    // Only a new password lets a failed login be asked about again.
                    if (hasPassword) self->askedPassword_.remove(id);
                    // Kept anew (a certificate agreed to, or the sheet's OK):
                    // an untrusted certificate is asked about again.
                    self->askedCertificate_.remove(id);
                    self->reload();
                    self->syncNow(id);
                }
                if (alive) done(answer);
            });
    });
}

bool AccountCenter::removeAccount(const QString& id, QStringList* removed, QString* why) {
    // Runs on the calling thread, the store's removals included.
    QList<calsync::Account> list = calsync::AccountList::load(listPath(), why);
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id) at = i;
    if (at < 0) return false;
    // Its calendars leave through the store, which keeps what it cannot
    // read; the server is not asked anything.
    const calstore::StorePtr store = MyEventStore::defaultCalendarStore();
    if (store)
        for (const calstore::CalendarPtr& calendar : store->calendars()) {
            const MyStoreGroupPtr group = MyEventStore::groupOfCalendar(calendar);
            if (!group || group->uid() != id) continue;
            // Stops at the first calendar that cannot be removed: those removed before stay
            // removed and listed in `removed`, and the account stays in the list.
            if (!store->removeCalendar(calendar, why)) return false;
            removed->append(calendar->uid());
        }
    list.removeAt(at);
    if (!calsync::AccountList::save(listPath(), list, why)) return false;
    // Its sync state goes, so an account added again with this id starts as never synced.
    calsync::AccountList::forget(stateFolder(), id);
    {
        foundation::Guard guard(lock_);
        folderTimes_.remove(id);
        leftToVdirsyncer_.remove(id);
    }
    askedCertificate_.remove(id);
    // No further interval syncs.
    if (QPointer<QTimer> timer = timers_.take(id)) delete timer.data();
    // The secret is removed on a worker, and its failure is not reported.
    foundation::startThread([id] { calsync::SecretStore::remove(id, nullptr); });
    postStatus(id);
    return true;
}
