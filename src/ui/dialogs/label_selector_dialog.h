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

// Edits a plain list of labels: the labels a rule adds or removes, or a link's labels. It works
// on its own copy; nothing reaches the caller before "Save".
class LabelSelectorDialog : public QDialog {
    Q_OBJECT
public:
    LabelSelectorDialog(const QString& title, const QStringList& labels, QWidget* parent = nullptr);

    // `done` gets the labels in their order on "Save", nothing on "Cancel" or any other close.
    static void ask(QWidget* parent, const QString& title, const std::optional<QStringList>& labels,
                    std::function<void(std::optional<QStringList>)> done);

    QStringList labels() const;

    QListView* list() const { return m_list; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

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
};

}  // namespace fw
