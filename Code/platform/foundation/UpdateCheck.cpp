/*
 * Turns a finished update check into an outcome. ofCheck first asks whether the updater has a
 * usable feed URL, then whether the updater noted a failure, and only then parses the feed bytes
 * with ofFeed. Failures are kept in a process-wide map keyed by the updater's address. noteFailure
 * sets an entry with a reason or clears it with an empty one. The updater clears its entry as each
 * check starts and when it is destroyed, so an entry exists only while that updater's last check
 * failed.
 */
#include "platform/foundation/UpdateCheck.h"

#include "platform/foundation/Updater.h"

#include <QVersionNumber>
#include <QXmlStreamReader>

#include <map>

namespace foundation {

namespace {

// Why each updater's last check failed, while it did (main thread only, as
// the updaters are).
std::map<const Updater*, QString>& failures() {
    // A function-local static is built on first use, so it exists whenever an updater reaches it.
    static std::map<const Updater*, QString> noted;
    return noted;
}

}  // namespace

void UpdateCheckResult::noteFailure(const Updater& updater, const QString& reason) {
    // Erasing on an empty reason lets a later ofCheck fall through to reading the feed.
    if (reason.isEmpty())
        failures().erase(&updater);
    else
        failures()[&updater] = reason;
}

UpdateCheckResult UpdateCheckResult::ofCheck(const Updater& updater, const QByteArray& feed,
                                             const QString& current) {
    const QUrl url = updater.feedUrl();
    // Tested before failures, so a build without a feed reports NoFeed, the default outcome, and
    // never Failed.
    if (!url.isValid() || url.isEmpty()) return {};
    if (auto it = failures().find(&updater); it != failures().end()) {
        UpdateCheckResult failed;
        failed.outcome = Outcome::Failed;
        failed.reason = it->second;
        return failed;
    }
    return ofFeed(feed, current);
}

UpdateCheckResult UpdateCheckResult::ofFeed(const QByteArray& feed, const QString& current) {
    UpdateCheckResult result;
    // Starts as Failed so every early return below carries a reason; only the end sets a success
    // outcome.
    result.outcome = Outcome::Failed;
    QXmlStreamReader xml(feed);
    QVersionNumber newest;
    QString newestText;
    auto consider = [&](const QString& text) {
        const QString trimmed = text.trimmed();
        const QVersionNumber v = QVersionNumber::fromString(trimmed);
        // Text that does not parse gives a null version and is skipped. Segments compare
        // numerically, so of "1.2" and "1.10" the latter is kept.
        if (v.isNull() || (!newest.isNull() && v <= newest)) return;
        newest = v;
        newestText = trimmed;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // name() is the local name, so a namespace prefix on the element or attribute does not
        // matter.
        if (xml.name() == QLatin1String("enclosure"))
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("version")) consider(a.value().toString());
        if (xml.name() == QLatin1String("version"))
            consider(xml.readElementText(QXmlStreamReader::SkipChildElements));
    }
    // A parse error anywhere overrides versions already found before it.
    if (xml.hasError()) {
        result.reason = QStringLiteral("the feed is not readable XML (%1)").arg(xml.errorString());
        return result;
    }
    if (newest.isNull()) {
        result.reason = QStringLiteral("the feed names no version");
        return result;
    }
    result.version = newestText;
    const QVersionNumber running = QVersionNumber::fromString(current.trimmed());
    result.outcome = newest > running ? Outcome::NewerVersion : Outcome::UpToDate;
    return result;
}

}  // namespace foundation
