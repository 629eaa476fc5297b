#include "platform/sync/SyncState.h"

#include "platform/sync/AccountList.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/StoreIndex.h"
#include "platform/store/StoreSnapshot.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace calsync {

using calstore::detail::FileStamp;
using calstore::detail::StoreIndex;
using calstore::detail::StoreSnapshot;

namespace {

// Our own binary format, whose small parts a sync reads in a few
// milliseconds: the magic, the version, where the agreed texts begin and where
// the items begin (little-endian); then a QDataStream (little-endian, so that
// text and bytes are copied as they are) of each collection's glance (its
// tags, names, folder and the print of its folder) with an end mark; then
// another of the collections with their items and an end mark that shows
// that part whole; then the agreed texts one after the other, each item
// naming where its text lies, how long it is and its checksum.
// Version 3 had no glances (its items began after where the texts begin);
// version 2 held the texts among the items. Both are still read.
constexpr quint32 kVersion = 4;
constexpr quint32 kWithoutGlances = 3;
constexpr quint32 kTextsAmongItems = 2;
constexpr char kMagic[] = "ZOLTSYNC";
constexpr qint64 kMagicSize = qint64(sizeof(kMagic) - 1);
constexpr qint64 kHeaderSizeWithoutGlances = kMagicSize + 4 + 8;
constexpr qint64 kHeaderSize = kHeaderSizeWithoutGlances + 8;
constexpr quint32 kEndMark = 0x454e4421;
constexpr qint64 kMaxStateBytes = qint64(1) << 30;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

quint64 checksumOf(const QByteArray& bytes) {
    return StoreIndex::checksum(bytes.constData(), size_t(bytes.size()));
}

// `size` bytes at `offset` of the file open as `fd`; NO when it holds fewer.
bool readAt(int fd, qint64 offset, char* into, qint64 size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        offset += got;
        size -= got;
    }
    return true;
}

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

// The state's part before the texts, or the whole of a version 2 state, as
// `device` reads it from where it stands up to `end`; the texts of version 3
// are left in `source`.
bool loadBinary(QIODevice* device, qint64 end, quint32 version,
                const std::shared_ptr<const SyncState::Source>& source, SyncState* state);

}  // namespace

// The agreed texts of a state file as it was read: the file stays open (so
// that a file saved meanwhile, which is another file, changes nothing here)
// and each text is read from it when asked for.
class SyncState::Source final {
public:
    Source(int fd, QString path, qint64 texts, qint64 end)
        : fd_(fd), path_(std::move(path)), texts_(texts), end_(end) {}
    ~Source() { ::close(fd_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // The text at `offset` of the texts, whole and as its checksum says;
    // null otherwise.
    QByteArray read(qint64 offset, qint64 length, quint64 check) const {
        if (length < 0) return {};
        QByteArray text(qsizetype(length), Qt::Uninitialized);
        if (offset < 0 || length > end_ - texts_ || offset > end_ - texts_ - length ||
            !readAt(fd_, texts_ + offset, text.data(), length) || checksumOf(text) != check) {
            warnOnce();
            return {};
        }
        return text;
    }
    // All the texts, for a save (what a damaged file lacks is checked there).
    QByteArray all() const {
        QByteArray bytes(qsizetype(end_ - texts_), Qt::Uninitialized);
        if (!readAt(fd_, texts_, bytes.data(), end_ - texts_)) {
            warnOnce();
            return {};
        }
        return bytes;
    }
    void warnOnce() const {
        if (warned_.exchange(true)) return;
        foundation::log(QStringLiteral("WARNING: the sync state %1 is damaged: the events whose "
                                       "agreed text it lost are compared as on a first sync")
                            .arg(path_));
    }

private:
    int fd_;
    QString path_;
    qint64 texts_;  // where the texts begin in the file
    qint64 end_;    // the file's size when it was read
    mutable std::atomic<bool> warned_{false};
};

SyncState::BaseText SyncState::BaseText::inFile(std::shared_ptr<const Source> source, qint64 offset,
                                                qint64 length, quint64 check) {
    BaseText base;
    if (length < 0) return base;
    base.source_ = std::move(source);
    base.offset_ = offset;
    base.length_ = length;
    base.check_ = check;
    return base;
}

QByteArray SyncState::BaseText::text() const {
    if (!source_) return text_;
    return source_->read(offset_, length_, check_);
}

bool SyncState::BaseText::matches(const QByteArray& bytes) const {
    if (!source_) return text_ == bytes;
    if (length_ != bytes.size() || checksumOf(bytes) != check_) return false;
    return text() == bytes;
}

bool SyncState::BaseText::operator==(const BaseText& o) const {
    if (source_ && source_ == o.source_ && offset_ == o.offset_ && length_ == o.length_ &&
        check_ == o.check_)
        return true;
    if (!source_ && !o.source_) return text_ == o.text_;
    return text() == o.text();
}

namespace {

bool loadBinary(QIODevice* device, qint64 end, quint32 version,
                const std::shared_ptr<const SyncState::Source>& source, SyncState* state) {
    QDataStream in(device);
    in.setVersion(kStreamVersion);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 collections = 0;
    in >> collections;
    for (quint32 n = 0; n < collections && in.status() == QDataStream::Ok; ++n) {
        QString key;
        SyncState::Collection c;
        quint32 items = 0;
        in >> key >> c.folder >> c.syncToken >> c.ctag >> c.displayName >> c.color >> items;
        for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
            QString uid;
            SyncState::Item item;
            in >> uid >> item.href >> item.etag;
            if (version == kTextsAmongItems) item.base = bytesFrom(in);
            in >> item.file >> item.stamp.device >> item.stamp.inode >> item.stamp.size >>
                item.stamp.modifiedNsecs >> item.stamp.changedNsecs >> item.stamp.seenNsecs >>
                item.madeSinceToken;
            if (version != kTextsAmongItems) {
                qint64 length = -1, offset = 0;
                quint64 check = 0;
                in >> length >> offset >> check;
                item.base = SyncState::BaseText::inFile(source, offset, length, check);
            }
            c.items.insert(uid, item);
        }
        state->collections.insert(key, c);
    }
    quint32 mark = 0;
    in >> mark;
    return in.status() == QDataStream::Ok && mark == kEndMark && device->pos() == end;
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

namespace {

// What this process read of each state file, while the file keeps the
// identity it had then: a sync with nothing changed, which writes no state,
// then finds its state without reading it again. Another process's save makes
// another file (a new inode, never the one of a file still open here).
struct Cached {
    FileStamp stamp;
    SyncState state;
};
std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}
QHash<QString, Cached>& cache() {
    static QHash<QString, Cached> states;
    return states;
}
void forget(const QString& path) {
    const std::lock_guard<std::mutex> lock(cacheMutex());
    cache().remove(path);
}

// The binary state at `path` (none when it cannot be read, with why).
std::optional<SyncState> loadFile(const QString& path, QString* why, FileStamp* stamp) {
    struct stat info {};
    const int fd = foundation::RegularFile::open(path, &info, why);
    if (fd < 0) return std::nullopt;
    *stamp = StoreSnapshot::stampFrom(info);
    const qint64 size = qint64(info.st_size);
    auto unreadable = [&] {
        ::close(fd);
        if (why) *why = QStringLiteral("the sync state %1 cannot be read").arg(path);
        return std::nullopt;
    };
    char header[kHeaderSize] = {};
    if (size > kMaxStateBytes || size < kMagicSize + 4 || !readAt(fd, 0, header, kMagicSize + 4) ||
        std::memcmp(header, kMagic, size_t(kMagicSize)) != 0)
        return unreadable();
    quint32 version = 0;
    std::memcpy(&version, header + kMagicSize, 4);
    version = qFromLittleEndian(version);
    SyncState state;
    if (version == kTextsAmongItems) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        QBuffer buffer(&bytes);
        if (!readAt(fd, 0, bytes.data(), size) || !buffer.open(QIODevice::ReadOnly) ||
            !buffer.seek(kMagicSize + 4) || !loadBinary(&buffer, size, version, nullptr, &state))
            return unreadable();
        ::close(fd);
        return state;
    }
    const qint64 headerSize = version == kWithoutGlances ? kHeaderSizeWithoutGlances : kHeaderSize;
    if ((version != kVersion && version != kWithoutGlances) ||
        !readAt(fd, kMagicSize + 4, header + kMagicSize + 4, headerSize - kMagicSize - 4))
        return unreadable();
    quint64 textsAt = 0;
    std::memcpy(&textsAt, header + kMagicSize + 4, 8);
    textsAt = qFromLittleEndian(textsAt);
    quint64 itemsAt = quint64(headerSize);
    if (version == kVersion) {
        std::memcpy(&itemsAt, header + kHeaderSizeWithoutGlances, 8);
        itemsAt = qFromLittleEndian(itemsAt);
    }
    if (itemsAt < quint64(headerSize) || textsAt < itemsAt || textsAt > quint64(size))
        return unreadable();
    // Streamed through a small buffer: every page of memory a process takes
    // anew costs it time, and the items need theirs.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
        !file.seek(qint64(itemsAt)))
        return unreadable();
    // From here the file is the source's, closed with it.
    const auto source = std::make_shared<const SyncState::Source>(fd, path, qint64(textsAt), size);
    if (!loadBinary(&file, qint64(textsAt), version, source, &state)) {
        if (why) *why = QStringLiteral("the sync state %1 cannot be read").arg(path);
        return std::nullopt;
    }
    return state;
}

}  // namespace

SyncState SyncState::load(const QString& path, QString* why) {
    if (!QFileInfo::exists(path)) {
        forget(path);
        const QString from = earlierPath(path);
        SyncState state;
        if (!QFileInfo::exists(from)) return state;
        QByteArray bytes;
        QString reason;
        if (!foundation::RegularFile::read(from, kMaxStateBytes, &bytes, &reason)) {
            if (why) *why = reason;
            return state;
        }
        if (loadJson(bytes, &state)) return state;
        if (why) *why = QStringLiteral("the sync state %1 cannot be read").arg(from);
        return SyncState{};
    }
    FileStamp now;
    if (StoreSnapshot::identityOf(path, &now)) {
        const std::lock_guard<std::mutex> lock(cacheMutex());
        const auto known = cache().constFind(path);
        if (known != cache().constEnd() && known->stamp.sameIdentity(now) &&
            StoreIndex::isSettled(known->stamp))
            return known->state;
    }
    FileStamp stamp;
    std::optional<SyncState> state = loadFile(path, why, &stamp);
    const std::lock_guard<std::mutex> lock(cacheMutex());
    if (!state) {
        cache().remove(path);
        return SyncState{};
    }
    cache().insert(path, Cached{stamp, *state});
    return *state;
}

std::optional<QMap<QString, SyncState::Glance>> SyncState::glance(const QString& path) {
    struct stat info {};
    QString why;
    const int fd = foundation::RegularFile::open(path, &info, &why);
    if (fd < 0) return std::nullopt;
    const qint64 size = qint64(info.st_size);
    char header[kHeaderSize] = {};
    quint32 version = 0;
    quint64 itemsAt = 0;
    QByteArray part;
    if (size >= kHeaderSize && size <= kMaxStateBytes && readAt(fd, 0, header, kHeaderSize) &&
        std::memcmp(header, kMagic, size_t(kMagicSize)) == 0) {
        std::memcpy(&version, header + kMagicSize, 4);
        std::memcpy(&itemsAt, header + kHeaderSizeWithoutGlances, 8);
        version = qFromLittleEndian(version);
        itemsAt = qFromLittleEndian(itemsAt);
        if (version == kVersion && itemsAt >= quint64(kHeaderSize) && itemsAt <= quint64(size)) {
            part = QByteArray(qsizetype(itemsAt) - kHeaderSize, Qt::Uninitialized);
            if (!readAt(fd, kHeaderSize, part.data(), part.size())) part.clear();
        }
    }
    ::close(fd);
    if (part.isEmpty()) return std::nullopt;
    QDataStream in(part);
    in.setVersion(kStreamVersion);
    in.setByteOrder(QDataStream::LittleEndian);
    QMap<QString, Glance> glances;
    quint32 collections = 0;
    in >> collections;
    for (quint32 n = 0; n < collections && in.status() == QDataStream::Ok; ++n) {
        QString key;
        Glance g;
        bool printed = false;
        in >> key >> g.folder >> g.syncToken >> g.ctag >> g.displayName >> g.color >>
            g.madeSinceToken >> printed;
        if (printed) {
            FolderPrint print;
            in >> print.files >> print.sum >> print.mix;
            g.print = print;
        }
        glances.insert(key, g);
    }
    quint32 mark = 0;
    in >> mark;
    if (in.status() != QDataStream::Ok || mark != kEndMark || !in.atEnd()) return std::nullopt;
    return glances;
}

namespace {

// A 64-bit mix of a checksum (splitmix64's finaliser), so that the print
// keeps two independent sums of its files.
quint64 mixed(quint64 x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

void SyncState::FolderPrint::add(const QByteArray& name, const FileStamp& stamp) {
    // The name, then each field of the identity as its 8 bytes.
    QVarLengthArray<char, 512> entry(name.size() + 5 * 8);
    char* p = entry.data();
    std::memcpy(p, name.constData(), size_t(name.size()));
    p += name.size();
    for (const quint64 field : {stamp.device, stamp.inode, quint64(stamp.size),
                                quint64(stamp.modifiedNsecs), quint64(stamp.changedNsecs)}) {
        const quint64 le = qToLittleEndian(field);
        std::memcpy(p, &le, 8);
        p += 8;
    }
    const quint64 check = StoreIndex::checksum(entry.constData(), size_t(entry.size()));
    ++files;
    sum += check;
    mix += mixed(check);
}

std::optional<SyncState::FolderPrint> SyncState::FolderPrint::of(const QString& path) {
    FolderPrint print;
    QString why;
    if (!StoreSnapshot::forEachCalendarFile(
            path, [&](const QByteArray& name, const FileStamp& stamp) { print.add(name, stamp); },
            &why))
        return std::nullopt;
    return print;
}

std::optional<SyncState::FolderPrint> SyncState::FolderPrint::ofItems(
    const Collection& collection) {
    FolderPrint print;
    for (auto it = collection.items.cbegin(); it != collection.items.cend(); ++it) {
        if (it->file.isEmpty() || it->stamp.inode == 0 || !StoreIndex::isSettled(it->stamp))
            return std::nullopt;
        print.add(it->file.toUtf8(), it->stamp);
    }
    return print;
}

void SyncState::remove(const QString& path) {
    forget(path);
    QFile::remove(path);
    QFile::remove(earlierPath(path));
}

bool SyncState::save(const QString& path, QString* why) const {
    QByteArray items;
    QByteArray texts;
    // The texts of each file they still lie in, read once.
    QHash<const Source*, QByteArray> sources;
    {
        QDataStream out(&items, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(collections.size());
        for (auto it = collections.cbegin(); it != collections.cend(); ++it) {
            out << it.key() << it->folder << it->syncToken << it->ctag << it->displayName
                << it->color << quint32(it->items.size());
            for (auto i = it->items.cbegin(); i != it->items.cend(); ++i) {
                out << i.key() << i->href << i->etag << i->file << i->stamp.device << i->stamp.inode
                    << i->stamp.size << i->stamp.modifiedNsecs << i->stamp.changedNsecs
                    << i->stamp.seenNsecs << i->madeSinceToken;
                const BaseText& base = i->base;
                qint64 length = -1;
                quint64 check = 0;
                const qint64 offset = texts.size();
                if (base.source_) {
                    // Copied as it lies, once its checksum vouches for it; a
                    // text the file lost is written as none. (Texts of a file
                    // that can no longer be read whole are read one by one.)
                    auto all = sources.find(base.source_.get());
                    if (all == sources.end())
                        all = sources.insert(base.source_.get(), base.source_->all());
                    const qint64 size = all->size();
                    if (!all->isNull() && base.offset_ >= 0 && base.length_ <= size &&
                        base.offset_ <= size - base.length_ &&
                        StoreIndex::checksum(all->constData() + base.offset_,
                                             size_t(base.length_)) == base.check_) {
                        texts.append(all->constData() + base.offset_, qsizetype(base.length_));
                        length = base.length_;
                        check = base.check_;
                    } else if (const QByteArray text = all->isNull() ? base.text() : QByteArray();
                               !text.isNull()) {
                        texts.append(text);
                        length = base.length_;
                        check = base.check_;
                    } else {
                        base.source_->warnOnce();
                    }
                } else if (!base.text_.isNull()) {
                    texts.append(base.text_);
                    length = base.text_.size();
                    check = checksumOf(base.text_);
                }
                out << length << (length < 0 ? qint64(0) : offset) << check;
            }
        }
        out << kEndMark;
    }
    QByteArray glances;
    {
        QDataStream out(&glances, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint32(collections.size());
        for (auto it = collections.cbegin(); it != collections.cend(); ++it) {
            bool made = false;
            for (auto i = it->items.cbegin(); i != it->items.cend() && !made; ++i)
                made = i->madeSinceToken;
            const std::optional<FolderPrint> print = FolderPrint::ofItems(*it);
            out << it.key() << it->folder << it->syncToken << it->ctag << it->displayName
                << it->color << made << print.has_value();
            if (print) out << print->files << print->sum << print->mix;
        }
        out << kEndMark;
    }
    QByteArray bytes;
    bytes.reserve(kHeaderSize + glances.size() + items.size() + texts.size());
    bytes.append(kMagic, kMagicSize);
    const quint32 version = qToLittleEndian(kVersion);
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    const quint64 textsAt = qToLittleEndian(quint64(kHeaderSize + glances.size() + items.size()));
    bytes.append(reinterpret_cast<const char*>(&textsAt), 8);
    const quint64 itemsAt = qToLittleEndian(quint64(kHeaderSize + glances.size()));
    bytes.append(reinterpret_cast<const char*>(&itemsAt), 8);
    bytes.append(glances);
    bytes.append(items);
    bytes.append(texts);
    // What this process read of the file before is not the file any more.
    forget(path);
    if (!writePrivateFile(path, bytes, why)) return false;
    if (QFileInfo::exists(earlierPath(path))) QFile::remove(earlierPath(path));
    return true;
}

}  // namespace calsync
