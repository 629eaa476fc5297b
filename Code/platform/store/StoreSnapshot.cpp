#include "platform/store/StoreSnapshot.h"

#include "platform/store/StoreIntent.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Threads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace calstore::detail {

namespace {

// Problems of files besides the calendar files (titles, colours, attributes,
// the groups file, unreadable folders) as last reported, so that a rescan
// warns again only when the problem changes. Never destroyed, like all data
// the readings and rescans use: one may still run while the program exits.
std::mutex& reportedMutex() {
    static foundation::NeverDestroyed<std::mutex> m;
    return *m;
}
QHash<QString, QString>& reportedProblems() {
    static foundation::NeverDestroyed<QHash<QString, QString>> problems;
    return *problems;
}

// Logs "WARNING: calendar file <path> <what>" unless the same was said of the
// path last time; an empty `what` forgets the path's problem.
void warnOnce(const QString& path, const QString& what, const char* kind = "calendar file") {
    {
        std::lock_guard<std::mutex> lock(reportedMutex());
        auto& problems = reportedProblems();
        if (what.isEmpty()) {
            problems.remove(path);
            return;
        }
        auto it = problems.find(path);
        if (it != problems.end() && *it == what) return;
        problems.insert(path, what);
    }
    foundation::log(QStringLiteral("WARNING: %1 %2 %3").arg(QLatin1String(kind), path, what));
}

// A small file of the calendar folder (title, colour, attributes); empty when
// it is missing, or with `problem` when something other than a readable
// regular file of at most `maxBytes` stands in its place.
QByteArray readSideFile(const QString& path, qint64 maxBytes, QString* problem) {
    problem->clear();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};  // defaults apply
    QByteArray bytes;
    QString why;
    if (!foundation::RegularFile::read(path, maxBytes, &bytes, &why)) {
        *problem = QStringLiteral("was ignored: %1").arg(why);
        return {};
    }
    if (bytes.size() > maxBytes) {
        *problem = QStringLiteral("was ignored: it is larger than %1 bytes").arg(maxBytes);
        return {};
    }
    return bytes;
}

// A title or colour from a side file: one line of text; text holding control
// characters (a file of NULs, binary junk) is no title at all. `check` says
// what is wrong with text of the right characters (empty: nothing).
QString sideFileText(const QString& path,
                     const std::function<QString(const QString&)>& check = {}) {
    QString problem;
    QString text = QString::fromUtf8(readSideFile(path, 64 * 1024, &problem)).trimmed();
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            problem = QStringLiteral("was ignored: it holds control characters");
            text.clear();
            break;
        }
    }
    if (problem.isEmpty() && !text.isEmpty() && check) problem = check(text);
    warnOnce(path, problem);
    return text;
}

// vdir colours are "#RRGGBB" or "#RRGGBBAA".
std::optional<foundation::Rgba> parseColor(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('#'))) return std::nullopt;
    bool ok = false;
    const uint value = t.mid(1).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const auto byte = [value](int shift) { return std::uint8_t((value >> shift) & 0xff); };
    if (t.size() == 7) return foundation::Rgba{byte(16), byte(8), byte(0)};
    if (t.size() == 9) return foundation::Rgba{byte(24), byte(16), byte(8), byte(0)};
    return std::nullopt;
}

void warn(const QString& path, const QString& what) {
    foundation::log(QStringLiteral("WARNING: calendar file %1 %2").arg(path, what));
}

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.modifiedNsecs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNsecs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    s.seenNsecs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    return s;
}

struct Listed {
    QString path;
    FileStamp stamp;  // identity only
    QString problem;  // why the entry cannot be read; empty for a regular file
};

// Sets a listed file aside when it cannot be taken in (not a regular file,
// too large, or its reading failed), with why; answers whether it did.
bool skippedAsUnreadable(CalendarFolder& folder, const Listed& listed, bool read) {
    if (!listed.problem.isEmpty()) {
        folder.skip(listed.path, listed.stamp, listed.problem);
        return true;
    }
    if (listed.stamp.size > SeriesReader::kMaxFileSize) {
        folder.skip(listed.path, listed.stamp,
                    QStringLiteral("it is larger than %1 bytes").arg(SeriesReader::kMaxFileSize));
        return true;
    }
    if (!read) {
        folder.skip(listed.path, listed.stamp, QStringLiteral("it cannot be opened"));
        return true;
    }
    return false;
}

// What the previous reading of a folder had of a listed file that is still
// the same file: its series or task, what it kept of a file it set aside
// (and its key there), or its stamp when it was unusable.
struct KeptFile {
    std::shared_ptr<const Series> series;
    std::shared_ptr<const TaskRecord> task;
    const SetAside* setAside = nullptr;
    const QString* setAsideName = nullptr;
    const FileStamp* skipped = nullptr;
    bool any() const { return series || task || setAside || skipped; }
};

// The previous reading of a folder, looked up by the paths of its files.
class PreviousReading {
public:
    explicit PreviousReading(const CalendarFolder* previous) : previous_(previous) {
        if (!previous) return;
        series_.reserve(qsizetype(previous->series.size()));
        tasks_.reserve(qsizetype(previous->tasks.size()));
        for (const auto& s : previous->series) series_.insert(s->path, s);
        for (const auto& t : previous->tasks) tasks_.insert(t->path, t);
    }
    // `name` is the file's name in the folder; a file skipped as unusable for
    // the calendar's kind is kept only while the kind is `kindBefore`.
    KeptFile keptOf(const Listed& listed, const QString& name, bool kindBefore) const {
        KeptFile kept;
        if (!previous_) return kept;
        if (auto s = series_.value(listed.path); s && s->stamp.sameIdentity(listed.stamp)) {
            kept.series = s;
        } else if (auto t = tasks_.value(listed.path); t && t->stamp.sameIdentity(listed.stamp)) {
            kept.task = t;
        } else if (const auto aside = previous_->setAside.find(name);
                   aside && aside.file->sameIdentity(listed.stamp)) {
            kept.setAside = aside.file;
            kept.setAsideName = aside.name;
        } else if (auto skipped = previous_->skipped.constFind(listed.path);
                   skipped != previous_->skipped.constEnd() &&
                   skipped->sameIdentity(listed.stamp) &&
                   !(previous_->skippedForKind.contains(listed.path) &&
                     previous_->calendar.holdsTasks() != kindBefore)) {
            kept.skipped = &*skipped;
        }
        return kept;
    }

private:
    const CalendarFolder* previous_;
    QHash<QString, std::shared_ptr<const Series>> series_;
    QHash<QString, std::shared_ptr<const TaskRecord>> tasks_;
};

// A file name as the log shows it: bytes that are not UTF-8 are written as
// "\xNN", so that the name a warning gives is the one on disk.
QString shownName(const char* name, size_t length) {
    const QByteArray bytes(name, qsizetype(length));
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() == bytes) return decoded;
    QString out;
    for (char c : bytes) {
        const uchar u = uchar(c);
        if (u < 0x80)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Whether a folder's entry is named as a calendar file: "*.ics" (any case),
// not hidden.
bool isCalendarFileName(const QByteArray& name) {
    if (name.startsWith('.') || name.size() < 5) return false;
    return qstrnicmp(name.constData() + name.size() - 4, ".ics", 4) == 0;
}

bool isAscii(const char* s) {
    for (; *s; ++s)
        if (uchar(*s) >= 0x80) return false;
    return true;
}

// The identity of the entry `name` of the folder open as `dfd`, as the store
// takes it (a link's target's), into `stamp`; `problem` says why the entry
// cannot be read as a calendar file (empty for a readable regular file). NO
// when it is gone meanwhile.
bool entryIn(int dfd, const QByteArray& name, FileStamp* stamp, QString* problem) {
    struct stat st {};
    if (::fstatat(dfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *stamp = stampOf(st);
    if (!isAscii(name.constData()) && QFile::encodeName(QFile::decodeName(name)) != name) {
        *problem = QStringLiteral("its name is not valid UTF-8; rename it to read it");
    } else if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        struct stat target {};
        if (::fstatat(dfd, name.constData(), &target, 0) != 0) {
            *problem = errno == ELOOP ? QStringLiteral("it is a loop of symbolic links")
                                      : QStringLiteral("it is a link to nothing");
        } else if (S_ISDIR(target.st_mode)) {
            *problem = QStringLiteral("it is a folder, not a calendar file");
        } else if (!S_ISREG(target.st_mode)) {
            *problem = QStringLiteral("it is not a regular file");
        } else {
            *stamp = stampOf(target);
        }
    }
    return true;
}

// The entry `name` of the folder open as `dfd` (whose path is `folder`), with
// its identity; none when it is gone meanwhile.
std::optional<Listed> listedIn(int dfd, const QString& folder, const QByteArray& name) {
    Listed listed;
    if (!entryIn(dfd, name, &listed.stamp, &listed.problem)) return std::nullopt;
    listed.path = folder + QLatin1Char('/') + shownName(name.constData(), size_t(name.size()));
    return listed;
}

// The calendar files of a folder by name: "*.ics" (any case), not hidden, so
// that temporary files of atomic writers (".name.ics.tmp-…") and backups
// ("name.ics~", "name.ics.bak") are never read. Entries named so that are no
// readable regular file (folders, dangling or looping links, links to devices,
// names that are not UTF-8) come with the reason. `why` says why the folder
// itself cannot be listed.
std::vector<Listed> listCalendarFiles(const QString& folder, QString* why) {
    std::vector<Listed> out;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    const int dfd = ::dirfd(dir);
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        QByteArray name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (isCalendarFileName(name)) names.push_back(std::move(name));
    }
    // The files' identities are asked for on all cores: with the store's
    // index, taking a calendar in is mostly this.
    // They are put in place, and the names let go before the entries of
    // files gone meanwhile are taken out: a folder of tens of thousands of
    // files is listed with one table of entries, never two.
    out.resize(names.size());
    constexpr size_t kPerThread = 512;
    foundation::forEachIndexInParallel(
        (names.size() + kPerThread - 1) / kPerThread, [&](size_t block) {
            const size_t end = std::min(names.size(), (block + 1) * kPerThread);
            for (size_t i = block * kPerThread; i < end; ++i)
                if (auto listed = listedIn(dfd, folder, names[i])) out[i] = std::move(*listed);
        });
    ::closedir(dir);
    std::vector<QByteArray>().swap(names);
    std::erase_if(out, [](const Listed& listed) { return listed.path.isNull(); });
    std::sort(out.begin(), out.end(),
              [](const Listed& a, const Listed& b) { return a.path < b.path; });
    return out;
}

struct FileData {
    QString path;
    QByteArray bytes;
    FileStamp stamp;
};

QString groupTypeOfCalendarType(const QString& type) {
    if (type == CalendarTypeCalendarServer) return GroupTypeCalendarServer;
    if (type == CalendarTypeMailServer) return GroupTypeMailServer;
    if (type == CalendarTypeSubscription) return GroupTypeSubscription;
    return GroupTypeLocal;
}

QString defaultGroupTitle(const QString& uid, const QString& type) {
    if (type == GroupTypeLocal) return QStringLiteral("On This Computer");
    if (type == GroupTypeSubscription) return QStringLiteral("Subscriptions");
    if (uid == CalendarTypeCalendarServer) return QStringLiteral("Calendar Server");
    if (uid == CalendarTypeMailServer) return QStringLiteral("Mail Server");
    return uid;
}

GroupRecord groupFromJson(const QJsonObject& o, const QString& uid, const QString& fallbackType) {
    GroupRecord r;
    const QString type = o.value(QStringLiteral("type")).toString(fallbackType);
    r.group = Group(uid, type.isEmpty() ? fallbackType : type);
    r.group.setTitle(o.value(QStringLiteral("title")).toString(defaultGroupTitle(uid, type)));
    r.group.setServerURL(QUrl(o.value(QStringLiteral("serverURL")).toString()));
    r.group.setExternalServerURL(QUrl(o.value(QStringLiteral("externalServerURL")).toString()));
    r.group.setEmailAddress(o.value(QStringLiteral("email")).toString());
    r.group.setFullName(o.value(QStringLiteral("fullName")).toString());
    r.principal.principalURL = QUrl(o.value(QStringLiteral("principalURL")).toString());
    r.principal.calendarHomePushKey = o.value(QStringLiteral("calendarHomePushKey")).toString();
    r.principal.defaultCalendarPath = o.value(QStringLiteral("defaultCalendarPath")).toString();
    r.principal.calendarHomePath = o.value(QStringLiteral("calendarHomePath")).toString();
    r.principal.isRemote = o.value(QStringLiteral("remote")).toBool(false);
    r.principal.isRenameable = o.value(QStringLiteral("renameable")).toBool(true);
    return r;
}

}  // namespace

SetAside::SetAside(const QString& name, const QString& uid, const FileStamp& stamp, bool task)
    : uid(name == uid + QStringLiteral(".ics") ? QString() : uid),
      device(stamp.device),
      inode(stamp.inode),
      size(stamp.size),
      modifiedNsecs(stamp.modifiedNsecs),
      changedNsecs(stamp.changedNsecs),
      task(task) {}

QString SetAside::uidIn(const QString& name) const {
    return uid.isNull() ? name.chopped(4) : uid;
}

bool SetAside::sameIdentity(const FileStamp& stamp) const {
    return device == stamp.device && inode == stamp.inode && size == stamp.size &&
           modifiedNsecs == stamp.modifiedNsecs && changedNsecs == stamp.changedNsecs;
}

FileStamp SetAside::stamp() const {
    FileStamp s;
    s.device = device;
    s.inode = inode;
    s.size = size;
    s.modifiedNsecs = modifiedNsecs;
    s.changedNsecs = changedNsecs;
    return s;
}

size_t SetAsideTable::partOf(const QString& name) {
    return size_t(qHash(name)) % kParts;
}

SetAsideTable::Entry SetAsideTable::find(const QString& name) const {
    const Part* part = parts_[partOf(name)].get();
    if (!part) return {};
    const auto it = part->constFind(name);
    if (it == part->cend()) return {};
    return {&it.key(), &it.value()};
}

SetAsideTable::Part& SetAsideTable::ownPart(size_t index) {
    std::shared_ptr<Part>& part = parts_[index];
    // Shared with another reading's table: copied before it changes.
    if (!part)
        part = std::make_shared<Part>();
    else if (part.use_count() > 1)
        part = std::make_shared<Part>(*part);
    return *part;
}

SetAsideTable::Entry SetAsideTable::insert(const QString& name, const SetAside& file) {
    Part& part = ownPart(partOf(name));
    const qsizetype before = part.size();
    const auto it = part.insert(name, file);
    size_ += part.size() - before;
    return {&it.key(), &it.value()};
}

void SetAsideTable::remove(const QString& name) {
    const size_t index = partOf(name);
    if (!parts_[index] || !parts_[index]->contains(name)) return;
    Part& part = ownPart(index);
    part.remove(name);
    --size_;
    if (part.isEmpty()) parts_[index].reset();
}

bool StoreSnapshot::keeps(const Series& series) {
    if (series.master && !series.master->details.alarms.isEmpty()) return true;
    return std::any_of(series.overrides.begin(), series.overrides.end(),
                       [](const Component& c) { return !c.details.alarms.isEmpty(); });
}

void CalendarFolder::putSeries(const std::shared_ptr<const Series>& s) {
    removeSeries(s->uid);
    seriesByUid.insert(s->uid, s);
    auto at = std::lower_bound(series.begin(), series.end(), s->uid,
                               [](const auto& a, const QString& uid) { return a->uid < uid; });
    series.insert(at, s);
}

void CalendarFolder::removeSeries(const QString& uid) {
    if (seriesByUid.remove(uid) == 0) return;
    auto at = std::lower_bound(series.begin(), series.end(), uid,
                               [](const auto& a, const QString& u) { return a->uid < u; });
    if (at != series.end() && (*at)->uid == uid) series.erase(at);
}

void CalendarFolder::putTask(const std::shared_ptr<const TaskRecord>& t) {
    removeTask(t->uid);
    tasksByUid.insert(t->uid, t);
    auto at = std::lower_bound(tasks.begin(), tasks.end(), t->uid,
                               [](const auto& a, const QString& uid) { return a->uid < uid; });
    tasks.insert(at, t);
}

void CalendarFolder::removeTask(const QString& uid) {
    if (tasksByUid.remove(uid) == 0) return;
    auto at = std::lower_bound(tasks.begin(), tasks.end(), uid,
                               [](const auto& a, const QString& u) { return a->uid < u; });
    if (at != tasks.end() && (*at)->uid == uid) tasks.erase(at);
}

void CalendarFolder::skip(const QString& path, const FileStamp& stamp, const QString& why,
                          bool tell) {
    if (tell) warn(path, QStringLiteral("was skipped: ") + why);
    skipped.insert(path, stamp);
    skippedWhy.insert(path, why);
}

void CalendarFolder::sortLists() {
    series.clear();
    series.reserve(size_t(seriesByUid.size()));
    for (const auto& s : seriesByUid) series.push_back(s);
    std::sort(series.begin(), series.end(),
              [](const auto& a, const auto& b) { return a->uid < b->uid; });
    tasks.clear();
    tasks.reserve(size_t(tasksByUid.size()));
    for (const auto& t : tasksByUid) tasks.push_back(t);
    std::sort(tasks.begin(), tasks.end(),
              [](const auto& a, const auto& b) { return a->uid < b->uid; });
}

const GroupRecord* StoreSnapshot::group(const QString& uid) const {
    for (const auto& g : groups)
        if (g.group.uid() == uid) return &g;
    return nullptr;
}

FileStamp StoreSnapshot::stampFrom(const struct stat& status) {
    return stampOf(status);
}

bool StoreSnapshot::identityOf(const QString& path, FileStamp* stamp) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    *stamp = stampOf(st);
    return true;
}

bool StoreSnapshot::readFile(const QString& path, QByteArray* bytes, FileStamp* stamp) {
    struct stat st {};
    // Never more than the store reads at all (a file growing meanwhile included).
    if (!foundation::RegularFile::read(path, SeriesReader::kMaxFileSize, bytes, nullptr, &st))
        return false;
    *stamp = stampOf(st);
    stamp->size = bytes->size();
    stamp->hash = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1);
    return true;
}

std::shared_ptr<CalendarFolder> StoreSnapshot::loadFolder(const QString& path,
                                                          const CalendarFolder* previous,
                                                          Keeping keeping) {
    auto folder = loadFolderSettings(path);
    loadFolderItems(*folder, previous, false, keeping);
    return folder;
}

bool CalendarFolder::declaresItems() const {
    return !attributes.value(QStringLiteral("items")).toString().isEmpty();
}

std::shared_ptr<CalendarFolder> StoreSnapshot::loadFolderSettings(const QString& path) {
    auto folder = std::make_shared<CalendarFolder>();
    folder->path = path;
    Calendar& calendar = folder->calendar;
    const QString name = QFileInfo(path).fileName();
    calendar.setUid(name);
    calendar.setFolderWritable(QFileInfo(path).isWritable());
    folder->metaHashes = readMetaHashes(path);
    calendar.setReadVersion(metaVersion(folder->metaHashes));
    const QString title = sideFileText(path + QStringLiteral("/displayname"));
    calendar.setTitle(title.isEmpty() ? name : title);
    const std::optional<foundation::Rgba> color =
        parseColor(sideFileText(path + QStringLiteral("/color"), [](const QString& text) {
            return parseColor(text)
                       ? QString()
                       : QStringLiteral("was ignored: it holds no colour of the form #RRGGBB");
        }));
    if (color) calendar.setColor(*color);

    const QString attributesPath = path + QLatin1Char('/') + attributesFileName();
    QString attributesProblem;
    const QByteArray attributesText = readSideFile(attributesPath, 1024 * 1024, &attributesProblem);
    if (!attributesText.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(attributesText);
        if (!doc.isObject()) {
            attributesProblem = QStringLiteral("cannot be read; the calendar keeps its defaults");
        } else {
            QJsonObject o = doc.object();
            // Values of the wrong kind are left out (and kept in the file).
            QStringList wrong;
            for (const char* key : {"type", "notes", "items", "group"})
                if (o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isString())
                    wrong << QLatin1String(key);
            if (o.contains(QStringLiteral("order")) && !o.value(QStringLiteral("order")).isDouble())
                wrong << QStringLiteral("order");
            if (!wrong.isEmpty())
                attributesProblem =
                    QStringLiteral("has values of the wrong kind for %1; they were ignored")
                        .arg(wrong.join(QStringLiteral(", ")));
            folder->attributes = o;
            for (const QString& key : std::as_const(wrong)) o.remove(key);
            const QString type = o.value(QStringLiteral("type")).toString();
            if (!type.isEmpty()) calendar.setType(type);
            calendar.setNotes(o.value(QStringLiteral("notes")).toString());
            calendar.setOrder(o.value(QStringLiteral("order")).toInt(-1));
            const QString items = o.value(QStringLiteral("items")).toString();
            if (!items.isEmpty()) calendar.setHoldsTasks(items == QStringLiteral("tasks"));
        }
    }
    warnOnce(attributesPath, attributesProblem);
    folder->groupUid = folder->attributes.value(QStringLiteral("group")).toString();
    if (folder->groupUid.isEmpty()) folder->groupUid = defaultGroupUid(calendar.type());
    return folder;
}

QHash<QString, QByteArray> StoreSnapshot::readMetaHashes(const QString& path) {
    QHash<QString, QByteArray> hashes;
    for (const QString& meta :
         {QStringLiteral("displayname"), QStringLiteral("color"), attributesFileName()}) {
        QByteArray bytes;
        QString ignored;
        if (foundation::RegularFile::read(path + QLatin1Char('/') + meta, 1024 * 1024, &bytes,
                                          &ignored))
            hashes.insert(meta, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    }
    return hashes;
}

QByteArray StoreSnapshot::metaVersion(const QHash<QString, QByteArray>& metaHashes) {
    QCryptographicHash version(QCryptographicHash::Sha1);
    for (const QString& meta :
         {QStringLiteral("displayname"), QStringLiteral("color"), attributesFileName()}) {
        version.addData(meta.toUtf8());
        version.addData(metaHashes.contains(meta) ? "=" + metaHashes.value(meta) : "-");
    }
    return version.result();
}

bool StoreSnapshot::holdsOnlyTasks(const QString& path) {
    // One file with an event settles it, so the files are looked at one by
    // one, each as the listing would take it, until one holds an event: a
    // calendar of events costs one file, not the identity of all of them.
    const QByteArray encoded = QFile::encodeName(path);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir) return false;
    const int dfd = ::dirfd(dir);
    bool todos = false;
    bool events = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (!isCalendarFileName(name)) continue;
        const std::optional<Listed> listed = listedIn(dfd, path, name);
        QByteArray bytes;
        if (!listed || !listed->problem.isEmpty() ||
            listed->stamp.size > SeriesReader::kMaxFileSize ||
            !foundation::RegularFile::read(listed->path, SeriesReader::kMaxFileSize, &bytes,
                                           nullptr))
            continue;
        if (bytes.contains("BEGIN:VEVENT")) {
            events = true;  // the rest cannot change that
            break;
        }
        todos = todos || bytes.contains("BEGIN:VTODO");
    }
    ::closedir(dir);
    return todos && !events;
}

namespace {

std::atomic<size_t> leanChunkFiles{StoreSnapshot::kLeanChunkFiles};

// What a file skipped after it was parsed holds, as settling a calendar's kind
// counts it: the components of its bytes when it was read now, else what it
// gave the previous reading.
template <typename Item>
CalendarFolder::ReadContent contentOf(const Item& item) {
    if (item.read) return {item.hasEvent, item.hasTodo};
    const bool asideTask = item.setAside && item.setAside->task;
    return {item.series || (item.setAside && !asideTask), item.task || asideTask};
}

// The calendar files of a folder by name, as listCalendarFiles takes them,
// held as compactly as a large folder allows: the names' bytes one after the
// other (each ended by a NUL), in the order of the paths they give. Their
// identities are asked for a part at a time (entries), with the folder kept
// open meanwhile.
class FolderNames {
public:
    FolderNames(const QString& folder, QString* why) : folder_(folder) {
        dir_ = ::opendir(QFile::encodeName(folder).constData());
        if (!dir_) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        while (const dirent* entry = ::readdir(dir_)) {
            const size_t length = std::strlen(entry->d_name);
            if (!isCalendarFileName(QByteArray::fromRawData(entry->d_name, qsizetype(length))))
                continue;
            starts_.push_back(quint32(bytes_.size()));
            bytes_.append(entry->d_name, qsizetype(length) + 1);
        }
        bytes_.squeeze();
        starts_.shrink_to_fit();
        // As the paths compare: names of ASCII bytes as they are, others as
        // the log shows them.
        std::sort(starts_.begin(), starts_.end(), [this](quint32 a, quint32 b) {
            const char* x = bytes_.constData() + a;
            const char* y = bytes_.constData() + b;
            if (isAscii(x) && isAscii(y)) return std::strcmp(x, y) < 0;
            return shownName(x, std::strlen(x)) < shownName(y, std::strlen(y));
        });
    }
    ~FolderNames() {
        if (dir_) ::closedir(dir_);
    }
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    size_t size() const { return starts_.size(); }
    QByteArray name(size_t i) const {
        const char* at = bytes_.constData() + starts_[i];
        return QByteArray::fromRawData(at, qsizetype(std::strlen(at)));
    }
    QString path(size_t i) const {
        const QByteArray n = name(i);
        return folder_ + QLatin1Char('/') + shownName(n.constData(), size_t(n.size()));
    }
    // Whether a file of that name (as the log shows it) is among the names.
    bool contains(const QString& shown) const {
        const auto at = std::lower_bound(
            starts_.begin(), starts_.end(), shown,
            [this](quint32 start, const QString& key) { return shownAt(start) < key; });
        return at != starts_.end() && shownAt(*at) == shown;
    }
    int dirFd() const { return ::dirfd(dir_); }
    // The entry of the name at `i` with its identity; none when it is gone.
    std::optional<Listed> entry(size_t i) const {
        return listedIn(::dirfd(dir_), folder_, name(i));
    }
    // The entries of the names [begin, end) on all cores; a file gone
    // meanwhile leaves its place with a null path.
    std::vector<Listed> entries(size_t begin, size_t end) const {
        std::vector<Listed> out(end - begin);
        constexpr size_t kPerThread = 128;
        foundation::forEachIndexInParallel(
            (out.size() + kPerThread - 1) / kPerThread, [&](size_t block) {
                const size_t last = std::min(out.size(), (block + 1) * kPerThread);
                for (size_t i = block * kPerThread; i < last; ++i)
                    if (auto listed = entry(begin + i)) out[i] = std::move(*listed);
            });
        return out;
    }

private:
    QString shownAt(quint32 start) const {
        const char* at = bytes_.constData() + start;
        return shownName(at, std::strlen(at));
    }
    QString folder_;
    DIR* dir_ = nullptr;
    QByteArray bytes_;
    std::vector<quint32> starts_;
};

}  // namespace

bool StoreSnapshot::forEachCalendarFile(
    const QString& folder, const std::function<void(const QByteArray&, const FileStamp&)>& visit,
    QString* why) {
    QString problem;
    const FolderNames names(folder, &problem);
    if (!problem.isEmpty()) {
        if (why) *why = problem;
        return false;
    }
    const int dfd = names.dirFd();
    FileStamp stamp;
    for (size_t i = 0; i < names.size(); ++i) {
        const QByteArray name = names.name(i);
        if (entryIn(dfd, name, &stamp, &problem) && problem.isEmpty()) visit(name, stamp);
        problem.clear();
    }
    return true;
}

namespace {

// loadFolderItems for a store keeping only the series with alarms: the files
// are taken a part at a time, each part's listing, bytes and parsed items let
// go before the next, so that only what is kept grows with the folder. What a
// whole folder decides is decided across the parts: whether it holds events
// or tasks before any file is taken in, the file that first gives a UID over
// all of them.
void loadLeanFolderItems(CalendarFolder& into, const CalendarFolder* previous, bool kindKnown) {
    CalendarFolder* folder = &into;
    const QString& path = folder->path;
    Calendar& calendar = folder->calendar;
    const bool tasksDeclared = kindKnown || folder->declaresItems();
    // What a file that was unusable for the calendar's kind is compared with:
    // the kind the calendar had before its files were looked at.
    const bool kindBefore = calendar.holdsTasks();
    const auto nameOf = [&path](const QString& file) { return file.mid(path.size() + 1); };

    const PreviousReading before(previous);
    QString listingProblem;
    const FolderNames names(path, &listingProblem);
    warnOnce(
        path,
        listingProblem.isEmpty()
            ? QString()
            : QStringLiteral("cannot be read (%1); its events are not shown").arg(listingProblem),
        "calendar folder");

    const auto keptOf = [&](const Listed& listed) {
        return before.keptOf(listed, nameOf(listed.path), kindBefore);
    };

    // A folder of another program without our attributes is a task list when
    // its usable files hold to-dos and none an event, each file counted as
    // the previous reading took it when it is still the same; the first file
    // with an event settles it.
    if (!tasksDeclared) {
        bool todos = false, events = false, used = false;
        for (size_t i = 0; i < names.size() && !events; ++i) {
            const std::optional<Listed> listed = names.entry(i);
            if (!listed) continue;
            if (const KeptFile kept = keptOf(*listed); kept.any()) {
                if (kept.skipped) {
                    // Counted as it was read, when it was.
                    const auto read = previous->skippedRead.constFind(listed->path);
                    if (read == previous->skippedRead.constEnd()) continue;
                    events = read->event;
                    todos = todos || read->todo;
                    used = true;
                    continue;
                }
                events = kept.series || (kept.setAside && !kept.setAside->task);
                todos = todos || kept.task || (kept.setAside && kept.setAside->task);
                used = true;
                continue;
            }
            QByteArray bytes;
            if (!listed->problem.isEmpty() || listed->stamp.size > SeriesReader::kMaxFileSize ||
                !foundation::RegularFile::read(listed->path, SeriesReader::kMaxFileSize, &bytes,
                                               nullptr))
                continue;
            events = bytes.contains("BEGIN:VEVENT");
            todos = todos || bytes.contains("BEGIN:VTODO");
            used = true;
        }
        if (used) calendar.setHoldsTasks(todos && !events);
    }
    const bool tasks = calendar.holdsTasks();

    struct Item {
        QString path;
        bool used = false;
        std::shared_ptr<const Series> series;
        std::shared_ptr<const TaskRecord> task;
        std::optional<SetAside> setAside;
        // Set aside before: what the previous reading kept of it, and its key.
        const SetAside* asideBefore = nullptr;
        const QString* asideBeforeName = nullptr;
        bool read = false;
        bool hasEvent = false;
        bool hasTodo = false;
        FileStamp stamp;                             // read anew
        std::optional<SeriesReader::Result> parsed;  // read anew, with more to tell
    };
    auto setAsideUnlessKept = [&](Item& item, const FileStamp& stamp) {
        if (item.series && !StoreSnapshot::keeps(*item.series)) {
            item.setAside = SetAside(nameOf(item.path), item.series->uid, stamp, false);
            item.series.reset();
        } else if (item.task) {
            item.setAside = SetAside(nameOf(item.path), item.task->uid, stamp, true);
            item.task.reset();
        }
    };
    // Reads a file anew and parses it as the calendar's kind of items; its
    // bytes are let go at once, and so is what parsing gave unless it is kept
    // or has more to tell.
    auto readItem = [&](Item& item) {
        QByteArray bytes;
        item.read = StoreSnapshot::readFile(item.path, &bytes, &item.stamp);
        if (!item.read) return;
        item.hasEvent = bytes.contains("BEGIN:VEVENT");
        item.hasTodo = bytes.contains("BEGIN:VTODO");
        SeriesReader::Result result = SeriesReader::read(bytes, tasks);
        bytes = QByteArray();
        if (result.series) {
            result.series->calendarUid = calendar.uid();
            result.series->path = item.path;
            result.series->stamp = item.stamp;
        } else if (result.task) {
            result.task->calendarUid = calendar.uid();
            result.task->path = item.path;
            result.task->stamp = item.stamp;
        }
        if (!result.problem.isEmpty() || !result.notes.isEmpty()) {
            item.parsed = std::move(result);
            return;
        }
        item.series = std::move(result.series);
        item.task = std::move(result.task);
        setAsideUnlessKept(item, item.stamp);
    };

    // The file that first gave each UID, by its place among the names. The
    // UIDs are views into what the folder (or the previous reading) keeps.
    QHash<QStringView, quint32> fileOfUid;
    size_t keptItems = 0, usedItems = 0, stillAside = 0;
    // By the names' places: set aside by the previous reading, and set aside
    // now as it was then.
    std::vector<bool> hadAside, asideStill;
    if (previous && !previous->setAside.isEmpty()) {
        hadAside.resize(names.size());
        asideStill.resize(names.size());
    }
    SetAsideTable newlyAside;
    const size_t chunk = std::max<size_t>(1, leanChunkFiles.load());
    for (size_t begin = 0; begin < names.size(); begin += chunk) {
        const size_t end = std::min(names.size(), begin + chunk);
        std::vector<Listed> listing = names.entries(begin, end);
        std::vector<Item> items(listing.size());
        std::vector<KeptFile> kepts(listing.size());
        foundation::forEachIndexInParallel(listing.size(), [&](size_t i) {
            const Listed& listed = listing[i];
            if (listed.path.isNull()) return;
            kepts[i] = keptOf(listed);
            // Skipped for what it holds while the calendar was of the other
            // kind: read again as of this one.
            if (kepts[i].skipped && previous->calendar.holdsTasks() != tasks &&
                previous->skippedRead.contains(listed.path))
                kepts[i].skipped = nullptr;
            if (!listed.problem.isEmpty() || listed.stamp.size > SeriesReader::kMaxFileSize ||
                kepts[i].any())
                return;
            items[i].path = listed.path;
            readItem(items[i]);
        });
        for (size_t i = 0; i < listing.size(); ++i) {
            const Listed& listed = listing[i];
            if (!hadAside.empty())
                hadAside[begin + i] =
                    kepts[i].setAside ||
                    previous->setAside.contains(
                        nameOf(listed.path.isNull() ? names.path(begin + i) : listed.path));
            if (listed.path.isNull()) continue;
            Item& item = items[i];
            if (const KeptFile& kept = kepts[i]; kept.any()) {
                if (kept.skipped) {
                    folder->skipped.insert(listed.path, *kept.skipped);
                    folder->skippedWhy.insert(listed.path, previous->skippedWhy.value(listed.path));
                    if (previous->skippedForKind.contains(listed.path))
                        folder->skippedForKind.insert(listed.path);
                    if (const auto read = previous->skippedRead.constFind(listed.path);
                        read != previous->skippedRead.constEnd())
                        folder->skippedRead.insert(listed.path, *read);
                    continue;
                }
                item.path = listed.path;
                item.series = kept.series;
                item.task = kept.task;
                if (kept.setAside) {
                    item.setAside = *kept.setAside;
                    item.asideBefore = kept.setAside;
                    item.asideBeforeName = kept.setAsideName;
                }
                if (const auto notes = previous->notes.constFind(listed.path);
                    notes != previous->notes.constEnd())
                    folder->notes.insert(listed.path, *notes);
                item.used = true;
                ++keptItems;
                continue;
            }
            if (skippedAsUnreadable(*folder, listed, item.read)) continue;
            item.used = true;
        }
        std::vector<Listed>().swap(listing);
        std::vector<KeptFile>().swap(kepts);

        for (size_t i = 0; i < items.size(); ++i) {
            Item& item = items[i];
            if (!item.used) continue;
            ++usedItems;
            // What was taken over must still suit the calendar's kind.
            if ((item.series && tasks) || (item.task && !tasks) ||
                (item.setAside && item.setAside->task != tasks)) {
                item.series.reset();
                item.task.reset();
                item.setAside.reset();
                item.asideBefore = nullptr;
                item.asideBeforeName = nullptr;
                folder->notes.remove(item.path);
                readItem(item);
                if (!item.read) continue;
            }
            if (item.parsed) {
                SeriesReader::Result result = std::move(*item.parsed);
                item.parsed.reset();
                if (!result.problem.isEmpty()) {
                    // Events in a calendar our attributes declare a task
                    // list: the declaration is the cause to name.
                    if (folder->declaresItems() && tasks && item.hasEvent) {
                        folder->skip(item.path, item.stamp,
                                     QStringLiteral("it holds events, but %1 of its calendar "
                                                    "says \"items\": \"tasks\"")
                                         .arg(StoreSnapshot::attributesFileName()));
                        folder->skippedForKind.insert(item.path);
                    } else {
                        folder->skip(item.path, item.stamp,
                                     QStringLiteral("it %1").arg(result.problem));
                    }
                    folder->skippedRead.insert(item.path, {item.hasEvent, item.hasTodo});
                    continue;
                }
                result.notes.removeDuplicates();
                for (const QString& note : std::as_const(result.notes)) warn(item.path, note);
                if (!result.notes.isEmpty()) folder->notes.insert(item.path, result.notes);
                item.series = std::move(result.series);
                item.task = std::move(result.task);
                setAsideUnlessKept(item, item.stamp);
            }
            if (!item.series && !item.task && !item.setAside) continue;  // nothing to take in
            const QStringView uid = item.series ? QStringView(item.series->uid)
                                    : item.task ? QStringView(item.task->uid)
                                    : item.setAside->uid.isNull()
                                        ? QStringView(item.path).sliced(path.size() + 1).chopped(4)
                                        : QStringView(item.setAside->uid);
            if (auto seen = fileOfUid.constFind(uid); seen != fileOfUid.constEnd()) {
                const FileStamp stamp = item.series ? item.series->stamp
                                        : item.task ? item.task->stamp
                                                    : item.setAside->stamp();
                folder->skip(item.path, stamp,
                             QStringLiteral("it repeats the UID of %1").arg(names.path(*seen)),
                             item.read || !previous || previous->fromIndex);
                folder->skippedRead.insert(item.path, contentOf(item));
                folder->notes.remove(item.path);
                continue;
            }
            // The UID is held on to where the folder (or the previous
            // reading) keeps it, not by the part's items.
            const auto place = quint32(begin + i);
            if (item.series) {
                folder->seriesByUid.insert(item.series->uid, item.series);
                fileOfUid.insert(QStringView(item.series->uid), place);
            } else if (item.task) {
                folder->tasksByUid.insert(item.task->uid, item.task);
                fileOfUid.insert(QStringView(item.task->uid), place);
            } else if (item.asideBefore) {
                ++stillAside;
                asideStill[begin + i] = true;
                fileOfUid.insert(item.asideBefore->uid.isNull()
                                     ? QStringView(*item.asideBeforeName).chopped(4)
                                     : QStringView(item.asideBefore->uid),
                                 place);
            } else {
                // Views into the table's strings stay valid as it grows:
                // its parts are its own, never copied meanwhile.
                const auto at = newlyAside.insert(nameOf(item.path), *item.setAside);
                fileOfUid.insert(at.file->uid.isNull() ? QStringView(*at.name).chopped(4)
                                                       : QStringView(at.file->uid),
                                 place);
            }
        }
        std::vector<Item>().swap(items);
        // What the part let go goes back before the next is read.
        if (end < names.size()) foundation::releaseFreedMemory();
    }
    // Every file is the one the previous reading had and each of its series
    // and tasks is still there: its tables are shared as they were.
    if (previous && keptItems == usedItems && previous->setAside.isEmpty() &&
        keptItems == previous->series.size() + previous->tasks.size() &&
        (tasks ? previous->series.empty() : previous->tasks.empty())) {
        folder->series = previous->series;
        folder->tasks = previous->tasks;
        folder->seriesByUid = previous->seriesByUid;
        folder->tasksByUid = previous->tasksByUid;
        folder->kindNotice = StoreSnapshot::kindNoticeOf(*folder);
        return;
    }
    fileOfUid = {};
    if (!hadAside.empty()) {
        // The previous reading's table, its parts shared: only the parts of
        // the files no longer set aside as they were are copied.
        folder->setAside = previous->setAside;
        qsizetype gone = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (!hadAside[i] || asideStill[i]) continue;
            folder->setAside.remove(nameOf(names.path(i)));
            ++gone;
        }
        // Files it set aside that are no longer in the folder.
        if (previous->setAside.size() - gone != qsizetype(stillAside))
            previous->setAside.forEach([&](const QString& name, const SetAside&) {
                if (!names.contains(name)) folder->setAside.remove(name);
            });
    }
    if (folder->setAside.isEmpty())
        folder->setAside = std::move(newlyAside);
    else
        newlyAside.forEach([folder](const QString& name, const SetAside& file) {
            folder->setAside.insert(name, file);
        });
    folder->sortLists();
    folder->kindNotice = StoreSnapshot::kindNoticeOf(*folder);
}

}  // namespace

void StoreSnapshot::setLeanChunkFilesForTesting(size_t files) {
    leanChunkFiles = files == 0 ? kLeanChunkFiles : files;
}

void StoreSnapshot::loadFolderItems(CalendarFolder& into, const CalendarFolder* previous,
                                    bool kindKnown, Keeping keeping) {
    if (keeping == Keeping::SeriesWithAlarms) {
        loadLeanFolderItems(into, previous, kindKnown);
        return;
    }
    CalendarFolder* folder = &into;
    const QString& path = folder->path;
    Calendar& calendar = folder->calendar;
    const bool tasksDeclared = kindKnown || folder->declaresItems();
    const auto nameOf = [&path](const QString& file) { return file.mid(path.size() + 1); };

    const PreviousReading before(previous);

    // What a file read anew gave, while it is needed: its bytes until they
    // are parsed, what parsing them said until it is taken in. Kept apart, so
    // that a folder's items stay small however many files it holds.
    struct Fresh {
        FileData data;
        std::optional<SeriesReader::Result> parsed;
    };
    struct Item {
        QString path;
        bool used = false;                     // taken in below (not skipped)
        std::shared_ptr<const Series> series;  // taken over
        std::shared_ptr<const TaskRecord> task;
        std::optional<SetAside> setAside;
        bool setAsideBefore = false;  // taken over as the previous reading set it aside
        bool read = false;            // read anew
        bool hasEvent = false;        // what the bytes read anew hold
        bool hasTodo = false;
        std::unique_ptr<Fresh> fresh;  // read anew, until taken in
    };
    bool todos = false, events = false;
    bool skippedCounted = false;  // a file skipped before counted for the kind
    QString listingProblem;
    std::vector<Listed> listing = listCalendarFiles(path, &listingProblem);
    warnOnce(
        path,
        listingProblem.isEmpty()
            ? QString()
            : QStringLiteral("cannot be read (%1); its events are not shown").arg(listingProblem),
        "calendar folder");
    const auto keptOf = [&](const Listed& listed) {
        return before.keptOf(listed, nameOf(listed.path), calendar.holdsTasks());
    };
    // Reads (and hashes) the file of an item anew.
    auto readItem = [&](Item& item) {
        item.fresh = std::make_unique<Fresh>();
        FileData& data = item.fresh->data;
        data.path = item.path;
        item.read = readFile(item.path, &data.bytes, &data.stamp);
        if (!item.read) {
            item.fresh.reset();
            return;
        }
        item.hasEvent = data.bytes.contains("BEGIN:VEVENT");
        item.hasTodo = data.bytes.contains("BEGIN:VTODO");
    };
    // The files to read anew are read (and hashed) on all cores first.
    std::vector<Item> items(listing.size());
    std::vector<KeptFile> kepts(listing.size());
    foundation::forEachIndexInParallel(listing.size(), [&](size_t i) {
        const Listed& listed = listing[i];
        kepts[i] = keptOf(listed);
        if (!listed.problem.isEmpty() || listed.stamp.size > SeriesReader::kMaxFileSize ||
            kepts[i].any())
            return;
        items[i].path = listed.path;
        readItem(items[i]);
    });
    size_t keptItems = 0;
    for (size_t i = 0; i < listing.size(); ++i) {
        const Listed& listed = listing[i];
        Item& item = items[i];
        if (const KeptFile& kept = kepts[i]; kept.any()) {
            if (kept.skipped) {
                folder->skipped.insert(listed.path,
                                       *kept.skipped);  // still unusable, already reported
                folder->skippedWhy.insert(listed.path, previous->skippedWhy.value(listed.path));
                if (previous->skippedForKind.contains(listed.path))
                    folder->skippedForKind.insert(listed.path);
                // Counted for the kind as it was read, when it was.
                if (const auto read = previous->skippedRead.constFind(listed.path);
                    read != previous->skippedRead.constEnd()) {
                    folder->skippedRead.insert(listed.path, *read);
                    events = events || read->event;
                    todos = todos || read->todo;
                    skippedCounted = true;
                }
                continue;
            }
            item.path = listed.path;
            item.series = kept.series;
            item.task = kept.task;
            if (kept.setAside) {
                item.setAside = *kept.setAside;
                item.setAsideBefore = true;
            }
            if (const auto notes = previous->notes.constFind(listed.path);
                notes != previous->notes.constEnd()) {
                folder->notes.insert(listed.path, *notes);
                // A start that takes the file from the index tells what its
                // reading told.
                if (previous->fromIndex)
                    for (const QString& note : *notes) warn(listed.path, note);
            }
            events = events || item.series || (item.setAside && !item.setAside->task);
            todos = todos || item.task || (item.setAside && item.setAside->task);
            item.used = true;
            ++keptItems;
            continue;
        }
        if (skippedAsUnreadable(*folder, listed, item.read)) continue;
        todos = todos || item.hasTodo;
        events = events || item.hasEvent;
        item.used = true;
    }
    if (!tasksDeclared &&
        (skippedCounted ||
         std::any_of(items.begin(), items.end(), [](const Item& item) { return item.used; }))) {
        // A folder of another program without our attributes: it is a task list
        // when its files hold to-dos and no events.
        calendar.setHoldsTasks(todos && !events);
    }
    // The calendar's kind changed: the files skipped for what they hold are
    // read again as of the new kind.
    if (previous && previous->calendar.holdsTasks() != calendar.holdsTasks()) {
        for (size_t i = 0; i < listing.size(); ++i) {
            const QString& file = listing[i].path;
            if (!kepts[i].skipped || !folder->skippedRead.contains(file)) continue;
            folder->skipped.remove(file);
            folder->skippedWhy.remove(file);
            folder->skippedForKind.remove(file);
            folder->skippedRead.remove(file);
            items[i].path = file;
            readItem(items[i]);
            if (items[i].read)
                items[i].used = true;
            else
                folder->skip(file, listing[i].stamp, QStringLiteral("it cannot be opened"));
        }
    }
    // Every file is the one the previous reading had, and each of its series
    // and tasks is still there: the folder holds what it held, and its tables
    // are taken over whole instead of being built again.
    const auto usedItems = size_t(
        std::count_if(items.begin(), items.end(), [](const Item& item) { return item.used; }));
    if (previous && keptItems == usedItems && previous->setAside.isEmpty() &&
        keptItems == previous->series.size() + previous->tasks.size() &&
        (calendar.holdsTasks() ? previous->series.empty() : previous->tasks.empty())) {
        folder->series = previous->series;
        folder->tasks = previous->tasks;
        folder->seriesByUid = previous->seriesByUid;
        folder->tasksByUid = previous->tasksByUid;
        folder->kindNotice = kindNoticeOf(*folder);
        return;
    }

    // The files read anew are parsed on all cores; what they say is taken in
    // below, in the order of their names.
    foundation::forEachIndexInParallel(items.size(), [&](size_t i) {
        Item& item = items[i];
        if (item.used && item.fresh)
            item.fresh->parsed = SeriesReader::read(item.fresh->data.bytes, calendar.holdsTasks());
    });

    // The item that first gave each UID, by its place in `items`. The UIDs are
    // views into what the items hold (a file named after its UID gives it by
    // its path), so that a large folder's reading copies none of them.
    QHash<QStringView, size_t> fileOfUid;
    // The files set aside as before, and those set aside now.
    size_t stillAside = 0;
    SetAsideTable newlyAside;
    for (size_t index = 0; index < items.size(); ++index) {
        Item& item = items[index];
        if (!item.used) continue;
        // What was taken over, or parsed ahead, must still suit the
        // calendar's kind of items.
        const bool tasks = calendar.holdsTasks();
        if ((item.series && tasks) || (item.task && !tasks) ||
            (item.setAside && item.setAside->task != tasks)) {
            item.series.reset();
            item.task.reset();
            item.setAside.reset();
            item.setAsideBefore = false;
            folder->notes.remove(item.path);
            item.fresh = std::make_unique<Fresh>();
            item.fresh->data.path = item.path;
            item.read = readFile(item.path, &item.fresh->data.bytes, &item.fresh->data.stamp);
            if (!item.read) continue;
            item.hasEvent = item.fresh->data.bytes.contains("BEGIN:VEVENT");
            item.hasTodo = item.fresh->data.bytes.contains("BEGIN:VTODO");
        }
        if (item.fresh) {
            const FileData& data = item.fresh->data;
            auto result = item.fresh->parsed ? std::move(*item.fresh->parsed)
                                             : SeriesReader::read(data.bytes, tasks);
            if (!result.problem.isEmpty()) {
                // Events in a calendar our attributes declare a task list: the
                // declaration is the cause to name, not the component found.
                const bool hiddenByKind = folder->declaresItems() && tasks && item.hasEvent;
                if (hiddenByKind) {
                    folder->skip(item.path, data.stamp,
                                 QStringLiteral("it holds events, but %1 of its calendar says "
                                                "\"items\": \"tasks\"")
                                     .arg(attributesFileName()));
                    folder->skippedForKind.insert(item.path);
                } else {
                    folder->skip(item.path, data.stamp,
                                 QStringLiteral("it %1").arg(result.problem));
                }
                folder->skippedRead.insert(item.path, {item.hasEvent, item.hasTodo});
                continue;
            }
            result.notes.removeDuplicates();
            for (const QString& note : std::as_const(result.notes)) warn(item.path, note);
            if (!result.notes.isEmpty()) folder->notes.insert(item.path, result.notes);
            if (result.series) {
                result.series->calendarUid = calendar.uid();
                result.series->path = item.path;
                result.series->stamp = data.stamp;
                item.series = result.series;
            } else if (result.task) {
                result.task->calendarUid = calendar.uid();
                result.task->path = item.path;
                result.task->stamp = data.stamp;
                item.task = result.task;
            }
            item.fresh.reset();
        }
        const QStringView uid = item.series ? QStringView(item.series->uid)
                                : item.task ? QStringView(item.task->uid)
                                : item.setAside->uid.isNull()
                                    ? QStringView(item.path).sliced(path.size() + 1).chopped(4)
                                    : QStringView(item.setAside->uid);
        auto seen = fileOfUid.constFind(uid);
        if (seen != fileOfUid.constEnd()) {
            // A file taken over was told of when it was read.
            const FileStamp stamp = item.series ? item.series->stamp
                                    : item.task ? item.task->stamp
                                                : item.setAside->stamp();
            folder->skip(item.path, stamp,
                         QStringLiteral("it repeats the UID of %1").arg(items[*seen].path),
                         item.read || !previous || previous->fromIndex);
            folder->skippedRead.insert(item.path, contentOf(item));
            folder->notes.remove(item.path);
            item.setAsideBefore = false;  // not taken in
            continue;
        }
        fileOfUid.insert(uid, index);
        if (item.series)
            folder->seriesByUid.insert(item.series->uid, item.series);
        else if (item.task)
            folder->tasksByUid.insert(item.task->uid, item.task);
        else if (item.setAsideBefore)
            ++stillAside;
        else
            newlyAside.insert(nameOf(item.path), *item.setAside);
    }
    if (stillAside > 0) {
        // Every file the previous reading set aside is still the same: its
        // table is shared as it is, nothing copied (a look at a store that
        // did not change makes none); else it is made anew.
        if (size_t(previous->setAside.size()) == stillAside) {
            folder->setAside = previous->setAside;
        } else {
            for (const Item& item : items)
                if (item.used && item.setAsideBefore)
                    folder->setAside.insert(nameOf(item.path), *item.setAside);
        }
    }
    if (folder->setAside.isEmpty())
        folder->setAside = std::move(newlyAside);  // a first reading: nothing copied
    else
        newlyAside.forEach([folder](const QString& name, const SetAside& file) {
            folder->setAside.insert(name, file);
        });
    folder->sortLists();
    folder->kindNotice = kindNoticeOf(*folder);
}
QString StoreSnapshot::kindNoticeOf(const CalendarFolder& folder) {
    if (folder.skippedForKind.isEmpty()) return QString();
    QStringList names;
    for (const QString& path : folder.skippedForKind) names << QFileInfo(path).fileName();
    names.sort();
    const int count = int(names.size());
    constexpr int kNamed = 5;
    if (count > kNamed) {
        names = names.mid(0, kNamed);
        names << QStringLiteral("and %1 more").arg(count - kNamed);
    }
    const QString attributes = folder.path + QLatin1Char('/') + attributesFileName();
    return QStringLiteral(
               "The calendar \"%1\" shows none of its %2 (%3): its file %4 says \"items\": "
               "\"tasks\". Remove that entry, or make it \"events\", to show them.")
        .arg(folder.calendar.title(),
             count == 1 ? QStringLiteral("one event file")
                        : QStringLiteral("%1 event files").arg(count),
             names.join(QStringLiteral(", ")), attributes);
}

QString StoreSnapshot::attributesFileName() {
    return QStringLiteral("zolt-calendar.json");
}

QString StoreSnapshot::groupsFileName() {
    return QStringLiteral("zolt-groups.json");
}

QString StoreSnapshot::defaultGroupUid(const QString& calendarType) {
    if (calendarType == CalendarTypeSubscription) return QStringLiteral("subscriptions");
    if (calendarType == CalendarTypeCalendarServer) return CalendarTypeCalendarServer;
    if (calendarType == CalendarTypeMailServer) return CalendarTypeMailServer;
    return QStringLiteral("local");
}

QJsonObject StoreSnapshot::readGroupsFile(const QString& root) {
    const QString path = root + QLatin1Char('/') + groupsFileName();
    QString problem;
    const QByteArray text = readSideFile(path, 1024 * 1024, &problem);
    QJsonObject groups;
    if (!text.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (doc.isObject())
            groups = doc.object();
        else
            problem = QStringLiteral("cannot be read; the groups keep their defaults");
        // Entries of the wrong kind are left out when the groups are worked
        // out (and kept in the file).
        QStringList wrong;
        const QJsonValue list = groups.value(QStringLiteral("groups"));
        if (groups.contains(QStringLiteral("groups")) && !list.isArray())
            wrong << QStringLiteral("groups");
        for (const QJsonValue& v : list.toArray()) {
            if (!v.isObject()) {
                wrong << QStringLiteral("a group that is no object");
                continue;
            }
            const QJsonObject o = v.toObject();
            static const char* const texts[] = {"uid",
                                                "type",
                                                "title",
                                                "serverURL",
                                                "externalServerURL",
                                                "email",
                                                "fullName",
                                                "principalURL",
                                                "calendarHomePushKey",
                                                "defaultCalendarPath",
                                                "calendarHomePath"};
            for (const char* key : texts)
                if (o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isString())
                    wrong << QStringLiteral("\"%1\"").arg(QLatin1String(key));
            for (const char* key : {"remote", "renameable"})
                if (o.contains(QLatin1String(key)) && !o.value(QLatin1String(key)).isBool())
                    wrong << QStringLiteral("\"%1\"").arg(QLatin1String(key));
        }
        wrong.removeDuplicates();
        if (!wrong.isEmpty())
            problem = QStringLiteral("has values of the wrong kind (%1); they were ignored")
                          .arg(wrong.join(QStringLiteral(", ")));
    }
    warnOnce(path, problem);
    return groups;
}

std::shared_ptr<StoreSnapshot> StoreSnapshot::assemble(
    const QString& root, std::vector<std::shared_ptr<const CalendarFolder>> folders,
    const QJsonObject& groupsFile, const QStringList& folderNotices) {
    auto snapshot = std::make_shared<StoreSnapshot>();
    snapshot->root = root;
    snapshot->groupsFile = groupsFile;
    snapshot->folderNotices = folderNotices;
    // Calendars with a place of their own first, then by title, then by folder name.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        const int oa = a->calendar.order(), ob = b->calendar.order();
        if ((oa >= 0) != (ob >= 0)) return oa >= 0;
        if (oa != ob) return oa < ob;
        const int byTitle =
            QString::compare(a->calendar.title(), b->calendar.title(), Qt::CaseInsensitive);
        if (byTitle != 0) return byTitle < 0;
        return a->calendar.uid() < b->calendar.uid();
    });
    for (auto& folder : folders) {
        snapshot->calendarIndex.insert(folder->calendar.uid(), int(snapshot->calendars.size()));
        for (auto it = folder->skipped.constBegin(); it != folder->skipped.constEnd(); ++it) {
            snapshot->skippedFiles << it.key();
            if (!folder->skippedForKind.contains(it.key()))
                snapshot->unreadableFiles.insert(it.key(), folder->skippedWhy.value(it.key()));
        }
        snapshot->calendars.push_back(std::move(folder));
    }
    snapshot->skippedFiles.sort();
    snapshot->notices = folderNotices;
    for (const auto& folder : snapshot->calendars)
        if (!folder->kindNotice.isEmpty()) snapshot->notices << folder->kindNotice;

    // The local group always; the others as the calendars name them.
    QHash<QString, QJsonObject> records;
    for (const QJsonValue& v : groupsFile.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString uid = o.value(QStringLiteral("uid")).toString();
        if (!uid.isEmpty() && !records.contains(uid)) records.insert(uid, o);
    }
    const QString local = defaultGroupUid(CalendarTypeLocal);
    snapshot->groups.push_back(groupFromJson(records.value(local), local, GroupTypeLocal));
    std::vector<GroupRecord> others;
    QStringList seen{local};
    for (const auto& folder : snapshot->calendars) {
        if (seen.contains(folder->groupUid)) continue;
        seen << folder->groupUid;
        others.push_back(groupFromJson(records.value(folder->groupUid), folder->groupUid,
                                       groupTypeOfCalendarType(folder->calendar.type())));
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.group.title(), b.group.title(), Qt::CaseInsensitive) < 0;
    });
    for (auto& g : others) snapshot->groups.push_back(std::move(g));
    return snapshot;
}

void StoreSnapshot::tidy(const QString& root) {
    StoreIntent::recover(root);
    foundation::removeStaleTemporaryFiles(root, kStaleTemporarySeconds);
    for (const QFileInfo& info : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        foundation::removeStaleTemporaryFiles(info.absoluteFilePath(), kStaleTemporarySeconds);
    }
}

namespace {

bool holdsAny(const QString& folder, const QStringList& nameFilters) {
    QDirIterator it(folder, nameFilters, QDir::Files | QDir::NoDotAndDotDot);
    return it.hasNext();
}

bool holdsCalendarFiles(const QString& folder) {
    static const auto* calendarFiles =
        new QStringList{QStringLiteral("*.ics"), QStringLiteral("displayname"),
                        QStringLiteral("color"), StoreSnapshot::attributesFileName()};
    return holdsAny(folder, *calendarFiles);
}

// A folder of calendars inside the store (a folder per account, as some sync
// set-ups make them): a folder with no calendar files of its own whose
// sub-folders have them. Answers the notice for the user, and logs each such
// calendar once with the layout that is read; empty for any other folder.
QString nestedCalendarsNotice(const QString& folder, const QString& root) {
    if (holdsCalendarFiles(folder)) return QString();
    QStringList nested;
    for (const QFileInfo& sub :
         QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (sub.fileName().startsWith(QLatin1Char('.'))) continue;
        if (!holdsCalendarFiles(sub.absoluteFilePath())) continue;
        nested << sub.fileName();
        warnOnce(sub.absoluteFilePath(),
                 QStringLiteral("is not read: it lies one level too deep. Calendars are "
                                "folders directly inside the store (%1/<calendar>/<event>.ics); "
                                "point the sync tool at one folder of calendars")
                     .arg(root),
                 "calendar folder");
    }
    if (nested.isEmpty()) return QString();
    return QStringLiteral(
               "The folder %1 was skipped: it holds calendars (%2) one level too deep. Zolt "
               "reads calendars that are folders directly inside %3, laid out as "
               "%3/<calendar>/<event>.ics. Point the sync tool at one folder of calendars, "
               "or move the calendars up.")
        .arg(folder, nested.join(QStringLiteral(", ")), root);
}

}  // namespace

QStringList StoreSnapshot::calendarFolderPaths(const QString& root, QStringList* notices) {
    // Folders that are one folder on disk (a link beside what it links to) are
    // one calendar: the folder that is no link is read, else the first by name.
    struct Found {
        QString path;
        bool link = false;
    };
    std::vector<std::vector<Found>> folders;  // by folder on disk, in the order of names
    QHash<QString, size_t> byTarget;
    for (const QFileInfo& info :
         QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        const Found f{info.absoluteFilePath(), info.isSymLink()};
        const QString target = info.canonicalFilePath();
        if (auto seen = byTarget.constFind(target); !target.isEmpty() && seen != byTarget.cend()) {
            folders[*seen].push_back(f);
            continue;
        }
        if (!target.isEmpty()) byTarget.insert(target, folders.size());
        folders.push_back({f});
    }
    QStringList paths;
    for (const auto& same : folders) {
        auto read = std::find_if(same.begin(), same.end(), [](const Found& f) { return !f.link; });
        if (read == same.end()) read = same.begin();
        const QString nested = nestedCalendarsNotice(read->path, root);
        if (!nested.isEmpty()) {
            if (notices) *notices << nested;
            continue;
        }
        paths << read->path;
        for (const Found& f : same)
            if (&f != &*read)
                warnOnce(f.path,
                         QStringLiteral("was skipped: it is the same folder as %1, which is read")
                             .arg(read->path),
                         "calendar folder");
    }
    paths.sort();
    return paths;
}

std::shared_ptr<const StoreSnapshot> StoreSnapshot::load(const QString& root, Keeping keeping) {
    std::vector<std::shared_ptr<const CalendarFolder>> folders;
    QStringList folderNotices;
    for (const QString& path : calendarFolderPaths(root, &folderNotices))
        folders.push_back(loadFolder(path, nullptr, keeping));
    return assemble(root, std::move(folders), readGroupsFile(root), folderNotices);
}

}  // namespace calstore::detail
