#include "cli/browsers_command.h"

#include "browsers/browser_discover.h"
#include "browsers/browser_registration.h"
#include "browsers/open_browser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fw::cli {

namespace {

constexpr auto kBrowsersUsage =
    "usage: forkwisectl browsers [--json]\n"
    "       forkwisectl browsers open NAME [--profile P] [--profile-manager] [URL...]\n";

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject browserToJson(const Browser& browser) {
    QJsonArray profiles;
    for (const BrowserProfile& profile : browser.profiles) {
        profiles.append(
            QJsonObject{{QStringLiteral("name"), profile.name},
                        {QStringLiteral("isDefault"), profile.isDefault},
                        {QStringLiteral("isGuest"), profile.isGuest},
                        {QStringLiteral("isPrivate"), profile.isPrivate},
                        {QStringLiteral("avatarUrl"), optionalText(profile.avatarUrl)}});
    }
    return QJsonObject{
        {QStringLiteral("name"), browser.name},
        {QStringLiteral("defaultFor"),
         browser.defaultFor ? QJsonValue(QJsonArray::fromStringList(*browser.defaultFor))
                            : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("executable"), browser.executable},
        {QStringLiteral("icon"), optionalText(browser.icon)},
        {QStringLiteral("isSelf"), browser.isSelf},
        {QStringLiteral("profileManagerArgument"), optionalText(browser.profileManagerArgument)},
        {QStringLiteral("profileArgument"), optionalText(browser.profileArgument)},
        {QStringLiteral("guestArgument"), optionalText(browser.guestArgument)},
        {QStringLiteral("privateArgument"), optionalText(browser.privateArgument)},
        {QStringLiteral("profiles"), profiles},
    };
}

int list(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool json = false;
    for (const QString& arg : args) {
        if (arg != u"--json") {
            err << "forkwisectl: unknown argument \"" << arg << "\"\n" << kBrowsersUsage;
            return 2;
        }
        json = true;
    }
    const std::vector<Browser> browsers = getBrowsers();
    if (json) {
        QJsonArray array;
        for (const Browser& browser : browsers) {
            array.append(browserToJson(browser));
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    for (const Browser& browser : browsers) {
        QStringList marks;
        if (browser.defaultFor) {
            marks << QStringLiteral("default");
        }
        if (browser.isSelf) {
            marks << QStringLiteral("self");
        }
        out << browser.name
            << (marks.isEmpty() ? QString() : QStringLiteral(" (") + marks.join(u", ") + u')')
            << "\n    " << browser.executable << "\n";
        for (const BrowserProfile& profile : browser.profiles) {
            out << "    - " << profile.name << (profile.isDefault ? " (default)" : "")
                << (profile.isGuest ? " (guest)" : "")
                << (profile.isPrivate ? " (private window)" : "") << "\n";
        }
    }
    return 0;
}

int open(const QStringList& args, QTextStream& err) {
    std::optional<QString> name;
    std::optional<QString> profileName;
    bool profileManager = false;
    QStringList urls;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--profile" && i + 1 < args.size()) {
            profileName = args[++i];
        } else if (args[i] == u"--profile-manager") {
            profileManager = true;
        } else if (!name) {
            name = args[i];
        } else {
            urls.push_back(args[i]);
        }
    }
    if (!name) {
        err << kBrowsersUsage;
        return 2;
    }
    const std::vector<Browser> browsers = getBrowsers();
    const Browser* browser = findBrowser(browsers, *name);
    if (!browser) {
        err << "forkwisectl: no browser named \"" << *name << "\"\n";
        return 1;
    }
    std::optional<BrowserProfile> profile;
    if (profileName) {
        const BrowserProfile* found = browser->findProfile(*profileName);
        if (!found) {
            err << "forkwisectl: \"" << *name << "\" has no profile named \"" << *profileName
                << "\"\n";
            return 1;
        }
        profile = *found;
    }
    const BrowserLaunch launch = openBrowser(*browser, profile, profileManager, urls);
    if (!launch.started()) {
        err << "forkwisectl: " << launch.error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int browsersCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty() && args.front() == u"open") {
        return open(args.mid(1), err);
    }
    return list(args, out, err);
}

int registerCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        err << "usage: forkwisectl register\n";
        return 2;
    }
    registerAsBrowser();
    out << "Registered " << userApplicationsFolder() << "/" << kSelfDesktopId
        << " as the default browser of this user\n";
    return 0;
}

int unregisterCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        err << "usage: forkwisectl unregister\n";
        return 2;
    }
    unregisterAsBrowser();
    out << "Removed Forkwise's browser registration\n";
    return 0;
}

}  // namespace fw::cli
