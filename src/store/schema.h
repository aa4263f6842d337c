#pragma once

#include <QStringList>

namespace fw {

class Database;

// The tables of the store, for watches that follow every change.
QStringList allTables();

// Throws StoreError when the file was written by a newer version; reads only, so a refused
// file stays exactly as it was.
void refuseNewerSchema(Database& db);

// Brings a freshly opened store to the newest schema, one recorded step at a time
// (PRAGMA user_version), each step in its own transaction.
void migrateSchema(Database& db);

// The schema version this build writes.
int currentSchemaVersion();

}  // namespace fw
