#pragma once
// A small HTTP proxy of the tests' own between the sync and a real server,
// on the loopback address, that hurts chosen requests: drops the
// connection, delays, answers a status of its own, truncates or garbles the
// server's answer. It speaks plain http, or with `tls` https with the tests'
// certificate (which the system does not trust); it reaches an https server
// over TLS without checking its certificate. It runs on the main thread; the
// sync runs on its own.

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace synctest {

struct Fault {
    enum class Kind { Pass, Status, Drop, Truncate, Garbage, Delay, Silence };
    Kind kind = Kind::Pass;
    int status = 0;       // Status
    int delayMs = 0;      // Delay
    QByteArray location;  // Status: a Location header (redirects)
    // Runs before the request goes on to the server (Pass, Delay).
    std::function<void()> before;
    // Runs once the server's whole answer is in, before it is passed on
    // (Pass, Delay): the server did what was asked, the client knows nothing yet.
    std::function<void()> after;

    static Fault of(Kind kind) {
        Fault f;
        f.kind = kind;
        return f;
    }
    static Fault answer(int status, QByteArray location = {}) {
        Fault f = of(Kind::Status);
        f.status = status;
        f.location = std::move(location);
        return f;
    }
};

class FaultProxy final : public QTcpServer {
public:
    using Rule = std::function<Fault(const QByteArray& method, const QByteArray& path)>;
    FaultProxy(QUrl upstream, Rule rule, bool tls = false);
    QUrl url() const;  // the proxy's own root
    void setRule(Rule rule) { rule_ = std::move(rule); }
    int requests = 0;
    // Hears each request's method and body as it arrives (on the proxy's thread).
    std::function<void(const QByteArray& method, const QByteArray& body)> onRequest;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void handle(class QTcpSocket* client, const QByteArray& request, const QByteArray& method,
                const QByteArray& path);
    QUrl upstream_;
    Rule rule_;
    bool tls_ = false;
};

}  // namespace synctest
