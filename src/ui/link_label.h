#pragma once

#include <QLabel>

namespace fw {

// A line of text that acts as a link: underlined in the link colour, a pointing hand, and
// activated by a left click or by Return/Space while it has the focus.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLook();
};

}  // namespace fw
