// StoreWriter's calendars and groups: their metadata files, the groups file,
// and the removal of a calendar's folder.

#include "platform/store/StoreWriter.h"

#include "platform/store/ChangeRecord.h"
#include "platform/store/StoreWriterShared.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace calstore::detail {

using namespace writing;

namespace {

// The line end a side file's text had (none, "\n" or "\r\n"), kept when
// the text changes.
QByteArray lineEndOf(const QByteArray& text) {
    // "\r\n" is tested first because a text ending in "\r\n" also ends in '\n'.
    if (text.endsWith("\r\n")) return "\r\n";
    if (text.endsWith('\n')) return "\n";
    return {};
}

// A colour as "#RRGGBB" (or "#RRGGBBAA" when it is not opaque), spelled as the
// file had its colour: the case of its digits, an alpha part and its line end
// stay, so that a sync tool sees the change and nothing besides.
QByteArray colorText(const foundation::Rgba& color, const QByteArray& before) {
    // The old spelling decides the case: lower case only when it starts with '#' and has a
    // lower-case letter. For example, a colour with red 255, green 0, blue 16 and alpha 255, over
    // "#ff00aa\n", gives "ff0010": no alpha, since the old text is 7 bytes, and the result is
    // "#ff0010\n". Over "#FF00AAFF", 9 bytes, the alpha "ff" is appended and all is upper-cased to
    // "#FF0010FF".
    const QByteArray old = before.trimmed();
    const bool lower = old.startsWith('#') && old != old.toUpper();
    QByteArray t = QByteArray::number((color.red << 16) | (color.green << 8) | color.blue, 16)
                       .rightJustified(6, '0');
    if (color.alpha != 255 || old.size() == 9)
        t += QByteArray::number(color.alpha, 16).rightJustified(2, '0');
    return "#" + (lower ? t.toLower() : t.toUpper()) + lineEndOf(before);
}

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    // At most 64 KiB is read; a file that cannot be opened reads as empty, which means no line end
    // and upper-case colour digits.
    return f.open(QIODevice::ReadOnly) ? f.read(64 * 1024) : QByteArray();
}

bool writeIfChanged(const QString& path, const QByteArray& data, QString* why) {
    QFile f(path);
    // Identical bytes leave the file untouched, so its modification time does not change.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == data) return true;
    QString error;
    if (foundation::writeFileAtomically(path, data, &error)) return true;
    *why = QStringLiteral("%1 could not be written (%2)").arg(path, error);
    return false;
}

}  // namespace

// Creates or updates a calendar's folder and its three metadata files (display name, colour and
// attributes JSON), writes only the files whose meaning changed, then installs a snapshot with the
// reloaded folder.
bool StoreWriter::saveCalendar(Calendar& calendar, QString* why) {
    const CalendarFolder* existing = snap->calendar(calendar.uid());
    QString path;
    QJsonObject attributes;
    if (existing) {
        path = existing->path;
        attributes = existing->attributes;
        // A copy read before another program changed the calendar would undo
        // that change: it is refused, as is an event's.
        if (!calendar.readVersion().isEmpty() &&
            calendar.readVersion() !=
                StoreSnapshot::metaVersion(StoreSnapshot::readMetaHashes(path))) {
            *why = QStringLiteral("the calendar was changed by another program since it was read");
            store.scheduleRescan();
            return false;
        }
    } else {
        // A new calendar gets a fresh UID if it has none. Its UID then becomes the folder name
        // derived from it, so UID and folder name match.
        if (calendar.uid().isEmpty()) calendar.setUid(QString::fromLatin1(newUid()));
        const QString name = folderNameFor(calendar.uid());
        path = snap->root + QLatin1Char('/') + name;
        // An existing path is refused rather than adopted, so no foreign folder becomes a
        // calendar.
        if (QFileInfo::exists(path)) {
            *why = QStringLiteral("there is a folder %1 in the way").arg(path);
            return false;
        }
        if (!QDir().mkpath(path)) {
            *why = QStringLiteral("the folder %1 could not be made").arg(path);
            return false;
        }
        // The current change record, if any, is told of the new folder.
        if (const ChangeRecordPtr record = RecordingScope::current())
            record->note(path, std::nullopt, QByteArray(), true);
        calendar.setUid(name);
        // New calendars belong to the local group whatever their type.
        if (StoreSnapshot::defaultGroupUid(calendar.type()) != Store::localGroupUID())
            attributes.insert(QStringLiteral("group"), Store::localGroupUID());
    }
    attributes.insert(QStringLiteral("type"), calendar.type());
    if (calendar.notes().isEmpty())
        attributes.remove(QStringLiteral("notes"));
    else
        attributes.insert(QStringLiteral("notes"), calendar.notes());
    // A negative order means none, and the key is dropped.
    if (calendar.order() >= 0)
        attributes.insert(QStringLiteral("order"), calendar.order());
    else
        attributes.remove(QStringLiteral("order"));
    attributes.insert(QStringLiteral("items"),
                      calendar.holdsTasks() ? QStringLiteral("tasks") : QStringLiteral("events"));
    // This check comes after the attributes are built but before anything is written, so a refused
    // switch writes nothing.
    if (existing && existing->calendar.holdsTasks() != calendar.holdsTasks() &&
        (!existing->series.empty() || !existing->tasks.empty())) {
        *why = QStringLiteral("it holds items, so it cannot change from events to tasks or back");
        return false;
    }
    // Only the files whose meaning changes are written, each checked against
    // what was read and all written as one: a rename writes the name alone, and
    // nothing is written again in another spelling (a sync tool would send that
    // to the server as a change nobody made).
    const Calendar* was = existing ? &existing->calendar : nullptr;
    // For a new calendar all three flags are true, so all three files are written.
    const bool titleChanged = !was || was->title() != calendar.title();
    const bool colorChanged = !was || was->color() != calendar.color();
    const bool attributesChanged =
        !was || was->type() != calendar.type() || was->notes() != calendar.notes() ||
        was->order() != calendar.order() || was->holdsTasks() != calendar.holdsTasks();
    std::vector<FileChange> changes;
    std::vector<std::pair<QString, QByteArray>> files;
    // Only an existing calendar's files are read for their old spelling; a new one gets empty
    // text.
    auto before = [&](const QString& name) {
        return existing ? readSmallFile(path + QLatin1Char('/') + name) : QByteArray();
    };
    if (titleChanged) {
        const QString name = QStringLiteral("displayname");
        files.emplace_back(name, calendar.title().toUtf8() + lineEndOf(before(name)));
    }
    if (colorChanged) {
        const QString name = QStringLiteral("color");
        files.emplace_back(name, colorText(calendar.color(), before(name)));
    }
    if (attributesChanged)
        files.emplace_back(StoreSnapshot::attributesFileName(),
                           QJsonDocument(attributes).toJson(QJsonDocument::Indented));
    bool ok = true;
    for (const auto& [name, data] : files) {
        FileChange c;
        c.meta = true;
        c.calendarUid = calendar.uid();
        c.path = path + QLatin1Char('/') + name;
        c.text = data;
        // The stored SHA-1 of the file is its stamp. When the new bytes hash the same, the file is
        // skipped; otherwise its current bytes become the old text the commit checks against.
        if (existing && existing->metaHashes.contains(name)) {
            c.existed = true;
            c.stamp.hash = existing->metaHashes.value(name);
            if (c.stamp.hash == QCryptographicHash::hash(data, QCryptographicHash::Sha1)) continue;
            QFile f(c.path);
            if (f.open(QIODevice::ReadOnly)) c.oldText = f.readAll();
        }
        changes.push_back(c);
    }
    // With no change left the save still succeeds and the snapshot is still rebuilt.
    if (!changes.empty()) ok = commit(changes, why);
    if (!ok) {
        // Only a folder made by this call is removed; an existing calendar's folder stays as it
        // was.
        if (!existing) QDir(path).removeRecursively();  // nothing half-made stays
        return false;
    }
    // The saved folder is reloaded in its old position; a new one is appended at the end.
    std::vector<std::shared_ptr<const CalendarFolder>> folders;
    bool replaced = false;
    for (const auto& f : snap->calendars) {
        if (f.get() == existing) {
            folders.push_back(StoreSnapshot::loadFolder(path, existing));
            replaced = true;
        } else {
            folders.push_back(f);
        }
    }
    if (!replaced) folders.push_back(StoreSnapshot::loadFolder(path, nullptr));
    snap = StoreSnapshot::assemble(snap->root, std::move(folders), snap->groupsFile,
                                   snap->folderNotices);
    store.setSnapshot(snap);
    // The caller's copy takes the new read version, so its next save passes the check above.
    if (const CalendarFolder* saved = snap->calendar(calendar.uid()))
        calendar.setReadVersion(saved->calendar.readVersion());
    return true;
}

// Removes a calendar after checking that none of its item files changed since they were read. The
// folder is renamed aside first, checked again and emptied of the files the store knows, then the
// snapshot drops it.
bool StoreWriter::removeCalendar(const Calendar& calendar, QString* why) {
    const CalendarFolder* folder = snap->calendar(calendar.uid());
    if (!folder) {
        *why = QStringLiteral("it is not in the store");
        return false;
    }
    // A calendar whose folder is a link to another folder goes with its link:
    // no file is deleted through it, since what it leads to is not the store's
    // to delete (another calendar's folder, or a folder outside the store).
    if (QFileInfo(folder->path).isSymLink()) {
        const QByteArray link = linkText(folder->path);
        if (::unlink(QFile::encodeName(folder->path).constData()) != 0) {
            *why = QStringLiteral("the link %1 could not be removed (%2)")
                       .arg(folder->path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        foundation::log(
            QStringLiteral("the calendar folder %1 was a link; the link was removed and "
                           "the files it led to were kept")
                .arg(folder->path),
            foundation::LogLevel::Warning);
        if (const ChangeRecordPtr record = RecordingScope::current())
            record->note(folder->path, QByteArray(), std::nullopt, true, link);
        forgetFolder(folder);
        return true;
    }
    // Nothing that changed since it was read is deleted.
    auto unchanged = [](const QString& path, const FileStamp& stamp) {
        FileStamp now;
        if (!StoreSnapshot::identityOf(path, &now)) return true;
        if (now.sameIdentity(stamp)) return true;
        QByteArray bytes;
        return StoreSnapshot::readFile(path, &bytes, &now) && now.hash == stamp.hash;
    };
    // Only item files are checked; the metadata files are not among these names.
    std::vector<std::pair<QString, FileStamp>> known;
    for (const auto& s : folder->series) known.push_back({QFileInfo(s->path).fileName(), s->stamp});
    for (const auto& t : folder->tasks) known.push_back({QFileInfo(t->path).fileName(), t->stamp});
    auto changedIn = [&](const QString& base) -> QString {
        for (const auto& [name, stamp] : known) {
            const QString path = base + QLatin1Char('/') + name;
            if (!unchanged(path, stamp)) return path;
        }
        return {};
    };
    const QString before = changedIn(folder->path);
    if (!before.isEmpty()) {
        *why = QStringLiteral("the file %1 was changed by another program since it was read")
                   .arg(before);
        store.scheduleRescan();
        return false;
    }
    // What an undo puts back: the files the store knows, then the folder.
    // (The move aside below is the removal.)
    const ChangeRecordPtr record = RecordingScope::current();
    std::vector<std::pair<QString, QByteArray>> kept;
    if (record) {
        QStringList names;
        for (const auto& [file, stamp] : known) names << file;
        names << QStringLiteral("displayname") << QStringLiteral("color")
              << StoreSnapshot::attributesFileName();
        for (const QString& file : names) {
            const QString path = folder->path + QLatin1Char('/') + file;
            QByteArray bytes;
            FileStamp stamp;
            if (QFileInfo(path).isFile() && StoreSnapshot::readFile(path, &bytes, &stamp))
                kept.emplace_back(path, bytes);
        }
    }
    // The folder leaves in one step, hidden; its files go from there.
    const QString name = QFileInfo(folder->path).fileName();
    QString aside;
    // The aside name is the root plus ".removed-", the folder name and the current seconds, with
    // "-n" added on retries. RENAME_NOREPLACE makes an existing name fail with EEXIST, which is
    // retried up to n = 100; any other error fails at once.
    for (int n = 0;; ++n) {
        aside = snap->root + QStringLiteral("/.removed-") + name + QLatin1Char('-') +
                QString::number(QDateTime::currentSecsSinceEpoch()) +
                (n ? QLatin1Char('-') + QString::number(n) : QString());
        if (::renameat2(AT_FDCWD, QFile::encodeName(folder->path).constData(), AT_FDCWD,
                        QFile::encodeName(aside).constData(), RENAME_NOREPLACE) == 0)
            break;
        if (errno == EEXIST && n < 100) continue;
        *why = QStringLiteral("the folder %1 could not be moved aside (%2)")
                   .arg(folder->path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A change made just before the move is found where the folder is now.
    const QString during = changedIn(aside);
    if (!during.isEmpty()) {
        ::renameat2(AT_FDCWD, QFile::encodeName(aside).constData(), AT_FDCWD,
                    QFile::encodeName(folder->path).constData(), RENAME_NOREPLACE);
        *why = QStringLiteral("the file %1 was changed by another program since it was read")
                   .arg(QString(during).replace(aside, folder->path));
        store.scheduleRescan();
        return false;
    }
    // Only the known item files and the three metadata files are unlinked, and their failures are
    // ignored.
    QStringList files;
    for (const auto& [file, stamp] : known) files << aside + QLatin1Char('/') + file;
    for (const char* meta : {"displayname", "color"})
        files << aside + QLatin1Char('/') + QLatin1String(meta);
    files << aside + QLatin1Char('/') + StoreSnapshot::attributesFileName();
    for (const QString& f : files) ::unlink(QFile::encodeName(f).constData());
    foundation::removeStaleTemporaryFiles(aside, 0);
    // The record is told of each file's bytes and then of the folder, so an undo restores the
    // folder before its files.
    if (record) {
        for (const auto& [path, bytes] : kept) record->note(path, bytes, std::nullopt);
        record->note(folder->path, QByteArray(), std::nullopt, true);
    }
    // rmdir fails while unknown files remain; the calendar is still forgotten, and the aside
    // folder stays with them.
    if (!QDir().rmdir(aside))
        foundation::log(QStringLiteral("WARNING: the removed calendar's folder held files the "
                                       "store does not know; they were kept in %1")
                            .arg(aside));
    forgetFolder(folder);
    return true;
}

// Rebuilds the snapshot with every folder but this one, keeping the groups file and folder notices
// unchanged.
void StoreWriter::forgetFolder(const CalendarFolder* folder) {
    std::vector<std::shared_ptr<const CalendarFolder>> folders;
    for (const auto& f : snap->calendars)
        if (f.get() != folder) folders.push_back(f);
    snap = StoreSnapshot::assemble(snap->root, std::move(folders), snap->groupsFile,
                                   snap->folderNotices);
    store.setSnapshot(snap);
}

// A known group keeps the type it already has. An existing record is edited in place, so keys this
// code does not set stay; empty text fields are removed rather than written empty.
bool StoreWriter::saveGroup(const Group& group, QString* why) {
    // A group no calendar names yet is kept for the calendars that will,
    // when it says what kind it is.
    const GroupRecord* known = snap->group(group.uid());
    if (group.uid().isEmpty() || (!known && group.type().isEmpty())) {
        *why = QStringLiteral("the store has no group \"%1\"").arg(group.uid());
        return false;
    }
    QJsonArray list = snap->groupsFile.value(QStringLiteral("groups")).toArray();
    QJsonObject record;
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].toObject().value(QStringLiteral("uid")).toString() == group.uid()) {
            record = list[i].toObject();
            at = i;
            break;
        }
    record.insert(QStringLiteral("uid"), group.uid());
    record.insert(QStringLiteral("type"), known ? known->group.type() : group.type());
    record.insert(QStringLiteral("title"), group.title());
    auto putText = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            record.remove(QLatin1String(key));
        else
            record.insert(QLatin1String(key), value);
    };
    putText("serverURL", group.serverURL().toString(QUrl::FullyEncoded));
    putText("externalServerURL", group.externalServerURL().toString(QUrl::FullyEncoded));
    putText("email", group.emailAddress());
    putText("fullName", group.fullName());
    if (at >= 0)
        list[at] = record;
    else
        list.append(record);
    return writeGroups(list, snap->calendars, why);
}

// Each calendar of the group has "group" set to the local group in its attributes file and is
// reloaded. The group's entry is then dropped from the list and the groups file rewritten.
bool StoreWriter::removeGroup(const Group& group, QString* why) {
    if (!snap->group(group.uid())) {
        *why = QStringLiteral("the store has no group \"%1\"").arg(group.uid());
        return false;
    }
    if (group.uid() == Store::localGroupUID()) {
        *why = QStringLiteral("the local group cannot be removed");
        return false;
    }
    // Its calendars move to the local group first: nothing is lost if the rest fails.
    std::vector<std::shared_ptr<const CalendarFolder>> folders;
    for (const auto& f : snap->calendars) {
        if (f->groupUid != group.uid()) {
            folders.push_back(f);
            continue;
        }
        QJsonObject attributes = f->attributes;
        attributes.insert(QStringLiteral("group"), Store::localGroupUID());
        // writeIfChanged skips a calendar whose attributes file already holds these bytes.
        if (!writeIfChanged(f->path + QLatin1Char('/') + StoreSnapshot::attributesFileName(),
                            QJsonDocument(attributes).toJson(QJsonDocument::Indented), why))
            return false;
        folders.push_back(StoreSnapshot::loadFolder(f->path, f.get()));
    }
    QJsonArray list;
    for (const QJsonValue& v : snap->groupsFile.value(QStringLiteral("groups")).toArray())
        if (v.toObject().value(QStringLiteral("uid")).toString() != group.uid()) list.append(v);
    return writeGroups(list, std::move(folders), why);
}

// Replaces only the "groups" key of the groups file, keeping its other keys. The snapshot is
// installed only after the atomic write succeeds.
bool StoreWriter::writeGroups(const QJsonArray& list,
                              std::vector<std::shared_ptr<const CalendarFolder>> folders,
                              QString* why) {
    QJsonObject file = snap->groupsFile;
    file.insert(QStringLiteral("groups"), list);
    QString error;
    if (!foundation::writeFileAtomically(
            snap->root + QLatin1Char('/') + StoreSnapshot::groupsFileName(),
            QJsonDocument(file).toJson(QJsonDocument::Indented), &error)) {
        *why = error;
        return false;
    }
    snap = StoreSnapshot::assemble(snap->root, std::move(folders), file, snap->folderNotices);
    store.setSnapshot(snap);
    return true;
}

}  // namespace calstore::detail
