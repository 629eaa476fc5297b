/*
 * Keeps the account list and each account's last sync status as small JSON files, both read
 * through a size-capped reader and written through writePrivateFile. The list lives in one file,
 * while each status file sits in the state folder under the account's id. The kStates table turns
 * a state into text when writing and back into the enum when reading, so its order is tied to
 * AccountStatus::State. forget clears every file the sync kept for an account.
 */
#include "platform/sync/AccountList.h"

#include "platform/sync/SyncJournal.h"
#include "platform/sync/SyncState.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <iterator>

namespace calsync {

bool writePrivateFile(const QString& path, const QByteArray& data, QString* why) {
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also makes missing parents; when it fails, the reason goes to why and nothing is
    // written.
    if (!QDir().mkpath(dir)) {
        if (why) *why = QStringLiteral("cannot create the folder %1").arg(dir);
        return false;
    }
    return foundation::writePrivateFileAtomically(path, data, why);
}

namespace {

// 16 << 20 is a cap of 16 MiB on any list or status file read here.
constexpr qint64 kMaxListBytes = qint64(16) << 20;

QJsonObject readObject(const QString& path, QString* why) {
    // A missing file is not an error: the result is an empty object and why is left untouched, so
    // a first run sees no accounts.
    if (!QFileInfo::exists(path)) return {};
    QByteArray bytes;
    QString reason;
    if (!foundation::RegularFile::read(path, kMaxListBytes, &bytes, &reason)) {
        if (why) *why = reason;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A file that is not a JSON object sets why but still yields an empty object, since
    // doc.object() is empty then.
    if (!doc.isObject() && why)
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, error.errorString());
    return doc.object();
}

QString statusPath(const QString& stateFolder, const QString& accountId) {
    return stateFolder + QLatin1Char('/') + accountId + QStringLiteral(".status.json");
}

// Indexed by the enum's value in stateText and searched back in status, so the order must match
// State (Never is 0, Failed is 4).
const char* const kStates[] = {"never synced", "syncing", "synced", "offline", "failed"};

}  // namespace

QString AccountStatus::stateText(State state) {
    return QString::fromLatin1(kStates[int(state)]);
}

QString AccountList::defaultPath() {
    return QFileInfo(foundation::Defaults::defaultPath()).absolutePath() +
           QStringLiteral("/accounts.json");
}

QList<Account> AccountList::load(const QString& path, QString* why) {
    QList<Account> out;
    for (const QJsonValue& v : readObject(path, why).value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        a.id = o.value(QStringLiteral("id")).toString();
        a.description = o.value(QStringLiteral("description")).toString();
        a.url = QUrl(o.value(QStringLiteral("url")).toString());
        a.user = o.value(QStringLiteral("user")).toString();
        // toInt gives 15 when the key is absent or its value is not a number.
        a.intervalMinutes = o.value(QStringLiteral("interval")).toInt(15);
        a.trustedCertificateSha256 =
            o.value(QStringLiteral("trustedCertificate")).toString().toLatin1();
        // An entry without an id or with an invalid URL is dropped without a message.
        if (!a.id.isEmpty() && a.url.isValid()) out << a;
    }
    return out;
}

bool AccountList::save(const QString& path, const QList<Account>& accounts, QString* why) {
    QJsonArray list;
    for (const Account& a : accounts)
        list.append(QJsonObject{{QStringLiteral("id"), a.id},
                                {QStringLiteral("description"), a.description},
                                {QStringLiteral("url"), a.url.toString()},
                                {QStringLiteral("user"), a.user},
                                {QStringLiteral("interval"), a.intervalMinutes},
                                {QStringLiteral("trustedCertificate"),
                                 QString::fromLatin1(a.trustedCertificateSha256)}});
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("accounts"), list}};
    return writePrivateFile(path, QJsonDocument(root).toJson(), why);
}

AccountStatus AccountList::status(const QString& stateFolder, const QString& accountId) {
    // Read errors are ignored: a missing or broken file gives the default status, Never with a
    // null lastSynced.
    const QJsonObject o = readObject(statusPath(stateFolder, accountId), nullptr);
    AccountStatus s;
    const QString state = o.value(QStringLiteral("state")).toString();
    // A state text not in the table leaves the state at Never.
    for (int i = 0; i < int(std::size(kStates)); ++i)
        if (state == QLatin1String(kStates[i])) s.state = AccountStatus::State(i);
    s.lastSynced =
        QDateTime::fromString(o.value(QStringLiteral("lastSynced")).toString(), Qt::ISODate);
    s.error = o.value(QStringLiteral("error")).toString();
    return s;
}

bool AccountList::saveStatus(const QString& stateFolder, const QString& accountId,
                             const AccountStatus& status, QString* why) {
    const QJsonObject o{
        {QStringLiteral("state"), AccountStatus::stateText(status.state)},
        {QStringLiteral("lastSynced"), status.lastSynced.toUTC().toString(Qt::ISODate)},
        {QStringLiteral("error"), status.error}};
    return writePrivateFile(statusPath(stateFolder, accountId), QJsonDocument(o).toJson(), why);
}

void AccountList::forget(const QString& stateFolder, const QString& accountId) {
    QFile::remove(statusPath(stateFolder, accountId));
    // The journal's path is derived from the state path, so both are removed together.
    SyncState::remove(SyncState::pathFor(stateFolder, accountId));
    QFile::remove(SyncJournal::pathFor(SyncState::pathFor(stateFolder, accountId)));
}

QString AccountList::newId() {
    // The first 8 characters of the UUID's text form, which are its first group of hex digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

}  // namespace calsync
