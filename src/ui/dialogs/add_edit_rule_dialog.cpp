/*
 * Edits one rule through two views, a form and a text, that take turns over a single working copy,
 * m_rule. Leaving a view or saving first brings m_rule up to date: adoptFormEdits() reads the
 * form, applyText() parses the text. Entering a view fills it from m_rule and records a baseline,
 * so a later pass can tell untouched content from edited content and keep what that view cannot
 * express. Questions about invalid text or parts the form cannot show are answered in callbacks,
 * which finish the switch or leave the text mode in place. Saving checks the result before ask()
 * hands it to its caller.
 */
#include "ui/dialogs/add_edit_rule_dialog.h"

#include "intents/snooze_time.h"
#include "rules/rule_dsl_parser.h"
#include "rules/rule_form_fit.h"
#include "ui/alert_label.h"
#include "ui/dialogs/dialog_seam.h"
#include "ui/dialogs/rule_form.h"
#include "ui/widgets/rule_text_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace fw {

namespace {

// Counted from the last edit, since every change to the text restarts the timer: changes at 0, 100
// and 200 ms lead to one check at about 500 ms.
constexpr int kReparseDelayMs = 300;

// A function because the wording is also a marker: showParseError() compares the shown refusal
// with it to know whether a successful parse answers it.
QString unparsedRefusal() {
    return QStringLiteral("The rule text could not be parsed.");
}

QStringList snoozeChoices() {
    QStringList names;
    for (const SnoozeTime& time : snoozeTimes()) {
        names << time.label;
    }
    return names;
}

Rule newRule() {
    Rule rule;
    rule.disabled = false;
    rule.triggers = {RuleTriggers::manualRun};
    rule.position = 1;
    return rule;
}

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

// "a", "a and b", "a, b and c".
QString listing(const QStringList& items) {
    // One item comes back as it is, and an empty list gives an empty string; items.back() below
    // needs at least one item.
    if (items.size() < 2) {
        return items.join(QString());
    }
    // For a, b and c, mid(0, 2) joins to "a, b" and the last item follows as " and c".
    return items.mid(0, items.size() - 1).join(QLatin1String(", ")) + QStringLiteral(" and ") +
           items.back();
}

}  // namespace

AddEditRuleDialog::AddEditRuleDialog(std::optional<Rule> rule, const QString& titlePrefix,
                                     BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(titlePrefix + QStringLiteral("Rule"));
    // The whole rule, text structure included: the caller's copy is never touched.
    m_rule = rule ? std::move(*rule) : newRule();

    m_formButton = makeButton(QStringLiteral("Form Mode"), this);
    m_textButton = makeButton(QStringLiteral("Text Mode"), this);
    for (QPushButton* button : {m_formButton, m_textButton}) {
        button->setCheckable(true);
        // An auto-default button in a QDialog is pressed by Enter from a line edit, which here
        // would switch the mode while the user types in a field.
        button->setAutoDefault(false);
    }
    connect(m_formButton, &QPushButton::clicked, this, [this]() { onModeButton(false); });
    connect(m_textButton, &QPushButton::clicked, this, [this]() { onModeButton(true); });
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->hide();

    // Created without a parent: the stacked widget takes ownership when the page is added, and the
    // scroll area in turn takes the stack.
    m_form = new RuleForm(browsers, favourites, snoozeChoices());

    auto* textPage = new QWidget;
    auto* textColumn = new QVBoxLayout(textPage);
    auto* textCaption = new QLabel(QStringLiteral("Rule text"), textPage);
    m_text = new RuleTextEdit(textPage);
    m_text->setAccessibleName(QStringLiteral("Rule text"));
    m_text->setFixedHeight(320);
    m_text->setFrameShape(QFrame::StyledPanel);
    m_text->setInputMethodHints(Qt::ImhNoAutoUppercase);
    textCaption->setBuddy(m_text);
    auto* hint = new QLabel(
        QStringLiteral("Use \"// <title>\" on the first line to set the rule title."), textPage);
    hint->setTextFormat(Qt::PlainText);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    m_parseError = new AlertLabel(QString(), textPage, AlertLabel::Tone::error);
    m_parseError->setWordWrap(true);
    m_parseError->setTextFormat(Qt::PlainText);
    m_parseError->hide();
    textColumn->addWidget(textCaption);
    textColumn->addWidget(m_text);
    textColumn->addWidget(hint);
    textColumn->addWidget(m_parseError);
    textColumn->addStretch();

    m_pages = new QStackedWidget;
    m_pages->addWidget(m_form);
    m_pages->addWidget(textPage);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);

    // Separate from m_parseError, which sits on the text page: this one answers a refused save in
    // either mode and lies outside the scroll area, so it stays in view.
    m_problem = new AlertLabel(QString(), this, AlertLabel::Tone::error);
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->hide();
    m_cancel = makeButton(QStringLiteral("Cancel"), this);
    m_save = makeButton(QStringLiteral("Save"), this);
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AddEditRuleDialog::accept);
    // Qt tells the main Return key from the keypad's Enter, so each gets a shortcut of its own.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &AddEditRuleDialog::accept);
    }

    auto* toggle = new QHBoxLayout;
    toggle->setSpacing(0);
    toggle->addWidget(m_formButton);
    toggle->addWidget(m_textButton);
    toggle->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto* column = new QVBoxLayout(this);
    column->addLayout(toggle);
    column->addWidget(m_note);
    column->addWidget(scroll, 1);
    column->addWidget(m_problem);
    column->addLayout(buttons);
    setMinimumWidth(600);
    resize(600, 720);

    m_reparse.setSingleShot(true);
    m_reparse.setInterval(kReparseDelayMs);
    connect(&m_reparse, &QTimer::timeout, this, &AddEditRuleDialog::checkText);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this]() { m_reparse.start(); });

    // The form is filled even when the dialog opens as text, because accept() reads the position
    // from the form's field in both modes.
    m_form->setRule(m_rule);
    m_formBase = m_rule;
    const QStringList cannot = formCannotHold(m_rule);
    if (cannot.isEmpty()) {
        enterFormMode();
        m_form->nameField()->setFocus();
    } else {
        // Must come before the note is set: enterTextMode() writes or hides the same label and
        // would wipe this message.
        enterTextMode();
        m_note->setText(QStringLiteral("This rule opens as text: the form cannot show %1.")
                            .arg(listing(cannot)));
        m_note->show();
        m_text->setFocus();
    }
}

AddEditRuleDialog::~AddEditRuleDialog() = default;

// Opens the dialog and reports through `done`, which may be empty. A cancelled dialog reports
// nullopt; an accepted one reports the rule that accept() stored before closing.
void AddEditRuleDialog::ask(QWidget* parent, std::optional<Rule> rule, const QString& titlePrefix,
                            BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                            std::function<void(std::optional<Rule>)> done) {
    auto* dialog =
        new AddEditRuleDialog(std::move(rule), titlePrefix, browsers, favourites, parent);
    openDialog(dialog, [dialog, done = std::move(done)](int result) {
        if (done) {
            done(result == QDialog::Accepted ? dialog->savedRule() : std::nullopt);
        }
    });
}

// Going to text always succeeds. Going to the form needs text that parses and a rule the form can
// hold; otherwise a question is opened and m_textMode stays true until its callback decides.
void AddEditRuleDialog::onModeButton(bool text) {
    if (text != m_textMode) {
        if (text) {
            adoptFormEdits();
            enterTextMode();
        } else if (!applyText()) {
            askAboutInvalidText();
        } else if (const QStringList cannot = formCannotHold(m_rule); !cannot.isEmpty()) {
            askToDrop(cannot);
        } else {
            enterFormMode();
        }
    }
    // A refused switch leaves the pressed button as it was.
    updateModeButtons();
}

// Compares the form with m_formBase, the rule it was last filled from or read into, and touches
// the rule text as little as the edit allows. No edit leaves the text alone, a new name or new
// notes rewrites it through toDsl(), and a change of behaviour rebuilds it from the fields.
void AddEditRuleDialog::adoptFormEdits() {
    Rule edited = m_form->rule();
    if (!edited.storedContentEquals(m_formBase)) {
        if (edited.storedBehaviourEquals(m_formBase)) {
            // Only the name or the notes: the conditions and actions stay as they were written.
            edited.dsl = edited.toDsl();
        } else {
            rebuildTextFromFields(edited);
        }
        // Moves the baseline along, so a second pass without further edits, such as Save pressed
        // again after a refused position, does not rebuild the text again.
        m_formBase = edited;
    }
    m_rule = std::move(edited);
    // The position is never part of the text: the field keeps it across the modes.
}

void AddEditRuleDialog::enterTextMode() {
    m_textMode = true;
    const QString text = m_rule.toDsl();
    {
        // Filling the editor is not an edit by the user; without the blocker textChanged would
        // start the reparse timer.
        const QSignalBlocker quiet(m_text);
        m_text->setPlainText(text);
    }
    // Three baselines for the same text: what "Discard Changes" puts back, what applyText()
    // compares with to detect an edit, and how the title lines read before anyone touched them.
    m_lastValidDsl = text;
    m_appliedText = text;
    m_titleAsRead = readTitle(text);
    showParseError(QString(), 0);
    QStringList note;
    if (const QStringList cannot = textCannotHold(m_rule); !cannot.isEmpty()) {
        note << QStringLiteral(
                    "The rule text cannot say %1. It is kept while the text stays as "
                    "it is; a change to the text drops it.")
                    .arg(listing(cannot));
    }
    if (const QStringList cannot = titleCannotHold(m_rule); !cannot.isEmpty()) {
        note << QStringLiteral(
                    "The lines starting with \"//\" cannot say %1 exactly. The name "
                    "and notes are kept as they are while those lines stay unchanged.")
                    .arg(listing(cannot));
    }
    m_note->setText(note.join(u' '));
    m_note->setVisible(!note.isEmpty());
    showPage(1);
    m_problem->hide();
    updateModeButtons();
}

void AddEditRuleDialog::enterFormMode() {
    m_textMode = false;
    // Drops a check still waiting from the last keystrokes, as its result concerns a page no
    // longer shown.
    m_reparse.stop();
    // The position is not in the text: the field keeps what the user typed.
    const QString position = m_form->positionField()->text();
    // setRule() comes between saving and restoring the position because it refills the form from
    // m_rule. The position travels as raw text, so an entry that is not yet a valid number
    // survives too.
    m_form->setRule(m_rule);
    m_form->positionField()->setText(position);
    m_formBase = m_rule;
    m_note->hide();
    showPage(0);
    m_problem->hide();
    updateModeButtons();
}

void AddEditRuleDialog::showPage(int index) {
    // Only the shown page counts for the scroll area: the text does not scroll as far as the
    // long form would.
    for (int i = 0; i < m_pages->count(); ++i) {
        // A stacked widget takes its size from the largest page, but leaves out the size hint of a
        // page whose policy is Ignored.
        const auto policy = i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_pages->widget(i)->setSizePolicy(policy, policy);
    }
    m_pages->setCurrentIndex(index);
    m_pages->adjustSize();
}

void AddEditRuleDialog::updateModeButtons() {
    // setChecked() emits toggled(), not clicked(), so this does not call back into onModeButton().
    m_formButton->setChecked(!m_textMode);
    m_textButton->setChecked(m_textMode);
}

// Turns the text into the working rule; false means it did not parse. The parser throws before any
// member is assigned, so a failure leaves m_rule and the baselines at the last text that parsed.
bool AddEditRuleDialog::applyText() {
    const QString text = m_text->toPlainText();
    // Unchanged text is not parsed at all, which is what keeps the parts of m_rule that the text
    // cannot say. Switching to text and straight back therefore loses nothing.
    if (text == m_appliedText) {
        showParseError(QString(), 0);
        return true;
    }
    try {
        Rule parsed = parseRuleDsl(text);
        // The parse yields a new Rule, so the identity and position have to be carried over from
        // the working one.
        parsed.id = m_rule.id;
        parsed.position = m_rule.position;
        // Title lines left as they were stand for the name and notes as they are, also where
        // they could not say them exactly.
        const TitleAsRead read{parsed.name, parsed.notes};
        // Say the title lines read as name N both before and after the user edits a condition: the
        // name in m_rule stays, even if it differs from N. Once those lines read differently, the
        // parsed name and notes win. This must run before m_rule is replaced below.
        if (m_titleAsRead && read == *m_titleAsRead) {
            parsed.name = m_rule.name;
            parsed.notes = m_rule.notes;
        }
        m_titleAsRead = read;
        m_rule = std::move(parsed);
        // The rendered rule goes back into the editor on a discard, while m_appliedText keeps the
        // text exactly as typed, since that is what the next call compares with.
        m_lastValidDsl = m_rule.toDsl();
        m_appliedText = text;
        showParseError(QString(), 0);
        // What only the form could say went with the change.
        m_note->hide();
        return true;
    } catch (const RuleDslParsingException& error) {
        showParseError(error.toString(), error.line);
        return false;
    }
}

// Reads the name and notes the way applyText() will, so the two readings can be compared. With
// nullopt the comparison is skipped, and the next changed text that parses supplies both.
std::optional<AddEditRuleDialog::TitleAsRead> AddEditRuleDialog::readTitle(const QString& text) {
    try {
        const Rule read = parseRuleDsl(text);
        return TitleAsRead{read.name, read.notes};
    } catch (const RuleDslParsingException&) {
        // Text that does not parse keeps nothing of the working rule once it is changed.
        return std::nullopt;
    }
}

// Parses just to show or clear the error while the user types, and discards the rule; m_rule
// changes when the text is applied on a mode switch or a save.
void AddEditRuleDialog::checkText() {
    if (!m_textMode) {
        return;
    }
    try {
        parseRuleDsl(m_text->toPlainText());
        showParseError(QString(), 0);
    } catch (const RuleDslParsingException& error) {
        showParseError(error.toString(), error.line);
    }
}

void AddEditRuleDialog::showParseError(const QString& text, int line) {
    m_parseError->setText(text);
    m_parseError->setVisible(!text.isEmpty());
    m_text->setErrorLine(text.isEmpty() ? 0 : line);
    // A refused "Save" of text that did not parse is answered once the text parses.
    if (text.isEmpty() && m_problem->text() == unparsedRefusal()) {
        m_problem->hide();
    }
}

void AddEditRuleDialog::askAboutInvalidText() {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Invalid rule text"),
                                QStringLiteral("The text version of this rule could not be parsed. "
                                               "You can stay in text mode to keep editing, or "
                                               "discard the invalid edits and revert to the last "
                                               "valid rule."),
                                QMessageBox::NoButton, this);
    QPushButton* stay =
        box->addButton(QStringLiteral("Stay in Text Mode"), QMessageBox::RejectRole);
    QPushButton* discard =
        box->addButton(QStringLiteral("Discard Changes"), QMessageBox::DestructiveRole);
    stay->setAccessibleName(stay->text());
    discard->setAccessibleName(discard->text());
    // Enter picks the choice that loses nothing.
    box->setDefaultButton(stay);
    openDialog(box, [this, box, discard](int) {
        // The clicked button decides, not the result code, which has no documented meaning for
        // custom buttons. Closing the box in another way counts as staying.
        if (box->clickedButton() != discard) {
            return;
        }
        {
            const QSignalBlocker quiet(m_text);
            m_text->setPlainText(m_lastValidDsl);
        }
        // The working rule is the last one that parsed; the restored text stands for it.
        m_appliedText = m_lastValidDsl;
        m_titleAsRead = readTitle(m_lastValidDsl);
        showParseError(QString(), 0);
        // The last rule that parsed may itself hold parts the form cannot show, so a second
        // question can follow. Staying then leaves the restored text in the editor, not the
        // discarded edits.
        if (const QStringList cannot = formCannotHold(m_rule); !cannot.isEmpty()) {
            askToDrop(cannot);
            return;
        }
        enterFormMode();
    });
}

// Called once m_rule matches the editor's text, either applied or reverted, so `cannot` describes
// what the user sees.
void AddEditRuleDialog::askToDrop(const QStringList& cannot) {
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Switch to Form Mode"),
        QStringLiteral("The form cannot show %1. Switching to form mode drops them, and the rule "
                       "keeps only what the form shows.")
            .arg(listing(cannot)),
        QMessageBox::NoButton, this);
    QPushButton* stay =
        box->addButton(QStringLiteral("Stay in Text Mode"), QMessageBox::RejectRole);
    QPushButton* drop = box->addButton(QStringLiteral("Drop and Switch"), QMessageBox::AcceptRole);
    stay->setAccessibleName(stay->text());
    drop->setAccessibleName(drop->text());
    box->setDefaultButton(stay);
    openDialog(box, [this, box, drop](int) {
        if (box->clickedButton() != drop) {
            return;
        }
        // Has to precede enterFormMode(), which takes m_rule as both the form's content and its
        // baseline; the rebuilt text then holds just what the fields say.
        rebuildTextFromFields(m_rule);
        enterFormMode();
    });
}

void AddEditRuleDialog::refuse(const QString& why) {
    m_problem->setText(why);
    m_problem->show();
}

// Replaces QDialog's own accept() for the Save button and the shortcuts. The checks run in order
// and the first failure keeps the dialog open with its reason; edits already taken into m_rule
// stay there.
void AddEditRuleDialog::accept() {
    if (m_textMode) {
        if (!applyText()) {
            refuse(unparsedRefusal());
            return;
        }
    } else {
        adoptFormEdits();
    }
    bool ok = false;
    // Conversion fails for an empty field, for text such as "1.5" and for a number beyond 64 bits,
    // and all of these are refused alike.
    const qint64 position = m_form->positionField()->text().toLongLong(&ok);
    if (!ok) {
        refuse(QStringLiteral("Enter a position number."));
        return;
    }
    if (const QString problem = conditionProblem(m_rule); !problem.isEmpty()) {
        refuse(problem);
        return;
    }
    // The final adjustments go to a copy, so the working rule keeps its own position and status
    // list.
    Rule result = m_rule;
    result.position = position;
    // A list that is present but empty is saved as no list, so there is one stored form for "no
    // statuses chosen".
    if (result.hasStatusMatches && result.hasStatusMatches->empty()) {
        result.hasStatusMatches.reset();
    }
    // A rule saved from the form for the first time gets its text from its fields.
    if (!result.hasTextStructure()) {
        result.ensureDslAndActions();
    }
    m_problem->hide();
    // Stored before the dialog closes, because the callback in ask() reads the saved rule as soon
    // as it learns the dialog was accepted.
    m_saved = std::move(result);
    QDialog::accept();
}

}  // namespace fw
