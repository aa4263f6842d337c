#pragma once

#include "rules/rule.h"
#include "ui/dialogs/checked_dialog.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;

namespace fw {

class ValueListEditor;

// Builds one condition on the program that opened a link. "Save" is refused without a value
// and with a regular expression that does not compile.
class OpenerMatcherDialog : public CheckedDialog {
    Q_OBJECT
public:
    explicit OpenerMatcherDialog(const std::optional<RuleOpenerMatcher>& matcher,
                                 QWidget* parent = nullptr);

    static void ask(QWidget* parent, const std::optional<RuleOpenerMatcher>& matcher,
                    std::function<void(std::optional<RuleOpenerMatcher>)> done);

    RuleOpenerMatcher matcher() const;

    QComboBox* operationBox() const { return m_operation; }
    QCheckBox* caseInsensitiveBox() const { return m_caseInsensitive; }
    ValueListEditor* values() const { return m_values; }

protected:
    QString problem() const override;

private:
    QComboBox* m_operation = nullptr;
    QCheckBox* m_caseInsensitive = nullptr;
    ValueListEditor* m_values = nullptr;
};

}  // namespace fw
