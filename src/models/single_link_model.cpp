#include "models/single_link_model.h"

#include "intents/image_cache.h"
#include "models/link_list_roles.h"

namespace fw {

namespace {

QVariant optionalValue(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<Micros>& value) {
    return value ? QVariant::fromValue(static_cast<qint64>(*value)) : QVariant();
}

}  // namespace

SingleLinkModel::SingleLinkModel(URLIntent intent, LinkCardOpening opening, QObject* parent)
    : QAbstractListModel(parent), m_intent(std::move(intent)), m_opening(std::move(opening)) {}

void SingleLinkModel::setBrowsers(const std::vector<Browser>& browsers) {
    m_browsers = browsers;
    emit dataChanged(index(0), index(0),
                     {LinkSelectedBrowserTextRole, Qt::AccessibleDescriptionRole});
}

int SingleLinkModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant SingleLinkModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const URLIntent& intent = m_intent;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case LinkUrlRole:
            return intent.url;
        case Qt::AccessibleDescriptionRole:
            return linkCardDescription(intent, m_opening, m_browsers);
        case LinkIdRole:
            return QVariant::fromValue(static_cast<qint64>(intent.id));
        case LinkTitleRole:
            return optionalValue(intent.title);
        case LinkDescriptionRole:
            return optionalValue(intent.description);
        case LinkImageRole:
            return optionalValue(intent.image);
        case LinkImagePathRole:
            return intent.image ? QVariant(ImageCache::fileFor(*intent.image)) : QVariant();
        case LinkStatusRole:
            return static_cast<int>(intent.status);
        case LinkLabelsRole:
            return intent.labels.value_or(QStringList());
        case LinkNotesRole:
            return optionalValue(intent.notes);
        case LinkCreatedRole:
            return QVariant::fromValue(static_cast<qint64>(intent.created));
        case LinkLastOpenedRole:
            return optionalValue(intent.lastOpened);
        case LinkLastDismissedRole:
            return optionalValue(intent.lastDismissed);
        case LinkSnoozedUntilRole:
            return optionalValue(intent.snoozedUntil);
        case LinkSelectBrowserNameRole:
            return optionalValue(intent.selectBrowserName);
        case LinkSelectBrowserProfileNameRole:
            return optionalValue(intent.selectBrowserProfileName);
        case LinkOpenedBrowserNameRole:
            return optionalValue(m_opening.browserName);
        case LinkOpenedBrowserProfileNameRole:
            return optionalValue(m_opening.browserProfileName);
        case LinkAddedTextRole:
            return linkAddedText(intent);
        case LinkStatusTextRole:
            return linkStatusText(intent, m_opening);
        case LinkSelectedBrowserTextRole:
            return linkSelectedBrowserText(intent, m_browsers);
        default:
            return {};
    }
}

}  // namespace fw
