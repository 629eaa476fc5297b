/*
 * Keeps what the reminders have done in memory and stores it as one compact JSON object (version,
 * each calendar's first-read time, given keys with their times, snoozes, last look) in one file
 * per store. load empties everything and then reads the file. A missing file leaves the empty
 * state. An unusable one is moved aside and sets a recovery point that calendars first met
 * afterwards count from. Each mutator marks the state dirty only when it changes something. Both
 * saves take a snapshot when called and queue it on one writer, so writes land in order: save
 * waits for its write, saveInBackground does not.
 */
#include "data/ReminderState.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/store/StoreIdentity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <sys/stat.h>

namespace {

// A file whose "version" differs from this is handled by load like a broken one.
constexpr int kVersion = 1;
// A reminder snoozed at most this long before the file broke may be lost
// from it; alarms from that far back are given again.
constexpr qint64 kRecoveryMargin = 3600;
// A state file larger than this is not Zolt's.
constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

}  // namespace

ReminderState::ReminderState(QString path) : path_(std::move(path)) {}

QString ReminderState::defaultPathFor(const QString& storeRoot) {
    // An empty or relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // One store, one state and one lock, whichever way the store is named.
    const QString root = calstore::StoreIdentity(storeRoot).root();
    // The first 16 hex digits of the SHA-1 of the store's resolved root, so every way of naming
    // one store gives one file name.
    const QByteArray hash =
        QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return base + QStringLiteral("/zolt/reminders-") + QString::fromLatin1(hash) +
           QStringLiteral(".json");
}

void ReminderState::load(qint64 now) {
    // What this object still has to write goes first: the file read is the last one saved.
    writer_.flush();
    // Emptied before reading, so a missing or broken file leaves a fresh state and not the one
    // from before.
    firstSeen_.clear();
    given_.clear();
    snoozes_.clear();
    lastChecked_ = 0;
    recoveredFrom_.reset();
    dirty_ = false;
    QFile file(path_);
    struct stat there {};
    // lstat does not follow a link. When nothing is there, the state stays empty and clean, so
    // nothing is written until something changes.
    if (::lstat(QFile::encodeName(path_).constData(), &there) != 0) return;
    // Read without blocking: a named pipe or a device put in the file's place
    // is refused (and never replaced), not waited on for ever.
    QByteArray bytes;
    QString why;
    const bool read = foundation::RegularFile::read(path_, kMaxBytes, &bytes, &why);
    // A failed read of a link or a regular file falls through to the broken-file path below and is
    // moved aside. Anything else is only logged and left in place.
    if (!read && !S_ISLNK(there.st_mode) && !S_ISREG(there.st_mode)) {
        foundation::log(QStringLiteral("WARNING: the reminders' state file %1 cannot be used (%2); "
                                       "the reminders start without it")
                            .arg(path_, why));
        return;
    }
    QJsonParseError parseError;
    QJsonDocument doc;
    // A failed read leaves doc null, so it takes the broken-file path below.
    if (read && bytes.size() <= kMaxBytes) doc = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("version")).toInt() != kVersion) {
        // Alarms from shortly before the file's last writing on are given
        // (again): a repeated reminder rather than a lost one.
        const QDateTime written = QFileInfo(file).lastModified();
        // Limited to now, so that a modification time in the future cannot move the recovery point
        // ahead. For example, written 10:00 and now 12:00 gives 09:00.
        const qint64 from = written.isValid() ? std::min(now, written.toSecsSinceEpoch()) : now;
        recoveredFrom_ = from - kRecoveryMargin;
        const QString aside = path_ + QStringLiteral(".broken");
        // Any earlier aside copy is removed first, because QFile::rename does not overwrite an
        // existing file.
        QFile::remove(aside);
        const bool moved = QFile::rename(path_, aside);
        foundation::log(
            QStringLiteral("WARNING: the reminders' state file %1 cannot be read; "
                           "%2reminders from %3 on are given again")
                .arg(path_, moved ? QStringLiteral("kept as %1, ").arg(aside) : QString(),
                     QDateTime::fromSecsSinceEpoch(*recoveredFrom_).toString(Qt::ISODate)));
        // Dirty, so that the next save writes a new file in place of the one moved aside.
        dirty_ = true;
        return;
    }
    const QJsonObject calendars = root.value(QStringLiteral("calendars")).toObject();
    for (auto it = calendars.begin(); it != calendars.end(); ++it)
        firstSeen_.insert(it.key(), qint64(it.value().toDouble()));
    const QJsonObject given = root.value(QStringLiteral("given")).toObject();
    for (auto it = given.begin(); it != given.end(); ++it)
        given_.insert(it.key(), qint64(it.value().toDouble()));
    for (const QJsonValue& v : root.value(QStringLiteral("snoozed")).toArray()) {
        const QJsonObject o = v.toObject();
        Snooze s;
        s.key = o.value(QStringLiteral("key")).toString();
        s.uid = o.value(QStringLiteral("uid")).toString();
        s.occurrenceUtc = qint64(o.value(QStringLiteral("occurrence")).toDouble());
        s.triggerUtc = qint64(o.value(QStringLiteral("trigger")).toDouble());
        s.wake = qint64(o.value(QStringLiteral("wake")).toDouble());
        // Entries without a key or uid are dropped. Missing numbers read as 0.
        if (!s.key.isEmpty() && !s.uid.isEmpty()) snoozes_.push_back(s);
    }
    // A missing "checked" reads as 0, meaning never looked.
    lastChecked_ = qint64(root.value(QStringLiteral("checked")).toDouble());
}

QByteArray ReminderState::serialized() const {
    QJsonObject calendars;
    for (auto it = firstSeen_.begin(); it != firstSeen_.end(); ++it)
        calendars.insert(it.key(), double(it.value()));
    QJsonObject given;
    for (auto it = given_.begin(); it != given_.end(); ++it)
        given.insert(it.key(), double(it.value()));
    QJsonArray snoozed;
    for (const Snooze& s : snoozes_)
        snoozed.append(QJsonObject{{QStringLiteral("key"), s.key},
                                   {QStringLiteral("uid"), s.uid},
                                   {QStringLiteral("occurrence"), double(s.occurrenceUtc)},
                                   {QStringLiteral("trigger"), double(s.triggerUtc)},
                                   {QStringLiteral("wake"), double(s.wake)}});
    const QJsonObject root{{QStringLiteral("version"), kVersion},
                           {QStringLiteral("calendars"), calendars},
                           {QStringLiteral("given"), given},
                           {QStringLiteral("snoozed"), snoozed},
                           {QStringLiteral("checked"), double(lastChecked_)}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

bool ReminderState::save(QString* error) {
    // Nothing changed: no write, and success.
    if (!dirty_) return true;
    // Through the background job, so that it lands after the saves asked
    // for before it; read once the job is idle again.
    auto why = std::make_shared<QString>();
    // Shared, because the callback runs on the writer's thread. It starts false, so a callback
    // that never runs counts as a failure with an empty reason.
    auto written = std::make_shared<bool>(false);
    writeInBackground([why, written](bool ok, const QString& reason) {
        *written = ok;
        *why = reason;
    });
    writer_.flush();
    if (!*written) {
        if (error) *error = *why;
        return false;
    }
    // Cleared only after a successful write, so a failed save leaves the state dirty and the next
    // save retries.
    dirty_ = false;
    return true;
}

void ReminderState::saveInBackground(std::function<void(bool written, const QString& why)> done) {
    if (!dirty_) return;
    writeInBackground(std::move(done));
    // Cleared at once, before the outcome is known. After a failed write the caller has to call
    // setDirty.
    dirty_ = false;
}

void ReminderState::writeInBackground(std::function<void(bool written, const QString& why)> done) {
    // The file is Zolt's alone: a link in its place is replaced, not followed.
    writer_.enqueue(path_, [path = path_, data = serialized(), done = std::move(done)] {
        QString why;
        const bool written = foundation::writePrivateFileAtomically(path, data, &why);
        if (done) done(written, why);
    });
}

qint64 ReminderState::firstSeen(const QString& calendarUid, qint64 now) {
    const auto it = firstSeen_.constFind(calendarUid);
    if (it != firstSeen_.constEnd()) return it.value();
    // After a broken file, a new calendar counts from the recovery point, so its alarms since then
    // are given again. The min keeps it no later than now. For example, recovery at 09:00 and now
    // 12:00 gives 09:00.
    const qint64 from = recoveredFrom_ ? std::min(*recoveredFrom_, now) : now;
    firstSeen_.insert(calendarUid, from);
    // Saved as dirty, so that the first-read time stays fixed across later loads.
    dirty_ = true;
    return from;
}

void ReminderState::forgetCalendar(const QString& calendarUid) {
    if (firstSeen_.remove(calendarUid) > 0) dirty_ = true;
}

void ReminderState::markGiven(const QString& key, qint64 now) {
    // A key given before gets its time overwritten.
    given_.insert(key, now);
    dirty_ = true;
}

void ReminderState::snooze(const Snooze& snooze) {
    // One snooze per key: snoozing again replaces the earlier one.
    dropSnooze(snooze.key);
    snoozes_.push_back(snooze);
    dirty_ = true;
}

void ReminderState::dropSnooze(const QString& key) {
    const auto it = std::remove_if(snoozes_.begin(), snoozes_.end(),
                                   [&](const Snooze& s) { return s.key == key; });
    // Nothing matched: the state stays clean.
    if (it == snoozes_.end()) return;
    snoozes_.erase(it, snoozes_.end());
    dirty_ = true;
}

void ReminderState::setLastChecked(qint64 at) {
    // An unchanged value does not mark the state dirty, so it causes no write.
    if (at == lastChecked_) return;
    lastChecked_ = at;
    dirty_ = true;
}

void ReminderState::prune(qint64 before) {
    for (auto it = given_.begin(); it != given_.end();) {
        // Only times strictly before `before` are dropped. A time equal to it is kept.
        if (it.value() < before) {
            it = given_.erase(it);
            dirty_ = true;
        } else {
            ++it;
        }
    }
}
