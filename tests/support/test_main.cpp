#include "core/end_process.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("forkwise"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the programs end: the leak check runs while the worker threads the tests started (the
    // thread pool's, a module's network thread) are idle, not half torn down by the exit.
    fw::endProcess(result);
}
