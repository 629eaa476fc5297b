#pragma once

#include "data/SharedHooks.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// What the model asks of the calendar-server probe for an account
// configuration (the map form of the account sheet's configuration), which
// lies in the prefs module above it. The questions answer later, on the main
// thread, unless the context object went. The program's wiring registers the
// one implementation; without one, the questions answer false and the checks
// do nothing. Main thread only.
class ServerCheckHooks : public SharedHooks<ServerCheckHooks> {
public:
    using ProbeAnswer = std::function<void(bool)>;
    using CheckReply = std::function<void(const QString& message)>;

    virtual ~ServerCheckHooks() = default;

    virtual void serverValid(const QVariantMap& conf, QObject* context, ProbeAnswer done) = 0;
    // May complete the configuration (a port of 0 becomes 80).
    virtual void serverReachable(QVariantMap& conf, QObject* context, ProbeAnswer done) = 0;
    // Starts the server check; the reply is "" for success, else a message.
    virtual void startCheck(const QVariantMap& conf, QObject* replyTo, CheckReply reply) = 0;
    // Ends the check: finished (false) or abandoned (true).
    virtual void endCheck(const QVariantMap& conf, bool abandoned) = 0;
};
