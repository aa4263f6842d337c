#include "e2e/e2e_support.h"
#include "launcher/opener.h"
#include "store/database.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fw::test {
namespace {

// A link opened by a program of ours, through a shell and an xdg-open-like script, names that
// program in its record (or, where the test itself runs in a desktop app's scope, that app).
TEST(OpenerE2eTest, TheRecordNamesTheProgramBehindTheShellAndTheHelper) {
    E2eHome home;
    home.start({});
    ASSERT_TRUE(home.waitForMainInstance());

    QTemporaryDir helpers;
    const QString helper = helpers.path() + QStringLiteral("/xdg-open");
    {
        QFile script(helper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Not "exec": the helper stays a process between the program and the browser.
        script.write("#!/bin/sh\n\"$1\" \"$2\"\nexit $?\n");
    }
    QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess program;
    program.setProcessEnvironment(home.environment());
    program.start(QStringLiteral(FW_LINK_OPENER),
                  {helper, E2eHome::binary(QStringLiteral("forkwise")),
                   QStringLiteral("https://example.org/from-a-program")});
    ASSERT_TRUE(program.waitForFinished(20000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    ASSERT_TRUE(processEventsUntil([&] { return home.storedUrls().size() == 1; },
                                   std::chrono::seconds(20)));
    Database db(home.databaseFile());
    Statement row = db.prepare("SELECT url, opener FROM URLIntent");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), QStringLiteral("https://example.org/from-a-program"));
    QFile ownCgroup(QStringLiteral("/proc/self/cgroup"));
    ASSERT_TRUE(ownCgroup.open(QIODevice::ReadOnly));
    const std::optional<std::string> scope =
        opener::appIdFromCgroup(ownCgroup.readAll().toStdString());
    EXPECT_EQ(row.optionalText(1),
              scope ? QString::fromStdString(*scope) : QStringLiteral("fw-link-opener"));
}

}  // namespace
}  // namespace fw::test
