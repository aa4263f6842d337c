#pragma once

#include "ui/widgets/browser_list.h"

#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

namespace fw {

// The controls of one row of the browser list as real buttons, at the places where the list
// paints them; the rest of the row shows through. The list puts one of these over the row
// under the mouse or with the keyboard focus, so a list of any length holds one.
class BrowserRowWidget : public QWidget {
    Q_OBJECT
public:
    // `pressed` runs when the row itself (not a button) is pressed: the list makes the row
    // current then.
    BrowserRowWidget(std::vector<BrowserRowAction> actions, std::function<void()> pressed,
                     QWidget* parent = nullptr);

    const std::vector<QToolButton*>& buttons() const { return m_buttons; }
    // The button showing `text`; nullptr when the row has none.
    QToolButton* button(const QString& text) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<BrowserRowAction> m_actions;
    std::function<void()> m_pressed;
    std::vector<QToolButton*> m_buttons;
};

}  // namespace fw
