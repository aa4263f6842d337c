#include "browsers/open_browser.h"

#include "browsers/detached_process.h"

#include "browsers/escape_executable.h"
#include "core/console.h"

#include <glib.h>

namespace fw {

QString browserCommandLine(const Browser& browser, const std::optional<BrowserProfile>& profile,
                           bool profileManager, const QStringList& urls) {
    QString line = browser.executable;
    if (profileManager && browser.profileManagerArgument) {
        line += u' ' + *browser.profileManagerArgument;
    } else if (profile && profile->isGuest && browser.guestArgument) {
        line += u' ' + *browser.guestArgument;
    } else if (profile && !profile->isGuest && profile->key && browser.profileArgument) {
        // A discovered profile: its folder or key fills the browser's template as one word.
        QString argument = *browser.profileArgument;
        const QString key = shellQuote(*profile->key);
        argument.replace(QStringLiteral("%s"), key).replace(QStringLiteral("%S"), key);
        line += u' ' + argument;
    }
    if (!urls.isEmpty()) {
        QStringList quoted;
        quoted.reserve(urls.size());
        for (const QString& url : urls) {
            quoted.push_back(shellQuote(url));
        }
        line += u' ' + quoted.join(u' ');
    }
    return line;
}

bool startCommandLine(const QString& commandLine) {
    gchar** argv = nullptr;
    gint argc = 0;
    GError* error = nullptr;
    if (!g_shell_parse_argv(commandLine.toUtf8().constData(), &argc, &argv, &error)) {
        consoleLine(QStringLiteral("Cannot run %1: %2")
                        .arg(commandLine, QString::fromUtf8(error->message)));
        g_error_free(error);
        return false;
    }
    QStringList words;
    for (gint i = 0; i < argc; ++i) {
        words.push_back(QString::fromUtf8(argv[i]));
    }
    g_strfreev(argv);
    QString reason;
    if (!startDetachedProcess(words, &reason)) {
        consoleLine(QStringLiteral("Cannot start %1: %2").arg(words.front(), reason));
        return false;
    }
    return true;
}

bool openBrowser(const Browser& browser, const std::optional<BrowserProfile>& profile,
                 bool profileManager, const QStringList& urls) {
    startCommandLine(browserCommandLine(browser, profile, profileManager, urls));
    return true;
}

}  // namespace fw
