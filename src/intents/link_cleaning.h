#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace fw {

// Takes the redirect wrappers off a link (a link whose only job is to carry another one in a
// query argument, as mail, chat and search programs make them) and removes the query arguments
// that only tell a site where the visitor came from. The names and wrappers come from a table
// compiled into the program (link_cleaning.json), extended by the user's own argument names.
// Works on the text alone: nothing goes over the network.
class LinkCleaner {
public:
    // The built-in table plus `extraArguments` (names; a trailing "*" stands for every name
    // that starts with the rest). Blank names are left out.
    explicit LinkCleaner(const QStringList& extraArguments = {});
    ~LinkCleaner();
    LinkCleaner(const LinkCleaner&);
    LinkCleaner& operator=(const LinkCleaner&);
    LinkCleaner(LinkCleaner&&) noexcept;
    LinkCleaner& operator=(LinkCleaner&&) noexcept;

    // The link with its wrappers (nested ones too) taken off and tracking arguments removed;
    // `url` itself when there is nothing to clean. A wrapper whose target is not an http or
    // https link (after undoing up to two rounds of percent-encoding) stays as it is. Everything
    // of the link that is not cleaned away is kept exactly as written.
    QString clean(const QString& url) const;

    // Whether `name` is a tracking argument's name (letter case ignored).
    bool isTrackingArgument(QStringView name) const;

private:
    struct Table;
    std::shared_ptr<const Table> m_table;
};

}  // namespace fw
