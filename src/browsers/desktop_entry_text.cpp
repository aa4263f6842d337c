/*
 * Finds XDG base folders and builds the escaped text of desktop entries. The escapings are layers:
 * execProgramWord() makes the program's word of an Exec line, and escapeKeyFileValue() goes over
 * the finished value.
 */
#include "browsers/desktop_entry_text.h"

#include "browsers/escape_executable.h"

#include <QDir>

namespace fw {

QString xdgFolder(const char* name, const char* fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    // A variable set to an empty text counts as unset. The fallback is appended without a
    // separator, so it must begin with a slash.
    return value.isEmpty() ? QDir::homePath() + QLatin1String(fallbackBelowHome) : value;
}

QString escapeKeyFileValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'\\':
                escaped += QStringLiteral("\\\\");
                break;
            case u'\n':
                escaped += QStringLiteral("\\n");
                break;
            case u'\t':
                escaped += QStringLiteral("\\t");
                break;
            case u'\r':
                escaped += QStringLiteral("\\r");
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

bool isPlainExecPath(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || QStringView(u" \"'\\><~|&;$*?#()`%[]=").contains(c)) {
            return false;
        }
    }
    return true;
}

QString execProgramWord(const QString& programPath) {
    const QString program =
        isPlainExecPath(programPath) ? programPath : escapeExecutable(programPath);
    // Doubled after quoting: /opt/a%b is not plain, so it becomes "/opt/a%b" and then "/opt/a%%b".
    return QString(program).replace(u'%', QStringLiteral("%%"));
}

}  // namespace fw
