#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace fw {

class AlertLabel;

// A dialog with "Cancel" and "Save" that refuses "Save" while its contents are not usable,
// saying why in the dialog. Ctrl+Enter saves from anywhere in it.
class CheckedDialog : public QDialog {
    Q_OBJECT
public:
    explicit CheckedDialog(const QString& title, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    // Why the last "Save" was refused; hidden while there is nothing to say.
    AlertLabel* problemLabel() const { return m_problem; }

    void accept() override;

protected:
    // Why the contents cannot be saved; empty when they can.
    virtual QString problem() const { return {}; }
    // The contents go above the problem and the buttons.
    QVBoxLayout* contents() const { return m_contents; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_contents = nullptr;
    AlertLabel* m_problem = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace fw
