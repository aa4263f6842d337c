#pragma once

#include "app/single_instance.h"
#include "intents/link_intake.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace fw {

class StoreHandle;

// Writes every received link to the store's intake before its sender hears that it arrived.
// A later start is answered only after its links are written (or with the reason they could
// not be); a lock held by another program is waited for in short retries on the event loop,
// never by blocking it. The first start's own links, which nobody waits for, are kept in
// memory until the store takes them.
class LinkReceiver : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How soon a write that found the store locked is tried again.
        std::chrono::milliseconds busyRetry{200};
        // How often kept links are tried again while the store cannot be opened or written.
        std::chrono::milliseconds storeRetry{10000};
        // Time left before a sender's deadline below which its links are not written any more:
        // the answer could not reach it in time, and it reports failure.
        std::chrono::milliseconds deadlineMargin{500};
    };

    LinkReceiver(StoreHandle& store, IncomingURLQueue& incoming, Options options);
    LinkReceiver(StoreHandle& store, IncomingURLQueue& incoming)
        : LinkReceiver(store, incoming, Options{}) {}

    // A later start's arguments: the acceptable ones written in one transaction, then `reply`
    // with the indexes of the discarded ones.
    void receive(const ForwardedArguments& forwarded, ReplyToSender reply);
    // The first start's own arguments, opened by `opener` when it is known.
    void receiveOwn(const QStringList& args, const std::optional<QString>& opener = std::nullopt);

    int keptCount() const { return static_cast<int>(m_kept.size()); }

signals:
    // A later start was answered with success: its links (if any) are written. The frame may
    // bring the window forward. `withArguments` is false for a start with none (the menu
    // entry's).
    void linksReceived(bool withArguments);

private:
    struct Incoming {
        QStringList accepted;
        std::vector<std::size_t> discarded;
        ForwardedArguments forwarded;
        ReplyToSender reply;
    };
    void attempt(const std::shared_ptr<Incoming>& incoming);
    // Writes the kept links and `accepted` together; throws StoreError.
    void write(const QStringList& accepted, const QString& sender,
               const std::optional<QString>& opener);
    void retryKept();
    bool pastDeadline(const ForwardedArguments& forwarded, std::chrono::milliseconds ahead) const;

    StoreHandle& m_store;
    LinkIntake m_intake;
    Options m_options;
    QStringList m_kept;
    std::optional<QString> m_ownOpener;
    QTimer m_retryTimer;
};

}  // namespace fw
