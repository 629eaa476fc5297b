#include "platform/kit/TextAttributes.h"

#include "platform/kit/AttributedString.h"

#include <QHash>

namespace kit {

namespace {

// A measured string: its text and its attributes but for the colour, which
// changes no size.
struct MeasuredKey {
    QString text;
    TextAttributes attributes;
    bool operator==(const MeasuredKey& o) const {
        return text == o.text && attributes == o.attributes;
    }
};

size_t qHash(const MeasuredKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.attributes.font.family(), key.attributes.font.pointSize(),
                      key.attributes.font.isBold());
}

}  // namespace

QSizeF TextAttributes::sizeOfString(const QString& text) const {
    // Each thread keeps the sizes it measured: a string measured again (a
    // header, a title drawn in every picture) costs no layout, and no turn at
    // Qt's one font lock, which every thread's text takes and the painters
    // hold often while they draw.
    constexpr qsizetype kKept = 4096;
    thread_local QHash<MeasuredKey, QSizeF> kept;
    MeasuredKey key{text, *this};
    key.attributes.color = QColor(0, 0, 0);
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return it.value();
    if (kept.size() >= kKept) kept.clear();
    const QSizeF size = AttributedString(text, *this).size();
    kept.insert(key, size);
    return size;
}

Qt::Alignment qtAlignment(TextAlignment a) {
    switch (a) {
        case TextAlignment::Right:
            return Qt::AlignRight;
        case TextAlignment::Center:
            return Qt::AlignHCenter;
        case TextAlignment::Justified:
            return Qt::AlignJustify;
        default:
            return Qt::AlignLeft;
    }
}

}  // namespace kit
