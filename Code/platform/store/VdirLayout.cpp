#include "platform/store/VdirLayout.h"

#include "platform/store/StoreSnapshot.h"
#include "platform/store/StoreWriter.h"

namespace calstore {

QString VdirLayout::fileNameFor(const QString& uid, const QString& folder) {
    return detail::StoreWriter::fileNameFor(uid, folder);
}

QString VdirLayout::folderNameFor(const QString& uid) {
    return detail::StoreWriter::folderNameFor(uid);
}

QString VdirLayout::attributesFileName() {
    return detail::StoreSnapshot::attributesFileName();
}

}  // namespace calstore
