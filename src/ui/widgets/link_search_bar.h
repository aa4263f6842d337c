#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace fw {

class LinkListModel;

// The search field above a link list and, while it narrows the list, how many of the list's
// links it shows ("12 of 29,339"). The list follows the text as it is typed; Esc clears it.
class LinkSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPlaceholder = "Search links";

    // `model` must outlive the bar.
    explicit LinkSearchBar(LinkListModel& model, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    // Moves the keyboard to the field, its text selected so that typing replaces it.
    void focusField();
    // Moves the keyboard to the field and types the text of `key` there, after what it holds.
    void typeInto(const QKeyEvent& key);

signals:
    // Down in the field: the keyboard belongs on the list.
    void leaveDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCount();

    LinkListModel& m_model;
    QLineEdit* m_field;
    QLabel* m_count;
};

}  // namespace fw
