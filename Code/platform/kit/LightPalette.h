#pragma once

#include <QPalette>

namespace kit {

// The palette of every window in the light colour scheme (the dark one's is
// beside the scheme, see ColorScheme): the controls around the views
// (toolbars, buttons, lists, panes) take colours matching the views' light
// set, and every text stays readable on its background.
QPalette lightPalette();

}  // namespace kit
