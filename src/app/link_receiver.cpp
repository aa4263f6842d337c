/*
 * Takes links from another instance or from this program's own command line and writes them to the
 * store through the intake. Forwarded links are stored or refused before the sender's deadline,
 * and the sender is told the outcome only after the write has returned or failed. The program's
 * own links have no one waiting for a reply, so they stay in memory until a write succeeds. Both
 * paths meet in one write step, which stores the waiting own links along with the new ones and
 * plans a retry when it fails.
 */
#include "app/link_receiver.h"

#include "app/log.h"
#include "core/console.h"
#include "intents/forkwise_address.h"
#include "intents/link_intake.h"
#include "store/database.h"

namespace fw {

namespace {
const QString kOwnSender = QStringLiteral("command line");
}  // namespace

LinkReceiver::LinkReceiver(StoreHandle& store, IncomingURLQueue& incoming, Options options)
    : m_store(store), m_intake(store, incoming), m_options(options) {
    m_retryTimer.setSingleShot(true);
    // Exceptions must not leave a slot, because Qt's event loop does not carry them; retryKept
    // itself handles only StoreError.
    connect(&m_retryTimer, &QTimer::timeout, this, [this]() {
        try {
            retryKept();
        } catch (const std::exception& error) {
            consoleError(error);
        }
    });
}

void LinkReceiver::receive(const ForwardedArguments& forwarded, ReplyToSender reply) {
    // Shared, because a retry on a later turn still needs the links and the reply after this call
    // has returned.
    auto incoming = std::make_shared<Incoming>();
    incoming->forwarded = forwarded;
    if (!forwarded.deadlineMs) {
        // An older launcher waits as long as ours and says nothing: assume the same deadline.
        incoming->forwarded.deadlineMs = instance::monotonicMs() + instance::kReplyTimeout.count();
    }
    incoming->reply = std::move(reply);
    for (qsizetype i = 0; i < forwarded.args.size(); ++i) {
        if (intakeText(forwarded.args[i])) {
            incoming->accepted.append(forwarded.args[i]);
        } else {
            m_intake.queueUrl(forwarded.args[i]);  // only says "Discarding …"
            // The sender gets positions in its own argument list: if only the second of three
            // arguments is refused, this holds 1.
            incoming->discarded.push_back(static_cast<std::size_t>(i));
        }
    }
    if (pastDeadline(forwarded, m_options.deadlineMargin)) {
        // The sender has said it could not hand the links over; storing them now would make
        // a retry of the user's a duplicate.
        qCWarning(
            lcApp, "Not taking %lld link(s) from %s: they arrived after the sender stopped waiting",
            static_cast<long long>(incoming->accepted.size()), qUtf8Printable(forwarded.sender));
        incoming->reply({false, "the links arrived after the sender stopped waiting", {}});
        return;
    }
    attempt(incoming);
}

void LinkReceiver::attempt(const std::shared_ptr<Incoming>& incoming) {
    if (incoming->accepted.isEmpty()) {
        // Nothing to write for this sender; the kept links are tried on their own.
        incoming->reply({true, {}, incoming->discarded});
        // False only when the sender passed no arguments at all; if all of them were discarded it
        // is still true.
        emit linksReceived(!incoming->forwarded.args.isEmpty());
        retryKept();
        return;
    }
    try {
        write(incoming->accepted, incoming->forwarded.sender, incoming->forwarded.opener);
        incoming->reply({true, {}, incoming->discarded});
        emit linksReceived(true);
        return;
    } catch (const StoreError& error) {
        // Waits only if the next try would still fall before the deadline with the margin to
        // spare; otherwise the sender gets the error now.
        if (Database::isBusy(error) &&
            !pastDeadline(incoming->forwarded, m_options.busyRetry + m_options.deadlineMargin)) {
            QTimer::singleShot(m_options.busyRetry, this, [this, incoming]() {
                try {
                    // Checked again because the event loop may run the timer later than planned.
                    if (pastDeadline(incoming->forwarded, m_options.deadlineMargin)) {
                        incoming->reply({false, "the store stayed locked by another program", {}});
                    } else {
                        attempt(incoming);
                    }
                } catch (const std::exception& error) {
                    consoleError(error);
                }
            });
            // No reply yet: the timer's turn gives it, or passes it on to another attempt.
            return;
        }
        consoleError(error);
        incoming->reply({false, error.what(), {}});
    } catch (const std::exception& error) {
        consoleError(error);
        incoming->reply({false, error.what(), {}});
    }
}

void LinkReceiver::receiveOwn(const QStringList& args, const std::optional<QString>& opener) {
    m_ownOpener = opener;
    for (const QString& arg : args) {
        if (intakeText(arg)) {
            m_kept.append(arg);
        } else {
            m_intake.queueUrl(arg);  // only says "Discarding …"
        }
    }
    retryKept();
}

void LinkReceiver::write(const QStringList& accepted, const QString& sender,
                         const std::optional<QString>& opener) {
    // Every new link is also a retry of the store and of the links kept from the start.
    try {
        // Kept links go first and share the transaction, so either all the links are stored or
        // none, and a failure can be retried without duplicates.
        if (!accepted.isEmpty() || !m_kept.isEmpty()) {
            Database& db = m_store.database();
            // Written into a damaged file, a link would be acknowledged but not kept.
            if (const std::optional<QString>& damage = m_store.damage().value()) {
                throw StoreError(QStringLiteral("the store is damaged (%1); links are not stored "
                                                "in it until it is restored from a backup")
                                     .arg(*damage));
            }
            db.write([&]() {
                for (const QString& kept : m_kept) {
                    m_intake.queueUrl(kept, kOwnSender, m_ownOpener);
                }
                for (const QString& link : accepted) {
                    m_intake.queueUrl(link, sender, opener);
                }
            });
            // Only reached once the transaction has returned; after an exception the kept links
            // are still here for the next try.
            m_kept.clear();
            m_store.problem().setValue(std::nullopt);
        }
    } catch (const StoreError& error) {
        m_store.noteDamage(error);
        if (!Database::isBusy(error)) {
            m_store.problem().setValue(error.message());
        }
        // A timer already running is left alone, so a stream of failing links cannot keep pushing
        // the retry back.
        if (!m_kept.isEmpty() && !m_retryTimer.isActive()) {
            m_retryTimer.start(Database::isBusy(error) ? m_options.busyRetry
                                                       : m_options.storeRetry);
        }
        throw;
    }
}

void LinkReceiver::retryKept() {
    if (m_kept.isEmpty()) {
        return;
    }
    try {
        write({}, kOwnSender, std::nullopt);
    } catch (const StoreError& error) {
        // A locked store is not reported, as write has already planned the next try.
        if (!Database::isBusy(error)) {
            consoleError(error);
        }
    }
}

bool LinkReceiver::pastDeadline(const ForwardedArguments& forwarded,
                                std::chrono::milliseconds ahead) const {
    // Without a deadline nothing is ever late. With 500 ms ahead at time 1000, a deadline of 1500
    // is still met, while 1499 is past.
    return forwarded.deadlineMs && instance::monotonicMs() + ahead.count() > *forwarded.deadlineMs;
}

}  // namespace fw
