/*
 * Sends WebDAV requests through one lazily made QNetworkAccessManager and blocks in a local event
 * loop until every answer of a call is in, keeping at most `inFlight` replies open at once. Each
 * request travels as an Exchange that follows redirects by hand, checking scheme and origin at
 * every hop, and ends as a DavResponse whose failure kind sorts transport, TLS, size, redirect and
 * password trouble. The password goes only to the origin in the options: as a Basic credential
 * over TLS or loopback, or in answer to one challenge per reply. Certificate errors are ignored
 * only when each one's certificate matches the pinned SHA-256.
 */
#include "platform/sync/DavClient.h"

#include "platform/foundation/HttpRequest.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace calsync {

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only these two keep `movedTo` alive across a chain; a 302, 303 or 307 anywhere in it clears it.
bool isPermanent(int status) {
    return status == 301 || status == 308;
}

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Where a password may go as Basic: over TLS, or to this machine itself,
// where it never travels across a network.
bool basicAllowed(const QUrl& url) {
    if (isHttps(url)) return true;
    const QHostAddress address(url.host());
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

// True when some WWW-Authenticate header starts with "basic" and none mentions digest: "Basic
// realm=x" alone gives true, and adding a "Digest ..." header gives false.
bool offersBasicOnly(const QList<std::pair<QByteArray, QByteArray>>& headers) {
    bool basic = false;
    for (const auto& [name, value] : headers) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0) continue;
        const QByteArray v = value.trimmed().toLower();
        if (v.contains("digest")) return false;
        basic = basic || v.startsWith("basic");
    }
    return basic;
}

}  // namespace

DavRequest DavRequest::xml(const QByteArray& method, const QUrl& url, const QByteArray& body,
                           const QByteArray& depth) {
    DavRequest r{method, url, body, {}};
    r.headers.append(Header{"Content-Type", "application/xml; charset=utf-8"});
    // An empty depth leaves the header out, so the server's default depth applies.
    if (!depth.isEmpty()) r.headers.append(Header{"Depth", depth});
    return r;
}

// The first header of that name wins, case-insensitively; a missing header and an empty one both
// give an empty array.
QByteArray DavResponse::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QString DavResponse::describe() const {
    if (!error.isEmpty()) return error;
    if (status == 0) return QStringLiteral("no answer from the server");
    return QStringLiteral("the server answered %1").arg(status);
}

// Splits the hex into upper-case pairs, "ab12cd" giving "AB:12:CD"; an odd length leaves the last
// digit as a group of its own.
QString fingerprintText(const QByteArray& sha256Hex) {
    QStringList pairs;
    const QString hex = QString::fromLatin1(sha256Hex).toUpper();
    for (qsizetype i = 0; i < hex.size(); i += 2) pairs << hex.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

bool DavClient::sameOrigin(const QUrl& a, const QUrl& b) {
    return foundation::HttpRequest::sameOrigin(a, b);
}

// One request on its way, through redirects and one answer to a challenge.
struct DavClient::Exchange {
    DavRequest request;
    QUrl current;
    DavResponse response;
    int redirects = 0;
    bool moved = true;        // every redirect so far was a permanent one
    bool challenged = false;  // a challenge was answered once already
    bool done = false;
    QPointer<QNetworkReply> reply;
    size_t index = 0;  // of its request in the call
};

DavClient::DavClient(Options options) : options_(std::move(options)) {}

DavClient::~DavClient() = default;

QNetworkAccessManager& DavClient::network() {
    // Made on first use and kept for the client's life, so the challenge handler below is
    // connected once only.
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // Redirects are judged here: Qt would carry every header, the
        // password's too, wherever the server points.
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QObject::connect(network_.get(), &QNetworkAccessManager::authenticationRequired,
                         network_.get(), [this](QNetworkReply* reply, QAuthenticator* auth) {
                             // Answered once per request, and only on the
                             // password's own origin; a second challenge
                             // means the password was refused.
                             const bool first = !reply->property("zoltChallenged").toBool();
                             reply->setProperty("zoltChallenged", true);
                             // Returning leaves the authenticator empty, so the request is not
                             // tried again with the password.
                             if (!first || options_.password.isEmpty() ||
                                 !sameOrigin(reply->url(), options_.origin))
                                 return;
                             auth->setUser(options_.user);
                             auth->setPassword(options_.password);
                         });
    }
    return *network_;
}

void DavClient::start(Exchange& x) {
    std::optional<foundation::HttpRequest::Credential> basic;
    // A credential goes out with the first request only when there is a password, the transport
    // allows Basic and the URL shares the password's origin.
    if (!options_.password.isEmpty() && basicAllowed(x.current) &&
        sameOrigin(x.current, options_.origin))
        basic = foundation::HttpRequest::Credential{options_.user, options_.password};
    QNetworkRequest request = foundation::HttpRequest::guardedRequest(x.current, basic);
    // The transfer timeout is in milliseconds and clamped to 0.1–3600 seconds, 30 giving 30000 ms
    // and 0 giving 100 ms; the whole call's deadline is kept apart, in sendAll.
    request.setTransferTimeout(int(std::clamp(options_.timeoutSeconds, 0.1, 3600.0) * 1000));
    // Set after guardedRequest, so the request's own headers replace any of the same name.
    for (const auto& [name, value] : x.request.headers) request.setRawHeader(name, value);
    QNetworkReply* reply = network().sendCustomRequest(request, x.request.method, x.request.body);
    x.reply = reply;
    const qint64 limit = options_.maxBodyBytes;
    // A size announced beyond the limit is refused before anything comes
    // (Qt tells the progress only now and then).
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit] {
        bool known = false;
        const qint64 announced =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a Content-Length `known` stays false, and only the progress check below can stop
        // the body.
        if (known && announced > limit) {
            reply->setProperty("zoltTooLarge", true);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, limit](qint64 received, qint64) {
                         if (received > limit) {
                             reply->setProperty("zoltTooLarge", true);
                             reply->abort();
                         }
                     });
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
            // With no pin set the errors stand and the handshake fails.
            if (options_.trustedCertificateSha256.isEmpty()) return;
            for (const QSslError& e : errors) {
                const QByteArray digest =
                    e.certificate().digest(QCryptographicHash::Sha256).toHex();
                // Every error must carry a certificate whose hex digest equals the pin exactly;
                // toHex writes lower case, so an upper-case pin never matches, and one mismatch
                // leaves all the errors standing.
                if (e.certificate().isNull() || digest != options_.trustedCertificateSha256) return;
            }
            reply->ignoreSslErrors(errors);
        });
}

DavResponse DavClient::send(const DavRequest& request) {
    // One request, one open at a time and no callback, so the single answer is at the front.
    return std::move(sendAll({request}, 1).front());
}

std::vector<DavResponse> DavClient::sendAll(
    const std::vector<DavRequest>& requests, int inFlight,
    const std::function<void(size_t index, DavResponse& answer)>& onAnswer) {
    // A deque, since the lambdas below hold references to its elements; the index pushed is the
    // size before the push, so 0 to n-1.
    std::deque<Exchange> exchanges;
    for (const DavRequest& r : requests)
        exchanges.push_back(Exchange{r, r.url, {}, 0, true, false, false, {}, exchanges.size()});
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The deadline covers the whole call, not each request: every unfinished reply is aborted, and
    // `answered` turns the mark into a Transport failure.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        for (Exchange& x : exchanges)
            if (!x.done && x.reply) {
                x.reply->setProperty("zoltDeadline", true);
                x.reply->abort();
            }
    });
    size_t next = 0, finished = 0;
    std::function<void(Exchange&)> launch;
    // Launching the next waiting request here keeps `inFlight` requests open until the queue is
    // empty.
    auto finish = [&](Exchange& x) {
        x.done = true;
        x.response.url = x.current;
        ++finished;
        if (next < exchanges.size()) launch(exchanges[next++]);
        // The next request is on its way before this answer is looked at.
        if (onAnswer) onAnswer(x.index, x.response);
        if (finished == exchanges.size()) loop.quit();
    };
    auto answered = [&](Exchange& x, QNetworkReply* reply) {
        DavResponse& out = x.response;
        // `movedTo` survives the reset only while every hop so far was permanent: after 301 to A
        // it holds A, and once a 302 follows, `moved` is false and the final answer clears it.
        const QUrl movedTo = x.moved ? out.movedTo : QUrl();
        out = DavResponse{};
        out.movedTo = movedTo;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.headers = reply->rawHeaderPairs();
        // Both marks are checked before the body is read, since an aborted reply's body is
        // partial.
        if (reply->property("zoltTooLarge").toBool()) {
            out.failure = DavResponse::Failure::TooLarge;
            out.error = QStringLiteral("the server's answer is too large");
            out.status = 0;
            return finish(x);
        }
        if (reply->property("zoltDeadline").toBool()) {
            out.failure = DavResponse::Failure::Transport;
            out.error = QStringLiteral("the server did not answer within %1 seconds")
                            .arg(options_.deadlineSeconds);
            out.status = 0;
            return finish(x);
        }
        if (reply->isOpen()) out.body = reply->readAll();
        // A connection lost midway is no answer, whatever status came first:
        // a truncated body would pass for a whole one.
        const int code = int(reply->error());
        // Qt's codes 1–99 are connection-level errors; with a status already received the headers
        // came but the body was cut off.
        if (code > 0 && code < 100 && out.status != 0) {
            out.failure = DavResponse::Failure::Transport;
            out.error = reply->errorString();
            out.status = 0;
            return finish(x);
        }
        if (out.status == 0) {
            const auto e = reply->error();
            // UnknownNetworkError counts as TLS too; the peer's digest is returned in the same
            // lower-case hex the pin is compared with.
            const bool tls = e == QNetworkReply::SslHandshakeFailedError ||
                             e == QNetworkReply::UnknownNetworkError;
            out.failure = tls ? DavResponse::Failure::Tls : DavResponse::Failure::Transport;
            out.error = reply->errorString();
            const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
            if (tls && !peer.isNull())
                out.certificateSha256 = peer.digest(QCryptographicHash::Sha256).toHex();
            return finish(x);
        }
        if (isRedirect(out.status)) {
            const QByteArray location = out.header("Location").trimmed();
            const QUrl target = x.current.resolved(QUrl::fromEncoded(location));
            // A redirect with no Location ends as a plain 3xx answer with no failure set.
            if (location.isEmpty()) return finish(x);
            // Going from https to http is refused even when redirects elsewhere are allowed.
            if (target.isValid() && isHttps(x.current) && !isHttps(target)) {
                out.failure = DavResponse::Failure::RedirectedElsewhere;
                out.error =
                    QStringLiteral("the server sent the request to an unencrypted address (%1)")
                        .arg(target.toDisplayString(QUrl::RemoveUserInfo));
                return finish(x);
            }
            if (!target.isValid() ||
                (!sameOrigin(x.current, target) && !options_.followRedirectsElsewhere)) {
                out.failure = DavResponse::Failure::RedirectedElsewhere;
                out.error = QStringLiteral("the server sent the request to another server (%1)")
                                .arg(target.toDisplayString(QUrl::RemoveUserInfo));
                return finish(x);
            }
            // The redirect after the kMaxRedirects-th one ends the exchange.
            if (++x.redirects > kMaxRedirects) {
                out.failure = DavResponse::Failure::TooManyRedirects;
                out.error = QStringLiteral("the server redirects in circles");
                return finish(x);
            }
            x.current = target;
            x.moved = x.moved && isPermanent(out.status);
            if (x.moved) x.response.movedTo = target;
            // The same Exchange gets a new reply; the finished handler matches by `x.reply`, so
            // the old reply is no longer its own.
            return start(x);
        }
        if (out.status == 401) {
            // Only when the password could not go as Basic here and the server offers nothing else
            // is the 401 blamed on the unencrypted connection.
            if (!basicAllowed(x.current) && offersBasicOnly(out.headers) &&
                !options_.password.isEmpty()) {
                out.failure = DavResponse::Failure::InsecureAuthentication;
                out.error = QStringLiteral(
                    "the server asks for the password over an unencrypted connection");
            } else {
                out.failure = DavResponse::Failure::AuthenticationFailed;
                out.error = options_.password.isEmpty()
                                ? QStringLiteral("the server asks for a password")
                                : QStringLiteral("the server refused the user name or password");
            }
        }
        // Any other status, 4xx and 5xx alike, finishes with no failure set, and the caller reads
        // the status.
        finish(x);
    };
    launch = [&](Exchange& x) { start(x); };
    // Every reply of this call reports here; a redirect's new reply too.
    auto connection = QObject::connect(&network(), &QNetworkAccessManager::finished, &loop,
                                       [&](QNetworkReply* reply) {
                                           // Every reply is freed later, aborted ones included;
                                           // one matching no open exchange is ignored.
                                           reply->deleteLater();
                                           for (Exchange& x : exchanges)
                                               if (!x.done && x.reply == reply)
                                                   return answered(x, reply);
                                       });
    // At least one request starts even when `inFlight` is zero or negative; with no requests
    // nothing starts, the loop is skipped and the result is empty.
    const size_t first = std::min<size_t>(exchanges.size(), size_t(std::max(1, inFlight)));
    for (; next < first; ++next) launch(exchanges[next]);
    // A deadline of zero or less sets no deadline.
    if (options_.deadlineSeconds > 0)
        deadline.start(int(std::clamp(options_.deadlineSeconds, 0.1, 3600.0) * 1000));
    if (finished < exchanges.size()) loop.exec();
    // Disconnected so that replies finishing during later calls do not reach this call's dead
    // lambda.
    QObject::disconnect(connection);
    std::vector<DavResponse> out;
    out.reserve(exchanges.size());
    for (Exchange& x : exchanges) out.push_back(std::move(x.response));
    return out;
}

}  // namespace calsync
