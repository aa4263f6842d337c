#pragma once

#include "browsers/browser.h"
#include "core/subscription.h"
#include "rules/rule.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QFormLayout;
class QToolButton;

namespace fw {

class BrowsersPubSubReplay;
class FavouritesStore;

// The rule form's rows that pick one of a list: the snooze time, the browser and the browser's
// profile. Choices are kept by name, so a name the lists do not hold (a snooze time this version
// does not offer, a browser not installed) is shown as such and kept, and a browser list that
// arrives again leaves the user's choice alone.
class RuleChoiceRows : public QWidget {
    Q_OBJECT
public:
    RuleChoiceRows(BrowsersPubSubReplay& browsers, FavouritesStore& favourites,
                   QStringList snoozeChoices, QWidget* parent = nullptr);
    ~RuleChoiceRows() override;

    void setChoices(const Rule& rule);
    // Writes the choices into `rule`'s snooze time, browser and profile.
    void applyTo(Rule& rule) const;

    QComboBox* snoozeBox() const { return m_snooze; }
    QComboBox* browserBox() const { return m_browser; }
    QComboBox* profileBox() const { return m_profileBox; }
    QToolButton* profileButton() const { return m_profileButton; }
    QWidget* profileRow() const { return m_profileRow; }

private:
    void refreshSnooze();
    void refreshBrowser();
    void refreshProfile();
    void onBrowsers(const std::vector<Browser>& list);
    void onBrowserChosen(int index);
    const Browser* chosenBrowser() const;
    void chooseProfile(const std::optional<QString>& name);

    BrowsersPubSubReplay& m_browsersChannel;
    QStringList m_snoozeChoices;
    std::optional<QString> m_snoozeTime;
    std::optional<QString> m_browserName;
    std::optional<QString> m_profileName;
    std::optional<std::vector<Browser>> m_browsers;  // none until a list is known
    QStringList m_favourites;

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
