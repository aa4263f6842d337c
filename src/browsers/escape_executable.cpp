/*
 * Converts between lists of words and command lines. escapeExecutable() quotes and joins,
 * splitExecutable() undoes that through GLib's shell parser, and shellQuote() handles one word
 * with single quotes.
 */
#include "browsers/escape_executable.h"

#include <glib.h>

namespace fw {

namespace {

// An empty text is not plain: unquoted, it would vanish from the command line.
bool isPlainWord(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!alnum && !QStringView(u"_@%-+=:,./").contains(c)) {
            return false;
        }
    }
    return true;
}

QString doubleQuote(const QString& word) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

}  // namespace

QString escapeExecutable(const QStringList& words) {
    QStringList parts;
    parts.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The words /opt/a b/x, -P and my profile become "/opt/a b/x" -P "my profile".
        parts.push_back(i == 0 || !isPlainWord(words[i]) ? doubleQuote(words[i]) : words[i]);
    }
    return parts.join(u' ');
}

QStringList splitExecutable(const QString& commandLine) {
    gchar** argv = nullptr;
    gint argc = 0;
    if (!g_shell_parse_argv(commandLine.toUtf8().constData(), &argc, &argv, nullptr)) {
        return {commandLine};
    }
    QStringList words;
    words.reserve(argc);
    for (gint i = 0; i < argc; ++i) {
        words.push_back(QString::fromUtf8(argv[i]));
    }
    g_strfreev(argv);
    return words;
}

QString shellQuote(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("''");
    }
    if (isPlainWord(text)) {
        return text;
    }
    QString inner = text;
    // A single quote cannot be escaped inside single quotes, so the text is closed, a
    // double-quoted one added and the text reopened: it's becomes 'it'"'"'s'.
    inner.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + inner + u'\'';
}

}  // namespace fw
