/*
 * Measures the contrast of text in rendered images as accessibility guidelines do: the pixels of
 * an area are counted by colour, the commonest is taken as background, and the answer is the
 * contrast ratio of a chosen text colour against it. textContrast and frontTextContrast share
 * colorCounts and differ only in how they choose that text colour.
 */
#include "support/TextContrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace testsupport {

double relativeLuminance(QRgb color) {
    // Each sRGB channel is linearised first: 255 gives 1.0 and 0 gives 0, so white has luminance
    // 1, black 0.
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) +
           0.0722 * channel(qBlue(color));
}

double contrastRatio(QRgb a, QRgb b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Black on white: (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {
// How many pixels of `area` have each colour; the commonest is the background.
QHash<QRgb, int> colorCounts(const QImage& picture, const QRect& area, QRgb* background) {
    // RGB32 makes every pixel opaque, so alpha never splits one colour; an area wholly outside the
    // image counts nothing and leaves *background as the caller set it.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect r = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), *background = it.key();
    return counts;
}
}  // namespace

double textContrast(const QImage& picture, const QRect& area) {
    QRgb background = 0;
    const QHash<QRgb, int> counts = colorCounts(picture, area, &background);
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(it.key(), background));
    return best;
}

double frontTextContrast(const QImage& picture, const QRect& area) {
    QRgb background = 0;
    const QHash<QRgb, int> counts = colorCounts(picture, area, &background);
    const double base = relativeLuminance(background);
    int lighter = 0, darker = 0;
    double bestLighter = 1.0, bestDarker = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrastRatio(it.key(), background);
        // The background and faint edges, under 1.5:1, take no part in the vote; on a tie the
        // darker side wins.
        if (ratio < 1.5) continue;
        if (relativeLuminance(it.key()) > base) {
            lighter += it.value();
            bestLighter = std::max(bestLighter, ratio);
        } else {
            darker += it.value();
            bestDarker = std::max(bestDarker, ratio);
        }
    }
    return lighter > darker ? bestLighter : bestDarker;
}

}  // namespace testsupport
