#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace fw {

// Picks values of an enum by typing their exact names. It shows the chosen values as chips and
// never changes the choice itself: adding and removing go to the owner's callbacks, and the
// owner shows the new choice with setChosen(). Values are the enum's underlying numbers.
class TagInputEnum : public QWidget {
    Q_OBJECT
public:
    using Names = QList<std::pair<QString, int>>;

    TagInputEnum(const QString& label, const QString& hint, Names names,
                 std::function<void(int)> onAdd, std::function<void(int)> onRemove,
                 QWidget* parent = nullptr);

    void setChosen(const std::vector<int>& values);

    bool isOpen() const;
    QToolButton* toggleButton() const { return m_toggle; }
    QLineEdit* field() const { return m_field; }
    QToolButton* plusButton() const { return m_plus; }
    // The delete mark of the chip showing `name`; nullptr when no chip shows it.
    QToolButton* removeButton(const QString& name) const;
    QStringList chipTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOpen(bool open);
    void take(const QString& text);
    QString nameOf(int value) const;

    Names m_names;
    std::function<void(int)> m_onAdd;
    std::function<void(int)> m_onRemove;
    std::vector<int> m_chosen;
    QHBoxLayout* m_chips = nullptr;
    QToolButton* m_toggle = nullptr;
    QWidget* m_input = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_plus = nullptr;
};

}  // namespace fw
