#pragma once
// A web server of published calendars for the subscriptions' tests, on the
// loopback address: each path answers with a calendar (conditionally, by its
// ETag), a redirect, or raw bytes of a test's choosing.

#include "support/LoopbackServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace testsupport {

class FeedServer final {
public:
    explicit FeedServer(bool tls = false)
        : server_([this](const QByteArray& head) { return answer(head); }, tls) {
        server_.closesAfter = [this](const QByteArray& head) {
            return routes_.value(pathOf(head)).closes;
        };
    }

    // Serves `body` at `path` with the ETag (none: answered whole each time).
    void publish(const QString& path, const QByteArray& body, const QByteArray& etag = {}) {
        routes_.insert(path, Route{body, etag, {}, {}});
    }
    // Redirects `path` to `target` with the status (301, 302, 308).
    void redirect(const QString& path, int status, const QString& target) {
        routes_.insert(path, Route{{},
                                   {},
                                   {},
                                   "HTTP/1.1 " + QByteArray::number(status) +
                                       " Redirect\r\nLocation: " + target.toUtf8() +
                                       "\r\nContent-Length: 0\r\n\r\n"});
    }
    // Answers `path` with exactly these bytes (none: never answers), and
    // hangs up after them when `close`.
    void raw(const QString& path, const QByteArray& response, bool close = false) {
        routes_.insert(path, Route{{}, {}, true, response, close});
    }

    // Asks for this user and password (Basic) before it answers `path`.
    void protect(const QString& path, const QByteArray& user, const QByteArray& password) {
        credentials_.insert(path, "Basic " + (user + ':' + password).toBase64());
    }

    QString url(const QString& path) const { return server_.url(path); }
    quint16 port() const { return server_.port(); }
    // The request heads for a path, in order.
    QList<QByteArray> headsFor(const QString& path) const {
        QList<QByteArray> out;
        for (const QByteArray& head : server_.heads)
            if (pathOf(head) == path) out << head;
        return out;
    }
    // A header of a request head; empty when it has none.
    static QByteArray header(const QByteArray& head, const QByteArray& name) {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }

private:
    static QString pathOf(const QByteArray& head) {
        return QString::fromUtf8(head.left(head.indexOf('\r'))).section(u' ', 1, 1);
    }

    struct Route {
        QByteArray body;
        QByteArray etag;
        bool isRaw = false;
        QByteArray response;
        bool closes = false;
    };

    QByteArray answer(const QByteArray& head) const {
        const QString path = pathOf(head);
        if (credentials_.contains(path) && header(head, "Authorization") != credentials_[path])
            return reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"feeds\"\r\n");
        const auto route = routes_.constFind(path);
        if (route == routes_.constEnd()) return reply(404, "Not Found");
        if (route->isRaw || !route->response.isEmpty()) return route->response;
        if (!route->etag.isEmpty() && header(head, "If-None-Match") == route->etag)
            return "HTTP/1.1 304 Not Modified\r\nETag: " + route->etag +
                   "\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/calendar; charset=utf-8\r\n" +
               (route->etag.isEmpty() ? QByteArray() : "ETag: " + route->etag + "\r\n") +
               "Content-Length: " + QByteArray::number(route->body.size()) + "\r\n\r\n" +
               route->body;
    }

    QHash<QString, Route> routes_;
    QHash<QString, QByteArray> credentials_;
    LoopbackServer server_;
};

}  // namespace testsupport
