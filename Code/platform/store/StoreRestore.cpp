// The store's undo and redo: a record's files put back, each checked against
// what the action left, merged with what another program changed since, or
// left to the other program.

#include "platform/store/Store.h"

#include "platform/store/IcsMerge.h"
#include "platform/store/StoreSnapshot.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace calstore {

namespace {

using detail::FileStamp;
using detail::StoreSnapshot;

// A dangling symbolic link is not taken as missing: it goes on to readFile, whose failure gives
// the unreadable marker, so the file counts as present and differs from the recorded versions.
std::optional<QByteArray> onDisk(const QString& path, bool folder) {
    const QFileInfo info(path);
    if (folder) return info.isDir() ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    QByteArray bytes;
    FileStamp stamp;
    // A file that cannot be read counts as another program's: never written over.
    if (!StoreSnapshot::readFile(path, &bytes, &stamp)) return QByteArray("\0unreadable", 11);
    return bytes;
}

// An absent file hashes to empty bytes, while an empty file gets the SHA-1 of no bytes, which is
// not empty, so the write checks can tell "no file" from "empty file".
QByteArray hashOf(const std::optional<QByteArray>& bytes) {
    return bytes ? QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1) : QByteArray();
}

bool isCalendarFile(const QString& path) {
    return path.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive);
}

// What the file is, for the user: the event of its title, else its name in
// the store.
QString itemWords(const RecordedFile& file, const std::optional<QByteArray>& now,
                  const QString& root) {
    if (isCalendarFile(file.path)) {
        // The version on disk is tried first, then the action's result, then what it replaced; for
        // example, a file removed since still gets its title from the recorded versions.
        for (const auto* version : {&now, &file.after, &file.before}) {
            if (!*version) continue;
            const QString title = titleInIcs(**version);
            if (!title.isEmpty()) return QStringLiteral("\"%1\"").arg(title);
        }
    }
    return QDir(root).relativeFilePath(file.path);
}

QString byWhom(const std::optional<QByteArray>& now, const std::optional<QByteArray>& expected) {
    if (!now) return QStringLiteral("another program");
    const QString maker = detail::producerOf(*now);
    // A producer that also made the expected version says nothing about who changed the file
    // since, so only a different producer is named.
    if (maker.isEmpty() || (expected && detail::producerOf(*expected) == maker))
        return QStringLiteral("another program");
    return QStringLiteral("another program (%1)").arg(maker);
}

// What putting one file back does.
struct Step {
    enum class Kind {
        Nothing,
        Write,
        Remove,
        MakeFolder,
        RemoveFolder,
        Refuse
    } kind = Kind::Nothing;
    QByteArray text;
    QByteArray expectedHash;  // what the file holds now (empty: none)
    bool merged = false;
    QString reason;
};

// Undo moves a file from its `after` to its `before`, and redo the other way. A file already as it
// should be needs nothing. A file still as the action left it is written or removed, with its
// current hash kept so the write itself can catch a change that comes later. Anything else is
// refused, unless it is a calendar file that three-way merges.
Step planStep(const RecordedFile& file, RestoreDirection direction, const QString& root) {
    const bool undo = direction == RestoreDirection::Undo;
    const std::optional<QByteArray>& from = undo ? file.after : file.before;
    const std::optional<QByteArray>& to = undo ? file.before : file.after;
    const std::optional<QByteArray> now = onDisk(file.path, file.folder);
    Step step;
    // Covers a step done twice, such as an undo repeated after it already succeeded, and a folder
    // that already exists or is already gone.
    if (now == to) return step;
    if (file.folder) {
        if (to) {
            step.kind = Step::Kind::MakeFolder;
        } else if (!QDir(file.path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                            QDir::Hidden)) {
            step.kind = Step::Kind::Refuse;
            step.reason =
                QStringLiteral("the calendar folder %1 holds files made since; it was kept")
                    .arg(QDir(root).relativeFilePath(file.path));
        } else {
            step.kind = Step::Kind::RemoveFolder;
        }
        return step;
    }
    // Taken before the branches so that both a plain write and a merged write are checked against
    // the file as it was planned.
    step.expectedHash = hashOf(now);
    if (now == from) {
        step.kind = to ? Step::Kind::Write : Step::Kind::Remove;
        if (to) step.text = *to;
        return step;
    }
    // Another program changed the file since the action.
    const QString what = itemWords(file, now, root);
    const QString who = byWhom(now, from);
    step.kind = Step::Kind::Refuse;
    if (!now) {
        step.reason = QStringLiteral("%1: %2 removed it since; it was left removed").arg(what, who);
        return step;
    }
    // When the action created or removed the file there is no base version on one side, so a
    // three-way merge cannot be done and the other program's version wins.
    if (!from || !to) {
        step.reason =
            QStringLiteral("%1: %2 %3 since; its version was kept")
                .arg(what, who, from ? QStringLiteral("changed it") : QStringLiteral("wrote it"));
        return step;
    }
    QStringList clashes;
    const std::optional<QByteArray> merged =
        isCalendarFile(file.path) ? detail::mergeIcs(*from, *to, *now, &clashes) : std::nullopt;
    if (!merged) {
        step.reason =
            QStringLiteral("%1: %2 changed %3 since; its version was kept")
                .arg(what, who, clashes.isEmpty() ? QStringLiteral("it") : clashes.join(u", "));
        return step;
    }
    // A merge that only gives back what is already on disk becomes Nothing, and restore skips it
    // before counting, so it adds to neither `changed` nor `merged`.
    step.kind = *merged == *now ? Step::Kind::Nothing : Step::Kind::Write;
    step.text = *merged;
    step.merged = true;
    return step;
}

}  // namespace

// With `planOnly`, restore only counts what would change and gathers the refusals. It writes
// nothing, does not check that the store is loaded, does not bump the write generation and does
// not rescan.
RestoreOutcome Store::restore(const ChangeRecord& record, RestoreDirection direction,
                              bool planOnly) {
    RestoreOutcome outcome;
    std::vector<RecordedFile> files = record.files();
    // Undone last first, so that what an action made after removing is gone
    // before what it removed comes back (a folder before its files).
    if (direction == RestoreDirection::Undo) std::reverse(files.begin(), files.end());
    QString error;
    if (!planOnly && !loadedFor(QStringLiteral("undo"), &error)) {
        outcome.refused << error;
        return outcome;
    }
    const QString root = rootPath();
    {
        // The lock is held from planning through writing, so that no other write of this store
        // comes between the two.
        foundation::Guard guard(writeLock_);
        for (const RecordedFile& file : files) {
            const Step step = planStep(file, direction, root);
            if (step.kind == Step::Kind::Refuse) {
                outcome.refused << step.reason;
                continue;
            }
            if (step.kind == Step::Kind::Nothing) continue;
            if (step.merged) ++outcome.merged;
            // Counted before the write is tried, and taken back below if the write does not go
            // through.
            ++outcome.changed;
            if (planOnly) continue;
            foundation::CheckedWrite done = foundation::CheckedWrite::Done;
            QString why;
            switch (step.kind) {
                case Step::Kind::Write:
                    done = foundation::replaceFileIfUnchanged(file.path, step.text,
                                                              step.expectedHash, &why);
                    break;
                case Step::Kind::Remove:
                    done = foundation::removeFileIfUnchanged(file.path, step.expectedHash, &why);
                    break;
                case Step::Kind::MakeFolder:
                    if (!QDir().mkpath(file.path)) done = foundation::CheckedWrite::Failed;
                    break;
                case Step::Kind::RemoveFolder:
                    if (!QDir().rmdir(file.path)) done = foundation::CheckedWrite::Failed;
                    break;
                default:
                    break;
            }
            // A Conflict means the file changed between the plan and the write; any other failure
            // is reported with the file's path in the store.
            if (done == foundation::CheckedWrite::Done) continue;
            --outcome.changed;
            outcome.refused << (done == foundation::CheckedWrite::Conflict
                                    ? QStringLiteral("%1: another program changed it just now; "
                                                     "its version was kept")
                                          .arg(itemWords(file, std::nullopt, root))
                                    : QStringLiteral("%1 could not be written (%2)")
                                          .arg(QDir(root).relativeFilePath(file.path),
                                               why.isEmpty() ? QStringLiteral("no permission")
                                                             : why));
        }
        // Raised once for every restore that writes, even when no file was changed.
        if (!planOnly) ++writeGeneration_;
    }
    if (!planOnly) {
        for (const QString& reason : outcome.refused)
            foundation::log(QStringLiteral("WARNING: part of an undo was refused: ") + reason);
        // The index learns what was put back, and the views hear of it.
        rescan();
    }
    return outcome;
}

}  // namespace calstore
