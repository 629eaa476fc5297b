/*
 * Reads a vdirsyncer configuration, an INI-like text whose values are JSON, and keeps each pair
 * side whose storage is caldav with a URL that has a host, together with the collection names the
 * pair lists. load reads the file (at most 1 MiB) and sectionsOf splits it into sections, keyed by
 * their header text, with valueOf parsing each value. load then walks every "pair …" section and
 * looks up the storage named by its "a" and by its "b". syncs later matches a calendar URL against
 * the kept sides, first by origin and then by collection name or by the storage URL's own path.
 */
#include "platform/sync/VdirsyncerConfig.h"

#include "platform/sync/DavClient.h"

#include "platform/foundation/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>

namespace calsync {

namespace {

// The limit handed to RegularFile::read: 1 << 20 bytes, 1 MiB.
constexpr qint64 kMaxConfigBytes = qint64(1) << 20;

using Section = QMap<QString, QJsonValue>;

// The file's values are JSON: a text, a list, null. One is read by wrapping
// it in a list, so that a bare text or number parses too.
QJsonValue valueOf(const QString& text) {
    // `"work"` becomes `["work"]` and yields the text work, and `["from a"]` yields a list. A bare
    // `work` is not valid JSON, so the raw text is kept as a string.
    const QJsonDocument doc = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8());
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().first() : QJsonValue(text);
}

// Sections by their kind and name ("pair work", "storage work_remote").
QMap<QString, Section> sectionsOf(const QString& text) {
    QMap<QString, Section> sections;
    QString current;
    // Keys before any header are dropped because current is still empty. A repeated header merges
    // into the same section, and a repeated key keeps its last value. simplified turns "[pair
    // work]" into "pair work".
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).simplified();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 when there is no '=' and 0 when the key is empty. Both kinds of line are
        // skipped.
        if (eq <= 0 || current.isEmpty()) continue;
        sections[current].insert(line.left(eq).trimmed(), valueOf(line.mid(eq + 1).trimmed()));
    }
    return sections;
}

// Trailing slashes are chopped first, so "/dav/u/work/" gives "work".
QString lastSegment(const QUrl& url) {
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path.section(QLatin1Char('/'), -1);
}

// A slash is appended, so "/dav/u/work" and "/dav/u/work/" compare equal. Both paths are fully
// decoded, so percent-escapes do not make them differ.
QString folderPath(const QUrl& url) {
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

}  // namespace

QString VdirsyncerConfig::defaultPath() {
    QStringList candidates;
    const QString explicitPath = qEnvironmentVariable("VDIRSYNCER_CONFIG");
    // The variable wins even when no file exists at that path.
    if (!explicitPath.isEmpty()) return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    candidates << config + QStringLiteral("/vdirsyncer/config")
               << QDir::homePath() + QStringLiteral("/.vdirsyncer/config");
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return c;
    return {};
}

VdirsyncerConfig VdirsyncerConfig::load(const QString& path) {
    VdirsyncerConfig config;
    QByteArray bytes;
    QString why;
    // An empty or unreadable path yields a config with no pairs, and the reason in why is not
    // passed on.
    if (path.isEmpty() || !foundation::RegularFile::read(path, kMaxConfigBytes, &bytes, &why))
        return config;
    const QMap<QString, Section> sections = sectionsOf(QString::fromUtf8(bytes));
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (!it.key().startsWith(QLatin1String("pair "))) continue;
        const Section& pair = it.value();
        // Each caldav side becomes its own Pair. A pair with both sides caldav adds two entries
        // that share one collections list.
        for (const char* side : {"a", "b"}) {
            const Section storage = sections.value(QStringLiteral("storage ") +
                                                   pair.value(QLatin1String(side)).toString());
            if (storage.value(QStringLiteral("type")).toString() != QLatin1String("caldav"))
                continue;
            Pair p;
            p.url = QUrl(storage.value(QStringLiteral("url")).toString());
            if (!p.url.isValid() || p.url.host().isEmpty()) continue;
            // An entry is a name, or a list whose first element names it.
            for (const QJsonValue& entry : pair.value(QStringLiteral("collections")).toArray()) {
                const QString name =
                    entry.isArray() ? entry.toArray().first().toString() : entry.toString();
                if (name == QLatin1String("from a") || name == QLatin1String("from b"))
                    p.everyCollection = true;
                else if (!name.isEmpty())
                    p.collections << name;
            }
            config.pairs_ << p;
        }
    }
    return config;
}

bool VdirsyncerConfig::syncs(const QUrl& calendar) const {
    for (const Pair& p : pairs_) {
        if (!DavClient::sameOrigin(p.url, calendar)) continue;
        const QString path = folderPath(calendar);
        if (p.everyCollection || !p.collections.isEmpty()) {
            // The storage's URL is where the collections are discovered from:
            // a calendar anywhere on that server may be one of them.
            if (p.everyCollection || p.collections.contains(lastSegment(calendar))) return true;
        } else if (path == folderPath(p.url)) {
            return true;
        }
    }
    return false;
}

}  // namespace calsync
