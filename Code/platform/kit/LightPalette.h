#pragma once

#include <QPalette>

namespace kit {

// The one palette of every window: light, whatever the desktop theme. The
// views draw with fixed light colours, so the controls around them (toolbars,
// buttons, lists, panes) take the matching light colours rather than a dark
// theme's, and every text stays readable on its background.
QPalette lightPalette();

// Gives the application the light palette; windows made later take it too.
void useLightPalette();

}  // namespace kit
