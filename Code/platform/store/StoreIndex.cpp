/*
 * Turns a snapshot of the store's calendar folders into one binary index file in the user's cache,
 * and turns that file back into folders on a later start, so that settled files need not be parsed
 * again. encode writes each entry with a Writer into a buffer of its own, gathering the time zones
 * the entries name. It then lays out a payload of build identity, resolved root, zone tables and
 * per-folder offset tables, behind a header of format version, byte-order mark, payload size and
 * checksum. decode checks all of these, rebuilds the zones, and decodes the entries in parallel
 * with one Reader each. load and write tie this to the file on disk, and matches tells whether a
 * snapshot still holds only the loaded entries.
 */
#include "platform/store/StoreIndex.h"

#include "platform/store/RecurrenceExpander.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/StoreIdentity.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Threads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace calstore::detail {

namespace {

constexpr char kMagic[8] = {'Z', 'O', 'L', 'T', 'I', 'D', 'X', '\n'};
// Written as a number: a file of a machine with the other byte order reads
// another value and is not used.
constexpr quint32 kByteOrderMark = 0x01020304;
// Stored in place of a length to mark a null byte array or string, so that null and empty come
// back apart after decoding.
constexpr quint32 kNull = 0xffffffffU;
// A zone number that Reader::timing always rejects.
constexpr quint32 kNoZone = 0xffffffffU;
// The most an index may take; a larger file is not read.
constexpr qint64 kMaxIndexBytes = qint64(1) << 31;

// One margin for all threads; it starts at kSettledNsecs and changes only through
// setSettledNsecsForTesting.
std::atomic<qint64>& settledNsecs() {
    static std::atomic<qint64> nsecs{StoreIndex::kSettledNsecs};
    return nsecs;
}

// A 64-bit checksum of the payload, quick enough to check on every start; it
// finds damage, not forgery (the folder is the user's own).
quint64 checksumOf(const char* data, size_t size) {
    constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    auto rotl = [](quint64 v, int r) { return (v << r) | (v >> (64 - r)); };
    quint64 lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    size_t at = 0;
    // Full 32-byte blocks feed four lanes of 8 bytes each; memcpy lets the payload lie at any
    // alignment, and words are taken in the machine's own byte order.
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i) {
            quint64 word = 0;
            std::memcpy(&word, data + at + size_t(i) * 8, 8);
            lanes[i] = rotl(lanes[i] + word * kPrime2, 31) * kPrime1;
        }
    }
    // The lanes are folded into one value and the length is added, and only then are the 0 to 31
    // remaining bytes mixed in one at a time.
    quint64 h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
    h += quint64(size);
    for (; at < size; ++at) h = rotl(h ^ (quint64(uchar(data[at])) * kPrime1), 11) * kPrime2;
    // Final mixing of the high and low bits before the value is stored in, or compared with, the
    // header.
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime1;
    h ^= h >> 32;
    return h;
}

// The build of the program that reads and writes the index: an index written
// by another build (whose reader may read files otherwise) is not used.
const QByteArray& programIdentity() {
    // Built once per process from the size, modification time and inode of the running executable.
    // When /proc/self/exe cannot be stat'ed, every such run has the identity "unknown".
    static const QByteArray identity = [] {
        struct stat st {};
        if (::stat("/proc/self/exe", &st) != 0) return QByteArray("unknown");
        return QByteArray::number(qint64(st.st_size)) + '-' +
               QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
               QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '-' +
               QByteArray::number(quint64(st.st_ino));
    }();
    return identity;
}

// --- Writing -------------------------------------------------------------------------------

// An entry the format cannot give back exactly: the file is left out and read
// at the next start as any other.
struct Unsupported {};

// Appends values to `out` in the machine's own layout, with no padding. Each method has a Reader
// twin that reads the same fields in the same order, so a field added or moved here must be added
// or moved there in the same place.
class Writer final {
public:
    QByteArray out;

    void raw(const void* data, size_t size) {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
    template <class T>
    void num(T value) {
        raw(&value, sizeof value);
    }
    void flag(bool value) { num<quint8>(value ? 1 : 0); }
    void bytes(const QByteArray& b) {
        // A null array is written as kNull alone: a null QString gives kNull, an empty but
        // non-null one gives a length of 0.
        if (b.isNull()) {
            num<quint32>(kNull);
            return;
        }
        num<quint32>(quint32(b.size()));
        raw(b.constData(), size_t(b.size()));
    }
    void text(const QString& s) { bytes(s.isNull() ? QByteArray() : s.toUtf8()); }
    void texts(const QStringList& list) {
        num<quint32>(quint32(list.size()));
        for (const QString& s : list) text(s);
    }
    void url(const QUrl& u) {
        // An empty address takes a single 0 byte and no bytes after it.
        if (u.isEmpty()) {
            num<quint8>(0);
            return;
        }
        // Only a valid address comes back the same from its encoded form.
        if (!u.isValid()) throw Unsupported();
        const QByteArray encoded = u.toEncoded();
        if (QUrl::fromEncoded(encoded) != u) throw Unsupported();
        num<quint8>(1);
        bytes(encoded);
    }
    void dateTime(const QDateTime& t) {
        if (!t.isValid()) {
            num<quint8>(0);
            return;
        }
        // The reader makes every stamp a UTC time.
        if (t.timeSpec() != Qt::UTC) throw Unsupported();
        num<quint8>(1);
        num<qint64>(t.toMSecsSinceEpoch());
    }
    template <class T, class Fn>
    void optional(const std::optional<T>& value, Fn&& fn) {
        flag(value.has_value());
        if (value) fn(*value);
    }
    void ints(const std::vector<int>& list) {
        num<quint32>(quint32(list.size()));
        for (int v : list) num<qint32>(v);
    }

    // The zones the entries name, each once, by their place in the list.
    QHash<const ZoneTable*, quint32> zoneIndex;
    std::vector<std::shared_ptr<const ZoneTable>> zones;

    // Writes the kind and the wall value; a zoned timing also writes its zone's number in `zones`.
    // A zone gets its number the first time it is seen, keyed by the table's address, so three
    // entries sharing one table write 0, 0, 0 and the table is stored once. A zoned timing without
    // a table makes the entry unsupported.
    void timing(const Timing& t) {
        num<quint8>(quint8(t.kind));
        num<qint64>(t.wall);
        if (t.kind != Timing::Kind::Zoned) return;
        if (!t.zone) throw Unsupported();
        auto it = zoneIndex.constFind(t.zone.get());
        if (it == zoneIndex.constEnd()) {
            it = zoneIndex.insert(t.zone.get(), quint32(zones.size()));
            zones.push_back(t.zone);
        }
        num<quint32>(*it);
    }
    void duration(const Duration& d) {
        num<qint64>(d.days);
        num<qint64>(d.seconds);
    }
    void details(const Details& d) {
        text(d.title);
        text(d.location);
        text(d.notes);
        url(d.url);
        dateTime(d.stamp);
        flag(d.cancelled);
        num<quint32>(quint32(d.alarms.size()));
        for (const Alarm& a : d.alarms) alarm(a);
        num<quint32>(quint32(d.attendees.size()));
        // A null attendee makes the whole entry unsupported; Reader always builds attendees that
        // are not null.
        for (const AttendeePtr& a : d.attendees) {
            if (!a) throw Unsupported();
            url(a->address());
            text(a->commonName());
            text(a->status());
            text(a->role());
        }
    }
    // Kind and problem are stored as single bytes, which Reader checks against the last value of
    // each enum.
    void alarm(const Alarm& a) {
        num<quint8>(quint8(a.kind));
        num<qint64>(a.days);
        num<qint64>(a.seconds);
        flag(a.relatedToEnd);
        dateTime(a.at);
        text(a.action);
        text(a.description);
        num<qint32>(a.repeat);
        num<qint64>(a.repeatSeconds);
        dateTime(a.acknowledged);
        text(a.triggerText);
        num<quint8>(quint8(a.problem));
        num<qint32>(a.index);
    }
    void component(const Component& c) {
        timing(c.start);
        duration(c.duration);
        flag(c.exactDuration);
        flag(c.wallDuration);
        flag(c.thisAndFuture);
        optional(c.instantEnd, [this](const Timing& t) { timing(t); });
        optional(c.recurrenceId, [this](const Timing& t) { timing(t); });
        details(c.details);
    }
    void rule(const RuleFields& r) {
        num<quint8>(quint8(r.frequency));
        num<qint32>(r.interval);
        num<qint32>(r.count);
        optional(r.until, [this](const Timing& t) { timing(t); });
        num<qint32>(r.weekStart);
        ints(r.byMonth);
        ints(r.byMonthDay);
        num<quint32>(quint32(r.byDay.size()));
        for (const NthWeekDay& d : r.byDay) {
            num<qint32>(d.dayOfTheWeek);
            num<qint32>(d.weekNumber);
        }
        ints(r.byYearDay);
        ints(r.byHour);
        ints(r.byMinute);
        ints(r.bySecond);
        ints(r.byWeekNo);
        // Only whether a libical form existed is stored; Reader builds that form again from
        // `text`.
        flag(bool(r.libical));
        text(r.text);
        text(r.problem);
        text(r.reduced);
    }
    void stamp(const FileStamp& s) {
        num<quint64>(s.device);
        num<quint64>(s.inode);
        num<qint64>(s.size);
        num<qint64>(s.modifiedNsecs);
        num<qint64>(s.changedNsecs);
        num<qint64>(s.seenNsecs);
        bytes(s.hash);
    }
    // Each list is a 32-bit count and then its items; countedStarts are copied as raw arrays of
    // qint64, which Reader copies back in one step per list.
    void series(const Series& s) {
        text(s.uid);
        optional(s.master, [this](const Component& c) { component(c); });
        num<quint32>(quint32(s.overrides.size()));
        for (const Component& c : s.overrides) component(c);
        num<quint32>(quint32(s.rules.size()));
        for (const RuleFields& r : s.rules) rule(r);
        num<quint32>(quint32(s.exceptionRules.size()));
        for (const RuleFields& r : s.exceptionRules) rule(r);
        num<quint32>(quint32(s.extraDates.size()));
        for (const ExtraDate& d : s.extraDates) {
            timing(d.start);
            optional(d.periodEnd, [this](const Timing& t) { timing(t); });
            optional(d.periodDuration, [this](const Duration& p) { duration(p); });
        }
        num<quint32>(quint32(s.exceptionDates.size()));
        for (const Timing& t : s.exceptionDates) timing(t);
        num<quint32>(quint32(s.countedStarts.size()));
        for (const auto& starts : s.countedStarts) {
            num<quint32>(quint32(starts.size()));
            raw(starts.data(), starts.size() * sizeof(qint64));
        }
        num<quint32>(quint32(s.checkpoints.size()));
        for (const auto& list : s.checkpoints) {
            num<quint32>(quint32(list.size()));
            for (const auto& c : list) {
                num<qint64>(c.wall);
                num<qint64>(c.remaining);
            }
        }
        num<qint64>(s.lowWall);
        num<qint64>(s.highWall);
    }
    void task(const TaskRecord& t) {
        text(t.uid);
        bytes(t.text);
        text(t.title);
        text(t.notes);
        url(t.url);
        optional(t.due, [this](const Timing& v) { timing(v); });
        optional(t.completed, [this](const Timing& v) { timing(v); });
        flag(t.completedStatus);
        num<qint32>(t.priority);
        dateTime(t.stamped);
    }
    // A system zone is stored by its id alone and built again from QTimeZone on decoding. Any
    // other zone stores its initial offset, then all its transition times, then all its offsets,
    // in the same two passes Reader::zone uses.
    void zone(const ZoneTable& z) {
        flag(z.isSystemZone());
        text(z.id());
        if (z.isSystemZone()) return;
        num<qint32>(z.initialOffset());
        const auto& times = z.transitionTimes();
        const auto& offsets = z.transitionOffsets();
        num<quint32>(quint32(times.size()));
        raw(times.data(), times.size() * sizeof(qint64));
        for (int o : offsets) num<qint32>(o);
    }
};

bool settled(const FileStamp& s) {
    return StoreIndex::isSettled(s);
}

// The store an index is of: its root as a full path, as the store names its
// calendar folders. A root named relative to the working folder
// (ZOLT_STORE_DIR=calendars) is another store in another folder.
QString storeOf(const QString& root) {
    // Links are not resolved here, unlike StoreIdentity::root, since encode and decode compare
    // folder paths with this root as text.
    return QDir::cleanPath(QDir(root).absolutePath());
}

// How long a temporary file of an index's write may lie before it counts as
// left by a write that was cut off (a kill, a crash). A write in progress
// takes seconds at most.
std::atomic<qint64>& staleTemporarySeconds() {
    static std::atomic<qint64> seconds{StoreSnapshot::kStaleTemporarySeconds};
    return seconds;
}

// The file's name within its folder; empty when it lies elsewhere.
QString nameIn(const QString& folder, const QString& path) {
    // With folder "/a/b": "/a/b/c.ics" gives "c.ics", while "/a/bc/x" fails the slash test and
    // "/a/b" fails the length test.
    if (path.size() <= folder.size() + 1 || !path.startsWith(folder) ||
        path.at(folder.size()) != QLatin1Char('/'))
        return QString();
    const QString name = path.mid(folder.size() + 1);
    // A file in a subfolder, such as "/a/b/d/e.ics", gives an empty name.
    return name.contains(QLatin1Char('/')) ? QString() : name;
}

// --- Reading -------------------------------------------------------------------------------

// A payload that is not what the writer wrote (cut short, damaged).
struct Damaged {};

// Reads a byte range in order from `at` and throws Damaged on any read past the end or any value
// out of range. Several Readers may read one payload at the same time, each with its own `at`, as
// decode's parallel loop does.
class Reader final {
public:
    Reader(const char* data, size_t size) : data_(data), size_(size) {}

    size_t at = 0;

    const char* take(size_t size) {
        // Written as a subtraction so that a huge size cannot overflow; `at` never exceeds size_,
        // because every take checks before it moves.
        if (size > size_ - at) throw Damaged();
        const char* p = data_ + at;
        at += size;
        return p;
    }
    template <class T>
    T num() {
        T value;
        std::memcpy(&value, take(sizeof value), sizeof value);
        return value;
    }
    bool flag() {
        const quint8 v = num<quint8>();
        // Only 0 and 1 are accepted, so a stray byte counts as damage instead of being read as
        // true.
        if (v > 1) throw Damaged();
        return v == 1;
    }
    QByteArray bytes() {
        const quint32 size = num<quint32>();
        if (size == kNull) return QByteArray();
        // A length of 0 gives a non-null empty array, keeping it apart from the null array that
        // kNull gives.
        if (size == 0) return QByteArray("");
        const char* p = take(size);
        return QByteArray(p, qsizetype(size));
    }
    QString text() {
        const quint32 size = num<quint32>();
        if (size == kNull) return QString();
        if (size == 0) return QString(QLatin1String(""));
        const char* p = take(size);
        return QString::fromUtf8(p, qsizetype(size));
    }
    QStringList texts() {
        QStringList list;
        const quint32 n = count(4);
        list.reserve(qsizetype(n));
        for (quint32 i = 0; i < n; ++i) list << text();
        return list;
    }
    // A count of items of at least `itemSize` bytes each, checked against what is left.
    quint32 count(size_t itemSize) {
        const quint32 n = num<quint32>();
        if (itemSize > 0 && size_t(n) > (size_ - at) / itemSize) throw Damaged();
        return n;
    }
    QUrl url() {
        if (!flag()) return QUrl();
        // Writer stored only addresses that come back equal from their encoded form.
        return QUrl::fromEncoded(bytes());
    }
    QDateTime dateTime() {
        if (!flag()) return QDateTime();
        // Writer accepts only UTC stamps, so every stamp comes back in UTC.
        return QDateTime::fromMSecsSinceEpoch(num<qint64>(), Qt::UTC);
    }
    template <class T, class Fn>
    std::optional<T> optional(Fn&& fn) {
        if (!flag()) return std::nullopt;
        return fn();
    }
    std::vector<int> ints() {
        const quint32 n = count(4);
        std::vector<int> list(n);
        for (quint32 i = 0; i < n; ++i) list[i] = num<qint32>();
        return list;
    }

    // Must be set before any timing() call. The header and folder-table readers in decode never
    // call timing(), so they leave it null.
    const std::vector<std::shared_ptr<const ZoneTable>>* zones = nullptr;

    Timing timing() {
        Timing t;
        const quint8 kind = num<quint8>();
        if (kind > quint8(Timing::Kind::Zoned)) throw Damaged();
        t.kind = Timing::Kind(kind);
        t.wall = num<qint64>();
        if (t.kind == Timing::Kind::Zoned) {
            const quint32 zone = num<quint32>();
            // The number must name a zone already decoded; kNoZone and any number past the table
            // count as damage.
            if (zone == kNoZone || zone >= zones->size()) throw Damaged();
            t.zone = (*zones)[zone];
        }
        return t;
    }
    Duration duration() {
        Duration d;
        d.days = num<qint64>();
        d.seconds = num<qint64>();
        return d;
    }
    Details details() {
        Details d;
        d.title = text();
        d.location = text();
        d.notes = text();
        d.url = url();
        d.stamp = dateTime();
        d.cancelled = flag();
        const quint32 alarms = count(1);
        d.alarms.reserve(qsizetype(alarms));
        for (quint32 i = 0; i < alarms; ++i) d.alarms << alarm();
        const quint32 n = count(4);
        d.attendees.reserve(qsizetype(n));
        for (quint32 i = 0; i < n; ++i) {
            QUrl address = url();
            QString name = text();
            QString status = text();
            QString role = text();
            d.attendees << std::make_shared<Attendee>(std::move(address), std::move(name),
                                                      std::move(status), std::move(role));
        }
        return d;
    }
    Alarm alarm() {
        Alarm a;
        const quint8 kind = num<quint8>();
        // Enum values arrive as bytes, and anything above the last value is treated as damage.
        if (kind > quint8(Alarm::Kind::BadTrigger)) throw Damaged();
        a.kind = Alarm::Kind(kind);
        a.days = num<qint64>();
        a.seconds = num<qint64>();
        a.relatedToEnd = flag();
        a.at = dateTime();
        a.action = text();
        a.description = text();
        a.repeat = num<qint32>();
        a.repeatSeconds = num<qint64>();
        a.acknowledged = dateTime();
        a.triggerText = text();
        const quint8 problem = num<quint8>();
        if (problem > quint8(Alarm::Problem::FarAway)) throw Damaged();
        a.problem = Alarm::Problem(problem);
        a.index = num<qint32>();
        return a;
    }
    Component component() {
        Component c;
        c.start = timing();
        c.duration = duration();
        c.exactDuration = flag();
        c.wallDuration = flag();
        c.thisAndFuture = flag();
        c.instantEnd = optional<Timing>([this] { return timing(); });
        c.recurrenceId = optional<Timing>([this] { return timing(); });
        c.details = details();
        return c;
    }
    RuleFields rule() {
        RuleFields r;
        const quint8 frequency = num<quint8>();
        if (frequency > quint8(Frequency::Yearly)) throw Damaged();
        r.frequency = Frequency(frequency);
        r.interval = num<qint32>();
        r.count = num<qint32>();
        r.until = optional<Timing>([this] { return timing(); });
        r.weekStart = num<qint32>();
        r.byMonth = ints();
        r.byMonthDay = ints();
        const quint32 days = count(8);
        r.byDay.reserve(days);
        for (quint32 i = 0; i < days; ++i) {
            NthWeekDay d;
            d.dayOfTheWeek = num<qint32>();
            d.weekNumber = num<qint32>();
            r.byDay.push_back(d);
        }
        r.byYearDay = ints();
        r.byHour = ints();
        r.byMinute = ints();
        r.bySecond = ints();
        r.byWeekNo = ints();
        const bool libical = flag();
        r.text = text();
        r.problem = text();
        r.reduced = text();
        // If the stored text no longer yields a libical rule, the entry alone is dropped as
        // Unsupported in decode's parallel loop; the rest of the index is still used.
        if (libical) {
            // libical's own form of the rule is made again from its text.
            const auto again = RuleFields::fromText(r.text);
            if (!again || !again->libical) throw Unsupported();
            r.libical = again->libical;
        }
        return r;
    }
    FileStamp stamp() {
        FileStamp s;
        s.device = num<quint64>();
        s.inode = num<quint64>();
        s.size = num<qint64>();
        s.modifiedNsecs = num<qint64>();
        s.changedNsecs = num<qint64>();
        s.seenNsecs = num<qint64>();
        s.hash = bytes();
        return s;
    }
    std::shared_ptr<Series> series() {
        auto s = std::make_shared<Series>();
        s->uid = text();
        s->master = optional<Component>([this] { return component(); });
        // One byte per item is the least bound count can check for components and rules, whose
        // fields have variable length.
        const quint32 overrides = count(1);
        s->overrides.reserve(overrides);
        for (quint32 i = 0; i < overrides; ++i) s->overrides.push_back(component());
        const quint32 rules = count(1);
        for (quint32 i = 0; i < rules; ++i) s->rules.push_back(rule());
        const quint32 exceptionRules = count(1);
        for (quint32 i = 0; i < exceptionRules; ++i) s->exceptionRules.push_back(rule());
        const quint32 extra = count(1);
        s->extraDates.reserve(extra);
        for (quint32 i = 0; i < extra; ++i) {
            ExtraDate d;
            d.start = timing();
            d.periodEnd = optional<Timing>([this] { return timing(); });
            d.periodDuration = optional<Duration>([this] { return duration(); });
            s->extraDates.push_back(std::move(d));
        }
        // Each exception date takes at least 9 bytes: a kind byte and an 8-byte wall value.
        const quint32 exceptions = count(9);
        s->exceptionDates.reserve(exceptions);
        for (quint32 i = 0; i < exceptions; ++i) s->exceptionDates.push_back(timing());
        const quint32 counted = count(4);
        s->countedStarts.resize(counted);
        for (auto& starts : s->countedStarts) {
            // Each start takes 8 bytes, so a damaged length fails here before the copy.
            starts.resize(count(sizeof(qint64)));
            // An empty list has no storage to copy into.
            if (starts.empty()) continue;
            std::memcpy(starts.data(), take(starts.size() * sizeof(qint64)),
                        starts.size() * sizeof(qint64));
        }
        const quint32 checkpointLists = count(4);
        s->checkpoints.resize(checkpointLists);
        for (auto& list : s->checkpoints) {
            // A checkpoint is exactly two qint64 values, 16 bytes.
            list.resize(count(16));
            for (auto& c : list) {
                c.wall = num<qint64>();
                c.remaining = num<qint64>();
            }
        }
        s->lowWall = num<qint64>();
        s->highWall = num<qint64>();
        // The model's reading of the rule follows the store's time zone of now.
        SeriesReader::setModelRule(*s);
        return s;
    }
    std::shared_ptr<TaskRecord> task() {
        auto t = std::make_shared<TaskRecord>();
        t->uid = text();
        t->text = bytes();
        t->title = text();
        t->notes = text();
        t->url = url();
        t->due = optional<Timing>([this] { return timing(); });
        t->completed = optional<Timing>([this] { return timing(); });
        t->completedStatus = flag();
        t->priority = num<qint32>();
        t->stamped = dateTime();
        return t;
    }
    // A zone's table as the index holds it: a system zone by its name alone
    // (`systemZone` set, the table left to build), else the table itself.
    std::shared_ptr<const ZoneTable> zone(QByteArray* systemZone) {
        const bool system = flag();
        const QString id = text();
        if (system) {
            *systemZone = id.toUtf8();
            return nullptr;
        }
        const int initial = num<qint32>();
        // Each transition takes 12 bytes: an 8-byte time and a 4-byte offset.
        const quint32 n = count(12);
        std::vector<ZoneTable::Transition> transitions(n);
        for (auto& t : transitions) t.utc = num<qint64>();
        for (auto& t : transitions) t.offsetAfter = num<qint32>();
        return ZoneTable::fromTransitions(id, initial, std::move(transitions));
    }

private:
    const char* data_;
    size_t size_;
};

// One entry as decoded.
struct Decoded {
    // `usable` stays false for an entry with an empty name, a name holding a slash, or an
    // unsupported rule; such entries are left out when the folders are built.
    QString name;
    FileStamp stamp;
    QStringList notes;
    std::shared_ptr<Series> series;
    std::shared_ptr<TaskRecord> task;
    bool usable = false;
};

}  // namespace

quint64 StoreIndex::checksum(const char* data, size_t size) {
    return checksumOf(data, size);
}

// A file is settled when it was seen at least the margin after its last change. Example: with a
// margin of 2 s, a file changed at 10 s and seen at 11 s is 1 s short, so encode leaves it out and
// the next start reads it again.
bool StoreIndex::isSettled(const FileStamp& stamp) {
    return stamp.seenNsecs - std::max(stamp.modifiedNsecs, stamp.changedNsecs) >=
           settledNsecs().load();
}

void StoreIndex::setSettledNsecsForTesting(qint64 nsecs) {
    // A negative value brings back the default margin.
    settledNsecs() = nsecs < 0 ? kSettledNsecs : nsecs;
}

void StoreIndex::setStaleTemporarySecondsForTesting(qint64 seconds) {
    staleTemporarySeconds() = seconds < 0 ? StoreSnapshot::kStaleTemporarySeconds : seconds;
}

// Sets the size and checksum again after a test has edited the payload. They go at bytes 16 and
// 24, after the 8-byte magic, the version and the byte-order mark, as encode lays out the header;
// inputs shorter than a header are left untouched.
void StoreIndex::resealForTesting(QByteArray& bytes) {
    if (bytes.size() < kHeaderSize) return;
    const quint64 size = quint64(bytes.size() - kHeaderSize);
    const quint64 checksum = checksumOf(bytes.constData() + kHeaderSize, size_t(size));
    std::memcpy(bytes.data() + 16, &size, sizeof size);
    std::memcpy(bytes.data() + 24, &checksum, sizeof checksum);
}

// Uses XDG_CACHE_HOME only when it is set and absolute; otherwise the index goes under ~/.cache.
QString StoreIndex::pathFor(const QString& root) {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    // One store, one index, whichever way it is named.
    const QByteArray key =
        QCryptographicHash::hash(StoreIdentity(root).root().toUtf8(), QCryptographicHash::Sha1)
            .toHex();
    // The name is the 40-character hex SHA-1 of the resolved root, so a store named through a link
    // or with ".." gets the same file.
    return QDir::cleanPath(cache) + QStringLiteral("/zolt/index/") + QString::fromLatin1(key) +
           QStringLiteral(".index");
}

// Returns an empty array when `stop` asks to stop. It is asked before each folder, on every 512th
// entry and before the payload is built; write treats the empty result as nothing to write.
QByteArray StoreIndex::encode(const StoreSnapshot& snapshot, const std::function<bool()>& stop) {
    // The entries first (they name the zones), then the payload in its order.
    struct EncodedFolder {
        QString name;
        bool holdsTasks = false;
        std::vector<QByteArray> entries;
    };
    std::vector<EncodedFolder> folders;
    Writer entries;
    const QString root = storeOf(snapshot.root);
    for (const auto& folder : snapshot.calendars) {
        if (stop && stop()) return {};
        const QString name = nameIn(root, folder->path);
        // Only folders directly below the root are indexed; others are skipped.
        if (name.isEmpty()) continue;
        EncodedFolder encoded{name, folder->calendar.holdsTasks(), {}};
        size_t added = 0;
        bool stopped = false;
        auto add = [&](const QString& path, const FileStamp& stamp, auto&& body) {
            // `stop` is asked on the 512th, 1024th and later entries; once it answers true, the
            // rest of the folder's entries do nothing and encode returns empty.
            if (stopped || (++added % 512 == 0 && stop && stop())) {
                stopped = true;
                return;
            }
            const QString file = nameIn(folder->path, path);
            // Files outside this folder, and files not yet settled, get no entry.
            if (file.isEmpty() || !settled(stamp)) return;
            // All entries share one Writer so that its zone list covers the whole snapshot; each
            // entry's bytes are copied out, and the buffer is truncated back after each one.
            const qsizetype start = entries.out.size();
            try {
                entries.text(file);
                entries.stamp(stamp);
                entries.texts(folder->notes.value(path));
                body();
            } catch (const Unsupported&) {
                // Truncating drops the partial entry; zones it added stay in the list and are
                // still written.
                entries.out.truncate(start);
                return;
            }
            encoded.entries.push_back(entries.out.mid(start));
            entries.out.truncate(start);
        };
        for (const auto& s : folder->series)
            add(s->path, s->stamp, [&] {
                // The kind byte, 0 for a series and 1 for a task, is checked by decode's parallel
                // loop.
                entries.num<quint8>(0);
                entries.series(*s);
            });
        for (const auto& t : folder->tasks)
            add(t->path, t->stamp, [&] {
                entries.num<quint8>(1);
                entries.task(*t);
            });
        if (stopped) return {};
        folders.push_back(std::move(encoded));
    }
    if (stop && stop()) return {};

    // Payload order: build identity, resolved root, zone tables, then for each folder its name,
    // its tasks flag, its entry count, its end offset, one offset per entry, and the entries
    // themselves.
    Writer payload;
    payload.bytes(programIdentity());
    payload.text(StoreIdentity(snapshot.root).root());
    payload.num<quint32>(quint32(entries.zones.size()));
    for (const auto& zone : entries.zones) payload.zone(*zone);
    payload.num<quint32>(quint32(folders.size()));
    for (const EncodedFolder& folder : folders) {
        payload.text(folder.name);
        payload.flag(folder.holdsTasks);
        payload.num<quint32>(quint32(folder.entries.size()));
        // Where the folder's entries end and each one's place in the payload,
        // so that they can be decoded at once.
        quint64 at = quint64(payload.out.size()) + 8 + quint64(folder.entries.size()) * 8;
        quint64 end = at;
        for (const QByteArray& entry : folder.entries) end += quint64(entry.size());
        payload.num<quint64>(end);
        for (const QByteArray& entry : folder.entries) {
            payload.num<quint64>(at);
            at += quint64(entry.size());
        }
        for (const QByteArray& entry : folder.entries)
            payload.raw(entry.constData(), size_t(entry.size()));
    }

    Writer file;
    // Header: magic, format version, byte-order mark, payload size and payload checksum, followed
    // by the payload.
    file.raw(kMagic, sizeof kMagic);
    file.num<quint32>(kFormatVersion);
    file.num<quint32>(kByteOrderMark);
    file.num<quint64>(quint64(payload.out.size()));
    file.num<quint64>(checksumOf(payload.out.constData(), size_t(payload.out.size())));
    file.out.append(payload.out);
    return file.out;
}

// Returns false with `folders` empty on any mismatch or damage; on success `folders` holds each
// folder keyed by its full path, with `root` cleaned by storeOf.
bool StoreIndex::decode(const QByteArray& bytes, const QString& root, Folders* folders) {
    folders->clear();
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    Reader header(bytes.constData(), size_t(kHeaderSize));
    header.take(sizeof kMagic);
    if (header.num<quint32>() != kFormatVersion || header.num<quint32>() != kByteOrderMark)
        return false;
    const quint64 payloadSize = header.num<quint64>();
    const quint64 checksum = header.num<quint64>();
    // The payload must fill the rest of the file exactly; a file cut short or with extra bytes is
    // rejected before the checksum is computed.
    if (payloadSize != quint64(bytes.size() - kHeaderSize)) return false;
    const char* payload = bytes.constData() + kHeaderSize;
    if (checksumOf(payload, size_t(payloadSize)) != checksum) return false;

    // The folders' paths are full paths, as the store lists them.
    const QString cleanRoot = storeOf(root);
    try {
        Reader in(payload, size_t(payloadSize));
        // An index from another build, or of another store that hashed to the same file name, is
        // not used.
        if (in.bytes() != programIdentity() || in.text() != StoreIdentity(root).root())
            return false;
        // Each zone takes at least 5 bytes: its flag and the length of its id.
        std::vector<std::shared_ptr<const ZoneTable>> zones(in.count(5));
        std::vector<QByteArray> systemZones(zones.size());
        for (size_t i = 0; i < zones.size(); ++i) zones[i] = in.zone(&systemZones[i]);
        // The system zones' tables take a few milliseconds each: they are
        // built side by side.
        std::atomic<bool> unknownZone{false};
        // A system zone id that QTimeZone does not know makes the whole index damaged, since
        // entries can refer to that zone by number.
        foundation::forEachIndexInParallel(zones.size(), [&](size_t i) {
            if (zones[i]) return;
            const QTimeZone zone(systemZones[i]);
            if (zone.isValid())
                zones[i] = ZoneTable::forTimeZone(zone);
            else
                unknownZone = true;
        });
        if (unknownZone) throw Damaged();

        struct FolderPart {
            QString name;
            bool holdsTasks = false;
            size_t first = 0;  // its first entry in `offsets`
            size_t count = 0;
        };
        // Each folder takes at least 9 bytes: a name length, a flag and an entry count.
        std::vector<FolderPart> parts(in.count(9));
        std::vector<quint64> offsets;
        for (FolderPart& part : parts) {
            part.name = in.text();
            part.holdsTasks = in.flag();
            part.count = in.count(8);
            const quint64 end = in.num<quint64>();
            part.first = offsets.size();
            quint64 previous = 0;
            for (size_t i = 0; i < part.count; ++i) {
                const quint64 offset = in.num<quint64>();
                // Offsets must not decrease and must lie below the folder's end.
                if (offset < previous || offset >= end) throw Damaged();
                offsets.push_back(offset);
                previous = offset;
            }
            // The entries follow; the next folder starts after the last one.
            if (end < quint64(in.at) || end > payloadSize ||
                (part.count > 0 && offsets[part.first] != quint64(in.at)))
                throw Damaged();
            // The entries are skipped here and decoded later in parallel through their offsets.
            in.at = size_t(end);
        }
        // Every byte must belong to some folder; bytes left over after the last folder reject the
        // index.
        if (in.at != size_t(payloadSize)) return false;

        // Each folder's full path, and the folder of each entry: an entry is
        // given its own path where it is decoded, on all cores.
        std::vector<QString> folderPaths;
        folderPaths.reserve(parts.size());
        for (const FolderPart& part : parts) {
            // A folder name must be a single path segment, as encode's nameIn produced it.
            if (part.name.isEmpty() || part.name.contains(QLatin1Char('/'))) return false;
            folderPaths.push_back(cleanRoot + QLatin1Char('/') + part.name);
        }
        // Maps each entry's position in `offsets` to its folder: with folders of 2 and 3 entries,
        // it is 0, 0, 1, 1, 1.
        std::vector<quint32> partOf(offsets.size());
        for (size_t p = 0; p < parts.size(); ++p)
            std::fill_n(partOf.begin() + std::ptrdiff_t(parts[p].first), parts[p].count,
                        quint32(p));

        std::vector<Decoded> decoded(offsets.size());
        std::atomic<bool> damaged{false};
        // Each worker has its own Reader over the shared payload. A Damaged entry sets the flag,
        // and the remaining workers then return at once.
        foundation::forEachIndexInParallel(offsets.size(), [&](size_t i) {
            if (damaged) return;
            Reader entry(payload, size_t(payloadSize));
            entry.at = size_t(offsets[i]);
            entry.zones = &zones;
            Decoded& d = decoded[i];
            try {
                d.name = entry.text();
                d.stamp = entry.stamp();
                d.notes = entry.texts();
                const quint8 kind = entry.num<quint8>();
                if (kind == 0)
                    d.series = entry.series();
                else if (kind == 1)
                    d.task = entry.task();
                else
                    throw Damaged();
                // Entry names are checked like folder names, so a decoded path is always folder
                // plus one segment.
                d.usable = !d.name.isEmpty() && !d.name.contains(QLatin1Char('/'));
                if (d.usable) {
                    const FolderPart& part = parts[partOf[i]];
                    const QString path = folderPaths[partOf[i]] + QLatin1Char('/') + d.name;
                    if (d.series) {
                        d.series->calendarUid = part.name;
                        d.series->path = path;
                        d.series->stamp = d.stamp;
                    } else {
                        d.task->calendarUid = part.name;
                        d.task->path = path;
                        d.task->stamp = d.stamp;
                    }
                }
            } catch (const Unsupported&) {
                // An unsupported entry is dropped alone; that file is then read from disk like any
                // other.
                d.usable = false;
            } catch (const Damaged&) {
                damaged = true;
            }
        });
        if (damaged) return false;

        // Folders and their entries are rebuilt in the order encode wrote them.
        for (size_t p = 0; p < parts.size(); ++p) {
            const FolderPart& part = parts[p];
            auto folder = std::make_shared<CalendarFolder>();
            folder->path = folderPaths[p];
            folder->calendar.setUid(part.name);
            folder->calendar.setHoldsTasks(part.holdsTasks);
            // Marks the folder as rebuilt from the index and not read from disk.
            folder->fromIndex = true;
            if (!part.holdsTasks) folder->series.reserve(part.count);
            for (size_t i = part.first; i < part.first + part.count; ++i) {
                Decoded& d = decoded[i];
                if (!d.usable) continue;
                if (d.series) {
                    if (!d.notes.isEmpty()) folder->notes.insert(d.series->path, d.notes);
                    folder->series.push_back(std::move(d.series));
                } else {
                    if (!d.notes.isEmpty()) folder->notes.insert(d.task->path, d.notes);
                    folder->tasks.push_back(std::move(d.task));
                }
            }
            const QString folderPath = folder->path;
            folders->insert(folderPath, std::move(folder));
        }
    } catch (const Damaged&) {
        folders->clear();
        return false;
    } catch (const Unsupported&) {
        folders->clear();
        return false;
    }
    return true;
}

// Returns an empty map when there is no index, when it cannot be read or is too large, or when
// decode rejects it; the caller then reads every file.
StoreIndex::Folders StoreIndex::load(const QString& root) {
    Folders folders;
    const QString path = pathFor(root);
    QString why;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return folders;
    // Read into memory of its own, in large pages: the decoding copies what
    // it keeps, and the block goes back to the system as a whole after it.
    foundation::LargeBlock block;
    // kMaxIndexBytes caps the read at 2 GiB.
    if (!foundation::RegularFile::readLarge(path, kMaxIndexBytes, &block, &why)) return folders;
    // An index that cannot be used is made anew once the store is read; the
    // user has nothing to do about it.
    if (!decode(QByteArray::fromRawData(block.data(), qsizetype(block.size())), root, &folders))
        folders.clear();
    return folders;
}

// Returns true only when the whole index was encoded and written atomically in place of the old
// one.
bool StoreIndex::write(const StoreSnapshot& snapshot, const std::function<bool()>& stop) {
    const QByteArray bytes = encode(snapshot, stop);
    // An empty result means encode was stopped; `stop` is asked once more so that a late stop
    // skips the disk write.
    if (bytes.isEmpty() || (stop && stop())) return false;
    const QString path = pathFor(snapshot.root);
    const QString folder = QFileInfo(path).absolutePath();
    QString error;
    // What a write cut off left beside the index goes (an index's size each).
    foundation::removeStaleTemporaryFiles(folder, staleTemporarySeconds().load());
    // The index holds every event's text: it is the user's alone, and never
    // written through a link put in its place.
    if (!QDir().mkpath(folder) || !foundation::writePrivateFileAtomically(path, bytes, &error)) {
        foundation::log(QStringLiteral("WARNING: the store's index %1 could not be written (%2); "
                                       "the next start reads every file")
                            .arg(path, error.isEmpty() ? QStringLiteral("no folder") : error));
        return false;
    }
    return true;
}

// True only when every series and task in the snapshot is one of the objects loaded from `folders`
// and the counts agree. Objects are compared by address, so a file read again from disk gives a
// new object and the answer is false.
bool StoreIndex::matches(const StoreSnapshot& snapshot, const Folders& folders) {
    QSet<const void*> indexed;
    for (const auto& folder : folders) {
        for (const auto& s : folder->series) indexed.insert(s.get());
        for (const auto& t : folder->tasks) indexed.insert(t.get());
    }
    qsizetype taken = 0;
    for (const auto& folder : snapshot.calendars) {
        for (const auto& s : folder->series) {
            if (!indexed.contains(s.get())) return false;
            ++taken;
        }
        for (const auto& t : folder->tasks) {
            if (!indexed.contains(t.get())) return false;
            ++taken;
        }
    }
    // Equal counts also catch indexed entries the snapshot no longer holds: 5 loaded and 4 kept
    // gives 4 ≠ 5.
    return taken == indexed.size();
}

}  // namespace calstore::detail
