#pragma once

#include "core/subscription.h"
#include "rules/rule.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fw {

class Database;

// The queries and writes the program runs on the Rule table. A rule's text (`dsl`) is stored
// beside its fields; reading a rule rebuilds its text structure from that text only when the
// text still gives exactly the stored fields (a rule changed by the form or written by an older
// version has none). The text of a disabled rule may be that of its enabled form: the stored
// "disabled" says that it is disabled.
namespace rule_store {

inline const QStringList kTables = {QStringLiteral("Rule")};

// Inserts a never-stored rule (writing its new id back) or replaces the stored record.
// Must run inside Database::write.
void put(Database& db, Rule& rule);
// Puts a deleted rule back under its own id; false (and nothing written) when the id is taken or
// not a stored one. Must run inside Database::write.
bool insertWithId(Database& db, const Rule& rule);
// Changes the position of the rule `id` and nothing else; false when there is no such rule.
// Must run inside Database::write.
bool setPosition(Database& db, std::int64_t id, std::int64_t position);
// put() in a transaction of its own.
void store(Database& db, Rule& rule);
void remove(Database& db, std::int64_t id);

std::optional<Rule> findById(Database& db, std::int64_t id);
// Every record in the table's natural order (by id).
std::vector<Rule> all(Database& db);
// "All rules in order": id above 0, position ascending (equal positions by id).
std::vector<Rule> allInOrder(Database& db);
// How many rules allInOrder() reads.
std::int64_t countInOrder(Database& db);
// The largest stored position, or nothing when the table is empty.
std::optional<std::int64_t> maxPosition(Database& db);

// Delivers allInOrder() at once and again after every change to the table (in this process,
// or in another within about a second).
[[nodiscard]] Subscription watchAllInOrder(Database& db, QObject* context,
                                           std::function<void(const std::vector<Rule>&)> onRules);

}  // namespace rule_store
}  // namespace fw
