#pragma once

#include <QImage>
#include <QList>
#include <QString>

// How Zolt presents itself to the desktop: its names and version, the desktop
// entry its windows belong to (the application ID, also the name of the
// installed entry, metainfo and icon), the icon every window carries, and the
// light palette that keeps every text readable under a dark desktop theme.
class DesktopIntegration final {
public:
    static QString applicationId();
    // The icon's resource path.
    static QString iconPath();
    // The icon drawn at the sizes the desktop takes it at; any thread.
    static QList<QImage> drawIcon();
    // Applies all of the above to the running application; call once the
    // application object exists and before any window is made. The icon
    // reaches the windows a moment later, from the main thread's event loop.
    static void apply();
};
