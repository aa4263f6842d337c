#pragma once

#include "rules/rule_simulation.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTextEdit;

namespace fw {

// What the rules would do to one or more links, one card of plain sentences per link. It
// changes nothing.
class RuleSimulationResultDialog : public QDialog {
    Q_OBJECT
public:
    explicit RuleSimulationResultDialog(const std::vector<RuleSimulationResult>& results,
                                        QWidget* parent = nullptr);

    // Opens the dialog without waiting for it.
    using QDialog::show;
    static void show(QWidget* parent, const std::vector<RuleSimulationResult>& results);

    // One read-only document: the row "Results", then one framed card per result. Many
    // results stay one view, and every word can be selected and copied.
    QTextEdit* view() const { return m_view; }
    QPushButton* closeButton() const { return m_close; }
    // The texts of the cards, in order, as the view shows them.
    QStringList cardTexts() const;

private:
    QTextEdit* m_view = nullptr;
    QPushButton* m_close = nullptr;
};

}  // namespace fw
