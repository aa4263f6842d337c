#include "ui/dialogs/rule_form.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"
#include "ui/dialogs/cron_matcher_dialog.h"
#include "ui/dialogs/label_matcher_dialog.h"
#include "ui/dialogs/label_selector_dialog.h"
#include "ui/dialogs/time_of_day_dialog.h"
#include "ui/dialogs/url_matcher_dialog.h"
#include "ui/widgets/condition_row.h"
#include "ui/widgets/tag_input_enum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fw {

namespace {

enum ListKind { kLabels, kUrls, kTimes, kCrons };

const QString kNone = QStringLiteral("None");

// The statuses in the order the status filter offers them.
const QList<std::pair<QString, int>>& statusNames() {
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

QString snoozeCaption(QString name) {
    return name.replace(QLatin1String("Today"), QString())
        .replace(QLatin1String("Tomorrow"), QLatin1String("Next day"));
}

struct RowText {
    QString title;
    QString subtitle;
    QIcon icon;
};

RowText describe(const RuleLabelMatcher& matcher) {
    return {matcher.labels.join(QLatin1String(", ")), code(matcher.op),
            QIcon::fromTheme(matcher.op == RuleLabelMatchOperation::hasNoneOf
                                 ? QStringLiteral("tag-delete")
                                 : QStringLiteral("tag"))};
}

RowText describe(const RuleUrlMatcher& matcher) {
    QString title = matcher.values.join(QLatin1String(", "));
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

template <typename T>
void replaceOrAppend(std::optional<std::vector<T>>& list, std::optional<int> index, T value) {
    if (!list) {
        list.emplace();
    }
    if (index && *index >= 0 && *index < static_cast<int>(list->size())) {
        (*list)[static_cast<std::size_t>(*index)] = std::move(value);
    } else {
        list->push_back(std::move(value));
    }
}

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
    if (index >= 0 && index < static_cast<int>(list->size())) {
        list->erase(list->begin() + index);
    }
}

}  // namespace

struct RuleForm::ConditionList {
    QString heading;
    QVBoxLayout* rows = nullptr;
    QPushButton* newButton = nullptr;
    QList<ConditionRow*> shown;
};

RuleForm::RuleForm(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                   QStringList snoozeChoices, QWidget* parent)
    : QWidget(parent), m_browsersChannel(browsers) {
    build(std::move(snoozeChoices));
    m_browsersSubscription =
        browsers.subscribe(this, [this](const std::vector<Browser>& list) { onBrowsers(list); });
    m_favouritesSubscription = favourites.subscribe(this, [this](const QStringList& keys) {
        m_favourites = keys;
        refreshProfile();
    });
}

RuleForm::~RuleForm() = default;

void RuleForm::build(QStringList snoozeChoices) {
    m_snoozeChoices = std::move(snoozeChoices);
    auto* column = new QVBoxLayout(this);

    // 1-4: the texts.
    auto* texts = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Rule Name"));
    m_name->setAccessibleName(QStringLiteral("Rule Name"));
    texts->addRow(QStringLiteral("Rule Name"), m_name);
    column->addLayout(texts);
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
    m_notes->setTabChangesFocus(true);
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    more->addRow(QStringLiteral("Notes"), m_notes);
    column->addLayout(more);

    // 5: triggers.
    column->addWidget(heading(QStringLiteral("Triggers:"), this));
    for (RuleTriggers trigger : allValues<RuleTriggers>()) {
        auto* box = new QCheckBox(label(trigger), this);
        box->setAccessibleName(box->text());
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
            if (!m_rule.hasStatusMatches) {
                m_rule.hasStatusMatches.emplace();
            }
            m_rule.hasStatusMatches->push_back(static_cast<URLIntentStatus>(value));
            refreshStatuses();
        },
        [this](int value) {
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

    // 7-10: the condition lists.
    addConditionList(column, QStringLiteral("Label Rules (all must match):"),
                     QStringLiteral("New Label Match Condition"));
    addConditionList(column, QStringLiteral("URLs Rules (all must match):"),
                     QStringLiteral("New URL Match Condition"));
    addConditionList(column, QStringLiteral("Time of Day Rules (at least one must match):"),
                     QStringLiteral("New Time Of Day Match Condition"));
    addConditionList(column, QStringLiteral("occurs on cron rules (at least one must match):"),
                     QStringLiteral("New Cron Match Condition"));

    // 11-20: the flags.
    column->addWidget(heading(QStringLiteral("Consequences:"), this));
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
    m_addLabelsSlot = new QVBoxLayout;
    column->addLayout(m_addLabelsSlot);
    column->addWidget(heading(QStringLiteral("Remove Labels:"), this));
    m_removeLabelsSlot = new QVBoxLayout;
    column->addLayout(m_removeLabelsSlot);

    // 23-25: snooze, browser and profile.
    auto* choices = new QFormLayout;
    m_choices = choices;
    m_snooze = new QComboBox(this);
    m_snooze->setAccessibleName(QStringLiteral("Snooze To"));
    connect(m_snooze, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_snooze->itemData(index);
        m_rule.snoozeTime = value.isNull() ? std::nullopt : std::optional(value.toString());
    });
    choices->addRow(QStringLiteral("Snooze To"), m_snooze);
    m_browser = new QComboBox(this);
    m_browser->setAccessibleName(QStringLiteral("Select Browser"));
    connect(m_browser, &QComboBox::activated, this, &RuleForm::onBrowserChosen);
    choices->addRow(QStringLiteral("Select Browser"), m_browser);
    m_profileRow = new QWidget(this);
    auto* profileLayout = new QHBoxLayout(m_profileRow);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    m_profileBox = new QComboBox(m_profileRow);
    m_profileBox->setAccessibleName(QStringLiteral("Select Browser Profile"));
    connect(m_profileBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_profileBox->itemData(index);
        chooseProfile(value.isNull() ? std::nullopt : std::optional(value.toString()));
    });
    m_profileButton = new QToolButton(m_profileRow);
    m_profileButton->setToolTip(QStringLiteral("Select browser profile"));
    m_profileButton->setAccessibleName(QStringLiteral("Select browser profile"));
    m_profileButton->setPopupMode(QToolButton::InstantPopup);
    m_profileButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_profileButton->setMenu(new QMenu(m_profileButton));
    profileLayout->addWidget(m_profileBox);
    profileLayout->addWidget(m_profileButton);
    profileLayout->addStretch();
    choices->addRow(QStringLiteral("Select Browser Profile"), m_profileRow);
    column->addLayout(choices);

    // 26-27.
    addFlag(column, QStringLiteral("Stop processing rules for URL"), &Rule::stopRulesForURL);
    addFlag(column, QStringLiteral("Start from start for this URL (limited to 3 times)"),
            &Rule::restartRulesForURL);
    column->addStretch();
}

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
    const int kind = static_cast<int>(m_lists.size());
    ConditionList list;
    list.heading = title;
    column->addWidget(heading(title, this));
    list.rows = new QVBoxLayout;
    list.rows->setSpacing(2);
    column->addLayout(list.rows);
    list.newButton = new QPushButton(newRow, this);
    list.newButton->setAccessibleName(newRow);
    list.newButton->setAutoDefault(false);
    connect(list.newButton, &QPushButton::clicked, this,
            [this, kind]() { editCondition(kind, std::nullopt); });
    column->addWidget(list.newButton);
    m_lists.push_back(list);
    return m_lists.back();
}

void RuleForm::setRule(const Rule& rule) {
    m_rule = rule;
    m_name->setText(rule.name.value_or(QString()));
    m_notes->setPlainText(rule.notes.value_or(QString()));
    m_position->setText(QString::number(rule.position));
    for (const auto& [box, field] : m_flags) {
        box->setChecked(field ? (rule.*field).value_or(false) : rule.disabled);
    }
    for (const auto& [box, trigger] : m_triggers) {
        const QSignalBlocker quiet(box);
        box->setChecked(std::find(rule.triggers.begin(), rule.triggers.end(), trigger) !=
                        rule.triggers.end());
    }
    refreshStatuses();
    refreshConditions();
    refreshLabels();
    refreshSnooze();
    refreshBrowser();
}

Rule RuleForm::rule() const {
    Rule result = m_rule;
    // An absent name or notes stays absent while its field stays empty, so that opening and
    // saving a rule changes nothing in it.
    const QString name = m_name->text();
    result.name = name.isEmpty() && !m_rule.name ? std::nullopt : std::optional(name);
    const QString notes = m_notes->toPlainText();
    result.notes = notes.isEmpty() && !m_rule.notes ? std::nullopt : std::optional(notes);
    return result;
}

QCheckBox* RuleForm::checkBox(const QString& text) const {
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        if (box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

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
    m_statuses->setChosen(chosen);
}

void RuleForm::refreshConditions() {
    std::vector<std::vector<RowText>> texts(4);
    for (const auto& matcher : m_rule.labelMatches.value_or(std::vector<RuleLabelMatcher>())) {
        texts[kLabels].push_back(describe(matcher));
    }
    for (const auto& matcher : m_rule.urlMatches.value_or(std::vector<RuleUrlMatcher>())) {
        texts[kUrls].push_back(describe(matcher));
    }
    for (const auto& matcher :
         m_rule.duringTimeOfDayMatches.value_or(std::vector<RuleTimeOfDayMatcher>())) {
        texts[kTimes].push_back(describe(matcher));
    }
    for (const QString& cron : m_rule.cronMatches.value_or(QStringList())) {
        texts[kCrons].push_back(describe(cron));
    }
    for (int kind = 0; kind < 4; ++kind) {
        ConditionList& list = m_lists[static_cast<std::size_t>(kind)];
        // Later, not now: a row may be in the middle of its own click.
        for (ConditionRow* row : std::as_const(list.shown)) {
            row->hide();
            row->deleteLater();
        }
        list.shown.clear();
        int index = 0;
        for (const RowText& text : texts[static_cast<std::size_t>(kind)]) {
            auto* row = new ConditionRow(text.title, text.subtitle, text.icon, true, this);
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

void RuleForm::editCondition(int kind, std::optional<int> index) {
    QPointer<RuleForm> self(this);
    const auto at = [index](const auto& list) {
        using T = typename std::decay_t<decltype(*list)>::value_type;
        return index && list && *index < static_cast<int>(list->size())
                   ? std::optional<T>((*list)[static_cast<std::size_t>(*index)])
                   : std::nullopt;
    };
    // The dialogs are children of the form, so a result never outlives it.
    const auto after = [this, kind, index](auto& list) {
        return [this, kind, index, &list](auto result) {
            if (!result) {
                return;
            }
            replaceOrAppend(list, index, std::move(*result));
            refreshConditions();
            const QList<ConditionRow*>& rows = m_lists[static_cast<std::size_t>(kind)].shown;
            if (!rows.isEmpty()) {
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
        case kTimes:
            TimeOfDayDialog::ask(this, at(m_rule.duringTimeOfDayMatches),
                                 after(m_rule.duringTimeOfDayMatches));
            break;
        default: {
            std::optional<QString> cron;
            if (index && m_rule.cronMatches && *index < m_rule.cronMatches->size()) {
                cron = (*m_rule.cronMatches)[*index];
            }
            CronMatcherDialog::ask(this, cron, after(m_rule.cronMatches));
            break;
        }
    }
}

void RuleForm::removeCondition(int kind, int index) {
    switch (kind) {
        case kLabels:
            removeAt(m_rule.labelMatches, index);
            break;
        case kUrls:
            removeAt(m_rule.urlMatches, index);
            break;
        case kTimes:
            removeAt(m_rule.duringTimeOfDayMatches, index);
            break;
        default:
            removeAt(m_rule.cronMatches, index);
            break;
    }
    refreshConditions();
    m_lists[static_cast<std::size_t>(kind)].newButton->setFocus();
}

void RuleForm::refreshLabels() {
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

void RuleForm::editLabels(bool add) {
    LabelSelectorDialog::ask(
        this, add ? QStringLiteral("Labels to Add") : QStringLiteral("Labels to Remove"),
        add ? m_rule.addLabel : m_rule.removeLabel, [this, add](std::optional<QStringList> labels) {
            if (!labels) {
                return;
            }
            (add ? m_rule.addLabel : m_rule.removeLabel) = std::move(*labels);
            refreshLabels();
            (add ? m_addLabels : m_removeLabels)->setFocus();
        });
}

void RuleForm::refreshSnooze() {
    m_snooze->clear();
    m_snooze->addItem(kNone);
    for (const QString& name : m_snoozeChoices) {
        m_snooze->addItem(snoozeCaption(name), name);
    }
    if (!m_rule.snoozeTime) {
        m_snooze->setCurrentIndex(0);
        return;
    }
    int index = m_snooze->findData(*m_rule.snoozeTime);
    // A name this version does not offer is kept and said to be unknown, not shown as "None".
    if (index < 0) {
        m_snooze->addItem(*m_rule.snoozeTime + QStringLiteral(" (unknown)"), *m_rule.snoozeTime);
        index = m_snooze->count() - 1;
    }
    m_snooze->setCurrentIndex(index);
}

void RuleForm::onBrowsers(const std::vector<Browser>& list) {
    // A refresh first sends an empty list while the new one is being found: that says nothing
    // about which browsers are installed.
    if (list.empty() && m_browsersChannel.status().running) {
        return;
    }
    std::vector<Browser> shown;
    std::copy_if(list.begin(), list.end(), std::back_inserter(shown),
                 [](const Browser& browser) { return !browser.isSelf; });
    m_browsers = std::move(shown);
    refreshBrowser();
}

const Browser* RuleForm::chosenBrowser() const {
    return m_browsers && m_rule.selectBrowser ? findBrowser(*m_browsers, *m_rule.selectBrowser)
                                              : nullptr;
}

void RuleForm::refreshBrowser() {
    m_browser->clear();
    if (!m_browsers) {
        m_browser->addItem(QStringLiteral("Loading"));
        m_browser->setEnabled(false);
        refreshProfile();
        return;
    }
    m_browser->setEnabled(true);
    m_browser->addItem(kNone);
    for (const Browser& browser : *m_browsers) {
        m_browser->addItem(browser.name, browser.name);
    }
    int index = 0;
    if (m_rule.selectBrowser) {
        index = m_browser->findData(*m_rule.selectBrowser);
        // Kept, not cleared: the browser may be back after the next discovery.
        if (index < 0) {
            m_browser->addItem(*m_rule.selectBrowser + QStringLiteral(" (not installed)"),
                               *m_rule.selectBrowser);
            index = m_browser->count() - 1;
        }
    }
    m_browser->setCurrentIndex(index);
    refreshProfile();
}

void RuleForm::onBrowserChosen(int index) {
    const QVariant value = m_browser->itemData(index);
    std::optional<QString> name = value.isNull() ? std::nullopt : std::optional(value.toString());
    if (name == m_rule.selectBrowser) {
        return;
    }
    m_rule.selectBrowser = std::move(name);
    // A profile belongs to one browser: it does not carry over to another.
    m_rule.selectBrowserProfile.reset();
    refreshBrowser();
}

void RuleForm::chooseProfile(const std::optional<QString>& name) {
    m_rule.selectBrowserProfile = name;
    refreshProfile();
}

void RuleForm::refreshProfile() {
    const Browser* browser = chosenBrowser();
    const bool shown = browser && !browser->profiles.empty();
    m_choices->setRowVisible(m_profileRow, shown);
    if (!shown) {
        return;
    }
    const std::optional<QString>& chosen = m_rule.selectBrowserProfile;
    const bool known = !chosen || browser->findProfile(*chosen);
    const QString chosenText = !chosen ? kNone
                               : known ? *chosen
                                       : *chosen + QStringLiteral(" (not installed)");
    std::vector<const BrowserProfile*> favourite;
    std::vector<const BrowserProfile*> other;
    for (const BrowserProfile& profile : browser->profiles) {
        (m_favourites.contains(FavouritesStore::favouriteKey(browser->name, profile.name))
             ? favourite
             : other)
            .push_back(&profile);
    }
    m_profileBox->setVisible(favourite.empty());
    m_profileButton->setVisible(!favourite.empty());
    if (favourite.empty()) {
        m_profileBox->clear();
        m_profileBox->addItem(kNone);
        for (const BrowserProfile& profile : browser->profiles) {
            m_profileBox->addItem(profile.name, profile.name);
        }
        if (!known) {
            m_profileBox->addItem(chosenText, *chosen);
        }
        m_profileBox->setCurrentIndex(chosen ? m_profileBox->findData(*chosen) : 0);
        return;
    }
    m_profileButton->setText(chosenText);
    QMenu* menu = m_profileButton->menu();
    qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu->clear();
    const auto offer = [this](QMenu* into, const QString& text, std::optional<QString> name) {
        QAction* action = into->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, name = std::move(name)]() { chooseProfile(name); });
    };
    offer(menu, kNone, std::nullopt);
    for (const BrowserProfile* profile : favourite) {
        offer(menu, profile->name, profile->name);
    }
    if (!other.empty()) {
        menu->addSeparator();
        QAction* all = menu->addAction(QStringLiteral("All other profiles"));
        auto* others = new QMenu(menu);
        for (const BrowserProfile* profile : other) {
            offer(others, profile->name, profile->name);
        }
        all->setData(QVariant::fromValue(static_cast<QObject*>(others)));
        // A second menu where the first one stood.
        connect(all, &QAction::triggered, this, [this, others]() {
            others->popup(m_profileButton->mapToGlobal(QPoint(0, m_profileButton->height())));
        });
    }
}

}  // namespace fw
