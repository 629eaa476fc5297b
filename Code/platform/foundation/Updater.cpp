/*
 * Runs an update check. It takes the feed URL from setFeedUrl or the bundle info, fetches it with
 * a time-out, and ends each check by handing the delegate the feed bytes through report. The bytes
 * are empty when there is no URL, the request failed or it timed out. The updater clears its noted
 * failure in UpdateCheckResult as a check starts and notes the reason when a check fails, before
 * reporting, so a delegate calling UpdateCheckResult::ofCheck can tell no feed, failure and a
 * readable feed apart. The settings accessors only read and write user defaults.
 */
#include "platform/foundation/Updater.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace foundation {

Updater::Updater(QObject* parent) : QObject(parent) {
    // Clears the entry keyed by this address, so another updater later made at the same address
    // does not inherit an old failure.
    connect(this, &QObject::destroyed, [this] { UpdateCheckResult::noteFailure(*this, {}); });
}

bool Updater::automaticallyChecksForUpdates() const {
    return Defaults::standard().boolForKey(automaticChecksKey);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
    Defaults::standard().setBool(automaticChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const {
    return Defaults::standard().boolForKey(automaticDownloadsKey);
}

void Updater::setAutomaticallyDownloadsUpdates(bool on) {
    Defaults::standard().setBool(automaticDownloadsKey, on);
}

double Updater::updateCheckInterval() const {
    const double seconds = Defaults::standard().doubleForKey(checkIntervalKey);
    // An unset, zero or negative value falls back to 86400 s, one day.
    return seconds > 0 ? seconds : 86400.0;
}

void Updater::setUpdateCheckInterval(double seconds) {
    Defaults::standard().setDouble(checkIntervalKey, seconds);
}

QUrl Updater::feedUrl() const {
    if (!feedUrl_.isEmpty()) return feedUrl_;
    return QUrl(Bundle::infoValue(feedUrlInfoKey).toString());
}

void Updater::checkForUpdates() {
    // Cleared first so the failure of an earlier check does not stand for this one.
    UpdateCheckResult::noteFailure(*this, {});
    const QUrl url = feedUrl();
    if (!url.isValid() || url.isEmpty()) {
        // Nothing to ask: the feed "loaded" empty. Reported after the current
        // event, as a real check would be, so callers can finish setting up.
        afterCurrentEvent([this] { report({}); });
        return;
    }
    // Made on first use and parented to the updater, so it is shared by later checks and deleted
    // along with the updater.
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    // A feed server that never answers must not leave the check running.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] {
        // Marks the abort as a time-out, so the finished handler reports it as one rather than by
        // the reply's own error text.
        reply->setProperty("zoltTimedOut", true);
        reply->abort();
    });
    // Clamped to between zero and one day before converting to milliseconds, which keeps the value
    // within int: the default 30 s gives 30000 ms, a negative value gives 0 and fires at once.
    timer->start(int(std::clamp(feedTimeout_, 0.0, 24.0 * 3600.0) * 1000.0));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred because this runs inside the reply's own signal, and readAll is still needed
        // below.
        reply->deleteLater();
        QString failure;
        if (reply->property("zoltTimedOut").toBool())
            failure = QStringLiteral("the feed did not come within %1 s").arg(feedTimeout_);
        else if (reply->error() != QNetworkReply::NoError)
            failure = QStringLiteral("could not reach the feed (%1)").arg(reply->errorString());
        if (!failure.isEmpty()) {
            log(QStringLiteral("WARNING: update check failed: %1").arg(failure));
            // Noted before report, so a delegate that calls ofCheck during the report sees the
            // failure.
            UpdateCheckResult::noteFailure(*this, failure);
            report({});
            return;
        }
        report(reply->readAll());
    });
}

void Updater::report(const QByteArray& feed) {
    if (delegate_) delegate_->updaterDidFinishLoadingAppcast(this, feed);
}

}  // namespace foundation
