#pragma once

#include <QStyleOptionToolButton>
#include <QToolButton>

namespace fw {

// A tool button whose text already says "menu" (three dots, a colon): drawn without the
// style's arrow, which would only crowd it. Unlike a style sheet, it keeps the button on the
// application's style.
class MenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        option->features &= ~QStyleOptionToolButton::HasMenu;
    }
};

}  // namespace fw
