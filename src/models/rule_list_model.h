#pragma once

#include "core/subscription.h"
#include "rules/rule.h"

#include <QAbstractListModel>

#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

class StoreHandle;

// The data roles of the rule list. Besides these, a row answers Qt::DisplayRole and
// Qt::AccessibleTextRole with its title (when it has one) and its rule text on the lines below.
enum RuleListRole : int {
    RuleIdRole = Qt::UserRole + 1,  // qint64
    RuleNameRole,                   // QString: the name, trimmed; empty when it has none
    RuleTextRole,                   // QString: the rule as rule-language text
    RuleDisabledRole,               // bool
    RulePositionRole,               // qint64
};

// Every stored rule in evaluation order (position, then id), from a watch of the store. Rules
// change rarely and by hand, so each delivery replaces the whole list. Until the first delivery
// the list is absent (loaded() is false); the watch starts on the turn of the event loop after
// construction, so that the page that shows the list is on screen first.
class RuleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `store` must outlive the model.
    explicit RuleListModel(StoreHandle& store, QObject* parent = nullptr);
    ~RuleListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loaded() const { return m_rules.has_value(); }
    // The list as last delivered; empty while absent.
    const std::vector<Rule>& rules() const;
    std::optional<Rule> ruleAt(int row) const;
    // The row of the rule `id`; -1 when it is not in the list.
    int rowOf(std::int64_t id) const;

    // Replaces the list; the watch calls this with every delivery.
    void setRules(std::vector<Rule> rules);

signals:
    // The store could not be read; the list stays as it was.
    void failed(const QString& error);

private:
    void start();

    StoreHandle& m_store;
    std::optional<std::vector<Rule>> m_rules;
    // Each row's text, written once per delivery rather than at every paint.
    std::vector<QString> m_texts;
    Subscription m_watch;
};

}  // namespace fw
