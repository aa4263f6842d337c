#pragma once

#include <QLabel>

namespace fw {

// A line of text that acts as a link: underlined in the link colour, a pointing hand, a focus
// ring while it has the keyboard focus, and activated by a left click, by Return/Space while it
// has the focus, or by the press action of its accessible interface (role Link).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // What a click does.
    void activate() { emit activated(); }

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateLook();
};

}  // namespace fw
