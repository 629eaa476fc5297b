#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace calsync {

// One property of a resource in a multistatus answer.
struct DavProperty {
    int status = 200;        // of the propstat it came in
    QString text;            // the element's text (calendar-data, getetag, displayname ...)
    QStringList hrefs;       // the hrefs inside it (current-user-principal, calendar-home-set)
    QStringList children;    // "namespace|name" of its child elements (resourcetype)
    QStringList components;  // the "name" attributes of comp children (supported components)
};

// One response element of a multistatus answer.
struct DavResource {
    QString href;    // as the server wrote it, percent-decoding left to the caller
    int status = 0;  // a status of the response itself (404 of a removed member), else 0
    QHash<QString, DavProperty> properties;                 // by "namespace|name"
    const DavProperty* property(const QString& key) const;  // only with a 2xx status
};

struct Multistatus {
    QList<DavResource> resources;
    QString syncToken;  // of a sync-collection answer
};

// The WebDAV and CalDAV XML that a sync speaks: request bodies and the
// parsing of multistatus answers (RFC 4918, 4791, 6578).
namespace davxml {

inline const QString kDav = QStringLiteral("DAV:");
inline const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
inline const QString kCalServer = QStringLiteral("http://calendarserver.org/ns/");
inline const QString kApple = QStringLiteral("http://apple.com/ns/ical/");

QString key(const QString& ns, const char* name);

// A multistatus answer; none, with `why`, for anything else (garbage, HTML).
std::optional<Multistatus> parse(const QByteArray& body, QString* why);

// PROPFIND bodies: the principal, the calendar home, the calendars with
// their names, colours, components and change tags, and the members' ETags.
QByteArray principalPropfind();
QByteArray homePropfind();
QByteArray collectionPropfind();
QByteArray etagPropfind();
QByteArray calendarMultiget(const QStringList& hrefs);
// Every calendar object of a collection with its ETag and data.
QByteArray calendarQueryOfAll();
QByteArray syncCollection(const QString& token);
QByteArray mkcalendar(const QString& displayName, const QString& color);
QByteArray proppatch(const std::optional<QString>& displayName,
                     const std::optional<QString>& color);

// Text escaped for XML content.
QString escaped(const QString& text);

}  // namespace davxml

}  // namespace calsync
