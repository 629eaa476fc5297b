#pragma once

#include <QSet>
#include <QString>

namespace calstore {

// How the store names what it keeps in its vdir, for those who put files
// there beside it (a sync of an account's calendars): their names then follow
// the store's own, and the store's attributes file is known for what it is.
class VdirLayout final {
public:
    // The name of a new event's file for `uid` in `folder`: the UID made safe
    // for file names, kept apart from the names already there.
    static QString fileNameFor(const QString& uid, const QString& folder);
    // The same for many new files at once: the names already in `folder`, in
    // lower case, read once, and a name for `uid` kept apart from `taken`
    // (which the caller extends with each name it uses).
    static QSet<QString> namesInFolder(const QString& folder);
    static QString fileNameAmong(const QString& uid, const QSet<QString>& takenLowerCase);
    // A name made of `uid` that is safe as one path component (a calendar
    // folder's, a file's before its ending).
    static QString folderNameFor(const QString& uid);
    // The file of the store's own calendar attributes in each calendar folder.
    static QString attributesFileName();
};

}  // namespace calstore
