#pragma once

namespace fw {

class Database;

// Gives every stored rule written before the rule language its text (once per installation,
// recorded in the "databaseVersion" preference). All rules are rewritten in one transaction; an
// error leaves the store and the preference as they were and is passed on, so that the next
// start tries again.
void migrateRulesIfNeeded(Database& database);

}  // namespace fw
