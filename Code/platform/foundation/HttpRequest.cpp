/*
 * Runs one HTTP request and handles redirects and authentication itself. start arms one timer for
 * the whole exchange and calls send, which makes a new QNetworkAccessManager for each attempt.
 * replyFinished sorts each answer. A timeout, a transport error or any status other than a
 * redirect or 401 finishes the request. A same-origin redirect is sent again with the same
 * credential. A 401 asks the challenge handler for a credential and retries. finish stops the
 * timer, drops the reply and hands the response to the stored handler once. cancel and the
 * destructor clear that handler, so neither reports anything.
 */
#include "platform/foundation/HttpRequest.h"

#include "platform/foundation/Dispatch.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

namespace foundation {

namespace {

// The schemes and the first realm of a WWW-Authenticate value (several
// challenges may share one line, separated by commas).
struct Offer {
    // Schemes are kept in the order they were found across all WWW-Authenticate lines.
    QStringList schemes;
    QString realm;
};

Offer parseChallenges(const QList<std::pair<QByteArray, QByteArray>>& headers) {
    // A scheme is a token at the start of a line or after a comma, followed by a parameter, a
    // comma or the end. For `Digest realm="a", qop="auth", Basic realm="b"`, this gives Digest and
    // Basic, since qop is directly followed by "=". The realm taken is "a".
    static const QRegularExpression scheme(QStringLiteral(
        R"((?:^|,)\s*([A-Za-z][A-Za-z0-9!#$%&'*+.^_`|~-]*)(?=\s+[A-Za-z0-9!#$%&'*+.^_`|~-]+=|\s*$|\s*,))"));
    static const QRegularExpression realm(QStringLiteral(R"(realm\s*=\s*"([^"]*)\")"),
                                          QRegularExpression::CaseInsensitiveOption);
    Offer offer;
    for (const auto& [name, value] : headers) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0) continue;
        // Each newline-separated line of the value is parsed separately.
        for (const QString& line : QString::fromLatin1(value).split(QLatin1Char('\n'))) {
            auto it = scheme.globalMatch(line);
            while (it.hasNext()) offer.schemes << it.next().captured(1);
            const auto m = realm.match(line);
            // Only the first realm found is kept, even when later challenges name others.
            if (offer.realm.isEmpty() && m.hasMatch()) offer.realm = m.captured(1);
        }
    }
    return offer;
}

bool offers(const Offer& offer, const char* scheme) {
    return std::any_of(offer.schemes.begin(), offer.schemes.end(), [&](const QString& s) {
        return s.compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
    });
}

HttpRequest::Error errorFor(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::HostNotFoundError:
            return HttpRequest::Error::HostNotFound;
        case QNetworkReply::ConnectionRefusedError:
            return HttpRequest::Error::ConnectionRefused;
        case QNetworkReply::TimeoutError:
            return HttpRequest::Error::TimedOut;
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::UnknownNetworkError:  // what an untrusted certificate can give
            return HttpRequest::Error::TlsFailed;
        case QNetworkReply::OperationCanceledError:
            return HttpRequest::Error::Cancelled;
        default:
            return HttpRequest::Error::Other;
    }
}

// Only these statuses are followed; others, such as 304, finish as they are.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// For other schemes the default is -1, so an unset port compares as -1.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https")) return 443;
    if (scheme == QLatin1String("http")) return 80;
    return -1;
}

}  // namespace

bool HttpRequest::sameOrigin(const QUrl& a, const QUrl& b) {
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

QString HttpRequest::originText(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(url.port(defaultPort(scheme)));
}

// Turns off automatic redirects, the cache and cookies. Basic credentials go straight into the
// header: user "a" with password "b" gives "Basic YTpi".
QNetworkRequest HttpRequest::guardedRequest(const QUrl& url,
                                            const std::optional<Credential>& basic) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (basic) {
        const QByteArray pair = basic->user.toUtf8() + ':' + basic->password.toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    return request;
}

QStringList HttpRequest::Response::headerNames() const {
    QStringList names;
    for (const auto& h : headers) names << QString::fromLatin1(h.first);
    return names;
}

// Returns the first header whose name matches case-insensitively, or an empty array when none
// does.
QByteArray HttpRequest::Response::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

HttpRequest::HttpRequest(const QUrl& url, const QByteArray& method, QObject* parent)
    : QObject(parent), url_(url), method_(method) {
    // The timeout sets timedOut_ before aborting, so replyFinished reports TimedOut rather than
    // the cancellation that the abort causes.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        if (reply_) reply_->abort();
    });
}

HttpRequest::~HttpRequest() {
    // With the handler cleared first, the reply dropped below can report nothing.
    done_ = nullptr;
    dropReply();
}

void HttpRequest::start(FinishedHandler done) {
    requireMainThread("HttpRequest::start");
    // A start while the request is running is ignored.
    if (running_) return;
    running_ = true;
    timedOut_ = false;
    failures_ = 0;
    redirects_ = 0;
    current_ = url_;
    done_ = std::move(done);
    // timeout_ is taken in seconds and clamped to a day: 30 gives 30000 ms. The timer covers every
    // redirect and retry together.
    timer_.start(int(std::clamp(timeout_, 0.0, 24.0 * 3600.0) * 1000.0));
    send(std::nullopt, QString());
}

void HttpRequest::cancel() {
    done_ = nullptr;
    timer_.stop();
    running_ = false;
    dropReply();
}

void HttpRequest::dropReply() {
    if (reply_) {
        // reply_ is cleared and the reply disconnected before abort(), so the finished signal the
        // abort emits never reaches replyFinished.
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    if (network_) {
        network_->disconnect(this);
        network_->deleteLater();
        network_ = nullptr;
    }
}

void HttpRequest::send(const std::optional<Credential>& credential, const QString& scheme) {
    dropReply();
    // A fresh manager for every attempt: nothing it cached (credentials,
    // connections) carries over.
    network_ = new QNetworkAccessManager(this);
    // Redirects come back here (redirect()): Qt would copy every header, the
    // credential's too, onto a request to wherever the server points.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Kept so that redirect() can send the next attempt with the same credential and scheme.
    credential_ = credential;
    scheme_ = scheme;
    pending_.reset();
    pendingUsed_ = false;
    const bool basic = scheme.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0;
    // Qt computes the answer to any other challenge.
    if (credential && !basic) pending_ = credential;
    // Basic is sent up front in the header; any other scheme is answered through the authenticator
    // below.
    const QNetworkRequest request =
        guardedRequest(current_, basic ? credential : std::optional<Credential>());
    connect(network_, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply*, QAuthenticator* authenticator) {
                // Answered once per attempt; a second challenge within the same
                // attempt means the credential was refused, which comes back
                // here as a 401 to be counted.
                if (!pending_ || pendingUsed_) return;
                pendingUsed_ = true;
                authenticator->setUser(pending_->user);
                authenticator->setPassword(pending_->password);
            });
    reply_ = network_->sendCustomRequest(request, method_);
    connect(reply_, &QNetworkReply::finished, this,
            [this, r = reply_.data()] { replyFinished(r); });
}

void HttpRequest::replyFinished(QNetworkReply* reply) {
    // Only the current reply counts; a stale one is ignored.
    if (reply != reply_) return;
    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.headers = reply->rawHeaderPairs();
    if (reply->isOpen()) response.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    // A timeout takes precedence over whatever the reply says, and the status is forced to 0.
    if (timedOut_) {
        response.error = Error::TimedOut;
        response.status = 0;
        response.errorText = QStringLiteral("the request timed out");
        return finish(response);
    }
    // Status 0 means no HTTP answer came, so the network error decides the outcome.
    if (response.status == 0) {
        response.error = errorFor(error);
        response.errorText = reply->errorString();
        return finish(response);
    }
    if (isRedirect(response.status)) {
        if (redirect(response)) return;
        return finish(response);
    }
    if (response.status != 401) return finish(response);

    const Offer offer = parseChallenges(response.headers);
    const bool secure = current_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    QString scheme;
    // Digest is preferred over Basic, then the first scheme offered: "Negotiate, Basic" picks
    // Basic.
    if (offers(offer, "Digest"))
        scheme = QStringLiteral("Digest");
    else if (offers(offer, "Basic"))
        scheme = QStringLiteral("Basic");
    else if (!offer.schemes.isEmpty())
        scheme = offer.schemes.first();
    // Basic over plain http is refused without asking the handler, so the password never crosses
    // unencrypted.
    if (scheme == QLatin1String("Basic") && !secure) {
        response.error = Error::InsecureAuthentication;
        return finish(response);
    }
    std::optional<Credential> credential;
    // failures_ is 0 on the first challenge, which lets the handler tell a retry apart. With no
    // handler or no scheme, there is no credential and the request fails.
    if (challenge_ && !scheme.isEmpty())
        credential = challenge_(Challenge{scheme, offer.realm, failures_, current_});
    // The handler may have called cancel(), which already cleared the state; nothing is reported
    // then.
    if (!running_) return;  // the handler cancelled the request
    if (!credential) {
        response.error = Error::AuthenticationFailed;
        return finish(response);
    }
    ++failures_;
    send(credential, scheme);
}

bool HttpRequest::redirect(Response& response) {
    // A redirect with no Location finishes with its own status.
    const QByteArray location = response.header("Location").trimmed();
    if (location.isEmpty()) return false;  // nowhere to go: the answer stands
    // A relative Location is resolved against the URL just asked.
    const QUrl target = current_.resolved(QUrl::fromEncoded(location));
    if (!target.isValid() || !sameOrigin(current_, target)) {
        response.error = Error::RedirectedElsewhere;
        response.redirectTarget = target;
        response.errorText = QStringLiteral("redirected to another server");
        return false;
    }
    // Counted across the whole request; the redirect after kMaxRedirects fails.
    if (++redirects_ > kMaxRedirects) {
        response.error = Error::TooManyRedirects;
        response.errorText = QStringLiteral("too many redirects");
        return false;
    }
    current_ = target;
    send(credential_, scheme_);
    return true;
}

void HttpRequest::finish(const Response& response) {
    timer_.stop();
    running_ = false;
    dropReply();
    // The handler is moved out, and running_ is already false, so a handler that calls start()
    // again installs its new handler undisturbed.
    FinishedHandler done = std::move(done_);
    done_ = nullptr;
    if (done) done(response);
}

}  // namespace foundation
