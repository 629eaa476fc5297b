#pragma once

#include "platform/foundation/BackgroundWriter.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the reminders have done, kept in Zolt's own state file (under
// $XDG_STATE_HOME, one file per store), never in the store: which alarms were
// given, which are snoozed until when, when each calendar was first read (no
// alarm from before that is given as missed) and up to when the alarms were
// looked at. The file is written atomically, by a background job when asked
// to (the main thread never waits for the disk), and the state's end waits
// for that job. A file that cannot be read is
// moved aside and the reminders start again from shortly before it was last
// written, so that at worst a reminder comes twice, never not at all.
class ReminderState final {
public:
    explicit ReminderState(QString path);

    // The state file for the store at `storeRoot`: $XDG_STATE_HOME (else
    // ~/.local/state) /zolt/reminders-<the store's hash>.json.
    static QString defaultPathFor(const QString& storeRoot);
    QString path() const { return path_; }

    // Reads the file; `now` is what a calendar counts as first read at when the
    // file had none yet.
    void load(qint64 now);
    // Writes the file when something changed, and waits for it; answers
    // success with the reason in `error` otherwise.
    bool save(QString* error = nullptr);
    // Hands the file's writing to the background job when something changed
    // and returns at once; `done` hears on that job whether it was written (a
    // write overtaken by a newer one before it began hears nothing). The
    // writes land in the order they were asked for, the last one winning.
    void saveInBackground(std::function<void(bool written, const QString& why)> done = {});
    // After a background save that failed: the state counts as changed again,
    // so that the next save tries once more.
    void setDirty() { dirty_ = true; }
    // Waits until the background saves asked for are on disk (or failed).
    void flush() { writer_.flush(); }
    bool isDirty() const { return dirty_; }

    // When the calendar was first read for reminders; a calendar not known yet
    // counts from `now` (from before the broken file's last writing, after a
    // broken file).
    qint64 firstSeen(const QString& calendarUid, qint64 now);
    void forgetCalendar(const QString& calendarUid);

    bool wasGiven(const QString& key) const { return given_.contains(key); }
    void markGiven(const QString& key, qint64 now);

    // An alarm snoozed: given again at `wake`, if its occurrence is still there.
    struct Snooze {
        QString key;
        QString uid;
        qint64 occurrenceUtc = 0;
        qint64 triggerUtc = 0;
        qint64 wake = 0;
    };
    void snooze(const Snooze& snooze);
    const std::vector<Snooze>& snoozes() const { return snoozes_; }
    void dropSnooze(const QString& key);

    // Up to when alarms were looked at; 0 when never.
    qint64 lastChecked() const { return lastChecked_; }
    void setLastChecked(qint64 at);

    // Forgets what was given before `before` (those alarms are past the limit
    // of missed reminders).
    void prune(qint64 before);

private:
    QByteArray serialized() const;
    // The file's atomic write, after those asked for before it.
    void writeInBackground(std::function<void(bool written, const QString& why)> done);

    QString path_;
    QHash<QString, qint64> firstSeen_;
    QHash<QString, qint64> given_;
    std::vector<Snooze> snoozes_;
    qint64 lastChecked_ = 0;
    // After a broken file: when calendars unknown to the state count from.
    std::optional<qint64> recoveredFrom_;
    bool dirty_ = false;
    // Last, so that it goes first: the state's end waits for its writes.
    foundation::BackgroundWriter writer_;
};
