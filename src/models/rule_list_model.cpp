/*
 * Presents the stored rules to Qt views as a flat, read-only list. Each delivery of the store
 * watch goes through setRules, which swaps the rules and their prepared texts inside one model
 * reset. The other methods read that state by row number, so both vectors must keep the same
 * length and order.
 */
#include "models/rule_list_model.h"

#include "rules/rule_store.h"
#include "store/database.h"

#include <QTimer>

namespace fw {

RuleListModel::RuleListModel(StoreHandle& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store) {
    // The zero timer defers start() to the event loop; with this object as its context, the call
    // is dropped if the model is destroyed first.
    QTimer::singleShot(0, this, &RuleListModel::start);
}

RuleListModel::~RuleListModel() = default;

void RuleListModel::start() {
    try {
        m_watch = rule_store::watchAllInOrder(
            m_store.database(), this, [this](const std::vector<Rule>& rules) { setRules(rules); });
    } catch (const std::exception& error) {
        emit failed(QString::fromUtf8(error.what()));
    }
}

int RuleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_rules ? 0 : static_cast<int>(m_rules->size());
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    // Also guards the dereference below: while no list has arrived rowCount() is 0, so every index
    // is rejected here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const Rule& rule = (*m_rules)[row];
    const QString name = rule.name.value_or(QString()).trimmed();
    switch (role) {
        case RuleIdRole:
            return QVariant::fromValue(qint64{rule.id});
        case RuleNameRole:
            return name;
        case RuleTextRole:
            return m_texts[row];
        case RuleDisabledRole:
            return rule.disabled;
        case RulePositionRole:
            return QVariant::fromValue(qint64{rule.position});
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // A rule named "Work" reads as "Work", a line break, then its text; an unnamed one
            // gives its text alone, without an empty first line.
            return name.isEmpty() ? m_texts[row] : name + u'\n' + m_texts[row];
        default:
            return {};
    }
}

QHash<int, QByteArray> RuleListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RuleIdRole, "ruleId");
    names.insert(RuleNameRole, "name");
    names.insert(RuleTextRole, "text");
    names.insert(RuleDisabledRole, "disabled");
    names.insert(RulePositionRole, "position");
    return names;
}

const std::vector<Rule>& RuleListModel::rules() const {
    // Static, so that the returned reference stays valid while there is no list.
    static const std::vector<Rule> none;
    return m_rules ? *m_rules : none;
}

std::optional<Rule> RuleListModel::ruleAt(int row) const {
    if (!m_rules || row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return (*m_rules)[static_cast<std::size_t>(row)];
}

int RuleListModel::rowOf(std::int64_t id) const {
    for (int row = 0; row < rowCount(); ++row) {
        if ((*m_rules)[static_cast<std::size_t>(row)].id == id) {
            return row;
        }
    }
    return -1;
}

void RuleListModel::setRules(std::vector<Rule> rules) {
    beginResetModel();
    m_texts.clear();
    m_texts.reserve(rules.size());
    // Must run before the move below, which empties `rules`.
    for (const Rule& rule : rules) {
        m_texts.push_back(rule.toDsl());
    }
    m_rules = std::move(rules);
    endResetModel();
}

}  // namespace fw
