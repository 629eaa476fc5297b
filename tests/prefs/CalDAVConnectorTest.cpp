// The calendar-server probe against servers this test starts on the loopback
// address: name, reachability and the authenticated "OPTIONS" request, with
// its single reply and a log that keeps secrets out.

#include "platform/foundation/HttpRequest.h"
#include "platform/foundation/Log.h"
#include "prefs/CalDAVConnector.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <optional>

using testsupport::LoopbackServer;
using testsupport::reply;
using testsupport::waitUntil;

namespace {

using testsupport::TrustedCertificate;

// The password each config gets unless a test passes another; the log test asserts it is never
// written to the log.
const QString kPassword = QStringLiteral("s3cret-Pw");
// Sent by basicAccount in an X-Secret header only after a good login, so the log test can see that
// the header's name is logged but not its value.
const QByteArray kHeaderValue = "hidden-header-value";

// Points the config at the loopback server's port with path /cal/ and user anna; `ssl` picks
// https, and a different password provokes a refused login.
CalDAVConf confFor(const LoopbackServer& server, bool ssl, const QString& password = kPassword) {
    CalDAVConf conf;
    conf.setServer(QStringLiteral("127.0.0.1"));
    conf.setPort(server.port());
    conf.setPath(QStringLiteral("/cal/"));
    conf.setUser(QStringLiteral("anna"));
    conf.setPassword(password);
    conf.setUsesSSL(ssl);
    return conf;
}

// Asks for Basic credentials and takes exactly anna's.
QByteArray basicAccount(const QByteArray& head) {
    // The exact header a client sends for anna and kPassword: "Basic " plus Base64 of
    // "anna:password". Any other password, or no header at all, falls through to the 401
    // challenge.
    const QByteArray good =
        "Authorization: Basic " + QByteArray("anna:" + kPassword.toUtf8()).toBase64();
    if (head.contains(good)) return reply(200, "OK", "X-Secret: " + kHeaderValue + "\r\n");
    return reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"cal\"\r\n");
}

// Runs one check to its end and a little beyond; every reply it gave.
QStringList check(const CalDAVConf& conf) {
    // The reply is tied to this receiver, which lives only for this call, so every reply counted
    // must arrive before the function returns.
    QObject receiver;
    QStringList replies;
    CalDAVConnector* connector = CalDAVConnector::connectorForConfig(conf);
    connector->startCheckingConnectionAndReplyTo(&receiver,
                                                 [&](const QString& m) { replies << m; });
    // The first reply must come within waitUntil's limit of 20; after that the function still
    // waits, so a second reply would show up in the returned list.
    EXPECT_TRUE(waitUntil([&] { return !replies.isEmpty(); }, 20));
    // Whatever the request still does must not reply again: it has done all
    // once it has stopped and let its connection go.
    EXPECT_TRUE(waitUntil([&] {
        // No HttpRequest child counts as finished; otherwise the request must have stopped and
        // hold no children, since a live connection would still be one.
        const auto* request = connector->findChild<foundation::HttpRequest*>();
        return !request || (!request->isRunning() && request->findChildren<QObject*>().isEmpty());
    }));
    // Drops the connector for this server so the next check, even at the same address, is built
    // from its own conf; connectorForConfig would otherwise hand back the first connector with the
    // first conf.
    CalDAVConnector::decommissionConnectorForServer(conf.server(), false);
    return replies;
}

// Turns a callback-style probe into a value: an empty optional if the handler did not run within
// the wait, else the bool it was given.
std::optional<bool> answer(const std::function<void(CalDAVConnector::BoolHandler)>& probe) {
    std::optional<bool> result;
    probe([&](bool r) { result = r; });
    // The wait's own result is ignored; a timeout leaves the optional unset, which then compares
    // unequal to both true and false.
    waitUntil([&] { return result.has_value(); }, 20);
    return result;
}

}  // namespace

// Over plain http a 200 gives an empty reply (success), a 404 a generic error, and a Basic
// challenge a message telling the user to use SSL.
TEST(CalDAVConnector, RepliesOverPlainHttp) {
    struct Case {
        QByteArray response;
        QString reply;
    };
    const Case cases[] = {
        {reply(200, "OK"), QString()},
        {reply(404, "Not Found"), QStringLiteral("HTTP error code.")},
        {reply(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"cal\"\r\n"),
         QStringLiteral("the server asks for the password unencrypted, please use SSL.")},
    };
    for (const Case& c : cases) {
        LoopbackServer server([&](const QByteArray&) { return c.response; });
        EXPECT_EQ(check(confFor(server, false)), QStringList{c.reply})
            << c.response.left(12).data();
        ASSERT_FALSE(server.heads.isEmpty());
        EXPECT_TRUE(server.heads.first().startsWith("OPTIONS /cal/ HTTP/1.1"));
        // No request over plain http carries credentials, not even after the 401 challenge.
        for (const QByteArray& head : server.heads) EXPECT_FALSE(head.contains("Authorization"));
    }
}

// TrustedCertificate makes the loopback server's certificate accepted for this scope, so the https
// check gets as far as the challenge.
TEST(CalDAVConnector, AnswersTheChallengeOverTrustedHttpsAndKeepsSecretsOutOfTheLog) {
    TrustedCertificate trust;
    foundation::LogCapture log;
    LoopbackServer server(basicAccount, true);
    EXPECT_EQ(check(confFor(server, true)), QStringList{QString()});
    // Two heads: the first without credentials, answered 401, then the retry with them.
    ASSERT_EQ(server.heads.size(), 2);
    EXPECT_TRUE(server.heads.at(1).contains("Authorization: Basic"));

    // A refused credential: one reply, though the server would go on asking.
    EXPECT_EQ(check(confFor(server, true, QStringLiteral("wrong"))),
              QStringList{QStringLiteral("authentication failed.")});

    // Header names reach the log; the password, the refused password, the header's value and the
    // challenge text must not.
    EXPECT_TRUE(log.contains(QStringLiteral("URL response 200 header fields:")));
    EXPECT_TRUE(log.contains(QStringLiteral("X-Secret")));
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(log.contains(QStringLiteral("wrong")));
    EXPECT_FALSE(log.contains(QString::fromLatin1(kHeaderValue)));
    EXPECT_FALSE(log.contains(QStringLiteral("Basic realm")));
}

// A server that asks for anna's login and, once it has it, sends the request
// on with `status` to `location`.
LoopbackServer::Answer redirectingAccount(int status, const QByteArray& location) {
    // Requests without a good login still get basicAccount's 401, so the redirect is only ever
    // seen after the credential was sent to this server.
    return [status, location](const QByteArray& head) {
        const QByteArray answer = basicAccount(head);
        if (!answer.startsWith("HTTP/1.1 200")) return answer;
        return reply(status, "Redirect", "Location: " + location + "\r\n");
    };
}

TEST(CalDAVConnector, ARedirectToAnotherOriginIsNotFollowedAndGetsNoCredential) {
    TrustedCertificate trust;
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        LoopbackServer elsewhere([](const QByteArray&) { return reply(200, "OK"); }, true);
        const QByteArray target = elsewhere.url(QStringLiteral("/steal/")).toLatin1();
        LoopbackServer server(redirectingAccount(status, target), true);
        EXPECT_EQ(check(confFor(server, true)),
                  QStringList{QStringLiteral("the server redirects to another server "
                                             "(https://127.0.0.1:%1); the password is not sent "
                                             "there.")
                                  .arg(elsewhere.port())});
        // The login went to the server it was typed for, and nowhere else.
        ASSERT_EQ(server.heads.size(), 2);
        EXPECT_TRUE(server.heads.at(1).contains("Authorization: Basic"));
        // The other server must not even have been connected to, let alone sent the login.
        EXPECT_EQ(elsewhere.connections, 0);
        EXPECT_TRUE(elsewhere.heads.isEmpty());
    }
}

TEST(CalDAVConnector, ARedirectWithinTheServerKeepsOptionsAndTheLogin) {
    TrustedCertificate trust;
    // Every redirect status, 301, 302 and 303 included, must keep the request as OPTIONS.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        LoopbackServer* self = nullptr;
        LoopbackServer server(
            [&](const QByteArray& head) {
                // Requests arrive as /cal/, then /hop/, then /moved/; only /moved/ gets a 200, and
                // only with the login.
                if (head.startsWith("OPTIONS /moved/ ")) return basicAccount(head);
                // Once to a path, once to the same origin spelt out in full.
                if (head.startsWith("OPTIONS /cal/ "))
                    return redirectingAccount(status, "/hop/")(head);
                // Any other path, here /hop/, is sent by absolute URL to this same server.
                return redirectingAccount(status,
                                          self->url(QStringLiteral("/moved/")).toLatin1())(head);
            },
            true);
        // Set after construction because the handler needs the server's own URL; it is
        // dereferenced only when a request arrives, after this line.
        self = &server;
        EXPECT_EQ(check(confFor(server, true)), QStringList{QString()});
        // Four heads: /cal/ without and then with the login, then /hop/ and /moved/, each already
        // carrying it.
        ASSERT_EQ(server.heads.size(), 4);
        EXPECT_TRUE(server.heads.at(2).startsWith("OPTIONS /hop/ HTTP/1.1"));
        EXPECT_TRUE(server.heads.at(3).startsWith("OPTIONS /moved/ HTTP/1.1"));
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(server.heads.at(i).contains("Authorization: Basic"));
    }
}

// A plain-http server answering the first OPTIONS directly: 204 counts as success, a 302 without
// Location as an HTTP error, and a Location elsewhere is reported, not followed.
TEST(CalDAVConnector, OnlyTheAnswerToOptionsItselfCounts) {
    struct Case {
        QByteArray response;
        QString reply;
    };
    const Case cases[] = {
        {reply(204, "No Content"), QString()},
        {reply(302, "Found"), QStringLiteral("HTTP error code.")},  // no target given
        {reply(302, "Found", "Location: http://127.0.0.1:1/login\r\n"),
         QStringLiteral("the server redirects to another server (http://127.0.0.1:1); the "
                        "password is not sent there.")},
        {reply(302, "Found", "Location: https://127.0.0.1:%1/cal/\r\n"),
         QStringLiteral("the server redirects to another server (https://127.0.0.1:%1); the "
                        "password is not sent there.")},
    };
    for (const Case& c : cases) {
        LoopbackServer* self = nullptr;
        LoopbackServer server([&](const QByteArray&) {
            // Fills %1 with the server's own port, so the last case points to the same host and
            // port over https; the differing scheme still makes it another server.
            return QByteArray(c.response).replace("%1", QByteArray::number(self->port()));
        });
        self = &server;
        const QString want =
            c.reply.contains(QLatin1String("%1")) ? c.reply.arg(server.port()) : c.reply;
        EXPECT_EQ(check(confFor(server, false)), QStringList{want}) << c.response.left(40).data();
        // One head in every case, so no redirect was followed.
        EXPECT_EQ(server.heads.size(), 1);
    }
}

// Without TrustedCertificate the https handshake fails, giving "connection failed." and never
// sending a credential.
TEST(CalDAVConnector, AnUntrustedCertificateFails) {
    LoopbackServer server(basicAccount, true);
    EXPECT_EQ(check(confFor(server, true)), QStringList{QStringLiteral("connection failed.")});
    for (const QByteArray& head : server.heads) EXPECT_FALSE(head.contains("Authorization"));
}

TEST(CalDAVConnector, NameAndReachability) {
    LoopbackServer server([](const QByteArray&) { return reply(200, "OK"); });
    QObject context;
    CalDAVConf open = confFor(server, false);
    EXPECT_EQ(answer([&](auto done) { CalDAVConnector::serverValid(open, &context, done); }), true);
    EXPECT_EQ(answer([&](auto done) { CalDAVConnector::serverReachable(open, &context, done); }),
              true);

    CalDAVConf closed = open;
    // A port nothing listens on, so reachability answers false.
    closed.setPort(testsupport::closedPort());
    EXPECT_EQ(answer([&](auto done) { CalDAVConnector::serverReachable(closed, &context, done); }),
              false);

    foundation::LogCapture log;
    for (const QString& name : {QStringLiteral("no-such-calendar-host.invalid"), QString()}) {
        CalDAVConf unknown = open;
        unknown.setServer(name);
        EXPECT_EQ(answer([&](auto done) { CalDAVConnector::serverValid(unknown, &context, done); }),
                  false);
    }
    // Across the unresolvable .invalid name and the empty name the message appears once, so one of
    // the two is rejected without it.
    EXPECT_EQ(log.count(QStringLiteral("could not be found")), 1);

    CalDAVConf unset = open;
    unset.setPort(0);
    answer([&](auto done) { CalDAVConnector::serverReachable(unset, &context, done); });
    // serverReachable writes the default into the caller's conf: a zero port becomes 80 with SSL
    // off.
    EXPECT_EQ(unset.port(), 80);
}

// Connectors are kept per server name only; the .invalid host means no network is used.
TEST(CalDAVConnector, OneConnectorPerServerUntilDecommissioned) {
    CalDAVConf first;
    first.setServer(QStringLiteral("cal.example.invalid"));
    first.setUser(QStringLiteral("first"));
    CalDAVConf second = first;
    second.setUser(QStringLiteral("second"));

    CalDAVConnector* connector = CalDAVConnector::connectorForConfig(first);
    // A conf for the same server with another user gets the same connector, which keeps the first
    // conf.
    EXPECT_EQ(CalDAVConnector::connectorForConfig(second), connector);
    EXPECT_EQ(connector->conf().user(), QStringLiteral("first"));
    EXPECT_EQ(CalDAVConnector::connectorForServer(first.server()), connector);
    CalDAVConnector::decommissionConnectorForServer(first.server(), true);
    // After decommissioning, the lookup by server name finds nothing.
    EXPECT_EQ(CalDAVConnector::connectorForServer(first.server()), nullptr);
}
