/*
 * Declares a dialog that turns an optional starting matcher into an edited copy, delivered through
 * the callback of ask() or read with matcher().
 */
#pragma once

#include "rules/rule.h"
#include "ui/dialogs/checked_dialog.h"

#include <functional>
#include <optional>

class QComboBox;

namespace fw {

class ValueListEditor;

// Builds one label condition; "Save" is refused without a label.
class LabelMatcherDialog : public CheckedDialog {
    Q_OBJECT
public:
    // Without a `matcher` the form starts with hasAnyOf selected, and the window title says it is
    // a new one.
    explicit LabelMatcherDialog(const std::optional<RuleLabelMatcher>& matcher,
                                QWidget* parent = nullptr);

    static void ask(QWidget* parent, const std::optional<RuleLabelMatcher>& matcher,
                    std::function<void(std::optional<RuleLabelMatcher>)> done);

    // Built from the widgets on each call, whether or not problem() would accept it.
    RuleLabelMatcher matcher() const;

    QComboBox* operationBox() const { return m_operation; }
    ValueListEditor* labels() const { return m_labels; }

protected:
    QString problem() const override;

private:
    QComboBox* m_operation = nullptr;
    ValueListEditor* m_labels = nullptr;
};

}  // namespace fw
