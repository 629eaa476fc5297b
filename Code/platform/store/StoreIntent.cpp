/*
 * Keeps a record of a write that changes several store files, in the store's root, so that an
 * interrupted one can be finished or undone on the next start. begin writes the planned changes as
 * compact JSON to a hidden file and holds it open under an exclusive flock until finish deletes
 * it; the destructor only closes it, so the record stays. recover visits each unlocked record: one
 * naming a path outside the store is renamed aside untouched; otherwise its changes are completed
 * when every file still holds its old or new bytes, rolled back when one does not, and the record
 * is deleted.
 */
#include "platform/store/StoreIntent.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace calstore::detail {

namespace {

// The rejected prefix begins with the plain one, so recover's listing finds rejected records too
// and must skip them by name.
const QString kPrefix = QStringLiteral(".zolt-intent-");
const QString kRejectedPrefix = QStringLiteral(".zolt-intent-rejected-");

QByteArray sha1(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

// What a file holds now: its hash, or an empty one when it does not exist.
bool currentHash(const QString& path, QByteArray* hash) {
    QFile f(path);
    // An absent file gives an empty hash, which no SHA-1 result (always 20 bytes) equals; false
    // only when the file exists but cannot be opened.
    if (!f.exists()) {
        hash->clear();
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) return false;
    *hash = sha1(f.readAll());
    return true;
}

// Brings the file from `from` (its hash; empty: absent) to `to` (bytes; absent when NO).
bool move(const QString& path, const QByteArray& fromHash, bool toExists, const QByteArray& to) {
    using foundation::CheckedWrite;
    // A file already absent (empty fromHash) counts as removed; otherwise only CheckedWrite::Done
    // counts as success, for removal and replacement alike.
    if (!toExists)
        return fromHash.isEmpty() ||
               foundation::removeFileIfUnchanged(path, fromHash) == CheckedWrite::Done;
    return foundation::replaceFileIfUnchanged(path, to, fromHash) == CheckedWrite::Done;
}

// Where a record's path leads once ".." and symbolic links are resolved: the
// path of the file itself when it exists, else of its nearest existing folder
// with the rest appended. Empty when it leaves `realRoot` (or is the root), so
// that a record someone else put into the store cannot reach files outside it.
QString resolvedInside(const QString& realRoot, const QString& relative) {
    if (relative.isEmpty() || QDir::isAbsolutePath(relative)) return {};
    // Example: root /home/u/cal with relative "../x" cleans to /home/u/x, whose nearest existing
    // part /home/u resolves outside the root, so the result is empty.
    QString path = QDir::cleanPath(realRoot + QLatin1Char('/') + relative);
    QStringList rest;
    QString existing = path;
    QString real;
    // Walks up to the nearest part that exists, collecting the missing names, so that a file yet
    // to be made still resolves through its folders' links.
    while (real.isEmpty()) {
        QFileInfo info(existing);
        if (info.exists() || info.isSymLink()) {
            real = info.canonicalFilePath();
            if (real.isEmpty()) return {};  // a link to nothing or a loop
            break;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // Reached the top without finding anything that exists.
        if (slash <= 0) return {};
        rest.prepend(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
    for (const QString& part : std::as_const(rest)) {
        if (part == QStringLiteral("..")) return {};
        real += QLatin1Char('/') + part;
    }
    // The appended slash makes the root itself fail, and a sibling such as /home/u/cal2 too.
    if (!real.startsWith(realRoot + QLatin1Char('/'))) return {};
    return real;
}

}  // namespace

// Closing without deleting releases the lock but leaves the record, which recover later takes up.
StoreIntent::~StoreIntent() {
    if (fd_ >= 0) ::close(fd_);
}

bool StoreIntent::begin(const QString& root, const std::vector<IntentChange>& changes,
                        QString* why) {
    // oldText is kept only for files that existed and newText only for files that stay; recover
    // needs them to roll back or complete.
    QJsonArray list;
    const QDir base(root);
    for (const auto& c : changes) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), base.relativeFilePath(c.path));
        o.insert(QStringLiteral("oldHash"), QString::fromLatin1(c.oldHash.toHex()));
        if (!c.oldHash.isEmpty())
            o.insert(QStringLiteral("oldText"), QString::fromLatin1(c.oldText.toBase64()));
        o.insert(QStringLiteral("remove"), c.remove);
        if (!c.remove)
            o.insert(QStringLiteral("newText"), QString::fromLatin1(c.newText.toBase64()));
        list.append(o);
    }
    const QByteArray data = QJsonDocument(QJsonObject{{QStringLiteral("changes"), list}})
                                .toJson(QJsonDocument::Compact);
    if (!QDir().mkpath(root)) {
        *why = QStringLiteral("the folder %1 could not be made").arg(root);
        return false;
    }
    // Written and locked under a temporary name first, so that no one finds it
    // before it is locked.
    QByteArray name =
        QFile::encodeName(root + QLatin1Char('/') + QStringLiteral(".zolt-intent.tmp-XXXXXX"));
    // The lock is taken before the record gets its visible name, so recover's non-blocking lock
    // fails on it for as long as this writer holds it.
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        *why = QStringLiteral("the record of the write could not be made in %1").arg(root);
        if (fd_ >= 0) ::unlink(name.constData());
        return false;
    }
    path_ = QFile::decodeName(name);
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n <= 0) {
            *why = QStringLiteral("the record of the write could not be written in %1").arg(root);
            // path_ still names the temporary file here, so finish removes it.
            finish();
            return false;
        }
        p += n;
        left -= n;
    }
    ::fsync(fd_);
    // Reuses the six-character suffix mkstemp filled in.
    const QString final = root + QLatin1Char('/') + kPrefix + path_.right(6);
    if (::rename(name.constData(), QFile::encodeName(final).constData()) != 0) {
        *why = QStringLiteral("the record of the write could not be made in %1").arg(root);
        finish();
        return false;
    }
    path_ = final;
    // Syncing the folder makes the rename itself survive a crash.
    const int dfd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void StoreIntent::finish() {
    // Deleting before closing keeps the lock held until the record is gone, so recover never picks
    // up a finished write.
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int StoreIntent::recover(const QString& root) {
    // Counts records dealt with, rejected ones included; a record that does not parse gives no
    // entries and is simply deleted.
    int handled = 0;
    const QStringList names =
        QDir(root).entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name);
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    for (const QString& name : names) {
        if (name.startsWith(kRejectedPrefix)) continue;  // kept for a person to look at
        const QString path = root + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // its write is still running
            ::close(fd);
            continue;
        }
        QFile f;
        QByteArray data;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) data = f.readAll();
        f.close();
        const QJsonArray list =
            QJsonDocument::fromJson(data).object().value(QStringLiteral("changes")).toArray();
        struct Entry {
            QString path;
            QByteArray oldHash, oldText, newHash, newText;
            bool remove = false;
            QByteArray now;
            bool readable = false;
        };
        std::vector<Entry> entries;
        bool foreign = false;
        QString outside;
        for (const QJsonValue& v : list) {
            const QJsonObject o = v.toObject();
            const QString relative = o.value(QStringLiteral("path")).toString();
            // One outside path rejects the whole record; an unresolvable root rejects any record
            // that has entries.
            if (realRoot.isEmpty() || resolvedInside(realRoot, relative).isEmpty()) {
                outside = relative;
                break;
            }
            Entry e;
            e.path = root + QLatin1Char('/') + relative;
            e.oldHash =
                QByteArray::fromHex(o.value(QStringLiteral("oldHash")).toString().toLatin1());
            e.oldText =
                QByteArray::fromBase64(o.value(QStringLiteral("oldText")).toString().toLatin1());
            e.remove = o.value(QStringLiteral("remove")).toBool();
            e.newText =
                QByteArray::fromBase64(o.value(QStringLiteral("newText")).toString().toLatin1());
            // A removal leaves newHash empty, which equals the empty hash of an absent file.
            if (!e.remove) e.newHash = sha1(e.newText);
            e.readable = currentHash(e.path, &e.now);
            // Decided for the whole record: one file holding neither its old nor its new bytes, or
            // unreadable, turns completing into rolling back.
            if (!e.readable || (e.now != e.oldHash && e.now != e.newHash)) foreign = true;
            entries.push_back(e);
        }
        if (!outside.isNull()) {
            // Not ours: none of it is applied, and it stays for a person to see.
            const QString rejected =
                root + QLatin1Char('/') + kRejectedPrefix + name.mid(kPrefix.size());
            ::rename(QFile::encodeName(path).constData(), QFile::encodeName(rejected).constData());
            foundation::log(QStringLiteral("WARNING: the record of an interrupted write %1 names "
                                           "the file \"%2\" outside the store; nothing of it was "
                                           "done, and it was kept as %3")
                                .arg(path, outside, rejected));
            ::close(fd);
            ++handled;
            continue;
        }
        bool ok = true;
        // Example: with A already new and B still old, the record is not foreign and B is brought
        // to its new bytes; had B been changed by another program, A would be taken back to its
        // old bytes and B left alone. move is evaluated before `&& ok`, so one failure does not
        // skip the rest.
        for (const auto& e : entries) {
            // An unreadable file is left as it is.
            if (!e.readable) continue;
            if (!foreign && e.now == e.oldHash)  // completed
                ok = move(e.path, e.oldHash, !e.remove, e.newText) && ok;
            else if (foreign && e.now == e.newHash && e.now != e.oldHash)  // rolled back
                ok = move(e.path, e.newHash, !e.oldHash.isEmpty(), e.oldText) && ok;
        }
        if (foreign || !ok)
            foundation::log(QStringLiteral("WARNING: an interrupted write in %1 met files another "
                                           "program changed meanwhile; what it had done was undone "
                                           "where it could be")
                                .arg(root));
        ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
        ++handled;
    }
    return handled;
}

}  // namespace calstore::detail
