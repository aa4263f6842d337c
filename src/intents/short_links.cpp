/*
 * Tells whether a link is on a listed redirect host and follows its redirects until they leave the
 * listed hosts. The host table is read once and shared without being changed; an expander with
 * hosts of its own works on an extended copy. An expansion runs on the event loop: next() sends
 * one request, onHop() judges the answer and either goes on to next() or ends in finish(), and
 * fail() ends with the original link. The time limit and the end of the caller's context can also
 * stop it, whichever comes first.
 */
#include "intents/short_links.h"

#include "core/console.h"
#include "intents/capped_get.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace fw {

namespace {

QString hostKey(const QString& host) {
    const QString key = host.trimmed().toLower();
    return key.startsWith(QLatin1String("www.")) ? key.mid(4) : key;
}

bool isWebUrl(const QUrl& url) {
    return CappedGet::isFetchable(url);
}

}  // namespace

// A host must be in `hosts` to be followed at all; `getHosts` only chooses the request method.
struct ShortLinkExpander::Table {
    QSet<QString> hosts;
    QSet<QString> getHosts;

    // The static local is filled on the first call, and C++ makes other threads wait for it. A
    // missing resource is reported once and leaves an empty table, to which a user's hosts can
    // still be added.
    static std::shared_ptr<const Table> builtIn() {
        static const std::shared_ptr<const Table> table = [] {
            auto loaded = std::make_shared<Table>();
            QFile file(QStringLiteral(":/forkwise/short_links.json"));
            if (!file.open(QIODevice::ReadOnly)) {
                consoleLine(QStringLiteral("The table of short-link hosts is missing: ") +
                            file.errorString());
                return std::shared_ptr<const Table>(loaded);
            }
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            for (const QJsonValue host : root.value(QLatin1String("hosts")).toArray()) {
                loaded->hosts.insert(hostKey(host.toString()));
            }
            for (const QJsonValue host : root.value(QLatin1String("getHosts")).toArray()) {
                loaded->getHosts.insert(hostKey(host.toString()));
            }
            return std::shared_ptr<const Table>(loaded);
        }();
        return table;
    }

    bool listed(const QUrl& url) const {
        return isWebUrl(url) && hosts.contains(hostKey(url.host()));
    }
};

namespace {

// One expansion under way: one hop at a time, all of them within the time limit. Deletes
// itself once `done` has run (or its context is gone).
class Expansion : public QObject {
public:
    Expansion(std::shared_ptr<const ShortLinkExpander::Table> table, QString original,
              QObject* context, std::function<void(QString)> done)
        : m_table(std::move(table)),
          m_original(std::move(original)),
          m_current(QUrl(m_original)),
          m_context(context),
          m_done(std::move(done)) {
        // When the context goes away the expansion is deleted without running `done`.
        connect(context, &QObject::destroyed, this, &QObject::deleteLater);
        m_clock.start();
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this,
                [this]() { fail(QStringLiteral("it took too long")); });
        m_limit.start(ShortLinkExpander::kTimeLimit);
        // The starting address counts as visited, so a redirect back to it is seen as a loop.
        m_visited.insert(m_current.toString(QUrl::FullyEncoded));
        // The first request waits for a later turn, so no outcome can arrive while expand() is
        // still running.
        QTimer::singleShot(0, this, &Expansion::next);
    }

private:
    void next() {
        // Counted before the request: calls one to five send a hop, and the sixth fails.
        if (++m_hops > ShortLinkExpander::kMaxHops) {
            return fail(QStringLiteral("it redirects more than 5 times"));
        }
        // Each hop gets only the time that is left: after 1200 ms the next may take 1800. The
        // floor of 1 covers a clock that passed the limit before the timer's event was handled.
        const auto left = std::chrono::milliseconds(
            std::max<qint64>(1, ShortLinkExpander::kTimeLimit.count() - m_clock.elapsed()));
        const bool useGet = m_table->getHosts.contains(hostKey(m_current.host()));
        CappedGet::hop(m_current, useGet, left, this, [this](const HttpHop& hop) { onHop(hop); });
    }

    void onHop(const HttpHop& hop) {
        // deleteLater() acts only once control is back in the event loop, so an answer can still
        // come in after the end.
        if (m_finished) {
            return;
        }
        if (!hop.answered) {
            return fail(hop.error);
        }
        if (hop.status < 300 || hop.status >= 400 || hop.location.isEmpty()) {
            return fail(
                QStringLiteral("it answered %1 without sending the visitor on").arg(hop.status));
        }
        // A location may be relative, so it is resolved against the address that was just asked.
        const QUrl target = m_current.resolved(QUrl::fromEncoded(hop.location));
        if (!isWebUrl(target)) {
            return fail(QStringLiteral("it leads to an address that is no web link"));
        }
        if (!m_table->listed(target)) {
            return finish(target.toString(QUrl::FullyEncoded));
        }
        // Compared in the same fully encoded form in which addresses are inserted.
        if (m_visited.contains(target.toString(QUrl::FullyEncoded))) {
            return fail(QStringLiteral("its redirects go round in a loop"));
        }
        m_visited.insert(target.toString(QUrl::FullyEncoded));
        m_current = target;
        next();
    }

    void fail(const QString& why) {
        if (m_finished) {
            return;
        }
        consoleLine(QStringLiteral("The short link %1 is kept as it is: %2").arg(m_original, why));
        finish(m_original);
    }

    void finish(const QString& link) {
        // The flag is set before `done` runs, so a second ending, even one caused by `done`
        // itself, stops here.
        if (std::exchange(m_finished, true)) {
            return;
        }
        m_limit.stop();
        if (m_context && m_done) {
            std::exchange(m_done, {})(link);
        }
        // A hop still on its way has `this` as its context: it ends with it, unheard.
        deleteLater();
    }

    std::shared_ptr<const ShortLinkExpander::Table> m_table;
    // Must stay declared before m_current, whose initializer reads it: members are initialized in
    // the order of declaration.
    QString m_original;
    QUrl m_current;
    QPointer<QObject> m_context;
    std::function<void(QString)> m_done;
    QSet<QString> m_visited;
    QElapsedTimer m_clock;
    QTimer m_limit;
    int m_hops = 0;
    bool m_finished = false;
};

}  // namespace

ShortLinkExpander::ShortLinkExpander(const QStringList& extraHosts, const QStringList& getHosts)
    : m_table(Table::builtIn()) {
    const auto keys = [](const QStringList& hosts) {
        QStringList found;
        for (const QString& host : hosts) {
            if (!host.trimmed().isEmpty()) {
                found.append(hostKey(host));
            }
        }
        return found;
    };
    const QStringList extra = keys(extraHosts);
    const QStringList asked = keys(getHosts);
    if (!extra.isEmpty() || !asked.isEmpty()) {
        // The table may be in use by other expanders and by expansions under way, so the additions
        // go into a copy.
        auto extended = std::make_shared<Table>(*m_table);
        for (const QString& host : extra) {
            extended->hosts.insert(host);
        }
        for (const QString& host : asked) {
            extended->getHosts.insert(host);
        }
        m_table = std::move(extended);
    }
}

ShortLinkExpander::~ShortLinkExpander() = default;
ShortLinkExpander::ShortLinkExpander(const ShortLinkExpander&) = default;
ShortLinkExpander& ShortLinkExpander::operator=(const ShortLinkExpander&) = default;
// Moving leaves the source without a table, so it has to be assigned again before isShortLink() or
// expand() is called on it.
ShortLinkExpander::ShortLinkExpander(ShortLinkExpander&&) noexcept = default;
ShortLinkExpander& ShortLinkExpander::operator=(ShortLinkExpander&&) noexcept = default;

bool ShortLinkExpander::isShortLink(const QString& url) const {
    return m_table->listed(QUrl(url, QUrl::StrictMode));
}

void ShortLinkExpander::expand(const QString& url, QObject* context,
                               std::function<void(QString)> done) const {
    // A link that needs no expansion is also answered on a later turn, so callers meet one order
    // of events in both cases.
    if (!isShortLink(url)) {
        QTimer::singleShot(0, context, [url, done = std::move(done)]() { done(url); });
        return;
    }
    // Nobody keeps the pointer, because the object deletes itself. It shares ownership of the
    // table, so this expander may be gone before the expansion ends.
    new Expansion(m_table, url, context, std::move(done));
}

}  // namespace fw
