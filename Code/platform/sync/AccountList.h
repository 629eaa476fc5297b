#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

namespace calsync {

// One calendar account as the user set it up. The password is not here: it
// lives in the Secret Service (SecretStore) under the account's ID.
struct Account {
    QString id;
    QString description;
    QUrl url;
    QString user;
    int intervalMinutes = 15;
    // The SHA-256 of a certificate the system does not trust that the user
    // agreed to for this account, hex; empty: the system's trust only.
    QByteArray trustedCertificateSha256;
};

// How an account's last sync went, for its row and for `zolt --accounts`.
struct AccountStatus {
    enum class State { Never, Syncing, Synced, Offline, Failed };
    State state = State::Never;
    QDateTime lastSynced;  // the end of the last sync that succeeded
    QString error;         // why the last sync failed
    static QString stateText(State state);
};

// The accounts, in $XDG_CONFIG_HOME/zolt/accounts.json (beside the settings
// file, mode 0600), and their statuses beside their sync states. The program
// and the command line share both, so each sees what the other did.
class AccountList final {
public:
    // Beside the settings file (foundation::Defaults::defaultPath()).
    static QString defaultPath();
    static QList<Account> load(const QString& path, QString* why = nullptr);
    static bool save(const QString& path, const QList<Account>& accounts, QString* why = nullptr);

    static AccountStatus status(const QString& stateFolder, const QString& accountId);
    static bool saveStatus(const QString& stateFolder, const QString& accountId,
                           const AccountStatus& status, QString* why = nullptr);

    // Removes what the sync kept of an account (its state and status).
    static void forget(const QString& stateFolder, const QString& accountId);

    // A fresh account ID.
    static QString newId();
};

// A file of Zolt's own: written through a private (0600) temporary file
// renamed over the path, so that it is the old file or the new one, and a
// link at the path is replaced, never written through.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* why);

}  // namespace calsync
