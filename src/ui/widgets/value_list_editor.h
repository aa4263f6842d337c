#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;

namespace fw {

// A short list of texts the user builds: the chosen entry goes with "Remove" (or Delete), the
// field's text is appended with "Add" (or Enter). It edits its own copy of the list.
class ValueListEditor : public QWidget {
    Q_OBJECT
public:
    // `name`: what the list holds, its accessible name ("Values", "Labels").
    ValueListEditor(const QString& name, const QStringList& values, QWidget* parent = nullptr);

    QStringList values() const;

    QListView* list() const { return m_list; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onAddClicked();
    void onRemoveClicked();
    void updateRemoveButton();

    QStringListModel* m_values = nullptr;
    QListView* m_list = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

}  // namespace fw
