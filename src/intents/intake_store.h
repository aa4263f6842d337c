#pragma once

#include "core/clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace fw {

class Database;

// A link that was received (and acknowledged to its sender) but has not been through the
// rules yet. It stays in the store until the transaction that stores the link's result.
struct IntakeRecord {
    std::int64_t id = 0;
    QString url;
    Micros received = 0;
    QString sender;                 // who handed it over: "command line", "pid 1234", ...
    std::optional<QString> opener;  // the program that opened the link, when it is known
};

namespace intake_store {

inline const QStringList kTables = {QStringLiteral("LinkIntake")};

// Writes one record and returns its id; joins the caller's transaction when one is open.
std::int64_t add(Database& db, const QString& url, Micros received, const QString& sender,
                 const std::optional<QString>& opener = std::nullopt);
// Every record, in the order received.
std::vector<IntakeRecord> all(Database& db);
// Deletes one record (nothing when it is gone); joins the caller's transaction when one is open.
void remove(Database& db, std::int64_t id);

}  // namespace intake_store
}  // namespace fw
