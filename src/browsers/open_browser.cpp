#include "browsers/open_browser.h"

#include "browsers/detached_process.h"
#include "browsers/escape_executable.h"
#include "intents/web_link.h"

#include <QUrl>

#include <glib.h>

namespace fw {

namespace {

// The browser's profile template with every "%s" and "%S" standing for `value`, in one pass so
// that a value which itself holds "%s" or "%S" is inserted as it is.
QString fillProfileTemplate(const QString& pattern, const QString& value) {
    QString filled;
    filled.reserve(pattern.size() + value.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == u's' || pattern[i + 1] == u'S')) {
            filled += value;
            ++i;
        } else {
            filled += pattern[i];
        }
    }
    return filled;
}

// Starts the words of `commandLine` as a detached process; the reason when it cannot.
std::optional<QString> startCommandLine(const QString& commandLine) {
    gchar** argv = nullptr;
    gint argc = 0;
    GError* error = nullptr;
    if (!g_shell_parse_argv(commandLine.toUtf8().constData(), &argc, &argv, &error)) {
        QString reason = QString::fromUtf8(error->message);
        g_error_free(error);
        return reason;
    }
    QStringList words;
    for (gint i = 0; i < argc; ++i) {
        words.push_back(QString::fromUtf8(argv[i]));
    }
    g_strfreev(argv);
    QString reason;
    if (!startDetachedProcess(words, &reason)) {
        return reason;
    }
    return std::nullopt;
}

}  // namespace

QString containerAddress(const QString& container, const QString& url) {
    return QStringLiteral("ext+container:name=") +
           QString::fromLatin1(QUrl::toPercentEncoding(container)) + QStringLiteral("&url=") +
           QString::fromLatin1(
               QUrl::toPercentEncoding(url.isEmpty() ? QStringLiteral("about:blank") : url));
}

QString browserCommandLine(const Browser& browser, const std::optional<BrowserProfile>& profile,
                           bool profileManager, const QStringList& urls) {
    QString line = browser.executable;
    if (profileManager && browser.profileManagerArgument) {
        line += u' ' + *browser.profileManagerArgument;
    } else if (profile && profile->isPrivate) {
        if (browser.privateArgument) {
            line += u' ' + *browser.privateArgument;
        }
    } else if (profile && profile->isGuest && browser.guestArgument) {
        line += u' ' + *browser.guestArgument;
    } else if (profile && !profile->isGuest && profile->key && browser.profileArgument) {
        // A discovered profile: its folder or key fills the browser's template as one word.
        line += u' ' + fillProfileTemplate(*browser.profileArgument, shellQuote(*profile->key));
    }
    // The links as the rules read them, so that the browser cannot read another host out of one.
    QStringList targets;
    targets.reserve(urls.size());
    for (const QString& url : urls) {
        targets.push_back(linkForBrowser(url));
    }
    if (profile && profile->container && !profileManager) {
        if (targets.isEmpty()) {
            targets.push_back(QString());
        }
        for (QString& target : targets) {
            target = containerAddress(*profile->container, target);
        }
    }
    if (!targets.isEmpty()) {
        QStringList quoted;
        quoted.reserve(targets.size());
        for (const QString& target : targets) {
            quoted.push_back(shellQuote(target));
        }
        line += u' ' + quoted.join(u' ');
    }
    return line;
}

BrowserLaunch openBrowser(const Browser& browser, const std::optional<BrowserProfile>& profile,
                          bool profileManager, const QStringList& urls) {
    BrowserLaunch launch;
    if (const auto reason =
            startCommandLine(browserCommandLine(browser, profile, profileManager, urls))) {
        launch.error = QStringLiteral("Could not start %1: %2").arg(browser.name, *reason);
    }
    return launch;
}

}  // namespace fw
