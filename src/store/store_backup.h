#pragma once

#include "core/clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace fw {

class Database;

// Copies of the store and checks of it. Backups are made with SQLite's online backup, so
// they are whole and consistent while the program goes on writing; each is a plain SQLite
// file (no -wal beside it) that any copy of the program can restore.
namespace store_backup {

// How many of the daily backups are kept.
inline constexpr int kKeptBackups = 7;

// <folder of the store>/backups
QString backupFolder(const QString& storeFile);
// A new backup's name in that folder for the local time `now`.
QString backupFileFor(const QString& storeFile, Micros now);

// Copies the open store into `file`, which appears only once it is complete and on disk.
// Throws StoreError.
void backupTo(Database& db, const QString& file);

// Whether no backup in the backup folder is younger than a day.
bool backupDue(const QString& storeFile, Micros now);

// Makes a backup into the backup folder unless one was made in the last day, then removes all
// but the newest kKeptBackups of them (other files there stay). Returns the file it made.
std::optional<QString> makeDailyBackup(Database& db, Micros now);

// What SQLite's check finds wrong with the store; empty when it is sound. `thorough` runs the
// full integrity check, else the quick one. Throws StoreError when the check cannot run.
QStringList problemsOf(Database& db, bool thorough = false);

// Whether an error says the file is damaged (rather than busy, missing or read-only).
bool isDamage(int sqliteCode);

// The links a store file holds: stored links and links waiting for their rules. The file is
// only read. Throws StoreError.
std::int64_t linksIn(const QString& file);

struct Restored {
    std::int64_t links = 0;  // in the backup: stored links and links waiting for their rules
    QString replaced;        // where the replaced store was kept; empty when there was none
};

// Replaces the store file with a copy of `backup`, after checking that the backup is a sound
// store this version can open. The replaced store (with its -wal) is kept beside it as
// "<store>.replaced-<time>". Nothing may have the store open. Throws StoreError.
Restored restore(const QString& storeFile, const QString& backup, Micros now);

}  // namespace store_backup
}  // namespace fw
