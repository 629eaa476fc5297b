/*
 * Builds QColors from 0–1 components, reads components back, mixes colours, and picks black or
 * white text by contrast. Constructors and mixes go through rgb, which clamps each component with
 * unit. The contrast helpers chain: composited gives the opaque colour seen, relativeLuminance
 * turns it into a luminance, contrastRatio compares two luminances, and readableTextColor applies
 * that to every background.
 */
#include "platform/kit/Color.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Out-of-range components saturate at 0 or 1 instead of failing.
double unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}
}  // namespace

QColor Color::rgb(double red, double green, double blue, double alpha) {
    return QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)),
                            float(unit(alpha)));
}

QColor Color::white(double level, double alpha) {
    return rgb(level, level, level, alpha);
}

QColor Color::hsb(double hue, double saturation, double brightness, double alpha) {
    // Only the fractional part is kept: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    double h = hue - std::floor(hue);  // 1.0 and beyond wrap round to red
    return QColor::fromHsvF(float(h), float(unit(saturation)), float(unit(brightness)),
                            float(unit(alpha)))
        .toRgb();
}

double Color::grayLevel(const QColor& c) {
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

double Color::hueComponent(const QColor& c) {
    // Qt reports -1 for a colour with no hue, such as grey.
    const double h = c.toHsv().hsvHueF();
    return h < 0.0 ? 0.0 : h;
}

double Color::saturationComponent(const QColor& c) {
    return c.toHsv().hsvSaturationF();
}

double Color::brightnessComponent(const QColor& c) {
    return c.toHsv().valueF();
}

QColor Color::withAlpha(const QColor& c, double alpha) {
    QColor out = c.toRgb();
    out.setAlphaF(float(unit(alpha)));
    return out;
}

QColor Color::blended(const QColor& c, double fraction, const QColor& other) {
    const double f = unit(fraction);
    const QColor a = c.toRgb(), b = other.toRgb();
    auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return rgb(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
               mix(a.alphaF(), b.alphaF()));
}

QColor Color::composited(const QColor& c, const QColor& under) {
    const QColor top = c.toRgb(), base = under.toRgb();
    const double a = top.alphaF();
    // The result is opaque because rgb defaults alpha to 1. Black at alpha 0.5 over white gives
    // 0*0.5 + 1*0.5 = 0.5 grey.
    auto mix = [a](double x, double y) { return x * a + y * (1 - a); };
    return rgb(mix(top.redF(), base.redF()), mix(top.greenF(), base.greenF()),
               mix(top.blueF(), base.blueF()));
}

double Color::relativeLuminance(const QColor& c) {
    const QColor opaque = c.toRgb();
    auto linear = [](double s) {
        // Each channel is made linear, with a straight line below the small threshold and a power
        // curve above it.
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(opaque.redF()) + 0.7152 * linear(opaque.greenF()) +
           0.0722 * linear(opaque.blueF());
}

double Color::contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The larger luminance is on top, so the ratio is at least 1. Black (0) against white (1)
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Color::readableTextColor(const QColor& background) {
    return readableTextColor({background});
}

QColor Color::readableTextColor(std::initializer_list<QColor> backgrounds, const QColor& under) {
    // Both start at 21, the highest ratio, so an empty list leaves a tie.
    double onBlack = 21.0, onWhite = 21.0;
    for (const QColor& c : backgrounds) {
        const QColor seen = composited(c, under);
        onBlack = std::min(onBlack, contrastRatio(seen, black()));
        onWhite = std::min(onWhite, contrastRatio(seen, whiteColor()));
    }
    // A tie, as with an empty list, gives black.
    return onBlack >= onWhite ? black() : whiteColor();
}

}  // namespace kit
