#pragma once

// The contrast of texts in pictures, measured as accessibility guidelines do:
// (L1 + 0.05) / (L2 + 0.05) of the relative luminances, 4.5:1 and above being
// readable for ordinary text.

#include <QImage>
#include <QRect>
#include <QRgb>

namespace testsupport {

// The relative luminance of a colour (0 black to 1 white).
double relativeLuminance(QRgb color);
// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(QRgb a, QRgb b);
// The contrast of the text drawn in `area` of `picture`: the background is the
// colour most of the area has, the text the pixel that stands out most from it.
double textContrast(const QImage& picture, const QRect& area);
// The same for text drawn over a halo of the other kind (light text over a
// dark copy, dark text over a light one), where the halo would stand out
// most: the text is the side of the background, lighter or darker, that
// most of the pixels standing out from it (by 1.5:1 and more) lie on.
double frontTextContrast(const QImage& picture, const QRect& area);

}  // namespace testsupport
