// The network probes of the account check, against servers this test starts
// on the loopback address: host look-ups, TCP reachability over IPv4 and IPv6,
// and HTTP requests with their statuses, authentication challenges, timeouts
// and TLS refusals. Nothing leaves the machine.

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/HttpRequest.h"
#include "platform/foundation/NetworkProbe.h"
#include "platform/foundation/SystemInfo.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace foundation;
using testsupport::closedPort;
using testsupport::LoopbackServer;
using testsupport::reply;
using testsupport::waitUntil;

namespace {

// Runs the request to its end; the answer.
HttpRequest::Response run(HttpRequest& request) {
    // The handler copies the response into this local; it stays empty until the request calls
    // back.
    std::optional<HttpRequest::Response> answer;
    request.start([&](const HttpRequest::Response& r) { answer = r; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 20));
    if (answer) return *answer;
    // Without an answer a response with Error::Other is returned, so the caller's checks fail too
    // instead of reading an empty optional.
    HttpRequest::Response none;
    none.error = HttpRequest::Error::Other;
    return none;
}

// Runs one reachability probe through the passed function and returns its answer, or nothing if
// none came within the wait.
std::optional<bool> reachable(const std::function<void(NetworkProbe::ReachableHandler)>& probe) {
    std::optional<bool> answer;
    probe([&](bool r) { answer = r; });
    // Checked right after the call: a probe must answer later, never from inside the call, even
    // when it could fail at once as with port 0 or an empty host.
    EXPECT_FALSE(answer.has_value()) << "answered before the caller returned";
    waitUntil([&] { return answer.has_value(); }, 20);
    return answer;
}

}  // namespace

TEST(SystemInfo, NamesTheUserAndTheMachine) {
    EXPECT_FALSE(SystemInfo::userName().isEmpty());
    EXPECT_FALSE(SystemInfo::fullUserName().isEmpty());
    EXPECT_FALSE(SystemInfo::fullUserName().contains(QLatin1Char(',')));
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // localHostName is the host name up to its first dot: a host named box.lan gives box.
    EXPECT_EQ(SystemInfo::localHostName(), QString::fromLocal8Bit(host).section('.', 0, 0));
    EXPECT_FALSE(SystemInfo::localHostName().contains(QLatin1Char('.')));
}

// Each name is looked up asynchronously; literal addresses and localhost resolve, while empty,
// blank and unresolvable names give an empty list.
TEST(NetworkProbe, LooksUpHostsWithoutBlocking) {
    struct Case {
        QString name;
        bool found;
    };
    const Case cases[] = {
        {QStringLiteral("localhost"), true}, {QStringLiteral("127.0.0.1"), true},
        {QStringLiteral("::1"), true},       {QString(), false},
        {QStringLiteral("   "), false},      {QStringLiteral("no-such-host.invalid"), false},
    };
    for (const Case& c : cases) {
        std::optional<QList<QHostAddress>> answer;
        NetworkProbe::lookUpHost(c.name, 10, nullptr,
                                 [&](const QList<QHostAddress>& a) { answer = a; });
        // No answer right after the call, even for the empty name: the look-up never answers from
        // inside lookUpHost.
        EXPECT_FALSE(answer.has_value()) << c.name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20)) << c.name.toStdString();
        // A non-empty address list counts as found; names under .invalid never resolve.
        EXPECT_EQ(!answer->isEmpty(), c.found) << c.name.toStdString();
    }
}

TEST(NetworkProbe, ReachabilityOverIPv4AndIPv6) {
    // This server accepts connections, but its responder returns no bytes, which is enough for a
    // reachability check.
    LoopbackServer v4([](const QByteArray&) { return QByteArray(); });
    ASSERT_TRUE(v4.isListening());
    // closedPort gives a port nothing listens on, so connecting there is refused.
    const quint16 closed = closedPort();
    const QHostAddress local4(QHostAddress::LocalHost);

    EXPECT_EQ(reachable([&](auto done) {
                  NetworkProbe::checkReachable(QStringLiteral("127.0.0.1"), v4.port(), 5, nullptr,
                                               done);
              }),
              true);
    // heads records what the server received; staying empty shows the probe only connects.
    EXPECT_EQ(v4.heads.size(), 0) << "nothing is sent";
    EXPECT_EQ(reachable([&](auto done) {
                  NetworkProbe::checkReachable(QStringLiteral("127.0.0.1"), closed, 5, nullptr,
                                               done);
              }),
              false);
    // Every address refuses.
    EXPECT_EQ(reachable([&](auto done) {
                  // With a list of addresses, the probe answers false when all of them refuse.
                  NetworkProbe::checkReachable(QList<QHostAddress>{local4, local4}, closed, 5,
                                               nullptr, done);
              }),
              false);
    // Port 0 and an empty host are refused too, though still answered asynchronously, as the
    // reachable helper checks.
    EXPECT_EQ(reachable([&](auto done) {
                  NetworkProbe::checkReachable(QStringLiteral("127.0.0.1"), 0, 5, nullptr, done);
              }),
              false);
    EXPECT_EQ(reachable([&](auto done) {
                  NetworkProbe::checkReachable(QString(), v4.port(), 5, nullptr, done);
              }),
              false);

    LoopbackServer v6([](const QByteArray&) { return QByteArray(); }, false,
                      QHostAddress::LocalHostIPv6);
    if (!v6.isListening()) GTEST_SKIP() << "no IPv6 loopback here";
    EXPECT_EQ(reachable([&](auto done) {
                  NetworkProbe::checkReachable(QStringLiteral("::1"), v6.port(), 5, nullptr, done);
              }),
              true);
    // An IPv6 address that refuses, then the IPv4 one that accepts, in one probe.
    EXPECT_EQ(reachable([&](auto done) {
                  // After the first address fails, the probe goes on to the next one, and a single
                  // accepting address is enough for true.
                  NetworkProbe::checkReachable(
                      QList<QHostAddress>{QHostAddress(QHostAddress::LocalHostIPv6), local4},
                      v4.port(), 5, nullptr, done);
              }),
              true);
}

TEST(NetworkProbe, AnswersOnTheMainThreadWhenStartedElsewhereAndNotAfterItsContextWent) {
    LoopbackServer server([](const QByteArray&) { return QByteArray(); });
    std::optional<bool> onMain;
    // The probe starts on a thread that ends before any answer; the handler still runs, and on the
    // main thread.
    std::thread([&] {
        NetworkProbe::checkReachable(QStringLiteral("127.0.0.1"), server.port(), 5, nullptr,
                                     [&](bool r) { onMain = r && isMainThread(); });
    }).join();
    ASSERT_TRUE(waitUntil([&] { return onMain.has_value(); }, 20));
    EXPECT_TRUE(*onMain);

    bool called = false;
    // A context deleted before the probe finishes must keep its handler from being called at all.
    auto* context = new QObject;
    NetworkProbe::checkReachable(QStringLiteral("127.0.0.1"), server.port(), 5, context,
                                 [&](bool) { called = true; });
    delete context;
    // running counts probes still in flight; once it is zero this probe has ended without calling
    // the handler.
    ASSERT_TRUE(waitUntil([] { return NetworkProbe::running() == 0; }, 20));
    EXPECT_FALSE(called);
}

TEST(HttpRequest, StatusesAndTransportFailures) {
    // The responder chooses by the request head: a request for /missing gets 404, any other gets
    // 200 with a DAV header.
    LoopbackServer server([](const QByteArray& head) {
        if (head.startsWith("OPTIONS /missing")) return reply(404, "Not Found");
        return reply(200, "OK", "DAV: 1, calendar-access\r\n");
    });
    {
        HttpRequest r(QUrl(server.url()), "OPTIONS");
        const auto answer = run(r);
        EXPECT_EQ(answer.error, HttpRequest::Error::None);
        EXPECT_EQ(answer.status, 200);
        // Header look-up ignores case, so "dav" finds DAV, while headerNames keeps the spelling
        // the server sent.
        EXPECT_EQ(answer.header("dav"), QByteArray("1, calendar-access"));
        EXPECT_TRUE(answer.headerNames().contains(QStringLiteral("DAV")));
        ASSERT_EQ(server.heads.size(), 1);
        EXPECT_TRUE(server.heads[0].startsWith("OPTIONS /cal/ HTTP/1.1"));
        // No handler was set and no challenge came, so no credentials are sent.
        EXPECT_FALSE(server.heads[0].contains("Authorization"));
    }
    {
        HttpRequest r(QUrl(server.url(QStringLiteral("/missing"))), "OPTIONS");
        const auto answer = run(r);
        EXPECT_EQ(answer.error, HttpRequest::Error::None);
        EXPECT_EQ(answer.status, 404);
    }
    {
        // A refused connection is a transport error, and status stays 0 because no response
        // arrived.
        HttpRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), "OPTIONS");
        const auto answer = run(r);
        EXPECT_EQ(answer.error, HttpRequest::Error::ConnectionRefused);
        EXPECT_EQ(answer.status, 0);
    }
}

TEST(HttpRequest, ASlowServerHitsTheTimeoutAndLateAnswersAreDropped) {
    LoopbackServer silent([](const QByteArray&) { return QByteArray(); });
    HttpRequest r(QUrl(silent.url()), "OPTIONS");
    // A timeout well under the test's own wait; the silent server never replies, so it must
    // expire.
    r.setTimeout(0.5);
    int answers = 0;
    std::optional<HttpRequest::Response> answer;
    r.start([&](const HttpRequest::Response& a) {
        ++answers;
        answer = a;
    });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20));
    EXPECT_EQ(answer->error, HttpRequest::Error::TimedOut);
    // The request did reach the server: it is the response that timed out, not the connection.
    EXPECT_EQ(silent.heads.size(), 1);
    // Nothing more can come once the connection to the server is gone.
    ASSERT_TRUE(waitUntil([&] { return r.findChildren<QObject*>().isEmpty(); }));
    EXPECT_EQ(answers, 1);

    // Cancelled: no answer at all.
    HttpRequest c(QUrl(silent.url()), "OPTIONS");
    bool called = false;
    c.start([&](const HttpRequest::Response&) { called = true; });
    // Cancelled straight after start, before any queued work for it has run.
    c.cancel();
    // Whatever the aborted connection had queued has run.
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_FALSE(called);
    EXPECT_FALSE(c.isRunning());
}

TEST(HttpRequest, BasicChallengeOverPlainHttpIsRefusedWithNothingSent) {
    LoopbackServer server([](const QByteArray&) {
        return reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"cal\"\r\n");
    });
    HttpRequest r(QUrl(server.url()), "OPTIONS");
    int asked = 0;
    // The handler would hand out a password; it must never be asked, since Basic over plain http
    // would carry it in readable form.
    r.setChallengeHandler([&](const HttpRequest::Challenge&) {
        ++asked;
        return HttpRequest::Credential{QStringLiteral("anna"), QStringLiteral("secret")};
    });
    // LogCapture records logging while the request runs, so the test can show that neither the
    // password nor the realm was logged.
    foundation::LogCapture log;
    const auto answer = run(r);
    EXPECT_EQ(answer.error, HttpRequest::Error::InsecureAuthentication);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(asked, 0);
    // One request only: no retry with an Authorization header followed the refused challenge.
    ASSERT_EQ(server.heads.size(), 1);
    EXPECT_FALSE(server.heads[0].contains("Authorization"));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    EXPECT_FALSE(log.contains(QStringLiteral("realm")));
}

TEST(HttpRequest, DigestChallengesCarryTheCountOfEarlierFailures) {
    // Refuses every credential: the handler sees the failures count up.
    LoopbackServer server([](const QByteArray&) {
        return reply(401, "Unauthorized",
                     "WWW-Authenticate: Digest realm=\"cal\", nonce=\"abc\", qop=\"auth\"\r\n");
    });
    HttpRequest r(QUrl(server.url()), "OPTIONS");
    QList<int> counts;
    QStringList schemes;
    r.setChallengeHandler(
        [&](const HttpRequest::Challenge& c) -> std::optional<HttpRequest::Credential> {
            counts << c.previousFailureCount;
            schemes << c.scheme + QLatin1Char('/') + c.realm;
            // The first challenge gets a credential; the second, after that credential failed, is
            // declined, which ends the request with AuthenticationFailed.
            if (c.previousFailureCount > 0) return std::nullopt;
            return HttpRequest::Credential{QStringLiteral("anna"), QStringLiteral("secret")};
        });
    const auto answer = run(r);
    EXPECT_EQ(answer.error, HttpRequest::Error::AuthenticationFailed);
    // The rejected credential counts as one failure: 0 on the first challenge, 1 on the second.
    EXPECT_EQ(counts, (QList<int>{0, 1}));
    EXPECT_EQ(schemes.value(0), QStringLiteral("Digest/cal"));
    bool answeredDigest = false;
    for (const QByteArray& head : server.heads) {
        // Digest answers carry a hash, so the password appears in no request head.
        EXPECT_FALSE(head.contains("secret"));
        answeredDigest |= head.contains("Authorization: Digest");
    }
    EXPECT_TRUE(answeredDigest);
}

TEST(HttpRequest, ARetryWithTheCredentialThatIsTakenSucceeds) {
    // Digest over http: the server takes any answer that names the user.
    LoopbackServer server([](const QByteArray& head) {
        if (head.contains("username=\"anna\"")) return reply(200, "OK");
        return reply(401, "Unauthorized",
                     "WWW-Authenticate: Digest realm=\"cal\", nonce=\"abc\", qop=\"auth\"\r\n");
    });
    HttpRequest r(QUrl(server.url()), "OPTIONS");
    // Unlike Basic, a Digest challenge over plain http is answered, and the retry succeeds.
    r.setChallengeHandler([](const HttpRequest::Challenge&) {
        return HttpRequest::Credential{QStringLiteral("anna"), QStringLiteral("secret")};
    });
    const auto answer = run(r);
    EXPECT_EQ(answer.error, HttpRequest::Error::None);
    EXPECT_EQ(answer.status, 200);
}

TEST(HttpRequest, ASelfSignedCertificateIsRefused) {
    LoopbackServer server([](const QByteArray&) { return reply(200, "OK"); }, true);
    HttpRequest r(QUrl(server.url()), "OPTIONS");
    bool asked = false;
    r.setChallengeHandler([&](const HttpRequest::Challenge&) {
        asked = true;
        return HttpRequest::Credential{QStringLiteral("anna"), QStringLiteral("secret")};
    });
    const auto answer = run(r);
    EXPECT_EQ(answer.error, HttpRequest::Error::TlsFailed) << answer.errorText.toStdString();
    EXPECT_EQ(answer.status, 0);
    // TLS fails before any HTTP exchange, so no challenge can arise and the server receives no
    // request head.
    EXPECT_FALSE(asked);
    EXPECT_EQ(server.heads.size(), 0) << "no request goes over an untrusted connection";
}
