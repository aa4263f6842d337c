/*
 * Builds the light and dark palettes, picks card colours to suit a given palette, and applies one
 * look to the whole application. applyTheme sets the style, then the palette, and records the
 * choice that isDarkThemeApplied returns. The card colours do not use that record: they go by the
 * palette passed in.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace fw {

namespace {
// Starts as false, so the look counts as light until applyTheme has run.
bool& appliedDark() {
    static bool dark = false;
    return dark;
}

// Judged by the window colour, so that a card follows whichever look is applied.
bool looksDark(const QPalette& palette) {
    // Lightness runs from 0 to 255. The dark window colour has 46, halfway between its largest
    // part 0x31 (49) and its smallest 0x2b (43), so it counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}
}  // namespace

QPalette lightPalette() {
    // The factory hands over a new style object, which is needed only for its palette and is
    // deleted here.
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette palette = fusion->standardPalette();
    delete fusion;
    return palette;
}

QPalette darkPalette() {
    const QColor window(0x2b, 0x2d, 0x31);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabledText(0x7f, 0x7f, 0x7f);
    const QColor highlight(0x3d, 0x7e, 0xc6);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    palette.setColor(QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
    // Setting a role without a group sets it for all groups, so the disabled colours have to come
    // after the general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
    return palette;
}

CardColors warningColors(const QPalette& palette) {
    if (looksDark(palette)) {
        return {QColor(0x5c, 0x45, 0x00), QColor(0xff, 0xe8, 0xa3)};
    }
    return {QColor(0xfd, 0xf0, 0xc2), QColor(0x4d, 0x38, 0x00)};
}

CardColors errorColors(const QPalette& palette) {
    if (looksDark(palette)) {
        return {QColor(0x6b, 0x12, 0x12), QColor(0xff, 0xd9, 0xd6)};
    }
    return {QColor(0xfd, 0xe2, 0xe1), QColor(0x8b, 0x00, 0x00)};
}

void applyTheme(bool dark) {
    // Setting a style makes every widget polish itself again, so this is skipped when Fusion is
    // already in use.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    appliedDark() = dark;
}

bool isDarkThemeApplied() {
    return appliedDark();
}

}  // namespace fw
