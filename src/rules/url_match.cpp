#include "rules/url_match.h"

#include "intents/web_link.h"

#include <QByteArray>

namespace fw {

namespace url_parts {

QString scheme(const QUrl& url) {
    return url.scheme().toLower();
}

QString domain(const QUrl& url) {
    // The parser keeps a host in Unicode only under the top-level domains it trusts and in its
    // ACE form ("xn--") under the others; rules compare against one form, Unicode.
    return unicodeHostForm(url.host()).toLower();
}

// The path as written in a link (percent escapes kept), so that conditions see what the user
// sees in the address bar.
QString path(const QUrl& url) {
    return url.path(QUrl::FullyEncoded);
}

// Plus signs go first, since a decoded "%2B" must stay a plus: "a+b%2Bc" becomes "a b+c".
QString formDecode(QStringView text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

namespace {
template <typename Visit>
void forEachArg(const QUrl& url, Visit&& visit) {
    if (!url.hasQuery()) {
        return;
    }
    // Split while still encoded, so that an escaped "%26" or "%3D" inside a value does not cut it.
    // The views below point into this string, which must outlive the loop.
    const QString query = url.query(QUrl::FullyEncoded);
    for (QStringView pair : QStringView(query).split(u'&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // The first "=" divides: "q=a=b" is "q" with "a=b", and a lone "q" has an empty value.
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0) {
            visit(formDecode(pair), QString());
        } else {
            visit(formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1)));
        }
    }
}
}  // namespace

QStringList queryArgNames(const QUrl& url) {
    QStringList names;
    forEachArg(url, [&](QString name, const QString&) {
        if (!names.contains(name)) {
            names.append(std::move(name));
        }
    });
    return names;
}

QStringList queryArgValues(const QUrl& url, const QString& name, Qt::CaseSensitivity cs) {
    QStringList values;
    forEachArg(url, [&](const QString& argName, QString value) {
        // Letter case folds one unit to one unit, so only names of the same length can match.
        if (argName.size() == name.size() && argName.compare(name, cs) == 0) {
            values.append(std::move(value));
        }
    });
    return values;
}

}  // namespace url_parts

QRegularExpression compileRuleRegex(const QString& pattern, Qt::CaseSensitivity cs) {
    QRegularExpression regex(pattern, cs == Qt::CaseInsensitive
                                          ? QRegularExpression::CaseInsensitiveOption
                                          : QRegularExpression::NoPatternOption);
    // An invalid QRegularExpression would merely match nothing, so the bad pattern is reported
    // here.
    if (!regex.isValid()) {
        throw RuleRegexException(
            QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                .arg(pattern, regex.errorString())
                .arg(regex.patternErrorOffset())
                .toStdString());
    }
    // Compiles now rather than during later matches.
    regex.optimize();
    return regex;
}

namespace url_ops {

namespace {
// Stops at the first pair that passes; with either list empty there is no pair, and the result is
// false.
template <typename Test>
bool anyPair(const QStringList& candidates, const QStringList& values, Test&& test) {
    for (const QString& candidate : candidates) {
        for (const QString& value : values) {
            if (test(candidate, value)) {
                return true;
            }
        }
    }
    return false;
}
}  // namespace

bool anyEquals(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs) {
    return anyPair(candidates, values,
                   [cs](const QString& c, const QString& v) { return c.compare(v, cs) == 0; });
}

// An empty value is contained in every candidate, even an empty one.
bool anyContains(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs) {
    return anyPair(candidates, values,
                   [cs](const QString& c, const QString& v) { return c.contains(v, cs); });
}

// Holds as well for a link without candidates, such as one with no query arguments.
bool noneContains(const QStringList& candidates, const QStringList& values,
                  Qt::CaseSensitivity cs) {
    return !anyContains(candidates, values, cs);
}

bool anyStartsWith(const QStringList& candidates, const QStringList& values,
                   Qt::CaseSensitivity cs) {
    return anyPair(candidates, values,
                   [cs](const QString& c, const QString& v) { return c.startsWith(v, cs); });
}

bool anyEndsWith(const QStringList& candidates, const QStringList& values, Qt::CaseSensitivity cs) {
    return anyPair(candidates, values,
                   [cs](const QString& c, const QString& v) { return c.endsWith(v, cs); });
}

}  // namespace url_ops
}  // namespace fw
