/*
 * Tests the word search over links, from the typed text to the ids found. linkSearchQuery turns
 * the text into an FTS5 query, idsByStatus and findIds run it against the index, and the tests
 * compare the ids. Others follow the index through changes, a rolled-back write, deletion and the
 * upgrade of an older store. The last test fixes the order of the link lists, with and without a
 * search or a limit, and reads SQLite's query plans to see that the indexes supply it.
 */
#include "intents/link_search.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

#include "older_schema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace fw {
namespace {

using namespace intent_store;

// Checks that the word index holds exactly what URLIntent holds: FTS5 compares every indexed
// word with its content table and fails on any difference.
void expectIndexInStep(Database& db) {
    // FTS5 takes commands as an INSERT into a column named like the table. No row is added, and a
    // failed check comes back as an SQL error, which exec throws.
    EXPECT_NO_THROW(
        db.exec("INSERT INTO URLIntentSearch (URLIntentSearch) VALUES ('integrity-check')"));
}

class LinkSearchTest : public ::testing::Test {
protected:
    // Declared before the database, so it is destroyed after it: the file is closed before its
    // directory is removed.
    QTemporaryDir dir;
    Database db{dir.path() + QStringLiteral("/forkwise.sqlite")};

    // Takes the link by reference because store() fills in its id, which the tests then compare
    // with.
    std::int64_t add(URLIntent& intent) {
        store(db, intent);
        return intent.id;
    }

    // Returns a set, so these checks say nothing about order; the order tests call idsByStatus
    // directly. Snoozed and dismissed links are left out unless a test asks for their status.
    std::set<std::int64_t> search(const QString& text,
                                  const std::vector<URLIntentStatus>& statuses = {
                                      URLIntentStatus::pending, URLIntentStatus::seen}) {
        const auto ids = idsByStatus(db, statuses, IdOrder::newestCreatedFirst, {}, text);
        return {ids.begin(), ids.end()};
    }
};

// Checks the text of the query alone, without a database. Quoting makes FTS5 read a word as plain
// text, so a typed OR or NEAR loses its meaning as an operator, and the star after the quote makes
// it a prefix.
TEST(LinkSearchQueryTest, QuotesEveryWordAsAPrefixAndDropsEverythingElse) {
    struct Case {
        const char* typed;
        const char* query;
    };
    // Anything that is not a letter or digit separates words: the typed address falls into https,
    // shop, example, a, b and c. Case and accents stay as typed here; the index evens them out
    // when matching. Text without a word gives an empty query.
    const Case cases[] = {
        {"Shop", R"("Shop"*)"},
        {"  https://shop.example/a?b=c ", R"("https"* "shop"* "example"* "a"* "b"* "c"*)"},
        {R"(say "hi")", R"("say"* "hi"*)"},
        {"NEAR(a b) OR title:x*", R"("NEAR"* "a"* "b"* "OR"* "title"* "x"*)"},
        {"Café naïve", R"("Café"* "naïve"*)"},
        {"'; DROP TABLE URLIntent; --", R"("DROP"* "TABLE"* "URLIntent"*)"},
        {"", ""},
        {"\"*:^()-+", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(linkSearchQuery(QString::fromUtf8(c.typed)), QString::fromUtf8(c.query));
    }
}

TEST_F(LinkSearchTest, MatchesWordPrefixesOfEveryFieldWithoutRegardToCaseOrAccents) {
    // The searched words are spread over the fields of three links (address, title, notes,
    // description, labels, opener), so a field missing from the index fails its own row.
    URLIntent shop(QStringLiteral("https://shop.example.com/Kitchen/kettle?id=42"));
    shop.title = QStringLiteral("Crème brûlée torch");
    const std::int64_t a = add(shop);

    URLIntent notes(QStringLiteral("https://news.example.org/"));
    notes.notes = QStringLiteral("read before the Zürich meeting");
    notes.description = QStringLiteral("Daily headlines");
    notes.status = URLIntentStatus::seen;
    const std::int64_t b = add(notes);

    URLIntent labelled(QStringLiteral("https://docs.example.net/alpha"));
    labelled.labels = QStringList{QStringLiteral("Work"), QStringLiteral("Ärger")};
    labelled.opener = QStringLiteral("org.mozilla.Thunderbird");
    const std::int64_t c = add(labelled);

    // Shares its host with the first link. If the status filter were lost, it would turn up in the
    // rows for "example" and for the typed address.
    URLIntent snoozed(QStringLiteral("https://shop.example.com/later"));
    snoozed.status = URLIntentStatus::scheduled;
    const std::int64_t d = add(snoozed);

    struct Case {
        const char* typed;
        std::set<std::int64_t> found;
    };
    // Words may match in different fields: "example work" finds the third link by its host and its
    // label. "shop later" fits the snoozed link alone, which the default statuses leave out.
    const std::vector<Case> cases = {
        {"kettle", {a}},                // a word of the link
        {"KETT", {a}},                  // a prefix, any case
        {"ettle", {}},                  // not the middle of a word
        {"creme brulee", {a}},          // the title, accents aside
        {"CRÈME", {a}},                 //
        {"zurich", {b}},                // the notes
        {"headl", {b}},                 // the description
        {"work", {c}},                  // a label
        {"arger", {c}},                 // a label, accents aside
        {"thunder", {c}},               // the opener
        {"example", {a, b, c}},         // only the statuses asked for: not the snoozed one
        {"shop later", {}},             // every word must match
        {"example work", {c}},          //
        {"https://shop.example", {a}},  // typed as a link
        {"42", {a}},                    //
        {"   ", {a, b, c}},             // no word: nothing narrows the list
        {"*", {a, b, c}},               //
        // Query syntax typed is taken as words: no column filter, no NEAR, no OR, no NOT.
        {"notes:zurich", {}},       // no link has a word "notes"
        {"url:kettle", {}},         //
        {"NEAR(creme torch)", {}},  //
        {"kettle OR zurich", {}},   //
        {"kettle NOT torch", {}},   //
        {"\"kettle", {a}},          // an unmatched quote
        {"kett*", {a}},             //
        {"^kettle", {a}},           //
        {"'); DELETE FROM URLIntent; --", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(search(QString::fromUtf8(c.typed)), c.found);
    }
    // The snoozed link is in the index after all; the statuses asked for kept it out above.
    EXPECT_EQ(search(QStringLiteral("later"), {URLIntentStatus::scheduled}),
              std::set<std::int64_t>{d});
    // The same matching for the command line's filter.
    Filter filter;
    // "Wo" is a prefix of the label "Work" and "EXAMPLE" matches the host, so the third link is
    // the one hit.
    filter.search = QStringLiteral("EXAMPLE Wo");
    EXPECT_EQ(findIds(db, filter), std::vector<std::int64_t>{c});
    expectIndexInStep(db);
}

// Takes one link through its life and searches after each step, for the words it should have lost
// as well as those it gained.
TEST_F(LinkSearchTest, TheIndexFollowsEveryWriteInItsTransaction) {
    URLIntent intent(QStringLiteral("https://first.example/"));
    intent.title = QStringLiteral("Apples");
    const std::int64_t id = add(intent);
    EXPECT_EQ(search(QStringLiteral("apples")), std::set<std::int64_t>{id});

    // A changed record: its old words leave the index, its new ones join it.
    intent.title = QStringLiteral("Pears");
    intent.labels = QStringList{QStringLiteral("fruit")};
    store(db, intent);
    EXPECT_EQ(search(QStringLiteral("apples")), std::set<std::int64_t>{});
    // One word comes from the title and the other from the label, so both new values must be
    // indexed.
    EXPECT_EQ(search(QStringLiteral("pears fruit")), std::set<std::int64_t>{id});

    // The preview card's own update.
    URLIntent card;
    // The card carries a title and a description and nothing else. The search for "plum orch
    // fruit" below also shows that updating the card leaves the label in place.
    card.title = QStringLiteral("Plums");
    card.description = QStringLiteral("Orchard");
    ASSERT_TRUE(updateCard(db, id, card));
    EXPECT_EQ(search(QStringLiteral("pears")), std::set<std::int64_t>{});
    EXPECT_EQ(search(QStringLiteral("plum orch fruit")), std::set<std::int64_t>{id});

    // A status change alone keeps the words.
    db.write([&] { EXPECT_TRUE(dismissIfPending(db, id, 5)); });
    EXPECT_EQ(search(QStringLiteral("plums"), {URLIntentStatus::dismissed}),
              std::set<std::int64_t>{id});

    // A write that fails leaves the index as the records are.
    EXPECT_THROW(db.write([&] {
        // The put has gone through when the exception is thrown. Leaving write() by an exception
        // must undo the record and its index words together.
        intent.title = QStringLiteral("Cherries");
        put(db, intent);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(search(QStringLiteral("cherries"), {URLIntentStatus::dismissed}),
              std::set<std::int64_t>{});

    // A deleted record leaves the index.
    db.write([&] {
        // Plain SQL instead of a call into intent_store, so the index has to follow without that
        // code's help. Entries and labels go before the links they belong to.
        db.exec("DELETE FROM URLIntentAction; DELETE FROM URLIntentLabel; DELETE FROM URLIntent");
    });
    EXPECT_EQ(search(QStringLiteral("plums"), {URLIntentStatus::dismissed}),
              std::set<std::int64_t>{});
    expectIndexInStep(db);
}

TEST(LinkSearchUpgradeTest, AStoreOfVersion7GainsTheIndexOfItsLinks) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    {
        // The inner scope closes this database before the file is opened again below. That second
        // opening is where the older store is upgraded.
        Database db(file);
        db.exec(test::kWithoutLinkSearch);
        // Records as that version wrote them.
        db.exec(
            "INSERT INTO URLIntent (id, created, url, status, title, labels, notes) VALUES "
            "(7, 1000, 'https://old.example/garden', 0, 'Tomatoes', '[\"Été\"]', NULL), "
            "(8, 2000, 'https://old.example/kitchen', 1, NULL, NULL, 'knives')");
    }
    Database db(file);
    Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    // Compared with the program's current version and not a fixed number, so the test still holds
    // when the schema moves on.
    EXPECT_EQ(version.int64(0), currentSchemaVersion());
    const std::vector<URLIntentStatus> both = {URLIntentStatus::pending, URLIntentStatus::seen};
    // Takes one word from the title and one from the label "Été", typed without accents: the
    // upgrade has to index labels as well as titles, and fold them in the same way.
    EXPECT_EQ(idsByStatus(db, both, IdOrder::newestCreatedFirst, {}, QStringLiteral("tomato ete")),
              std::vector<std::int64_t>{7});
    EXPECT_EQ(idsByStatus(db, both, IdOrder::newestCreatedFirst, {}, QStringLiteral("knive")),
              std::vector<std::int64_t>{8});
    // Both addresses contain "old". Link 8 was created at 2000 and link 7 at 1000, so the newest
    // comes first.
    EXPECT_EQ(idsByStatus(db, both, IdOrder::newestCreatedFirst, {}, QStringLiteral("old")),
              (std::vector<std::int64_t>{8, 7}));
    // Writes after the upgrade keep it in step.
    URLIntent old = findById(db, 7).value();
    // Replaces "Tomatoes" on a record that the upgrade indexed. Its old word must leave the index
    // just as for a link added later.
    old.title = QStringLiteral("Beans");
    store(db, old);
    EXPECT_TRUE(
        idsByStatus(db, both, IdOrder::newestCreatedFirst, {}, QStringLiteral("tomato")).empty());
    expectIndexInStep(db);
}

// The orders of the link lists, each read from an index in its order (no sorting step), with
// and without a search.
TEST_F(LinkSearchTest, HistoryByLastActionAndSnoozedByWakeTime) {
    // Adds a link with its times set by hand, so that its place in the list is known in advance.
    // An empty time means that the action did not happen.
    const auto past = [&](const char* url, Micros created, std::optional<Micros> opened,
                          std::optional<Micros> dismissed, URLIntentStatus status) {
        URLIntent intent{QString::fromLatin1(url)};
        intent.created = created;
        intent.lastOpened = opened;
        intent.lastDismissed = dismissed;
        intent.status = status;
        return add(intent);
    };
    // Created in one order, dealt with in another.
    const std::int64_t openedLast = past("https://a.example/", 100, 900, {}, URLIntentStatus::seen);
    const std::int64_t dismissedLater =
        past("https://b.example/", 200, 300, 800, URLIntentStatus::dismissed);
    const std::int64_t neverActed = past("https://c.example/", 700, {}, {}, URLIntentStatus::seen);
    // Opened at 950 after being dismissed at 500. The opening decides its place, though its status
    // is still dismissed.
    const std::int64_t reopened =
        past("https://d.example/", 400, 950, 500, URLIntentStatus::dismissed);
    const std::vector<URLIntentStatus> history = {URLIntentStatus::seen,
                                                  URLIntentStatus::dismissed};
    EXPECT_EQ(idsByStatus(db, history, IdOrder::lastActionFirst),
              (std::vector<std::int64_t>{reopened, openedLast, dismissedLater, neverActed}));
    // The limit cuts the list after sorting: the two latest actions remain, not the first two
    // records.
    EXPECT_EQ(idsByStatus(db, history, IdOrder::lastActionFirst, 2),
              (std::vector<std::int64_t>{reopened, openedLast}));
    // The whole list of a search and its first screen are read in different ways.
    EXPECT_EQ(idsByStatus(db, history, IdOrder::lastActionFirst, {}, QStringLiteral("example")),
              (std::vector<std::int64_t>{reopened, openedLast, dismissedLater, neverActed}));
    EXPECT_EQ(idsByStatus(db, history, IdOrder::lastActionFirst, 3, QStringLiteral("example")),
              (std::vector<std::int64_t>{reopened, openedLast, dismissedLater}));
    // Typed as "b.exam", this becomes the prefixes "b" and "exam", which one link has. The limit
    // of 2 is an upper bound, so a single id is fine.
    EXPECT_EQ(idsByStatus(db, history, IdOrder::lastActionFirst, 2, QStringLiteral("b.exam")),
              (std::vector<std::int64_t>{dismissedLater}));

    // Adds a snoozed link whose wake time may be missing.
    const auto snoozed = [&](const char* url, std::optional<Micros> until) {
        URLIntent intent{QString::fromLatin1(url)};
        intent.status = URLIntentStatus::scheduled;
        intent.snoozedUntil = until;
        return add(intent);
    };
    const std::int64_t late = snoozed("https://late.example/", 5000);
    const std::int64_t soon = snoozed("https://soon.example/", 1000);
    // SQLite sorts NULL before any number in ascending order, so a link without a wake time heads
    // the list.
    const std::int64_t unknown = snoozed("https://unknown.example/", std::nullopt);
    // Wakes at the same time as the earlier one. The tie is settled by id, so the link added first
    // stays ahead.
    const std::int64_t soonToo = snoozed("https://soon-too.example/", 1000);
    const std::vector<URLIntentStatus> scheduled = {URLIntentStatus::scheduled};
    EXPECT_EQ(idsByStatus(db, scheduled, IdOrder::soonestWakeFirst),
              (std::vector<std::int64_t>{unknown, soon, soonToo, late}));
    // The hyphen in "soon-too" separates words, so "soon" finds both links.
    EXPECT_EQ(idsByStatus(db, scheduled, IdOrder::soonestWakeFirst, {}, QStringLiteral("soon")),
              (std::vector<std::int64_t>{soon, soonToo}));
    EXPECT_EQ(idsByStatus(db, scheduled, IdOrder::soonestWakeFirst, 1, QStringLiteral("soon")),
              (std::vector<std::int64_t>{soon}));
    // In record order the lower id comes first, which again is the link added earlier.
    EXPECT_EQ(idsByStatus(db, scheduled, IdOrder::recordOrder, 1, QStringLiteral("soon")),
              (std::vector<std::int64_t>{soon}));

    // The statements are written out here, in the shape of the first screen of the history and of
    // the snoozed list. INDEXED BY makes prepare fail if the named index is missing or can't be
    // used, and the ORDER BY expression has to match the indexed one for the index to supply the
    // order.
    for (const char* sql :
         {"SELECT id, max(created, ifnull(lastOpened, 0), ifnull(lastDismissed, 0)) FROM "
          "URLIntent INDEXED BY URLIntent_status_lastAction WHERE status = 1 ORDER BY "
          "max(created, ifnull(lastOpened, 0), ifnull(lastDismissed, 0)) DESC, id DESC LIMIT 50",
          "SELECT id, snoozedUntil FROM URLIntent INDEXED BY URLIntent_status_snoozedUntil "
          "WHERE status = 3 ORDER BY snoozedUntil ASC, id ASC LIMIT 50"}) {
        SCOPED_TRACE(sql);
        Statement plan = db.prepare((QByteArray("EXPLAIN QUERY PLAN ") + sql).constData());
        QString steps;
        while (plan.step()) {
            // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step; the columns
            // before it are numbers.
            steps += plan.text(3) + u'\n';
        }
        // "COVERING INDEX" means that the index alone answers the query, without reading the
        // table's rows. "TEMP B-TREE" would mean a separate sort, whose cost grows with the list
        // even under a limit.
        EXPECT_TRUE(steps.contains(QStringLiteral("COVERING INDEX"))) << steps.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral("TEMP B-TREE"))) << steps.toStdString();
    }
}

}  // namespace
}  // namespace fw
