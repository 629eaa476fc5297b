#pragma once

#include <QColor>

#include <initializer_list>

namespace kit {

// Colours as the views describe them: RGB, white level and HSB components from 0
// to 1 with alpha, the named colours of the system palette, and the component
// arithmetic the drawing code does. Colours themselves are plain QColor values.
class Color final {
public:
    Color() = delete;

    static QColor rgb(double red, double green, double blue, double alpha = 1.0);
    static QColor white(double level, double alpha = 1.0);
    // Hue, saturation and brightness from 0 to 1; a hue of 1 is red again.
    static QColor hsb(double hue, double saturation, double brightness, double alpha = 1.0);

    static QColor black() { return white(0.0); }
    static QColor whiteColor() { return white(1.0); }
    static QColor darkGray() { return white(1.0 / 3.0); }
    static QColor gray() { return white(0.5); }
    static QColor lightGray() { return white(2.0 / 3.0); }
    static QColor clear() { return white(0.0, 0.0); }
    static QColor red() { return rgb(1, 0, 0); }
    static QColor green() { return rgb(0, 1, 0); }
    static QColor blue() { return rgb(0, 0, 1); }
    static QColor yellow() { return rgb(1, 1, 0); }
    static QColor orange() { return rgb(1, 0.5, 0); }

    // Components from 0 to 1. An achromatic colour has hue 0 (never -1).
    static double alphaComponent(const QColor& c) { return c.alphaF(); }
    // The grey a colour turns into, each primary weighted by how bright it
    // looks (green most, blue least): what decides between light and dark
    // text on it.
    static double grayLevel(const QColor& c);
    static double hueComponent(const QColor& c);
    static double saturationComponent(const QColor& c);
    static double brightnessComponent(const QColor& c);

    static QColor withAlpha(const QColor& c, double alpha);
    // `fraction` of `other` mixed into `c` (alpha included), 0 giving `c`.
    static QColor blended(const QColor& c, double fraction, const QColor& other);
    static QColor highlight(const QColor& c, double level) {
        return blended(c, level, whiteColor());
    }
    static QColor shadow(const QColor& c, double level) { return blended(c, level, black()); }

    // -- Readable text on coloured boxes
    // `c` laid over the opaque `under` by its alpha: the colour the eye sees.
    static QColor composited(const QColor& c, const QColor& under = whiteColor());
    // The relative luminance of an opaque colour, as contrast is measured (0
    // black to 1 white; the primaries taken linear, green weighing most).
    static double relativeLuminance(const QColor& c);
    // (L1 + 0.05) / (L2 + 0.05) of two opaque colours: 1 for the same, 21 for
    // black and white; 4.5 and above reads well for ordinary text.
    static double contrastRatio(const QColor& a, const QColor& b);
    // The text colour for a box: black or white, whichever stands out more
    // from the least contrasting of the box's colours (a gradient gives its
    // ends; translucent ones are taken over `under`, the opaque ground the
    // box lies on). On any one opaque colour the contrast is at least 4.58:1.
    static QColor readableTextColor(const QColor& background);
    static QColor readableTextColor(std::initializer_list<QColor> backgrounds,
                                    const QColor& under = whiteColor());
};

}  // namespace kit
