#pragma once

#include <QLabel>

namespace fw {

// A warning or an error on a card of its own colour (see warningColors and errorColors), exposed
// to assistive technology as an alert: its role is AlertMessage and an alert event is raised
// each time it appears.
class AlertLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { warning, error };

    explicit AlertLabel(const QString& text, QWidget* parent = nullptr, Tone tone = Tone::warning);
    Tone tone() const { return m_tone; }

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

    Tone m_tone = Tone::warning;
    bool m_activatable = false;
};

}  // namespace fw
