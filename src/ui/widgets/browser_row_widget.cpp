/*
 * Stands in for a row's painted controls with real tool buttons, sized by the delegate's
 * buttonSize() and spaced by its constants, so nothing moves when the widget appears. A click on a
 * button runs its action; a press elsewhere goes to the callback. m_buttons and m_actions run in
 * step, and the click handler uses one index for both.
 */
#include "ui/widgets/browser_row_widget.h"

#include "ui/log.h"
#include "ui/widgets/browser_list_delegate.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>

namespace fw {

BrowserRowWidget::BrowserRowWidget(std::vector<BrowserRowAction> actions,
                                   std::function<void()> pressed, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_pressed(std::move(pressed)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, BrowserListDelegate::kMargin, 0);
    row->setSpacing(BrowserListDelegate::kSpacing);
    row->addStretch(1);
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        const BrowserRowAction& action = m_actions[i];
        auto* button = new QToolButton(this);
        button->setText(action.text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedSize(BrowserListDelegate::buttonSize(this, action.text));
        button->setAccessibleName(action.accessibleName.isEmpty() ? action.text
                                                                  : action.accessibleName);
        button->setAccessibleDescription(action.accessibleDescription);
        button->setToolTip(action.toolTip);
        button->setFocusPolicy(Qt::StrongFocus);
        if (action.kind == BrowserRowAction::Kind::star) {
            button->setCheckable(true);
            button->setChecked(action.checked);
        }
        connect(button, &QToolButton::clicked, this, [this, i]() {
            // The star's look follows the favourites, not the click.
            if (m_actions[i].kind == BrowserRowAction::Kind::star) {
                // Qt has already flipped the checkable button when clicked arrives, so it is set
                // back before the action runs.
                m_buttons[i]->setChecked(m_actions[i].checked);
            }
            // An action without a callback is shown but does nothing.
            if (m_actions[i].run) {
                m_actions[i].run();
            }
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.push_back(button);
    }
}

QToolButton* BrowserRowWidget::button(const QString& text) const {
    for (QToolButton* button : m_buttons) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void BrowserRowWidget::mousePressEvent(QMouseEvent* event) {
    if (m_pressed) {
        m_pressed();
    }
    // The press stops here and does not reach the view underneath, which is why the callback has
    // to make up for it.
    event->accept();
}

}  // namespace fw
