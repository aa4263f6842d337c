#pragma once

#include <QPalette>

namespace fw {

// The program's two looks: the Fusion style with a light or a dark palette.
QPalette lightPalette();
QPalette darkPalette();

// The colours of a warning card under `palette`: a calm amber, clearly apart from the blue of
// the selection, with text that reads at a contrast of at least 4.5:1 on it.
struct WarningColors {
    QColor background;
    QColor text;
};
WarningColors warningColors(const QPalette& palette);

// Applies the look to the whole application, at once, for every open window.
void applyTheme(bool dark);
// True while the dark look is applied.
bool isDarkThemeApplied();

}  // namespace fw
