#pragma once

#include "rules/rule.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace fw {

class BrowsersPubSubReplay;
class ConditionRow;
class FavouritesStore;
class RuleChoiceRows;
class TagInputEnum;

// The rule editor's form: one control per stored field of a rule. It edits its own copy of
// the rule; rule() hands back that copy with the fields' texts and the choices in it.
class RuleForm : public QWidget {
    Q_OBJECT
public:
    RuleForm(BrowsersPubSubReplay& browsers, FavouritesStore& favourites, QStringList snoozeChoices,
             QWidget* parent = nullptr);
    ~RuleForm() override;

    // Shows `rule`; the position field shows `rule.position`.
    void setRule(const Rule& rule);
    // The shown rule. Its position is the one last given: the field's text is read by the
    // dialog, which refuses a text that is not a number.
    Rule rule() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* positionField() const { return m_position; }
    QLineEdit* openInAppField() const { return m_openInApp; }
    QPlainTextEdit* notesField() const { return m_notes; }
    TagInputEnum* statusInput() const { return m_statuses; }
    QComboBox* snoozeBox() const;
    QComboBox* browserBox() const;
    // The profile selector: a drop-down without favourite profiles, else a menu button.
    QComboBox* profileBox() const;
    QToolButton* profileButton() const;
    QWidget* profileRow() const;
    // The check box captioned `text`; nullptr when there is none.
    QCheckBox* checkBox(const QString& text) const;
    // The rows of one of the condition lists, by its heading, and its last row's button.
    QList<ConditionRow*> conditionRows(const QString& heading) const;
    QPushButton* newConditionButton(const QString& heading) const;
    ConditionRow* addLabelsRow() const { return m_addLabels; }
    ConditionRow* removeLabelsRow() const { return m_removeLabels; }

private:
    struct ConditionList;

    void build(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
               QStringList snoozeChoices);
    void addFlag(QVBoxLayout* column, const QString& text, std::optional<bool> Rule::*field);
    ConditionList& addConditionList(QVBoxLayout* column, const QString& heading,
                                    const QString& newRow);
    void refreshConditions();
    void refreshLabels();
    void refreshStatuses();
    void editCondition(int list, std::optional<int> index);
    void removeCondition(int list, int index);
    void editLabels(bool add);

    Rule m_rule;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_position = nullptr;
    QLineEdit* m_openInApp = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    std::vector<std::pair<QCheckBox*, std::optional<bool> Rule::*>> m_flags;
    std::vector<std::pair<QCheckBox*, RuleTriggers>> m_triggers;
    TagInputEnum* m_statuses = nullptr;
    std::vector<ConditionList> m_lists;
    ConditionRow* m_addLabels = nullptr;
    ConditionRow* m_removeLabels = nullptr;
    QVBoxLayout* m_addLabelsSlot = nullptr;
    QVBoxLayout* m_removeLabelsSlot = nullptr;
    RuleChoiceRows* m_choiceRows = nullptr;
};

}  // namespace fw
