#include "platform/kit/Font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHashFunctions>
#include <QImage>
#include <QPaintDevice>

#include <mutex>
#include <unordered_map>

namespace kit {

namespace {

// A tiny image at 72 dots per inch: on it a font of n points is n pixels high,
// so measuring on it gives sizes in points.
const QImage& referenceImage() {
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return image;
}

QFont makeQFont(const QString& family, double points, bool bold, const QPaintDevice* device) {
    QFont f(family);
    const double dpi = device ? device->logicalDpiY() : referenceImage().logicalDpiY();
    f.setPointSizeF(points * 72.0 / (dpi > 0 ? dpi : 72.0));
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace

QString Font::systemFamily() {
    static const QString family = [] {
        const QString f = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        return f.isEmpty() ? QStringLiteral("Sans Serif") : f;
    }();
    return family;
}

Font::Font() : Font(systemFamily(), systemFontSize(), false) {}

Font::Font(const QString& family, double pointSize, bool bold)
    : family_(family.isEmpty() ? systemFamily() : family),
      size_(pointSize > 0 ? pointSize : systemFontSize()),
      bold_(bold),
      // Made for the measuring device: measurements share this font's
      // loaded engine instead of making a new private font, whose engine is
      // looked up again under Qt's one font lock, for each one.
      measure_(makeQFont(family_, size_, bold_, nullptr), measuringDevice()) {}

Font Font::systemFont(double pointSize) {
    return Font(systemFamily(), pointSize, false);
}

Font Font::boldSystemFont(double pointSize) {
    return Font(systemFamily(), pointSize, true);
}

QFont Font::qfont(const QPaintDevice* device) const {
    if (!device || device->logicalDpiY() == referenceImage().logicalDpiY()) return measure_;
    return makeQFont(family_, size_, bold_, device);
}

const QPaintDevice* Font::measuringDevice() {
    return &referenceImage();
}

double Font::descender() const {
    return -QFontMetricsF(measure_, measuringDevice()).descent();
}

double Font::lineHeight() const {
    const QFontMetricsF m(measure_, measuringDevice());
    return m.ascent() + m.descent() + std::max(0.0, m.leading());
}

double Font::capHeight() const {
    return QFontMetricsF(measure_, measuringDevice()).capHeight();
}

double Font::xHeight() const {
    return QFontMetricsF(measure_, measuringDevice()).xHeight();
}

double Font::widthOfString(const QString& text) const {
    // Each thread keeps the widths it measured (a truncation measures a text
    // once per letter it drops, every time it is drawn): a width measured
    // again takes no turn at Qt's one font lock, which the painters hold often.
    struct Key {
        QString family;
        double size;
        bool bold;
        QString text;
        bool operator==(const Key& o) const {
            return size == o.size && bold == o.bold && text == o.text && family == o.family;
        }
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return qHashMulti(0, k.family, k.size, k.bold, k.text);
        }
    };
    constexpr size_t kKept = 4096;
    thread_local std::unordered_map<Key, double, Hash> kept;
    Key key{family_, size_, bold_, text};
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= kKept) kept.clear();
    const double width = QFontMetricsF(measure_, measuringDevice()).horizontalAdvance(text);
    kept.emplace(std::move(key), width);
    return width;
}

}  // namespace kit
