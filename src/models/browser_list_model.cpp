/*
 * Presents browsers, their profiles and the favourites as a tree for Qt views. `rebuild` flattens
 * the tree into one vector of nodes, and the position of a node there is the internal id of its
 * model index. `index`, `parent` and `rowCount` therefore only follow stored numbers, while `data`
 * and the lookups go from the node to the browser it refers to. The nodes hold positions in the
 * browser list and not copies, so both setters rebuild them inside a model reset.
 */
#include "models/browser_list_model.h"

namespace fw {

namespace {

// Example: profile "Work" of browser "Web" has the key "Web:Work", and the browser itself has
// "Web:", with the colon kept. Entries in the favourites list must have exactly this form to be
// found.
QString favouriteKey(const QString& browserName, const QString* profileName) {
    return browserName + u':' + (profileName ? *profileName : QString());
}

}  // namespace

BrowserListModel::BrowserListModel(QObject* parent) : QAbstractItemModel(parent) {}

// The nodes point into the list by position, so the list and the nodes must change within the same
// reset; a view that read between the two could reach past the end. An absent list leaves the
// model empty.
void BrowserListModel::setBrowsers(std::optional<std::vector<Browser>> browsers) {
    beginResetModel();
    m_browsers = std::move(browsers);
    rebuild();
    endResetModel();
}

void BrowserListModel::setFavourites(const QStringList& favourites) {
    // A reset makes views drop their selection and expanded rows, so an unchanged list is passed
    // over. The comparison includes the order: the same favourites in another order still rebuild.
    if (favourites == m_favourites) {
        return;
    }
    beginResetModel();
    m_favourites = favourites;
    rebuild();
    endResetModel();
}

bool BrowserListModel::isFavourite(const Browser& browser, const BrowserProfile* profile) const {
    return m_favourites.contains(favouriteKey(browser.name, profile ? &profile->name : nullptr));
}

// Must run between `beginResetModel` and `endResetModel`. Parents are added before their children,
// because a child registers itself with its parent's node.
void BrowserListModel::rebuild() {
    m_nodes.clear();
    m_topLevel.clear();
    if (!m_browsers) {
        return;
    }
    // Sets `row` itself from the number of siblings so far, whatever the caller passed. The parent
    // is reached by number each time, as a reference would dangle once `push_back` moves the
    // nodes.
    auto add = [this](Node node) {
        const int number = static_cast<int>(m_nodes.size());
        if (node.parent >= 0) {
            node.row =
                static_cast<int>(m_nodes[static_cast<std::size_t>(node.parent)].children.size());
            m_nodes[static_cast<std::size_t>(node.parent)].children.push_back(number);
        } else {
            node.row = static_cast<int>(m_topLevel.size());
            m_topLevel.push_back(number);
        }
        m_nodes.push_back(std::move(node));
        return number;
    };
    // Example: profiles A, B and C with B a favourite give node 0 for the browser, 1 for B, 2 for
    // the group, 3 for A and 4 for C. B and the group are rows 0 and 1 under the browser; A and C
    // are rows 0 and 1 under the group.
    for (std::size_t b = 0; b < m_browsers->size(); ++b) {
        const Browser& browser = (*m_browsers)[b];
        const int browserNode = add({BrowserRowKind::browser, -1, 0, b, 0, {}});
        std::vector<std::size_t> favourite;
        std::vector<std::size_t> other;
        for (std::size_t p = 0; p < browser.profiles.size(); ++p) {
            (isFavourite(browser, &browser.profiles[p]) ? favourite : other).push_back(p);
        }
        if (favourite.empty()) {
            for (std::size_t p : other) {
                add({BrowserRowKind::profile, browserNode, 0, b, p, {}});
            }
            continue;
        }
        for (std::size_t p : favourite) {
            add({BrowserRowKind::profile, browserNode, 0, b, p, {}});
        }
        // When every profile is a favourite there is no group, so an empty one never shows.
        if (!other.empty()) {
            const int group = add({BrowserRowKind::otherProfiles, browserNode, 0, b, 0, {}});
            for (std::size_t p : other) {
                add({BrowserRowKind::profile, group, 0, b, p, {}});
            }
        }
    }
}

// The gate for indexes coming from outside: an invalid index, one of another model or a number out
// of range gives nullptr. The pointer holds only until the next rebuild.
const BrowserListModel::Node* BrowserListModel::nodeAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() >= m_nodes.size()) {
        return nullptr;
    }
    return &m_nodes[index.internalId()];
}

QModelIndex BrowserListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) {
        return {};
    }
    const std::vector<int>* rows = &m_topLevel;
    if (parent.isValid()) {
        const Node* node = nodeAt(parent);
        if (!node) {
            return {};
        }
        rows = &node->children;
    }
    if (row >= static_cast<int>(rows->size())) {
        return {};
    }
    // The internal id is the node's number in `m_nodes`, not its row; `nodeAt` relies on that.
    return createIndex(row, 0, static_cast<quintptr>((*rows)[static_cast<std::size_t>(row)]));
}

QModelIndex BrowserListModel::parent(const QModelIndex& child) const {
    const Node* node = nodeAt(child);
    if (!node || node->parent < 0) {
        return {};
    }
    const Node& parent = m_nodes[static_cast<std::size_t>(node->parent)];
    // The parent's index needs the parent's own row, which `rebuild` stored, so no search among
    // siblings is needed.
    return createIndex(parent.row, 0, static_cast<quintptr>(node->parent));
}

int BrowserListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(m_topLevel.size());
    }
    // By Qt's convention only column 0 has children.
    if (parent.column() != 0) {
        return 0;
    }
    const Node* node = nodeAt(parent);
    return node ? static_cast<int>(node->children.size()) : 0;
}

int BrowserListModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

// The list can be read without a check because nodes exist only while it is present: `rebuild`
// clears them first and adds none without a list. The pointer is into `m_browsers` and ends with
// the next `setBrowsers`.
const Browser* BrowserListModel::browserAt(const QModelIndex& index) const {
    const Node* node = nodeAt(index);
    return node ? &(*m_browsers)[node->browser] : nullptr;
}

const BrowserProfile* BrowserListModel::profileAt(const QModelIndex& index) const {
    const Node* node = nodeAt(index);
    // Browser and group rows carry profile number 0 as well, so the kind has to be tested before
    // the number is used.
    if (!node || node->kind != BrowserRowKind::profile) {
        return nullptr;
    }
    return &(*m_browsers)[node->browser].profiles[node->profile];
}

// Walks all nodes, so a profile is found both directly under its browser and inside the group.
// Without a profile name only the browser's own row matches, never the group row. The first match
// wins.
QModelIndex BrowserListModel::indexOf(const QString& browserName,
                                      const std::optional<QString>& profileName) const {
    for (std::size_t number = 0; number < m_nodes.size(); ++number) {
        const Node& node = m_nodes[number];
        const Browser& browser = (*m_browsers)[node.browser];
        if (browser.name != browserName) {
            continue;
        }
        const bool wanted = profileName ? node.kind == BrowserRowKind::profile &&
                                              browser.profiles[node.profile].name == *profileName
                                        : node.kind == BrowserRowKind::browser;
        if (wanted) {
            return createIndex(node.row, 0, static_cast<quintptr>(number));
        }
    }
    return {};
}

QHash<int, QByteArray> BrowserListModel::roleNames() const {
    // Starts from Qt's own names so that the standard roles stay available by name too.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert({
        {BrowserRowKindRole, "kind"},
        {BrowserNameRole, "browserName"},
        {BrowserProfileNameRole, "profileName"},
        {BrowserIconRole, "icon"},
        {BrowserDefaultForTextRole, "defaultForText"},
        {BrowserProfilesTextRole, "profilesText"},
        {BrowserHasFavouriteProfilesRole, "hasFavouriteProfiles"},
        {BrowserProfileCountRole, "profileCount"},
        {BrowserIsSelfRole, "isSelf"},
        {BrowserIsFavouriteRole, "isFavourite"},
        {BrowserAvatarUrlRole, "avatarUrl"},
    });
    return names;
}

// Answers in stages: first the roles that are the same for each kind of row, then the group row,
// then profile rows, and what remains is a browser row. A new role belongs in the stage of the
// rows that should answer it.
QVariant BrowserListModel::data(const QModelIndex& index, int role) const {
    const Node* node = nodeAt(index);
    if (!node) {
        return {};
    }
    const Browser& browser = (*m_browsers)[node->browser];
    const BrowserProfile* profile =
        node->kind == BrowserRowKind::profile ? &browser.profiles[node->profile] : nullptr;
    switch (role) {
        case BrowserRowKindRole:
            return static_cast<int>(node->kind);
        case BrowserNameRole:
            return browser.name;
        case BrowserProfileNameRole:
            return profile ? QVariant(profile->name) : QVariant();
        case BrowserIsSelfRole:
            return browser.isSelf;
        case BrowserProfileCountRole:
            return static_cast<int>(browser.profiles.size());
        default:
            break;
    }
    // Has to come before the browser part: a group row has no profile either and would otherwise
    // show the browser's texts.
    if (node->kind == BrowserRowKind::otherProfiles) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return QStringLiteral("All other profiles");
        }
        return {};
    }
    if (profile) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return profile->name;
            case BrowserIsFavouriteRole:
                return isFavourite(browser, profile);
            case BrowserAvatarUrlRole:
                return profile->avatarUrl ? QVariant(*profile->avatarUrl) : QVariant();
            default:
                return {};
        }
    }
    // Both lists follow the order of the browser's profiles, not that of the favourites.
    QStringList favouriteNames;
    QStringList allNames;
    for (const BrowserProfile& each : browser.profiles) {
        allNames.push_back(each.name);
        if (isFavourite(browser, &each)) {
            favouriteNames.push_back(each.name);
        }
    }
    switch (role) {
        case Qt::DisplayRole:
            return browser.name;
        case Qt::AccessibleTextRole:
            return QStringLiteral("Browser ") + browser.name;
        case Qt::AccessibleDescriptionRole:
            return allNames.isEmpty()
                       ? QStringLiteral("No profiles available")
                       : QString::number(allNames.size()) + QStringLiteral(" profiles available");
        case BrowserIconRole:
            return browser.icon ? QVariant(*browser.icon) : QVariant();
        case BrowserDefaultForTextRole:
            return browser.defaultFor && !browser.defaultFor->isEmpty()
                       ? QStringLiteral("Default for: ") + browser.defaultFor->join(u", ")
                       : QString();
        case BrowserProfilesTextRole: {
            // Favourites replace the full list when there are some: with "Home" and "Work", and
            // only "Work" a favourite, the text is "Profiles: Work".
            const QStringList& shown = favouriteNames.isEmpty() ? allNames : favouriteNames;
            return shown.isEmpty() ? QString() : QStringLiteral("Profiles: ") + shown.join(u", ");
        }
        case BrowserHasFavouriteProfilesRole:
            return !favouriteNames.isEmpty();
        case BrowserIsFavouriteRole:
            // Whether the browser itself is a favourite, by its key without a profile; favourite
            // profiles do not count here.
            return isFavourite(browser, nullptr);
        default:
            return {};
    }
}

}  // namespace fw
