#include "platform/sync/SyncJournal.h"

#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calsync {

namespace {

// One line per entry: the mark, whether it was made, the collection, the
// UID, the href, the ETag and the text (each Base64), and the SHA-1 of all
// before it, which shows the line whole.
constexpr char kMark[] = "SENT1";
constexpr qint64 kMaxJournalBytes = qint64(1) << 30;

QString errnoText(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

QByteArray checksum(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QByteArray lineOf(const SyncJournal::Entry& e) {
    QByteArray line = QByteArray(kMark) + ' ' + (e.made ? '1' : '0');
    for (const QByteArray& field :
         {e.collection.toUtf8(), e.uid.toUtf8(), e.href.toUtf8(), e.etag, e.text})
        line += ' ' + field.toBase64();
    return line + ' ' + checksum(line) + '\n';
}

bool entryOf(const QByteArray& line, SyncJournal::Entry* e) {
    const qsizetype sum = line.lastIndexOf(' ');
    if (sum < 0 || checksum(line.left(sum)) != line.mid(sum + 1)) return false;
    const QList<QByteArray> f = line.left(sum).split(' ');
    if (f.size() != 7 || f.at(0) != kMark || (f.at(1) != "0" && f.at(1) != "1")) return false;
    auto field = [&](int i) { return QByteArray::fromBase64(f.at(i)); };
    e->made = f.at(1) == "1";
    e->collection = QString::fromUtf8(field(2));
    e->uid = QString::fromUtf8(field(3));
    e->href = QString::fromUtf8(field(4));
    e->etag = field(5);
    e->text = field(6);
    return !e->collection.isEmpty() && !e->uid.isEmpty() && !e->href.isEmpty();
}

// Opens the journal itself, never a link in its place, and without blocking
// on what is not a regular file (refused then). -1 and why when it cannot.
int openJournal(const QString& path, int flags, QString* why, int* code = nullptr) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (code) *code = errno;
        if (why) *why = errnoText(QStringLiteral("cannot open"), path);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = QStringLiteral("%1 is not a regular file").arg(path);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

}  // namespace

QString SyncJournal::pathFor(const QString& statePath) {
    return statePath + QStringLiteral(".sent");
}

SyncJournal::SyncJournal(QString path) : path_(std::move(path)) {}

SyncJournal::~SyncJournal() {
    if (fd_ >= 0) ::close(fd_);
}

QList<SyncJournal::Entry> SyncJournal::read(const QString& path, QString* why) {
    QList<Entry> out;
    struct stat link {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0) return out;  // none
    const int fd = openJournal(path, O_RDONLY, why);
    if (fd < 0) return out;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && why) *why = errnoText(QStringLiteral("cannot read"), path);
        if (n <= 0) break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxJournalBytes) {
            if (why) *why = QStringLiteral("%1 is too large").arg(path);
            break;
        }
    }
    ::close(fd);
    // The text after the last line's end is a line cut short.
    qsizetype at = 0;
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', at)) {
        Entry e;
        if (entryOf(bytes.mid(at, end - at), &e))
            out << e;
        else if (end - at > 0)
            foundation::log(QStringLiteral("WARNING: a damaged line of %1 is left out").arg(path));
        at = end + 1;
    }
    return out;
}

int SyncJournal::applyTo(SyncState* state, const QSet<QString>& synced, QString* why) {
    int taken = 0;
    for (const Entry& e : read(path_, why)) {
        if (!synced.contains(e.collection)) continue;
        SyncState::Item& item = state->collections[e.collection].items[e.uid];
        // As the sync that sent it would have agreed on it; its file is read
        // again (an identity recorded with an older text says nothing of it).
        const bool made = item.madeSinceToken || e.made;
        item = SyncState::Item{e.href, e.etag, e.text, {}, {}};
        item.madeSinceToken = made;
        ++taken;
    }
    return taken;
}

bool SyncJournal::openForAppend(QString* why) {
    if (fd_ >= 0) return true;
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (why) *why = QStringLiteral("cannot create the folder %1").arg(dir);
        return false;
    }
    QString reason;
    int code = 0;
    int fd = openJournal(path_, O_RDWR | O_APPEND | O_CREAT, &reason, &code);
    if (fd < 0 && code == ELOOP) {
        // A link in the journal's place is replaced, not followed.
        ::unlink(QFile::encodeName(path_).constData());
        fd = openJournal(path_, O_RDWR | O_APPEND | O_CREAT, &reason);
    }
    if (fd < 0) {
        if (why) *why = reason;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 0777) == 0600 || ::fchmod(fd, 0600) == 0);
    // A line cut short by a kill is ended (its last byte is read, hence
    // read-write), so that the next one stands apart.
    char last = '\n';
    if (ok && st.st_size > 0) ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
    if (ok && last != '\n') ok = writeAll(fd, "\n");
    if (!ok) {
        if (why) *why = errnoText(QStringLiteral("cannot prepare"), path_);
        ::close(fd);
        return false;
    }
    // Its name is made durable too, once.
    const int folder =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    fd_ = fd;
    return true;
}

bool SyncJournal::append(const Entry& entry, QString* why) {
    return append(QList<Entry>{entry}, why);
}

bool SyncJournal::append(const QList<Entry>& entries, QString* why) {
    if (entries.isEmpty()) return true;
    maybeThere_ = true;
    if (!openForAppend(why)) return false;
    QByteArray lines;
    for (const Entry& entry : entries) lines += lineOf(entry);
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    if (writeAll(fd_, lines) && ::fdatasync(fd_) == 0) return true;
    if (why) *why = errnoText(QStringLiteral("cannot write"), path_);
    // What was written of it goes again, so that the next line stands apart.
    if (before >= 0 && ::ftruncate(fd_, before) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

void SyncJournal::clear() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!maybeThere_) return;
    // Not through a link: a link in its place goes itself.
    ::unlink(QFile::encodeName(path_).constData());
    maybeThere_ = false;
}

}  // namespace calsync
