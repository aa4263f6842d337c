// What the window system learns about the program's windows: the names a dock or task bar
// matches against the desktop entry, and what kind of window each one is. The real program
// runs on the private X server and the window's properties are read back with xprop.
#include "support/test_env.h"
#include "test_config.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace fw {
namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window of the process, or an empty text when none appears in time.
QString shownWindowOf(qint64 pid) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!deadline.hasExpired()) {
        const QString found = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(pid)});
        if (!found.isEmpty()) {
            return found.section(QLatin1Char('\n'), 0, 0);
        }
        QThread::msleep(100);
    }
    return {};
}

struct Start {
    const char* what;
    QStringList args;
    const char* windowType;
};

TEST(DesktopIdentityX11Test, EveryWindowIsNamedAfterTheDesktopEntryAndPromptsAreDialogs) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        GTEST_SKIP() << "needs xprop and xdotool (scripts/install-deps.sh installs them)";
    }
    const Start starts[] = {
        {"main window", {}, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"Open Link window",
         {QStringLiteral("multi_window"), QStringLiteral("1"),
          QStringLiteral(R"({"url":"https://a.example/"})")},
         "_NET_WM_WINDOW_TYPE_DIALOG"},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        test::TempHome home;
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(FW_BIN_DIR "/forkwise-app"), start.args);
        ASSERT_TRUE(program.waitForStarted());
        const QString window = shownWindowOf(program.processId());
        EXPECT_FALSE(window.isEmpty()) << "no window shown";
        if (!window.isEmpty()) {
            const QString properties = run(
                QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS"),
                                          QStringLiteral("_NET_WM_WINDOW_TYPE")});
            EXPECT_TRUE(
                properties.contains(QStringLiteral(R"(WM_CLASS(STRING) = "forkwise", "forkwise")")))
                << qPrintable(properties);
            // Beside the toolkit's own hints (a frameless window has an override type).
            const QString types =
                properties.section(QStringLiteral("_NET_WM_WINDOW_TYPE(ATOM) = "), 1);
            EXPECT_TRUE(types.contains(QLatin1String(start.windowType))) << qPrintable(properties);
        }
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished();
        }
    }
}

}  // namespace
}  // namespace fw
