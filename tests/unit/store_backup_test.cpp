// Backups of the store, its checks and a restore, on real SQLite files.

#include "store/store_backup.h"
#include "intents/intake_store.h"
#include "intents/url_intent_store.h"
#include "store/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fw {
namespace {

using namespace store_backup;

// 2027-01-03 12:00 UTC
constexpr Micros kNow = Micros{1'798'286'400} * kMicrosPerSecond;

class StoreBackupTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.path() + QStringLiteral("/db/forkwise.sqlite");

    void addLinks(Database& db, int count, const QString& prefix) {
        for (int i = 0; i < count; ++i) {
            URLIntent intent(QStringLiteral("https://example.org/%1/%2").arg(prefix).arg(i));
            intent_store::store(db, intent);
        }
    }
};

// A backup is the store as it was when it was made, whatever is written after; restoring it
// says how many links it holds and keeps the replaced store, with what its log held.
TEST_F(StoreBackupTest, ABackupRestoresTheStoreAsItWasAndKeepsTheReplacedOne) {
    const QString backup = dir.path() + QStringLiteral("/elsewhere/copy.sqlite");
    {
        Database db(file);
        addLinks(db, 3, QStringLiteral("kept"));
        db.write(
            [&] { intake_store::add(db, QStringLiteral("https://example.org/waiting"), 1, "t"); });
        backupTo(db, backup);
        addLinks(db, 2, QStringLiteral("later"));  // in the store's log only
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("-wal")));
    EXPECT_EQ(linksIn(backup), 4);

    const Restored restored = restore(file, backup, kNow);
    EXPECT_EQ(restored.links, 4);
    EXPECT_EQ(linksIn(restored.replaced), 6);
    Database db(file);
    EXPECT_EQ(intent_store::find(db, {}).size(), 3u);
    EXPECT_TRUE(problemsOf(db, true).isEmpty());
    addLinks(db, 1, QStringLiteral("after"));  // the restored store takes writes
    EXPECT_EQ(intent_store::find(db, {}).size(), 4u);
}

TEST_F(StoreBackupTest, ABackupThatIsNoSoundStoreIsRefusedAndTheStoreStays) {
    {
        Database db(file);
        addLinks(db, 1, QStringLiteral("mine"));
    }
    const QString garbage = dir.path() + QStringLiteral("/garbage.sqlite");
    {
        QFile out(garbage);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(8192, 'x'));
    }
    for (const QString& backup : {garbage, dir.path() + QStringLiteral("/missing.sqlite")}) {
        SCOPED_TRACE(backup.toStdString());
        EXPECT_THROW(restore(file, backup, kNow), StoreError);
        Database db(file);
        EXPECT_EQ(intent_store::find(db, {}).size(), 1u);
    }
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList({QStringLiteral("*.replaced-*")}, QDir::Files),
              QStringList());
}

// A store with a damaged page still opens and even takes writes; the quick check finds it.
TEST_F(StoreBackupTest, TheQuickCheckFindsADamagedPage) {
    {
        Database db(file);
        addLinks(db, 2000, QStringLiteral("many"));
        EXPECT_TRUE(problemsOf(db).isEmpty());
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.seek(damaged.size() / 2 / 4096 * 4096));
    damaged.write(QByteArray(4096, '\0'));
    damaged.close();
    Database db(file);
    bool found = false;
    try {
        found = !problemsOf(db).isEmpty();
    } catch (const StoreError& error) {
        found = isDamage(error.code());
    }
    EXPECT_TRUE(found);
}

// One backup a day into backups/ beside the store; the newest seven of them stay, and files of
// other names there are left alone.
TEST_F(StoreBackupTest, DailyBackupsAreMadeOnceADayAndTheLastSevenKept) {
    Database db(file);
    addLinks(db, 1, QStringLiteral("daily"));
    const QString folder = backupFolder(file);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
    for (int day = 1; day <= 8; ++day) {
        QFile old(
            folder +
            QStringLiteral("/forkwise-202612%1-090000.sqlite").arg(day, 2, 10, QLatin1Char('0')));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        ASSERT_TRUE(old.flush());  // a later write would make the file new again
        old.setFileTime(twoDaysAgo.addSecs(day), QFileDevice::FileModificationTime);
    }
    QFile mine(folder + QStringLiteral("/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();

    const Micros now = QDateTime::currentDateTime().toMSecsSinceEpoch() * 1000;
    const std::optional<QString> made = makeDailyBackup(db, now);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(linksIn(*made), 1);
    EXPECT_EQ(makeDailyBackup(db, now + kMicrosPerHour), std::nullopt);  // not a day yet
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 8) << left.join(u' ').toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("forkwise-20261201-090000.sqlite")));
    EXPECT_FALSE(left.contains(QStringLiteral("forkwise-20261202-090000.sqlite")));
    EXPECT_TRUE(left.contains(QStringLiteral("mine.txt")));
    EXPECT_TRUE(left.contains(QFileInfo(*made).fileName()));
}

}  // namespace
}  // namespace fw
