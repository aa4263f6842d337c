#pragma once

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace fw::test {

// A Firefox profile group's store as the browser lays it out: "Profile Groups/<id>.sqlite"
// beside profiles.ini, whose "Profiles" table lists each profile's name and its folder relative
// to profiles.ini, beside the group's shared preferences. The store stays open, so that a test
// can lock it, until the returned handle is closed.
inline sqlite3* writeProfileGroup(const QString& profilesFolder, const QString& storeId,
                                  const std::vector<std::pair<QString, QString>>& namesAndPaths) {
    const QString folder = profilesFolder + QStringLiteral("/Profile Groups");
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    const QString path = folder + u'/' + storeId + QStringLiteral(".sqlite");
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    const char* schema =
        "CREATE TABLE Profiles (id INTEGER NOT NULL, path TEXT NOT NULL UNIQUE, name TEXT NOT "
        "NULL, avatar TEXT NOT NULL, themeId TEXT NOT NULL, themeFg TEXT NOT NULL, themeBg TEXT "
        "NOT NULL, PRIMARY KEY(id));"
        "CREATE TABLE SharedPrefs (id INTEGER NOT NULL, name TEXT NOT NULL UNIQUE, value BLOB, "
        "isBoolean INTEGER, PRIMARY KEY(id));"
        "INSERT INTO SharedPrefs (name, value, isBoolean) VALUES ('browser.profiles.enabled', 1, "
        "1);";
    EXPECT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (const auto& [name, profilePath] : namesAndPaths) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Profiles (path, name, avatar, themeId, themeFg, themeBg) "
                           "VALUES (?, ?, 'book', 'default-theme@mozilla.org', '', '')",
                           -1, &insert, nullptr);
        const QByteArray pathText = profilePath.toUtf8();
        const QByteArray nameText = name.toUtf8();
        sqlite3_bind_text(insert, 1, pathText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, nameText.constData(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(insert);
    }
    return db;
}

}  // namespace fw::test
