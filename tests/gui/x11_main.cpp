// Window tests that need a real window system: what is in front, what has the keyboard. The run
// starts a private X server (Xvfb, without a window manager) and the tests draw on it; without
// Xvfb they skip themselves. Listing the tests starts nothing.
#include "support/test_env.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb on the first free display, which it names on a pipe once it accepts connections; ended
// with the run.
class PrivateXServer {
public:
    PrivateXServer() {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The whole line: the server writes the number and the line end one after the other,
        // and ends itself when it cannot write the second.
        std::string number;
        char c = 0;
        while (m_pid > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(ready[0]);
        if (c == '\n' && !number.empty()) {
            m_display = ":" + number;
        }
    }
    ~PrivateXServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Empty when the server did not start.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    PrivateXServer server;
    if (server.display().empty()) {
        // The tests skip themselves on any other platform.
        std::fprintf(stderr, "Xvfb could not be started (scripts/install-deps.sh installs it)\n");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        ::setenv("DISPLAY", server.display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::unsetenv("WAYLAND_DISPLAY");
    fw::test::TempHome home;
    // No session bus: these windows need none, and without an address the accessibility
    // bridge would have libdbus try to launch one.
    const QByteArray noBus = "unix:path=" + home.path().toLocal8Bit() + "/no-bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", noBus.constData(), 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("forkwise"));
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
