#pragma once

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

// The parts of a link that URL conditions look at. Scheme and host are lower case, the host in
// Unicode however the link wrote it (unicodeHostForm); query names and values are form-decoded
// (percent escapes,
// "+" as a blank).
namespace url_parts {
QString scheme(const QUrl& url);
QString domain(const QUrl& url);
QString path(const QUrl& url);
// Distinct argument names in order of first appearance.
QStringList queryArgNames(const QUrl& url);
// Every value of the argument named `name` (exactly, unless `cs` ignores letter case), in order.
QStringList queryArgValues(const QUrl& url, const QString& name,
                           Qt::CaseSensitivity cs = Qt::CaseSensitive);
QString formDecode(QStringView text);
}  // namespace url_parts

// A rule's regular expression, found anywhere in a text; case-sensitive unless `cs` says
// otherwise. Throws RuleRegexException for a pattern that does not compile.
QRegularExpression compileRuleRegex(const QString& pattern, Qt::CaseSensitivity cs);

// The comparisons of URL conditions: candidates are the link's parts, values the condition's
// texts. Each holds when some candidate and some value satisfy it, except noneContains.
namespace url_ops {
bool anyEquals(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool anyContains(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool noneContains(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
bool anyStartsWith(const QStringList& candidates, const QStringList& values,
                   Qt::CaseSensitivity cs);
bool anyEndsWith(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs);
// Whether some of `count` patterns finds a match in some candidate. Patterns are taken in
// order and fetched through `regexAt(i)`, which may compile (and throw) when one is first reached.
template <typename RegexAt>
bool anyRegexMatch(const QStringList& candidates, qsizetype count, RegexAt&& regexAt) {
    // With no candidates nothing is reached, so nothing is compiled.
    if (candidates.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const QRegularExpression& regex = regexAt(i);
        for (const QString& candidate : candidates) {
            if (regex.match(candidate).hasMatch()) {
                return true;
            }
        }
    }
    return false;
}
}  // namespace url_ops

}  // namespace fw
