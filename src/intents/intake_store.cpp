/*
 * Keeps received links as rows of one table until they have been handled. Both writers run inside
 * Database::write, while the reader runs its query directly.
 */
#include "intents/intake_store.h"

#include "store/database.h"

namespace fw::intake_store {

std::int64_t add(Database& db, const QString& url, Micros received, const QString& sender,
                 const std::optional<QString>& opener) {
    return db.write([&]() {
        Statement insert = db.prepare(
            "INSERT INTO LinkIntake (url, received, sender, opener) VALUES (?1, ?2, ?3, ?4)");
        insert.bind(1, url).bind(2, received).bind(3, sender).bind(4, opener).run();
        // Read inside the same write, before another insert on this connection can replace the id.
        return db.lastInsertRowId();
    });
}

std::vector<IntakeRecord> all(Database& db) {
    Statement select =
        db.prepare("SELECT id, url, received, sender, opener FROM LinkIntake ORDER BY id");
    std::vector<IntakeRecord> records;
    while (select.step()) {
        // Columns are fetched by position, so this order must follow the SELECT list.
        records.push_back({select.int64(0), select.text(1), select.int64(2), select.text(3),
                           select.optionalText(4)});
    }
    return records;
}

void remove(Database& db, std::int64_t id) {
    db.write([&]() { db.prepare("DELETE FROM LinkIntake WHERE id = ?1").bind(1, id).run(); });
}

}  // namespace fw::intake_store
