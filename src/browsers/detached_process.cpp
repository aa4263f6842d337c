/*
 * Starts a program in its own session and collects its exit status later, so that the caller does
 * not wait for it to end. startDetachedProcess() turns the words into a C argument array, spawns
 * the child and hands its pid to the one ChildReaper. That object polls its pids from a timer on
 * the application's event loop and stops the timer once none are left.
 */
#include "browsers/detached_process.h"

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

extern char** environ;

namespace fw {

namespace {

// Collects started children once they end; polled, since a browser usually runs for hours.
class ChildReaper {
public:
    static ChildReaper& instance() {
        static auto* reaper = new ChildReaper;  // lives as long as the process
        return *reaper;
    }

    // Without an application object no timer can be made. The pid is still kept, and a later call
    // made once the application exists starts the polling for it too.
    void watch(pid_t pid) {
        m_children.push_back(pid);
        if (QCoreApplication::instance() && !m_timer) {
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setInterval(1000);
            QObject::connect(m_timer, &QTimer::timeout, [this]() { reap(); });
        }
        if (m_timer && !m_timer->isActive()) {
            m_timer->start();
        }
    }

private:
    void reap() {
        std::erase_if(m_children, [](pid_t pid) {
            // WNOHANG makes waitpid() return 0 for a child that is still running, which keeps it
            // in the list. ECHILD means there is no such child left to collect, so its pid is
            // dropped rather than polled forever.
            const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            return done == pid || (done < 0 && errno == ECHILD);
        });
        if (m_children.empty()) {
            m_timer->stop();
        }
    }

    std::vector<pid_t> m_children;
    QTimer* m_timer = nullptr;
};

}  // namespace

bool startDetachedProcess(const QStringList& argv, QString* error) {
    if (argv.isEmpty()) {
        if (error) {
            *error = QStringLiteral("no program");
        }
        return false;
    }
    // These arrays own the bytes that the pointers below refer to, so they must live until the
    // spawn call has returned.
    std::vector<QByteArray> words;
    words.reserve(argv.size());
    for (const QString& word : argv) {
        words.push_back(word.toLocal8Bit());
    }
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (QByteArray& word : words) {
        pointers.push_back(word.data());
    }
    // The argument array must end with a null pointer.
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The browser starts with default signal handling and its own session, as if started from
    // the desktop, whatever this process ignores or blocks.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The signal sets stored above take effect only through these flags.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    // A name without a slash is looked up in PATH. The error code is the return value, not errno,
    // hence strerror(rc) below.
    const int rc =
        ::posix_spawnp(&pid, pointers.front(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(rc));
        }
        return false;
    }
    ChildReaper::instance().watch(pid);
    return true;
}

}  // namespace fw
