/*
 * Lets the user pick a snooze time, a browser and one of its profiles, each held as an optional
 * name where nothing means "None". setChoices() loads the names from a rule and applyTo() writes
 * them back. The refresh methods redraw the widgets from those names, and refreshBrowser() ends in
 * refreshProfile() because the profiles depend on the browser. Browser lists and favourites arrive
 * through subscriptions and cause a redraw without changing the names.
 */
#include "ui/dialogs/rule_choice_rows.h"

#include "browsers/browser_list.h"
#include "browsers/favourites_store.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace fw {

namespace {

const QString kNone = QStringLiteral("None");

// Changes the shown text only: refreshSnooze() keeps the original name as the item's data, and
// that is what the rule gets. `name` is taken by value because replace() works in place.
QString snoozeCaption(QString name) {
    return name.replace(QLatin1String("Today"), QString())
        .replace(QLatin1String("Tomorrow"), QLatin1String("Next day"));
}

}  // namespace

RuleChoiceRows::RuleChoiceRows(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                               QStringList snoozeChoices, QWidget* parent)
    : QWidget(parent), m_browsersChannel(browsers), m_snoozeChoices(std::move(snoozeChoices)) {
    auto* choices = new QFormLayout(this);
    choices->setContentsMargins(0, 0, 0, 0);
    m_choices = choices;
    m_snooze = new QComboBox(this);
    m_snooze->setAccessibleName(QStringLiteral("Snooze To"));
    // activated comes from the user's choice and not from setCurrentIndex() or clear(), so a
    // redraw cannot overwrite the stored name. "None" has no item data, which is how it becomes
    // nullopt.
    connect(m_snooze, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_snooze->itemData(index);
        m_snoozeTime = value.isNull() ? std::nullopt : std::optional(value.toString());
    });
    choices->addRow(QStringLiteral("Snooze To"), m_snooze);
    m_browser = new QComboBox(this);
    m_browser->setAccessibleName(QStringLiteral("Select Browser"));
    connect(m_browser, &QComboBox::activated, this, &RuleChoiceRows::onBrowserChosen);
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

    refreshSnooze();
    refreshBrowser();
    // Subscribing comes last: a callback redraws the rows, so they must be complete even if it is
    // called from within subscribe().
    m_browsersSubscription =
        browsers.subscribe(this, [this](const std::vector<Browser>& list) { onBrowsers(list); });
    m_favouritesSubscription = favourites.subscribe(this, [this](const QStringList& keys) {
        m_favourites = keys;
        refreshProfile();
    });
}

RuleChoiceRows::~RuleChoiceRows() = default;

// The three names are set before the redraw, since refreshBrowser() also draws the profile row and
// would otherwise use the old profile name.
void RuleChoiceRows::setChoices(const Rule& rule) {
    m_snoozeTime = rule.snoozeTime;
    m_browserName = rule.selectBrowser;
    m_profileName = rule.selectBrowserProfile;
    refreshSnooze();
    refreshBrowser();
}

// Works while the browsers are still loading too: the names from setChoices() are written back
// unchanged.
void RuleChoiceRows::applyTo(Rule& rule) const {
    rule.snoozeTime = m_snoozeTime;
    rule.selectBrowser = m_browserName;
    rule.selectBrowserProfile = m_profileName;
}

void RuleChoiceRows::refreshSnooze() {
    m_snooze->clear();
    m_snooze->addItem(kNone);
    for (const QString& name : m_snoozeChoices) {
        m_snooze->addItem(snoozeCaption(name), name);
    }
    if (!m_snoozeTime) {
        m_snooze->setCurrentIndex(0);
        return;
    }
    // Looked up by data, since the caption may differ from the name.
    int index = m_snooze->findData(*m_snoozeTime);
    // A name this version does not offer is kept and said to be unknown, not shown as "None".
    if (index < 0) {
        m_snooze->addItem(*m_snoozeTime + QStringLiteral(" (unknown)"), *m_snoozeTime);
        index = m_snooze->count() - 1;
    }
    m_snooze->setCurrentIndex(index);
}

void RuleChoiceRows::onBrowsers(const std::vector<Browser>& list) {
    // A refresh first sends an empty list while the new one is being found: that says nothing
    // about which browsers are installed.
    if (list.empty() && m_browsersChannel.status().running) {
        return;
    }
    // Entries marked isSelf are left out of the choices. If nothing remains, m_browsers still
    // holds a list, an empty one, and the box shows "None" instead of "Loading".
    std::vector<Browser> shown;
    std::copy_if(list.begin(), list.end(), std::back_inserter(shown),
                 [](const Browser& browser) { return !browser.isSelf; });
    m_browsers = std::move(shown);
    refreshBrowser();
}

// Null while no list is known, when no browser is chosen, or when the chosen name is not found.
// Use the result at once: the next list replaces m_browsers.
const Browser* RuleChoiceRows::chosenBrowser() const {
    return m_browsers && m_browserName ? findBrowser(*m_browsers, *m_browserName) : nullptr;
}

void RuleChoiceRows::refreshBrowser() {
    m_browser->clear();
    if (!m_browsers) {
        // The chosen name stays in m_browserName and is shown once a list arrives.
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
    if (m_browserName) {
        index = m_browser->findData(*m_browserName);
        // Kept, not cleared: the browser may be back after the next discovery.
        if (index < 0) {
            m_browser->addItem(*m_browserName + QStringLiteral(" (not installed)"), *m_browserName);
            index = m_browser->count() - 1;
        }
    }
    m_browser->setCurrentIndex(index);
    refreshProfile();
}

void RuleChoiceRows::onBrowserChosen(int index) {
    const QVariant value = m_browser->itemData(index);
    std::optional<QString> name = value.isNull() ? std::nullopt : std::optional(value.toString());
    // Picking the same browser again must not reach the reset below, or it would lose the chosen
    // profile.
    if (name == m_browserName) {
        return;
    }
    m_browserName = std::move(name);
    // A profile belongs to one browser: it does not carry over to another.
    m_profileName.reset();
    // Redraws the whole box, not just the profile row, so that a "(not installed)" entry goes away
    // once another browser is chosen.
    refreshBrowser();
}

void RuleChoiceRows::chooseProfile(const std::optional<QString>& name) {
    // Stored before the redraw, because `name` can belong to a menu entry that refreshProfile()
    // removes.
    m_profileName = name;
    refreshProfile();
}

// Shows the profiles in one of two ways: a plain box when none of them is a favourite, otherwise a
// button whose menu lists the favourites first. The row is hidden when the browser is unknown or
// has no profiles, but m_profileName is kept.
void RuleChoiceRows::refreshProfile() {
    const Browser* browser = chosenBrowser();
    const bool shown = browser && !browser->profiles.empty();
    m_choices->setRowVisible(m_profileRow, shown);
    if (!shown) {
        return;
    }
    const std::optional<QString>& chosen = m_profileName;
    // No choice counts as known. With profiles "Home" and "Work", a chosen "Old" is unknown and is
    // shown as "Old (not installed)".
    const bool known = !chosen || browser->findProfile(*chosen);
    const QString chosenText = !chosen ? kNone
                               : known ? *chosen
                                       : *chosen + QStringLiteral(" (not installed)");
    // The pointers lead into m_browsers and are used only during this call; the menu entries below
    // copy the names.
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
        // The extra entry gives findData() below something to select for a missing profile.
        if (!known) {
            m_profileBox->addItem(chosenText, *chosen);
        }
        m_profileBox->setCurrentIndex(chosen ? m_profileBox->findData(*chosen) : 0);
        return;
    }
    // A missing profile appears here as the button's text alone; the menu does not offer it.
    m_profileButton->setText(chosenText);
    QMenu* menu = m_profileButton->menu();
    // The second menu is a child of the first but not one of its actions, so clear() would leave
    // it behind and each redraw would add another.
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
        // The second menu is not attached to the entry as a submenu, so the entry's data is the
        // link from one to the other.
        all->setData(QVariant::fromValue(static_cast<QObject*>(others)));
        // A second menu where the first one stood.
        connect(all, &QAction::triggered, this, [this, others]() {
            others->popup(m_profileButton->mapToGlobal(QPoint(0, m_profileButton->height())));
        });
    }
}

}  // namespace fw
