#include "platform/sync/SyncState.h"

#include "platform/sync/AccountList.h"

#include "platform/foundation/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace calsync {

namespace {

constexpr int kVersion = 1;
constexpr qint64 kMaxStateBytes = qint64(1) << 30;

}  // namespace

QString SyncState::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/zolt/accounts");
}

QString SyncState::pathFor(const QString& folder, const QString& accountId) {
    return folder + QLatin1Char('/') + accountId + QStringLiteral(".sync.json");
}

SyncState SyncState::load(const QString& path, QString* why) {
    SyncState state;
    if (!QFileInfo::exists(path)) return state;
    QByteArray bytes;
    QString reason;
    if (!foundation::RegularFile::read(path, kMaxStateBytes, &bytes, &reason)) {
        if (why) *why = reason;
        return state;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("version")).toInt() != kVersion) {
        if (why) *why = QStringLiteral("the sync state %1 cannot be read").arg(path);
        return state;
    }
    const QJsonObject cols = root.value(QStringLiteral("collections")).toObject();
    for (auto it = cols.begin(); it != cols.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Collection c;
        c.folder = o.value(QStringLiteral("folder")).toString();
        c.syncToken = o.value(QStringLiteral("syncToken")).toString();
        c.ctag = o.value(QStringLiteral("ctag")).toString();
        c.displayName = o.value(QStringLiteral("displayName")).toString();
        c.color = o.value(QStringLiteral("color")).toString();
        const QJsonObject items = o.value(QStringLiteral("items")).toObject();
        for (auto i = items.begin(); i != items.end(); ++i) {
            const QJsonObject io = i.value().toObject();
            const QJsonValue raw = io.value(QStringLiteral("base64"));
            c.items.insert(
                i.key(), Item{io.value(QStringLiteral("href")).toString(),
                              io.value(QStringLiteral("etag")).toString().toUtf8(),
                              raw.isString() ? QByteArray::fromBase64(raw.toString().toLatin1())
                                             : io.value(QStringLiteral("base")).toString().toUtf8(),
                              io.value(QStringLiteral("madeSinceToken")).toBool()});
        }
        state.collections.insert(it.key(), c);
    }
    return state;
}

bool SyncState::save(const QString& path, QString* why) const {
    QJsonObject cols;
    for (auto it = collections.begin(); it != collections.end(); ++it) {
        QJsonObject items;
        for (auto i = it->items.begin(); i != it->items.end(); ++i) {
            QJsonObject item{{QStringLiteral("href"), i->href},
                             {QStringLiteral("etag"), QString::fromUtf8(i->etag)}};
            // Bytes that are not UTF-8 go as they are, so that the base
            // always equals the file written.
            if (i->base.isValidUtf8())
                item.insert(QStringLiteral("base"), QString::fromUtf8(i->base));
            else
                item.insert(QStringLiteral("base64"), QString::fromLatin1(i->base.toBase64()));
            if (i->madeSinceToken) item.insert(QStringLiteral("madeSinceToken"), true);
            items.insert(i.key(), item);
        }
        cols.insert(it.key(), QJsonObject{{QStringLiteral("folder"), it->folder},
                                          {QStringLiteral("syncToken"), it->syncToken},
                                          {QStringLiteral("ctag"), it->ctag},
                                          {QStringLiteral("displayName"), it->displayName},
                                          {QStringLiteral("color"), it->color},
                                          {QStringLiteral("items"), items}});
    }
    const QJsonObject root{{QStringLiteral("version"), kVersion},
                           {QStringLiteral("collections"), cols}};
    return writePrivateFile(path, QJsonDocument(root).toJson(QJsonDocument::Compact), why);
}

}  // namespace calsync
