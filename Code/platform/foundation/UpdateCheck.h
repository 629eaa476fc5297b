#pragma once

#include <QByteArray>
#include <QString>

namespace foundation {

class Updater;

// What an update check found out: the newest version the feed names and
// whether it is newer than the running one, or why there was nothing to learn.
//
// A feed is an XML document (an RSS channel of releases, say) that names the
// versions on offer as the text of elements named `version` or as `version`
// attributes of `enclosure` elements, in any namespace; the highest counts.
struct UpdateCheckResult {
    enum class Outcome {
        NoFeed,        // the build names no update feed
        UpToDate,      // the feed's newest version is not newer than the running one
        NewerVersion,  // the feed names a newer version
        Failed,        // the feed could not be loaded or read; `reason` says why
    };
    Outcome outcome = Outcome::NoFeed;
    QString version;  // the newest version the feed names (up to date, newer)
    QString reason;   // why the check failed

    // What a loaded feed says against the running version `current`.
    static UpdateCheckResult ofFeed(const QByteArray& feed, const QString& current);
    // What the updater's check that just ended found out, its delegate having
    // been given `feed`: no feed when the updater has none to load, the
    // failure when loading failed, else what the feed says against `current`.
    static UpdateCheckResult ofCheck(const Updater& updater, const QByteArray& feed,
                                     const QString& current);
    // Noted by the updater as a check ends: why it failed (empty: it did not).
    static void noteFailure(const Updater& updater, const QString& reason);
};

}  // namespace foundation
