#pragma once

#include <QPalette>

namespace fw {

// The program's two looks: the Fusion style with a light or a dark palette.
QPalette lightPalette();
QPalette darkPalette();

// Applies the look to the whole application, at once, for every open window.
void applyTheme(bool dark);
// True while the dark look is applied.
bool isDarkThemeApplied();

}  // namespace fw
