/*
 * Edits one rule through a long column of widgets, with m_rule as the working copy. setRule()
 * loads the copy and fills the widgets. Ticks, statuses, conditions and label lists are written to
 * m_rule as the user changes them, while the name, the notes, the app and the choice rows are read
 * from their widgets when rule() is called. Conditions and labels are edited in dialogs whose
 * results go into m_rule first; the refresh methods then rebuild the rows from it. A condition's
 * kind and its position in its list are what tie a row to its data, so the two must stay in step.
 */
#include "ui/dialogs/rule_form.h"

#include "rules/rule_form_fit.h"
#include "ui/dialogs/cron_matcher_dialog.h"
#include "ui/dialogs/label_matcher_dialog.h"
#include "ui/dialogs/label_selector_dialog.h"
#include "ui/dialogs/opener_matcher_dialog.h"
#include "ui/dialogs/rule_choice_rows.h"
#include "ui/dialogs/time_of_day_dialog.h"
#include "ui/dialogs/url_matcher_dialog.h"
#include "ui/widgets/condition_row.h"
#include "ui/widgets/tag_input_enum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace fw {

namespace {

// The condition lists in the order the form shows them.
enum ListKind { kLabels, kUrls, kOpeners, kTimes, kCrons, kListCount };

// The statuses in the order the status filter offers them.
const QList<std::pair<QString, int>>& statusNames() {
    // Built once, on the first call; the reference handed out stays valid for later callers.
    static const QList<std::pair<QString, int>> names = [] {
        QList<std::pair<QString, int>> list;
        for (URLIntentStatus status : {URLIntentStatus::pending, URLIntentStatus::dismissed,
                                       URLIntentStatus::seen, URLIntentStatus::scheduled}) {
            list.append({code(status), static_cast<int>(status)});
        }
        return list;
    }();
    return names;
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

struct RowText {
    QString title;
    QString subtitle;
    QIcon icon;
};

// The describe() overloads turn each kind of condition into the same row text, so
// refreshConditions() can treat all kinds alike. The one for labels changes its icon when the
// condition asks for the absence of labels.
RowText describe(const RuleLabelMatcher& matcher) {
    return {matcher.labels.join(QLatin1String(", ")), code(matcher.op),
            QIcon::fromTheme(matcher.op == RuleLabelMatchOperation::hasNoneOf
                                 ? QStringLiteral("tag-delete")
                                 : QStringLiteral("tag"))};
}

RowText describe(const RuleUrlMatcher& matcher) {
    QString title = matcher.values.join(QLatin1String(", "));
    // For a query argument the values alone would not say which argument is meant. With argName
    // "ref" and the values "a" and "b" the title reads "ref=a, b".
    if (matcher.component == URLComponent::queryArgValue && matcher.argName) {
        title.prepend(*matcher.argName + u'=');
    }
    const QString subtitle = code(matcher.component) + u' ' + code(matcher.op) + u' ' +
                             (matcher.caseInsensitive ? QStringLiteral("(case insensitive)")
                                                      : QStringLiteral("(case sensitive)"));
    return {title, subtitle,
            QIcon::fromTheme(matcher.op == RuleUrlMatchOperation::doesNotContain
                                 ? QStringLiteral("network-offline")
                                 : QStringLiteral("insert-link"))};
}

RowText describe(const RuleOpenerMatcher& matcher) {
    return {matcher.values.join(QLatin1String(", ")),
            code(matcher.op) + u' ' +
                (matcher.caseInsensitive ? QStringLiteral("(case insensitive)")
                                         : QStringLiteral("(case sensitive)")),
            QIcon::fromTheme(QStringLiteral("application-x-executable"))};
}

RowText describe(const RuleTimeOfDayMatcher& matcher) {
    return {QStringLiteral("%1:%2 to %3:%4")
                .arg(matcher.startTime.hour)
                .arg(matcher.startTime.minute)
                .arg(matcher.endTime.hour)
                .arg(matcher.endTime.minute),
            QStringLiteral("(24 hours, local time to machine)"), QIcon()};
}

RowText describe(const QString& cron) {
    return {cron, QString(), QIcon()};
}

// Puts an edited condition back in its place, or adds a new one at the end. An absent list is
// created first, so the first condition of a kind needs no special care from the caller.
template <typename T>
void replaceOrAppend(std::optional<std::vector<T>>& list, std::optional<int> index, T value) {
    if (!list) {
        list.emplace();
    }
    // An index that no longer fits falls through to appending, so the user's entry is kept: with
    // two entries, index 1 replaces the second, while index 2 or no index makes a third.
    if (index && *index >= 0 && *index < static_cast<int>(list->size())) {
        (*list)[static_cast<std::size_t>(*index)] = std::move(value);
    } else {
        list->push_back(std::move(value));
    }
}

// The same for cron expressions. They are kept in a QStringList, which the template above cannot
// match because it takes only a std::vector.
void replaceOrAppend(std::optional<QStringList>& list, std::optional<int> index, QString value) {
    if (!list) {
        list.emplace();
    }
    if (index && *index >= 0 && *index < list->size()) {
        (*list)[*index] = std::move(value);
    } else {
        list->append(std::move(value));
    }
}

template <typename List>
void removeAt(std::optional<List>& list, int index) {
    if (!list) {
        list.emplace();
    }
    // An index outside the list removes nothing. Taking out the last entry leaves an empty list,
    // not an absent one.
    if (index >= 0 && index < static_cast<int>(list->size())) {
        list->erase(list->begin() + index);
    }
}

}  // namespace

// The widgets of one kind of condition. `shown` follows the order of the rule's own list, so a
// row's place in it is also the index of its condition. The heading doubles as the key by which
// conditionRows() and newConditionButton() find the list.
struct RuleForm::ConditionList {
    QString heading;
    QVBoxLayout* rows = nullptr;
    QPushButton* newButton = nullptr;
    QList<ConditionRow*> shown;
};

RuleForm::RuleForm(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                   QStringList snoozeChoices, QWidget* parent)
    : QWidget(parent) {
    build(browsers, favourites, std::move(snoozeChoices));
}

// Defined here because ConditionList is complete only in this file, and destroying the form
// destroys its lists.
RuleForm::~RuleForm() = default;

void RuleForm::build(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                     QStringList snoozeChoices) {
    auto* column = new QVBoxLayout(this);

    // 1-4: the texts.
    auto* texts = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Rule Name"));
    m_name->setAccessibleName(QStringLiteral("Rule Name"));
    texts->addRow(QStringLiteral("Rule Name"), m_name);
    column->addLayout(texts);
    // `disabled` is a plain bool, unlike the other flags, which may be absent. It has no matching
    // member pointer, so null stands for it in addFlag() and setRule().
    addFlag(column, QStringLiteral("Disabled"), nullptr);
    auto* more = new QFormLayout;
    m_position = new QLineEdit(this);
    m_position->setPlaceholderText(QStringLiteral("Position Number"));
    m_position->setAccessibleName(QStringLiteral("Position"));
    m_position->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_position->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), this));
    more->addRow(QStringLiteral("Position"), m_position);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Add your rule notes here"));
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    // Tab leaves the notes for the next field; otherwise it would type a tab and hold keyboard
    // users here.
    m_notes->setTabChangesFocus(true);
    // Room for four lines of text with 12 pixels to spare: a line spacing of 16 gives 4 * 16 + 12
    // = 76.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    more->addRow(QStringLiteral("Notes"), m_notes);
    column->addLayout(more);

    // 5: triggers.
    column->addWidget(heading(QStringLiteral("Triggers:"), this));
    for (RuleTriggers trigger : allValues<RuleTriggers>()) {
        auto* box = new QCheckBox(label(trigger), this);
        box->setAccessibleName(box->text());
        // Taking the trigger out before adding it keeps it in the list at most once. A trigger
        // ticked again goes to the end, so unticking and reticking the first of two swaps their
        // order. setRule() blocks this signal for that reason.
        connect(box, &QCheckBox::toggled, this, [this, trigger](bool on) {
            auto& list = m_rule.triggers;
            list.erase(std::remove(list.begin(), list.end(), trigger), list.end());
            if (on) {
                list.push_back(trigger);
            }
        });
        m_triggers.emplace_back(box, trigger);
        column->addWidget(box);
    }

    // 6: the status filter.
    QStringList statusHint;
    for (const auto& [name, value] : statusNames()) {
        statusHint << name;
    }
    m_statuses = new TagInputEnum(
        QStringLiteral("Only apply to URLs with status"), statusHint.join(QLatin1String(", ")),
        statusNames(),
        [this](int value) {
            // The list may be absent until the first status is chosen.
            if (!m_rule.hasStatusMatches) {
                m_rule.hasStatusMatches.emplace();
            }
            m_rule.hasStatusMatches->push_back(static_cast<URLIntentStatus>(value));
            // The widget is told its choice from m_rule after each change, so the rule stays the
            // single source of what is shown.
            refreshStatuses();
        },
        [this](int value) {
            // Removing the last status leaves a list that is present but empty; refreshStatuses()
            // shows that the same way as an absent one.
            if (m_rule.hasStatusMatches) {
                auto& list = *m_rule.hasStatusMatches;
                list.erase(
                    std::remove(list.begin(), list.end(), static_cast<URLIntentStatus>(value)),
                    list.end());
            }
            refreshStatuses();
        },
        this);
    column->addWidget(m_statuses);

    // 7-10: the condition lists, the opener conditions beside those on the link.
    addConditionList(column, QStringLiteral("Label Rules (all must match):"),
                     QStringLiteral("New Label Match Condition"));
    // The order of these five calls must match ListKind, since addConditionList() numbers the
    // lists as they come. Swapping two of them would put conditions under the wrong heading and
    // open the wrong dialog from their buttons.
    addConditionList(column, QStringLiteral("URLs Rules (all must match):"),
                     QStringLiteral("New URL Match Condition"));
    addConditionList(column, QStringLiteral("Opener Rules (all must match):"),
                     QStringLiteral("New Opener Match Condition"));
    addConditionList(column, QStringLiteral("Time of Day Rules (at least one must match):"),
                     QStringLiteral("New Time Of Day Match Condition"));
    addConditionList(column, QStringLiteral("occurs on cron rules (at least one must match):"),
                     QStringLiteral("New Cron Match Condition"));

    // 11-20: the flags.
    column->addWidget(heading(QStringLiteral("Consequences:"), this));
    addFlag(column, QStringLiteral("Clean link (unwrap redirect links, remove tracking arguments)"),
            &Rule::cleanLink);
    addFlag(column, QStringLiteral("Expand short link (follow a new link shortener's link)"),
            &Rule::expandShortLink);
    addFlag(column, QStringLiteral("Prefetch Social Media Card / Content Preview"),
            &Rule::getSocialMediaCard);
    addFlag(column, QStringLiteral("Ignore"), &Rule::ignore);
    addFlag(column, QStringLiteral("Dismiss"), &Rule::dismiss);
    addFlag(column, QStringLiteral("Unsnooze (if snoozed)"), &Rule::unsnooze);
    addFlag(column, QStringLiteral("Immediately Open in selected browser"), &Rule::immediatelyOpen);
    addFlag(column, QStringLiteral("Prompt before opening"), &Rule::promptOpen);
    addFlag(column, QStringLiteral("Show this window - might not take focus"), &Rule::showWindow);
    addFlag(column, QStringLiteral("Show this window and take focus"),
            &Rule::showWindowAndTakeFocus);
    addFlag(column, QStringLiteral("Show a notification message"), &Rule::showNotificationMessage);

    // 21-22: labels to add and remove.
    column->addWidget(heading(QStringLiteral("Add Labels:"), this));
    // An empty layout holds the place in the column. refreshLabels() puts a new row into it each
    // time, so the row stays under its heading and does not move to the end of the form.
    m_addLabelsSlot = new QVBoxLayout;
    column->addLayout(m_addLabelsSlot);
    column->addWidget(heading(QStringLiteral("Remove Labels:"), this));
    m_removeLabelsSlot = new QVBoxLayout;
    column->addLayout(m_removeLabelsSlot);

    // 23-25: snooze, browser and profile.
    m_choiceRows = new RuleChoiceRows(browsers, favourites, std::move(snoozeChoices), this);
    column->addWidget(m_choiceRows);
    // The app that takes the link in its own address, when one is installed for it.
    auto* app = new QFormLayout;
    m_openInApp = new QLineEdit(this);
    m_openInApp->setPlaceholderText(QStringLiteral("App name, such as Zoom or Spotify"));
    m_openInApp->setAccessibleName(QStringLiteral("Open in app"));
    app->addRow(QStringLiteral("Open in app"), m_openInApp);
    column->addLayout(app);

    // 26-27.
    addFlag(column, QStringLiteral("Stop processing rules for URL"), &Rule::stopRulesForURL);
    addFlag(column, QStringLiteral("Start from start for this URL (limited to 3 times)"),
            &Rule::restartRulesForURL);
    column->addStretch();
}

// Adds a check box bound to one flag of the rule. The member pointer lets a single handler serve
// all the flags, and setRule() goes through the same pairs in m_flags to show their state.
void RuleForm::addFlag(QVBoxLayout* column, const QString& text, std::optional<bool> Rule::*field) {
    auto* box = new QCheckBox(text, this);
    box->setAccessibleName(text);
    // Clicked, not toggled: only the user's ticking makes an absent flag false or true.
    connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
        if (field) {
            m_rule.*field = on;
        } else {
            m_rule.disabled = on;
        }
    });
    m_flags.emplace_back(box, field);
    column->addWidget(box);
}

RuleForm::ConditionList& RuleForm::addConditionList(QVBoxLayout* column, const QString& title,
                                                    const QString& newRow) {
    // The number of lists so far becomes this list's kind: the first call gets 0, which is
    // kLabels, and the fifth gets 4, which is kCrons. It is taken before the list is appended.
    const int kind = static_cast<int>(m_lists.size());
    ConditionList list;
    list.heading = title;
    column->addWidget(heading(title, this));
    list.rows = new QVBoxLayout;
    list.rows->setSpacing(2);
    column->addLayout(list.rows);
    list.newButton = new QPushButton(newRow, this);
    list.newButton->setAccessibleName(newRow);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text field
    // could then press this one.
    list.newButton->setAutoDefault(false);
    connect(list.newButton, &QPushButton::clicked, this,
            [this, kind]() { editCondition(kind, std::nullopt); });
    column->addWidget(list.newButton);
    m_lists.push_back(list);
    return m_lists.back();
}

// Loads a rule into the form, replacing whatever was being edited. m_rule has to be set before the
// refresh methods run, because they read it and not the argument.
void RuleForm::setRule(const Rule& rule) {
    m_rule = rule;
    m_name->setText(rule.name.value_or(QString()));
    m_notes->setPlainText(rule.notes.value_or(QString()));
    m_position->setText(QString::number(rule.position));
    m_openInApp->setText(rule.openInApp.value_or(QString()));
    for (const auto& [box, field] : m_flags) {
        // An absent flag shows as unticked but stays absent in m_rule, as setChecked() does not
        // emit clicked(), the signal addFlag() listens to.
        box->setChecked(field ? (rule.*field).value_or(false) : rule.disabled);
    }
    for (const auto& [box, trigger] : m_triggers) {
        // Without the blocker, ticking a box here would run the toggled handler, which moves its
        // trigger to the end of m_rule.triggers. A rule listing its triggers in another order than
        // the boxes would then come back reordered just from being opened.
        const QSignalBlocker quiet(box);
        box->setChecked(std::find(rule.triggers.begin(), rule.triggers.end(), trigger) !=
                        rule.triggers.end());
    }
    refreshStatuses();
    refreshConditions();
    refreshLabels();
    m_choiceRows->setChoices(rule);
}

// Starts from m_rule, which already holds the ticks, conditions and label lists, and lays the
// fields that are not tracked as they change over it. The form itself is left as it is, so this
// can be called repeatedly.
Rule RuleForm::rule() const {
    Rule result = m_rule;
    // An absent name or notes stays absent while its field stays empty, so that opening and
    // saving a rule changes nothing in it.
    const QString name = m_name->text();
    // A name that was there and has been cleared becomes an empty string, not an absent one:
    // "Work" emptied gives "", while a name that was absent and left empty stays absent.
    result.name = name.isEmpty() && !m_rule.name ? std::nullopt : std::optional(name);
    const QString notes = m_notes->toPlainText();
    result.notes = notes.isEmpty() && !m_rule.notes ? std::nullopt : std::optional(notes);
    m_choiceRows->applyTo(result);
    // Unlike the name, an app of nothing but blanks counts as none, even if the rule had one: "
    // Zoom " is stored as "Zoom" and "   " as absent.
    const QString app = m_openInApp->text().trimmed();
    result.openInApp = app.isEmpty() ? std::nullopt : std::optional(app);
    return result;
}

QComboBox* RuleForm::snoozeBox() const {
    return m_choiceRows->snoozeBox();
}

QComboBox* RuleForm::browserBox() const {
    return m_choiceRows->browserBox();
}

QComboBox* RuleForm::profileBox() const {
    return m_choiceRows->profileBox();
}

QToolButton* RuleForm::profileButton() const {
    return m_choiceRows->profileButton();
}

QWidget* RuleForm::profileRow() const {
    return m_choiceRows->profileRow();
}

// Finds a box by its exact text, searching nested widgets too; null when there is no such box.
QCheckBox* RuleForm::checkBox(const QString& text) const {
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

// The rows now shown under a heading, which must be spelled as in build(). An unknown heading
// gives an empty list, just as a known one without conditions does. The pointers are good only
// until the next refreshConditions(), which replaces the rows.
QList<ConditionRow*> RuleForm::conditionRows(const QString& heading) const {
    for (const ConditionList& list : m_lists) {
        if (list.heading == heading) {
            return list.shown;
        }
    }
    return {};
}

QPushButton* RuleForm::newConditionButton(const QString& heading) const {
    for (const ConditionList& list : m_lists) {
        if (list.heading == heading) {
            return list.newButton;
        }
    }
    return nullptr;
}

void RuleForm::refreshStatuses() {
    std::vector<int> chosen;
    for (URLIntentStatus status :
         m_rule.hasStatusMatches.value_or(std::vector<URLIntentStatus>())) {
        chosen.push_back(static_cast<int>(status));
    }
    // Absent and empty both arrive here as no choice at all.
    m_statuses->setChosen(chosen);
}

// Rebuilds the rows of all five lists from m_rule, also when only one condition changed. The
// handlers of a row hold the index it had when it was made. After the first of three conditions is
// removed, the old second row would still say 1 and would edit what is now the last one, so rows
// are remade and not patched.
void RuleForm::refreshConditions() {
    std::vector<std::vector<RowText>> texts(kListCount);
    for (const auto& matcher : m_rule.labelMatches.value_or(std::vector<RuleLabelMatcher>())) {
        texts[kLabels].push_back(describe(matcher));
    }
    for (const auto& matcher : m_rule.urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
        texts[kUrls].push_back(describe(matcher));
    }
    for (const auto& matcher : m_rule.openerMatches.value_or(std::vector<RuleOpenerMatcher>())) {
        texts[kOpeners].push_back(describe(matcher));
    }
    for (const auto& matcher :
         m_rule.duringTimeOfDayMatches.value_or(std::vector<RuleTimeOfDayMatcher>())) {
        texts[kTimes].push_back(describe(matcher));
    }
    for (const QString& cron : m_rule.cronMatches.value_or(QStringList())) {
        texts[kCrons].push_back(describe(cron));
    }
    for (int kind = 0; kind < kListCount; ++kind) {
        // This relies on build() having added one list for each kind, in the order of ListKind.
        ConditionList& list = m_lists[static_cast<std::size_t>(kind)];
        // Later, not now: a row may be in the middle of its own click.
        for (ConditionRow* row : std::as_const(list.shown)) {
            row->hide();
            row->deleteLater();
        }
        // The old rows are still alive until the event loop deletes them, but they must no longer
        // be counted or given the focus.
        list.shown.clear();
        int index = 0;
        for (const RowText& text : texts[static_cast<std::size_t>(kind)]) {
            auto* row = new ConditionRow(text.title, text.subtitle, text.icon, true, this);
            // Kind and index are captured by value, as `index` moves on with the next row.
            connect(row, &ConditionRow::activated, this,
                    [this, kind, index]() { editCondition(kind, index); });
            connect(row, &ConditionRow::removeClicked, this,
                    [this, kind, index]() { removeCondition(kind, index); });
            list.rows->addWidget(row);
            list.shown.append(row);
            ++index;
        }
    }
}

// Opens the dialog for one kind of condition, on an existing one when `index` is given and on a
// new one otherwise. The dialog gets a copy; the rule changes only when it reports a result.
void RuleForm::editCondition(int kind, std::optional<int> index) {
    const auto at = [index](const auto& list) {
        using T = typename std::decay_t<decltype(*list)>::value_type;
        // No index, an absent list or an index past the end all give nothing, which the dialog
        // takes as a new condition.
        return index && list && *index < static_cast<int>(list->size())
                   ? std::optional<T>((*list)[static_cast<std::size_t>(*index)])
                   : std::nullopt;
    };
    // The dialogs are children of the form, so a result never outlives it.
    const auto after = [this, kind, index](auto& list) {
        // The list is captured by reference because it is a member of m_rule. It keeps its address
        // even when setRule() assigns another rule, so the reference holds for as long as the form
        // does.
        return [this, kind, index, &list](auto result) {
            // The dialog was closed without a result: list, rows and focus stay untouched.
            if (!result) {
                return;
            }
            replaceOrAppend(list, index, std::move(*result));
            refreshConditions();
            const QList<ConditionRow*>& rows = m_lists[static_cast<std::size_t>(kind)].shown;
            if (!rows.isEmpty()) {
                // The row that had been clicked is gone after the refresh, so the focus goes to
                // its successor at the same place, or to the last row for a new condition. The
                // minimum covers an index that no longer fitted: with index 5 and two entries the
                // value was appended, and min(5, 3 - 1) = 2 is its row.
                rows[index ? std::min<int>(*index, rows.size() - 1) : rows.size() - 1]->setFocus();
            }
        };
    };
    switch (kind) {
        case kLabels:
            LabelMatcherDialog::ask(this, at(m_rule.labelMatches), after(m_rule.labelMatches));
            break;
        case kUrls:
            UrlMatcherDialog::ask(this, at(m_rule.urlMatches), after(m_rule.urlMatches));
            break;
        case kOpeners:
            OpenerMatcherDialog::ask(this, at(m_rule.openerMatches), after(m_rule.openerMatches));
            break;
        case kTimes:
            TimeOfDayDialog::ask(this, at(m_rule.duringTimeOfDayMatches),
                                 after(m_rule.duringTimeOfDayMatches));
            break;
        default: {
            std::optional<QString> cron;
            // The same test as in `at`, written out for the cron list, whose entries are plain
            // strings.
            if (index && m_rule.cronMatches && *index < m_rule.cronMatches->size()) {
                cron = (*m_rule.cronMatches)[*index];
            }
            CronMatcherDialog::ask(this, cron, after(m_rule.cronMatches));
            break;
        }
    }
}

// Called from the click of the very row that goes away, which works because refreshConditions()
// puts off deleting the rows.
void RuleForm::removeCondition(int kind, int index) {
    switch (kind) {
        case kLabels:
            removeAt(m_rule.labelMatches, index);
            break;
        case kUrls:
            removeAt(m_rule.urlMatches, index);
            break;
        case kOpeners:
            removeAt(m_rule.openerMatches, index);
            break;
        case kTimes:
            removeAt(m_rule.duringTimeOfDayMatches, index);
            break;
        default:
            removeAt(m_rule.cronMatches, index);
            break;
    }
    refreshConditions();
    // The removed row can no longer hold the focus. The button of the same list is there even when
    // no conditions are left, so keyboard users stay at the place they were working.
    m_lists[static_cast<std::size_t>(kind)].newButton->setFocus();
}

void RuleForm::refreshLabels() {
    // `row` is a reference to the member, so the new row replaces the old pointer in m_addLabels
    // or m_removeLabels. On the first call it is null and there is nothing to put away. The old
    // row is deleted later since it may still be handling its click.
    const auto place = [this](QVBoxLayout* slot, ConditionRow*& row,
                              const std::optional<QStringList>& labels, bool add) {
        if (row) {
            row->hide();
            row->deleteLater();
        }
        QString text = labels.value_or(QStringList()).join(QLatin1String(", "));
        row = new ConditionRow(text, QStringLiteral("Click to edit"), QIcon(), false, this);
        // An empty row still needs a name to be found by.
        if (text.isEmpty()) {
            row->setAccessibleName(add ? QStringLiteral("Add Labels:")
                                       : QStringLiteral("Remove Labels:"));
        }
        connect(row, &ConditionRow::activated, this, [this, add]() { editLabels(add); });
        slot->addWidget(row);
    };
    place(m_addLabelsSlot, m_addLabels, m_rule.addLabel, true);
    place(m_removeLabelsSlot, m_removeLabels, m_rule.removeLabel, false);
}

// Edits the labels to add or those to remove, as `add` says; the flag picks the title, the list
// and the row to focus alike.
void RuleForm::editLabels(bool add) {
    LabelSelectorDialog::ask(
        this, add ? QStringLiteral("Labels to Add") : QStringLiteral("Labels to Remove"),
        add ? m_rule.addLabel : m_rule.removeLabel,
        [this, add](std::optional<QStringList> labels) {
            // No result leaves the rule as it was, so an absent list stays absent. A saved list is
            // stored even when it is empty.
            if (!labels) {
                return;
            }
            (add ? m_rule.addLabel : m_rule.removeLabel) = std::move(*labels);
            // This has to come before the focus is set, because it replaces the row that the focus
            // goes to.
            refreshLabels();
            (add ? m_addLabels : m_removeLabels)->setFocus();
        },
        [](const QString& label) { return dslValueProblem(label, DslValueKind::quoted); });
}

}  // namespace fw
