#include "platform/sync/SyncState.h"

#include "platform/sync/AccountList.h"

#include "platform/foundation/RegularFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace calsync {

namespace {

// Our own binary format, which a sync of 10,000 events reads in a few
// milliseconds: the magic, then a QDataStream (little-endian, so that text
// and bytes are copied as they are) of the version, the collections with
// their items, and an end mark that shows the file whole.
constexpr quint32 kVersion = 2;
constexpr char kMagic[] = "ZOLTSYNC";
constexpr quint32 kEndMark = 0x454e4421;
constexpr qint64 kMaxStateBytes = qint64(1) << 30;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

// A QByteArray as QDataStream writes it, read in one allocation.
QByteArray bytesFrom(QDataStream& in) {
    quint32 size = 0;
    in >> size;
    if (size == 0xffffffffU) return {};  // a null one
    if (in.status() != QDataStream::Ok || size > quint32(kMaxStateBytes)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return {};
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (in.readRawData(bytes.data(), int(size)) != int(size)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return {};
    }
    return bytes;
}

bool loadBinary(const QByteArray& bytes, SyncState* state) {
    const qsizetype magic = qsizetype(sizeof(kMagic) - 1);
    if (!bytes.startsWith(QByteArrayView(kMagic, magic))) return false;
    QDataStream in(bytes);
    in.skipRawData(int(magic));
    in.setVersion(kStreamVersion);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 version = 0, collections = 0;
    in >> version >> collections;
    if (version != kVersion) return false;
    for (quint32 n = 0; n < collections && in.status() == QDataStream::Ok; ++n) {
        QString key;
        SyncState::Collection c;
        quint32 items = 0;
        in >> key >> c.folder >> c.syncToken >> c.ctag >> c.displayName >> c.color >> items;
        for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
            QString uid;
            SyncState::Item item;
            in >> uid >> item.href >> item.etag;
            item.base = bytesFrom(in);
            in >> item.file >> item.stamp.device >> item.stamp.inode >> item.stamp.size >>
                item.stamp.modifiedNsecs >> item.stamp.changedNsecs >> item.stamp.seenNsecs >>
                item.madeSinceToken;
            c.items.insert(uid, item);
        }
        state->collections.insert(key, c);
    }
    quint32 end = 0;
    in >> end;
    return in.status() == QDataStream::Ok && end == kEndMark && in.atEnd();
}

// The state as earlier versions kept it, in `<id>.sync.json` beside the
// binary file: read once, so that an account synced before keeps what it knew
// (local deletions stay deletions, both-sided changes are merged on their
// base), and removed when the first binary state is saved.
constexpr int kJsonVersion = 1;

QString earlierPath(const QString& path) {
    return path + QStringLiteral(".json");
}

bool loadJson(const QByteArray& bytes, SyncState* state) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("version")).toInt() != kJsonVersion)
        return false;
    const QJsonObject cols = root.value(QStringLiteral("collections")).toObject();
    for (auto it = cols.begin(); it != cols.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        SyncState::Collection c;
        c.folder = o.value(QStringLiteral("folder")).toString();
        c.syncToken = o.value(QStringLiteral("syncToken")).toString();
        c.ctag = o.value(QStringLiteral("ctag")).toString();
        c.displayName = o.value(QStringLiteral("displayName")).toString();
        c.color = o.value(QStringLiteral("color")).toString();
        const QJsonObject items = o.value(QStringLiteral("items")).toObject();
        for (auto i = items.begin(); i != items.end(); ++i) {
            const QJsonObject io = i.value().toObject();
            const QJsonValue raw = io.value(QStringLiteral("base64"));
            SyncState::Item item;
            item.href = io.value(QStringLiteral("href")).toString();
            item.etag = io.value(QStringLiteral("etag")).toString().toUtf8();
            item.base = raw.isString() ? QByteArray::fromBase64(raw.toString().toLatin1())
                                       : io.value(QStringLiteral("base")).toString().toUtf8();
            c.items.insert(i.key(), item);  // no stamp: its file is read once
        }
        state->collections.insert(it.key(), c);
    }
    return true;
}

}  // namespace

QString SyncState::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/zolt/accounts");
}

QString SyncState::pathFor(const QString& folder, const QString& accountId) {
    return folder + QLatin1Char('/') + accountId + QStringLiteral(".sync");
}

SyncState SyncState::load(const QString& path, QString* why) {
    SyncState state;
    const bool earlier = !QFileInfo::exists(path);
    const QString from = earlier ? earlierPath(path) : path;
    if (earlier && !QFileInfo::exists(from)) return state;
    QByteArray bytes;
    QString reason;
    if (!foundation::RegularFile::read(from, kMaxStateBytes, &bytes, &reason)) {
        if (why) *why = reason;
        return state;
    }
    if (earlier ? loadJson(bytes, &state) : loadBinary(bytes, &state)) return state;
    if (why) *why = QStringLiteral("the sync state %1 cannot be read").arg(from);
    return SyncState{};
}

void SyncState::remove(const QString& path) {
    QFile::remove(path);
    QFile::remove(earlierPath(path));
}

bool SyncState::save(const QString& path, QString* why) const {
    QByteArray bytes(kMagic, qsizetype(sizeof(kMagic) - 1));
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(kStreamVersion);
        out.setByteOrder(QDataStream::LittleEndian);
        out << kVersion << quint32(collections.size());
        for (auto it = collections.cbegin(); it != collections.cend(); ++it) {
            out << it.key() << it->folder << it->syncToken << it->ctag << it->displayName
                << it->color << quint32(it->items.size());
            for (auto i = it->items.cbegin(); i != it->items.cend(); ++i)
                out << i.key() << i->href << i->etag << i->base << i->file << i->stamp.device
                    << i->stamp.inode << i->stamp.size << i->stamp.modifiedNsecs
                    << i->stamp.changedNsecs << i->stamp.seenNsecs << i->madeSinceToken;
        }
        out << kEndMark;
    }
    if (!writePrivateFile(path, bytes, why)) return false;
    if (QFileInfo::exists(earlierPath(path))) QFile::remove(earlierPath(path));
    return true;
}

}  // namespace calsync
