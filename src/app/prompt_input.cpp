#include "app/prompt_input.h"

#include "intents/prompt_messages.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fw {

namespace {
// A line longer than any message is not one of ours; it is dropped rather than kept growing.
constexpr qsizetype kMaxLine = 256;
}  // namespace

PromptInput::PromptInput(int fd, std::function<void(int)> onWaiting, QObject* parent)
    : QObject(parent), m_fd(fd), m_onWaiting(std::move(onWaiting)) {
    // Only a pipe of the main instance's: a terminal's input is shared with the shell, which
    // must not find it switched to non-blocking.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        return;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PromptInput::onReadable);
}

void PromptInput::onReadable() {
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0) {
            m_pending.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_notifier->setEnabled(false);  // the end of the input
        }
        break;
    }
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (const std::optional<int> waiting = parsePromptWaitingMessage(line)) {
            m_onWaiting(*waiting);
        }
    }
    if (m_pending.size() > kMaxLine) {
        m_pending.clear();
    }
}

}  // namespace fw
