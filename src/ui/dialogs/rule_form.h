#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "rules/rule.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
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
class TagInputEnum;

// The rule editor's form: one control per stored field of a rule. It edits its own copy of
// the rule; rule() hands back that copy with the fields' texts and the browser choice in it.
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
    QPlainTextEdit* notesField() const { return m_notes; }
    TagInputEnum* statusInput() const { return m_statuses; }
    QComboBox* snoozeBox() const { return m_snooze; }
    QComboBox* browserBox() const { return m_browser; }
    // The profile selector: a drop-down without favourite profiles, else a menu button.
    QComboBox* profileBox() const { return m_profileBox; }
    QToolButton* profileButton() const { return m_profileButton; }
    QWidget* profileRow() const { return m_profileRow; }
    // The check box captioned `text`; nullptr when there is none.
    QCheckBox* checkBox(const QString& text) const;
    // The rows of one of the four condition lists, by its heading, and its last row's button.
    QList<ConditionRow*> conditionRows(const QString& heading) const;
    QPushButton* newConditionButton(const QString& heading) const;
    ConditionRow* addLabelsRow() const { return m_addLabels; }
    ConditionRow* removeLabelsRow() const { return m_removeLabels; }

private:
    struct ConditionList;

    void build(QStringList snoozeChoices);
    void addFlag(QVBoxLayout* column, const QString& text, std::optional<bool> Rule::*field);
    ConditionList& addConditionList(QVBoxLayout* column, const QString& heading,
                                    const QString& newRow);
    void refreshConditions();
    void refreshLabels();
    void refreshStatuses();
    void refreshSnooze();
    void refreshBrowser();
    void refreshProfile();
    void onBrowsers(const std::vector<Browser>& list);
    void onBrowserChosen(int index);
    void editCondition(int list, std::optional<int> index);
    void removeCondition(int list, int index);
    void editLabels(bool add);
    const Browser* chosenBrowser() const;
    void chooseProfile(const std::optional<QString>& name);

    BrowsersPubSubReplay& m_browsersChannel;
    Rule m_rule;
    std::optional<std::vector<Browser>> m_browsers;  // none until a list is known
    QStringList m_favourites;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_position = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    std::vector<std::pair<QCheckBox*, std::optional<bool> Rule::*>> m_flags;
    std::vector<std::pair<QCheckBox*, RuleTriggers>> m_triggers;
    TagInputEnum* m_statuses = nullptr;
    std::vector<ConditionList> m_lists;
    ConditionRow* m_addLabels = nullptr;
    ConditionRow* m_removeLabels = nullptr;
    QVBoxLayout* m_addLabelsSlot = nullptr;
    QVBoxLayout* m_removeLabelsSlot = nullptr;
    QStringList m_snoozeChoices;
    QFormLayout* m_choices = nullptr;
    QComboBox* m_snooze = nullptr;
    QComboBox* m_browser = nullptr;
    QWidget* m_profileRow = nullptr;
    QComboBox* m_profileBox = nullptr;
    QToolButton* m_profileButton = nullptr;

    Subscription m_browsersSubscription;
    Subscription m_favouritesSubscription;
};

}  // namespace fw
