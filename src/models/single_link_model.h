#pragma once

#include "browsers/browser.h"
#include "intents/url_intent.h"
#include "models/link_card_texts.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace fw {

// One link, held as it was handed over, as a one-row list with the roles of a link list
// (link_list_roles.h): what a screen about a single link shows with the link cards' painting,
// without reading the store.
class SingleLinkModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SingleLinkModel(URLIntent intent, LinkCardOpening opening = {},
                             QObject* parent = nullptr);

    const URLIntent& intent() const { return m_intent; }
    // For the "Selected browser" line; until then it shows none.
    void setBrowsers(const std::vector<Browser>& browsers);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    URLIntent m_intent;
    LinkCardOpening m_opening;
    std::optional<std::vector<Browser>> m_browsers;
};

}  // namespace fw
