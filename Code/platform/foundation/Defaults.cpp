/*
 * Implements the user settings declared in Defaults.h: values_ is read once from the property-list
 * file in the constructor, registered_ lies beneath it, and typed readers convert whatever type is
 * stored. Every real change to values_ bumps generation_ under lock_. synchronize() holds
 * writeMutex_ while write() copies values_ under lock_, writes the file outside it, and then
 * records the copied generation as saved. Autosave goes from the changing thread to a single-shot
 * timer on the main thread, and from there to a synchronize() queued on writer_. standard() hands
 * out a process-wide instance, and the holder keeps replaced instances alive.
 */
#include "platform/foundation/Defaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace foundation {

namespace {

// mutex guards both current and retired; standard() and resetStandard() touch them only while
// holding it.
struct StandardHolder {
    std::mutex mutex;
    std::shared_ptr<Defaults> current;
    // Replaced instances are kept so that references handed out stay valid.
    std::vector<std::shared_ptr<Defaults>> retired;
};

// A function-local static, so it is built on first use and its initialization is thread-safe under
// C++ rules.
StandardHolder& holder() {
    static StandardHolder h;
    return h;
}

// Only these six metatypes count as numbers. Bool, the shorter integer types and numeric strings
// do not, so each reader checks Bool and QString separately.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

bool isInteger(const QVariant& v) {
    return isNumber(v) && v.metaType().id() != QMetaType::Double &&
           v.metaType().id() != QMetaType::Float;
}

// Converting an out-of-range double to qint64 is undefined behaviour, so the range is checked
// first. NaN and infinities give 0, values at or beyond ±2^63 give the qint64 limits, and others
// truncate toward zero: -3.9 → -3, 1e19 → qint64 max.
qint64 truncated(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// A number written as text ("12", " 3.5") read as far as it goes.
double numberInText(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    bool good = false;
    const qint64 i = t.toLongLong(&good);
    if (good) {
        *ok = true;
        return double(i);
    }
    const double d = t.toDouble(&good);
    *ok = good;
    return good ? d : 0.0;
}

// An unset variable and one holding only spaces both give an empty string, which callers treat as
// unset.
QString envValue(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// "de_DE.UTF-8" → "de-DE"; the C locale and American English are plain "en".
QString languageFromLocaleName(QString name) {
    // "sr_RS@latin" → "sr_RS" and "de_DE.UTF-8" → "de_DE". A name that starts with the cut
    // character becomes empty, so the caller moves on to its next source.
    for (QChar cut : {u'.', u'@'}) {
        const qsizetype at = name.indexOf(cut);
        if (at >= 0) name.truncate(at);
    }
    if (name.isEmpty()) return {};
    if (name == u"C" || name == u"POSIX") return QStringLiteral("en");
    name.replace(u'_', u'-');
    if (name == u"en-US") return QStringLiteral("en");
    return name;
}

}  // namespace

// load() fills values_ and fileBlocked_ without lock_; that is sound only because no other thread
// can reach the object yet.
Defaults::Defaults(QString path) : path_(std::move(path)) {
    load();
}

// Creation happens under the holder's mutex, so concurrent first calls make one instance.
Defaults& Defaults::standard() {
    auto& h = holder();
    std::lock_guard<std::mutex> g(h.mutex);
    if (!h.current) h.current = std::make_shared<Defaults>(defaultPath());
    return *h.current;
}

// The old instance moves into retired rather than being destroyed, so references from earlier
// standard() calls stay usable. An empty path leaves current null so that standard() rebuilds at
// defaultPath().
void Defaults::resetStandard(const QString& path) {
    auto& h = holder();
    std::lock_guard<std::mutex> g(h.mutex);
    if (h.current) h.retired.push_back(std::move(h.current));
    h.current = path.isEmpty() ? nullptr : std::make_shared<Defaults>(path);
}

QString Defaults::defaultPath() {
    const QString explicitPath = envValue("ZOLT_DEFAULTS");
    if (!explicitPath.isEmpty()) return explicitPath;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base-directory rules require.
    // $ZOLT_DEFAULTS is used as given, even when it is relative.
    QString config = envValue("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zolt/Defaults.plist");
}

QStringList Defaults::languagesFromEnvironment() {
    QString language;
    // Only the first non-empty LANGUAGE entry is looked at: "de_DE:fr" → "de-DE". If that entry
    // reduces to nothing, later LANGUAGE entries are skipped and the LC_ variables are tried
    // instead.
    for (const QString& entry : envValue("LANGUAGE").split(u':', Qt::SkipEmptyParts)) {
        language = languageFromLocaleName(entry.trimmed());
        break;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!language.isEmpty()) break;
        language = languageFromLocaleName(envValue(name));
    }
    if (language.isEmpty()) language = QStringLiteral("en");
    return {language};
}

void Defaults::load() {
    const QFileInfo info(path_);
    // A link whose target is missing is not exists() but is isSymLink(). It therefore goes through
    // the unreadable path instead of counting as no file.
    if (!info.exists() && !info.isSymLink()) return;  // nothing saved yet

    QString why;
    const QVariant v = PropertyList::readFile(path_, &why);
    if (v.isValid() && v.metaType().id() == QMetaType::QVariantMap) {
        values_ = v.toMap();
        return;
    }
    // A readable property list whose root is not a dictionary is also treated as unreadable.
    if (v.isValid()) why = QStringLiteral("it does not hold a dictionary");
    // Keep the unreadable file for the user and start afresh beside it.
    QString movedTo, moveError;
    // When the move fails, fileBlocked_ makes every later write() refuse, so the user's unreadable
    // file is not replaced.
    if (PropertyList::moveUnreadableFileAside(path_, &movedTo, &moveError)) {
        log(QStringLiteral("WARNING: user defaults file %1 could not be read (%2); moved it "
                           "aside to %3 and started with empty settings")
                .arg(path_, why, movedTo));
    } else {
        fileBlocked_ = true;
        log(QStringLiteral("WARNING: user defaults file %1 could not be read (%2) nor moved "
                           "aside (%3); settings will not be saved over it")
                .arg(path_, why, moveError));
    }
}

// Each value is normalized on its own. One that fails is logged and skipped, and the rest are
// still registered. registered_ is never written, so generation_ is left alone.
void Defaults::registerDefaults(const QVariantMap& values) {
    QString why;
    Guard g(lock_);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant v = PropertyList::normalized(it.value(), &why);
        if (v.isValid())
            registered_.insert(it.key(), v);
        else
            log(QStringLiteral("ERROR: cannot register default for \"%1\": %2").arg(it.key(), why));
    }
}

QVariant Defaults::userObjectForKey(const QString& key) const {
    Guard g(lock_);
    return values_.value(key);
}

// The lookup order is user value, then languagesKey from the environment, then registered. As a
// result, a registered value for languagesKey is never returned here.
QVariant Defaults::objectForKey(const QString& key) const {
    Guard g(lock_);
    if (auto it = values_.constFind(key); it != values_.constEnd()) return *it;
    // The environment's languages stand where the system-wide settings would.
    if (key == languagesKey) {
        QVariantList list;
        for (const QString& l : languagesFromEnvironment()) list.append(l);
        return list;
    }
    return registered_.value(key);
}

// "yes" and "true" match without regard to case. Other text is true only when it parses as a
// non-zero number: " 0.5 " → true, "no" → false.
bool Defaults::boolForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    if (isInteger(v)) return v.toLongLong() != 0 || v.toULongLong() != 0;
    if (isNumber(v)) return v.toDouble() != 0.0;
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(u"yes", Qt::CaseInsensitive) == 0 ||
            t.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        return numberInText(t, &ok) != 0.0 && ok;
    }
    return false;
}

qint64 Defaults::integerForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    // Checked before isInteger: 2^64-1 is clamped to qint64 max by the std::min here.
    if (v.metaType().id() == QMetaType::ULongLong)
        return qint64(std::min<quint64>(v.toULongLong(), std::numeric_limits<qint64>::max()));
    if (isInteger(v)) return v.toLongLong();
    if (isNumber(v)) return truncated(v.toDouble());
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        bool ok = false;
        const qint64 i = t.toLongLong(&ok);
        if (ok) return i;
        // Text that is not an integer is truncated toward zero: "2.9" → 2, "abc" → 0.
        return truncated(numberInText(t, &ok));
    }
    return 0;
}

double Defaults::doubleForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
    if (isNumber(v)) return v.toDouble();
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        return numberInText(v.toString(), &ok);
    }
    return 0.0;
}

QString Defaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    if (isInteger(v)) return v.toString();
    // Doubles use the shortest text that reads back to the same value, so 0.1 gives "0.1". Bool is
    // not a number here, so it gives empty.
    if (isNumber(v)) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return {};
}

QVariantMap Defaults::dictionaryForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariantList Defaults::arrayForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// A single string is taken as a one-entry list. In a list, only non-empty strings are kept. If
// nothing usable is left, the environment's languages are used.
QStringList Defaults::preferredLanguages() const {
    const QVariant v = objectForKey(languagesKey);
    QStringList out;
    if (v.metaType().id() == QMetaType::QString) out.append(v.toString());
    const QVariantList list =
        v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
    for (const QVariant& item : list)
        if (item.metaType().id() == QMetaType::QString && !item.toString().isEmpty())
            out.append(item.toString());
    return out.isEmpty() ? languagesFromEnvironment() : out;
}

// generation_ rises only when setStoredValue reports a real change, so setting an equal value
// triggers no autosave. The autosave is scheduled after lock_ is released.
bool Defaults::setObject(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        removeObject(key);
        return true;
    }
    bool changed = false;
    {
        Guard g(lock_);
        if (!PropertyList::setStoredValue(values_, key, value, QStringLiteral("user default"),
                                          &changed))
            return false;
        if (changed) ++generation_;
    }
    if (changed) scheduleAutosave();
    return true;
}

// setObject's answer is not passed on by these three setters.
void Defaults::setBool(const QString& key, bool value) {
    setObject(key, value);
}
void Defaults::setInteger(const QString& key, qint64 value) {
    setObject(key, value);
}
void Defaults::setDouble(const QString& key, double value) {
    setObject(key, value);
}

void Defaults::removeObject(const QString& key) {
    bool changed = false;
    {
        Guard g(lock_);
        changed = values_.remove(key) > 0;
        if (changed) ++generation_;
    }
    if (changed) scheduleAutosave();
}

// Negative delays become 0, which turns autosave off.
void Defaults::setAutosaveDelay(int delayMs) {
    autosaveDelay_ = std::max(0, delayMs);
}

void Defaults::scheduleAutosave() {
    const int delay = autosaveDelay_.load();
    if (delay <= 0 || !QCoreApplication::instance()) return;
    // One write for the changes of a moment; a change made while it writes
    // starts the next.
    if (autosavePending_.exchange(true)) return;
    // An object gone before its timer fires is not written (its end wrote or
    // dropped its values).
    std::weak_ptr<const int> alive = alive_;
    // The timer is armed on the main thread because QTimer needs an event loop. alive is checked
    // both before arming and when the timer fires, so an object destroyed in between is not
    // touched.
    onMain([this, alive, delay] {
        if (alive.expired()) return;
        QTimer::singleShot(delay, QCoreApplication::instance(), [this, alive] {
            if (alive.expired()) return;
            // Cleared before enqueueing, so any later change arms a new timer. The queued
            // synchronize() takes its snapshot when it runs, so the changes made meanwhile are
            // included.
            autosavePending_ = false;
            // The file's write and sync go to the background; one still
            // waiting is the same write, and the snapshot is taken when it runs.
            writer_.enqueue(QStringLiteral("autosave"), [this] { synchronize(); });
        });
    });
}

// The layers are merged in order: registered values, then the effective languages, then the user's
// values. insert(map) overwrites keys that are already present.
QVariantMap Defaults::dictionaryRepresentation() const {
    Guard g(lock_);
    QVariantMap all = registered_;
    all.insert(languagesKey, objectForKey(languagesKey));
    all.insert(values_);
    return all;
}

bool Defaults::keepCopyOfFile(QString* copiedTo, QString* error) {
    if (copiedTo) copiedTo->clear();
    // Holding writeMutex_ stops a synchronize() from replacing the file between reading it and
    // copying it.
    std::lock_guard<std::mutex> ordered(writeMutex_);
    const QFileInfo info(path_);
    if (!info.exists() && !info.isSymLink()) return true;
    QString why;
    QByteArray bytes;
    // A read failure or an oversized file records why; the copy is then skipped and the object
    // becomes blocked.
    if (!RegularFile::read(path_, PropertyList::maxFileSize, &bytes, &why))
        why = QStringLiteral("cannot read %1: %2").arg(path_, why);
    else if (bytes.size() > PropertyList::maxFileSize)
        why = QStringLiteral("cannot read %1: it is larger than %2 MB")
                  .arg(path_)
                  .arg(PropertyList::maxFileSize >> 20);
    const QDate d = QDate::currentDate();
    const QString base = path_ + format(".bad-%04d-%02d-%02d", d.year(), d.month(), d.day());
    QString target = base;
    // Names are tried in order: base, base-2, base-3 and so on. Once base-1000 is also taken, why
    // is set, which ends the loop with failure.
    for (int n = 2; why.isEmpty() && (QFileInfo::exists(target) || QFileInfo(target).isSymLink());
         ++n) {
        if (n > 1000) why = QStringLiteral("no free name next to %1").arg(path_);
        target = base + format("-%d", n);
    }
    if (why.isEmpty() && writePrivateFileAtomically(target, bytes, &why)) {
        if (copiedTo) *copiedTo = target;
        return true;
    }
    // Every failure path reaches this point, and fileBlocked_ stops all later writes made through
    // this object.
    Guard g(lock_);
    fileBlocked_ = true;
    if (error) *error = why;
    return false;
}

bool Defaults::synchronize() {
    QString why;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> ordered(writeMutex_);
        const bool written = write(&why);
        Guard g(lock_);
        if (written)
            why.clear();
        else if (why.isEmpty())
            why = QStringLiteral("the file could not be written");
        // fresh is set only when a failure follows a success or a first save. For fail, fail, ok,
        // fail, the notification is posted on the first and the fourth.
        fresh = !why.isEmpty() && saveProblem_.isEmpty();
        saveProblem_ = why;
    }
    if (fresh)
        NotificationCenter::defaultCenter().post(
            saveFailedNotification, this,
            QVariantMap{{QStringLiteral("path"), path_}, {QStringLiteral("reason"), why}});
    return why.isEmpty();
}

bool Defaults::write(QString* why) {
    QVariantMap snapshot;
    quint64 generation = 0;
    {
        Guard g(lock_);
        // Nothing changed means success without touching the disk, even when fileBlocked_ is set.
        if (generation_ == savedGeneration_) return true;
        if (fileBlocked_) {
            *why = QStringLiteral(
                "the file could not be read or kept aside, so it is not "
                "written over");
            log(QStringLiteral("ERROR: user defaults not saved: the file %1 could not be read "
                               "or kept, and is not written over")
                    .arg(path_));
            return false;
        }
        snapshot = values_;
        generation = generation_;
    }
    // The settings are the user's alone, and what another program put at
    // their path is replaced, never written through.
    const QByteArray xml = PropertyList::toXml(snapshot, why);
    if (xml.isEmpty() || !writePrivateFileAtomically(path_, xml, why)) {
        log(QStringLiteral("ERROR: saving user defaults to %1 failed: %2").arg(path_, *why));
        return false;
    }
    Guard g(lock_);
    // The snapshot's generation is recorded, not the current one. A change made during the write
    // leaves generation_ ahead, and the next synchronize() writes again.
    savedGeneration_ = generation;
    return true;
}

QString Defaults::saveProblem() const {
    Guard g(lock_);
    return saveProblem_;
}

}  // namespace foundation
