#pragma once

#include "rules/rule.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace fw {

class AlertLabel;
class BrowsersPubSubReplay;
class FavouritesStore;
class RuleForm;
class RuleTextEdit;

// Creates, edits or duplicates one rule, in a form or as rule text. It never writes to the
// store: "Save" hands the finished rule to the caller, whose rule stays untouched until then.
//
// A rule whose text says what the form cannot (an "or" between conditions, comments, lines
// turned off with "#") opens as text, and leaving the text asks before that is dropped. A rule
// is saved with stored fields and text that agree: edits in the form rewrite the text from the
// fields; text the user did not change is not read again, so what only the fields can say
// (a case-sensitive condition, "Prompt before opening") survives a look at the text.
class AddEditRuleDialog : public QDialog {
    Q_OBJECT
public:
    // `titlePrefix`: "Add ", "Edit " or "Duplicate ".
    AddEditRuleDialog(std::optional<Rule> rule, const QString& titlePrefix,
                      BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                      QWidget* parent = nullptr);
    ~AddEditRuleDialog() override;

    // Opens the dialog; `done` gets the saved rule, or nothing when the dialog is cancelled.
    static void ask(QWidget* parent, std::optional<Rule> rule, const QString& titlePrefix,
                    BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                    std::function<void(std::optional<Rule>)> done);

    // Set by a successful "Save".
    const std::optional<Rule>& savedRule() const { return m_saved; }

    bool isTextMode() const { return m_textMode; }
    RuleForm* form() const { return m_form; }
    RuleTextEdit* textEdit() const { return m_text; }
    // The rule text's parse error, under the text; hidden while there is none.
    AlertLabel* parseErrorLabel() const { return m_parseError; }
    // Why the last "Save" was refused.
    AlertLabel* problemLabel() const { return m_problem; }
    // What one of the two views cannot show of this rule; hidden while there is nothing.
    QLabel* noteLabel() const { return m_note; }
    QPushButton* formModeButton() const { return m_formButton; }
    QPushButton* textModeButton() const { return m_textButton; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // "Save".
    void accept() override;

private:
    void onModeButton(bool text);
    void enterTextMode();
    void enterFormMode();
    void askToDrop(const QStringList& cannot);
    void askAboutInvalidText();
    bool applyText();
    void adoptFormEdits();
    void checkText();
    // An empty text clears the error.
    void showParseError(const QString& text, int line);
    void updateModeButtons();
    void showPage(int index);
    void refuse(const QString& why);

    Rule m_rule;
    // The rule as the form was last filled, to tell whether the form changed it.
    Rule m_formBase;
    QString m_lastValidDsl;
    // The text the working rule stands for: text left as it is is not read again.
    QString m_appliedText;
    // The name and notes as the title lines of that text read; none when it does not parse.
    struct TitleAsRead {
        std::optional<QString> name;
        std::optional<QString> notes;
        bool operator==(const TitleAsRead&) const = default;
    };
    std::optional<TitleAsRead> m_titleAsRead;
    static std::optional<TitleAsRead> readTitle(const QString& text);
    bool m_textMode = false;
    std::optional<Rule> m_saved;

    QPushButton* m_formButton = nullptr;
    QPushButton* m_textButton = nullptr;
    QLabel* m_note = nullptr;
    QStackedWidget* m_pages = nullptr;
    RuleForm* m_form = nullptr;
    RuleTextEdit* m_text = nullptr;
    AlertLabel* m_parseError = nullptr;
    AlertLabel* m_problem = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QTimer m_reparse;
};

}  // namespace fw
