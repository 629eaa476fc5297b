/*
 * Loads the images named in the resources, makes empty images measured in points, and scales and
 * tints them. `named` without a size shares one cache of results and its lock across threads; a
 * named image with a size is rendered anew on each call. `render` tries an SVG first and falls
 * back to a PNG, and both paths produce premultiplied ARGB images. `withSize` sets the pixel size
 * and device pixel ratio for every new image, including the ones `scaledToSize` and SVG rendering
 * produce.
 */
#include "platform/kit/Image.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

namespace kit {

namespace {

std::mutex& cacheLock() {
    static std::mutex m;
    return m;
}

QHash<QString, QImage>& cache() {
    static QHash<QString, QImage> c;
    return c;
}

// SVGs render at this many pixels per point. Nothing in this file changes it, so they render at 2.
double& namedScale() {
    static double s = 2.0;
    return s;
}

// An invalid `wanted`, such as the default QSizeF(), means the image's own size. A name with an
// SVG that fails to parse gives a null image, without trying a PNG.
QImage render(const QString& name, const QSizeF& wanted) {
    const double scale = namedScale();
    QString path = foundation::Bundle::resourcePath(name, QStringLiteral("svg"));
    if (!path.isEmpty()) {
        QSvgRenderer svg(path);
        if (!svg.isValid()) return {};
        const QSizeF size = wanted.isValid() ? wanted : QSizeF(svg.defaultSize());
        QImage out = Image::withSize(size, scale);
        QPainter p(&out);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        svg.render(&p, QRectF(QPointF(0, 0), size));
        return out;
    }
    path = foundation::Bundle::resourcePath(name, QStringLiteral("png"));
    if (path.isEmpty()) return {};
    QImage img(path);
    if (img.isNull()) return {};
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return wanted.isValid() ? Image::scaledToSize(img, wanted) : img;
}

}  // namespace

QImage Image::withSize(const QSizeF& size, double scale) {
    // The small epsilon stops rounding noise from adding a pixel. For example, 10.5 points at
    // scale 2 is 21 pixels, while a product of 21.000000000000004 would otherwise round up to 22.
    // Sizes of zero or below still give one pixel.
    const int w = std::max(1, int(std::ceil(size.width() * scale - 1e-9)));
    const int h = std::max(1, int(std::ceil(size.height() * scale - 1e-9)));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    return img;
}

QSizeF Image::sizeInPoints(const QImage& image) {
    if (image.isNull()) return QSizeF(0, 0);
    return QSizeF(image.size()) / image.devicePixelRatio();
}

// The lock is not held while rendering, so two threads may render the same name at once. The later
// insert simply replaces an equal image.
QImage Image::named(const QString& name) {
    {
        std::lock_guard<std::mutex> g(cacheLock());
        auto it = cache().constFind(name);
        if (it != cache().constEnd()) return *it;
    }
    QImage img = render(name, QSizeF());
    std::lock_guard<std::mutex> g(cacheLock());
    // Null results are cached too, so a missing name is searched for only once.
    cache().insert(name, img);
    return img;
}

QImage Image::named(const QString& name, const QSizeF& size) {
    return render(name, size);
}

QImage Image::scaledToSize(const QImage& image, const QSizeF& size) {
    // A null source still yields a transparent image of `size` at scale 1.
    const double scale = image.isNull() ? 1.0 : image.devicePixelRatio();
    QImage out = withSize(size, scale);
    if (image.isNull()) return out;
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage Image::tinted(const QImage& mask, const QColor& color, const TintOptions& options) {
    if (mask.isNull()) return QImage();
    QColor c = color.toHsv();
    if (options.brightnessCap && c.valueF() > *options.brightnessCap)
        c.setHsvF(c.hsvHueF(), c.hsvSaturationF(), float(*options.brightnessCap));
    const QColor rgb = c.toRgb();
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Halving keeps the device pixel ratio, so the size in points halves as well. For example, a
    // 66-pixel-wide mask at ratio 2 becomes 33 pixels, or 16.5 points.
    if (options.halveWideMasks && out.width() > 65) {
        const double dpr = out.devicePixelRatio();
        out = out.scaled(out.width() / 2, out.height() / 2, Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
        out.setDevicePixelRatio(dpr);
    }
    // Premultiplied channels times the colour stay premultiplied with the
    // mask's alpha.
    const int r = rgb.red(), g = rgb.green(), b = rgb.blue();
    // Rounds to nearest. For example, channel 100 times factor 200 gives (20000 + 127) / 255 = 78.
    auto times = [](int channel, int factor) { return (channel * factor + 127) / 255; };
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(times(qRed(p), r), times(qGreen(p), g), times(qBlue(p), b), qAlpha(p));
        }
    }
    return out;
}

}  // namespace kit
