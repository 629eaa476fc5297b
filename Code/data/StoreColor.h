#pragma once

#include "platform/foundation/Rgba.h"

#include <QColor>

// The store keeps a calendar's colour as its files do, 8 bits a channel
// (foundation::Rgba, which the command line reads without a window system);
// the window draws and edits with QColor. These turn one into the other.
class StoreColor final {
public:
    StoreColor() = delete;

    static QColor toQColor(const foundation::Rgba& color);
    // Rounded to 8 bits a channel, as the colour file will hold it.
    static foundation::Rgba fromQColor(const QColor& color);
};
