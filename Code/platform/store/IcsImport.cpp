#include "platform/store/IcsImport.h"

#include "platform/store/IcsDocument.h"
#include "platform/store/SeriesReader.h"
#include "platform/store/Store.h"
#include "platform/store/StoreWriter.h"

#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Threads.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace calstore {

namespace {

using Doc = IcsDocument;
using Comp = IcsDocument::Component;
using CompPtr = IcsDocument::ComponentPtr;

// Text of the file quoted in a message: its first line, and no more of
// that than a line of the terminal holds.
constexpr qsizetype kQuotedLength = 60;

QString shortText(const QString& text) {
    return IcsImport::shortened(text);
}

QString shortText(const QByteArray& utf8) {
    // Only the start is decoded: a value may be as long as a file.
    return shortText(QString::fromUtf8(utf8.left(4 * (kQuotedLength + 1))));
}

// The content lines of a text as it comes in, piece by piece, in one pass:
// a line longer than the store reads (continuations of a folded line counted
// with it) stops the reading there, before the text is taken apart.
class LineMeter {
public:
    // Answers false once a line is too long.
    bool add(const char* data, qsizetype size) {
        qsizetype at = 0;
        while (at < size) {
            if (lineStarts_) {
                lineStarts_ = false;
                ++physical_;
                if (data[at] != ' ' && data[at] != '\t') {
                    length_ = 0;
                    startLine_ = physical_;
                }
            }
            const auto* newline =
                static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
            const qsizetype end = newline ? newline - data : size;
            length_ += end - at;
            if (length_ > detail::SeriesReader::kMaxLineLength) return false;
            if (!newline) break;
            lineStarts_ = true;
            at = end + 1;
        }
        return true;
    }
    QString problem() const {
        return QStringLiteral("has a line longer than %1 MiB (line %2), more than an import takes")
            .arg(detail::SeriesReader::kMaxLineLength / (1024 * 1024))
            .arg(startLine_);
    }

private:
    bool lineStarts_ = true;
    qint64 physical_ = 0;
    qint64 startLine_ = 0;
    qsizetype length_ = 0;
};

QString tooLarge() {
    return QStringLiteral("is larger than %1 MiB, more than an import takes")
        .arg(IcsImport::kMaxFileBytes / (1024 * 1024));
}

// What is wrong with the bytes before they are read as iCalendar at all.
QString encodingProblem(const QByteArray& text) {
    if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF"))
        return QStringLiteral("is in UTF-16, not in UTF-8 as iCalendar files are");
    if (text.contains('\0'))
        return QStringLiteral(
            "holds NUL bytes: it is not a text file in UTF-8 as iCalendar files are");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return QStringLiteral(
            "is not in UTF-8 as iCalendar files are (another encoding, such as Latin-1?)");
    return {};
}

bool beginsAsCalendar(const QByteArray& text) {
    qsizetype pos = 0;
    while (pos < text.size() && QByteArray(" \t\r\n").contains(text[pos])) ++pos;
    return text.mid(pos, 15).toUpper() == "BEGIN:VCALENDAR";
}

// A line the reader could not take apart (no colon, no name).
bool brokenLine(const Doc::Property& p) {
    if (p.raw.trimmed().isEmpty()) return false;
    return p.name.isEmpty() || !p.raw.contains(':');
}

// The first broken line in the component or its subcomponents; empty when none.
QByteArray firstBrokenLine(const Comp& c) {
    for (const auto& item : c.items) {
        if (item.property && brokenLine(*item.property)) return item.property->raw.trimmed();
        if (item.component) {
            if (item.component->endRaw.isEmpty())
                return "BEGIN:" + item.component->name + " without its END";
            const QByteArray inner = firstBrokenLine(*item.component);
            if (!inner.isEmpty()) return inner;
        }
    }
    return {};
}

void collectZoneNames(const Comp& c, QList<QByteArray>& out) {
    for (const auto& item : c.items) {
        if (item.property) {
            const QByteArray tzid = item.property->parameterValue("TZID");
            if (!tzid.isEmpty() && !out.contains(tzid)) out << tzid;
        } else if (item.component) {
            collectZoneNames(*item.component, out);
        }
    }
}

QByteArray lineValue(const CompPtr& c, const QByteArray& name) {
    const auto p = c->property(name);
    return p ? p->value.trimmed() : QByteArray();
}

// Two or four digits of a date-time text; -1 when they are not digits.
int digitsAt(const QByteArray& v, qsizetype from, qsizetype count) {
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= v.size() || v[i] < '0' || v[i] > '9') return -1;
        n = n * 10 + (v[i] - '0');
    }
    return n;
}

// The start of the event for showing it. The digits are read as they stand:
// a parser of dates for people costs a look at the system's clock per value.
QDateTime startOf(const Comp& c, const QHash<QByteArray, QTimeZone>& systemZones, bool* allDay) {
    const auto p = c.property("DTSTART");
    if (!p) return {};
    const QByteArray v = p->value.trimmed();
    const QDate day(digitsAt(v, 0, 4), digitsAt(v, 4, 2), digitsAt(v, 6, 2));
    *allDay = !v.contains('T');
    if (!day.isValid()) return {};
    if (*allDay) return v.size() == 8 ? QDateTime(day, QTime(0, 0)) : QDateTime();
    if (v.size() < 15 || v[8] != 'T' || v.size() > 16) return {};
    const QTime time(digitsAt(v, 9, 2), digitsAt(v, 11, 2), digitsAt(v, 13, 2));
    if (!time.isValid()) return {};
    if (v.size() == 16) return v[15] == 'Z' ? QDateTime(day, time, QTimeZone::utc()) : QDateTime();
    const QTimeZone zone = systemZones.value(p->parameterValue("TZID"));
    return zone.isValid() ? QDateTime(day, time, zone) : QDateTime(day, time);
}

// The zone of the system a TZID names, as the store reads it: a name of the
// zone database, one behind a publisher's prefix
// ("/mozilla.org/20050126_1/America/New_York") or a Windows name; invalid when
// the system knows none.
QTimeZone systemZoneNamed(const QByteArray& tzid) {
    if (QTimeZone::isTimeZoneIdAvailable(tzid)) return QTimeZone(tzid);
    for (qsizetype slash = tzid.indexOf('/'); slash >= 0; slash = tzid.indexOf('/', slash + 1)) {
        const QByteArray tail = tzid.mid(slash + 1);
        if (tail.contains('/') && QTimeZone::isTimeZoneIdAvailable(tail)) return QTimeZone(tail);
    }
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(tzid);
    if (!windows.isEmpty() && QTimeZone::isTimeZoneIdAvailable(windows)) return QTimeZone(windows);
    return {};
}

// A UID for an event that came without one: from its content, so that the
// same event imported again gets the same one. The stamp (which a publisher
// renews with every download) does not count.
QByteArray madeUid(const Comp& c) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& item : c.items) {
        if (item.property && item.property->name == "DTSTAMP") continue;
        if (item.property) hash.addData(item.property->raw.trimmed() + '\n');
        if (item.component) hash.addData(Doc::canonicalText(*item.component));
    }
    return hash.result().toHex().left(32) + "@import";
}

struct UidGroup {
    QByteArray uid;
    bool made = false;
    QByteArray method;
    QList<CompPtr> events;
};

}  // namespace

int ImportFile::goodEvents() const {
    int n = 0;
    for (const auto& e : events)
        if (e.problem.isEmpty()) ++n;
    return n;
}

bool ImportFile::partlyBroken() const {
    return problem.isEmpty() && (!damage.isEmpty() || goodEvents() < events.size());
}

QStringList ImportFile::reasons() const {
    QStringList out;
    if (!problem.isEmpty()) out << QStringLiteral("%1 %2").arg(path, problem);
    for (const QString& d : damage) out << QStringLiteral("%1 %2").arg(path, d);
    for (const auto& e : events)
        if (!e.problem.isEmpty())
            out << QStringLiteral("%1: %2 %3")
                       .arg(path, IcsImport::quotedTitle(e.title), e.problem);
    return out;
}

QStringList ImportFile::notesNamingFile() const {
    QStringList out;
    for (const QString& n : notes) out << QStringLiteral("%1 %2").arg(path, n);
    return out;
}

ImportFile IcsImport::readFile(const QString& path, const std::atomic<bool>* cancel) {
    ImportFile out;
    out.path = path;
    // Only a regular file, opened without blocking: a named pipe or a device
    // would hold the import for ever.
    struct stat info {};
    QString why;
    const int fd = foundation::RegularFile::open(path, &info, &why);
    if (fd < 0) {
        out.problem = QStringLiteral("cannot be read: %1").arg(why);
        return out;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (info.st_size > kMaxFileBytes) {
        out.problem = tooLarge();
        return out;
    }
    // Read in pieces, each measured as it comes: a file of one endless line
    // is refused at its first MiB, not after it has all been taken apart.
    constexpr qsizetype kPiece = 1024 * 1024;
    QByteArray text;
    // Room for the whole file and the read that finds its end.
    text.reserve(qsizetype(info.st_size) + kPiece);
    LineMeter lines;
    while (true) {
        if (cancel && cancel->load()) return out;
        const qsizetype had = text.size();
        text.resize(had + kPiece);
        const ssize_t n = ::read(fd, text.data() + had, size_t(kPiece));
        if (n < 0 && errno == EINTR) {
            text.resize(had);
            continue;
        }
        if (n < 0) {
            out.problem = QStringLiteral("cannot be read: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return out;
        }
        text.resize(had + n);
        if (n == 0) break;
        if (text.size() > kMaxFileBytes) {
            out.problem = tooLarge();  // it grew meanwhile
            return out;
        }
        if (!lines.add(text.constData() + had, n)) {
            out.problem = lines.problem();
            return out;
        }
    }
    return readMeasured(text, path, cancel);
}

QString IcsImport::shortened(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && end <= kQuotedLength && text[end] != QLatin1Char('\n') &&
           text[end] != QLatin1Char('\r'))
        ++end;
    if (end == text.size()) return text;
    return text.left(std::min(end, kQuotedLength)) + QStringLiteral("\u2026");
}

QString IcsImport::quotedTitle(const QString& title) {
    return title.isEmpty() ? QStringLiteral("An untitled event")
                           : QStringLiteral("\"%1\"").arg(shortText(title));
}

ImportFile IcsImport::readText(const QByteArray& input, const QString& path,
                               const std::atomic<bool>* cancel) {
    if (LineMeter lines;
        input.size() <= kMaxFileBytes && !lines.add(input.constData(), input.size())) {
        ImportFile out;
        out.path = path;
        out.problem = lines.problem();
        return out;
    }
    return readMeasured(input, path, cancel);
}

ImportFile IcsImport::readMeasured(const QByteArray& input, const QString& path,
                                   const std::atomic<bool>* cancel) {
    ImportFile out;
    out.path = path;
    if (input.size() > kMaxFileBytes) {
        out.problem = tooLarge();
        return out;
    }
    QByteArray text = input;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    if (text.trimmed().isEmpty()) {
        out.problem = QStringLiteral("is empty");
        return out;
    }
    if (const QString why = encodingProblem(text); !why.isEmpty()) {
        out.problem = why;
        return out;
    }
    if (!beginsAsCalendar(text)) {
        out.problem = QStringLiteral(
            "is not an iCalendar file (it does not begin with "
            "BEGIN:VCALENDAR)");
        return out;
    }
    const Doc doc = Doc::parse(text);

    // Zone definitions, events and what else the calendars hold.
    QHash<QByteArray, CompPtr> zones;
    std::vector<UidGroup> groups;
    QHash<QByteArray, size_t> groupOf;
    int others = 0, events = 0;
    for (const auto& top : doc.top) {
        if (top.property && brokenLine(*top.property))
            out.damage << QStringLiteral("has a broken line outside its calendar (%1)")
                              .arg(shortText(top.property->raw.trimmed()));
        if (!top.component || top.component->name != "VCALENDAR") continue;
        const Comp& cal = *top.component;
        if (cal.endRaw.isEmpty())
            out.damage << QStringLiteral("is cut off: it ends before END:VCALENDAR");
        const QByteArray method = lineValue(top.component, "METHOD").toUpper();
        for (const auto& item : cal.items) {
            if (item.property && brokenLine(*item.property))
                out.damage << QStringLiteral("has a broken line (%1)")
                                  .arg(shortText(item.property->raw.trimmed()));
            if (!item.component) continue;
            const CompPtr& c = item.component;
            if (c->name == "VTIMEZONE") {
                const QByteArray id = lineValue(c, "TZID");
                if (!id.isEmpty() && !zones.contains(id)) zones.insert(id, c);
            } else if (c->name == "VEVENT") {
                if (++events > kMaxEvents) {
                    out.problem =
                        QStringLiteral("holds more than %1 events, more than an import takes")
                            .arg(kMaxEvents);
                    return out;
                }
                QByteArray uid = lineValue(c, "UID");
                const bool made = uid.isEmpty();
                if (made) uid = madeUid(*c);
                auto at = groupOf.constFind(uid);
                if (at == groupOf.constEnd()) {
                    groupOf.insert(uid, groups.size());
                    groups.push_back(UidGroup{uid, made, method, {}});
                    at = groupOf.constFind(uid);
                }
                groups[*at].events << c;
            } else {
                ++others;
            }
        }
    }
    if (groups.empty()) {
        out.problem = others > 0 ? QStringLiteral(
                                       "holds no events, only to-dos, journal entries "
                                       "or free/busy times")
                                 : QStringLiteral("holds no events");
        out.damage.clear();
        return out;
    }

    // The zones the events name that the file does not define: the system's
    // definition goes with the events where the system knows the zone, and
    // the user hears of it; an event in a zone nobody defines is refused.
    QHash<QByteArray, QTimeZone> systemZones;
    std::vector<QList<QByteArray>> zoneNames(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        for (const auto& c : groups[i].events) collectZoneNames(*c, zoneNames[i]);
        for (const QByteArray& name : zoneNames[i]) {
            if (systemZones.contains(name)) continue;
            const QTimeZone system = systemZoneNamed(name);
            systemZones.insert(name, system);
            if (zones.contains(name) || !system.isValid()) continue;
            CompPtr definition = detail::StoreWriter::timeZoneComponent(system);
            definition->set("TZID", name);
            zones.insert(name, definition);
            out.notes << QStringLiteral(
                             "names the time zone \"%1\" without defining it; the system's "
                             "definition of it was written with its events")
                             .arg(shortText(name));
        }
    }

    // Each event becomes the text of its file and is read as the store reads
    // it, on all cores: the events share nothing but what they only read.
    std::vector<ImportEvent> made(groups.size());
    foundation::forEachIndexInParallel(groups.size(), [&](size_t i) {
        if (cancel && cancel->load()) return;
        const UidGroup& g = groups[i];
        ImportEvent& e = made[i];
        e.file = path;
        e.uid = Doc::unescapeText(g.uid);
        e.uidMade = g.made;
        e.cancellation = g.method == "CANCEL";
        CompPtr first;
        bool overridesOnly = true;
        for (const auto& c : g.events) {
            const bool override = c->property("RECURRENCE-ID") != nullptr;
            if (!override && !first) first = c;
            overridesOnly = overridesOnly && override;
        }
        if (!first) first = g.events.first();
        e.overridesOnly = overridesOnly;
        e.title = Doc::unescapeText(lineValue(first, "SUMMARY"));
        e.start = startOf(*first, systemZones, &e.allDay);
        e.sequence = lineValue(first, "SEQUENCE").toInt();

        // The file the event becomes: its zones, then its components.
        auto cal = std::make_shared<Comp>();
        cal->name = "VCALENDAR";
        cal->set("VERSION", "2.0");
        cal->set("PRODID", "-//Zolt//Zolt Calendar//EN");
        for (const auto& c : g.events) {
            if (e.problem.isEmpty() && c->endRaw.isEmpty())
                e.problem = QStringLiteral("is cut off (the file ends inside it)");
            if (e.problem.isEmpty() && Doc::nestsTooDeeply(*c))
                e.problem =
                    QStringLiteral("nests its components more than %1 deep").arg(Doc::kMaxDepth);
            if (e.problem.isEmpty()) {
                const QByteArray broken = firstBrokenLine(*c);
                if (!broken.isEmpty())
                    e.problem = QStringLiteral("has a broken line (%1)").arg(shortText(broken));
            }
        }
        for (const QByteArray& name : zoneNames[i]) {
            if (const CompPtr zone = zones.value(name)) {
                cal->addComponent(zone);
            } else if (e.problem.isEmpty()) {
                e.problem = QStringLiteral(
                                "names the time zone \"%1\", which neither the file nor this "
                                "system defines")
                                .arg(shortText(name));
            }
        }
        for (const auto& c : g.events) {
            if (g.made) {
                auto withUid = c->clone();
                withUid->set("UID", g.uid);
                cal->addComponent(withUid);
            } else {
                cal->addComponent(c);
            }
        }
        Doc one;
        one.top.push_back(Comp::Item{nullptr, cal});
        e.text = one.serialize();
        if (e.problem.isEmpty() && !e.cancellation) {
            const auto read = detail::SeriesReader::read(e.text, false);
            if (!read.problem.isEmpty())
                e.problem = read.problem;
            else
                e.series = read.series;
        }
    });
    if (cancel && cancel->load()) return out;
    out.events.reserve(qsizetype(made.size()));
    for (ImportEvent& e : made) out.events << std::move(e);
    return out;
}

QList<ImportEvent> IcsImport::importable(const QList<ImportFile>& files) {
    QList<ImportEvent> out;
    for (const auto& f : files) {
        if (!f.problem.isEmpty()) continue;
        for (const auto& e : f.events)
            if (e.problem.isEmpty()) out << e;
    }
    return out;
}

int IcsImport::alreadyIn(const Store& store, const QString& calendarUid,
                         const QList<ImportEvent>& events) {
    const QSet<QString> uids = store.eventUidsOfCalendar(calendarUid);
    int n = 0;
    for (const auto& e : events)
        if (uids.contains(e.uid)) ++n;
    return n;
}

QByteArray IcsImport::withUid(const QByteArray& text, const QString& uid) {
    Doc doc = Doc::parse(text);
    for (const CompPtr& c : doc.components("VEVENT")) c->set("UID", Doc::escapeText(uid));
    return doc.serialize();
}

}  // namespace calstore
