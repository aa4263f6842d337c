#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace fw {

// The Open Link window's side of what the main instance tells it on the process's input (one
// line per message, see promptWaitingMessage()). Reading stops at the end of the input: a
// window started by hand (its input no pipe), or a main instance that ended, tells nothing.
class PromptInput : public QObject {
    Q_OBJECT
public:
    // `fd`: the input to read, without blocking (the standard input in the window's process).
    PromptInput(int fd, std::function<void(int waiting)> onWaiting, QObject* parent = nullptr);

private:
    void onReadable();

    int m_fd;
    std::function<void(int)> m_onWaiting;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};

}  // namespace fw
