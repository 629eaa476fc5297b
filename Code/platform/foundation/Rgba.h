#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace foundation {

// A colour as files keep it: red, green, blue and opacity, 0-255 each. The
// libraries that the command line shares with the window keep colours in this
// form, which needs no window system; the window's code makes a QColor of it
// where it draws.
struct Rgba final {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;

    // "#RRGGBB" in upper case, without the opacity.
    QString hexRgb() const;

    // A colour as calendars spell one: "#RGB", "#RRGGBB", "#AARRGGBB",
    // "#RRRGGGBBB", "#RRRRGGGGBBBB" or one of the SVG colour names (in any
    // case, spaces and tabs left out); nothing for anything else. The longer
    // forms are rounded to 8 bits.
    static std::optional<Rgba> fromText(QStringView text);
};

}  // namespace foundation
