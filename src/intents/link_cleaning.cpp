/*
 * Replaces a link that only wraps another by its target and removes tracking arguments. clean()
 * takes off one wrapper after another through Table::unwrap(), then hands the innermost link to
 * Table::stripTracking(). The rules come from a JSON resource that is read once and shared; a
 * cleaner with extra argument names works on an extended copy of it.
 */
#include "intents/link_cleaning.h"

#include "core/console.h"
#include "intents/link_intake.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <optional>
#include <vector>

namespace fw {

namespace {

// Wrappers inside wrappers are taken off up to this depth; a link that goes on (one that
// carries itself) is left as far as it was unwrapped.
constexpr int kMaxWrapperDepth = 8;
// Rounds of percent-encoding undone to find a wrapper's target.
constexpr int kMaxDecodings = 2;

// A link fits when one of the hosts and one of the paths match; the arguments are then tried in
// their order for the target. An empty list of hosts or paths matches nothing.
struct Wrapper {
    QStringList hosts;
    QStringList paths;
    QStringList arguments;
};

// Anything but an array gives an empty list, and an item that is no string gives an empty text,
// which addName() drops.
QStringList textList(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue item : value.toArray()) {
        texts.append(item.toString());
    }
    return texts;
}

// Applied to the link given to clean() and to each target found, so a web link is never replaced
// by one of another scheme.
bool isWebLink(const QString& text) {
    if (!isAcceptableLink(text)) {
        return false;
    }
    const QStringView scheme = QStringView(text).left(text.indexOf(u':'));
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

// "*.example.com": the name and its subdomains. "example.*": the name under a top-level domain
// of one or two labels (example.com, example.co.uk). Anything else: exactly that host.
bool hostMatches(const QString& pattern, const QString& host) {
    if (pattern.startsWith(u"*.")) {
        const QStringView base = QStringView(pattern).mid(2);
        // The character before the base must be a dot: "*.example.com" takes "a.example.com" but
        // not "badexample.com". The size test comes first to keep the index from going below 0.
        return host == base || (host.endsWith(base) && host.size() > base.size() &&
                                host[host.size() - base.size() - 1] == u'.');
    }
    if (pattern.endsWith(u".*")) {
        const QStringView base = QStringView(pattern).chopped(1);  // keeps the dot
        if (!host.startsWith(base)) {
            return false;
        }
        // For "example.*", the host "example.co.uk" leaves "co.uk", two labels, and matches.
        // "example.a.b.c" leaves three and "example." one empty label; both are refused.
        const QStringView rest = QStringView(host).mid(base.size());
        const auto labels = rest.split(u'.');
        return (labels.size() == 1 || labels.size() == 2) &&
               std::none_of(labels.begin(), labels.end(),
                            [](QStringView label) { return label.isEmpty(); });
    }
    return host == pattern;
}

bool pathMatches(const QString& pattern, const QString& path) {
    // "/url/" takes "/url/x" and "/url" but not "/urls". A pattern without the final slash takes
    // that one path only.
    if (pattern.endsWith(u'/')) {
        return path.startsWith(pattern) || path == QStringView(pattern).chopped(1);
    }
    return path == pattern;
}

}  // namespace

// Names are added while a table is being built; builtIn() hands it out as const because cleaners
// share it.
struct LinkCleaner::Table {
    QSet<QString> names;   // case-folded
    QStringList prefixes;  // case-folded, from names ending in "*"
    std::vector<Wrapper> wrappers;

    void addName(const QString& name) {
        const QString key = name.trimmed().toCaseFolded();
        // "utm_*" is stored as the prefix "utm_". A lone "*" is dropped, since an empty prefix
        // would match every argument.
        if (key.endsWith(u'*')) {
            if (key.size() > 1) {
                prefixes.append(key.chopped(1));
            }
        } else if (!key.isEmpty()) {
            names.insert(key);
        }
    }

    static std::shared_ptr<const Table> builtIn() {
        static const std::shared_ptr<const Table> table = [] {
            auto loaded = std::make_shared<Table>();
            QFile file(QStringLiteral(":/forkwise/link_cleaning.json"));
            // Without the resource the empty table is kept for the life of the process: the
            // message appears once, and links are changed only by a cleaner's extra names.
            if (!file.open(QIODevice::ReadOnly)) {
                consoleLine(QStringLiteral("The table of link wrappers is missing: ") +
                            file.errorString());
                return std::shared_ptr<const Table>(loaded);
            }
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            for (const QString& name : textList(root.value(QLatin1String("trackingArguments")))) {
                loaded->addName(name);
            }
            for (const QJsonValue entry : root.value(QLatin1String("wrappers")).toArray()) {
                const QJsonObject wrapper = entry.toObject();
                loaded->wrappers.push_back({textList(wrapper.value(QLatin1String("hosts"))),
                                            textList(wrapper.value(QLatin1String("paths"))),
                                            textList(wrapper.value(QLatin1String("arguments")))});
            }
            return std::shared_ptr<const Table>(loaded);
        }();
        return table;
    }

    // The target of `link` when it is a wrapper whose target is a web link.
    std::optional<QString> unwrap(const QString& link) const {
        const std::optional<QUrl> url = parseLink(link);
        if (!url || !url->hasQuery()) {
            return std::nullopt;
        }
        // hostMatches() compares letter case exactly, hence the lower case here. An empty path is
        // read as "/" so that a pattern for the root fits it.
        const QString host = url->host().toLower();
        const QString path = url->path().isEmpty() ? QStringLiteral("/") : url->path();
        for (const Wrapper& wrapper : wrappers) {
            const auto matches = [](const QStringList& patterns, const QString& value,
                                    auto&& match) {
                return std::any_of(patterns.begin(), patterns.end(),
                                   [&](const QString& pattern) { return match(pattern, value); });
            };
            if (!matches(wrapper.hosts, host, hostMatches) ||
                !matches(wrapper.paths, path, pathMatches)) {
                continue;
            }
            const QUrlQuery query(*url);
            for (const QString& argument : wrapper.arguments) {
                if (!query.hasQueryItem(argument)) {
                    continue;
                }
                QString target = query.queryItemValue(argument, QUrl::FullyDecoded);
                // Tested before each decoding, so the loop stops at the first form that is a web
                // link and leaves that link's own escapes alone. The query value has lost one
                // layer already: "https%253A" becomes "https%3A" in round 0 and "https:" in round
                // 1, and is accepted in round 2.
                for (int round = 0;; ++round) {
                    if (isWebLink(target)) {
                        return target;
                    }
                    if (round == kMaxDecodings || !target.contains(u'%')) {
                        break;
                    }
                    target = QUrl::fromPercentEncoding(target.toUtf8());
                }
            }
            // The first wrapper that fits decides; later entries are not tried even when it yields
            // no target.
            return std::nullopt;
        }
        return std::nullopt;
    }

    bool isTracking(QStringView name) const {
        const QString key = name.toString().toCaseFolded();
        return names.contains(key) ||
               std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const QString& prefix) { return key.startsWith(prefix); });
    }

    // `link` without its tracking arguments; the rest of the text stays exactly as written.
    QString stripTracking(const QString& link) const {
        // A "?" after the "#" belongs to the fragment and starts no query.
        const qsizetype hash = link.indexOf(u'#');
        const qsizetype end = hash < 0 ? link.size() : hash;
        const qsizetype question = link.indexOf(u'?');
        if (question < 0 || question > end) {
            return link;
        }
        // Cut up as text rather than rebuilt through QUrlQuery, which could change the escapes of
        // the arguments that stay.
        const QStringView query = QStringView(link).mid(question + 1, end - question - 1);
        QStringList kept;
        bool removed = false;
        for (const QStringView piece : query.split(u'&')) {
            // Without a "=" the whole piece is the name, so a bare flag is recognised too.
            // Decoding it makes "utm%5Fsource" equal to "utm_source".
            const QStringView name = piece.left(piece.indexOf(u'='));
            if (!name.isEmpty() && isTracking(QUrl::fromPercentEncoding(name.toUtf8()))) {
                removed = true;
            } else {
                kept.append(piece.toString());
            }
        }
        if (!removed) {
            return link;
        }
        // With "utm_*" in the table, "p?utm_source=a&id=3#top" becomes "p?id=3#top", and
        // "p?utm_source=a#top" becomes "p#top", losing the "?" as well.
        const QString rest = kept.join(u'&');
        return link.left(question) + (rest.isEmpty() ? QString() : u'?' + rest) + link.mid(end);
    }
};

LinkCleaner::LinkCleaner(const QStringList& extraArguments) : m_table(Table::builtIn()) {
    if (std::any_of(extraArguments.begin(), extraArguments.end(),
                    [](const QString& name) { return !name.trimmed().isEmpty(); })) {
        // Copied before names are added, so that they do not reach the other cleaners. A list of
        // blank names skips this and keeps the shared table.
        auto extended = std::make_shared<Table>(*m_table);
        for (const QString& name : extraArguments) {
            extended->addName(name);
        }
        m_table = std::move(extended);
    }
}

LinkCleaner::~LinkCleaner() = default;
LinkCleaner::LinkCleaner(const LinkCleaner&) = default;
LinkCleaner& LinkCleaner::operator=(const LinkCleaner&) = default;
LinkCleaner::LinkCleaner(LinkCleaner&&) noexcept = default;
LinkCleaner& LinkCleaner::operator=(LinkCleaner&&) noexcept = default;

QString LinkCleaner::clean(const QString& url) const {
    if (!isWebLink(url)) {
        return url;
    }
    QString current = url;
    // Stripping waits until the wrappers are off: done earlier, it could remove the very argument
    // that carries a target.
    for (int depth = 0; depth < kMaxWrapperDepth; ++depth) {
        std::optional<QString> target = m_table->unwrap(current);
        if (!target) {
            break;
        }
        current = std::move(*target);
    }
    return m_table->stripTracking(current);
}

// Expects a name already percent-decoded: only letter case is evened out here, while
// stripTracking() decodes before it asks.
bool LinkCleaner::isTrackingArgument(QStringView name) const {
    return m_table->isTracking(name);
}

}  // namespace fw
