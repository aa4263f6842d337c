#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

namespace fw {

// A regular expression in a rule that does not compile.
class RuleRegexException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parts of a link that URL conditions look at. Scheme and host are lower case; query names
// and values are form-decoded (percent escapes, "+" as a blank).
namespace url_parts {
QString scheme(const QUrl& url);
QString domain(const QUrl& url);
QString path(const QUrl& url);
// Distinct argument names in order of first appearance.
QStringList queryArgNames(const QUrl& url);
// Every value of the argument named exactly `name`, in order.
QStringList queryArgValues(const QUrl& url, const QString& name);
QString formDecode(QStringView text);
}  // namespace url_parts

// Compiled patterns by pattern text and letter-case mode. A rule list is small and changes
// rarely, so the cache only needs a bound against runaway growth, not an eviction order.
class RegexCache {
public:
    // Throws RuleRegexException for a pattern that does not compile.
    const QRegularExpression& get(const QString& pattern, Qt::CaseSensitivity cs);
    qsizetype size() const { return m_patterns.size(); }
    void clear() { m_patterns.clear(); }

    static constexpr qsizetype kMaxPatterns = 20000;

private:
    QHash<QString, QRegularExpression> m_patterns;
};

// The comparisons of URL conditions: candidates are the link's parts, values the condition's
// texts. Each holds when some candidate and some value satisfy it, except noneContains.
namespace url_ops {
bool anyEquals(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool anyContains(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool noneContains(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool anyStartsWith(const QStringList& candidates, const QStringList& values,
                   Qt::CaseSensitivity cs);
bool anyEndsWith(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
// Values are taken in order; one that does not compile throws when it is reached.
bool anyRegexMatch(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs,
                   RegexCache& cache);
}  // namespace url_ops

}  // namespace fw
