#pragma once

#include "rules/rule.h"
#include "ui/dialogs/checked_dialog.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace fw {

class ValueListEditor;

// Builds one URL condition. "Save" is refused without a value, with a regular expression that
// does not compile, and for a query argument's value without the argument's name.
class UrlMatcherDialog : public CheckedDialog {
    Q_OBJECT
public:
    explicit UrlMatcherDialog(const std::optional<RuleUrlMatcher>& matcher,
                              QWidget* parent = nullptr);

    static void ask(QWidget* parent, const std::optional<RuleUrlMatcher>& matcher,
                    std::function<void(std::optional<RuleUrlMatcher>)> done);

    RuleUrlMatcher matcher() const;

    QComboBox* componentBox() const { return m_component; }
    QComboBox* operationBox() const { return m_operation; }
    QCheckBox* caseInsensitiveBox() const { return m_caseInsensitive; }
    QLineEdit* argNameField() const { return m_argName; }
    ValueListEditor* values() const { return m_values; }

protected:
    QString problem() const override;

private:
    void updateArgNameRow();

    QComboBox* m_component = nullptr;
    QComboBox* m_operation = nullptr;
    QCheckBox* m_caseInsensitive = nullptr;
    QLabel* m_argNameLabel = nullptr;
    QLineEdit* m_argName = nullptr;
    ValueListEditor* m_values = nullptr;
};

}  // namespace fw
