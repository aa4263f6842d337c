#pragma once

#include <QLabel>

namespace fw {

// A warning on a card of its own colour (see warningColors), exposed to assistive technology
// as an alert: its role is AlertMessage and an alert event is raised each time it appears.
class AlertLabel : public QLabel {
    Q_OBJECT
public:
    explicit AlertLabel(const QString& text, QWidget* parent = nullptr);

    // Makes the warning a control: a click, or Enter or Space while it has the focus (it is
    // then reached with Tab, once shown), emits activated().
    void setActivatable(bool activatable);
    bool isActivatable() const { return m_activatable; }

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();
    void updateFocusPolicy();

    bool m_activatable = false;
};

}  // namespace fw
