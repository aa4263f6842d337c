#pragma once

#include <QFrame>
#include <QIcon>

class QLabel;

namespace fw {

// The panel an empty list shows in its place: a symbol above a centred message, on a rounded,
// lightly tinted panel.
class EmptyStateMessage : public QFrame {
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;
    static constexpr int kRadius = 12;

    // `message` is shown as plain text; a null icon shows no symbol.
    EmptyStateMessage(const QString& message, const QIcon& icon, QWidget* parent = nullptr);
    // The symbol is the first of `themeIconNames` the icon theme has, looked up when the panel
    // is first shown: a list that is not empty never pays for reading the icon theme.
    EmptyStateMessage(const QString& message, QStringList themeIconNames,
                      QWidget* parent = nullptr);

    // The panels of the program's lists, with their symbols from the icon theme when it has
    // them.
    static EmptyStateMessage* noUrlsWaiting(QWidget* parent = nullptr);
    static EmptyStateMessage* noHistory(QWidget* parent = nullptr);
    static EmptyStateMessage* nothingSnoozed(QWidget* parent = nullptr);
    static EmptyStateMessage* noRulesDefined(QWidget* parent = nullptr);

    // A holder, child of `parent`, that shows this panel centred across and a little above the
    // middle, as a page shows it in place of an empty list.
    QWidget* centredIn(QWidget* parent);

    QString message() const;
    QLabel* iconLabel() const { return m_icon; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setIcon(const QIcon& icon);

    QStringList m_themeIconNames;
    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace fw
