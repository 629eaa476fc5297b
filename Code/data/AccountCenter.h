#pragma once

#include "platform/foundation/Threads.h"
#include "platform/sync/AccountList.h"
#include "platform/sync/AccountSync.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The window's calendar accounts: the list the command line shares
// (accounts.json), their passwords in the Secret Service, and their syncs. A
// sync runs on a thread of its own, at start, at the account's interval, a
// few seconds after a change to one of its calendars and on demand; the
// store then looks at the files at once, so the views redraw as the events
// arrive. What a sync did is told on the main thread with
// statusChangedNotification. Adding, changing and removing an account keep
// the network and the password store off the main thread too.
//
// Main thread, but for what its jobs do on their own threads.
class AccountCenter final : public std::enable_shared_from_this<AccountCenter> {
public:
    // Posted on the main thread, sender: the center; user information: the
    // account's ID under accountKey.
    static inline const QString statusChangedNotification =
        QStringLiteral("Account Status Changed");
    static inline const QString accountKey = QStringLiteral("account");
    // How long after a change of a calendar its account syncs.
    static constexpr int kAfterChangeMilliseconds = 3000;
    // The update interval that stands for "Manually".
    static constexpr int kManualMinutes = 65000;

    struct Services {
        // The server refused the account's password: ask for it again.
        std::function<void(const calsync::Account& account, const QString& why)> askPassword;
        // A sync kept events changed on both sides twice (the copies' UIDs).
        std::function<void(const calsync::Account& account, const QStringList& copies)>
            conflictCopiesMade;
        // The server showed a certificate the system does not trust (its
        // SHA-256, hex): ask whether to trust it for the account. Answers
        // whether the question is up.
        std::function<bool(const calsync::Account& account, const QByteArray& sha256,
                           const QString& why)>
            askTrust;
    };
    static void changeServices(const std::function<void(Services&)>& change);
    static const Services& services();

    // The center of the process, made on first use.
    static std::shared_ptr<AccountCenter> shared();
    // Tests: a fresh center (the old one's jobs are told to stop).
    static void resetShared();

    AccountCenter();
    ~AccountCenter();
    AccountCenter(const AccountCenter&) = delete;
    AccountCenter& operator=(const AccountCenter&) = delete;

    QList<calsync::Account> accounts() const;
    std::optional<calsync::Account> account(const QString& id) const;
    bool isAccount(const QString& id) const { return account(id).has_value(); }

    // How the account's last sync went, with syncing while one runs here.
    calsync::AccountStatus status(const QString& id) const;
    bool isSyncing(const QString& id) const;
    // The account's calendars that its last sync left to vdirsyncer.
    QStringList leftToVdirsyncer(const QString& id) const;
    // The account's state, last sync and error in words, for its row.
    QString statusText(const QString& id) const;

    // Syncs every account now and then at its interval, and after changes.
    void start();
    // Stops the timers and asks the running syncs to end (the program quits).
    void stop();
    // Syncs the account now; while it syncs already, once more after that.
    void syncNow(const QString& id);

    // What the server of a new or changed account holds, found off the main
    // thread; `done` runs on the main thread while `context` lives.
    struct Found {
        calsync::Discovery discovery;
        QList<bool> leftToVdirsyncer;  // per calendar of the discovery
    };
    // Without a password, the one kept for `accountId` is asked with.
    void findCalendars(const QUrl& url, const QString& user, const std::optional<QString>& password,
                       const QString& accountId, const QByteArray& trustedCertificateSha256,
                       QObject* context, std::function<void(const Found&)> done);
    // Keeps a new account (its password in the Secret Service), names its
    // group in the store and syncs it. A changed account (same ID) keeps its
    // password when `password` is none. `done` (main thread, while `context`
    // lives) answers the reason of a failure, empty on success.
    void saveAccount(const calsync::Account& account, const std::optional<QString>& password,
                     QObject* context, std::function<void(const QString& why)> done);
    // Takes the account's calendars out of the store, then the account; the
    // server is not asked anything. Answers false with the reason when a
    // calendar could not be removed (the account then stays). `removed` gets
    // the UIDs of the calendars taken out.
    bool removeAccount(const QString& id, QStringList* removed, QString* why);

    // Makes a calendar on the account's server (MKCALENDAR, with its name and
    // colour) and its folder in the store, which then syncs. `done` (main
    // thread) gets the new calendar's store UID, or none with the reason.
    // Runs between the account's syncs, never beside one.
    void makeCalendar(const QString& accountId, const QString& title, const QColor& color,
                      const QString& notes,
                      std::function<void(const QString& uid, const QString& why)> done);
    // Deletes the calendar of that store UID on the account's server
    // (AccountSync::deleteCalendar). `done` (main thread) gets an empty reason
    // once the server agreed: the calendar's folder is then the caller's to
    // remove, and not before. A calendar changed there meanwhile is kept, and
    // the account syncs. Runs between the account's syncs.
    void deleteCalendar(const QString& accountId, const QString& uid,
                        std::function<void(const QString& why)> done);

    // Where the center keeps and finds things (the defaults unless set).
    QString listPath() const;
    QString stateFolder() const;

private:
    struct Running {
        bool again = false;  // a sync was asked for while this one ran
    };
    // A change of the account's calendars on the server, on a thread of its
    // own: it answers what the main thread does with its outcome, and
    // whether the account syncs after it.
    struct JobEnd {
        std::function<void()> answer;
        bool syncAfter = false;
    };
    using Job = std::function<JobEnd()>;
    void runBetweenSyncs(const QString& id, Job job);
    void startJob(const QString& id, Job job);
    void jobEnded(const QString& id, bool syncAfter);
    void reload();
    void finished(const calsync::Account& account, const calsync::AccountSync::Result& result,
                  const QHash<QString, qint64>& folderTimes);
    void checkChangedFolders();
    void postStatus(const QString& id);
    static QHash<QString, qint64> folderTimesOf(const QString& root, const QStringList& folders);

    mutable foundation::Lock lock_;
    QObject* context_ = nullptr;  // main thread: the timers and observers
    QHash<QString, Running> running_;
    QHash<QString, QList<Job>> waiting_;  // jobs for after the running sync or job
    QHash<QString, QPointer<QTimer>> timers_;
    QTimer* changeTimer_ = nullptr;
    // Per account: its folders' modification times as its last sync left them.
    QHash<QString, QHash<QString, qint64>> folderTimes_;
    QHash<QString, QStringList> leftToVdirsyncer_;
    // Accounts whose refused password was asked for, until it changes.
    QSet<QString> askedPassword_;
    // Per account: the untrusted certificate last asked about; another one asks again.
    QHash<QString, QByteArray> askedCertificate_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    bool started_ = false;
};
