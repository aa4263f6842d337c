#pragma once

#include "models/bulk_url_actions.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fw {

// Asks how many pending links to open or dismiss, and which: how many at most, only those added
// recently, only those with a label.
class BulkUrlActionDialog : public QDialog {
    Q_OBJECT
public:
    explicit BulkUrlActionDialog(BulkUrlActionKind kind, QWidget* parent = nullptr);

    // `done` gets the request from the verb button once the form is valid, nothing from
    // "Cancel" or any other way of closing the dialog.
    static void ask(QWidget* parent, BulkUrlActionKind kind,
                    std::function<void(std::optional<BulkUrlActionRequest>)> done);

    // The request the form describes; none, with each wrong field saying why below it, when
    // the form is not valid.
    std::optional<BulkUrlActionRequest> validate();

    // The request the dialog was accepted with.
    const std::optional<BulkUrlActionRequest>& request() const { return m_request; }

    QLineEdit* countField() const { return m_count; }
    QLabel* countHint() const { return m_countHint; }
    QCheckBox* recentSwitch() const { return m_recent; }
    QLineEdit* amountField() const { return m_amount; }
    QLabel* amountHint() const { return m_amountHint; }
    QComboBox* unitSelector() const { return m_unit; }
    QLineEdit* labelField() const { return m_label; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton() const { return m_action; }

private:
    void onActionClicked();
    void onRecentToggled(bool on);

    BulkUrlActionKind m_kind;
    std::optional<BulkUrlActionRequest> m_request;
    QLineEdit* m_count = nullptr;
    QLabel* m_countHint = nullptr;
    QCheckBox* m_recent = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountHint = nullptr;
    QComboBox* m_unit = nullptr;
    QLineEdit* m_label = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_action = nullptr;
};

}  // namespace fw
