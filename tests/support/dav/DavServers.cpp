/*
 * Runs a real CalDAV server, Radicale or Xandikos, as a child process on the loopback address, and
 * gives tests Phone, a second client that changes the server's calendars directly as another
 * device would. The DavServer constructor prepares the folder (certificate, user file), starts the
 * server, waits until it accepts connections and makes the calendar "work"; when a step fails,
 * running_ stays false and skipReason_ says why. For TLS Radicale serves https itself, while
 * Xandikos serves plain HTTP behind a FaultProxy whose port the clients use. eventIcs and
 * propertyOf build and read the iCalendar text exchanged.
 */
#include "support/dav/DavServers.h"
#include "support/dav/FaultProxy.h"

#include "support/LoopbackServer.h"

#include "platform/sync/DavXml.h"
#include "platform/sync/IcsMerge.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpSocket>

namespace synctest {

const char* nameOf(ServerKind kind) {
    return kind == ServerKind::Radicale ? "Radicale" : "Xandikos";
}

DavServer::DavServer(ServerKind kind, bool tls) : kind_(kind), tls_(tls) {
    // With a front proxy this port becomes backPort_, where the server listens, and port_ turns
    // into the proxy's, which root() puts in the https URL.
    port_ = testsupport::closedPort();
    if (tls_ && kind_ == ServerKind::Xandikos) {
        backPort_ = port_;
        front_ = std::make_unique<FaultProxy>(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(backPort_)), FaultProxy::Rule{}, true);
        port_ = front_->serverPort();
    }
    // Only Radicale reads the certificate and key files itself; a failed write keeps the server
    // from starting.
    if (tls_ && kind_ == ServerKind::Radicale) {
        QFile certificate(dir_.filePath(QStringLiteral("cert.pem")));
        QFile key(dir_.filePath(QStringLiteral("key.pem")));
        if (!certificate.open(QIODevice::WriteOnly) || !key.open(QIODevice::WriteOnly) ||
            certificate.write(testsupport::kCertificate) <= 0 ||
            key.write(testsupport::kKey) <= 0) {
            skipReason_ = QStringLiteral("cannot write the test certificate");
            return;
        }
    }
    if (kind_ == ServerKind::Radicale) {
        // Plain text to match --auth-htpasswd-encryption=plain, with the user and password that
        // user() and password() answer.
        QFile users(dir_.filePath(QStringLiteral("users")));
        if (users.open(QIODevice::WriteOnly)) users.write("alice:secret\n");
    }
    if (!start()) return;
    // The calendar that calendar() names; without it the server counts as not running although its
    // process goes on.
    if (!makeCalendar(QStringLiteral("work"), QStringLiteral("Work"),
                      QStringLiteral("#FF8800FF"))) {
        running_ = false;
        skipReason_ = QStringLiteral("the server made no calendar");
    }
}

DavServer::~DavServer() {
    stop();
}

QUrl DavServer::root() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port_));
}

// clientOptions() passes this hex digest as the trusted certificate of a TLS server.
QByteArray DavServer::certificateSha256() {
    return QSslCertificate(QByteArray(testsupport::kCertificate))
        .digest(QCryptographicHash::Sha256)
        .toHex();
}

QUrl DavServer::calendar() const {
    // The paths are absolute, so only scheme, host and port are kept from root().
    return root().resolved(QUrl(kind_ == ServerKind::Radicale
                                    ? QStringLiteral("/alice/work/")
                                    : QStringLiteral("/user/calendars/work/")));
}

QString DavServer::user() const {
    return kind_ == ServerKind::Radicale ? QStringLiteral("alice") : QStringLiteral("user");
}

QString DavServer::password() const {
    return kind_ == ServerKind::Radicale ? QStringLiteral("secret") : QString();
}

void DavServer::stop() {
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(30000);
    process_.reset();
    running_ = false;
}

bool DavServer::start() {
    const QString program = QStandardPaths::findExecutable(
        kind_ == ServerKind::Radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos"));
    // A missing program also sets installed_ false, apart from the skip reason.
    if (program.isEmpty()) {
        installed_ = false;
        skipReason_ = QStringLiteral("%1 is not installed (tools/setup.sh installs it)")
                          .arg(QLatin1String(nameOf(kind_)));
        return false;
    }
    QStringList args;
    const QString address = QStringLiteral("127.0.0.1");
    if (kind_ == ServerKind::Radicale) {
        args << QStringLiteral("--config") << QString()
             << QStringLiteral("--storage-filesystem-folder=%1")
                    .arg(dir_.filePath(QStringLiteral("data")))
             << QStringLiteral("--server-hosts=%1:%2").arg(address).arg(port_)
             << QStringLiteral("--auth-type=htpasswd")
             << QStringLiteral("--auth-htpasswd-filename=%1")
                    .arg(dir_.filePath(QStringLiteral("users")))
             << QStringLiteral("--auth-htpasswd-encryption=plain")
             << QStringLiteral("--logging-level=warning");
        if (tls_)
            args << QStringLiteral("--server-ssl=True")
                 << QStringLiteral("--server-certificate=%1")
                        .arg(dir_.filePath(QStringLiteral("cert.pem")))
                 << QStringLiteral("--server-key=%1").arg(dir_.filePath(QStringLiteral("key.pem")));
    } else {
        // Xandikos listens on the back port when a proxy fronts it; --autocreate lets it make the
        // calendar home that calendar() lies in.
        args << QStringLiteral("-d") << dir_.filePath(QStringLiteral("data"))
             << QStringLiteral("--autocreate") << QStringLiteral("-l") << address
             << QStringLiteral("-p") << QString::number(front_ ? backPort_ : port_);
    }
    process_ = std::make_unique<QProcess>();
    // Its log stays in its folder, for a person looking into a failure.
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    process_->start(program, args);
    if (!process_->waitForStarted(30000)) {
        skipReason_ = QStringLiteral("%1 did not start").arg(QLatin1String(nameOf(kind_)));
        return false;
    }
    // Ready once it accepts a connection; a loaded machine may take a while.
    QDeadlineTimer deadline(60000);
    // Each round tries to connect for up to 1 s and then waits 50 ms for the process to end, so
    // the loop stops after 60 s or as soon as the server exits.
    while (!deadline.hasExpired() && process_->state() == QProcess::Running) {
        QTcpSocket probe;
        // The probe goes past the proxy, since a connection to it would not show that the server
        // itself is up.
        probe.connectToHost(address, front_ ? backPort_ : port_);
        if (probe.waitForConnected(1000)) {
            running_ = true;
            return true;
        }
        // Also notices a server that ended (a bad option, a port taken).
        process_->waitForFinished(50);
    }
    // The skip reason carries the last 2000 bytes of the server's log, or nothing when the log
    // cannot be read.
    QFile log(dir_.filePath(QStringLiteral("server.log")));
    skipReason_ =
        QStringLiteral("%1 did not answer on port %2: %3")
            .arg(QLatin1String(nameOf(kind_)))
            .arg(port_)
            .arg(log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(2000))
                                               : QString());
    return false;
}

calsync::DavClient::Options DavServer::clientOptions() const {
    calsync::DavClient::Options o;
    o.origin = root();
    o.user = user();
    o.password = password();
    o.timeoutSeconds = 120;
    if (tls_) o.trustedCertificateSha256 = certificateSha256();
    return o;
}

bool DavServer::makeCalendar(const QString& name, const QString& displayName,
                             const QString& colorText, const QStringList& components) {
    calsync::DavClient client(clientOptions());
    // The new collection is a sibling of the work calendar: "../home/" against
    // /user/calendars/work/ gives /user/calendars/home/.
    const QUrl url = calendar().resolved(QUrl(QStringLiteral("../%1/").arg(name)));
    QByteArray comps;
    // Each component name becomes one element: VEVENT gives <c:comp name="VEVENT"/>.
    for (const QString& c : components) comps += "<c:comp name=\"" + c.toUtf8() + "\"/>";
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\" xmlns:a=\"http://apple.com/ns/ical/\">"
        "<d:set><d:prop><d:displayname>" +
        displayName.toUtf8() +
        "</d:displayname>"
        "<a:calendar-color>" +
        colorText.toUtf8() +
        "</a:calendar-color>"
        "<c:supported-calendar-component-set>" +
        comps + "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
    // MKCALENDAR must answer 201 Created; the colour is then set again by PROPPATCH, which must
    // answer 207 Multi-Status.
    if (client.send(calsync::DavRequest::xml("MKCALENDAR", url, body, {})).status != 201)
        return false;
    // Not every server takes the colour with the collection (Xandikos does not).
    const QByteArray color =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propertyupdate xmlns:d=\"DAV:\" "
        "xmlns:a=\"http://apple.com/ns/ical/\"><d:set><d:prop><a:calendar-color>" +
        colorText.toUtf8() + "</a:calendar-color></d:prop></d:set></d:propertyupdate>";
    return client.send(calsync::DavRequest::xml("PROPPATCH", url, color, {})).status == 207;
}

Phone::Phone(const DavServer& server, QUrl collection)
    : client_(server.clientOptions()), collection_(std::move(collection)) {}

QUrl Phone::urlOf(const QString& uid) const {
    return collection_.resolved(QUrl(uid + QStringLiteral(".ics")));
}

// hrefs_ holds what the last events() call saw; an event not seen there is written at its UID plus
// ".ics". Answers the reply's ok().
bool Phone::put(const QString& uid, const QByteArray& ics) {
    // Where the event lived at the last look (the sync may have put it under
    // another name).
    const QUrl url =
        hrefs_.contains(uid) ? collection_.resolved(QUrl(hrefs_.value(uid))) : urlOf(uid);
    const auto answer = client_.send(
        calsync::DavRequest{"PUT", url, ics, {{"Content-Type", "text/calendar; charset=utf-8"}}});
    return answer.ok();
}

bool Phone::remove(const QString& uid) {
    const QUrl url =
        hrefs_.contains(uid) ? collection_.resolved(QUrl(hrefs_.value(uid))) : urlOf(uid);
    return client_.send(calsync::DavRequest{"DELETE", url, {}, {}}).ok();
}

// Lists the whole collection each time, which also refreshes the hrefs put and remove use.
QByteArray Phone::get(const QString& uid) {
    return events().value(uid);
}

QList<std::pair<QString, QByteArray>> Phone::listing() {
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/><c:calendar-data/></d:prop>"
        "<c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter></c:calendar-query>";
    // A calendar-query REPORT of depth 1 asks every resource of the collection for its ETag and
    // calendar data.
    const auto answer = client_.send(calsync::DavRequest::xml("REPORT", collection_, body, "1"));
    QList<std::pair<QString, QByteArray>> out;
    QString why;
    const auto ms = calsync::davxml::parse(answer.body, &why);
    // An unparsable reply answers an empty list, as an empty collection does; resources without
    // calendar data are left out.
    if (!ms) return out;
    for (const auto& r : ms->resources) {
        const auto* data =
            r.property(calsync::davxml::key(calsync::davxml::kCalDav, "calendar-data"));
        if (data) out.append({r.href, data->text.toUtf8()});
    }
    return out;
}

QMap<QString, QByteArray> Phone::events() {
    QMap<QString, QByteArray> out;
    // The old hrefs are cleared first, so an event gone from the server is no longer addressed by
    // its old name; two resources with one UID keep the later one.
    hrefs_.clear();
    for (const auto& [href, text] : listing()) {
        const QString uid = calsync::IcsMerge::uidOf(text);
        out.insert(uid, text);
        hrefs_.insert(uid, href);
    }
    return out;
}

QMap<QString, QString> Phone::summaries() {
    QMap<QString, QString> out;
    const auto all = events();
    for (auto it = all.begin(); it != all.end(); ++it)
        out.insert(it.key(), propertyOf(*it, "SUMMARY"));
    return out;
}

QByteArray eventIcs(const QString& uid, const QString& summary, const QString& start,
                    const QString& extra) {
    // Lines end in CRLF as iCalendar requires; every event lasts one hour from `start`.
    QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Phone//EN\r\nBEGIN:VEVENT\r\nUID:" +
        uid.toUtf8() + "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:" + start.toUtf8() +
        "\r\nDURATION:PT1H\r\nSUMMARY:" + summary.toUtf8() + "\r\n";
    // `extra` goes in as given, before END:VEVENT; several properties in it must carry their own
    // line breaks.
    if (!extra.isEmpty()) text += extra.toUtf8() + "\r\n";
    return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

QString propertyOf(const QByteArray& ics, const QByteArray& name) {
    QByteArray unfolded = ics;
    // Folded lines are joined first: a line break followed by a space, or CRLF followed by a tab,
    // continues the line before.
    unfolded.replace("\r\n ", "").replace("\n ", "").replace("\r\n\t", "");
    for (const QByteArray& line : unfolded.split('\n')) {
        const QByteArray l = line.trimmed();
        // The name must be followed by ':' or ';', so SUMMARY never matches SUMMARYX; the value
        // starts after the first colon, so "SUMMARY;LANGUAGE=de:Mittag" gives "Mittag". The first
        // matching line wins.
        if (l.startsWith(name + ':') || l.startsWith(name + ';'))
            return QString::fromUtf8(l.mid(l.indexOf(':') + 1));
    }
    return {};
}

}  // namespace synctest
