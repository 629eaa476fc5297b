#include "platform/kit/Graphics.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NeverDestroyed.h"
#include "platform/kit/Image.h"
#include "platform/kit/TextLayout.h"

#include <QCache>
#include <QDataStream>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QLinearGradient>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace kit {

namespace {

thread_local std::vector<Graphics*> currentStack;

// The shadow of a stretchable shape at its small size, cut into three
// columns and three rows at one column and one row of its straight middle:
// drawn for a larger frame, that column and that row are repeated.
struct StretchPicture {
    QImage layer;
    int cutX = 0;
    int cutY = 0;
    // Of each part (column, row), the pixels that are not clear; empty when
    // the part is wholly clear and is not drawn at all.
    QRect parts[3][3];
};

// Shadows drawn before, by key; shared by the main thread and the job
// threads that draw pages offscreen.
struct ShadowCache {
    std::mutex mutex;
    QCache<QByteArray, QImage> images{32 * 1024};            // in KiB
    QCache<QByteArray, StretchPicture> stretched{8 * 1024};  // in KiB
    std::atomic<bool> enabled{true};
    std::atomic<long long> hits{0};
};
// What a path primitive paints, placed relative to its bounds, so that the
// same box drawn elsewhere has the same description.
template <typename Paint>
QByteArray shapeOf(char kind, const QPainterPath& path, const QRectF& bounds, const Paint& paint) {
    QByteArray shape;
    QDataStream out(&shape, QIODevice::WriteOnly);
    out << qint8(kind) << path.translated(-bounds.topLeft()) << bounds.size() << paint;
    return shape;
}

ShadowCache& shadowCache() {
    static foundation::NeverDestroyed<ShadowCache> cache;  // job threads may draw at exit
    return *cache;
}

// The shadow cache's lock for a look-up or a keeping. The main thread never
// waits for it: while a job thread holds it (and may have been put aside by
// the system), the main thread draws its shadow afresh, the same pixels as a
// kept one, and keeps nothing.
std::unique_lock<std::mutex> lockShadows(ShadowCache& cache) {
    if (foundation::isMainThread())
        return std::unique_lock<std::mutex>(cache.mutex, std::try_to_lock);
    return std::unique_lock<std::mutex>(cache.mutex);
}

QPainter::CompositionMode qtMode(CompositingOperation op) {
    switch (op) {
        case CompositingOperation::Clear:
            return QPainter::CompositionMode_Clear;
        case CompositingOperation::Copy:
            return QPainter::CompositionMode_Source;
        case CompositingOperation::SourceIn:
            return QPainter::CompositionMode_SourceIn;
        case CompositingOperation::SourceOut:
            return QPainter::CompositionMode_SourceOut;
        case CompositingOperation::SourceAtop:
            return QPainter::CompositionMode_SourceAtop;
        case CompositingOperation::DestinationOver:
            return QPainter::CompositionMode_DestinationOver;
        case CompositingOperation::DestinationIn:
            return QPainter::CompositionMode_DestinationIn;
        case CompositingOperation::DestinationOut:
            return QPainter::CompositionMode_DestinationOut;
        case CompositingOperation::DestinationAtop:
            return QPainter::CompositionMode_DestinationAtop;
        case CompositingOperation::Xor:
            return QPainter::CompositionMode_Xor;
        case CompositingOperation::PlusLighter:
            return QPainter::CompositionMode_Plus;
        case CompositingOperation::PlusDarker:  // only where the exact blend is impossible
            return QPainter::CompositionMode_Multiply;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

// The radius of each of the three box passes that blur by `sigma` pixels.
int blurBoxRadius(double sigma) {
    if (sigma <= 0.25) return 0;
    return std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
}

// Blurs the alpha of a premultiplied image in place with three box passes, which
// comes close to a Gaussian of the given deviation (in pixels).
void blurAlpha(QImage& img, double sigma) {
    if (sigma <= 0.25) return;
    const int w = img.width(), h = img.height();
    const int box = blurBoxRadius(sigma);
    std::vector<int> a(size_t(w) * size_t(h)), tmp(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = qAlpha(line[x]);
    }
    auto pass = [&](std::vector<int>& src, std::vector<int>& dst, bool horizontal) {
        const int n = horizontal ? w : h, m = horizontal ? h : w;
        const int span = 2 * box + 1;
        for (int j = 0; j < m; ++j) {
            auto at = [&](int i) -> int& {
                return horizontal ? src[size_t(j) * w + i] : src[size_t(i) * w + j];
            };
            auto out = [&](int i) -> int& {
                return horizontal ? dst[size_t(j) * w + i] : dst[size_t(i) * w + j];
            };
            int sum = 0;
            for (int i = -box; i <= box; ++i) sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                out(i) = sum / span;
                const int add = i + box + 1, drop = i - box;
                if (add < n) sum += at(add);
                if (drop >= 0) sum -= at(drop);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int al = std::clamp(a[size_t(y) * w + x], 0, 255);
            line[x] = qRgba(0, 0, 0, al);
        }
    }
}

}  // namespace

Graphics::Graphics(QPainter& painter, bool flipped) : painter_(&painter) {
    init(flipped);
}

Graphics::Graphics(QImage& image, bool flipped)
    : ownPainter_(std::make_unique<QPainter>(&image)), painter_(ownPainter_.get()) {
    if (!flipped) {
        const double h = image.height() / image.devicePixelRatio();
        painter_->translate(0, h);
        painter_->scale(1, -1);
    }
    init(flipped);
}

Graphics::Destination Graphics::destinationOf(const QPaintDevice* device) {
    if (!device) return Destination::Image;
    if (dynamic_cast<const QPagedPaintDevice*>(device)) return Destination::Print;
    switch (device->devType()) {
        case QInternal::Widget:
        case QInternal::OpenGL:
        case QInternal::FramebufferObject:
            return Destination::Screen;
        case QInternal::Printer:
            return Destination::Print;
        default:
            return Destination::Image;
    }
}

void Graphics::init(bool flipped) {
    flipped_ = flipped;
    destination_ = destinationOf(painter_->device());
    painter_->save();
    painter_->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                             QPainter::TextAntialiasing);
    currentStack.push_back(this);
}

Graphics::~Graphics() {
    while (!saved_.empty()) restoreGraphicsState();
    painter_->restore();
    auto it = std::find(currentStack.rbegin(), currentStack.rend(), this);
    if (it != currentStack.rend()) currentStack.erase(std::next(it).base());
    if (ownPainter_) ownPainter_->end();
}

Graphics* Graphics::current() {
    return currentStack.empty() ? nullptr : currentStack.back();
}

bool Graphics::isFlipped() const {
    return flippedQuery_ ? flippedQuery_() : flipped_;
}

void Graphics::saveGraphicsState() {
    saved_.push_back(state_);
    painter_->save();
}

void Graphics::restoreGraphicsState() {
    if (saved_.empty()) return;  // unbalanced restores are ignored
    state_ = saved_.back();
    saved_.pop_back();
    painter_->restore();
}

void Graphics::setColor(const QColor& c) {
    state_.fill = state_.stroke = c;
}

void Graphics::setShadow(const QPointF& offset, double blurRadius, const QColor& color) {
    // A shadow is a blurred picture: paper takes the shapes and text alone.
    if (destination_ == Destination::Print) return;
    state_.shadow = Shadow{offset, std::max(0.0, blurRadius), color};
}

void Graphics::setAlpha(double alpha) {
    painter_->setOpacity(std::clamp(alpha, 0.0, 1.0));
}

void Graphics::translate(double dx, double dy) {
    painter_->translate(dx, dy);
}

void Graphics::scale(double sx, double sy) {
    painter_->scale(sx, sy);
}

void Graphics::rotate(double degrees) {
    // QPainter turns clockwise on a y-down device; in user space that is the
    // rotation matrix of the angle, which is counter-clockwise where y grows up.
    painter_->rotate(degrees);
}

void Graphics::clipToRect(const QRectF& r) {
    painter_->setClipRect(r, Qt::IntersectClip);
}

QRectF Graphics::deviceBounds() const {
    const QPaintDevice* d = painter_->device();
    if (!d) return QRectF();
    return QRectF(0, 0, d->width(), d->height());
}

void paintInBands(QPainter& painter, double top, double bottom, const std::function<void()>& draw) {
    // Under 96 rows (counting each rectangle of a clip region that a row
    // crosses) Qt draws on the calling thread.
    constexpr int kBandRows = 32;
    constexpr int kFar = 1 << 24;
    const QPaintDevice* device = painter.device();
    const double dpr = device ? device->devicePixelRatioF() : 1.0;
    const int first = int(std::floor(top)), last = int(std::ceil(bottom));
    const int rows = std::max(1, int(kBandRows / dpr));
    // Job threads leave their parts to the pool: they wait for nothing the
    // user sees, and drawing every part themselves keeps them longer at the
    // work (and at Qt's font lock) that the main thread's paints wait for.
    // Only Qt's raster engine splits (a printed page keeps its shapes whole).
    const QPaintEngine* engine = painter.paintEngine();
    const bool bandable =
        foundation::isMainThread() && engine && engine->type() == QPaintEngine::Raster &&
        dpr >= 1 && dpr == std::floor(dpr) &&
        (!painter.viewTransformEnabled() || painter.viewport() == painter.window());
    if (!bandable || (last - first) * dpr < 3 * kBandRows) {
        draw();
        return;
    }
    const QTransform transform = painter.worldTransform();
    for (int y = first; y < last; y += rows) {
        const int from = y == first ? -kFar : y;
        const int to = y + rows >= last ? kFar : y + rows;
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setClipRect(QRect(-kFar, from, 2 * kFar, to - from), Qt::IntersectClip);
        painter.setWorldTransform(transform);
        draw();
        painter.restore();
    }
}

QImage Graphics::renderLayer(const QRect& deviceRect, const std::function<void(QPainter&)>& draw) {
    const QPaintDevice* d = painter_->device();
    const double dpr = d ? d->devicePixelRatioF() : 1.0;
    QImage layer(std::max(1, int(std::ceil(deviceRect.width() * dpr))),
                 std::max(1, int(std::ceil(deviceRect.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    if (d) {
        // Same resolution as the device, so fonts come out at the same size.
        layer.setDotsPerMeterX(int(std::lround(d->logicalDpiX() / 0.0254)));
        layer.setDotsPerMeterY(int(std::lround(d->logicalDpiY() / 0.0254)));
    }
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHints(painter_->renderHints());
    lp.setTransform(painter_->worldTransform() *
                    QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
    lp.setOpacity(painter_->opacity());
    draw(lp);
    lp.end();
    return layer;
}

void Graphics::setShadowCacheEnabled(bool on) {
    ShadowCache& cache = shadowCache();
    cache.enabled = on;
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.images.clear();
    cache.stretched.clear();
}

long long Graphics::shadowCacheHits() {
    return shadowCache().hits;
}

std::unique_lock<std::mutex> Graphics::holdShadowCache() {
    return std::unique_lock<std::mutex>(shadowCache().mutex);
}

QImage Graphics::makeShadow(const QRect& r, const std::function<void(QPainter&)>& draw) {
    const Shadow& s = *state_.shadow;
    QImage layer = renderLayer(r, draw);
    blurAlpha(layer, s.blur / 2.0 * layer.devicePixelRatio());
    QPainter lp(&layer);
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const double d = layer.devicePixelRatio();
    lp.fillRect(QRectF(0, 0, layer.width() / d, layer.height() / d), s.color);
    return layer;
}

QByteArray Graphics::shadowKey(const QByteArray& shape, const QRectF& dev) const {
    const Shadow& s = *state_.shadow;
    const QTransform t = painter_->worldTransform();
    // Where the shape starts within a device pixel, to 1/64 of it.
    const auto fraction = [](double v) { return int(std::lround((v - std::floor(v)) * 64)); };
    QPaintDevice* d = painter_->device();
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << shape << t.m11() << t.m12() << t.m21() << t.m22() << fraction(dev.x())
        << fraction(dev.y()) << (d ? d->devicePixelRatioF() : 1.0) << painter_->opacity()
        << int(painter_->renderHints()) << s.blur << s.color.rgba64().toArgb32();
    return key;
}

void Graphics::paintShadow(const QRectF& bounds, const std::function<void(QPainter&)>& draw,
                           const QByteArray& shape) {
    const Shadow& s = *state_.shadow;
    const int margin = int(std::ceil(s.blur * 1.5)) + 2;
    const QRectF whole = painter_->worldTransform().mapRect(bounds);
    // Only the part that can cast a visible shadow matters.
    const QRectF visible = deviceBounds().translated(-s.offset.x(), s.offset.y());
    const QRectF dev = whole.intersected(visible.adjusted(-margin, -margin, margin, margin));
    if (dev.isEmpty()) return;
    const QRect r = dev.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    ShadowCache& cache = shadowCache();
    // A shadow cut by the visible area is particular to its place: not kept.
    const bool keep = cache.enabled && !shape.isEmpty() && dev == whole;
    QImage layer;
    QByteArray key;
    if (keep) {
        key = shadowKey(shape, dev);
        const auto lock = lockShadows(cache);
        if (const QImage* kept = lock ? cache.images.object(key) : nullptr) {
            layer = *kept;
            ++cache.hits;
        }
    }
    if (layer.isNull()) {
        layer = makeShadow(r, draw);
        if (const auto lock = keep ? lockShadows(cache) : std::unique_lock<std::mutex>()) {
            cache.images.insert(key, new QImage(layer),
                                int(std::max<qsizetype>(1, layer.sizeInBytes() / 1024)));
        }
    }
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(1.0);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF at(r.x() + s.offset.x(), r.y() - s.offset.y());
    paintInBands(*painter_, at.y(), at.y() + layer.height() / layer.devicePixelRatio(),
                 [&] { painter_->drawImage(at, layer); });
    painter_->restore();
}

namespace {

// The pixels of `part` of the image whose alpha is not zero.
QRect opaquePixels(const QImage& image, const QRect& part) {
    int x0 = part.right() + 1, x1 = part.left() - 1, y0 = part.bottom() + 1, y1 = part.top() - 1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = part.left(); x <= part.right(); ++x) {
            if (!qAlpha(line[x])) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    return x0 > x1 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// One direction of a stretch: the frame's extent in it, the extent kept in
// the small picture and how many device units the picture's middle grows.
struct Stretch {
    double small = 0;  // the small frame's extent, in the frame's units
    int grow = 0;      // whole device units added at the cut
};

// `extent` of the frame with ends `before` and `after`, in a context that
// scales it by `scale`: the straight middle of the small picture is as long
// as `keep` device units (whole ones) plus what the frame's fraction leaves.
Stretch stretchFor(double extent, double before, double after, double scale, double keep) {
    Stretch st{extent, 0};
    const double middle = (extent - before - after) * scale;
    const double grow = std::floor(middle - keep);
    if (grow < 1) return st;
    st.grow = int(grow);
    st.small = extent - grow / scale;
    return st;
}

}  // namespace

void Graphics::stroke(const StretchableShape& shape, const QRectF& frame) {
    if (!shape.pathIn) return;
    const Path path = shape.pathIn(frame);
    if (!state_.shadow || state_.shadow->color.alpha() == 0 ||
        !paintStretchedShadow(shape, frame, path)) {
        stroke(path);
        return;
    }
    // The shadow is down: the line itself without it.
    const std::optional<Shadow> shadow = state_.shadow;
    state_.shadow.reset();
    stroke(path);
    state_.shadow = shadow;
}

bool Graphics::paintStretchedShadow(const StretchableShape& shape, const QRectF& frame,
                                    const Path& path) {
    if (path.isEmpty()) return false;
    const Shadow& s = *state_.shadow;
    const QTransform t = painter_->worldTransform();
    if (t.type() > QTransform::TxScale) return false;
    const QPaintDevice* device = painter_->device();
    const double dpr = device ? device->devicePixelRatioF() : 1.0;
    const double sx = std::abs(t.m11()), sy = std::abs(t.m22());
    // Only whole device pixels can be repeated.
    if (dpr < 1 || dpr != std::floor(dpr) || sx <= 0 || sy <= 0) return false;

    // How far from the ends the straight middle looks the same in the blurred
    // picture: half the line, its antialiased edge and the blur's spread.
    const double lineWidth = path.lineWidth() > 0 ? path.lineWidth() : state_.lineWidth;
    const double reach =
        3.0 * blurBoxRadius(s.blur / 2.0 * dpr) / dpr + lineWidth * std::max(sx, sy) / 2 + 2;
    const double keep = std::ceil(2 * reach + 2);
    const QMarginsF& e = shape.ends;
    const Stretch across = stretchFor(frame.width(), e.left(), e.right(), sx, keep);
    const Stretch down = stretchFor(frame.height(), e.top(), e.bottom(), sy, keep);
    if (across.grow == 0 && down.grow == 0) return false;

    const QRectF smallFrame(frame.topLeft(), QSizeF(across.small, down.small));
    const Path small = shape.pathIn(smallFrame);
    const double miter = lineWidth * std::max(1.0, path.miterLimit() / 2.0) + 1.0;
    const auto bounds = [miter](const Path& p) {
        return p.bounds().adjusted(-miter, -miter, miter, miter);
    };
    const QRectF smallBounds = bounds(small);
    const int margin = int(std::ceil(s.blur * 1.5)) + 2;
    const QRectF smallDev = t.mapRect(smallBounds);
    const QRect r = smallDev.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    const QRect whole =
        t.mapRect(bounds(path)).toAlignedRect().adjusted(-margin, -margin, margin, margin);
    // The large shadow is the small one grown by whole device units at the cut.
    if (whole.width() - r.width() != across.grow || whole.height() - r.height() != down.grow)
        return false;

    // Only the line's opacity shapes the shadow, not its colour.
    QPen pen = penFor(small);
    QColor ink(0, 0, 0, pen.color().alpha());
    pen.setColor(ink);
    QByteArray key = shadowKey(shapeOf('S', small.painterPath(), smallBounds, pen), smallDev);
    key.prepend("stretch:");

    ShadowCache& cache = shadowCache();
    std::shared_ptr<const StretchPicture> picture;
    if (cache.enabled) {
        const auto lock = lockShadows(cache);
        if (const StretchPicture* kept = lock ? cache.stretched.object(key) : nullptr) {
            picture = std::make_shared<const StretchPicture>(*kept);
            ++cache.hits;
        }
    }
    if (!picture) {
        auto made = std::make_shared<StretchPicture>();
        made->layer = makeShadow(r, [&](QPainter& p) {
            applyPen(p, small);
            p.drawPath(small.painterPath());
        });
        // The cut: a column and a row in the middle of the straight parts.
        const QPointF middle = t.map(
            QPointF(smallFrame.x() + e.left() + (smallFrame.width() - e.left() - e.right()) / 2,
                    smallFrame.y() + e.top() + (smallFrame.height() - e.top() - e.bottom()) / 2));
        const int w = made->layer.width(), h = made->layer.height();
        made->cutX = std::clamp(int(std::floor((middle.x() - r.x()) * dpr)), 0, w - 1);
        made->cutY = std::clamp(int(std::floor((middle.y() - r.y()) * dpr)), 0, h - 1);
        const int cols[4] = {0, made->cutX, made->cutX + 1, w};
        const int rows[4] = {0, made->cutY, made->cutY + 1, h};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (cols[i] < cols[i + 1] && rows[j] < rows[j + 1])
                    made->parts[i][j] = opaquePixels(
                        made->layer,
                        QRect(QPoint(cols[i], rows[j]), QPoint(cols[i + 1] - 1, rows[j + 1] - 1)));
        if (const auto lock = cache.enabled ? lockShadows(cache) : std::unique_lock<std::mutex>()) {
            cache.stretched.insert(key, new StretchPicture(*made),
                                   int(std::max<qsizetype>(1, made->layer.sizeInBytes() / 1024)));
        }
        picture = std::move(made);
    }

    // Where each part goes: the parts before the cut move with the large
    // shadow's near edge, those after it with its far edge, and the cut
    // fills the space between.
    const QImage& layer = picture->layer;
    const double before[2] = {double(whole.x() - r.x()), double(whole.y() - r.y())};
    const double after[2] = {double(whole.x() + whole.width() - r.x() - r.width()),
                             double(whole.y() + whole.height() - r.y() - r.height())};
    const int cut[2] = {picture->cutX, picture->cutY};
    const double origin[2] = {r.x() + s.offset.x(), r.y() - s.offset.y()};
    // The span a part's pixels [from, from + count) take along an axis.
    const auto place = [&](int axis, int part, int from, int count) -> std::pair<double, double> {
        if (part == 0) return {origin[axis] + before[axis] + from / dpr, count / dpr};
        if (part == 2) return {origin[axis] + after[axis] + from / dpr, count / dpr};
        return {origin[axis] + before[axis] + cut[axis] / dpr,
                1 / dpr + (after[axis] - before[axis])};
    };
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(1.0);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Repeated pixels are copied, never blended with their neighbours.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRect& src = picture->parts[i][j];
            if (src.isEmpty()) continue;
            const auto [x, w] = place(0, i, src.x(), src.width());
            const auto [y, h] = place(1, j, src.y(), src.height());
            painter_->drawImage(QRectF(x, y, w, h), layer, QRectF(src));
        }
    painter_->restore();
    return true;
}

bool Graphics::paintPlusDarker(const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    QPaintDevice* d = painter_->device();
    if (!d || d->devType() != QInternal::Image) return false;
    const QImage& target = *static_cast<QImage*>(d);
    if (target.format() != QImage::Format_ARGB32_Premultiplied &&
        target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32)
        return false;
    const double dpr = target.devicePixelRatio();
    const QRectF dev = painter_->worldTransform().mapRect(bounds).intersected(deviceBounds());
    if (dev.isEmpty()) return true;
    const QRect r = dev.toAlignedRect();
    const QImage layer = renderLayer(r, draw);
    QImage result(layer.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(dpr);
    const int ox = int(std::lround(r.x() * dpr)), oy = int(std::lround(r.y() * dpr));
    const bool premultiplied = target.format() != QImage::Format_ARGB32;
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        const int ty = oy + y;
        const QRgb* dst = (ty >= 0 && ty < target.height())
                              ? reinterpret_cast<const QRgb*>(target.constScanLine(ty))
                              : nullptr;
        for (int x = 0; x < layer.width(); ++x) {
            const int tx = ox + x;
            QRgb dp = (dst && tx >= 0 && tx < target.width()) ? dst[tx] : 0;
            if (!premultiplied) dp = qPremultiply(dp);
            const QRgb sp = src[x];
            // Premultiplied plus-darker: each colour is what is left of the joint
            // coverage after both sides' darkness is taken away, never below 0.
            const int sa = qAlpha(sp), da = qAlpha(dp);
            const int ra = sa + da - (sa * da + 127) / 255;
            auto ch = [&](int sc, int dc) {
                return std::clamp(ra - ((da - dc) + (sa - sc)), 0, ra);
            };
            out[x] = qRgba(ch(qRed(sp), qRed(dp)), ch(qGreen(sp), qGreen(dp)),
                           ch(qBlue(sp), qBlue(dp)), ra);
        }
    }
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(1.0);
    painter_->setCompositionMode(QPainter::CompositionMode_Source);
    painter_->drawImage(QPointF(r.x(), r.y()), result);
    painter_->restore();
    return true;
}

void Graphics::paintPrimitive(const QRectF& bounds, const std::function<void(QPainter&)>& draw,
                              const QByteArray& shape, bool inBands) {
    if (state_.shadow && state_.shadow->color.alpha() > 0) paintShadow(bounds, draw, shape);
    if (state_.op == CompositingOperation::PlusDarker && paintPlusDarker(bounds, draw)) return;
    const QPainter::CompositionMode old = painter_->compositionMode();
    painter_->setCompositionMode(qtMode(state_.op));
    const QTransform& t = painter_->worldTransform();
    if (inBands && t.type() <= QTransform::TxScale) {
        const QRectF rows = t.mapRect(bounds);
        paintInBands(*painter_, rows.top(), rows.bottom(), [&] { draw(*painter_); });
    } else {
        draw(*painter_);
    }
    painter_->setCompositionMode(old);
}

void Graphics::fillRect(const QRectF& r) {
    if (r.isEmpty()) return;
    const QColor c = state_.fill;
    const auto draw = [&](QPainter& p) { p.fillRect(r, c); };
    if (state_.shadow) {
        QPainterPath box;
        box.addRect(r);
        paintPrimitive(r, draw, shapeOf('R', box, r, c), true);
    } else {
        paintPrimitive(r, draw, {}, true);
    }
}

void Graphics::fillRect(const QRectF& r, CompositingOperation op) {
    const CompositingOperation old = state_.op;
    state_.op = op;
    fillRect(r);
    state_.op = old;
}

void Graphics::strokeRect(const QRectF& r) {
    stroke(Path::rect(r));
}

QPen Graphics::penFor(const Path& path) const {
    const double w = path.lineWidth() > 0 ? path.lineWidth() : state_.lineWidth;
    QPen pen(state_.stroke, w);
    pen.setCapStyle(path.lineCap() == LineCap::Round    ? Qt::RoundCap
                    : path.lineCap() == LineCap::Square ? Qt::SquareCap
                                                        : Qt::FlatCap);
    pen.setJoinStyle(path.lineJoin() == LineJoin::Round   ? Qt::RoundJoin
                     : path.lineJoin() == LineJoin::Bevel ? Qt::BevelJoin
                                                          : Qt::MiterJoin);
    pen.setMiterLimit(path.miterLimit() / 2.0);
    if (!path.lineDash().empty()) {
        // Qt measures dashes in line widths, and wants pairs.
        QList<qreal> pattern;
        for (double d : path.lineDash()) pattern.append(std::max(d, 0.0) / w);
        if (pattern.size() % 2) pattern += pattern;
        pen.setDashPattern(pattern);
        pen.setDashOffset(path.lineDashPhase() / w);
    }
    return pen;
}

void Graphics::applyPen(QPainter& p, const Path& path) const {
    p.setPen(penFor(path));
    p.setBrush(Qt::NoBrush);
}

void Graphics::fill(const Path& path) {
    if (path.isEmpty()) return;
    const QColor c = state_.fill;
    const QRectF bounds = path.bounds();
    const auto draw = [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(path.painterPath());
    };
    if (state_.shadow)
        paintPrimitive(bounds, draw, shapeOf('F', path.painterPath(), bounds, c));
    else
        paintPrimitive(bounds, draw);
}

void Graphics::stroke(const Path& path) {
    if (path.isEmpty()) return;
    const double w = path.lineWidth() > 0 ? path.lineWidth() : state_.lineWidth;
    const double m = w * std::max(1.0, path.miterLimit() / 2.0) + 1.0;
    const QRectF bounds = path.bounds().adjusted(-m, -m, m, m);
    const auto draw = [&](QPainter& p) {
        applyPen(p, path);
        p.drawPath(path.painterPath());
    };
    if (state_.shadow)
        paintPrimitive(bounds, draw, shapeOf('S', path.painterPath(), bounds, penFor(path)));
    else
        paintPrimitive(bounds, draw);
}

void Graphics::strokeLine(const QPointF& from, const QPointF& to) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    stroke(p);
}

void Graphics::drawGradient(const Gradient& g, const QRectF& rect, double angle) {
    drawGradient(g, Path::rect(rect), angle);
}

void Graphics::drawGradient(const Gradient& g, const Path& path, double angle) {
    if (!g.isValid() || path.isEmpty()) return;
    const QRectF box = path.bounds();
    const auto [a, b] = Gradient::lineForRect(box, angle);
    QLinearGradient lg(a, b);
    for (const auto& [loc, color] : g.stops()) lg.setColorAt(loc, color);
    lg.setSpread(QGradient::PadSpread);
    paintPrimitive(box, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(lg);
        p.drawPath(path.painterPath());
    });
}

void Graphics::drawGradient(const Gradient& g, const QPointF& from, const QPointF& to,
                            bool extendBefore, bool extendAfter) {
    if (!g.isValid()) return;
    // The gradient covers the band between the two points' normals, widened to the
    // whole clip on the sides that extend.
    const QTransform inv = painter_->worldTransform().inverted();
    QRectF area = inv.mapRect(painter_->hasClipping()
                                  ? painter_->worldTransform().mapRect(painter_->clipBoundingRect())
                                  : deviceBounds());
    QLinearGradient lg(from, to);
    for (const auto& [loc, color] : g.stops()) lg.setColorAt(loc, color);
    Path band;
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0) return;
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    const double big = std::hypot(area.width(), area.height()) +
                       std::hypot(from.x() - area.center().x(), from.y() - area.center().y()) + len;
    const double back = extendBefore ? big : 0.0, ahead = extendAfter ? big : 0.0;
    const QPointF p0 = from - u * back, p1 = to + u * ahead;
    band.moveTo(p0 + n * big);
    band.lineTo(p1 + n * big);
    band.lineTo(p1 - n * big);
    band.lineTo(p0 - n * big);
    band.closePath();
    const QRectF box = band.bounds().intersected(area);
    paintPrimitive(box, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(lg);
        p.drawPath(band.painterPath());
    });
}

void Graphics::drawImage(const QImage& image, const QRectF& dest, const QRectF& source,
                         CompositingOperation op, double fraction, bool respectFlipped) {
    if (image.isNull() || dest.isEmpty() || fraction <= 0.0) return;
    const QSizeF pts = Image::sizeInPoints(image);
    const double dpr = image.devicePixelRatio();
    // A zero source rectangle is the whole image; a negative width or height
    // takes the picture mirrored along that axis.
    QRectF src =
        (source.width() == 0 && source.height() == 0) ? QRectF(QPointF(0, 0), pts) : source;
    const bool mirrorX = src.width() < 0, mirrorY = src.height() < 0;
    src = src.normalized();
    // Image rectangles count y upwards from the image's bottom edge.
    const QRectF qtSource(src.x() * dpr, (pts.height() - src.y() - src.height()) * dpr,
                          src.width() * dpr, src.height() * dpr);
    const bool mirror = (!isFlipped() || !respectFlipped) != mirrorY;
    const CompositingOperation old = state_.op;
    state_.op = op;
    paintPrimitive(
        dest,
        [&](QPainter& p) {
            p.save();
            if (mirror) {
                p.translate(0, dest.y() * 2.0 + dest.height());
                p.scale(1, -1);
            }
            if (mirrorX) {
                p.translate(dest.x() * 2.0 + dest.width(), 0);
                p.scale(-1, 1);
            }
            p.setOpacity(p.opacity() * std::min(1.0, fraction));
            p.drawImage(dest, image, qtSource);
            p.restore();
        },
        {}, true);
    state_.op = old;
}

void Graphics::drawImageAtPoint(const QImage& image, const QPointF& point, const QRectF& source,
                                CompositingOperation op, double fraction, bool respectFlipped) {
    const QSizeF size = (source.width() == 0 && source.height() == 0)
                            ? Image::sizeInPoints(image)
                            : QSizeF(std::abs(source.width()), std::abs(source.height()));
    drawImage(image, QRectF(point, size), source, op, fraction, respectFlipped);
}

void Graphics::drawString(const QString& text, const QPointF& point,
                          const TextAttributes& attributes) {
    drawAttributedString(AttributedString(text, attributes), point);
}

void Graphics::drawString(const QString& text, const QRectF& rect,
                          const TextAttributes& attributes) {
    drawAttributedString(AttributedString(text, attributes), rect);
}

void Graphics::drawAttributedString(const AttributedString& text, const QPointF& point) {
    if (text.isEmpty()) return;
    TextLayout layout;
    layout.setText(text);
    layout.setContainerSize(QSizeF(TextLayout::kUnlimited, TextLayout::kUnlimited));
    drawLaidOutString(layout, point);
}

void Graphics::drawLaidOutString(const TextLayout& layout, const QPointF& point) {
    const AttributedString& text = layout.text();
    if (text.isEmpty()) return;
    const QRectF used = layout.usedRect();
    const bool flipped = isFlipped();
    saveGraphicsState();
    if (const auto& sh = text.attributesAt(0).shadow)
        setShadow(sh->offset, sh->blurRadius, sh->color);
    paintPrimitive(QRectF(point, used.size()).adjusted(-2, -2, 2, 2), [&](QPainter& p) {
        p.save();
        if (flipped) {
            p.translate(point);
        } else {
            // The text's box stands on the point; mirror it so the glyphs stay upright.
            p.translate(point.x(), point.y() + used.height());
            p.scale(1, -1);
        }
        layout.draw(p, QPointF(0, 0));
        p.restore();
    });
    restoreGraphicsState();
}

void Graphics::drawAttributedString(const AttributedString& text, const QRectF& rect) {
    if (text.isEmpty() || rect.isEmpty()) return;
    TextLayout layout;
    layout.setText(text);
    layout.setContainerSize(rect.size());
    const bool flipped = isFlipped();
    saveGraphicsState();
    if (const auto& sh = text.attributesAt(0).shadow)
        setShadow(sh->offset, sh->blurRadius, sh->color);
    paintPrimitive(rect, [&](QPainter& p) {
        p.save();
        if (flipped) {
            p.translate(rect.x(), rect.y());
        } else {
            p.translate(rect.x(), rect.y() + rect.height());
            p.scale(1, -1);
        }
        p.setClipRect(QRectF(QPointF(0, 0), rect.size()), Qt::IntersectClip);
        layout.draw(p, QPointF(0, 0));
        p.restore();
    });
    restoreGraphicsState();
}

void Graphics::drawTextLayout(const TextLayout& layout, const QPointF& origin) {
    const auto draw = [&](QPainter& p) { layout.draw(p, origin); };
    // Only a shadow or a blend of its own needs the text's extent; measuring
    // it would lay a text drawn for another resolution out again.
    if (!state_.shadow && state_.op != CompositingOperation::PlusDarker) {
        paintPrimitive(QRectF(), draw);
        return;
    }
    const QRectF used = layout.usedRect();
    paintPrimitive(
        QRectF(origin, QSizeF(used.right() + 2, used.height() + 2)).adjusted(-2, -2, 2, 2), draw);
}

void Graphics::drawGlyphRuns(const QList<QGlyphRun>& runs, const QPointF& origin,
                             const QColor& color) {
    QRectF bounds;
    if (state_.shadow || state_.op == CompositingOperation::PlusDarker)
        for (const QGlyphRun& run : runs) bounds |= run.boundingRect().translated(origin);
    paintPrimitive(bounds.adjusted(-2, -2, 2, 2), [&](QPainter& p) {
        p.save();
        p.setPen(color);
        for (const QGlyphRun& run : runs) p.drawGlyphRun(origin, run);
        p.restore();
    });
}

namespace {

// A text whose glyphs a thread keeps: the text, its attributes but for the
// colour, and the resolution its glyphs were laid out for.
struct KeptTextKey {
    QString text;
    TextAttributes attributes;
    double dpi = 0;
    bool operator==(const KeptTextKey& o) const {
        return dpi == o.dpi && text == o.text && attributes == o.attributes;
    }
};

size_t qHash(const KeptTextKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.dpi);
}

}  // namespace

void Graphics::drawKeptString(const QString& text, const QPointF& point,
                              const TextAttributes& attributes) {
    if (text.isEmpty()) return;
    // Glyph runs draw their own lines and no backgrounds.
    if (attributes.underline || attributes.strikethrough || attributes.backgroundColor) {
        drawString(text, point, attributes);
        return;
    }
    // Glyphs are drawn with the fonts of the thread that laid them out: each
    // thread keeps its own.
    constexpr qsizetype kKept = 256;
    thread_local QHash<KeptTextKey, QList<QGlyphRun>> kept;
    const QPaintDevice* device = painter_->device();
    KeptTextKey key{text, attributes, device ? double(device->logicalDpiY()) : 0.0};
    key.attributes.color = QColor(0, 0, 0);
    auto it = kept.constFind(key);
    if (it == kept.constEnd()) {
        if (kept.size() >= kKept) kept.clear();
        TextLayout layout;
        layout.setText(AttributedString(text, key.attributes));
        layout.setContainerSize(QSizeF(TextLayout::kUnlimited, TextLayout::kUnlimited));
        it = kept.insert(key, layout.glyphRuns(device));
    }
    const QSizeF used = attributes.sizeOfString(text);
    saveGraphicsState();
    if (const auto& sh = attributes.shadow) setShadow(sh->offset, sh->blurRadius, sh->color);
    if (isFlipped()) {
        translate(point.x(), point.y());
    } else {
        // As drawLaidOutString: the text's box stands on the point, mirrored so
        // that the glyphs stay upright.
        translate(point.x(), point.y() + used.height());
        scale(1, -1);
    }
    drawGlyphRuns(it.value(), QPointF(0, 0), attributes.color);
    restoreGraphicsState();
}

}  // namespace kit
