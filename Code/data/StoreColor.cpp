/*
 * Converts colours between the store's 8-bit Rgba and QColor, channel by channel, in both
 * directions, alpha included.
 */
#include "data/StoreColor.h"

QColor StoreColor::toQColor(const foundation::Rgba& color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

foundation::Rgba StoreColor::fromQColor(const QColor& color) {
    return foundation::Rgba{std::uint8_t(color.red()), std::uint8_t(color.green()),
                            std::uint8_t(color.blue()), std::uint8_t(color.alpha())};
}
