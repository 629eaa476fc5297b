/*
 * Picks the folder for session files: a non-empty $XDG_RUNTIME_DIR wins; otherwise a folder under
 * Qt's temporary path named for the effective user is made with mode 0700, checked with lstat, and
 * only then written back into the environment.
 */
#include "platform/foundation/RuntimeDirectory.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

namespace foundation {

namespace {

QString userName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QFile::decodeName(pw->pw_name);
    // Without a password entry the numeric user id names the folder.
    return QString::number(geteuid());
}

// A real folder (no link) of the user's own that nobody else may enter.
bool ownPrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) return false;
    // 0077 masks the group and other permission bits, so any of them refuses the folder.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

QString RuntimeDirectory::fallbackPath() {
    return QDir::tempPath() + QStringLiteral("/runtime-") + userName();
}

QString RuntimeDirectory::ensure() {
    const QString set = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!set.isEmpty()) return set;
    const QString path = fallbackPath();
    const QByteArray encoded = QFile::encodeName(path);
    // EEXIST is expected on later starts; the existing entry is then judged by ownPrivateFolder.
    if (mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return QString();
    if (!ownPrivateFolder(encoded)) return QString();
    qputenv("XDG_RUNTIME_DIR", encoded);
    return path;
}

}  // namespace foundation
