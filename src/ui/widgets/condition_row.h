#pragma once

#include <QFrame>
#include <QIcon>

class QLabel;
class QPushButton;

namespace fw {

// One row of a list in the rule form: a title over a subtitle, an optional icon and an optional
// "Remove" button. The row takes the keyboard focus; a click, Enter or Space activates it.
class ConditionRow : public QFrame {
    Q_OBJECT
public:
    ConditionRow(const QString& title, const QString& subtitle, const QIcon& icon, bool removable,
                 QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    QPushButton* removeButton() const { return m_remove; }

signals:
    void activated();
    void removeClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_remove = nullptr;
};

}  // namespace fw
