#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace testsupport {

// Every file and folder of a store with its bytes, by its path from the root
// on, folders as "<dir>"; the store's own hidden files (index, intents,
// folders set aside) are left out, since they are not the user's.
inline QMap<QString, QByteArray> storeFilesOf(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (name.startsWith(QLatin1Char('.')) || it.fileName().startsWith(QLatin1Char('.')))
            continue;
        QFile f(path);
        out.insert(name, it.fileInfo().isDir() || !f.open(QIODevice::ReadOnly) ? QByteArray("<dir>")
                                                                               : f.readAll());
    }
    return out;
}

}  // namespace testsupport
