/*
 * Sits between a client and the upstream server on the loopback address: reads each request, asks
 * the rule what to do with it, and either answers or drops it itself or forwards it on a fresh
 * upstream connection. Each forwarded request is rewritten to close its connection, so the whole
 * answer is everything read until the server disconnects. That answer can then be truncated,
 * garbled or delayed before it goes back.
 */
#include "support/dav/FaultProxy.h"

#include "support/LoopbackServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace synctest {

FaultProxy::FaultProxy(QUrl upstream, Rule rule, bool tls)
    : upstream_(std::move(upstream)), rule_(std::move(rule)), tls_(tls) {
    // Port 0 lets the system pick a free port, and url() reports whichever port was chosen.
    listen(QHostAddress::LocalHost, 0);
}

QUrl FaultProxy::url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort()));
}

namespace {

qsizetype contentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        // The name is 15 characters long, so "Content-Length: 42" gives " 42" and then 42. A
        // request without the header counts as having no body.
        if (l.toLower().startsWith("content-length:")) return l.mid(15).trimmed().toLongLong();
    }
    return 0;
}

// The request with "Connection: close", so that each answer ends with the connection.
QByteArray closing(const QByteArray& head, const QByteArray& body) {
    QByteArray out;
    // Drops the blank line and any connection or keep-alive header, and ends each kept line with
    // CRLF. A single Connection: close then goes before the blank line.
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l.toLower().startsWith("connection:") ||
            l.toLower().startsWith("keep-alive:"))
            continue;
        out += l + "\r\n";
    }
    return out + "Connection: close\r\n\r\n" + body;
}

}  // namespace

void FaultProxy::incomingConnection(qintptr descriptor) {
    QTcpSocket* client = nullptr;
    if (tls_) {
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        s->setLocalCertificate(QSslCertificate(QByteArray(testsupport::kCertificate)));
        s->setPrivateKey(QSslKey(QByteArray(testsupport::kKey), QSsl::Rsa));
        s->startServerEncryption();
        client = s;
    } else {
        client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
        *buffer += client->readAll();
        // Waits for the end of the head and then for its whole body: a 100-byte head with
        // Content-Length 20 needs 100 + 4 + 20 = 124 bytes. Only the first complete request is
        // taken, and any bytes after it stay in the buffer.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        const qsizetype length = contentLength(head);
        if (buffer->size() < end + 4 + length) return;
        const QByteArray body = buffer->mid(end + 4, length);
        buffer->remove(0, end + 4 + length);
        // The request line splits on spaces into method and path; value() gives empty arrays when
        // the line has fewer parts.
        const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
        ++requests;
        if (onRequest) onRequest(first.value(0), body);
        handle(client, closing(head, body), first.value(0), first.value(1));
    });
}

void FaultProxy::handle(QTcpSocket* client, const QByteArray& request, const QByteArray& method,
                        const QByteArray& path) {
    // Without a rule every request passes. Drop, Silence and Status are settled here without
    // reaching the server, so before and after never run for them.
    const Fault fault = rule_ ? rule_(method, path) : Fault{};
    if (fault.kind == Fault::Kind::Drop) {
        client->abort();
        return;
    }
    if (fault.kind == Fault::Kind::Silence) return;  // never answers
    if (fault.kind == Fault::Kind::Status) {
        QByteArray extra;
        if (!fault.location.isEmpty()) extra = "Location: " + fault.location + "\r\n";
        client->write("HTTP/1.1 " + QByteArray::number(fault.status) + " Fault\r\n" + extra +
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    if (fault.before) fault.before();
    const bool secure = upstream_.scheme() == QLatin1String("https");
    QTcpSocket* server = nullptr;
    if (secure) {
        auto* s = new QSslSocket(this);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The request is written only once the upstream handshake is done, and the upstream
        // certificate is not checked.
        connect(s, &QSslSocket::encrypted, s, [s, request] { s->write(request); });
        server = s;
    } else {
        server = new QTcpSocket(this);
        connect(server, &QTcpSocket::connected, server,
                [server, request] { server->write(request); });
    }
    auto answer = std::make_shared<QByteArray>();
    // The client socket deletes itself on disconnect, so the send checks this guarded pointer.
    QPointer<QTcpSocket> to(client);
    connect(server, &QTcpSocket::readyRead, server,
            [server, answer] { *answer += server->readAll(); });
    connect(server, &QTcpSocket::disconnected, this, [this, server, answer, to, fault] {
        *answer += server->readAll();
        server->deleteLater();
        if (fault.after) fault.after();
        QByteArray out = *answer;
        const qsizetype end = out.indexOf("\r\n\r\n");
        // Keeps the head and half the body: for a head ending at 200 in a 300-byte answer, the
        // body is 96 bytes, so 200 + 4 + 48 = 252 bytes are kept.
        if (fault.kind == Fault::Kind::Truncate)
            out = out.left(end + 4 + (out.size() - end - 4) / 2);
        // Keeps every header but Content-Length and swaps the body for an XML text that breaks
        // off, with a length that matches it.
        if (fault.kind == Fault::Kind::Garbage && end >= 0) {
            QByteArray head = out.left(end);
            QByteArray kept;
            for (const QByteArray& line : head.split('\n'))
                if (!line.trimmed().toLower().startsWith("content-length:"))
                    kept += line.trimmed() + "\r\n";
            const QByteArray junk =
                "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"><response><href>";
            out = kept + "Content-Length: " + QByteArray::number(junk.size()) + "\r\n\r\n" + junk;
        }
        auto send = [to, out] {
            if (!to) return;
            to->write(out);
            to->disconnectFromHost();
        };
        if (fault.kind == Fault::Kind::Delay)
            QTimer::singleShot(fault.delayMs, this, send);
        else
            send();
    });
    // A server that is away: the client's connection ends at once, as it would
    // without the proxy.
    connect(server, &QAbstractSocket::errorOccurred, this,
            [server, to](QAbstractSocket::SocketError error) {
                if (error != QAbstractSocket::ConnectionRefusedError) return;
                if (to) to->abort();
                server->deleteLater();
            });
    if (secure)
        static_cast<QSslSocket*>(server)->connectToHostEncrypted(upstream_.host(),
                                                                 quint16(upstream_.port()));
    else
        server->connectToHost(upstream_.host(), quint16(upstream_.port()));
}

}  // namespace synctest
