#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;

namespace fw {

class AlertLabel;

// Edits a plain list of labels: the labels a rule adds or removes, or a link's labels. It works
// on its own copy; nothing reaches the caller before "Save".
class LabelSelectorDialog : public QDialog {
    Q_OBJECT
public:
    // Why a label cannot be added, as a sentence; empty when it can.
    using Check = std::function<QString(const QString& label)>;

    // "Add" refuses a label that `check` (when given) finds fault with, and says why.
    LabelSelectorDialog(const QString& title, const QStringList& labels, QWidget* parent = nullptr,
                        Check check = {});

    // `done` gets the labels in their order on "Save", nothing on "Cancel" or any other close.
    static void ask(QWidget* parent, const QString& title, const std::optional<QStringList>& labels,
                    std::function<void(std::optional<QStringList>)> done, Check check = {});

    QStringList labels() const;

    QListView* list() const { return m_list; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    // Why the last "Add" was refused; hidden while there is nothing to say.
    AlertLabel* problemLabel() const { return m_problem; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onAddClicked();
    void onRemoveClicked();
    void updateRemoveButton();

    QStringListModel* m_labels = nullptr;
    QListView* m_list = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    AlertLabel* m_problem = nullptr;
    Check m_check;
};

}  // namespace fw
