#include "shell/DesktopIntegration.h"

#include "BuildInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/kit/LightPalette.h"

#include <QApplication>
#include <QIcon>

QString DesktopIntegration::applicationId() {
    return QStringLiteral(ZOLT_APP_ID);
}

QString DesktopIntegration::iconPath() {
    return foundation::Bundle::resourcePath(applicationId(), QStringLiteral("svg"));
}

void DesktopIntegration::apply() {
    QApplication::setApplicationName(QStringLiteral("Zolt"));
    QApplication::setApplicationVersion(
        foundation::Bundle::infoValue(QStringLiteral("CFBundleVersion")).toString());
    QGuiApplication::setDesktopFileName(applicationId());
    QApplication::setWindowIcon(QIcon(iconPath()));
    kit::useLightPalette();
}
