#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace fw {

// Short links (link shorteners, the redirect hosts of sites and newsletters), followed to where
// they lead. The hosts come from a table compiled into the program (short_links.json),
// extended by the user's own. This goes over the network, unlike the rest of link cleaning:
// only when the user turned it on, by the setting or a rule's "expand short link".
class ShortLinkExpander {
public:
    static constexpr int kMaxHops = 5;
    static constexpr std::chrono::milliseconds kTimeLimit{3000};

    // The built-in hosts plus `extraHosts` (host names; letter case and blanks around them
    // ignored, blank ones left out), and of those `getHosts`, which are asked with GET.
    explicit ShortLinkExpander(const QStringList& extraHosts = {},
                               const QStringList& getHosts = {});
    ~ShortLinkExpander();
    ShortLinkExpander(const ShortLinkExpander&);
    ShortLinkExpander& operator=(const ShortLinkExpander&);
    ShortLinkExpander(ShortLinkExpander&&) noexcept;
    ShortLinkExpander& operator=(ShortLinkExpander&&) noexcept;

    // Whether `url` is an http or https link on a listed host (or its "www." name).
    bool isShortLink(const QString& url) const;

    // Follows the redirects of `url` while they lead to listed hosts, with HEAD requests (GET
    // for the hosts that need it), no cookies sent or kept: at most kMaxHops requests and
    // kTimeLimit in all. `done` gets the first address on a host not listed, which is not
    // requested itself; or `url` when anything fails: a link that is no short link, no
    // answer, an answer that is no redirect, a loop, a redirect to anything but an http or
    // https address, too many hops, the time limit. `done` runs once, on a later turn, unless
    // `context` is destroyed first.
    void expand(const QString& url, QObject* context, std::function<void(QString)> done) const;

    // The hosts, shared by copies and by the expansions under way.
    struct Table;

private:
    std::shared_ptr<const Table> m_table;
};

}  // namespace fw
