#pragma once

#include "intents/prompt_messages.h"
#include "intents/snooze_time.h"
#include "intents/url_intent.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class QProcess;

namespace fw {

class StoreHandle;

// The main instance's side of the "Open Link" windows: starts one child process per link a
// rule prompts for and applies the choice it reports to the stored link. The link is stored
// pending before its window opens, so a window closed without a choice, killed or crashed
// leaves it in the pending list; a choice is applied to the record by id, read afresh inside
// the write, so that what the user did in the main window meanwhile is kept.
class PromptWindows : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The program that shows the window (forkwise-app).
        QString program;
        // False where no window can be shown (headless): no window starts.
        bool enabled = true;
        // At most this many windows at once; a burst of links does not start a process each.
        int maxOpen = 3;
        // How long closeAll() waits for the windows to end before it kills those still there.
        std::chrono::milliseconds closeGrace{1000};
    };
    // Asks in the main window when to snooze; `done` gets the choice, or nothing on cancel.
    using AskSnoozeTime =
        std::function<void(std::function<void(std::optional<SnoozeTime> choice)> done)>;

    PromptWindows(StoreHandle& store, Options options, QObject* parent = nullptr);
    ~PromptWindows() override;

    void setAskSnoozeTime(AskSnoozeTime ask) { m_askSnoozeTime = std::move(ask); }

    // Starts a window for the stored intent; false when none could start (disabled, at the
    // limit, or the program did not start): the link waits in the pending list. Each window
    // opens a cascade step away from those still open, and the open windows are told how
    // many links found no window while they were open.
    bool open(const URLIntent& intent);
    // A message of a window on the instance socket. Returns why it was not acted upon, for the
    // window to say; empty when its choice was taken.
    QString onWindowMessage(const QJsonObject& message);
    // Asks every open window to close and kills those that have not ended within the grace
    // period; returns once they have all ended. Their links stay pending.
    void closeAll();

    int openCount() const { return static_cast<int>(m_open.size()); }
    // The links that found no window since the last time none was open.
    int waitingCount() const { return m_waiting; }

signals:
    // The main window is to be shown (to snooze a link there).
    void showWindowRequested(bool takeFocus);
    // After a window's choice was applied, or ignored; for tests.
    void resultHandled(int windowId);
    // A window's process ended; for tests.
    void windowEnded(int windowId);

private:
    struct Kept {
        std::int64_t id = 0;
        QString url;
        QPointer<QProcess> process;
        int cascade = 0;
    };

    void apply(const PromptResult& result, const Kept& kept);
    void applyOpen(const PromptResult& result, const Kept& kept);
    void rememberChoice(const PromptResult& result);
    void askSnooze(const Kept& kept);
    void onFinished(int windowId, QProcess* process);
    int freeCascade() const;
    void tellWaiting(QProcess& process) const;
    void forget(std::map<int, Kept>::iterator window);

    StoreHandle& m_store;
    Options m_options;
    AskSnoozeTime m_askSnoozeTime;
    int m_nextWindowId = 1;
    std::map<int, Kept> m_open;
    int m_waiting = 0;
};

}  // namespace fw
