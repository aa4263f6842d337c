#pragma once

#include <QPalette>

namespace fw {

// The program's two looks: the Fusion style with a light or a dark palette.
QPalette lightPalette();
QPalette darkPalette();

// The colours of a card that stands out from the page: its background and text that reads at a
// contrast of at least 4.5:1 on it.
struct CardColors {
    QColor background;
    QColor text;
};
// A warning under `palette`: a calm amber, clearly apart from the blue of the selection.
CardColors warningColors(const QPalette& palette);
// An error under `palette`: red, the colour failures are shown in everywhere.
CardColors errorColors(const QPalette& palette);

// Applies the look to the whole application, at once, for every open window.
void applyTheme(bool dark);
// True while the dark look is applied.
bool isDarkThemeApplied();

}  // namespace fw
