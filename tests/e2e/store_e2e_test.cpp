// The store's backups, checks and restore through the real programs: the running instance's
// daily backup, `forkwisectl store ...`, and a damaged store that takes no links.

#include "e2e/e2e_support.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace fw::test {
namespace {

QStringList dailyBackups(E2eHome& home) {
    return QDir(QFileInfo(home.databaseFile()).path() + QStringLiteral("/backups"))
        .entryList({QStringLiteral("forkwise-*.sqlite")}, QDir::Files);
}

TEST(StoreE2eTest, ABackupIsMadeAndRestored) {
    E2eHome home;
    QProcess* main = home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    ASSERT_EQ(home.run({QStringLiteral("https://example.org/one"),
                        QStringLiteral("https://example.org/two")}),
              0);
    // The running instance backs the store up soon after it starts, as it does once a day.
    EXPECT_TRUE(
        processEventsUntil([&] { return !dailyBackups(home).isEmpty(); }, std::chrono::seconds(40)))
        << home.errorOutputOf(main).toStdString();

    const QString backup = home.path() + QStringLiteral("/mine.sqlite");
    CtlRun run = runForkwisectl(
        {QStringLiteral("store"), QStringLiteral("backup"), backup, QStringLiteral("--json")},
        home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject made = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(made.value(u"file").toString(), backup);
    EXPECT_EQ(made.value(u"links").toInt(), 2);

    ASSERT_EQ(home.run({QStringLiteral("https://example.org/three")}), 0);
    run = runForkwisectl({QStringLiteral("store"), QStringLiteral("restore"), backup},
                         home.environment());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Forkwise is running"))) << run.err.toStdString();

    main->terminate();
    ASSERT_TRUE(main->waitForFinished(20000));
    run = runForkwisectl({QStringLiteral("store"), QStringLiteral("restore"), backup},
                         home.environment());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("it holds 2 links"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("The replaced store is kept as ")))
        << run.out.toStdString();
    QStringList urls = home.storedUrls();
    urls.sort();
    EXPECT_EQ(urls, (QStringList{"https://example.org/one", "https://example.org/two"}));
    run = runForkwisectl({QStringLiteral("store"), QStringLiteral("check")}, home.environment());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("is sound"))) << run.out.toStdString();
}

// A damaged store still opens, and a link stored in it could be lost: neither forkwisectl nor
// the running instance says a link was stored, and both say why.
TEST(StoreE2eTest, ADamagedStoreIsReportedAndTakesNoLinks) {
    E2eHome home;
    {
        Database db(home.databaseFile());
        db.write([&] {
            for (int i = 0; i < 2000; ++i) {
                Statement insert = db.prepare("INSERT INTO URLIntent (created, url) VALUES (1, ?)");
                insert.bind(1, QStringLiteral("https://example.org/stored/%1").arg(i));
                insert.run();
            }
        });
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // A page in the middle overwritten: the file still opens and takes writes.
    QFile damaged(home.databaseFile());
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.seek(damaged.size() / 2 / 4096 * 4096));
    damaged.write(QByteArray(4096, '\0'));
    damaged.close();

    CtlRun run =
        runForkwisectl({QStringLiteral("store"), QStringLiteral("check")}, home.environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE((run.out + run.err).contains(QStringLiteral("is damaged")))
        << run.out.toStdString() << run.err.toStdString();
    run = runForkwisectl(
        {QStringLiteral("links"), QStringLiteral("add"), QStringLiteral("https://example.org/x")},
        home.environment());
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("is damaged"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();

    QProcess* main = home.start({});
    ASSERT_TRUE(home.waitForMainInstance());
    ASSERT_TRUE(processEventsUntil(
        [&] { return home.errorOutputOf(main).contains(QStringLiteral("The store is damaged")); },
        std::chrono::seconds(40)))
        << home.errorOutputOf(main).toStdString();
    QString err;
    EXPECT_EQ(home.run({QStringLiteral("https://example.org/after")}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("damaged"))) << err.toStdString();
    EXPECT_TRUE(dailyBackups(home).isEmpty());  // no damaged copy pushes a sound one out
}

// A file that is no store at all: every command says so in one line, with what to do.
TEST(StoreE2eTest, AFileThatIsNoStoreIsSaidToBeDamaged) {
    E2eHome home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.databaseFile()).path()));
    QFile garbage(home.databaseFile());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    const CtlRun run =
        runForkwisectl({QStringLiteral("links"), QStringLiteral("list")}, home.environment());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("store restore FILE"))) << run.err.toStdString();
}

}  // namespace
}  // namespace fw::test
