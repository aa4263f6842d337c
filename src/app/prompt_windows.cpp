#include "app/prompt_windows.h"

#include "core/clock.h"
#include "core/console.h"
#include "intents/url_intent_store.h"
#include "models/rule_operations.h"
#include "rules/rule.h"
#include "rules/rule_store.h"
#include "rules/site_rule.h"
#include "store/database.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace fw {

PromptWindows::PromptWindows(StoreHandle& store, Options options, QObject* parent)
    : QObject(parent), m_store(store), m_options(std::move(options)) {}

// Closing here gives the windows their grace period. Left to the base class, the processes would
// be deleted as children, and a QProcess deleted while running kills its program at once.
PromptWindows::~PromptWindows() {
    closeAll();
}

void PromptWindows::closeAll() {
    // The windows belong to this instance and end with it: a choice made in one afterwards
    // would find no one to take it. Also those whose choice was taken and that are closing.
    m_open.clear();
    m_waiting = 0;
    const QList<QProcess*> processes = findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
    for (QProcess* process : processes) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
        }
    }
    // One grace period for all of them, not one each.
    const QDeadlineTimer deadline(m_options.closeGrace);
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning &&
            !process->waitForFinished(static_cast<int>(deadline.remainingTime()))) {
            process->kill();
            process->waitForFinished();
        }
        delete process;
    }
}

bool PromptWindows::open(const URLIntent& intent) {
    if (!m_options.enabled || !intent.isStored()) {
        return false;
    }
    if (static_cast<int>(m_open.size()) >= m_options.maxOpen) {
        consoleLine(QStringLiteral("%1 Open Link windows are open already; %2 waits in the pending "
                                   "list")
                        .arg(m_options.maxOpen)
                        .arg(escapeControlCharacters(intent.url)));
        // Said in the windows that are open, so that the link is not lost from sight.
        ++m_waiting;
        for (const auto& [id, kept] : m_open) {
            if (kept.process) {
                tellWaiting(*kept.process);
            }
        }
        return false;
    }
    PromptStart start;
    start.windowId = m_nextWindowId++;
    start.url = intent.url;
    start.browserName = intent.selectBrowserName;
    start.profileName = intent.selectBrowserProfileName;
    start.cascade = freeCascade();

    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Its input is the way to tell the window what happens meanwhile (tellWaiting()).
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->setProgram(m_options.program);
    process->setArguments(promptArguments(start));
    // A window whose main instance is gone (even by kill -9) could hand its choice to no one:
    // it ends with it. A parent that died before the signal was asked for is noticed too.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent]() {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) {
            ::_exit(1);
        }
    });
    const int windowId = start.windowId;
    connect(process, &QProcess::finished, this,
            [this, windowId, process]() { onFinished(windowId, process); });
    process->start();
    if (!process->waitForStarted()) {
        consoleLine(QStringLiteral("Could not show the Open Link window: ") +
                    process->errorString());
        process->disconnect(this);
        process->deleteLater();
        return false;
    }
    m_open[windowId] = {intent.id, intent.url, process, start.cascade};
    if (m_waiting > 0) {
        tellWaiting(*process);
    }
    return true;
}

int PromptWindows::freeCascade() const {
    int cascade = 0;
    while (std::any_of(m_open.cbegin(), m_open.cend(),
                       [cascade](const auto& open) { return open.second.cascade == cascade; })) {
        ++cascade;
    }
    return cascade;
}

void PromptWindows::tellWaiting(QProcess& process) const {
    process.write(promptWaitingMessage(m_waiting));
}

void PromptWindows::forget(std::map<int, Kept>::iterator window) {
    m_open.erase(window);
    // Nobody is left to have been told: the next window starts afresh.
    if (m_open.empty()) {
        m_waiting = 0;
    }
}

void PromptWindows::onFinished(int windowId, QProcess* process) {
    const auto found = m_open.find(windowId);
    if (found != m_open.end()) {
        // Closed, killed or crashed before a choice: the link stays pending.
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            consoleLine(QStringLiteral("The Open Link window of %1 ended without a choice; the "
                                       "link stays pending")
                            .arg(escapeControlCharacters(found->second.url)));
        }
        forget(found);
    }
    process->deleteLater();
    emit windowEnded(windowId);
}

QString PromptWindows::onWindowMessage(const QJsonObject& message) {
    QString error;
    const std::optional<PromptResult> result = parsePromptResult(message, &error);
    if (!result) {
        consoleLine(QStringLiteral("Ignoring an Open Link result: ") + error);
        return QStringLiteral("the choice is not understood: ") + error;
    }
    QString ignored;
    const auto found = m_open.find(result->windowId);
    if (found == m_open.end()) {
        ignored = QStringLiteral("Forkwise has no Open Link window %1 open").arg(result->windowId);
        consoleLine(QStringLiteral("Ignoring an Open Link result for window %1, which is not open")
                        .arg(result->windowId));
    } else if (found->second.url != result->url) {
        ignored = QStringLiteral("window %1 shows another link").arg(result->windowId);
        consoleLine(QStringLiteral("Ignoring an Open Link result for window %1: it names another "
                                   "link than the window shows")
                        .arg(result->windowId));
    } else {
        // Taken once: the window closes after it is answered.
        const Kept kept = found->second;
        forget(found);
        try {
            apply(*result, kept);
        } catch (const std::exception& error) {
            consoleError(error);
            ignored = QString::fromUtf8(error.what());
        }
    }
    emit resultHandled(result->windowId);
    return ignored;
}

void PromptWindows::apply(const PromptResult& result, const Kept& kept) {
    switch (result.kind) {
        case PromptResult::Kind::open:
            applyOpen(result, kept);
            break;
        case PromptResult::Kind::dismiss: {
            // Only a link still waiting: one the user acted on meanwhile keeps that.
            Database& db = m_store.database();
            db.write([&]() { intent_store::dismissIfPending(db, kept.id, Clock::now()); });
            break;
        }
        case PromptResult::Kind::snooze:
            askSnooze(kept);
            break;
    }
}

void PromptWindows::applyOpen(const PromptResult& result, const Kept& kept) {
    Database& db = m_store.database();
    // The window started the browser already: what is left is to record it.
    const bool recorded = db.write([&]() {
        std::optional<URLIntent> intent = intent_store::findById(db, kept.id);
        if (!intent) {
            return false;
        }
        intent->markSeen();
        URLIntentAction entry;
        entry.action = URLIntentActions::opened;
        // The names come from the window's answer, not from the preselection passed to it in
        // open(): the user may have picked another browser there.
        entry.browserName = result.browserName;
        entry.browserProfileName = result.profileName;
        intent_store::recordAction(db, *intent, std::move(entry));
        return true;
    });
    if (!recorded) {
        consoleLine(QStringLiteral("The link opened from the Open Link window is no longer "
                                   "stored: %1")
                        .arg(escapeControlCharacters(kept.url)));
    }
    // The rule is about the site and not the record, so it is saved even when the link is gone. If
    // the write above throws, this is not reached.
    if (result.always) {
        rememberChoice(result);
    }
}

void PromptWindows::rememberChoice(const PromptResult& result) {
    const std::optional<QString> site = siteOfLink(result.url);
    if (!site) {
        return;
    }
    Rule rule;
    try {
        rule = alwaysOpenRule(*site, result.browserName, result.profileName);
    } catch (const std::exception& error) {
        consoleLine(QStringLiteral("Could not remember the browser for %1: %2")
                        .arg(*site, QString::fromUtf8(error.what())));
        return;
    }
    // At the top of the list, so that no older rule decides for these links first.
    const std::vector<Rule> rules = rule_store::allInOrder(m_store.database());
    // The new rule asks for the place of the present first rule: if that one is at 4, it asks for
    // 4 as well; with no rules at all it gets 1.
    rule.position = rules.empty() ? 1 : rules.front().position;
    const OperationOutcome outcome = RuleOperations(m_store).save(rule, std::nullopt);
    if (!outcome.isDone()) {
        consoleLine(QStringLiteral("Could not remember the browser for %1: %2")
                        .arg(*site, outcome.message));
    }
}

void PromptWindows::askSnooze(const Kept& kept) {
    // The window is brought forward with the question already on top, so that the keys go to
    // it.
    if (!m_askSnoozeTime) {
        emit showWindowRequested(true);
        return;
    }
    // Cancelled: the link was stored pending before its window opened, and stays so.
    m_askSnoozeTime([this, id = kept.id](std::optional<SnoozeTime> choice) {
        if (!choice) {
            return;
        }
        try {
            Database& db = m_store.database();
            db.write([&]() {
                // As for a dismissal: a link opened or dismissed while the time was chosen
                // keeps what was done to it.
                std::optional<URLIntent> intent = intent_store::findById(db, id);
                if (intent && intent->status == URLIntentStatus::pending) {
                    snoozeUrl(db, *intent, choice->time, choice->label);
                }
            });
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
    emit showWindowRequested(true);
}

}  // namespace fw
