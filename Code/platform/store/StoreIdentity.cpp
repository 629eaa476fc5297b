/*
 * Resolves the store's root once, with every link followed, and records its device and inode when
 * it is a folder. holds() first compares the folder a path would land in with the root as text,
 * then, if the root exists, stats that folder and each folder above it, looking for the root's
 * device and inode. refusalToWrite() turns a true answer from holds() into a message.
 */
#include "platform/store/StoreIdentity.h"

#include "platform/foundation/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace calstore {

StoreIdentity::StoreIdentity(const QString& rootPath) : root_(foundation::resolvedPath(rootPath)) {
    struct stat st {};
    if (::stat(QFile::encodeName(root_).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        exists_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
}

bool StoreIdentity::holds(const QString& path) const {
    // Where the file would land: the folder of the link's final target.
    const QString folder =
        foundation::resolvedPath(QFileInfo(foundation::resolvedFilePath(path)).absolutePath());
    const QString inside = root_.endsWith(u'/') ? root_ : root_ + u'/';
    // The slash added to the root keeps a sibling from matching: with root "/s", the folder
    // "/store2" is tested against "/s/" and fails.
    if (folder == root_ || folder.startsWith(inside)) return true;
    // A root that did not exist at construction has no device and inode to compare.
    if (!exists_) return false;
    // The folder and each one above it, as far as they exist.
    for (QString at = folder;; at = QFileInfo(at).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) == 0 && st.st_dev == device_ &&
            st.st_ino == inode_)
            return true;
        // QFileInfo::path() of "/" stays "/", so the walk ends there, or on an empty path for a
        // relative one.
        if (at == QStringLiteral("/") || at.isEmpty()) return false;
    }
}

QString StoreIdentity::refusalToWrite(const QString& path) const {
    if (!holds(path)) return {};
    return QStringLiteral(
               "%1 lies in the calendar store %2, where only calendars are kept; "
               "choose a place outside it")
        .arg(path, root_);
}

}  // namespace calstore
