#pragma once
// The real CalDAV servers the sync is tested against, each started on the
// loopback address on a port of its own with a folder of its own, and
// helpers that play "another client" (a phone) on the server.

#include "platform/sync/DavClient.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <utility>

namespace synctest {

class FaultProxy;

enum class ServerKind { Radicale, Xandikos };

const char* nameOf(ServerKind kind);

// One server process. Radicale asks for a password (alice / secret),
// Xandikos for none; each has one calendar of events ready ("Work").
class DavServer final {
public:
    // With `tls` it speaks https only, with the tests' throwaway certificate
    // for 127.0.0.1 (which the system does not trust; see certificateSha256).
    // Xandikos speaks no TLS itself: a proxy of the tests' own speaks it in
    // front of it.
    explicit DavServer(ServerKind kind, bool tls = false);
    ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    // Whether the server program is installed (a test skips without it),
    // and whether it started and answered (a test fails without it).
    bool installed() const { return installed_; }
    bool running() const { return running_; }
    QString skipReason() const { return skipReason_; }

    ServerKind kind() const { return kind_; }
    // The SHA-256 of the tests' certificate, hex.
    static QByteArray certificateSha256();
    QUrl root() const;      // what a user types
    QUrl calendar() const;  // the "Work" collection
    QString user() const;
    QString password() const;

    // Stops the process (the folder stays) and starts it again on the same port.
    void stop();
    bool start();

    // A client of the server's own (another device of the user).
    calsync::DavClient::Options clientOptions() const;
    // Makes a collection with MKCALENDAR; `components` as supported-calendar-component-set.
    bool makeCalendar(const QString& name, const QString& displayName, const QString& color,
                      const QStringList& components = {QStringLiteral("VEVENT")});

private:
    ServerKind kind_;
    bool tls_ = false;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    quint16 backPort_ = 0;  // the server's own port behind front_
    std::unique_ptr<FaultProxy> front_;
    std::unique_ptr<QProcess> process_;
    bool installed_ = true;
    bool running_ = false;
    QString skipReason_;
};

// "Another client" on a collection: events by UID, written and read with
// plain PUT, GET and DELETE, where the last listing found them (else UID +
// ".ics").
class Phone final {
public:
    Phone(const DavServer& server, QUrl collection);
    bool put(const QString& uid, const QByteArray& ics);
    bool remove(const QString& uid);
    QByteArray get(const QString& uid);
    // UID -> SUMMARY of every event in the collection.
    QMap<QString, QString> summaries();
    // The texts of every event, by UID.
    QMap<QString, QByteArray> events();
    // Every calendar object of the collection as (href, text), a UID held
    // twice included.
    QList<std::pair<QString, QByteArray>> listing();

private:
    QUrl urlOf(const QString& uid) const;
    calsync::DavClient client_;
    QUrl collection_;
    QMap<QString, QString> hrefs_;  // by UID, as the last listing found them
};

// A small event.
QByteArray eventIcs(const QString& uid, const QString& summary,
                    const QString& start = "20270105T100000Z", const QString& extra = {});
// The property's value in an iCalendar text (the first one), unfolded.
QString propertyOf(const QByteArray& ics, const QByteArray& name);

}  // namespace synctest
