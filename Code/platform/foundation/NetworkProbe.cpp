/*
 * Each probe is an object on the main thread, owned by the application, that answers once through
 * OneAnswer and then deletes itself. Calls from other threads are handed to the main thread first.
 * A check by name chains a Lookup into a Connector, which walks the addresses with a timer for
 * each attempt. A count of live probes lets tests wait until none is left.
 */
#include "platform/foundation/NetworkProbe.h"

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace foundation {

namespace {

int milliseconds(double seconds) {
    // Clamped before scaling so the int cannot overflow: 1.5 gives 1500, -3 gives 0, and 1e9 gives
    // 86400000.
    return int(std::clamp(seconds, 0.0, 24.0 * 3600.0) * 1000.0);
}

// Runs `start` on the main thread (at once when already there), where the
// probes' objects live and answer.
void startOnMain(std::function<void()> start) {
    if (isMainThread())
        start();
    else
        onMain(std::move(start));
}

// Who asked: a probe answers only while its context (when it had one) lives.
struct Asker {
    // A QPointer to a deleted object also reads null, so hasContext tells "no context given" apart
    // from "context gone".
    explicit Asker(QObject* context) : context(context), hasContext(context != nullptr) {}
    bool gone() const { return hasContext && !context; }
    QPointer<QObject> context;
    bool hasContext;
};

// The probes alive (main thread).
int probesRunning = 0;

// A probe running on the main thread that answers once and then deletes itself.
template <class... Args>
class OneAnswer : public QObject {
public:
    using Handler = std::function<void(Args...)>;
    OneAnswer(const Asker& asker, Handler done) : asker_(asker), done_(std::move(done)) {
        // Owned by the application so a probe still waiting is freed with it.
        setParent(QCoreApplication::instance());
        // The count falls only when deleteLater has run, so a probe counts until the event loop
        // has deleted it.
        ++probesRunning;
    }
    ~OneAnswer() override { --probesRunning; }
    OneAnswer(const OneAnswer&) = delete;
    OneAnswer& operator=(const OneAnswer&) = delete;

    void answer(Args... args) {
        // A timeout and a result can both arrive; the first one answers and the other is dropped.
        if (answered_) return;
        answered_ = true;
        // Timer and socket stop before the handler runs, so nothing of the probe fires again.
        stopped();
        // With its context gone the handler is skipped, but the probe is still deleted.
        if (done_ && !asker_.gone()) done_(args...);
        deleteLater();
    }

protected:
    virtual void stopped() {}

private:
    Asker asker_;
    Handler done_;
    bool answered_ = false;
};

// One look-up with its timeout.
class Lookup final : public OneAnswer<const QList<QHostAddress>&> {
public:
    using OneAnswer::OneAnswer;

    void start(const QString& name, double timeoutSeconds) {
        // The timer belongs to this probe and so is dropped with it; on expiry a look-up still
        // running is aborted and no addresses are answered.
        QTimer::singleShot(milliseconds(timeoutSeconds), this, [this] {
            if (id_ >= 0) QHostInfo::abortHostLookup(id_);
            answer({});
        });
        id_ = QHostInfo::lookupHost(name, this, [this](const QHostInfo& info) {
            // Marks the look-up as ended so a later timeout does not abort an id that is no longer
            // running.
            id_ = -1;
            answer(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        });
    }

private:
    int id_ = -1;
};

// Tries the addresses one after the other.
class Connector final : public OneAnswer<bool> {
public:
    Connector(const Asker& asker, Handler done) : OneAnswer(asker, std::move(done)) {
        timer_.setSingleShot(true);
        // An attempt that outlasts its time moves on to the next address, as an error does.
        connect(&timer_, &QTimer::timeout, this, [this] { next(); });
    }

    void start(const QList<QHostAddress>& addresses, quint16 port, double timeoutSeconds) {
        addresses_ = addresses;
        port_ = port;
        timeoutMs_ = milliseconds(timeoutSeconds);
        // Port 0 empties the list, so next answers false at once.
        if (port == 0) addresses_.clear();
        next();
    }

private:
    void stopped() override {
        timer_.stop();
        dropSocket();
    }

    void next() {
        timer_.stop();
        dropSocket();
        // When the list runs out the answer is false: two refused addresses make two attempts and
        // then false.
        if (addresses_.isEmpty()) return answer(false);
        const QHostAddress address = addresses_.takeFirst();
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, [this] { answer(true); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            // Later, out of the socket's own signal.
            QTimer::singleShot(0, this, [this] { next(); });
        });
        // The timer restarts for each address, so the whole wait can reach the count of addresses
        // times the timeout.
        timer_.start(timeoutMs_);
        socket_->connectToHost(address, port_);
    }

    void dropSocket() {
        if (!socket_) return;
        QTcpSocket* s = socket_;
        socket_ = nullptr;
        // Disconnected before the abort so signals the abort raises do not reach next or answer.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }

    QList<QHostAddress> addresses_;
    quint16 port_ = 0;
    int timeoutMs_ = 0;
    QTimer timer_;
    QTcpSocket* socket_ = nullptr;
};

}  // namespace

int NetworkProbe::running() {
    return probesRunning;
}

void NetworkProbe::lookUpHost(const QString& name, double timeoutSeconds, QObject* context,
                              AddressesHandler done) {
    // The context is checked again on the main thread, since it may be destroyed before the posted
    // call runs.
    const Asker asker(context);
    startOnMain([=] {
        if (asker.gone()) return;
        auto* lookup = new Lookup(asker, done);
        // A name of only spaces counts as empty.
        if (name.trimmed().isEmpty()) {
            // Nothing to look up; answered after the caller has returned.
            QTimer::singleShot(0, lookup, [lookup] { lookup->answer({}); });
            return;
        }
        lookup->start(name, timeoutSeconds);
    });
}

void NetworkProbe::checkReachable(const QString& host, quint16 port, double timeoutSeconds,
                                  QObject* context, ReachableHandler done) {
    const Asker asker(context);
    lookUpHost(host, timeoutSeconds, context, [=](const QList<QHostAddress>& addresses) {
        // The name's answer is passed on with the original context, so a call without a context
        // stays without one.
        if (!asker.gone()) checkReachable(addresses, port, timeoutSeconds, asker.context, done);
    });
}

void NetworkProbe::checkReachable(const QList<QHostAddress>& addresses, quint16 port,
                                  double timeoutSeconds, QObject* context, ReachableHandler done) {
    const Asker asker(context);
    startOnMain([=] {
        if (asker.gone()) return;
        // Made at once so running counts it before its start has run.
        auto* connector = new Connector(asker, done);
        // Always answered after the caller has returned.
        QTimer::singleShot(0, connector,
                           [=] { connector->start(addresses, port, timeoutSeconds); });
    });
}

}  // namespace foundation
