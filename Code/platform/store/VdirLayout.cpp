/*
 * Lets code outside the store name files the way the store does, by forwarding each call to
 * StoreWriter's file and folder naming and to StoreSnapshot for the attributes file, so files
 * written beside the store match its own names.
 */
#include "platform/store/VdirLayout.h"

#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreWriter.h"

namespace calstore {

QString VdirLayout::fileNameFor(const QString& uid, const QString& folder) {
    return detail::StoreWriter::fileNameFor(uid, folder);
}

QSet<QString> VdirLayout::namesInFolder(const QString& folder) {
    return detail::StoreWriter::namesInFolder(folder);
}

QString VdirLayout::fileNameAmong(const QString& uid, const QSet<QString>& takenLowerCase) {
    return detail::StoreWriter::fileNameAmong(uid, takenLowerCase);
}

QString VdirLayout::folderNameFor(const QString& uid) {
    return detail::StoreWriter::folderNameFor(uid);
}

QString VdirLayout::attributesFileName() {
    return detail::StoreSnapshot::attributesFileName();
}

}  // namespace calstore
