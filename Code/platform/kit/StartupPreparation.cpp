#include "platform/kit/StartupPreparation.h"

#include "platform/foundation/Localized.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/Image.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QImageReader>

namespace kit {

void prepareStartupInBackground(const QStringList& imageNames) {
    // The bridge connects to the session bus in its constructor, on the main
    // thread; a connection made (or failed) here before is the one it finds.
    // It is a thread of its own, as the look-up mostly waits.
    foundation::startThread([] { QDBusConnection::sessionBus(); });
    // In the order the window's construction needs them.
    foundation::startThread([imageNames] {
        QFontDatabase::families();
        foundation::localized(QString());
        QImageReader::supportedImageFormats();
        for (const QString& name : imageNames) Image::named(name);
    });
}

}  // namespace kit
