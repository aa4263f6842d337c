#pragma once

#include <QString>
#include <QStringList>

namespace fw {

// The command words as one command line that splitExecutable() turns back into exactly these
// words. The program is always double-quoted; other words only when they need it. Inside
// double quotes the characters " \ $ ` are backslash-escaped, so a path that itself holds
// quotes survives.
QString escapeExecutable(const QStringList& words);
inline QString escapeExecutable(const QString& path) {
    return escapeExecutable(QStringList{path});
}

// Splits a command line into words by POSIX shell rules, quotes removed. A text that cannot
// be split (an unbalanced quote, say) yields itself as the one word.
QStringList splitExecutable(const QString& commandLine);

// The POSIX shell quoting of one word: '' for an empty text, the text itself when it holds
// only ASCII letters, digits and _ @ % - + = : , . /, else the text in single quotes with each
// single quote written as '"'"'.
QString shellQuote(const QString& text);

}  // namespace fw
