/*
 * Checks a CalDAV account in stages and keeps a registry of running connectors, keyed by server
 * name. serverValid resolves the name and serverReachable opens a TCP connection; both go through
 * NetworkProbe with kProbeTimeout and answer through a bool handler. connectorForConfig returns
 * the registered connector or creates one, and its startCheckingConnectionAndReplyTo sends an
 * OPTIONS request. Every outcome of that request passes through endConnection, which hands the
 * stored reply handler its single answer. decommissionConnectorForServer takes a connector out of
 * the registry and silences it before deletion, and ServerCheckReach adapts these static calls to
 * the map-based ServerCheckHooks interface.
 */
#include "prefs/CalDAVConnector.h"

#include "data/CalendarSources.h"
#include "platform/foundation/HttpRequest.h"
#include "platform/foundation/Localized.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NetworkProbe.h"

#include <QHash>
#include <QUrl>

namespace {

using foundation::HttpRequest;

// Server name -> its running connector. Main thread only.
QHash<QString, CalDAVConnector*>& activeConnectors() {
    // Created on first use and kept until exit. The map never deletes its connectors; an entry
    // leaves only through decommissionConnectorForServer or the connector's destructor.
    static QHash<QString, CalDAVConnector*> registry;
    return registry;
}

void logHostNotFound(const QString& server) {
    foundation::log(QStringLiteral("ERROR: host %1 could not be found").arg(server));
}

// Turns a failed response into the user's message. Only three errors have their own text, and
// every other error gets the generic one; the redirect text has its %@ filled with the origin of
// the redirect target.
QString messageFor(const HttpRequest::Response& response) {
    switch (response.error) {
        case HttpRequest::Error::AuthenticationFailed:
            return foundation::localized(
                QStringLiteral("caldavConnectionErrorAuthenticationFailed"),
                QStringLiteral("authentication failed"));
        case HttpRequest::Error::InsecureAuthentication:
            return foundation::localized(
                QStringLiteral("caldavConnectionErrorInsecureAuthentication"),
                QStringLiteral("the server asks for the password unencrypted, please use SSL"));
        case HttpRequest::Error::RedirectedElsewhere:
            return foundation::formatLocalizedWith(
                foundation::localized(
                    QStringLiteral("caldavConnectionErrorRedirectedElsewhere"),
                    QStringLiteral("the server redirects to another server (%@); the password "
                                   "is not sent there")),
                HttpRequest::originText(response.redirectTarget));
        default:
            return foundation::localized(QStringLiteral("caldavConnectionErrorGenericFailure"),
                                         QStringLiteral("connection failed"));
    }
}

}  // namespace

// The server name is copied into the callback because `conf` need not outlive the look-up.
void CalDAVConnector::serverValid(const CalDAVConf& conf, QObject* context, BoolHandler done) {
    const QString server = conf.server();
    foundation::NetworkProbe::lookUpHost(
        server, kProbeTimeout, context,
        [server, done = std::move(done)](const QList<QHostAddress>& addresses) {
            // A failure is logged only for a name that is not blank, so an empty name answers
            // false without a log line.
            if (addresses.isEmpty() && !server.trimmed().isEmpty()) logHostNotFound(server);
            done(!addresses.isEmpty());
        });
}

void CalDAVConnector::serverReachable(CalDAVConf& conf, QObject* context, BoolHandler done) {
    // A port of 0 counts as unset and is written back into `conf`, so the caller sees 80
    // afterwards.
    if (conf.port() == 0) conf.setPort(80);
    const QString server = conf.server();
    const int port = conf.port();
    // A port outside 0–65535 still gets its answer from the probe, with no address to try, instead
    // of `done` being called here.
    if (port < 0 || port > 65535) {
        foundation::log(QStringLiteral("ERROR: port %1 is not a TCP port").arg(port));
        foundation::NetworkProbe::checkReachable(QList<QHostAddress>(), 0, kProbeTimeout, context,
                                                 std::move(done));
        return;
    }
    // The range check above makes this narrowing cast lossless.
    foundation::NetworkProbe::checkReachable(server, quint16(port), kProbeTimeout, context,
                                             std::move(done));
}

CalDAVConnector* CalDAVConnector::connectorForServer(const QString& server) {
    return activeConnectors().value(server, nullptr);
}

CalDAVConnector* CalDAVConnector::connectorForConfig(const CalDAVConf& conf) {
    // The look-up goes by server name alone, so a second configuration for the same server gets
    // the running connector and its original copy of the configuration.
    if (CalDAVConnector* running = connectorForServer(conf.server())) return running;
    auto* connector = new CalDAVConnector(conf);
    activeConnectors().insert(conf.server(), connector);
    return connector;
}

void CalDAVConnector::decommissionConnectorForServer(const QString& server, bool) {
    // take() removes the entry first, so the destructor's later scan finds nothing left to erase.
    CalDAVConnector* connector = activeConnectors().take(server);
    if (!connector) return;
    // Clearing the reply handler makes any later endConnection return before replying.
    connector->killConnection();
    // Its request may be inside a callback right now.
    connector->deleteLater();
}

namespace {

// The probe as the model reaches it, on the map form of a configuration.
class ServerCheckReach final : public ServerCheckHooks {
public:
    void serverValid(const QVariantMap& conf, QObject* context, ProbeAnswer done) override {
        // The map is converted to a configuration and the answer is forwarded unchanged.
        CalDAVConnector::serverValid(CalDAVConf::fromMap(conf), context, std::move(done));
    }
    void serverReachable(QVariantMap& map, QObject* context, ProbeAnswer done) override {
        // The map is rebuilt from `conf` afterwards, so the 0-to-80 port change reaches the
        // caller's map.
        CalDAVConf conf = CalDAVConf::fromMap(map);
        CalDAVConnector::serverReachable(conf, context, std::move(done));
        map = conf.toMap();
    }
    void startCheck(const QVariantMap& conf, QObject* replyTo, CheckReply reply) override {
        // Reuses the server's running connector when there is one, otherwise registers a new one.
        CalDAVConnector::connectorForConfig(CalDAVConf::fromMap(conf))
            ->startCheckingConnectionAndReplyTo(replyTo, std::move(reply));
    }
    void endCheck(const QVariantMap& conf, bool abandoned) override {
        CalDAVConnector::decommissionConnectorForServer(CalDAVConf::fromMap(conf).server(),
                                                        abandoned);
    }
};

}  // namespace

std::shared_ptr<ServerCheckHooks> CalDAVConnector::hooks() {
    // The adapter holds no state, so each call returns a fresh one.
    return std::make_shared<ServerCheckReach>();
}

// Keeps its own copy, so later edits to the caller's configuration do not change this check.
CalDAVConnector::CalDAVConnector(const CalDAVConf& conf) : myconf(conf.copy()) {}

// The registry stores no key for this object, so the destructor scans the values. It erases the
// first match and stops, without touching the invalidated iterator.
CalDAVConnector::~CalDAVConnector() {
    for (auto it = activeConnectors().begin(); it != activeConnectors().end(); ++it)
        if (it.value() == this) {
            activeConnectors().erase(it);
            break;
        }
}

void CalDAVConnector::startCheckingConnectionAndReplyTo(QObject* replyTo, ReplyHandler reply) {
    replyTo_ = replyTo;
    replyMethod_ = std::move(reply);
    const QString text =
        QStringLiteral("%1%2:%3%4")
            .arg(myconf.usesSSL() ? QStringLiteral("https://") : QStringLiteral("http://"),
                 myconf.server())
            .arg(myconf.port())
            .arg(myconf.path());
    foundation::log(QStringLiteral("contacting %1...").arg(text));
    // request_ is a QPointer, so a request that was already destroyed reads as null and the delete
    // does nothing.
    if (request_) request_->cancel();
    delete request_;
    // Parented to the connector, so the request goes with it.
    auto* request = new HttpRequest(QUrl(text), "OPTIONS", this);
    request_ = request;
    foundation::log(QStringLiteral("request: OPTIONS %1").arg(text));
    request->setChallengeHandler([this, request](const HttpRequest::Challenge& challenge)
                                     -> std::optional<HttpRequest::Credential> {
        // The first challenge gets the stored user name and password. A later challenge means that
        // credential was refused.
        if (challenge.previousFailureCount == 0) {
            foundation::log(QStringLiteral("authenticating %1...").arg(myconf.user()));
            return HttpRequest::Credential{myconf.user(), myconf.password()};
        }
        // The credential was refused: one reply, and the request stops here.
        foundation::log(QStringLiteral("ERROR: authentication failed."));
        request->cancel();
        HttpRequest::Response refused;
        refused.error = HttpRequest::Error::AuthenticationFailed;
        // Once endConnection has replied it clears the handler, so if the cancelled request later
        // reports completion there is only a log line.
        endConnection(messageFor(refused), true);
        return std::nullopt;
    });
    request->start([this](const HttpRequest::Response& response) {
        if (response.error == HttpRequest::Error::None) {
            statusCode_ = response.status;
            foundation::log(QStringLiteral("URL response %1 header fields: %2")
                                .arg(response.status)
                                .arg(response.headerNames().join(QStringLiteral(", "))));
            // Only the OPTIONS request's own answer counts: a redirect that
            // was not followed checked nothing.
            if (response.status >= 300)
                return endConnection(
                    foundation::localized(QStringLiteral("caldavConnectionErrorHTTPErrorCode"),
                                          QStringLiteral("HTTP error code")),
                    true);
            foundation::log(QStringLiteral("connection finished loading"));
            return endConnection(QString(), false);
        }
        // A failure keeps the status only when the server actually sent one.
        if (response.status > 0) statusCode_ = response.status;
        const QString message = messageFor(response);
        foundation::log(QStringLiteral("ERROR: connection failed: %1")
                            .arg(response.errorText.isEmpty() ? message : response.errorText));
        endConnection(message, true);
    });
}

void CalDAVConnector::killConnection() {
    // Only the reply is dropped; a request in flight keeps running, and its completion finds
    // nothing to answer.
    replyTo_ = nullptr;
    replyMethod_ = nullptr;
}

void CalDAVConnector::endConnection(const QString& message, bool failed) {
    foundation::log(QStringLiteral("ending connection... error = %1")
                        .arg(failed ? message : QStringLiteral("(null)")));
    // No reply when the receiver was destroyed (replyTo_ is a QPointer) or the connector was
    // silenced.
    if (!replyTo_ || !replyMethod_) return;
    // The handler is moved out and both members are cleared before the call. A check restarted
    // from inside the reply, or a late second completion, therefore finds a clean state.
    ReplyHandler reply = std::move(replyMethod_);
    replyMethod_ = nullptr;
    replyTo_ = nullptr;
    // Failures get a trailing full stop, turning "authentication failed" into "authentication
    // failed."; success replies with an empty string.
    reply(failed ? message + QLatin1Char('.') : QString());
}
