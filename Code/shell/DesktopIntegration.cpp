#include "shell/DesktopIntegration.h"

#include "BuildInfo.h"
#include "data/PrefKeys.h"
#include "data/appPref.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Defaults.h"
#include "platform/foundation/Threads.h"
#include "platform/kit/ColorScheme.h"
#include "platform/kit/FocusRingStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The sizes a window's icon is handed to the desktop at.
constexpr int kIconSizes[] = {16, 32, 48, 64, 128};

}  // namespace

QString DesktopIntegration::applicationId() {
    return QStringLiteral(ZOLT_APP_ID);
}

QString DesktopIntegration::iconPath() {
    return foundation::Bundle::resourcePath(applicationId(), QStringLiteral("svg"));
}

QList<QImage> DesktopIntegration::drawIcon() {
    QList<QImage> images;
    QSvgRenderer svg(iconPath());
    if (!svg.isValid()) return images;
    for (const int size : kIconSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        images << image;
    }
    return images;
}

void DesktopIntegration::apply() {
    QApplication::setApplicationName(QStringLiteral("Zolt"));
    QApplication::setApplicationVersion(
        foundation::Bundle::infoValue(QStringLiteral("CFBundleVersion")).toString());
    QGuiApplication::setDesktopFileName(applicationId());
    // The icon is drawn from its vector image on another thread, not while the
    // first window is made, and every window takes it once it is there.
    foundation::startThread([] {
        const QList<QImage> images = drawIcon();
        if (images.isEmpty()) return;
        QMetaObject::invokeMethod(
            qApp,
            [images] {
                QIcon icon;
                for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
                QApplication::setWindowIcon(icon);
            },
            Qt::QueuedConnection);
    });
    // The user's choice of scheme, and the desktop's wish where it is that.
    appPref general =
        appPref::fromMap(foundation::Defaults::standard().dictionaryForKey(PrefGroups::general));
    kit::ColorScheme::setChoice(
        kit::ColorScheme::choiceFromValue(general.intForKey(GeneralPrefs::colorScheme)));
    kit::ColorScheme::follow();
    kit::useFocusRingStyle();
}
