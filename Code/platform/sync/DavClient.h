#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace calsync {

using Header = std::pair<QByteArray, QByteArray>;

// One WebDAV request: method, URL, body and extra headers.
struct DavRequest {
    QByteArray method;
    QUrl url;
    QByteArray body;
    QList<Header> headers;
    // PROPFIND and REPORT bodies are XML; a PUT carries iCalendar.
    static DavRequest xml(const QByteArray& method, const QUrl& url, const QByteArray& body,
                          const QByteArray& depth);
};

// The answer to one request. `error` is empty when an HTTP answer came (any
// status); otherwise it says in words why none did.
struct DavResponse {
    enum class Failure {
        None,
        Transport,               // no answer: refused, timed out, dropped
        Tls,                     // the certificate is not trusted (see certificateSha256)
        AuthenticationFailed,    // the password was refused, or none was given
        InsecureAuthentication,  // the server asks for a password over plain http
        RedirectedElsewhere,     // not followed: the password never leaves its origin
        TooManyRedirects,
        TooLarge,
    };
    Failure failure = Failure::None;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString error;
    QUrl url;  // where the answer came from, after the redirects followed
    // Where permanent redirects (301, 308) moved the request for good; empty
    // when none did, or when a temporary one came on the way.
    QUrl movedTo;
    // The SHA-256 of the certificate a Tls failure met, hex, for the user to judge.
    QByteArray certificateSha256;

    bool ok() const { return failure == Failure::None && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;  // case-insensitive
    // The failure or status in words, for an account's row.
    QString describe() const;
};

// A certificate's SHA-256 (hex) as people compare it: upper case, in pairs
// parted by colons.
QString fingerprintText(const QByteArray& sha256Hex);

// A blocking HTTP client for the sync's own thread: every call runs a local
// event loop on the calling thread until its answers are in, so a sync reads
// as plain sequential code and never touches the main thread's loop.
//
// The password goes only to the origin (scheme, host, port) it was given for:
// over https it is sent with Basic at once, over plain http never as Basic
// (it would travel readable) but to this machine's own loopback address; Digest is answered
// wherever asked. Redirects to the same origin are followed, others end the request unless
// the client is told to follow them (a published calendar's address), and then the password
// stays behind. A redirect from https to plain http is never followed. Certificates
// are checked against the system's store; one the system does not trust is accepted only when its
// SHA-256 is the one the user agreed to.
class DavClient final {
public:
    struct Options {
        QUrl origin;  // scheme, host and port the password belongs to
        QString user;
        QString password;
        QByteArray trustedCertificateSha256;  // hex; empty: only the system's trust
        double timeoutSeconds = 30;
        qint64 maxBodyBytes = qint64(256) << 20;
        // Follow redirects to other origins too, without the password.
        bool followRedirectsElsewhere = false;
        // A limit for each call as a whole (0: none), against a server that
        // sends its answer a byte at a time; `timeoutSeconds` only bounds a silence.
        double deadlineSeconds = 0;
    };
    explicit DavClient(Options options);
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    static constexpr int kMaxRedirects = 10;

    DavResponse send(const DavRequest& request);
    // Sends the requests with at most `inFlight` of them open at once; the
    // answers come in the requests' order. `onAnswer`, when given, hears each
    // answer (with its request's index) on the calling thread as soon as it
    // is in, while the others are still on their way, and may take its body.
    std::vector<DavResponse> sendAll(
        const std::vector<DavRequest>& requests, int inFlight,
        const std::function<void(size_t index, DavResponse& answer)>& onAnswer = {});

    // Whether two URLs share scheme, host and port (default ports counted).
    static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    struct Exchange;
    void start(Exchange& exchange);
    QNetworkAccessManager& network();

    Options options_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace calsync
