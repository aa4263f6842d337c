// GUI tests run offscreen in one QApplication, with a private HOME for the whole run: the
// preference file is opened once per process, under the HOME of its first use. Each test makes
// its own store.
#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Offscreen always, also when ctest lists the tests from a desktop session or none.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // --scale=<factor>: the run on a screen scaled by that factor.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--scale=")) {
            qputenv("QT_SCALE_FACTOR", arg.mid(8));
        }
    }
    fw::test::TempHome home;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("forkwise"));
    QApplication::setApplicationDisplayName(QStringLiteral("Forkwise"));
    QApplication::setApplicationVersion(QStringLiteral("2.3.4"));
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
