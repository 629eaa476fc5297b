#pragma once

#include "platform/foundation/BackgroundWriter.h"
#include "platform/foundation/Threads.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

namespace foundation {

// The user's settings: a property-list dictionary in an XML file, with a layer
// of registered factory values underneath that is never written to the file.
//
// Values are read from the file when the object is made and written back,
// atomically, by synchronize(), into a file that is the user's alone (a link
// at its path is replaced, not followed). A file that cannot be read is renamed aside
// (kept for the user) and reported; it is never overwritten. All operations may
// be called from any thread.
class Defaults final {
public:
    // The preferred languages, most preferred first. Taken from the settings
    // when the user has set them, else from the environment.
    static inline const QString languagesKey = QStringLiteral("AppleLanguages");

    // Settings kept in the file at `path` (read now; a missing file is empty).
    explicit Defaults(QString path);
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The process's settings, at defaultPath(), made on first use.
    static Defaults& standard();
    // Replaces the process's settings with fresh ones over `path` (the default
    // location when empty, made on the next standard()). References to the old
    // object stay valid. For tests.
    static void resetStandard(const QString& path = QString());
    // $ZOLT_DEFAULTS, else $XDG_CONFIG_HOME/zolt/Defaults.plist, else
    // ~/.config/zolt/Defaults.plist.
    static QString defaultPath();
    // The languages the environment asks for, as language codes ("en", "de-DE"):
    // the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES or LANG.
    static QStringList languagesFromEnvironment();

    QString path() const { return path_; }

    // Adds `values` to the factory layer (replacing registered values of the
    // same keys). They answer for keys the user has not set.
    void registerDefaults(const QVariantMap& values);

    // The user's value, else the registered one, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // The user's own value alone (invalid when the user has not set the key).
    QVariant userObjectForKey(const QString& key) const;
    // Typed readers: a missing or unsuitable value gives false, 0, empty.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // numbers are given as text
    QVariantMap dictionaryForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    // The first entries of "AppleLanguages" as text.
    QStringList preferredLanguages() const;

    // Sets a user value; an invalid QVariant removes it. Values are kept as they
    // will read back from the file (PropertyList::normalized). Answers false, and
    // logs, when the value cannot be stored in a property list.
    bool setObject(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void removeObject(const QString& key);

    // Every key with its value: registered values overlaid with the user's.
    QVariantMap dictionaryRepresentation() const;

    // Copies the file as it is now to "<file>.bad-YYYY-MM-DD" beside it (with
    // a counter when that name is taken), before values read from it are left
    // out; answers where. When the copy fails the file is not written over for
    // the rest of the run (reported by synchronize()). Nothing to copy, no file:
    // true with an empty `copiedTo`.
    bool keepCopyOfFile(QString* copiedTo = nullptr, QString* error = nullptr);

    // Writes the user's values to the file when they changed since the last
    // write. Answers whether the file now holds them; failures are logged, and
    // the first of a run of them is posted (saveFailedNotification). The
    // values stay as they are either way.
    bool synchronize();
    // Posted, sender: the settings object, when a save fails and the save
    // before it did not (or there was none); failures after it post nothing
    // until a save works again. User information: the file under "path", why
    // under "reason". Posted on the thread that saved, outside every lock.
    static inline const QString saveFailedNotification = QStringLiteral("Defaults Save Failed");
    // Why the last save failed; empty when it worked or none was made.
    QString saveProblem() const;

    // Writes the user's values by itself `delayMs` after a change (timed by the
    // main thread's event loop, written by a background job so that the main
    // thread never waits for the disk), so that a program that ends without its
    // closing synchronize() (a crash, a kill) loses only the last moment's
    // changes. A failure is posted as synchronize() posts it. Off until set; 0
    // turns it off again. The object must outlive the event loop (standard()
    // does); its end waits for a write under way.
    void setAutosaveDelay(int delayMs);

private:
    void load();
    // Called after a change, outside the lock: starts the autosave timer.
    void scheduleAutosave();
    // synchronize() under the write mutex; `why` says why it failed.
    bool write(QString* why);

    const QString path_;
    mutable Lock lock_;
    std::mutex writeMutex_;  // keeps writes of successive snapshots in order
    QVariantMap values_;
    QVariantMap registered_;
    quint64 generation_ = 0;       // counts changes to values_
    quint64 savedGeneration_ = 0;  // the generation the file holds
    bool fileBlocked_ = false;     // a file not read, or not kept, is in the way
    QString saveProblem_;          // why the last save failed
    std::atomic<int> autosaveDelay_{0};
    std::atomic<bool> autosavePending_{false};
    // Held while the object lives, for the autosave's timer to ask.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    // The autosaves' writer. Last, so that it goes first: its end waits for a
    // write that still uses the members above.
    BackgroundWriter writer_;
};

}  // namespace foundation
