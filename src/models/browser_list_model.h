#pragma once

#include "browsers/browser.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <optional>
#include <vector>

namespace fw {

// The data roles of the browser list (BrowserListModel), besides Qt::DisplayRole (the name, or
// "All other profiles"), Qt::AccessibleTextRole ("Browser <name>" on a browser row) and
// Qt::AccessibleDescriptionRole ("<n> profiles available" or "No profiles available").
enum BrowserListRole : int {
    BrowserRowKindRole = Qt::UserRole + 1,  // int: BrowserRowKind
    BrowserNameRole,                        // QString: the row's browser
    BrowserProfileNameRole,                 // QString: a profile row's profile
    BrowserIconRole,                        // QString: icon file or theme name; invalid: none
    BrowserDefaultForTextRole,              // QString: "Default for: …", empty when for nothing
    BrowserProfilesTextRole,                // QString: "Profiles: …", empty without profiles
    BrowserHasFavouriteProfilesRole,        // bool: the browser has favourite profiles
    BrowserProfileCountRole,                // int: all profiles of the browser
    BrowserIsSelfRole,                      // bool: this program's own entry
    BrowserIsFavouriteRole,                 // bool: the row's favourite key is a favourite
    BrowserAvatarUrlRole,                   // QString: a profile's picture; invalid: none
};

enum class BrowserRowKind {
    browser,
    profile,
    // Holds the profiles that are not favourites, when the browser has favourite ones.
    otherProfiles,
};

// The installed browsers as a tree: a row per browser in list order; under it the favourite
// profiles and, when there are others too, an "All other profiles" row holding them; without
// favourite profiles every profile directly under the browser. A new list or a new set of
// favourites rebuilds the tree (a reset).
class BrowserListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit BrowserListModel(QObject* parent = nullptr);

    // Absent until the first list arrives.
    void setBrowsers(std::optional<std::vector<Browser>> browsers);
    void setFavourites(const QStringList& favourites);
    const std::optional<std::vector<Browser>>& browsers() const { return m_browsers; }
    const QStringList& favourites() const { return m_favourites; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The browser of any row; nullptr for an invalid index.
    const Browser* browserAt(const QModelIndex& index) const;
    // The profile of a profile row; nullptr for other rows.
    const BrowserProfile* profileAt(const QModelIndex& index) const;
    // The row of the browser, or of one of its profiles; invalid when not listed.
    QModelIndex indexOf(const QString& browserName,
                        const std::optional<QString>& profileName = std::nullopt) const;

private:
    struct Node {
        BrowserRowKind kind = BrowserRowKind::browser;
        int parent = -1;  // node number; -1 for a browser row
        int row = 0;      // under its parent
        std::size_t browser = 0;
        std::size_t profile = 0;  // profile rows only
        std::vector<int> children;
    };

    void rebuild();
    const Node* nodeAt(const QModelIndex& index) const;
    bool isFavourite(const Browser& browser, const BrowserProfile* profile) const;

    std::optional<std::vector<Browser>> m_browsers;
    QStringList m_favourites;
    std::vector<Node> m_nodes;  // an index's internal id is its node's number
    std::vector<int> m_topLevel;
};

}  // namespace fw
