#include "e2e/e2e_support.h"
#include "launcher/opener.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fw::test {
namespace {

// A main instance, and an xdg-open-like script that carries a link from a program to the
// browser command without replacing itself ("exec" would), as desktop helpers do.
class OpenerE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.start({});
        ASSERT_TRUE(home.waitForMainInstance());
        helper = helpers.path() + QStringLiteral("/xdg-open");
        QFile script(helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n\"$1\" \"$2\"\nexit $?\n");
        script.close();
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the link-opening program (after `wrapper`, which starts it), which opens `url`
    // through the helper; the opener stored with the link.
    std::optional<QString> openerOfLinkOpenedBy(QStringList wrapper, const QString& url) {
        wrapper << QStringLiteral(FW_LINK_OPENER) << helper
                << E2eHome::binary(QStringLiteral("forkwise")) << url;
        QProcess process;
        process.setProcessEnvironment(home.environment());
        process.start(wrapper.takeFirst(), wrapper);
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(processEventsUntil([&] { return home.storedUrls().size() == 1; },
                                       std::chrono::seconds(20)));
        Database db(home.databaseFile());
        Statement row = db.prepare("SELECT url, opener FROM URLIntent");
        if (!row.step()) {
            ADD_FAILURE() << "no link stored";
            return std::nullopt;
        }
        EXPECT_EQ(row.text(0), url);
        return row.optionalText(1);
    }

    E2eHome home;
    QTemporaryDir helpers;
    QString helper;
};

// A link opened by a program of ours, through a shell and the helper, names that program in its
// record (or, where the test itself runs in a desktop app's scope, that app).
TEST_F(OpenerE2eTest, TheRecordNamesTheProgramBehindTheShellAndTheHelper) {
    QFile ownCgroup(QStringLiteral("/proc/self/cgroup"));
    ASSERT_TRUE(ownCgroup.open(QIODevice::ReadOnly));
    const std::optional<std::string> scope =
        opener::appIdFromCgroup(ownCgroup.readAll().toStdString());
    EXPECT_EQ(openerOfLinkOpenedBy({}, QStringLiteral("https://example.org/from-a-program")),
              scope ? QString::fromStdString(*scope) : QStringLiteral("fw-link-opener"));
}

// The desktop starts each application in a scope of its own named after its desktop entry; a
// link the application opens names that entry.
TEST_F(OpenerE2eTest, AProgramInAnAppScopeIsNamedByItsDesktopId) {
    const QString systemdRun = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
    if (systemdRun.isEmpty()) {
        GTEST_SKIP() << "systemd-run is not installed";
    }
    QProcess probe;
    probe.start(QStringLiteral("systemctl"),
                {QStringLiteral("--user"), QStringLiteral("is-system-running")});
    probe.waitForFinished(10000);
    const QString state = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    // "running" or "degraded" (a failed unit elsewhere) both start scopes.
    if (state != QStringLiteral("running") && state != QStringLiteral("degraded")) {
        GTEST_SKIP() << "no systemd user manager runs here (systemctl --user is-system-running: \""
                     << (state.isEmpty() ? QString::fromUtf8(probe.readAllStandardError()).trimmed()
                                         : state)
                            .toStdString()
                     << "\")";
    }
    const QString unit =
        QStringLiteral("app-fwtest-org.example.Link\\x2dOpener-%1.scope").arg(::getpid());
    EXPECT_EQ(openerOfLinkOpenedBy({systemdRun, QStringLiteral("--user"), QStringLiteral("--scope"),
                                    QStringLiteral("--quiet"), QStringLiteral("--unit=") + unit},
                                   QStringLiteral("https://example.org/from-a-scope")),
              QStringLiteral("org.example.Link-Opener"));
}

}  // namespace
}  // namespace fw::test
