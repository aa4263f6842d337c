/*
 * Checks the SQLite store on real files in temporary folders, from opening, refusing and upgrading
 * a file to storing links, querying them and watching for changes. The fixture tests start from an
 * empty open database, while the opening tests first bring a path into some state, close what they
 * used for that, and then open it through Database or StoreHandle. A second Database on the same
 * path plays another process, and its commits reach a watch only while the test runs the event
 * loop. Tests that need a file without write permission or a damaged header use the helpers placed
 * before them.
 */
#include "intents/intake_store.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"
#include "store/watch.h"
#include "support/test_env.h"

#include "older_schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <string>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace fw {
namespace {

using namespace intent_store;

// The order of the members matters: the path is built from the folder and the database is opened
// from the path. Destruction runs the other way, so the database closes before its folder is
// removed.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/nested/db/forkwise.sqlite");
    Database db{file};

    // The returned link carries the id that store() gave it, so a test can change it and store it
    // again as an update of the same row.
    URLIntent stored(const QString& url, URLIntentStatus status, Micros created) {
        URLIntent intent(url);
        intent.status = status;
        intent.created = created;
        store(db, intent);
        return intent;
    }
};

TEST_F(StoreTest, OpeningCreatesMissingFoldersAndPutAssignsThenKeepsTheId) {
    // Neither "nested" nor "db" existed before the fixture opened the database, so two levels of
    // folders had to be made.
    EXPECT_TRUE(QFile::exists(file));
    URLIntent intent(QStringLiteral("https://example.org/a"));
    EXPECT_FALSE(intent.isStored());
    store(db, intent);
    const std::int64_t id = intent.id;
    EXPECT_TRUE(intent.isStored());
    intent.notes = QStringLiteral("second put");
    // With the id already set, this updates the row instead of adding one, which is why the
    // unfiltered find below still counts a single link.
    store(db, intent);
    EXPECT_EQ(intent.id, id);
    EXPECT_EQ(find(db, {}).size(), 1u);
    EXPECT_EQ(findById(db, id)->notes, QStringLiteral("second put"));
}

// A store that cannot be opened at start is tried again at each use and taken up once it can
// be; its problem is said while it lasts, and the busy timeout set before applies after.
TEST(StoreHandleTest, AnUnopenableStoreIsTriedAgainAtEachUseUntilItOpens) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/db");
    {
        QFile blocker(folder);  // a file where the folder belongs
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    StoreHandle store(folder + QStringLiteral("/forkwise.sqlite"));
    // No connection exists yet, so the handle has to remember the value and apply it to the one it
    // opens later.
    store.setBusyTimeout(std::chrono::milliseconds(1234));
    std::vector<bool> openedSeen;
    Subscription watchOpened =
        store.opened().listen([&](const bool& opened) { openedSeen.push_back(opened); });
    // The second round shows that a failure is not final: the handle tries again, fails again and
    // still names the folder in its problem.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(store.database(), StoreError);
        EXPECT_FALSE(store.isOpen());
        ASSERT_TRUE(store.problem().value().has_value());
        EXPECT_TRUE(store.problem().value()->contains(folder))
            << store.problem().value()->toStdString();
    }
    // The listener has been there since before the first attempt, so this also rules out a notice
    // of false for a failed one.
    EXPECT_TRUE(openedSeen.empty());

    // With the plain file gone, the folder can be made at the next use, without a new handle.
    ASSERT_TRUE(QFile::remove(folder));
    Database& db = store.database();
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(store.problem().value(), std::nullopt);
    EXPECT_EQ(openedSeen, std::vector<bool>{true});
    EXPECT_EQ(&store.database(), &db);  // opened once, kept
    // The value is asked of SQLite itself, so it shows what the connection really uses and not
    // what the handle remembers.
    Statement timeout = db.prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(timeout.step());
    EXPECT_EQ(timeout.int64(0), 1234);
}

// Runs `scenario` as a user who has no right to write a file just by owning the process:
// this process when it is not root, else a child of it as nobody, in `folder` given to them.
// The scenario returns what went wrong, or nothing.
std::string asUnprivilegedUser(const QString& folder,
                               const std::function<std::string()>& scenario) {
    // Root may write a file whatever its permission bits say, so a mode of 0400 would not make the
    // store read-only for a test that runs as root.
    if (::geteuid() != 0) {
        return scenario();
    }
    // A temporary folder is open to its owner alone, so the child could not even enter it after
    // changing its user if the folder were not handed over.
    if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
        return "cannot give the folder to nobody";
    }
    // The child works on its own copy of the memory, so what the scenario returns there has to
    // come back to this process through a pipe.
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // The group has to change first: once the process has given up root's user id, it no
        // longer has the right to change its group.
        std::string failure = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                  ? scenario()
                                  : std::string("cannot become nobody");
        // A scenario that went well writes nothing, and the parent then reads an empty text.
        // Leaving through _exit skips the destructors and exit handlers, so the child neither
        // deletes the temporary folder it shares with the parent nor goes on with the rest of the
        // tests.
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string failure;
    char buffer[512];
    // The read returns 0 only when no write end is open any more, hence the parent closes its own
    // before this loop. Reading before waiting also keeps a child with a long text from blocking
    // on a full pipe.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof(buffer))) > 0;) {
        failure.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal may have written nothing, which would look like success, so the
    // way it ended decides first.
    return WIFEXITED(status) ? failure : std::string("the child did not end by itself");
}

// A store that is read-only when it is first used is refused, like one that cannot be opened,
// so that the next use tries again; once the file may be written, it opens and takes writes.
TEST(StoreHandleTest, AReadOnlyStoreIsTriedAgainUntilItCanBeWritten) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    // The scenario reports by its return value and not by test assertions, because a failure
    // recorded inside a forked child would be lost with it.
    const std::string failure = asUnprivilegedUser(dir.path(), [&]() -> std::string {
        { Database(file).exec("CREATE TABLE Probe (x)"); }
        ::chmod(QFile::encodeName(file).constData(), 0400);
        // The connection that made the table was a temporary in a block of its own and is closed
        // by now, so this handle opens the file afresh with mode 0400 in force.
        StoreHandle store(file);
        try {
            store.database();
            return "a read-only store was opened";
        } catch (const StoreError& error) {
            // Being refused is not enough: the message has to give the reason, or the user could
            // not tell this from a store that is missing or damaged.
            if (!error.message().contains(QStringLiteral("read-only"))) {
                return "not said why: " + error.message().toStdString();
            }
        }
        if (!store.problem().value()) {
            return "the problem is not shown";
        }
        ::chmod(QFile::encodeName(file).constData(), 0600);
        try {
            // The outer call opens the store after the earlier refusal, and the inner one gets the
            // same connection, so the insert runs inside that connection's write transaction.
            store.database().write([&] { store.database().exec("INSERT INTO Probe VALUES (1)"); });
        } catch (const StoreError& error) {
            return "still refused once writable: " + error.message().toStdString();
        }
        // The empty text means success, and it is what the expectation after the scenario compares
        // with.
        return store.problem().value() ? "the problem stays shown" : "";
    });
    EXPECT_EQ(failure, "");
}

// Opened on a thread of its own at start, the store is then the caller's: its busy timeout is
// the one set before, and its watch of other processes' writes (a timer) runs on the caller's
// event loop. One that cannot be opened there stays closed, and the next use says why.
TEST(StoreHandleTest, AStoreOpenedAheadIsTheCallersAndWatchesOtherProcesses) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/db/forkwise.sqlite");
    StoreHandle handle(file);
    handle.setBusyTimeout(std::chrono::milliseconds(1234));
    // The join has to come before the first use: from then on the opening thread is gone and the
    // handle is used by this thread alone.
    openAhead(handle).join();
    ASSERT_TRUE(handle.isOpen());
    Database& db = handle.database();
    // A QObject's timers fire in the event loop of the thread it belongs to, so a database left
    // with the finished thread would never look for foreign writes.
    EXPECT_EQ(db.thread(), QThread::currentThread());
    Statement timeout = db.prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(timeout.step());
    EXPECT_EQ(timeout.int64(0), 1234);

    std::vector<std::size_t> sizes;
    Subscription watch = watchQuery<std::vector<URLIntent>>(
        db, kTables, nullptr, [&] { return pending(db); },
        [&](const std::vector<URLIntent>& result) { sizes.push_back(result.size()); });
    Database other(file);  // another process's connection to the same file
    URLIntent fromElsewhere(QStringLiteral("https://elsewhere"));
    store(other, fromElsewhere);
    // The count is of deliveries: one came at once with no links, and the second can come only
    // from the other connection's commit, as this one writes nothing.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return sizes.size() == 2; }, std::chrono::seconds(3)));
    EXPECT_EQ(sizes.back(), 1u);

    QTemporaryDir blocked;
    {
        QFile blocker(blocked.path() + QStringLiteral("/db"));  // a file where the folder belongs
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    StoreHandle unopenable(blocked.path() + QStringLiteral("/db/forkwise.sqlite"));
    // The failure must not escape from the thread, where an uncaught exception would end the
    // program. It shows up when the caller asks for the database.
    openAhead(unopenable).join();
    EXPECT_FALSE(unopenable.isOpen());
    EXPECT_THROW(unopenable.database(), StoreError);
    ASSERT_TRUE(unopenable.problem().value().has_value());
    EXPECT_TRUE(unopenable.problem().value()->contains(blocked.path()));
}

TEST_F(StoreTest, EveryFieldRoundTripsAndAbsentStaysDistinctFromEmpty) {
    URLIntent intent(QStringLiteral("https://example.org/ü?q=1"));
    intent.created = -1'500;  // before 1970, odd microseconds
    // Microseconds since 1970, far beyond 32 bits, so a column read as a plain int would lose the
    // upper part.
    intent.lastOpened = 1'700'000'000'123'456;
    intent.status = URLIntentStatus::scheduled;
    intent.selectBrowserName = QStringLiteral("Firefox");
    // The optional holds a null string, so the field is present though empty, a different state
    // from having no profile name at all.
    intent.selectBrowserProfileName = QString();
    intent.title = QStringLiteral("Title");
    intent.image = QStringLiteral("https://example.org/i.png");
    intent.description = QStringLiteral("Déscription");
    intent.notes = QStringLiteral("notes");
    intent.labels = QStringList{QStringLiteral("a"), QStringLiteral("Ärger")};
    intent.lastDismissed = 5;
    intent.snoozedUntil = 6;
    store(db, intent);
    EXPECT_EQ(*findById(db, intent.id), intent);

    URLIntent emptyLabels(QStringLiteral("https://e.org"));
    emptyLabels.labels = QStringList();
    store(db, emptyLabels);
    URLIntent noLabels(QStringLiteral("https://n.org"));
    store(db, noLabels);
    EXPECT_EQ(findById(db, emptyLabels.id)->labels, QStringList());
    EXPECT_EQ(findById(db, noLabels.id)->labels, std::nullopt);
    // Three links are stored and two are found: an empty list counts as having labels, and only
    // the absent one is left out.
    EXPECT_EQ(withLabels(db).size(), 2u);
}

TEST_F(StoreTest, UnknownEnumPositionReadsAsFirstMember) {
    // The link starts as seen and not as pending, so reading pending below can only come from the
    // unknown number and not from the value stored first.
    URLIntent intent = stored(QStringLiteral("https://x.org"), URLIntentStatus::seen, 1);
    db.exec(
        QStringLiteral("UPDATE URLIntent SET status = 200 WHERE id = %1").arg(intent.id).toUtf8());
    EXPECT_EQ(findById(db, intent.id)->status, URLIntentStatus::pending);
}

TEST_F(StoreTest, StatusListsAreNewestFirstAndCountsPerStatus) {
    stored(QStringLiteral("https://1"), URLIntentStatus::pending, 10);
    stored(QStringLiteral("https://2"), URLIntentStatus::seen, 20);
    stored(QStringLiteral("https://3"), URLIntentStatus::pending, 30);
    stored(QStringLiteral("https://4"), URLIntentStatus::dismissed, 40);
    stored(QStringLiteral("https://5"), URLIntentStatus::scheduled, 50);
    auto urls = [](const std::vector<URLIntent>& intents) {
        QStringList out;
        for (const auto& i : intents)
            out << i.url;
        return out;
    };
    // The pending links were created at 10 and 30, so the later one leads.
    EXPECT_EQ(urls(pending(db)), (QStringList{"https://3", "https://1"}));
    // Past joins two statuses, seen and dismissed, and sorts them together by creation: 40 before
    // 20.
    EXPECT_EQ(urls(past(db)), (QStringList{"https://4", "https://2"}));
    EXPECT_EQ(urls(scheduled(db)), (QStringList{"https://5"}));
    Filter oldestFirstAfter;
    oldestFirstAfter.statuses = {URLIntentStatus::pending, URLIntentStatus::seen};
    oldestFirstAfter.createdAfter = 10;  // strictly after: 10 itself is out
    oldestFirstAfter.newestFirst = false;
    // Of the pending and seen links at 10, 20 and 30, the bound takes out the first, and the
    // reversed order puts 20 before 30.
    EXPECT_EQ(urls(find(db, oldestFirstAfter)), (QStringList{"https://2", "https://3"}));
    EXPECT_EQ(countByStatus(db, URLIntentStatus::pending), 2);
    EXPECT_EQ(countByStatus(db, URLIntentStatus::scheduled), 1);
}

// SQLite's own case folding covers ASCII letters only, so "ÄRGER" would not find "ärger" without
// help from the store.
TEST_F(StoreTest, LabelFilterIgnoresLetterCaseBeyondAscii) {
    URLIntent a(QStringLiteral("https://a"));
    a.addLabel({QStringLiteral("ärger"), QStringLiteral("work")});
    store(db, a);
    URLIntent b(QStringLiteral("https://b"));
    // This label begins with the one searched for. It must not be found, as the filter compares
    // whole labels and not parts of them.
    b.addLabel({QStringLiteral("workshop")});
    store(db, b);
    for (const char* label : {"ÄRGER", "Work"}) {
        Filter filter;
        filter.label = QString::fromUtf8(label);
        const auto found = find(db, filter);
        ASSERT_EQ(found.size(), 1u) << label;
        EXPECT_EQ(found.front().url, QStringLiteral("https://a"));
    }
}

// With now at 1,000,000, a snooze until 999,999 has expired and one until 1,000,000 has not. A
// scheduled link without a time counts as expired, so it cannot stay hidden for good, and a
// pending link is left out however old its time is.
TEST_F(StoreTest, ExpiryIsStrictlyBeforeNowAndAbsentCountsAsEarlier) {
    const Micros now = 1'000'000;
    URLIntent justBefore = stored(QStringLiteral("https://before"), URLIntentStatus::scheduled, 1);
    justBefore.snoozedUntil = now - 1;
    store(db, justBefore);
    URLIntent exactly = stored(QStringLiteral("https://exact"), URLIntentStatus::scheduled, 2);
    exactly.snoozedUntil = now;
    store(db, exactly);
    stored(QStringLiteral("https://absent"), URLIntentStatus::scheduled, 3);
    URLIntent pendingPast = stored(QStringLiteral("https://pending"), URLIntentStatus::pending, 4);
    pendingPast.snoozedUntil = 0;
    store(db, pendingPast);
    QStringList urls;
    for (const auto& i : expired(db, now))
        urls << i.url;
    EXPECT_EQ(urls, (QStringList{"https://before", "https://absent"}));
}

// The two links without a usable browser name are the newest, created at 30 and 40, so a query
// that failed to skip them would return one of them in place of the link created at 20.
TEST_F(StoreTest, TrayQueryIgnoresAbsentAndEmptyBrowserNames) {
    URLIntent absent = stored(QStringLiteral("https://absent"), URLIntentStatus::pending, 30);
    URLIntent empty(QStringLiteral("https://empty"));
    empty.created = 40;
    empty.selectBrowserName = QString();
    store(db, empty);
    for (auto [url, created] : {std::pair{"https://old", 10}, std::pair{"https://new", 20}}) {
        URLIntent intent(QString::fromLatin1(url));
        intent.created = created;
        intent.selectBrowserName = QStringLiteral("Firefox");
        store(db, intent);
    }
    // The flag chooses the end of the list: true takes the newest link with a browser, false the
    // oldest.
    EXPECT_EQ(firstPendingWithBrowser(db, true)->url, QStringLiteral("https://new"));
    EXPECT_EQ(firstPendingWithBrowser(db, false)->url, QStringLiteral("https://old"));
}

TEST_F(StoreTest, RecordingAnEntryForANeverStoredIntentStoresAndLinksBoth) {
    URLIntent intent(QStringLiteral("https://example.org"));
    intent.dismiss();
    URLIntentAction entry;
    entry.action = URLIntentActions::dismissed;
    // The entry comes without a link id, since the intent has none yet. The intent has to be
    // stored first, so that its new id can go into the entry.
    recordAction(db, intent, entry);
    ASSERT_TRUE(intent.isStored());
    EXPECT_EQ(findById(db, intent.id)->status, URLIntentStatus::dismissed);
    const auto actions = actionsOf(db, intent.id);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].action, URLIntentActions::dismissed);
    EXPECT_EQ(actions[0].url, intent.id);
}

TEST_F(StoreTest, AFailedRecordingLeavesNeitherTheEntryNorTheIntentChanges) {
    URLIntent intent = stored(QStringLiteral("https://example.org"), URLIntentStatus::pending, 1);
    // Make the history insert fail inside the transaction.
    db.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON URLIntentAction BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    // The change is made on a copy, so the status read back later shows what the file holds and
    // not what this object was set to.
    URLIntent changed = intent;
    changed.dismiss();
    URLIntentAction entry;
    entry.action = URLIntentActions::dismissed;
    EXPECT_THROW(recordAction(db, changed, entry), StoreError);
    // The dismissed status belongs to the same transaction as the refused entry, so it is rolled
    // back together with it.
    EXPECT_EQ(findById(db, intent.id)->status, URLIntentStatus::pending);
    EXPECT_TRUE(actionsOf(db, intent.id).empty());

    URLIntent fresh(QStringLiteral("https://never"));
    EXPECT_THROW(recordAction(db, fresh, entry), StoreError);
    // The row was rolled back, so the object must not keep an id from the attempt: it would claim
    // to be stored while no row answers to it.
    EXPECT_FALSE(fresh.isStored());
    EXPECT_EQ(find(db, {}).size(), 1u);
}

// Every change goes through a write transaction, whose commit the watches of this process
// hear of; one made outside it is refused before it touches the file.
TEST_F(StoreTest, AChangeOutsideAWriteTransactionIsRefusedAndReadsStayFree) {
    const URLIntent intent = stored(QStringLiteral("https://a"), URLIntentStatus::pending, 1);
    std::vector<QStringList> commits;
    // Connected after the first link was stored, so the list holds only commits made from here on.
    QObject::connect(&db, &Database::changed,
                     [&commits](const QStringList& tables) { commits.push_back(tables); });
    EXPECT_THROW(dismissIfPending(db, intent.id, 2), StoreError);
    // A bare statement is refused as well, so the rule is kept by the database and does not depend
    // on the store functions asking for it.
    EXPECT_THROW(db.prepare("DELETE FROM URLIntent").run(), StoreError);
    EXPECT_EQ(findById(db, intent.id)->status, URLIntentStatus::pending);
    EXPECT_TRUE(actionsOf(db, intent.id).empty());
    EXPECT_EQ(pending(db).size(), 1u);

    EXPECT_TRUE(db.write([&]() { return dismissIfPending(db, intent.id, 2); }));
    // The new status and its history entry come in one commit, so a watch never runs its query
    // between the two.
    ASSERT_EQ(commits.size(), 1);
    EXPECT_TRUE(commits[0].contains(QStringLiteral("URLIntentAction")));
    EXPECT_EQ(findById(db, intent.id)->status, URLIntentStatus::dismissed);
    EXPECT_EQ(actionsOf(db, intent.id).size(), 1u);
}

TEST_F(StoreTest, WatchDeliversNowAndAfterEachCommitIncludingOtherConnections) {
    std::vector<std::size_t> sizes;
    Subscription watch = watchQuery<std::vector<URLIntent>>(
        db, kTables, nullptr, [&] { return pending(db); },
        [&](const std::vector<URLIntent>& result) { sizes.push_back(result.size()); });
    // The first result arrives during the call itself, before the event loop has run, so a view
    // can be filled at once.
    ASSERT_EQ(sizes, (std::vector<std::size_t>{0}));
    stored(QStringLiteral("https://1"), URLIntentStatus::pending, 1);
    ASSERT_TRUE(test::processEventsUntil([&] { return sizes.size() == 2; }));
    EXPECT_EQ(sizes.back(), 1u);

    Database other(file);  // another process's connection to the same file
    URLIntent fromElsewhere(QStringLiteral("https://2"));
    store(other, fromElsewhere);
    // This wait is longer because another connection's commit sends no signal here: it is noticed
    // when the timer next checks the file.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return sizes.size() == 3; }, std::chrono::seconds(3)));
    EXPECT_EQ(sizes.back(), 2u);

    watch.cancel();
    stored(QStringLiteral("https://3"), URLIntentStatus::pending, 3);
    // Lets a delivery that is still queued come through, so that the unchanged count proves the
    // cancelling and not just a short wait.
    test::drainEvents();
    EXPECT_EQ(sizes.size(), 3u);
}

// What this process writes to stderr while it lives, readable at any time.
class StderrFile {
public:
    // Works on the file descriptor and not on a stream, so it also catches text that is written
    // past the C library. The flush sends what was buffered earlier to the old target, and the
    // duplicate keeps that target for the destructor.
    StderrFile() {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrFile() {
        // What is still in the buffer belongs to the file, so it has to go out before the
        // descriptor is switched back.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    QString text() {
        std::fflush(stderr);
        // A second handle on the same file has a read position of its own. Reading through m_file
        // would move the offset that it shares with stderr, and later output would land in the
        // wrong place.
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Overwrites the first bytes of the store file, where SQLite keeps its format header, so that
// a connection that has to read the file again finds no database there.
void setFileHeader(const QString& file, const QByteArray& header) {
    QFile f(file);
    // Opening for reading and writing keeps the rest of the file, whereas write-only would cut it
    // to nothing.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(header), header.size());
}

TEST_F(StoreTest, AFailingCheckForOtherProcessesIsReportedAndTheWatchesGoOn) {
    std::vector<std::size_t> sizes;
    Subscription watch = watchQuery<std::vector<URLIntent>>(
        db, kTables, nullptr, [&] { return pending(db); },
        [&](const std::vector<URLIntent>& result) { sizes.push_back(result.size()); });
    ASSERT_EQ(sizes, (std::vector<std::size_t>{0}));

    // The length has to be given, because the header ends in a zero byte: taken as a C string, the
    // text would stop after 15 of its 16 bytes.
    const QByteArray sqliteHeader("SQLite format 3\0", 16);
    Database other(file);  // another process's connection to the same file
    auto storeElsewhere = [&other](const char* url) {
        URLIntent intent{QString::fromLatin1(url)};
        store(other, intent);
    };
    StderrFile console;
    auto breakTheFile = [&]() {
        // Everything into the main file first, so that the next reader has to read it there.
        storeElsewhere("https://a");
        // Moves the log's contents into the main file and cuts the log to zero length, so the
        // header overwritten next is not covered by a copy in the log.
        other.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        setFileHeader(file, QByteArray(16, 'x'));
        // Commits once more after the damage, so that this process's check has a change to notice
        // and has to read the file.
        storeElsewhere("https://b");
    };
    const QString failure = QStringLiteral("file is not a database");

    breakTheFile();
    ASSERT_TRUE(test::processEventsUntil([&] { return console.text().contains(failure); },
                                         std::chrono::seconds(5)))
        << console.text().toStdString();
    // A failure that lasts is said once.
    db.pollOtherProcesses();
    // The console file is never emptied, so the count covers the whole test: still 1 after the
    // repeated poll, and 2 after the second break further down.
    EXPECT_EQ(console.text().count(failure), 1) << console.text().toStdString();

    // Readable again: the changes made meanwhile reach the watch.
    setFileHeader(file, sqliteHeader);
    storeElsewhere("https://c");
    // The links a and b were stored around the failure and c after it. A count of 3 shows that the
    // watch catches up on what it could not read.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return sizes.back() == 3; }, std::chrono::seconds(5)));

    // A new failure after a good check is said again.
    breakTheFile();
    EXPECT_TRUE(test::processEventsUntil([&] { return console.text().count(failure) == 2; },
                                         std::chrono::seconds(5)))
        << console.text().toStdString();
    // Puts the header back before the connections close, so that they end on a file that is a
    // database again.
    setFileHeader(file, sqliteHeader);
}

TEST(StoreOpenTest, AFileThatIsNotADatabaseIsNamedAndLeftUntouched) {
    QTemporaryDir dir;
    const QString notADatabase = dir.path() + QStringLiteral("/notes.sqlite");
    const QByteArray content(4096, 'x');
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    try {
        Database db(notADatabase);
        FAIL() << "opened a file that is not a database";
    } catch (const StoreError& error) {
        // The path has to be in the message, since SQLite's own text does not say which file it
        // means.
        EXPECT_TRUE(error.message().contains(notADatabase)) << error.what();
    }
    QFile f(notADatabase);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    // A log beside the file would mean that the refusal came only after the journal mode had been
    // touched.
    EXPECT_FALSE(QFile::exists(notADatabase + QStringLiteral("-wal")));
}

TEST(StoreOpenTest, AFolderThatCannotBeCreatedIsReported) {
    QTemporaryDir dir;
    // A plain file where the folder should be: mkdir fails even for root.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString file = blocker + QStringLiteral("/db/forkwise.sqlite");
    try {
        Database db(file);
        FAIL() << "opened a store below a file";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(file)) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("cannot create the folder")))
            << error.what();
    }
}

// Takes a store of the current schema back to version 4: no word index of the links, no
// opener, no link as received, no rule action that cleans links, opens an app or expands a
// short link, no rule condition on the opener.
const std::string kWithoutOpenerAndCleaning =
    std::string(test::kWithoutLinkSearch) +
    "ALTER TABLE Rule DROP COLUMN openInApp; ALTER TABLE Rule DROP COLUMN expandShortLink; "
    "ALTER TABLE Rule DROP COLUMN openerMatches; "
    "DROP INDEX URLIntent_opener; ALTER TABLE URLIntent DROP COLUMN opener; "
    "ALTER TABLE URLIntent DROP COLUMN receivedUrl; ALTER TABLE LinkIntake DROP COLUMN opener; "
    "ALTER TABLE Rule DROP COLUMN cleanLink; PRAGMA user_version = 4";

TEST(StoreOpenTest, AFileOfVersion4GainsOpenerAndReceivedLinkKeepingItsRecords) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    {
        Database db(file);
        // The file is made with the current schema and then stripped, ending with version number
        // 4, which is what makes the next opening run the upgrade. The rows that follow are plain
        // SQL, because the store functions name columns that are gone now.
        db.exec(kWithoutOpenerAndCleaning.c_str());
        // Rows as that version wrote them.
        db.exec(
            "INSERT INTO URLIntent (id, created, url, status, labels) "
            "VALUES (7, 1000, 'https://old.example/?utm_source=x', 1, '[\"kept\"]');"
            "INSERT INTO LinkIntake (url, received, sender) VALUES ('https://left.example/', 5, "
            "'pid 9');"
            "INSERT INTO Rule (id, name, dismiss, triggers) VALUES (3, 'old', 1, '[0]');");
    }
    Database db(file);
    Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    // Compared with the current version and not with a fixed number, so the test stays valid when
    // the schema grows by another step.
    EXPECT_EQ(version.int64(0), currentSchemaVersion());

    std::optional<URLIntent> old = findById(db, 7);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->url, QStringLiteral("https://old.example/?utm_source=x"));
    // The row was written with status 1, which is the position of seen.
    EXPECT_EQ(old->status, URLIntentStatus::seen);
    EXPECT_EQ(old->labels, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(old->opener, std::nullopt);
    EXPECT_EQ(old->receivedUrl, std::nullopt);
    const auto left = intake_store::all(db);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].sender, QStringLiteral("pid 9"));
    EXPECT_EQ(left[0].opener, std::nullopt);
    Statement rule = db.prepare("SELECT dismiss, cleanLink FROM Rule WHERE id = 3");
    ASSERT_TRUE(rule.step());
    EXPECT_EQ(rule.int64(0), 1);
    // The added column is null for a rule from before, so it stays apart from a rule that sets a
    // value there.
    EXPECT_TRUE(rule.isNull(1));

    // The new fields are written and read back.
    old->opener = QStringLiteral("org.example.Mail");
    old->receivedUrl = old->url;
    old->url = QStringLiteral("https://old.example/");
    store(db, *old);
    EXPECT_EQ(findById(db, 7), old);
    db.write([&] {
        intake_store::add(db, QStringLiteral("https://new.example/"), 6, "pid 10",
                          QStringLiteral("thunderbird"));
    });
    EXPECT_EQ(intake_store::all(db).back().opener, QStringLiteral("thunderbird"));
}

TEST(StoreOpenTest, AFileFromAnOlderVersionIsUpgradedKeepingItsRecords) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    {
        // A store as an older version left it: no index of ready pending links, no intake.
        Database db(file);
        URLIntent intent(QStringLiteral("https://kept.example/"));
        intent.selectBrowserName = QStringLiteral("Firefox");
        store(db, intent);
        db.exec(kWithoutOpenerAndCleaning.c_str());
        // Runs after the shared script, which sets the version to 4. In the other order the file
        // would claim version 4 while lacking the index and the table, and the upgrade would not
        // bring them back.
        db.exec(
            "DROP INDEX URLIntent_readyPending; DROP TABLE LinkIntake; PRAGMA user_version = 2");
    }
    Database db(file);
    Statement version = db.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.int64(0), currentSchemaVersion());
    // Finds the link only if both its row and its browser name came through the upgrade.
    const auto ready = firstPendingWithBrowser(db, true);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->url, QStringLiteral("https://kept.example/"));
    // The intake of received links came with the upgrade.
    db.write([&] { intake_store::add(db, QStringLiteral("https://new.example/"), 1, "test"); });
    EXPECT_EQ(intake_store::all(db).size(), 1u);
}

TEST(StoreOpenTest, AFileFromANewerVersionIsRefusedNotRewritten) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/forkwise.sqlite");
    {
        // Written by a newer version that keeps a rollback journal: switching this file to
        // WAL would rewrite its header.
        sqlite3* raw = nullptr;
        // Uses SQLite directly, because Database would give the file its own schema, version
        // number and journal mode.
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "CREATE TABLE Future (x); PRAGMA user_version = 999", nullptr, nullptr,
                     nullptr);
        sqlite3_close(raw);
    }
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Read after the raw connection is closed, so these are the complete bytes that the refused
    // opening has to leave as they are.
    const QByteArray bytes = before.readAll();
    before.close();
    try {
        Database db(file);
        FAIL() << "opened a file of a newer version";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("newer version"))) << error.what();
    }
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

int modeOf(const QString& path) {
    // The struct starts out zeroed, so a path that does not exist gives mode 0, which matches
    // neither 0600 nor 0700 and fails the test.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return static_cast<int>(info.st_mode & 0777);
}

TEST(StoreOpenTest, ANewStoreIsPrivateToItsUser) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/db");
    const QString file = folder + QStringLiteral("/forkwise.sqlite");
    {
        Database db(file);
        URLIntent intent(QStringLiteral("https://private.example/"));
        store(db, intent);  // the -wal file now exists too
        // Checked while the database is open, since SQLite removes the -wal file when the last
        // connection closes.
        for (const QString& path : {file, file + QStringLiteral("-wal")}) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(modeOf(path), 0600);
        }
    }
    EXPECT_EQ(modeOf(folder), 0700);
}

TEST(StoreOpenTest, TheProgramsDataFolderIsPrivate) {
    test::TempHome home;
    // With no bits masked, a mode of 0700 can only come from the program itself and not from the
    // settings of the user who runs the tests. The mask holds for the whole process, so it is put
    // back before the checks.
    const mode_t umask = ::umask(0);
    const QString db = DatabaseSingleton::databaseDirectory();
    ::umask(umask);
    EXPECT_EQ(modeOf(db), 0700);
    EXPECT_EQ(modeOf(DatabaseSingleton::applicationConfigDirectory()), 0700);
    EXPECT_EQ(DatabaseSingleton::applicationConfigDirectory(),
              home.dataHome() + QStringLiteral("/forkwise"));
}

TEST(StoreOpenTest, IntakeRecordsKeepTheirOrderAndLeaveOneByOne) {
    QTemporaryDir dir;
    Database db(dir.path() + QStringLiteral("/forkwise.sqlite"));
    const auto first =
        db.write([&] { return intake_store::add(db, QStringLiteral("https://a/"), 5, "pid 7"); });
    intake_store::add(db, QStringLiteral("https://b/"), 6, "command line");
    // The record is picked by the key that add returned, so the second one keeps its link, time
    // and sender, as checked below.
    intake_store::remove(db, first);
    intake_store::remove(db, first);  // already gone: nothing happens
    const auto left = intake_store::all(db);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].url, QStringLiteral("https://b/"));
    EXPECT_EQ(left[0].received, 6);
    EXPECT_EQ(left[0].sender, QStringLiteral("command line"));
}

}  // namespace
}  // namespace fw
