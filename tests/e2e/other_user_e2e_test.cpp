// Another user of the machine plants a listener where this user's links would go: in the
// shared temporary folder, in this user's runtime folder with their own credentials, or in a
// folder of their own. Nothing of this user's ever reaches it.

#include "e2e/e2e_support.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace fw::test {
namespace {

// Used both as the user the listener runs as and, in the second test, as owner and group of the
// folder.
constexpr uid_t kOtherUser = 65534;  // nobody

// The other user's listener, ended with the test.
class Squatter {
public:
    // Blocks until the program prints something, for at most 10 seconds. A failed start, a timeout
    // or any first line other than "listening" leaves listening() false. Tests assert it first,
    // since an empty record proves nothing if no listener was there.
    Squatter(const QString& folder, const QString& record, const char* mode) {
        m_process.start(QStringLiteral(FW_SOCKET_SQUATTER),
                        {folder, record, QString::number(kOtherUser), QString::fromLatin1(mode)});
        m_listening = m_process.waitForReadyRead(10000) &&
                      m_process.readLine().trimmed() == QByteArrayLiteral("listening");
    }
    // Both tests declare the squatter after the home, so the listener is ended before the home is
    // destroyed.
    ~Squatter() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool listening() const { return m_listening; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    bool m_listening = false;
};

// A missing file reads as empty, so a record that was never created counts as nothing received.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(OtherUserE2eTest, TheOldTemporaryFolderOfAnotherUserGetsNothingAndBlocksNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener as another user";
    }
    // Where the socket lived when there was no runtime folder; another user may make it first.
    const QString planted = QStringLiteral("/tmp/forkwise-%1").arg(::getuid());
    // Checked before the removal guard exists, so a folder this run did not plant is never
    // deleted.
    if (QFileInfo::exists(planted)) {
        GTEST_SKIP() << planted.toStdString() << " exists already; another run may be using it";
    }
    // Gone with the test, however it ends.
    const std::unique_ptr<const QString, void (*)(const QString*)> removal(
        &planted, [](const QString* folder) { QDir(*folder).removeRecursively(); });
    // Declared after the guard and before the squatter: destruction runs in reverse, so the
    // listener ends first, then the home, and the planted folder is removed last.
    E2eHome home;
    const QString record = home.path() + QStringLiteral("/taken");
    Squatter squatter(planted, record, "make-folder");
    ASSERT_TRUE(squatter.listening()) << squatter.errors().toStdString();

    QProcessEnvironment env = home.environment();
    // With no runtime folder the programs need another place for the socket; with XDG_STATE_HOME
    // unset as well, that is .local/state under the home, where the socket is looked for below.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    const CtlRun added = runForkwisectl(
        {QStringLiteral("links"), QStringLiteral("add"), QStringLiteral("https://example.org/a")},
        env);
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_TRUE(added.out.contains(QStringLiteral("Forkwise is not running")))
        << added.out.toStdString();

    // This user still starts: the instance listens in a folder of the user's own home.
    auto main = std::make_unique<QProcess>();
    main->setProcessEnvironment(env);
    main->start(E2eHome::binary(QStringLiteral("forkwise")),
                {QStringLiteral("https://example.org/b")});
    // Taken before the move, which leaves `main` null; home owns the process from then on, and
    // this pointer only serves the failure message.
    QProcess* started = main.get();
    home.adopt(std::move(main));
    // Two links are awaited: /a, added by forkwisectl while no instance ran, and /b, given to the
    // instance at its start.
    EXPECT_TRUE(
        processEventsUntil([&] { return home.storedUrls().size() >= 2; }, std::chrono::seconds(30)))
        << started->readAllStandardError().toStdString();
    const QString socket = home.path() + QStringLiteral("/.local/state/forkwise/instance");
    EXPECT_TRUE(QFileInfo(socket).exists());
    struct stat info {};
    // lstat does not follow a symbolic link, so a link in place of the folder would show its own
    // mode, 0777 on Linux, and fail the check for 0700.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_TRUE(contents(record).isEmpty()) << contents(record).toStdString();
}

// Here the runtime folder stays set, so both programs come upon the listener and must fail with
// the reason, unlike the first test, where forkwisectl succeeds.
TEST(OtherUserE2eTest, AListenerOfAnotherUserIsReportedAndGetsNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener as another user";
    }
    const struct {
        const char* name;
        bool folderOfTheOtherUser;
        const char* reason;
    } cases[] = {
        {"in this user's folder", false, "is served by another user"},
        {"in a folder of the other user", true, "is not a folder of this user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        E2eHome home;
        const QString folder = home.runtimeDir() + QStringLiteral("/forkwise");
        ASSERT_TRUE(QDir().mkpath(folder));
        // mkpath leaves the mode to the umask (022 gives 0755); setting 0700 makes the two cases
        // differ in the folder's owner alone.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        if (c.folderOfTheOtherUser) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser), 0);
        }
        const QString record = home.path() + QStringLiteral("/taken");
        // In the first case the folder is root's with mode 0700, where user 65534 could not create
        // a socket, so it has to be bound before the change of user.
        Squatter squatter(folder, record, "bind-then-become");
        ASSERT_TRUE(squatter.listening()) << squatter.errors().toStdString();

        QString err;
        EXPECT_EQ(home.run({QStringLiteral("https://example.org/secret")}, &err), 1);
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.reason))) << err.toStdString();
        const CtlRun added = runForkwisectl({QStringLiteral("links"), QStringLiteral("add"),
                                             QStringLiteral("https://example.org/secret")},
                                            home.environment());
        EXPECT_EQ(added.exitCode, 1) << added.out.toStdString();
        EXPECT_TRUE(added.err.contains(QString::fromLatin1(c.reason))) << added.err.toStdString();
        EXPECT_TRUE(contents(record).isEmpty()) << contents(record).toStdString();
    }
}

}  // namespace
}  // namespace fw::test
