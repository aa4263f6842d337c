#include "store/schema.h"

#include "store/database.h"

#include <array>

namespace fw {

namespace {

// Each step takes the store from version (index) to version (index + 1). Steps are only ever
// appended: stored files of every older version must keep opening.
constexpr std::array kSteps = {
    // 1: link records and their history.
    R"sql(
    CREATE TABLE URLIntent (
        id INTEGER PRIMARY KEY,
        created INTEGER NOT NULL,
        description TEXT,
        image TEXT,
        labels TEXT,
        lastDismissed INTEGER,
        lastOpened INTEGER,
        notes TEXT,
        selectBrowserName TEXT,
        selectBrowserProfileName TEXT,
        snoozedUntil INTEGER,
        status INTEGER NOT NULL DEFAULT 0,
        title TEXT,
        url TEXT NOT NULL DEFAULT ''
    );
    CREATE INDEX URLIntent_url ON URLIntent(url);
    CREATE INDEX URLIntent_created ON URLIntent(created);
    CREATE INDEX URLIntent_lastDismissed ON URLIntent(lastDismissed);
    CREATE INDEX URLIntent_snoozedUntil ON URLIntent(snoozedUntil);
    CREATE INDEX URLIntent_status_created ON URLIntent(status, created);
    CREATE INDEX URLIntent_status_snoozedUntil ON URLIntent(status, snoozedUntil);

    CREATE TABLE URLIntentAction (
        id INTEGER PRIMARY KEY,
        action INTEGER NOT NULL,
        browserName TEXT,
        browserProfileName TEXT,
        created INTEGER NOT NULL,
        snoozeOption TEXT,
        snoozedUntil INTEGER,
        url INTEGER REFERENCES URLIntent(id)
    );
    CREATE INDEX URLIntentAction_created ON URLIntentAction(created);
    CREATE INDEX URLIntentAction_snoozedUntil ON URLIntentAction(snoozedUntil);
    CREATE INDEX URLIntentAction_url ON URLIntentAction(url, id);

    -- The labels of each intent, case-folded, so that the label filter is an index lookup
    -- instead of a JSON scan of every record. Kept by every write of an intent.
    CREATE TABLE URLIntentLabel (
        intent INTEGER NOT NULL REFERENCES URLIntent(id),
        labelKey TEXT NOT NULL
    );
    CREATE INDEX URLIntentLabel_key ON URLIntentLabel(labelKey, intent);
    CREATE INDEX URLIntentLabel_intent ON URLIntentLabel(intent);
    )sql",
    // 2: rules. Matchers and enum lists are JSON text, enums by index, tri-state flags as
    // NULL / 0 / 1; `dsl` keeps the rule text as the user wrote it.
    R"sql(
    CREATE TABLE Rule (
        id INTEGER PRIMARY KEY,
        "addLabel" TEXT,
        "cronMatches" TEXT,
        "disabled" INTEGER NOT NULL DEFAULT 0,
        "dismiss" INTEGER,
        "dsl" TEXT,
        "duringTimeOfDayMatches" TEXT,
        "getSocialMediaCard" INTEGER,
        "hasStatusMatches" TEXT,
        "ignore" INTEGER,
        "immediatelyOpen" INTEGER,
        "labelMatches" TEXT,
        "name" TEXT,
        "notes" TEXT,
        "position" INTEGER NOT NULL DEFAULT 0,
        "promptOpen" INTEGER,
        "removeLabel" TEXT,
        "restartRulesForURL" INTEGER,
        "selectBrowser" TEXT,
        "selectBrowserProfile" TEXT,
        "showNotificationMessage" INTEGER,
        "showWindow" INTEGER,
        "showWindowAndTakeFocus" INTEGER,
        "snoozeTime" TEXT,
        "stopRulesForURL" INTEGER,
        "triggers" TEXT NOT NULL DEFAULT '[]',
        "unsnooze" INTEGER,
        "urlMatches" TEXT
    );
    )sql",
    // 3: pending links that name a browser (tray tooltip and its open commands), so finding the
    // newest or oldest reads a few index pages instead of every pending row.
    R"sql(
    CREATE INDEX URLIntent_readyPending ON URLIntent(created)
        WHERE status = 0 AND selectBrowserName > '';
    )sql",
    // 4: links received but not yet through the rules. A link is written here before its
    // sender is told it arrived, and leaves in the transaction that stores its result, so a
    // stop at any moment in between costs nothing: the next start handles what is left.
    R"sql(
    CREATE TABLE LinkIntake (
        id INTEGER PRIMARY KEY,
        url TEXT NOT NULL,
        received INTEGER NOT NULL,
        sender TEXT NOT NULL DEFAULT ''
    );
    )sql",
    // 5: where a link came from and, when cleaning changed it, the link as it arrived; the
    // rule action that cleans links. Records of earlier versions have none of them.
    R"sql(
    ALTER TABLE URLIntent ADD COLUMN opener TEXT;
    ALTER TABLE URLIntent ADD COLUMN receivedUrl TEXT;
    CREATE INDEX URLIntent_opener ON URLIntent(opener) WHERE opener IS NOT NULL;
    ALTER TABLE LinkIntake ADD COLUMN opener TEXT;
    ALTER TABLE Rule ADD COLUMN "cleanLink" INTEGER;
    )sql",
    // 6: rule conditions on the program that opened the link, stored like URL conditions (JSON,
    // operations by index). Rules of earlier versions have none.
    R"sql(
    ALTER TABLE Rule ADD COLUMN "openerMatches" TEXT;
    )sql",
    // 7: the rule actions that hand a link to an installed app and that expand a short link.
    // Rules of earlier versions have neither.
    R"sql(
    ALTER TABLE Rule ADD COLUMN "openInApp" TEXT;
    ALTER TABLE Rule ADD COLUMN "expandShortLink" INTEGER;
    )sql",
    // 8: the word index of the links (link, title, description, notes, labels, opener), without
    // regard to case or accents. It holds no copy of the texts: URLIntent is its content, and
    // the triggers keep it in step inside the transaction of every write; the first three
    // letters of every word are indexed too, so that a search as short as that reads one list
    // instead of one per word that begins so. The order of the
    // history list: the time of the last action, a link's creation when it has none; the id
    // (the tie-break) and the columns the time is computed from follow it, so that reading the
    // list in order needs neither a record nor a sort.
    R"sql(
    CREATE VIRTUAL TABLE IF NOT EXISTS URLIntentSearch USING fts5(
        url, title, description, notes, labels, opener,
        content = 'URLIntent', content_rowid = 'id',
        tokenize = 'unicode61 remove_diacritics 2',
        prefix = '1 2 3'
    );
    CREATE TRIGGER IF NOT EXISTS URLIntentSearch_insert AFTER INSERT ON URLIntent BEGIN
        INSERT INTO URLIntentSearch (rowid, url, title, description, notes, labels, opener)
        VALUES (new.id, new.url, new.title, new.description, new.notes, new.labels, new.opener);
    END;
    CREATE TRIGGER IF NOT EXISTS URLIntentSearch_delete AFTER DELETE ON URLIntent BEGIN
        INSERT INTO URLIntentSearch (URLIntentSearch, rowid, url, title, description, notes,
                                     labels, opener)
        VALUES ('delete', old.id, old.url, old.title, old.description, old.notes, old.labels,
                old.opener);
    END;
    CREATE TRIGGER IF NOT EXISTS URLIntentSearch_update
    AFTER UPDATE OF id, url, title, description, notes, labels, opener ON URLIntent BEGIN
        INSERT INTO URLIntentSearch (URLIntentSearch, rowid, url, title, description, notes,
                                     labels, opener)
        VALUES ('delete', old.id, old.url, old.title, old.description, old.notes, old.labels,
                old.opener);
        INSERT INTO URLIntentSearch (rowid, url, title, description, notes, labels, opener)
        VALUES (new.id, new.url, new.title, new.description, new.notes, new.labels, new.opener);
    END;
    INSERT INTO URLIntentSearch (URLIntentSearch) VALUES ('rebuild');
    CREATE INDEX IF NOT EXISTS URLIntent_status_lastAction ON URLIntent(
        status, max(created, ifnull(lastOpened, 0), ifnull(lastDismissed, 0)),
        id, created, lastOpened, lastDismissed);
    )sql",
};

int userVersion(Database& db) {
    Statement statement = db.prepare("PRAGMA user_version");
    statement.step();
    return static_cast<int>(statement.int64(0));
}

}  // namespace

QStringList allTables() {
    return {QStringLiteral("URLIntent"), QStringLiteral("URLIntentAction"),
            QStringLiteral("URLIntentLabel"), QStringLiteral("Rule"), QStringLiteral("LinkIntake")};
}

int currentSchemaVersion() {
    return static_cast<int>(kSteps.size());
}

void refuseNewerSchema(Database& db) {
    const int version = userVersion(db);
    if (version > currentSchemaVersion()) {
        throw StoreError(QStringLiteral("the file was written by a newer version of forkwise "
                                        "(schema %1, this version knows %2)")
                             .arg(version)
                             .arg(currentSchemaVersion()));
    }
}

void migrateSchema(Database& db) {
    refuseNewerSchema(db);
    int version = userVersion(db);
    while (version < currentSchemaVersion()) {
        db.write([&]() {
            // Another process may have migrated between our read and our lock.
            if (userVersion(db) != version) {
                return;
            }
            db.exec(kSteps[static_cast<std::size_t>(version)]);
            db.exec(
                QStringLiteral("PRAGMA user_version = %1").arg(version + 1).toUtf8().constData());
        });
        version = userVersion(db);
    }
}

}  // namespace fw
