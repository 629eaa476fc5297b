/*
 * Builds the palette for the light scheme. It starts from a palette derived from the window
 * colour, then overrides each role. The loop sets the roles shared by the active, inactive and
 * disabled groups. The text and highlight roles are set only for active and inactive, and the
 * disabled group then gets its own greys for those same roles.
 */
#include "platform/kit/LightPalette.h"

#include <QColor>

namespace kit {

QPalette lightPalette() {
    const QColor window(0xef, 0xef, 0xef);
    const QColor text(0x1a, 0x1a, 0x1a);
    QPalette p(window);
    // Gives active and inactive windows the same colour, so a window keeps its look when it loses
    // focus.
    auto both = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    };
    // Window and Button share one colour, so buttons sit flat on the window background.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::Base, Qt::white);
        p.setColor(group, QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
        p.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
        p.setColor(group, QPalette::ToolTipText, Qt::black);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, QColor(0xca, 0xca, 0xca));
        p.setColor(group, QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
        p.setColor(group, QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
        p.setColor(group, QPalette::Shadow, QColor(0x76, 0x76, 0x76));
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
        p.setColor(group, QPalette::LinkVisited, QColor(0x6a, 0x3d, 0x9a));
        p.setColor(group, QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x6e));
    }
    // Set after the loop and only for two groups, so the disabled greys below are the only text
    // colours in the disabled group.
    both(QPalette::WindowText, text);
    both(QPalette::Text, text);
    both(QPalette::ButtonText, text);
    both(QPalette::Highlight, QColor(0x2b, 0x6f, 0xc6));  // white on it: 5:1
    both(QPalette::HighlightedText, Qt::white);
    // Greyed, and still readable on the window colour (4.6:1).
    const QColor disabled(0x6b, 0x6b, 0x6b);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    // The disabled highlight needs the white text set below to read on it.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x91, 0x91, 0x91));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    return p;
}

}  // namespace kit
