/*
 * Presents one link as a flat list with a single row, whose role values linkCardData works out at
 * each request from the held link, opening and browsers.
 */
#include "models/single_link_model.h"

#include "models/link_card_texts.h"
#include "models/link_list_roles.h"

namespace fw {

SingleLinkModel::SingleLinkModel(URLIntent intent, LinkCardOpening opening, QObject* parent)
    : QAbstractListModel(parent), m_intent(std::move(intent)), m_opening(std::move(opening)) {}

void SingleLinkModel::setBrowsers(const std::vector<Browser>& browsers) {
    m_browsers = browsers;
    // These are the roles announced as depending on the browsers; another one that comes to use
    // them belongs here too, or views keep showing its old value.
    emit dataChanged(
        index(0), index(0),
        {LinkSelectedBrowserTextRole, LinkSelectedBrowserIconRole, LinkSelectedProfileNameRole,
         LinkSelectedProfileAvatarRole, Qt::AccessibleDescriptionRole});
}

int SingleLinkModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SingleLinkModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return linkCardData(m_intent, m_opening, m_browsers, role);
}

}  // namespace fw
