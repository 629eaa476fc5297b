/*
 * Turns WebDAV multistatus answers into Multistatus records and builds the XML request bodies a
 * sync sends. parse walks the answer with one streaming reader, descending response, then
 * propstat, then prop, and hands each property element to readProperty, which gathers its text,
 * hrefs, child names and comp names. Each property then takes the status of the propstat it came
 * in. Element names are compared as "namespace|name" strings from key and nameOf, so the prefixes
 * a server picks do not matter. The builders wrap fixed prop lists in a root element with its
 * namespace declarations and escape any text they insert.
 */
#include "platform/sync/DavXml.h"

#include <QXmlStreamReader>

namespace calsync {

const DavProperty* DavResource::property(const QString& key) const {
    const auto it = properties.constFind(key);
    // A property reported in a failed propstat (404, 403) counts as absent, and so does a status
    // of 0 from an unreadable status line.
    if (it == properties.constEnd() || it->status < 200 || it->status > 299) return nullptr;
    return &*it;
}

namespace davxml {

namespace {

// Takes the second word, so "HTTP/1.1 404 Not Found" gives 404; a one-word line or a non-numeric
// second word gives 0.
int statusOf(const QString& line) {
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

QString nameOf(const QXmlStreamReader& xml) {
    // Uses the same format as key(), so a server's <x:href xmlns:x="DAV:"> matches key(kDav,
    // "href") whatever its prefix.
    return xml.namespaceUri().toString() + QLatin1Char('|') + xml.name().toString();
}

// Reads one property element (the reader on its start) with what lies inside.
DavProperty readProperty(QXmlStreamReader& xml) {
    DavProperty p;
    // Counts the open elements, starting at 1 for the property itself; the property's own end tag
    // brings it to 0 and ends the loop.
    int depth = 1;
    const QString hrefKey = key(kDav, "href");
    const QString compKey = key(kCalDav, "comp");
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = nameOf(xml);
            // Only direct children are listed; a resourcetype holding collection and calendar
            // gives exactly those two names.
            if (depth == 1) p.children << name;
            // A comp element is noted at any depth and is still descended into, so its end tag is
            // counted like any other.
            if (name == compKey) p.components << xml.attributes().value("name").toString();
            if (name == hrefKey) {
                p.hrefs << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                continue;  // readElementText consumed the end
            }
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters && depth == 1) {
            // Only text lying directly in the property is kept; text inside nested elements is
            // dropped, apart from hrefs.
            p.text += xml.text();
        }
    }
    return p;
}

}  // namespace

QString key(const QString& ns, const char* name) {
    return ns + QLatin1Char('|') + QLatin1String(name);
}

std::optional<Multistatus> parse(const QByteArray& body, QString* why) {
    QXmlStreamReader xml(body);
    Multistatus out;
    bool sawRoot = false;
    const QString multistatus = key(kDav, "multistatus");
    const QString response = key(kDav, "response");
    const QString href = key(kDav, "href");
    const QString status = key(kDav, "status");
    const QString propstat = key(kDav, "propstat");
    const QString prop = key(kDav, "prop");
    const QString syncToken = key(kDav, "sync-token");
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString name = nameOf(xml);
        if (!sawRoot) {
            // The first element must be multistatus; an HTML error page or other XML stops here
            // with sawRoot false, which gives the "not a WebDAV answer" reason.
            if (name != multistatus) break;
            sawRoot = true;
            continue;
        }
        if (name == syncToken) {
            out.syncToken = xml.readElementText().trimmed();
        } else if (name == response) {
            DavResource r;
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::EndElement && nameOf(xml) == response) break;
                if (t != QXmlStreamReader::StartElement) continue;
                const QString inner = nameOf(xml);
                if (inner == href) {
                    r.href = xml.readElementText().trimmed();
                } else if (inner == status) {
                    // A status on the response itself, such as the 404 a sync-collection answer
                    // gives a removed member, goes into r.status rather than onto any property.
                    r.status = statusOf(xml.readElementText());
                } else if (inner == propstat) {
                    QHash<QString, DavProperty> found;
                    // A propstat with no status element leaves its properties at 200.
                    int code = 200;
                    while (!xml.atEnd()) {
                        const auto u = xml.readNext();
                        if (u == QXmlStreamReader::EndElement && nameOf(xml) == propstat) break;
                        if (u != QXmlStreamReader::StartElement) continue;
                        const QString what = nameOf(xml);
                        if (what == status) {
                            code = statusOf(xml.readElementText());
                        } else if (what == prop) {
                            while (!xml.atEnd()) {
                                const auto v = xml.readNext();
                                if (v == QXmlStreamReader::EndElement && nameOf(xml) == prop) break;
                                if (v == QXmlStreamReader::StartElement) {
                                    const QString propName = nameOf(xml);
                                    // readProperty reads up to this property's matching end tag,
                                    // so the prop loop resumes at the next sibling; the same name
                                    // twice in one prop keeps the later one.
                                    found.insert(propName, readProperty(xml));
                                }
                            }
                        }
                    }
                    // Statuses are set only once the whole propstat has been read, because its
                    // status element may come after prop; a property repeated in a later propstat
                    // replaces the earlier one.
                    for (auto it = found.begin(); it != found.end(); ++it) {
                        it->status = code;
                        r.properties.insert(it.key(), *it);
                    }
                }
            }
            out.resources << r;
        }
    }
    // On a reader error every resource gathered so far is discarded and the reader's message goes
    // into `why`.
    if (xml.hasError() || !sawRoot) {
        if (why)
            *why = sawRoot ? QStringLiteral("the server's answer is not valid XML (%1)")
                                 .arg(xml.errorString())
                           : QStringLiteral("the server's answer is not a WebDAV answer");
        return std::nullopt;
    }
    return out;
}

namespace {

QByteArray wrapped(const char* root, const char* namespaces, const QByteArray& inner) {
    // For example, wrapped("d:propfind", "xmlns:d=\"DAV:\"", "<x/>") gives the XML declaration
    // line followed by <d:propfind xmlns:d="DAV:"><x/></d:propfind>.
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<") + root + ' ' + namespaces +
           '>' + inner + "</" + root + '>';
}

}  // namespace

QByteArray principalPropfind() {
    return wrapped("d:propfind", "xmlns:d=\"DAV:\"",
                   "<d:prop><d:current-user-principal/></d:prop>");
}

QByteArray homePropfind() {
    return wrapped("d:propfind", R"(xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav")",
                   "<d:prop><c:calendar-home-set/><d:current-user-principal/></d:prop>");
}

QByteArray collectionPropfind() {
    return wrapped(
        "d:propfind",
        R"(xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" )"
        R"(xmlns:cs="http://calendarserver.org/ns/" xmlns:a="http://apple.com/ns/ical/")",
        "<d:prop><d:resourcetype/><d:displayname/><a:calendar-color/>"
        "<c:supported-calendar-component-set/><cs:getctag/><d:sync-token/>"
        "<d:getetag/><d:supported-report-set/></d:prop>");
}

QByteArray etagPropfind() {
    return wrapped("d:propfind", "xmlns:d=\"DAV:\"",
                   "<d:prop><d:getetag/><d:resourcetype/></d:prop>");
}

QByteArray calendarMultiget(const QStringList& hrefs) {
    QByteArray inner = "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
    // Each href is escaped so that an & or < in a path cannot break the body.
    for (const QString& h : hrefs) inner += "<d:href>" + escaped(h).toUtf8() + "</d:href>";
    return wrapped("c:calendar-multiget",
                   R"(xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav")", inner);
}

QByteArray calendarQueryOfAll() {
    return wrapped("c:calendar-query", R"(xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav")",
                   "<d:prop><d:getetag/><c:calendar-data/></d:prop>"
                   "<c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter>");
}

QByteArray syncCollection(const QString& token) {
    // The token is escaped like any text; sync-level 1 limits the answer to the collection's
    // direct members, and only their ETags are requested.
    return wrapped("d:sync-collection", "xmlns:d=\"DAV:\"",
                   "<d:sync-token>" + escaped(token).toUtf8() +
                       "</d:sync-token><d:sync-level>1</d:sync-level>"
                       "<d:prop><d:getetag/></d:prop>");
}

namespace {

QByteArray setProps(const std::optional<QString>& displayName,
                    const std::optional<QString>& color) {
    // An absent optional leaves its element out entirely, so proppatch with neither value sends an
    // empty prop.
    QByteArray inner;
    if (displayName)
        inner += "<d:displayname>" + escaped(*displayName).toUtf8() + "</d:displayname>";
    if (color) inner += "<a:calendar-color>" + escaped(*color).toUtf8() + "</a:calendar-color>";
    return inner;
}

}  // namespace

QByteArray mkcalendar(const QString& displayName, const QString& color) {
    return wrapped(
        "c:mkcalendar",
        R"(xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" )"
        R"(xmlns:a="http://apple.com/ns/ical/")",
        "<d:set><d:prop>" +
            setProps(displayName, color.isEmpty() ? std::nullopt : std::optional<QString>(color)) +
            "<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
            "</c:supported-calendar-component-set></d:prop></d:set>");
}

QByteArray proppatch(const std::optional<QString>& displayName,
                     const std::optional<QString>& color) {
    return wrapped("d:propertyupdate", R"(xmlns:d="DAV:" xmlns:a="http://apple.com/ns/ical/")",
                   "<d:set><d:prop>" + setProps(displayName, color) + "</d:prop></d:set>");
}

QString escaped(const QString& text) {
    // Replaces &, <, > and double quotes with entities, which is enough for element content and
    // for double-quoted attributes.
    return text.toHtmlEscaped();
}

}  // namespace davxml

}  // namespace calsync
