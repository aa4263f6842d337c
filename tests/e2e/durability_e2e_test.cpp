// Every way the running program can stop or stall while links are on their way: each row ends
// with the link stored exactly once, or with the later start exiting non-zero and saying why.

#include "e2e/e2e_support.h"
#include "intents/intake_store.h"
#include "intents/url_intent_store.h"
#include "store/database.h"
#include "support/http_test_server.h"
#include "unit/browsers_fixture.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <csignal>

namespace fw::test {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return processEventsUntil(done, timeout);
}

int countOf(E2eHome& home, const QString& url) {
    return static_cast<int>(home.storedUrls().count(url));
}

int intakeLeft(E2eHome& home) {
    Database db(home.databaseFile());
    return static_cast<int>(intake_store::all(db).size());
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void importRules(E2eHome& home, const QByteArray& rules) {
    const QString file = home.path() + QStringLiteral("/rules.txt");
    writeFile(file, rules);
    ASSERT_EQ(home.ctl({QStringLiteral("rules"), QStringLiteral("import"), file}), 0);
}

// The rule fetches the card of every link to the test server, which never answers: the
// program is stopped while the fetch is under way.
class CardFetchStop : public ::testing::TestWithParam<int> {};

TEST_P(CardFetchStop, LeavesTheLinkStoredExactlyOnce) {
    const int signal = GetParam();
    E2eHome home;
    HttpTestServer http;
    HttpTestServer::Response silent;
    silent.silent = true;
    http.route("/slow", silent);
    importRules(home,
                "when url is added and domain contains \"127.0.0.1\"\n"
                "then get social media card\n");
    QProcess* main = home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const QString link = http.url("/slow");
    ASSERT_EQ(home.run({link}), 0);
    ASSERT_TRUE(waitFor([&] { return http.hits("/slow") == 1; }));
    // Stored before the card: it is there while the page has not answered.
    EXPECT_EQ(countOf(home, link), 1);

    ::kill(static_cast<pid_t>(main->processId()), signal);
    ASSERT_TRUE(main->waitForFinished(10000));
    if (signal == SIGTERM) {
        // A clean quit through the event loop.
        EXPECT_EQ(main->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(main->exitCode(), 0);
    }
    // The next start takes what was left in the intake; nothing is.
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    const QString marker = QStringLiteral("https://example.org/after-restart");
    ASSERT_EQ(home.run({marker}), 0);
    ASSERT_TRUE(waitFor([&] { return countOf(home, marker) == 1; }));
    EXPECT_EQ(countOf(home, link), 1);
    EXPECT_EQ(intakeLeft(home), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, CardFetchStop, ::testing::Values(SIGKILL, SIGTERM),
                         [](const auto& info) {
                             return info.param == SIGKILL ? std::string("Kill9")
                                                          : std::string("Term");
                         });

TEST(DurabilityE2eTest, AStoreThatIsNotADatabaseIsReportedAndTakenUpOnceFixed) {
    E2eHome home;
    writeFile(home.databaseFile(), QByteArray(4096, 'x'));
    const QString own = QStringLiteral("https://example.org/first-start");
    QProcess* main = home.start({own});
    ASSERT_TRUE(home.waitForMainInstance());

    QString err;
    const QString refused = QStringLiteral("https://example.org/refused");
    EXPECT_EQ(home.run({refused}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("could not hand the links to the running instance")))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot open the store"))) << err.toStdString();

    // Fixed while it runs: the next link tries the store again, and the first start's own
    // link, kept in memory, goes in with it.
    ASSERT_TRUE(QFile::remove(home.databaseFile()));
    const QString accepted = QStringLiteral("https://example.org/after-fix");
    EXPECT_EQ(home.run({accepted}), 0);
    ASSERT_TRUE(waitFor([&] { return home.storedUrls().size() == 2; }));
    EXPECT_EQ(home.storedUrls(), (QStringList{own, accepted}));
    EXPECT_EQ(main->state(), QProcess::Running);
}

TEST(DurabilityE2eTest, AStoreLockedByAnotherProgramIsWaitedForNotDropped) {
    E2eHome home;
    { Database create(home.databaseFile()); }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(home.databaseFile().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The first start's own link waits for the lock; a later start's link cannot be written
    // before its sender's deadline, so the sender is told.
    const QString own = QStringLiteral("https://example.org/own-while-locked");
    home.start({own});
    ASSERT_TRUE(home.waitForMainInstance());
    QString err;
    const QString late = QStringLiteral("https://example.org/forwarded-while-locked");
    EXPECT_EQ(home.run({late}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("locked"))) << err.toStdString();

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(waitFor([&] { return countOf(home, own) == 1; }));
    const QString after = QStringLiteral("https://example.org/after-unlock");
    EXPECT_EQ(home.run({after}), 0);
    ASSERT_TRUE(waitFor([&] { return countOf(home, after) == 1; }));
    EXPECT_EQ(home.storedUrls(), (QStringList{own, after}));
}

TEST(DurabilityE2eTest, AMessageReadAfterItsDeadlineIsNotStored) {
    E2eHome home;
    QProcess* main = home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    ::kill(static_cast<pid_t>(main->processId()), SIGSTOP);
    QString err;
    const QString late = QStringLiteral("https://example.org/late");
    EXPECT_EQ(home.run({late}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("no acknowledgement"))) << err.toStdString();
    ::kill(static_cast<pid_t>(main->processId()), SIGCONT);

    // Messages are taken in the order they came: once this one is stored, the late one was
    // read, and refused.
    const QString after = QStringLiteral("https://example.org/in-time");
    EXPECT_EQ(home.run({after}), 0);
    ASSERT_TRUE(waitFor([&] { return countOf(home, after) == 1; }));
    EXPECT_EQ(countOf(home, late), 0);
    EXPECT_TRUE(home.errorOutputOf(main).contains(QStringLiteral("stopped waiting")))
        << home.errorOutputOf(main).toStdString();
}

TEST(DurabilityE2eTest, WithoutADisplayLinksAreStillReceivedAndStored) {
    const struct {
        const char* name;
        const char* display;
    } cases[] = {{"no display named", nullptr}, {"a display nobody serves", ":97"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eHome home;
        QProcessEnvironment env = home.environment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("DISPLAY"));
        if (c.display) {
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        const QString link = QStringLiteral("https://example.org/headless");
        process->start(E2eHome::binary(QStringLiteral("forkwise")), {link});
        ASSERT_TRUE(waitFor([&] { return countOf(home, link) == 1; }))
            << process->readAllStandardError().toStdString();
        EXPECT_EQ(process->state(), QProcess::Running);
        EXPECT_EQ(home.run({QStringLiteral("https://example.org/forwarded")}), 0);
        ASSERT_TRUE(waitFor([&] { return home.storedUrls().size() == 2; }));
        EXPECT_TRUE(process->readAllStandardError().contains("running without windows"));
        home.adopt(std::move(process));
    }
}

// Discovery hangs: the desktop's list of default applications is a FIFO that nobody writes,
// and reading it blocks the worker inside the desktop library (as a stalled network home
// would). A link a rule opens at once is stored first, and a quit while the list is awaited
// keeps it.
TEST(DurabilityE2eTest, AStuckBrowserDiscoveryDoesNotCostALinkOpenedAtOnce) {
    BrowserFixture fixture;
    fixture.installDesktop();
    const QString defaults = fixture.configHome() + QStringLiteral("/mimeapps.list");
    QFile::remove(defaults);
    ASSERT_EQ(::mkfifo(QFile::encodeName(defaults).constData(), 0600), 0);
    const QProcessEnvironment env = fixture.programEnvironment();
    const QString rules = fixture.root() + QStringLiteral("/rules.txt");
    writeFile(rules,
              "when url is added and domain contains \"example\"\n"
              "then select browser \"Firefox\" and immediately open\n");
    ASSERT_EQ(
        runForkwisectl({QStringLiteral("rules"), QStringLiteral("import"), rules}, env).exitCode,
        0);

    const QString link = QStringLiteral("https://example.org/open-at-once");
    QProcess main;
    main.setProcessEnvironment(env);
    main.start(E2eHome::binary(QStringLiteral("forkwise")), {link});
    ASSERT_TRUE(main.waitForStarted());
    const QString dbFile = fixture.dataHome() + QStringLiteral("/forkwise/db/forkwise.sqlite");
    auto stored = [&]() {
        if (!QFile::exists(dbFile)) {
            return std::vector<URLIntent>{};
        }
        Database db(dbFile);
        return intent_store::find(db, {});
    };
    ASSERT_TRUE(waitFor([&] { return stored().size() == 1; }))
        << main.readAllStandardError().toStdString();
    // Longer than a whole discovery takes here, so that the link is not opened merely
    // because the quit came first.
    EXPECT_FALSE(main.waitForFinished(1500));

    ::kill(static_cast<pid_t>(main.processId()), SIGTERM);
    ASSERT_TRUE(main.waitForFinished(10000));
    EXPECT_EQ(main.exitStatus(), QProcess::NormalExit);
    const auto left = stored();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].url, link);
    EXPECT_EQ(left[0].status, URLIntentStatus::pending);
    EXPECT_EQ(left[0].selectBrowserName, QStringLiteral("Firefox"));
    EXPECT_FALSE(QFile::exists(fixture.argvDir() + QStringLiteral("/fake-firefox")));
}

}  // namespace
}  // namespace fw::test
